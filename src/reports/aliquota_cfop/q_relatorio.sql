SELECT TMP.REGISTRO,
       TMP.CFOP,
       TMP.ALIQUOTA,
       TMP.VALOR_TOTAL,
       TMP.BASE_CALCULO,
       TMP.VALOR_ICMS,
       TMP.ISENTAS,
       TMP.OUTRAS,
       TMP.SUBSTITUICAO,
       TMP.SUBTOTAL_VALOR_TOTAL,
       TMP.SUBTOTAL_BASE_CALCULO,
       TMP.SUBTOTAL_VALOR_ICMS,
       TMP.SUBTOTAL_ISENTAS,
       TMP.SUBTOTAL_OUTRAS,
       TMP.SUBTOTAL_SUBSTITUICAO,
       TMP.TOTAL_VALOR_TOTAL,
       TMP.TOTAL_BASE_CALCULO,
       TMP.TOTAL_VALOR_ICMS,
       TMP.TOTAL_ISENTAS,
       TMP.TOTAL_OUTRAS,
       TMP.TOTAL_SUBSTITUICAO,
       TMP.P_DATA_INICIAL,
       TMP.P_DATA_FINAL
  FROM (SELECT X.REGISTRO,
               X.CODIGO_NATUREZA_OPERACAO CFOP,
               X.ALIQUOTA_ICMS ALIQUOTA,
               ROUND(SUM(X.VALOR_TOTAL), 2) VALOR_TOTAL,
               ROUND(SUM(X.BASE_ICMS), 2) BASE_CALCULO,
               ROUND(SUM(X.VALOR_ICMS), 2) VALOR_ICMS,
               ROUND(SUM(X.ISENTAS), 2) ISENTAS,
               ROUND(SUM(X.OUTRAS), 2) OUTRAS,
               ROUND(SUM(X.SUBSTITUICAO), 2) SUBSTITUICAO,
               -- unrounded sums of the CFOP (within its register) and of the register
               SUM(SUM(X.VALOR_TOTAL)) OVER (PARTITION BY X.REGISTRO, X.CODIGO_NATUREZA_OPERACAO) SUBTOTAL_VALOR_TOTAL,
               SUM(SUM(X.BASE_ICMS)) OVER (PARTITION BY X.REGISTRO, X.CODIGO_NATUREZA_OPERACAO) SUBTOTAL_BASE_CALCULO,
               SUM(SUM(X.VALOR_ICMS)) OVER (PARTITION BY X.REGISTRO, X.CODIGO_NATUREZA_OPERACAO) SUBTOTAL_VALOR_ICMS,
               SUM(SUM(X.ISENTAS)) OVER (PARTITION BY X.REGISTRO, X.CODIGO_NATUREZA_OPERACAO) SUBTOTAL_ISENTAS,
               SUM(SUM(X.OUTRAS)) OVER (PARTITION BY X.REGISTRO, X.CODIGO_NATUREZA_OPERACAO) SUBTOTAL_OUTRAS,
               SUM(SUM(X.SUBSTITUICAO)) OVER (PARTITION BY X.REGISTRO, X.CODIGO_NATUREZA_OPERACAO) SUBTOTAL_SUBSTITUICAO,
               SUM(SUM(X.VALOR_TOTAL)) OVER (PARTITION BY X.REGISTRO) TOTAL_VALOR_TOTAL,
               SUM(SUM(X.BASE_ICMS)) OVER (PARTITION BY X.REGISTRO) TOTAL_BASE_CALCULO,
               SUM(SUM(X.VALOR_ICMS)) OVER (PARTITION BY X.REGISTRO) TOTAL_VALOR_ICMS,
               SUM(SUM(X.ISENTAS)) OVER (PARTITION BY X.REGISTRO) TOTAL_ISENTAS,
               SUM(SUM(X.OUTRAS)) OVER (PARTITION BY X.REGISTRO) TOTAL_OUTRAS,
               SUM(SUM(X.SUBSTITUICAO)) OVER (PARTITION BY X.REGISTRO) TOTAL_SUBSTITUICAO,
               :DATA_INICIAL P_DATA_INICIAL,
               :DATA_FINAL P_DATA_FINAL
          FROM (SELECT 'SAIDA' REGISTRO,
                       TRUNC(N.CFOP) CODIGO_NATUREZA_OPERACAO,
                       N.ALIQUOTA_ICMS,
                       NVL(SUM(N.VALOR_CONTABIL), 0) VALOR_TOTAL,
                       NVL(SUM(DECODE(N.CODIGO_TIPO_TRIBUTACAO_ICMS, 1, N.BASE_CALCULO_ICMS, 0)), 0) BASE_ICMS,
                       NVL(SUM(DECODE(N.CODIGO_TIPO_TRIBUTACAO_ICMS, 1, N.VALOR_ICMS, 0)), 0) VALOR_ICMS,
                       NVL(SUM(N.VALOR_ICMS_ISENTAS), 0) ISENTAS,
                       NVL(SUM(N.VALOR_ICMS_OUTRAS), 0) OUTRAS,
                       NVL(SUM(N.VALOR_ICMS_ST), 0) SUBSTITUICAO
                  FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N,
                       KARVO_MAT.NATUREZA_OPERACAO Z,
                       KARVO_VEN.CATEGORIA_PEDIDO C,
                       KARVO.CONFIG_KARVO S
                 WHERE Z.CODIGO_NATUREZA_OPERACAO = TRUNC(N.CFOP)
                   AND Z.ISENTA_VALOR_CONTABIL <> 1
                   AND N.SEQUENCIAL_CATEGORIA_PEDIDO = C.SEQUENCIAL_CATEGORIA_PEDIDO (+)
                   AND EXISTS (SELECT 1
                                 FROM KARVO_FIS.TRIBUTACAO_SAIDA T
                                WHERE T.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA
                                  AND T.CODIGO_TIPO_IMPOSTO <= 2)
                   AND (N.UF = :UF OR :UF IS NULL)
                   AND (C.SEQUENCIAL_CATEGORIA_PEDIDO IS NULL OR C.LIVRO_FISCAL = 1)
                   AND N.DATA_EMISSAO BETWEEN :DATA_INICIAL AND :DATA_FINAL
                   AND N.SITUACAO_NOTA_SAIDA NOT IN ('C', 'R')
                   AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
                   /*FILTRO*/
                 GROUP BY TRUNC(N.CFOP),
                          N.ALIQUOTA_ICMS,
                          S.VALOR_CONTABIL_SAIDA
                UNION ALL
                SELECT 'ENTRADA' REGISTRO,
                       TRUNC(N.CFOP) CODIGO_NATUREZA_OPERACAO,
                       N.ALIQUOTA_ICMS,
                       NVL(SUM(N.VALOR_CONTABIL), 0) VALOR_TOTAL,
                       NVL(CASE
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN SUM(N.BASE_CALCULO_ICMS)
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 AND N.IMPRIME_NOTA_DEVOLUCAO = 0
                               THEN 0
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 AND N.IMPRIME_NOTA_DEVOLUCAO = 1
                               THEN SUM(N.BASE_CALCULO_ICMS)
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) <> 0
                               THEN SUM(N.BASE_CALCULO_ICMS)
                             ELSE 0
                           END, 0) BASE_ICMS,
                       NVL(CASE
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN SUM(ROUND(N.VALOR_ICMS, 2))
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 AND N.IMPRIME_NOTA_DEVOLUCAO = 1
                               THEN SUM(ROUND(N.VALOR_ICMS, 2))
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 1 AND N.ORIGEM_NOTA_ENTRADA = 'F'
                                  AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) <> 0
                               THEN SUM(ROUND(N.VALOR_ICMS, 2))
                             ELSE 0
                           END, 0) VALOR_ICMS,
                       NVL(CASE
                             WHEN N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN SUM(N.VALOR_ICMS_ISENTAS)
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0
                                  AND N.IMPRIME_NOTA_DEVOLUCAO = 0
                                  AND MAX(KARVO_MAT.QUANTIDADE_REGISTRO_ICMS(N.SEQUENCIAL_NOTA)) = 2
                               THEN 0
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0
                                  AND N.IMPRIME_NOTA_DEVOLUCAO = 0
                                  AND MAX(KARVO_MAT.QUANTIDADE_REGISTRO_ICMS(N.SEQUENCIAL_NOTA)) = 1
                               THEN SUM(N.VALOR_ICMS_ISENTAS)
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0
                                  AND N.IMPRIME_NOTA_DEVOLUCAO = 1
                               THEN SUM(N.VALOR_ICMS_ISENTAS)
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) <> 0
                               THEN SUM(N.VALOR_ICMS_ISENTAS)
                             ELSE 0
                           END, 0) ISENTAS,
                       NVL(CASE
                             WHEN N.ORIGEM_NOTA_ENTRADA <> 'F'
                               THEN SUM(N.VALOR_ICMS_OUTRAS)
                             WHEN N.TIPO_TRIBUTACAO_ICMS = 3
                               THEN SUM(N.VALOR_ICMS_OUTRAS)
                             WHEN N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0
                                  AND N.IMPRIME_NOTA_DEVOLUCAO = 0
                               THEN SUM(N.VALOR_ICMS_OUTRAS)
                             ELSE 0
                           END, 0) OUTRAS,
                       NVL(SUM(N.VALOR_ICMS_ST), 0) SUBSTITUICAO
                  FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N,
                       KARVO_FIS.EMPRESA E,
                       KARVO_PEC.PROPRIEDADE_RURAL P,
                       KARVO_FIN.CEP CEP,
                       KARVO_FIN.CIDADE CI,
                       KARVO_PEC.PARAMETROS PR,
                       KARVO_MAT.ESTADO ES,
                       KARVO.CONFIG_KARVO C
                 WHERE N.CODIGO_EMPRESA = E.CODIGO_EMPRESA
                   AND N.ID_PROPRIEDADE_RURAL = P.ID_PROPRIEDADE_RURAL (+)
                   AND P.CEP = CEP.CEP (+)
                   AND CEP.CODIGO_CIDADE = CI.ID_CIDADE (+)
                   AND N.CODIGO_EMPRESA = PR.CODIGO_EMPRESA (+)
                   AND NVL(CI.UF, N.UF) = ES.UF
                   AND (NVL(N.BASE_CALCULO_ICMS, 0) + NVL(N.VALOR_ICMS, 0) + NVL(N.VALOR_ICMS_OUTRAS, 0)
                        + NVL(N.VALOR_ICMS_ISENTAS, 0) + NVL(N.VALOR_COMBATE_POBREZA, 0)
                        + NVL(N.VLR_IPI_ITEM, 0) + NVL(N.VALOR_ICMS_ST, 0) <> 0
                        OR N.VALOR_TOTAL = 0)
                   AND (NVL(CI.UF, N.UF) = :UF OR :UF IS NULL)
                   -- The category's flag: an entry without a category (a null
                   -- flag) is not in the books, as in the entries register.
                   AND N.ISENTA_VALOR_CONTABIL <> 1
                   AND N.SITUACAO_NOTA_ENTRADA NOT IN ('C', 'R')
                   AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
                   AND N.DATA_LIVRO BETWEEN :DATA_INICIAL AND :DATA_FINAL
                   /*FILTRO*/
                 GROUP BY TRUNC(N.CFOP),
                          N.ALIQUOTA_ICMS,
                          N.TIPO_TRIBUTACAO_ICMS,
                          N.TIPO_TRIBUTACAO_IPI,
                          N.ORIGEM_NOTA_ENTRADA,
                          C.VALOR_CONTABIL_ENTRADA,
                          N.IMPRIME_NOTA_DEVOLUCAO,
                          N.ISENTA_VALOR_CONTABIL,
                          E.RAMO_ATIVIDADE,
                          PR.IMPRIME_IMPOSTO_LIVROS) X
         GROUP BY X.CODIGO_NATUREZA_OPERACAO,
                  X.ALIQUOTA_ICMS,
                  X.REGISTRO,
                  X.VALOR_TOTAL) TMP
 WHERE TMP.VALOR_TOTAL + TMP.VALOR_ICMS > 0
 -- Register first, as the layout groups (register, then CFOP): an exit that
 -- carries an entry code (1602) stays in its own register and subtotal.
 -- Lines of one register, CFOP and rate (inner value totals that differ) come
 -- in order of their amounts, the same on every engine.
 ORDER BY TMP.REGISTRO,
          TMP.CFOP,
          TMP.ALIQUOTA,
          TMP.VALOR_TOTAL,
          TMP.BASE_CALCULO,
          TMP.VALOR_ICMS,
          TMP.ISENTAS,
          TMP.OUTRAS,
          TMP.SUBSTITUICAO
