SELECT /*PRG# 2128*/ Y.*,
       SUM(Y.VALOR_TOTAL) OVER() VALOR_TOTAL_GERAL
  FROM (SELECT SUBSTR(W.CODIGO_NATUREZA_OPERACAO, 1, 2) NATUREZA,
               W.CODIGO_NATUREZA_OPERACAO,
               W.RAZAO_SOCIAL_EMPRESA,
               W.CGC,
               W.INSCRICAO_ESTADUAL,
               W.UF,
               NVL(SUM(W.VALOR_CONTABIL), 0) VALOR_TOTAL,
               NVL(SUM(W.BASE_CALCULO), 0) BASE_CALCULO,
               NVL(SUM(W.IMPOSTO), 0) IMPOSTO,
               NVL(SUM(W.ISENTA), 0) ISENTA,
               NVL(SUM(W.OUTRAS), 0) OUTRAS,
               NVL(SUM(W.DIFERENCA), 0) DIFERENCA,
               NVL(SUM(W.SUBSTITUICAO), 0) SUBSTITUICAO
          FROM (SELECT X.*,
                       DECODE(ROW_NUMBER() OVER(PARTITION BY X.SEQUENCIAL_NOTA_SAIDA, X.CODIGO_NATUREZA_OPERACAO
                                                ORDER BY X.UF, X.ID_PROPRIEDADE_RURAL),
                              1, X.VALOR_TOTAL, 0) VALOR_CONTABIL
                  FROM (SELECT TO_CHAR(TRUNC(N.CFOP), 'FM9999') CODIGO_NATUREZA_OPERACAO,
                               N.CODIGO_EMPRESA,
                               E.RAZAO_SOCIAL RAZAO_SOCIAL_EMPRESA,
                               E.CGC,
                               E.INSCRICAO_ESTADUAL,
                               1 CODIGO_TIPO_IMPOSTO,
                               N.SEQUENCIAL_NOTA SEQUENCIAL_NOTA_SAIDA,
                               N.ID_PROPRIEDADE_RURAL,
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
                                   N.UF) UF,
                               SUM(N.VALOR_CONTABIL) VALOR_TOTAL,
                               SUM(DECODE(N.CODIGO_TIPO_TRIBUTACAO_ICMS, 1, N.BASE_CALCULO_ICMS, 0)) BASE_CALCULO,
                               SUM(DECODE(N.CODIGO_TIPO_TRIBUTACAO_ICMS, 1, N.VALOR_ICMS, 0)) IMPOSTO,
                               SUM(N.VALOR_ICMS_ISENTAS) ISENTA,
                               SUM(N.VALOR_ICMS_OUTRAS) OUTRAS,
                               SUM(N.VALOR_COMBATE_POBREZA) DIFERENCA,
                               SUM(N.VALOR_ICMS_ST) SUBSTITUICAO
                          FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N,
                               KARVO_FIS.EMPRESA E,
                               KARVO_MAT.NATUREZA_OPERACAO Z,
                               KARVO_VEN.CATEGORIA_PEDIDO CP,
                               KARVO_FIN.CLIENTE C,
                               KARVO_MAT.FORNECEDOR F
                         WHERE N.CODIGO_EMPRESA = E.CODIGO_EMPRESA
                           AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
                           AND N.DATA_SAIDA_ENTRADA >= :DATA_INICIAL AND N.DATA_SAIDA_ENTRADA < :DATA_FINAL + 1
                           AND N.SITUACAO_NOTA_SAIDA NOT IN ('C', 'R')
                           AND Z.CODIGO_NATUREZA_OPERACAO = N.CFOP
                           AND Z.ISENTA_VALOR_CONTABIL <> 1
                           AND ((:SUB_NIVEL = 0 AND (:CODIGO_NATUREZA_OPERACAO = 0 OR N.CFOP = :CODIGO_NATUREZA_OPERACAO))
                                OR (:SUB_NIVEL = 1 AND (:CODIGO_NATUREZA_OPERACAO = 0
                                                        OR TRUNC(N.CFOP) = TRUNC(:CODIGO_NATUREZA_OPERACAO))))
                           AND EXISTS (SELECT 1
                                         FROM KARVO_FIS.TRIBUTACAO_SAIDA TS
                                        WHERE TS.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA
                                          AND TS.CODIGO_TIPO_IMPOSTO = 1)
                           AND N.SEQUENCIAL_CATEGORIA_PEDIDO = CP.SEQUENCIAL_CATEGORIA_PEDIDO (+)
                           AND (CP.SEQUENCIAL_CATEGORIA_PEDIDO IS NULL OR CP.LIVRO_FISCAL = 1)
                           /*FILTRO_CATEGORIA*/
                           AND C.CODIGO_CLIENTE (+) = N.CODIGO_CLIENTE
                           AND F.CODIGO_FORNECEDOR (+) = N.CODIGO_FORNECEDOR
                         GROUP BY TRUNC(N.CFOP),
                                  N.CODIGO_EMPRESA,
                                  E.RAZAO_SOCIAL,
                                  E.CGC,
                                  E.INSCRICAO_ESTADUAL,
                                  N.UF,
                                  N.SEQUENCIAL_NOTA,
                                  N.ID_PROPRIEDADE_RURAL) X) W
         GROUP BY W.CODIGO_NATUREZA_OPERACAO,
                  W.RAZAO_SOCIAL_EMPRESA,
                  W.CGC,
                  W.INSCRICAO_ESTADUAL,
                  W.UF) Y
 ORDER BY Y.CODIGO_NATUREZA_OPERACAO, Y.UF, Y.RAZAO_SOCIAL_EMPRESA
