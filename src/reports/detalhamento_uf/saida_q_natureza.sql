SELECT X.UF,
       X.CFOP,
       NVL(SUM(X.VALOR_TOTAL), 0) VALOR_TOTAL,
       NVL(SUM(X.BASE_CALCULO), 0) TRIBUTADAS,
       NVL(SUM(X.ICMS), 0) ICMS,
       NVL(SUM(X.ISENTAS), 0) ISENTAS,
       NVL(SUM(X.OUTRAS), 0) OUTRAS,
       NVL(SUM(X.IPI), 0) IPI
  FROM (SELECT I.UF,
               TRIM(DECODE(TRUNC((TO_NUMBER(I.CODIGO) - TRUNC(TO_NUMBER(I.CODIGO))) * 10),
                           0, TO_CHAR(TO_NUMBER(I.CODIGO), '9999'),
                           TO_CHAR(TO_NUMBER(I.CODIGO), '9999.9'))) CFOP,
               I.VALOR_CONTABIL VALOR_TOTAL,
               SUM(DECODE(I.TIPO_TRIBUTACAO_ICMS, 1, I.BASE_CALCULO_ICMS, NULL)) BASE_CALCULO,
               SUM(DECODE(I.TIPO_TRIBUTACAO_ICMS, 1, I.VALOR_ICMS, NULL)) ICMS,
               SUM(I.VALOR_ICMS_ISENTAS) ISENTAS,
               SUM(I.VALOR_ICMS_OUTRAS) OUTRAS,
               SUM(I.VLR_IPI_ITEM) IPI
          FROM (SELECT N.SEQUENCIAL_NOTA,
                       TRIM(N.CFOP) CODIGO,
                       N.TIPO_TRIBUTACAO_ICMS,
                       N.BASE_CALCULO_ICMS,
                       N.VALOR_ICMS,
                       N.VALOR_ICMS_ISENTAS,
                       N.VALOR_ICMS_OUTRAS,
                       N.VLR_IPI_ITEM,
                       E.CODIGO_EMPRESA,
                       N.VALOR_CONTABIL,
                       S.VALOR_CONTABIL_SAIDA VALOR_CONTABIL_CONFIG_KARVO,
                       KARVO_FIS.QUANTIDADE_CFOP(N.SEQUENCIAL_NOTA) QUANTIDADE_CFOP,
                       KARVO_FIS.VALOR_SEM_REDUCAO(N.SEQUENCIAL_NOTA) VALOR_SEM_REDUCAO,
                       NVL((SELECT PR.UF
                         FROM KARVO_COOP.PROPRIEDADE_RURAL PR
                        WHERE PR.ID_PROPRIEDADE_RURAL = N.ID_PROPRIEDADE_RURAL
                       UNION
                       SELECT PR.UF
                         FROM KARVO_COOP.PROPRIEDADE_RURAL PR,
                              KARVO_FIN.VENDA_PDV VP,
                              KARVO_FIN.VENDA_PDV_NOTA VPN
                        WHERE VP.ID_PROPRIEDADE_RURAL = PR.ID_PROPRIEDADE_RURAL
                          AND VPN.ID_VENDA_PDV = VP.ID_VENDA_PDV
                          AND VPN.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA),
                      NVL(N.UF, C.UF)) UF
                  FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N,
                       KARVO_FIS.EMPRESA E,
                       KARVO_FIN.CLIENTE C,
                       KARVO_VEN.CATEGORIA_PEDIDO CP,
                       KARVO.CONFIG_KARVO S,
                       KARVO_MAT.NATUREZA_OPERACAO Z
                 WHERE N.CODIGO_EMPRESA = E.CODIGO_EMPRESA
                   AND C.CODIGO_CLIENTE (+) = N.CODIGO_CLIENTE
                   AND N.SEQUENCIAL_CATEGORIA_PEDIDO = CP.SEQUENCIAL_CATEGORIA_PEDIDO (+)
                   AND TRIM(N.CFOP) = Z.CODIGO_NATUREZA_OPERACAO
                   AND N.SITUACAO NOT IN ('C', 'R')
                   AND Z.ISENTA_VALOR_CONTABIL <> 1
                   AND (CP.SEQUENCIAL_CATEGORIA_PEDIDO IS NULL OR CP.LIVRO_FISCAL = 1)
                   AND E.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
                   AND N.DATA_EMISSAO BETWEEN :DATA_INICIAL AND :DATA_FINAL
                   AND TRIM(N.CFOP) IS NOT NULL
                   AND ((TO_NUMBER(TO_CHAR(N.DATA_EMISSAO, 'YYYYMM')) > 200212
                         AND N.CFOP NOT IN (1602, 5602)
                         AND E.UF = 'SP')
                        OR (TO_NUMBER(TO_CHAR(N.DATA_EMISSAO, 'YYYYMM')) > 200212
                            AND N.CFOP NOT IN (1602, 5602, 5927)
                            AND E.UF <> 'SP'))) I
         GROUP BY I.VALOR_CONTABIL_CONFIG_KARVO,
                  I.VALOR_CONTABIL,
                  I.SEQUENCIAL_NOTA,
                  I.CODIGO_EMPRESA,
                  TRIM(DECODE(TRUNC((TO_NUMBER(I.CODIGO) - TRUNC(TO_NUMBER(I.CODIGO))) * 10),
                              0, TO_CHAR(TO_NUMBER(I.CODIGO), '9999'),
                              TO_CHAR(TO_NUMBER(I.CODIGO), '9999.9'))),
                  SUBSTR(I.CODIGO, 1, 2),
                  I.UF,
                  I.QUANTIDADE_CFOP,
                  I.VALOR_SEM_REDUCAO) X
 GROUP BY X.UF, X.CFOP
 ORDER BY X.UF, X.CFOP
