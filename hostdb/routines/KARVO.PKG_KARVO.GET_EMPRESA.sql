--! FUNCTION
-- The session's current company (package state); null until SET_EMPRESA ran.
(SELECT E.NUMERO FROM KARVO.SESSAO_ESTADO E WHERE E.NOME = 'EMPRESA')
