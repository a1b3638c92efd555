WITH L AS (SELECT N.SEQUENCIAL_NOTA SEQUENCIAL_NOTA_SAIDA,
                  N.CODIGO_EMPRESA,
                  CASE WHEN LENGTH(N.DOCUMENTO) > 6 THEN TO_CHAR(TO_NUMBER(SUBSTR(N.DOCUMENTO, -6)))
                       ELSE N.DOCUMENTO END
                  || CASE WHEN N.NUMERO_COMPLEMENTO IS NOT NULL THEN 'A' || N.NUMERO_COMPLEMENTO END NOTA_SAIDA,
                  DECODE(TRIM(N.SERIE), '-', NULL, TRIM(N.SERIE)) SERIE,
                  N.ESPECIE,
                  N.SITUACAO_NOTA_SAIDA SITUACAO,
                  TRUNC(N.DATA_EMISSAO) DATA_EMISSAO,
                  N.DATA_SAIDA_ENTRADA,
                  N.ORIGEM_NOTA_SAIDA ORIGEM,
                  N.CFOP,
                  N.SEQUENCIAL_CATEGORIA_PEDIDO,
                  N.CODIGO_CLIENTE,
                  N.CODIGO_FORNECEDOR,
                  N.CODIGO_TIPO_TRIBUTACAO_ICMS,
                  N.CODIGO_TIPO_TRIBUTACAO_IPI,
                  N.CODIGO_TIPO_REDUCAO,
                  N.VALOR_CONTABIL,
                  N.VALOR_TOTAL,
                  N.BASE_CALCULO_ICMS,
                  N.VALOR_ICMS_ISENTAS,
                  N.VALOR_ICMS_OUTRAS,
                  N.VALOR_ICMS_ST,
                  N.BASE_CALCULO_IPI,
                  N.VALOR_IPI_ISENTAS,
                  CASE WHEN Z.ISENTA_VALOR_CONTABIL = 1 OR N.SITUACAO_NOTA_SAIDA IN ('C', 'R') THEN 1 ELSE 0 END SEM_VALOR,
                  CP.NOTA_COMPLEMENTO
             FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N,
                  KARVO_FIN.CLIENTE C,
                  KARVO_MAT.FORNECEDOR F,
                  KARVO_MAT.NATUREZA_OPERACAO Z,
                  KARVO_FIS.EMPRESA E,
                  KARVO_VEN.CATEGORIA_PEDIDO CP
            WHERE N.DATA_SAIDA_ENTRADA >= :DATA_INICIAL AND N.DATA_SAIDA_ENTRADA < :DATA_FINAL + 1
              AND N.DATA_EMISSAO >= :DATA_INICIAL AND N.DATA_EMISSAO < :DATA_FINAL + 1
              AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
              AND C.CODIGO_CLIENTE (+) = N.CODIGO_CLIENTE
              AND F.CODIGO_FORNECEDOR (+) = N.CODIGO_FORNECEDOR
              AND Z.CODIGO_NATUREZA_OPERACAO (+) = N.CFOP
              AND E.CODIGO_EMPRESA = N.CODIGO_EMPRESA
              AND N.SEQUENCIAL_CATEGORIA_PEDIDO = CP.SEQUENCIAL_CATEGORIA_PEDIDO (+)
              AND (CP.SEQUENCIAL_CATEGORIA_PEDIDO IS NULL OR CP.LIVRO_FISCAL = 1))
SELECT /*PRG# 2128*/ D.*
  FROM (SELECT G.SEQUENCIAL_NOTA_SAIDA,
               DECODE(G.ORIGEM, 'D', 'DEVOLUÇÃO', 'M', 'AVULSA', 'FATURAMENTO') ORIGEM,
               G.NOTA_SAIDA,
               G.SERIE,
               G.ESPECIE,
               G.DATA_EMISSAO,
               G.VALOR_TOTAL,
               NVL(SUM(G.BASE_CALCULO), 0) BASE_CALCULO,
               G.VALOR_TOTAL - NVL(SUM(G.BASE_CALCULO), 0) DIFERENCA,
               G.CODIGO_EMPRESA,
               G.SITUACAO
          FROM (-- ordinary documents
                SELECT F1.*
                  FROM (
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               1 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, L.CODIGO_TIPO_TRIBUTACAO_ICMS) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(L.BASE_CALCULO_ICMS)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE L.BASE_CALCULO_ICMS > 0
                           AND ((L.NOTA_COMPLEMENTO = 0 AND TRUNC(L.CFOP) NOT IN (5124, 5125, 5925))
                                OR L.NOTA_COMPLEMENTO = 1)
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CODIGO_TIPO_TRIBUTACAO_ICMS, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR
                        UNION ALL
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               1 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, L.CODIGO_TIPO_TRIBUTACAO_ICMS) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(L.VALOR_ICMS_ISENTAS)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE L.VALOR_ICMS_ISENTAS > 0
                           AND ((L.NOTA_COMPLEMENTO = 0 AND TRUNC(L.CFOP) NOT IN (5124, 5125, 5925))
                                OR L.NOTA_COMPLEMENTO = 1)
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CODIGO_TIPO_TRIBUTACAO_ICMS, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR
                        UNION ALL
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               1 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, L.CODIGO_TIPO_REDUCAO) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(L.VALOR_ICMS_OUTRAS)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE L.VALOR_ICMS_OUTRAS > 0
                           AND ((L.NOTA_COMPLEMENTO = 0 AND TRUNC(L.CFOP) NOT IN (5124, 5125, 5925))
                                OR L.NOTA_COMPLEMENTO = 1)
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CODIGO_TIPO_REDUCAO, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR
                        UNION ALL
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(CASE WHEN L.BASE_CALCULO_IPI = 0 AND L.VALOR_IPI_ISENTAS > 0 THEN L.VALOR_TOTAL ELSE L.VALOR_CONTABIL END)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               2 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, L.CODIGO_TIPO_TRIBUTACAO_IPI) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(CASE WHEN L.BASE_CALCULO_IPI = 0 AND L.VALOR_IPI_ISENTAS > 0 THEN L.VALOR_IPI_ISENTAS ELSE L.BASE_CALCULO_IPI END)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE EXISTS (SELECT 1
                                         FROM KARVO_FIS.TRIBUTACAO_SAIDA TS
                                        WHERE TS.SEQUENCIAL_NOTA_SAIDA = L.SEQUENCIAL_NOTA_SAIDA
                                          AND TS.CODIGO_TIPO_IMPOSTO = 2)
                           AND ((L.NOTA_COMPLEMENTO = 0 AND TRUNC(L.CFOP) NOT IN (5124, 5125, 5925))
                                OR L.NOTA_COMPLEMENTO = 1)
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CODIGO_TIPO_TRIBUTACAO_IPI, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR) F1
                UNION ALL
                -- tax substitution
                SELECT F2.*
                  FROM (
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               1 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, 5) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(L.VALOR_ICMS_ST)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE L.VALOR_ICMS_ST > 0
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR) F2
                 WHERE F2.CODIGO_TIPO_TRIBUTACAO = 5
                   AND F2.CODIGO_TIPO_IMPOSTO = 1
                UNION ALL
                -- returns of goods
                SELECT F3.*
                  FROM (
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               1 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, L.CODIGO_TIPO_TRIBUTACAO_ICMS) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(L.BASE_CALCULO_ICMS)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE L.BASE_CALCULO_ICMS > 0
                           AND TRUNC(L.CFOP) IN (5124, 5125, 5925)
                           AND L.NOTA_COMPLEMENTO = 0
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CODIGO_TIPO_TRIBUTACAO_ICMS, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR
                        UNION ALL
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               1 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, L.CODIGO_TIPO_TRIBUTACAO_ICMS) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(L.VALOR_ICMS_ISENTAS)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE L.VALOR_ICMS_ISENTAS > 0
                           AND TRUNC(L.CFOP) IN (5124, 5125, 5925)
                           AND L.NOTA_COMPLEMENTO = 0
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CODIGO_TIPO_TRIBUTACAO_ICMS, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR
                        UNION ALL
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               1 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, L.CODIGO_TIPO_REDUCAO) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(L.VALOR_ICMS_OUTRAS)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE L.VALOR_ICMS_OUTRAS > 0
                           AND TRUNC(L.CFOP) IN (5124, 5125, 5925)
                           AND L.NOTA_COMPLEMENTO = 0
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CODIGO_TIPO_REDUCAO, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR
                        UNION ALL
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               1 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, 5) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, 0) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE L.VALOR_ICMS_ST > 0
                           AND TRUNC(L.CFOP) IN (5124, 5125, 5925)
                           AND L.NOTA_COMPLEMENTO = 0
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR
                        UNION ALL
                        SELECT L.SEQUENCIAL_NOTA_SAIDA,
                               L.NOTA_SAIDA,
                               L.SERIE,
                               L.ESPECIE,
                               L.CODIGO_EMPRESA,
                               DECODE(L.SEM_VALOR, 1, 0, SUM(L.VALOR_CONTABIL)) VALOR_TOTAL,
                               L.DATA_EMISSAO,
                               L.SITUACAO,
                               L.ORIGEM,
                               2 CODIGO_TIPO_IMPOSTO,
                               DECODE(L.SITUACAO, 'C', NULL, 'R', NULL, L.CODIGO_TIPO_TRIBUTACAO_IPI) CODIGO_TIPO_TRIBUTACAO,
                               DECODE(L.SITUACAO, 'C', 0, 'R', 0, SUM(L.BASE_CALCULO_IPI)) BASE_CALCULO,
                               L.CFOP CODIGO_NOP
                          FROM L
                         WHERE EXISTS (SELECT 1
                                         FROM KARVO_FIS.TRIBUTACAO_SAIDA TS
                                        WHERE TS.SEQUENCIAL_NOTA_SAIDA = L.SEQUENCIAL_NOTA_SAIDA
                                          AND TS.CODIGO_TIPO_IMPOSTO = 2)
                           AND TRUNC(L.CFOP) IN (5124, 5125, 5925)
                           AND L.NOTA_COMPLEMENTO = 0
                         GROUP BY L.SEQUENCIAL_NOTA_SAIDA, L.CODIGO_EMPRESA, L.NOTA_SAIDA, L.SERIE, L.ESPECIE, L.SITUACAO,
                                  L.DATA_EMISSAO, L.ORIGEM, L.CODIGO_TIPO_TRIBUTACAO_IPI, L.CFOP, L.SEQUENCIAL_CATEGORIA_PEDIDO,
                                  L.CODIGO_CLIENTE, L.CODIGO_FORNECEDOR, L.DATA_SAIDA_ENTRADA, L.SEM_VALOR) F3
                 WHERE NVL(F3.CODIGO_TIPO_TRIBUTACAO, 0) <= 3
                   AND NVL(F3.CODIGO_TIPO_IMPOSTO, 0) <= 2) G
         WHERE G.CODIGO_TIPO_IMPOSTO = :TIPO
           AND ((:SUB_NIVEL = 0 AND (:CODIGO_NATUREZA_OPERACAO = 0 OR G.CODIGO_NOP = :CODIGO_NATUREZA_OPERACAO))
                OR (:SUB_NIVEL = 1 AND (:CODIGO_NATUREZA_OPERACAO = 0
                                        OR TRUNC(G.CODIGO_NOP) = :CODIGO_NATUREZA_OPERACAO)))
         GROUP BY G.SEQUENCIAL_NOTA_SAIDA, G.NOTA_SAIDA, G.SERIE, G.ESPECIE, G.VALOR_TOTAL, G.DATA_EMISSAO,
                  G.CODIGO_EMPRESA, G.SITUACAO, G.ORIGEM) D
 WHERE D.VALOR_TOTAL <> D.BASE_CALCULO
   AND D.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
   AND NOT EXISTS (SELECT 1
                     FROM KARVO_VEN.ITEM_SAIDA_PRODUTO IP,
                          KARVO_VEN.ITEM_PRECO I,
                          KARVO.CONFIG_KARVO S
                    WHERE IP.SEQUENCIAL_NOTA_SAIDA = D.SEQUENCIAL_NOTA_SAIDA
                      AND I.SEQUENCIAL_TABELA_PRECO = S.TABELA_PAUTA
                      AND I.SEQUENCIAL_PRODUTO = IP.SEQUENCIAL_PRODUTO
                      AND I.PRECO > IP.VALOR_UNITARIO)
-- One document can give several lines (one per accounting value of its groups):
-- they come in order of their amounts, the same on every engine.
 ORDER BY D.ORIGEM, D.DATA_EMISSAO, D.NOTA_SAIDA, D.SEQUENCIAL_NOTA_SAIDA, D.VALOR_TOTAL, D.BASE_CALCULO
