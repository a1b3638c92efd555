--! FUNCTION TEXTO
-- The user message for an error text: the catalogued message of the first
-- ORA code in the text; for an application error (ORA-20000 to ORA-20999) the
-- text the application gave, up to the end of its line; otherwise the text
-- itself. The argument is read once, in the innermost select.
(SELECT NVL(
          (SELECT M.MENSAGEM FROM KARVO.MENSAGEM_ERRO M
            WHERE X.POS > 0
              AND M.CODIGO = SUBSTR(X.TEXTO, X.POS, 9)),
          CASE
            WHEN X.POS > 0 AND SUBSTR(X.TEXTO, X.POS, 6) = 'ORA-20'
             AND LENGTH(TRIM(SUBSTR(X.TEXTO, X.POS + 10, 4000))) > 0
            THEN TRIM(SUBSTR(SUBSTR(X.TEXTO, X.POS + 10, 4000), 1,
                   DECODE(INSTR(SUBSTR(X.TEXTO, X.POS + 10, 4000), CHR(10)),
                          0, 4000,
                          INSTR(SUBSTR(X.TEXTO, X.POS + 10, 4000), CHR(10)) - 1)))
            ELSE X.TEXTO
          END)
   FROM (SELECT T.TEXTO, INSTR(T.TEXTO, 'ORA-') POS
           FROM (SELECT :TEXTO TEXTO FROM DUAL) T) X)
