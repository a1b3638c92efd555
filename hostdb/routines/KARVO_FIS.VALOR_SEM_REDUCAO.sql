--! FUNCTION SEQUENCIAL_NOTA
-- Accounting value of the exit document's lines that carry an ICMS base
-- reduction (0 when none does).
(SELECT NVL(SUM(I.VALOR_CONTABIL), 0) FROM KARVO_FIS.NOTA_SAIDA_ITEM_ICMS I
  WHERE I.SEQUENCIAL_NOTA = :SEQUENCIAL_NOTA
    AND I.CODIGO_TIPO_REDUCAO IS NOT NULL)
