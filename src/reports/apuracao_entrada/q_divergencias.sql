SELECT /*PROG# 2127*/ X.SEQUENCIAL_NOTA_ENTRADA,
       DECODE(X.ORIGEM, 'D', 'DEVOLUÇÃO', 'F', 'FATURAMENTO', 'M', 'MANUAL', 'TRANSFERÊNCIA') ORIGEM,
       X.SERIE,
       X.ESPECIE,
       X.NOTA_ENTRADA,
       X.DATA_LIVRO,
       X.VALOR_TOTAL,
       NVL(X.BASE_CALCULO, 0) BASE_CALCULO,
       NVL(X.VALOR_TOTAL - X.BASE_CALCULO, 0) DIFERENCA,
       CASE
         WHEN NVL(X.VALOR_TOTAL - X.BASE_CALCULO, 0) = 0 AND X.SITUACAO = 'D' THEN 'DOCUMENTOS DIVERGÊNCIAS'
         WHEN NVL(X.VALOR_TOTAL - X.BASE_CALCULO, 0) = 0 AND X.SITUACAO = 'V' THEN 'DOCUMENTOS COM ADVERTÊNCIAS'
         WHEN NVL(X.VALOR_TOTAL - X.BASE_CALCULO, 0) <> 0 THEN 'DOCUMENTOS COM DIFERENÇA DE VALORES'
       END HISTORICO
  FROM (
                SELECT N.SEQUENCIAL_NOTA SEQUENCIAL_NOTA_ENTRADA,
                       N.ORIGEM_NOTA_ENTRADA ORIGEM,
                       N.DOCUMENTO NOTA_ENTRADA,
                       N.SERIE,
                       N.ESPECIE,
                       N.DATA_SAIDA_ENTRADA DATA_LIVRO,
                       N.SITUACAO_NOTA_ENTRADA SITUACAO,
                       N.VALOR_TOTAL,
                       SUM(NVL(N.BASE_CALCULO_ICMS, 0) + NVL(N.BASE_CALCULO_ICMS_ST, 0)
                           + NVL(N.VALOR_ICMS_ISENTAS, 0) + NVL(N.VALOR_ICMS_OUTRAS, 0)) BASE_CALCULO
                  FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N,
                       KARVO_MAT.CATEGORIA_NOTA_ENTRADA G,
                       KARVO_FIS.EMPRESA E,
                       KARVO_MAT.FORNECEDOR F,
                       KARVO_FIN.CLIENTE CLI,
                       KARVO_PEC.PARAMETROS PR,
                       KARVO_PEC.PROPRIEDADE_RURAL P,
                       KARVO_FIN.CEP CEP,
                       KARVO_FIN.CIDADE CI
                 WHERE EXISTS (SELECT 1
                                 FROM KARVO_MAT.TRIBUTACAO_ENTRADA TE
                                WHERE TE.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA
                                  AND TE.CODIGO_TIPO_TRIBUTACAO = N.TIPO_TRIBUTACAO_ICMS
                                  AND TE.CODIGO_TIPO_IMPOSTO <= 2)
                   AND ((:SUB_NIVEL = 0 AND (:CODIGO_NATUREZA_OPERACAO = 0 OR N.CFOP = :CODIGO_NATUREZA_OPERACAO))
                     OR (:SUB_NIVEL = 1 AND (:CODIGO_NATUREZA_OPERACAO = 0
                                             OR TRUNC(N.CFOP) = TRUNC(:CODIGO_NATUREZA_OPERACAO))))
                   AND G.SEQUENCIAL_CATEGORIA_ENTRADA = N.SEQUENCIAL_CATEGORIA_ENTRADA
                   AND G.LIVRO_FISCAL = 1
                   AND G.ISENTA_VALOR_CONTABIL <> 1
                   /*FILTRO_CATEGORIA*/
                   AND N.SITUACAO_NOTA_ENTRADA NOT IN ('C', 'R')
                   AND N.DATA_SAIDA_ENTRADA BETWEEN :DATA_INICIAL AND :DATA_FINAL
                   AND N.CODIGO_EMPRESA = E.CODIGO_EMPRESA
                   AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
                   AND (NVL(N.BASE_CALCULO_ICMS, 0) + NVL(N.BASE_CALCULO_ICMS_ST, 0) + NVL(N.VALOR_ICMS_ISENTAS, 0)
                        + NVL(N.VALOR_ICMS_OUTRAS, 0) <> 0
                        OR N.VALOR_TOTAL = 0)
                   AND NOT EXISTS (SELECT 1
                                     FROM KARVO_VEN.DEVOLUCAO_CLIENTE DC
                                    WHERE DC.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA)
                   AND N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR(+)
                   AND N.CODIGO_CLIENTE = CLI.CODIGO_CLIENTE(+)
                   AND N.CODIGO_EMPRESA = PR.CODIGO_EMPRESA(+)
                   AND N.ID_PROPRIEDADE_RURAL = P.ID_PROPRIEDADE_RURAL(+)
                   AND P.CEP = CEP.CEP(+)
                   AND CEP.CODIGO_CIDADE = CI.ID_CIDADE(+)
                 GROUP BY N.SEQUENCIAL_NOTA,
                          N.DOCUMENTO,
                          N.DATA_SAIDA_ENTRADA,
                          N.SITUACAO_NOTA_ENTRADA,
                          N.ORIGEM_NOTA_ENTRADA,
                          N.VALOR_TOTAL,
                          N.SERIE,
                          N.ESPECIE
                UNION ALL
                SELECT N.SEQUENCIAL_NOTA SEQUENCIAL_NOTA_ENTRADA,
                       N.ORIGEM_NOTA_ENTRADA ORIGEM,
                       N.DOCUMENTO NOTA_ENTRADA,
                       N.SERIE,
                       N.ESPECIE,
                       N.DATA_SAIDA_ENTRADA DATA_LIVRO,
                       N.SITUACAO_NOTA_ENTRADA SITUACAO,
                       N.VALOR_TOTAL,
                       SUM(NVL(N.BASE_CALCULO_ICMS, 0) + NVL(N.BASE_CALCULO_ICMS_ST, 0)
                           + NVL(N.VALOR_ICMS_ISENTAS, 0) + NVL(N.VALOR_ICMS_OUTRAS, 0)) BASE_CALCULO
                  FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N,
                       KARVO_FIS.EMPRESA E,
                       KARVO_MAT.CATEGORIA_NOTA_ENTRADA G,
                       KARVO_FIN.CLIENTE CLI,
                       KARVO_PEC.PARAMETROS PR,
                       KARVO_FIN.CEP CEP,
                       KARVO_FIN.CIDADE CI
                 WHERE EXISTS (SELECT 1
                                 FROM KARVO_MAT.TRIBUTACAO_ENTRADA TE
                                WHERE TE.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA
                                  AND TE.CODIGO_TIPO_TRIBUTACAO = N.TIPO_TRIBUTACAO_ICMS
                                  AND TE.CODIGO_TIPO_IMPOSTO <= 2)
                   AND ((:SUB_NIVEL = 0 AND (:CODIGO_NATUREZA_OPERACAO = 0 OR N.CFOP = :CODIGO_NATUREZA_OPERACAO))
                     OR (:SUB_NIVEL = 1 AND (:CODIGO_NATUREZA_OPERACAO = 0
                                             OR TRUNC(N.CFOP) = TRUNC(:CODIGO_NATUREZA_OPERACAO))))
                   AND G.SEQUENCIAL_CATEGORIA_ENTRADA = N.SEQUENCIAL_CATEGORIA_ENTRADA
                   AND G.LIVRO_FISCAL = 1
                   AND G.ISENTA_VALOR_CONTABIL <> 1
                   /*FILTRO_CATEGORIA*/
                   AND N.SITUACAO_NOTA_ENTRADA NOT IN ('C', 'R')
                   AND N.DATA_SAIDA_ENTRADA BETWEEN :DATA_INICIAL AND :DATA_FINAL
                   AND N.CODIGO_EMPRESA = E.CODIGO_EMPRESA
                   AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
                   AND (NVL(N.BASE_CALCULO_ICMS, 0) + NVL(N.BASE_CALCULO_ICMS_ST, 0) + NVL(N.VALOR_ICMS_ISENTAS, 0)
                        + NVL(N.VALOR_ICMS_OUTRAS, 0) <> 0
                        OR N.VALOR_TOTAL = 0)
                   AND EXISTS (SELECT 1
                                 FROM KARVO_VEN.DEVOLUCAO_CLIENTE DC
                                WHERE DC.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA)
                   AND N.CODIGO_CLIENTE = CLI.CODIGO_CLIENTE
                   AND N.CODIGO_EMPRESA = PR.CODIGO_EMPRESA(+)
                   AND CLI.CEP = CEP.CEP(+)
                   AND CEP.CODIGO_CIDADE = CI.ID_CIDADE(+)
                 GROUP BY N.SEQUENCIAL_NOTA,
                          N.DOCUMENTO,
                          N.DATA_SAIDA_ENTRADA,
                          N.SITUACAO_NOTA_ENTRADA,
                          N.ORIGEM_NOTA_ENTRADA,
                          N.VALOR_TOTAL,
                          N.SERIE,
                          N.ESPECIE) X
 WHERE X.VALOR_TOTAL <> X.BASE_CALCULO
    OR X.SITUACAO IN ('D', 'V')
 ORDER BY HISTORICO,
          ORIGEM,
          DATA_LIVRO,
          NOTA_ENTRADA,
          ESPECIE,
          SERIE
