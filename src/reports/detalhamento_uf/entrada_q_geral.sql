SELECT /*REL 2129*/ X.UF,
       SUM(X.VALOR_TOTAL) VALOR_TOTAL,
       SUM(X.TRIBUTADAS) TRIBUTADAS,
       SUM(X.ICMS) ICMS,
       SUM(X.ISENTAS) ISENTAS,
       SUM(X.OUTRAS) OUTRAS,
       SUM(X.IPI) IPI,
       SUM(X.DIFERENCA) DIFERENCA,
       SUM(X.SUBSTITUICAO) SUBSTITUICAO
  FROM (SELECT Y.SEQUENCIAL_NOTA_ENTRADA,
               Y.UF,
               NVL(Y.VALOR_TOTAL, 0) VALOR_TOTAL,
               SUM(Y.TRIBUTADAS) TRIBUTADAS,
               SUM(Y.ICMS) ICMS,
               SUM(Y.ISENTAS) ISENTAS,
               SUM(Y.OUTRAS) OUTRAS,
               SUM(Y.IPI) IPI,
               SUM(Y.DIFERENCA) DIFERENCA,
               SUM(Y.SUBSTITUICAO) SUBSTITUICAO
          FROM (SELECT N.SEQUENCIAL_NOTA SEQUENCIAL_NOTA_ENTRADA,
                       DECODE(N.ID_PROPRIEDADE_RURAL, NULL, NVL(F.UF, CLI.UF), CI.UF) UF,
                       N.VALOR_CONTABIL VALOR_TOTAL,
                       NVL(CASE
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN ROUND(N.BASE_CALCULO_ICMS, 4)
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 AND G.IMPRIME_NOTA_DEVOLUCAO = 0
                               THEN 0
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 AND G.IMPRIME_NOTA_DEVOLUCAO = 1
                               THEN ROUND(N.BASE_CALCULO_ICMS, 4)
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) <> 0
                               THEN ROUND(N.BASE_CALCULO_ICMS, 4)
                             ELSE 0
                           END, 0) TRIBUTADAS,
                       NVL(CASE
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN ROUND(N.VALOR_ICMS, 4)
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 AND G.IMPRIME_NOTA_DEVOLUCAO = 1
                               THEN ROUND(N.VALOR_ICMS, 4)
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) <> 0
                               THEN ROUND(N.VALOR_ICMS, 4)
                             ELSE 0
                           END, 0) ICMS,
                       NVL(CASE
                             WHEN N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN ROUND(N.VALOR_ICMS_ISENTAS, 4)
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0
                                  AND G.IMPRIME_NOTA_DEVOLUCAO = 0
                                  AND MAX(KARVO_MAT.QUANTIDADE_REGISTRO_ICMS(N.SEQUENCIAL_NOTA)) = 2
                               THEN 0
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0
                                  AND G.IMPRIME_NOTA_DEVOLUCAO = 0
                                  AND MAX(KARVO_MAT.QUANTIDADE_REGISTRO_ICMS(N.SEQUENCIAL_NOTA)) = 1
                               THEN ROUND(N.VALOR_ICMS_ISENTAS, 4)
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0
                                  AND G.IMPRIME_NOTA_DEVOLUCAO = 1
                               THEN ROUND(N.VALOR_ICMS_ISENTAS, 4)
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) <> 0
                               THEN ROUND(N.VALOR_ICMS_ISENTAS, 4)
                             ELSE 0
                           END, 0) ISENTAS,
                       NVL(CASE
                             WHEN N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN N.VALOR_ICMS_OUTRAS
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 3
                               THEN ROUND(N.VALOR_ICMS_OUTRAS, 4)
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0
                                  AND G.IMPRIME_NOTA_DEVOLUCAO = 0
                               THEN ROUND(N.VALOR_ICMS_OUTRAS, 4)
                             ELSE 0
                           END, 0) OUTRAS,
                       NVL(ROUND(N.VALOR_COMBATE_POBREZA, 4), 0) DIFERENCA,
                       NVL(CASE
                             WHEN N.TIPO_TRIBUTACAO_IPI = 1 AND N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN ROUND(N.VLR_IPI_ITEM, 4)
                             WHEN N.TIPO_TRIBUTACAO_IPI = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) <> 0
                               THEN ROUND(N.VLR_IPI_ITEM, 4)
                             ELSE 0
                           END, 0) IPI,
                       NVL(ROUND(N.VALOR_ICMS_ST, 4), 0) SUBSTITUICAO
                  FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N,
                       KARVO_MAT.CATEGORIA_NOTA_ENTRADA G,
                       KARVO_PEC.PROPRIEDADE_RURAL P,
                       KARVO_FIN.CEP CEP,
                       KARVO_FIN.CIDADE CI,
                       KARVO_PEC.PARAMETROS PR,
                       KARVO_FIS.EMPRESA E,
                       KARVO_MAT.FORNECEDOR F,
                       KARVO_FIN.CLIENTE CLI
                 WHERE G.SEQUENCIAL_CATEGORIA_ENTRADA = N.SEQUENCIAL_CATEGORIA_ENTRADA
                   AND G.LIVRO_FISCAL = 1
                   AND G.ISENTA_VALOR_CONTABIL <> 1
                   AND (NVL(N.BASE_CALCULO_ICMS, 0) + NVL(N.VALOR_ICMS, 0) + NVL(N.VALOR_ICMS_OUTRAS, 0)
                        + NVL(N.VALOR_ICMS_ISENTAS, 0) + NVL(N.VALOR_COMBATE_POBREZA, 0)
                        + NVL(N.VLR_IPI_ITEM, 0) + NVL(N.VALOR_ICMS_ST, 0) <> 0
                        OR N.VALOR_TOTAL = 0)
                   AND EXISTS (SELECT 1
                                 FROM KARVO_MAT.TRIBUTACAO_ENTRADA TE
                                WHERE TE.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA
                                  AND TE.CODIGO_TIPO_IMPOSTO IN (1, 2))
                   AND N.DATA_LIVRO BETWEEN :DATA_INICIAL AND :DATA_FINAL
                   AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
                   AND N.SITUACAO_NOTA_ENTRADA NOT IN ('C', 'R')
                   AND N.ID_PROPRIEDADE_RURAL = P.ID_PROPRIEDADE_RURAL(+)
                   AND P.CEP = CEP.CEP(+)
                   AND CEP.CODIGO_CIDADE = CI.ID_CIDADE (+)
                   AND N.CODIGO_EMPRESA = PR.CODIGO_EMPRESA (+)
                   AND N.CODIGO_EMPRESA = E.CODIGO_EMPRESA
                   AND N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR (+)
                   AND N.CODIGO_CLIENTE = CLI.CODIGO_CLIENTE (+)
                 GROUP BY N.SEQUENCIAL_NOTA,
                          DECODE(N.ID_PROPRIEDADE_RURAL, NULL, NVL(F.UF, CLI.UF), CI.UF),
                          N.VALOR_CONTABIL,
                          N.TIPO_TRIBUTACAO_ICMS,
                          TRUNC(N.CFOP),
                          N.TIPO_TRIBUTACAO_IPI,
                          N.ORIGEM_NOTA_ENTRADA,
                          N.BASE_CALCULO_ICMS,
                          PR.IMPRIME_IMPOSTO_LIVROS,
                          G.IMPRIME_NOTA_DEVOLUCAO,
                          N.VALOR_ICMS,
                          N.VALOR_ICMS_ISENTAS,
                          N.VALOR_ICMS_OUTRAS,
                          N.VLR_IPI_ITEM,
                          N.VALOR_COMBATE_POBREZA,
                          N.VALOR_ICMS_ST) Y
         GROUP BY Y.SEQUENCIAL_NOTA_ENTRADA, Y.UF, Y.VALOR_TOTAL) X
 GROUP BY X.UF
 -- The states in order, a line without a state last: the same on every engine.
 ORDER BY X.UF
