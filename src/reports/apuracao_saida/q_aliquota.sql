SELECT /*PRG# 2128*/ Y.*,
       SUM(Y.VALOR_TOTAL) OVER() VALOR_TOTAL_GERAL
  FROM (SELECT SUBSTR(X.CODIGO_NATUREZA_OPERACAO, 1, 2) NATUREZA,
               X.CODIGO_NATUREZA_OPERACAO,
               X.CODIGO_EMPRESA,
               X.RAZAO_SOCIAL_EMPRESA,
               X.CGC,
               X.INSCRICAO_ESTADUAL,
               NVL(X.ALIQUOTA, 0) ALIQUOTA,
               NVL(SUM(X.VALOR_TOTAL), 0) VALOR_TOTAL,
               NVL(SUM(X.BASE_CALCULO), 0) BASE_CALCULO,
               NVL(SUM(X.IMPOSTO), 0) IMPOSTO,
               NVL(SUM(X.ISENTA), 0) ISENTA,
               NVL(SUM(X.OUTRAS), 0) OUTRAS,
               NVL(SUM(X.DIFERENCA), 0) DIFERENCA,
               NVL(SUM(X.SUBSTITUICAO), 0) SUBSTITUICAO
          FROM (SELECT TO_CHAR(TRUNC(N.CFOP), 'FM9999') CODIGO_NATUREZA_OPERACAO,
                       N.CODIGO_EMPRESA,
                       E.RAZAO_SOCIAL RAZAO_SOCIAL_EMPRESA,
                       E.CGC,
                       E.INSCRICAO_ESTADUAL,
                       1 CODIGO_TIPO_IMPOSTO,
                       N.ALIQUOTA_ICMS ALIQUOTA,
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
                          N.ALIQUOTA_ICMS,
                          N.SEQUENCIAL_NOTA,
                          N.VALOR_TOTAL) X
         GROUP BY X.CODIGO_NATUREZA_OPERACAO,
                  X.RAZAO_SOCIAL_EMPRESA,
                  X.CGC,
                  X.INSCRICAO_ESTADUAL,
                  X.CODIGO_EMPRESA,
                  X.ALIQUOTA) Y
-- A line without a rate prints as rate 0 too: lines that print the same CFOP,
-- rate and company come in order of their amounts, the same on every engine.
 ORDER BY Y.CODIGO_NATUREZA_OPERACAO, Y.ALIQUOTA, Y.CODIGO_EMPRESA, Y.VALOR_TOTAL, Y.BASE_CALCULO, Y.IMPOSTO,
          Y.ISENTA, Y.OUTRAS, Y.DIFERENCA, Y.SUBSTITUICAO
