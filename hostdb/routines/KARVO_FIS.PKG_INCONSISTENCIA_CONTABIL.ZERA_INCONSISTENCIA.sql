--! PROCEDURE
-- Forgets the inconsistencies collected so far in this session.
DELETE FROM KARVO_FIS.INCONSISTENCIA_PENDENTE
