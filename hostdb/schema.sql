-- Embedded host database: the host objects that the fiscal-book reports read,
-- the session tables, and the catalogue that the SQL engine reads.
--
-- Conventions (shared with the engine):
--  * an object KARVO_FIS.EMPRESA is the SQLite table "KARVO_FIS.EMPRESA";
--  * dates are TEXT 'YYYY-MM-DD HH:MM:SS' (declared DATE so that loaders and
--    readers know the column holds a date); amounts NUMERIC; Oracle's empty
--    string is NULL, never ''.
--
-- Statements are separated by ';' at the end of a line; the loader runs them
-- one by one inside one transaction.

------------------------------------------------------------------------------
-- Catalogue read by the engine
------------------------------------------------------------------------------

CREATE TABLE "SYS.ROUTINES" (
  NAME   TEXT PRIMARY KEY,
  KIND   TEXT NOT NULL CHECK (KIND IN ('FUNCTION', 'PROCEDURE')),
  PARAMS TEXT,
  BODY   TEXT NOT NULL
);

CREATE TABLE "SYS.SESSION_TABLES" (
  NAME    TEXT PRIMARY KEY,
  COLUMNS TEXT NOT NULL
);

CREATE TABLE "SYS.ROLES" (
  NAME            TEXT PRIMARY KEY,
  PASSWORD_SHA256 TEXT NOT NULL
);

CREATE TABLE "SYS.SETTINGS" (
  NAME  TEXT PRIMARY KEY,
  VALUE TEXT
);

-- Which base table a view's rows live in, for loaders: a view column loads
-- into the base column of the same name unless SYS.VIEW_COLUMNS says
-- otherwise (another name, or NULL for a column the view derives).
CREATE TABLE "SYS.VIEW_TABLES" (
  VIEW_NAME  TEXT PRIMARY KEY,
  BASE_TABLE TEXT NOT NULL
);

CREATE TABLE "SYS.VIEW_COLUMNS" (
  VIEW_NAME   TEXT NOT NULL,
  COLUMN_NAME TEXT NOT NULL,
  BASE_COLUMN TEXT,
  PRIMARY KEY (VIEW_NAME, COLUMN_NAME)
);

-- Tables private to each connection (created by the engine as TEMP tables).
INSERT INTO "SYS.SESSION_TABLES" (NAME, COLUMNS) VALUES
  ('KARVO.CLAUSULA_IN',
   'CHAVE INTEGER NOT NULL, NUMERO NUMERIC, CARACTER TEXT, DATA DATE'),
  ('KARVO.KARVO_SESSION',
   'NAME TEXT NOT NULL, C_VALUE TEXT, N_VALUE NUMERIC'),
  -- package state of KARVO.PKG_KARVO and session settings (current company, NLS)
  ('KARVO.SESSAO_ESTADO',
   'NOME TEXT PRIMARY KEY, NUMERO NUMERIC, TEXTO TEXT'),
  -- the inconsistencies of the session's last failed online accounting, as
  -- the accounting package collects them; GRAVA_INCONSISTENCIA copies them
  -- into INCONSISTENCIA_CONTABILIZACAO, ZERA_INCONSISTENCIA empties them
  ('KARVO_FIS.INCONSISTENCIA_PENDENTE',
   'CODIGO_EMPRESA INTEGER, DATA DATE, CHAVE INTEGER, ESPECIE TEXT, DOCUMENTO TEXT, DESCRICAO_ERRO TEXT'),
  -- a global temporary table in the host: each session lists and deletes only
  -- its own inconsistencies
  ('KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO',
   'CODIGO_EMPRESA INTEGER, DATA DATE, CHAVE INTEGER, ESPECIE TEXT, DOCUMENTO TEXT, DESCRICAO_ERRO TEXT');

------------------------------------------------------------------------------
-- KARVO: configuration, users, error catalogue
------------------------------------------------------------------------------

CREATE TABLE "KARVO.CONFIG_KARVO" (
  ID                     INTEGER PRIMARY KEY CHECK (ID = 1),
  VALOR_CONTABIL_ENTRADA INTEGER NOT NULL DEFAULT 1,
  VALOR_CONTABIL_SAIDA   INTEGER NOT NULL DEFAULT 1,
  TABELA_PAUTA           INTEGER,
  NOME_SISTEMA           TEXT
);

CREATE TABLE "KARVO.USUARIO_EMPRESA" (
  USUARIO        TEXT,
  CODIGO_EMPRESA INTEGER NOT NULL,
  PRIMARY KEY (USUARIO, CODIGO_EMPRESA)
);

-- A row loaded without a user belongs to the database's own user.
CREATE TRIGGER "KARVO.USUARIO_EMPRESA_PADRAO" AFTER INSERT ON "KARVO.USUARIO_EMPRESA"
WHEN NEW.USUARIO IS NULL
BEGIN
  UPDATE "KARVO.USUARIO_EMPRESA"
     SET USUARIO = (SELECT VALUE FROM "SYS.SETTINGS" WHERE NAME = 'DATABASE_USER')
   WHERE rowid = NEW.rowid;
END;

-- The companies that the session's user may see.
CREATE VIEW "KARVO.EMPRESAS_PERMITIDAS" AS
SELECT U.CODIGO_EMPRESA
  FROM "KARVO.USUARIO_EMPRESA" U
 WHERE U.USUARIO = (SELECT VALUE FROM "SYS.SETTINGS" WHERE NAME = 'DATABASE_USER');

INSERT INTO "SYS.VIEW_TABLES" VALUES ('KARVO.EMPRESAS_PERMITIDAS', 'KARVO.USUARIO_EMPRESA');

-- User messages of the database errors, by error code (KARVO.PKG_ERRO).
CREATE TABLE "KARVO.MENSAGEM_ERRO" (
  CODIGO   TEXT PRIMARY KEY,
  MENSAGEM TEXT NOT NULL
);

INSERT INTO "KARVO.MENSAGEM_ERRO" (CODIGO, MENSAGEM) VALUES
  ('ORA-00001', 'Registro já cadastrado: a operação viola uma chave única.'),
  ('ORA-00054', 'O registro está bloqueado por outro usuário. Tente novamente em instantes.'),
  ('ORA-00900', 'Comando SQL inválido.'),
  ('ORA-00904', 'Coluna ou identificador inválido no comando SQL.'),
  ('ORA-00907', 'Comando SQL mal formado: falta um parêntese direito.'),
  ('ORA-00911', 'Comando SQL com caractere inválido.'),
  ('ORA-00917', 'Comando SQL mal formado: falta uma vírgula.'),
  ('ORA-00923', 'Comando SQL mal formado: palavra FROM não encontrada onde esperada.'),
  ('ORA-00933', 'Comando SQL não terminado corretamente.'),
  ('ORA-00936', 'Comando SQL mal formado: expressão ausente.'),
  ('ORA-00937', 'A consulta mistura valores agrupados e não agrupados.'),
  ('ORA-00942', 'Tabela ou visão inexistente no banco de dados.'),
  ('ORA-00979', 'Expressão da consulta ausente no agrupamento (GROUP BY).'),
  ('ORA-01017', 'Usuário ou senha inválidos.'),
  ('ORA-01031', 'Privilégios insuficientes para esta operação.'),
  ('ORA-01400', 'Campo obrigatório não informado.'),
  ('ORA-01403', 'Nenhum registro encontrado.'),
  ('ORA-01427', 'A consulta encontrou mais de um registro onde se esperava apenas um.'),
  ('ORA-01438', 'Valor maior que a precisão permitida para o campo.'),
  ('ORA-01476', 'Divisão por zero.'),
  ('ORA-01722', 'Número inválido.'),
  ('ORA-01830', 'Data inválida: o formato da data não confere.'),
  ('ORA-01840', 'Data inválida: valor incompleto para o formato.'),
  ('ORA-01843', 'Data inválida: mês inexistente.'),
  ('ORA-01839', 'Data inválida: dia inexistente no mês informado.'),
  ('ORA-01847', 'Data inválida: dia do mês inexistente.'),
  ('ORA-01861', 'Data inválida: o texto não confere com o formato.'),
  ('ORA-01919', 'Papel (role) de acesso inexistente no banco de dados.'),
  ('ORA-01979', 'Senha do papel (role) de acesso ausente ou inválida.'),
  ('ORA-02291', 'Registro relacionado não encontrado (chave estrangeira).'),
  ('ORA-02292', 'O registro não pode ser excluído: existem registros dependentes.'),
  ('ORA-03113', 'A conexão com o banco de dados foi perdida.'),
  ('ORA-03114', 'Não há conexão com o banco de dados.'),
  ('ORA-06502', 'Erro numérico ou de valor.'),
  ('ORA-12541', 'Servidor de banco de dados indisponível.'),
  ('ORA-12899', 'Valor grande demais para o campo.');

------------------------------------------------------------------------------
-- KARVO_FIS: companies, notes, taxation of exits
------------------------------------------------------------------------------

CREATE TABLE "KARVO_FIS.EMPRESA" (
  CODIGO_EMPRESA     INTEGER PRIMARY KEY,
  RAZAO_SOCIAL       TEXT NOT NULL,
  NOME_FANTASIA      TEXT,
  UF                 TEXT,
  CGC                TEXT,
  INSCRICAO_ESTADUAL TEXT,
  RAMO_ATIVIDADE     INTEGER,
  CEP                TEXT,
  LOGOTIPO           BLOB
);

-- The fiscal books that `karvo-host books` printed, per company and book
-- (LIVRO: the report's short name and its tax, "apuracao-entradas-icms"):
-- the book's number, the last sheet printed (the closing term's, when the
-- book was closed with its terms) and the period of the last run. The next
-- run goes on at the sheet after ULTIMA_FOLHA, or starts book NUMERO_LIVRO + 1
-- when ENCERRADO is 1. Databases made before it get it on first use.
CREATE TABLE "KARVO_FIS.LIVRO_FISCAL" (
  CODIGO_EMPRESA INTEGER NOT NULL,
  LIVRO          TEXT NOT NULL,
  NUMERO_LIVRO   INTEGER NOT NULL,
  ULTIMA_FOLHA   INTEGER NOT NULL,
  ENCERRADO      INTEGER NOT NULL DEFAULT 0,
  DATA_INICIAL   DATE,
  DATA_FINAL     DATE,
  ATUALIZADO_EM  DATE,
  PRIMARY KEY (CODIGO_EMPRESA, LIVRO)
);

-- One row per tax line of an entry document (several per document); the
-- document's own figures (VALOR_TOTAL, situation, dates) repeat on each line.
CREATE TABLE "KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS" (
  SEQUENCIAL_NOTA              INTEGER NOT NULL,
  SEQUENCIAL_ITEM              INTEGER NOT NULL DEFAULT 1,
  CODIGO_EMPRESA               INTEGER NOT NULL,
  DOCUMENTO                    TEXT,
  SERIE                        TEXT,
  ESPECIE                      TEXT,
  DATA_EMISSAO                 DATE,
  DATA_SAIDA_ENTRADA           DATE,
  CFOP                         NUMERIC,
  VALOR_CONTABIL               NUMERIC(15,2),
  VALOR_TOTAL                  NUMERIC(15,2),
  TIPO_TRIBUTACAO_ICMS         INTEGER,
  TIPO_TRIBUTACAO_IPI          INTEGER,
  ORIGEM_NOTA_ENTRADA          TEXT,
  BASE_CALCULO_ICMS            NUMERIC(15,2),
  VALOR_ICMS                   NUMERIC(15,2),
  VALOR_ICMS_ISENTAS           NUMERIC(15,2),
  VALOR_ICMS_OUTRAS            NUMERIC(15,2),
  VALOR_DIFAL                  NUMERIC(15,2),
  VALOR_COMBATE_POBREZA        NUMERIC(15,2),
  VALOR_ICMS_ST                NUMERIC(15,2),
  BASE_CALCULO_ICMS_ST         NUMERIC(15,2),
  BASE_CALCULO_IPI             NUMERIC(15,2),
  VLR_IPI_ITEM                 NUMERIC(15,2),
  VALOR_IPI_ISENTAS            NUMERIC(15,2),
  VALOR_IPI_OUTRAS             NUMERIC(15,2),
  ALIQUOTA_ICMS                NUMERIC(5,2),
  ALIQUOTA_IPI                 NUMERIC(5,2),
  UF                           TEXT,
  ID_PROPRIEDADE_RURAL         INTEGER,
  SEQUENCIAL_CATEGORIA_ENTRADA INTEGER,
  SITUACAO_NOTA_ENTRADA        TEXT,
  CODIGO_FORNECEDOR            INTEGER,
  CODIGO_CLIENTE               INTEGER,
  PRIMARY KEY (SEQUENCIAL_NOTA, SEQUENCIAL_ITEM)
);

-- The books read one company's lines over a period. The index carries every
-- column the by-state reports, the entries register (both taxes, every
-- layout; not its divergence list, which reads the document's own columns
-- besides) and the rate by CFOP read from the lines, so that those reads never
-- go back to the table: a month's lines lie all over the table.
CREATE INDEX "KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS_LIVRO"
  ON "KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS" (CODIGO_EMPRESA, DATA_SAIDA_ENTRADA, SITUACAO_NOTA_ENTRADA,
      SEQUENCIAL_NOTA, SEQUENCIAL_CATEGORIA_ENTRADA, ID_PROPRIEDADE_RURAL, CODIGO_FORNECEDOR,
      CODIGO_CLIENTE, UF, CFOP, VALOR_CONTABIL, VALOR_TOTAL, TIPO_TRIBUTACAO_ICMS,
      TIPO_TRIBUTACAO_IPI, ORIGEM_NOTA_ENTRADA, ALIQUOTA_ICMS, ALIQUOTA_IPI, BASE_CALCULO_ICMS,
      VALOR_ICMS, VALOR_ICMS_ISENTAS, VALOR_ICMS_OUTRAS, VALOR_DIFAL, VALOR_COMBATE_POBREZA,
      VALOR_ICMS_ST, BASE_CALCULO_IPI, VLR_IPI_ITEM, VALOR_IPI_ISENTAS, VALOR_IPI_OUTRAS);
CREATE INDEX "KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS_LIVRO_DATA"
  ON "KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS" (DATA_SAIDA_ENTRADA);

-- Entry tax lines. Two names for the book date, the situation and the regime
-- codes, as the host's readers know them; the category's flags come along.
CREATE VIEW "KARVO_FIS.V_NOTA_ENTRADA_ICMS" AS
SELECT N.SEQUENCIAL_NOTA,
       N.SEQUENCIAL_ITEM,
       N.CODIGO_EMPRESA,
       N.DOCUMENTO,
       N.SERIE,
       N.ESPECIE,
       N.DATA_EMISSAO,
       N.DATA_SAIDA_ENTRADA,
       N.DATA_SAIDA_ENTRADA AS DATA_LIVRO,
       N.CFOP,
       N.VALOR_CONTABIL,
       N.VALOR_TOTAL,
       N.TIPO_TRIBUTACAO_ICMS,
       N.TIPO_TRIBUTACAO_ICMS AS CODIGO_TIPO_TRIBUTACAO_ICMS,
       N.TIPO_TRIBUTACAO_IPI,
       N.TIPO_TRIBUTACAO_IPI AS CODIGO_TIPO_TRIBUTACAO_IPI,
       N.ORIGEM_NOTA_ENTRADA,
       N.BASE_CALCULO_ICMS,
       N.VALOR_ICMS,
       N.VALOR_ICMS_ISENTAS,
       N.VALOR_ICMS_OUTRAS,
       N.VALOR_DIFAL,
       N.VALOR_COMBATE_POBREZA,
       N.VALOR_ICMS_ST,
       N.BASE_CALCULO_ICMS_ST,
       N.BASE_CALCULO_IPI,
       N.VLR_IPI_ITEM,
       N.VALOR_IPI_ISENTAS,
       N.VALOR_IPI_OUTRAS,
       N.ALIQUOTA_ICMS,
       N.ALIQUOTA_IPI,
       N.UF,
       N.ID_PROPRIEDADE_RURAL,
       N.SEQUENCIAL_CATEGORIA_ENTRADA,
       N.SITUACAO_NOTA_ENTRADA,
       N.SITUACAO_NOTA_ENTRADA AS SITUACAO,
       N.CODIGO_FORNECEDOR,
       N.CODIGO_CLIENTE,
       G.ISENTA_VALOR_CONTABIL,
       G.IMPRIME_NOTA_DEVOLUCAO
  FROM "KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS" N
  LEFT JOIN "KARVO_MAT.CATEGORIA_NOTA_ENTRADA" G
    ON G.SEQUENCIAL_CATEGORIA_ENTRADA = N.SEQUENCIAL_CATEGORIA_ENTRADA;

INSERT INTO "SYS.VIEW_TABLES" VALUES ('KARVO_FIS.V_NOTA_ENTRADA_ICMS', 'KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS');
INSERT INTO "SYS.VIEW_COLUMNS" (VIEW_NAME, COLUMN_NAME, BASE_COLUMN) VALUES
  ('KARVO_FIS.V_NOTA_ENTRADA_ICMS', 'DATA_LIVRO', 'DATA_SAIDA_ENTRADA'),
  ('KARVO_FIS.V_NOTA_ENTRADA_ICMS', 'CODIGO_TIPO_TRIBUTACAO_ICMS', 'TIPO_TRIBUTACAO_ICMS'),
  ('KARVO_FIS.V_NOTA_ENTRADA_ICMS', 'CODIGO_TIPO_TRIBUTACAO_IPI', 'TIPO_TRIBUTACAO_IPI'),
  ('KARVO_FIS.V_NOTA_ENTRADA_ICMS', 'SITUACAO', 'SITUACAO_NOTA_ENTRADA'),
  ('KARVO_FIS.V_NOTA_ENTRADA_ICMS', 'ISENTA_VALOR_CONTABIL', NULL),
  ('KARVO_FIS.V_NOTA_ENTRADA_ICMS', 'IMPRIME_NOTA_DEVOLUCAO', NULL);

-- One row per tax line of an exit document.
CREATE TABLE "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS" (
  SEQUENCIAL_NOTA             INTEGER NOT NULL,
  SEQUENCIAL_ITEM             INTEGER NOT NULL DEFAULT 1,
  CODIGO_EMPRESA              INTEGER NOT NULL,
  DOCUMENTO                   TEXT,
  NUMERO_COMPLEMENTO          INTEGER,
  SERIE                       TEXT,
  ESPECIE                     TEXT,
  DATA_EMISSAO                DATE,
  DATA_SAIDA_ENTRADA          DATE,
  CFOP                        NUMERIC,
  VALOR_CONTABIL              NUMERIC(15,2),
  VALOR_TOTAL                 NUMERIC(15,2),
  CODIGO_TIPO_TRIBUTACAO_ICMS INTEGER,
  CODIGO_TIPO_TRIBUTACAO_IPI  INTEGER,
  CODIGO_TIPO_REDUCAO         INTEGER,
  BASE_CALCULO_ICMS           NUMERIC(15,2),
  VALOR_ICMS                  NUMERIC(15,2),
  VALOR_ICMS_ISENTAS          NUMERIC(15,2),
  VALOR_ICMS_OUTRAS           NUMERIC(15,2),
  VALOR_COMBATE_POBREZA       NUMERIC(15,2),
  VALOR_ICMS_ST               NUMERIC(15,2),
  BASE_CALCULO_ICMS_ST        NUMERIC(15,2),
  BASE_CALCULO_IPI            NUMERIC(15,2),
  VLR_IPI_ITEM                NUMERIC(15,2),
  VALOR_IPI_ISENTAS           NUMERIC(15,2),
  VALOR_IPI_OUTRAS            NUMERIC(15,2),
  ALIQUOTA_ICMS               NUMERIC(5,2),
  ALIQUOTA_IPI                NUMERIC(5,2),
  UF                          TEXT,
  ID_PROPRIEDADE_RURAL        INTEGER,
  SEQUENCIAL_CATEGORIA_PEDIDO INTEGER,
  SITUACAO_NOTA_SAIDA         TEXT,
  ORIGEM_NOTA_SAIDA           TEXT,
  CODIGO_CLIENTE              INTEGER,
  CODIGO_FORNECEDOR           INTEGER,
  PRIMARY KEY (SEQUENCIAL_NOTA, SEQUENCIAL_ITEM)
);

-- One company's lines over a period of issue, with every column the by-state
-- queries, the exits register's ICMS total by state and the rate by CFOP's
-- exits read from the lines (see the entry lines' LIVRO index).
CREATE INDEX "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS_EMISSAO"
  ON "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS" (CODIGO_EMPRESA, DATA_EMISSAO, SITUACAO_NOTA_SAIDA, CFOP,
      SEQUENCIAL_NOTA, SEQUENCIAL_CATEGORIA_PEDIDO, CODIGO_CLIENTE, CODIGO_FORNECEDOR,
      ID_PROPRIEDADE_RURAL, UF, VALOR_CONTABIL, CODIGO_TIPO_TRIBUTACAO_ICMS, ALIQUOTA_ICMS,
      BASE_CALCULO_ICMS, VALOR_ICMS, VALOR_ICMS_ISENTAS, VALOR_ICMS_OUTRAS, VALOR_COMBATE_POBREZA,
      VALOR_ICMS_ST, VLR_IPI_ITEM);
-- One company's lines over a period of exit, with every column the exits
-- register's queries read from the lines (all but its divergence list, which
-- reads the document's own columns besides).
CREATE INDEX "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS_SAIDA"
  ON "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS" (CODIGO_EMPRESA, DATA_SAIDA_ENTRADA, SITUACAO_NOTA_SAIDA, CFOP,
      SEQUENCIAL_NOTA, SEQUENCIAL_CATEGORIA_PEDIDO, CODIGO_CLIENTE, CODIGO_FORNECEDOR,
      ID_PROPRIEDADE_RURAL, UF, VALOR_CONTABIL, VALOR_TOTAL, CODIGO_TIPO_TRIBUTACAO_ICMS,
      CODIGO_TIPO_TRIBUTACAO_IPI, ALIQUOTA_ICMS, ALIQUOTA_IPI, BASE_CALCULO_ICMS, VALOR_ICMS,
      VALOR_ICMS_ISENTAS, VALOR_ICMS_OUTRAS, VALOR_COMBATE_POBREZA, VALOR_ICMS_ST,
      BASE_CALCULO_IPI, VLR_IPI_ITEM, VALOR_IPI_ISENTAS, VALOR_IPI_OUTRAS);
CREATE INDEX "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS_EMISSAO_DATA"
  ON "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS" (DATA_EMISSAO);
-- A note's own lines, for the per-note figures (KARVO_FIS.QUANTIDADE_CFOP,
-- KARVO_FIS.VALOR_SEM_REDUCAO) without reading the table.
CREATE INDEX "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS_NOTA_CFOP"
  ON "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS" (SEQUENCIAL_NOTA, CFOP, CODIGO_TIPO_REDUCAO, VALOR_CONTABIL);

CREATE VIEW "KARVO_FIS.V_NOTA_SAIDA_ICMS" AS
SELECT N.SEQUENCIAL_NOTA,
       N.SEQUENCIAL_ITEM,
       N.CODIGO_EMPRESA,
       N.DOCUMENTO,
       N.NUMERO_COMPLEMENTO,
       N.SERIE,
       N.ESPECIE,
       N.DATA_EMISSAO,
       N.DATA_SAIDA_ENTRADA,
       N.CFOP,
       N.VALOR_CONTABIL,
       N.VALOR_TOTAL,
       N.CODIGO_TIPO_TRIBUTACAO_ICMS,
       N.CODIGO_TIPO_TRIBUTACAO_ICMS AS TIPO_TRIBUTACAO_ICMS,
       N.CODIGO_TIPO_TRIBUTACAO_IPI,
       N.CODIGO_TIPO_TRIBUTACAO_IPI AS TIPO_TRIBUTACAO_IPI,
       N.CODIGO_TIPO_REDUCAO,
       N.BASE_CALCULO_ICMS,
       N.VALOR_ICMS,
       N.VALOR_ICMS_ISENTAS,
       N.VALOR_ICMS_OUTRAS,
       N.VALOR_COMBATE_POBREZA,
       N.VALOR_ICMS_ST,
       N.BASE_CALCULO_ICMS_ST,
       N.BASE_CALCULO_IPI,
       N.VLR_IPI_ITEM,
       N.VALOR_IPI_ISENTAS,
       N.VALOR_IPI_OUTRAS,
       N.ALIQUOTA_ICMS,
       N.ALIQUOTA_IPI,
       N.UF,
       N.ID_PROPRIEDADE_RURAL,
       N.SEQUENCIAL_CATEGORIA_PEDIDO,
       N.SITUACAO_NOTA_SAIDA,
       N.SITUACAO_NOTA_SAIDA AS SITUACAO,
       N.ORIGEM_NOTA_SAIDA,
       N.CODIGO_CLIENTE,
       N.CODIGO_FORNECEDOR
  FROM "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS" N;

INSERT INTO "SYS.VIEW_TABLES" VALUES ('KARVO_FIS.V_NOTA_SAIDA_ICMS', 'KARVO_FIS.NOTA_SAIDA_ITEM_ICMS');
INSERT INTO "SYS.VIEW_COLUMNS" (VIEW_NAME, COLUMN_NAME, BASE_COLUMN) VALUES
  ('KARVO_FIS.V_NOTA_SAIDA_ICMS', 'TIPO_TRIBUTACAO_ICMS', 'CODIGO_TIPO_TRIBUTACAO_ICMS'),
  ('KARVO_FIS.V_NOTA_SAIDA_ICMS', 'TIPO_TRIBUTACAO_IPI', 'CODIGO_TIPO_TRIBUTACAO_IPI'),
  ('KARVO_FIS.V_NOTA_SAIDA_ICMS', 'SITUACAO', 'SITUACAO_NOTA_SAIDA');

-- Tax records of exit documents: 1 = ICMS, 2 = IPI, 3 and up other taxes.
CREATE TABLE "KARVO_FIS.TRIBUTACAO_SAIDA" (
  SEQUENCIAL_TRIBUTACAO     INTEGER PRIMARY KEY,
  SEQUENCIAL_NOTA_SAIDA     INTEGER NOT NULL,
  CODIGO_TIPO_IMPOSTO       INTEGER,
  CODIGO_NATUREZA_OPERACAO  NUMERIC,
  CODIGO_TIPO_TRIBUTACAO    INTEGER,
  ALIQUOTA                  NUMERIC(5,2),
  VALOR_BASE                NUMERIC(15,2),
  VALOR_IMPOSTO             NUMERIC(15,2)
);

CREATE INDEX "KARVO_FIS.TRIBUTACAO_SAIDA_NOTA"
  ON "KARVO_FIS.TRIBUTACAO_SAIDA" (SEQUENCIAL_NOTA_SAIDA, CODIGO_TIPO_IMPOSTO, CODIGO_NATUREZA_OPERACAO);

------------------------------------------------------------------------------
-- KARVO_MAT: materials (purchases): states, natures, categories, suppliers
------------------------------------------------------------------------------

CREATE TABLE "KARVO_MAT.ESTADO" (
  UF               TEXT PRIMARY KEY,
  NOME             TEXT NOT NULL,
  CODIGO_REGIAO_UF INTEGER,
  CODIGO_IBGE      INTEGER,
  ALIQUOTA_INTERNA NUMERIC(5,2)
);

CREATE TABLE "KARVO_MAT.NATUREZA_OPERACAO" (
  CODIGO_NATUREZA_OPERACAO NUMERIC PRIMARY KEY,
  NOME                     TEXT NOT NULL,
  OPERACAO                 TEXT,
  ATIVO                    INTEGER NOT NULL DEFAULT 1,
  ISENTA_VALOR_CONTABIL    INTEGER NOT NULL DEFAULT 0,
  GERA_CREDITO_ICMS        INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE "KARVO_MAT.CATEGORIA_NOTA_ENTRADA" (
  SEQUENCIAL_CATEGORIA_ENTRADA INTEGER PRIMARY KEY,
  DESCRICAO                    TEXT NOT NULL,
  LIVRO_FISCAL                 INTEGER NOT NULL DEFAULT 1,
  ISENTA_VALOR_CONTABIL        INTEGER NOT NULL DEFAULT 0,
  IMPRIME_NOTA_DEVOLUCAO       INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE "KARVO_MAT.FORNECEDOR" (
  CODIGO_FORNECEDOR  INTEGER PRIMARY KEY,
  NOME               TEXT NOT NULL,
  CGC                TEXT,
  INSCRICAO_ESTADUAL TEXT,
  UF                 TEXT,
  CEP                TEXT
);

-- Tax records of entry documents: 1 = ICMS, 2 = IPI.
CREATE TABLE "KARVO_MAT.TRIBUTACAO_ENTRADA" (
  SEQUENCIAL_TRIBUTACAO   INTEGER PRIMARY KEY,
  SEQUENCIAL_NOTA_ENTRADA INTEGER NOT NULL,
  CODIGO_TIPO_IMPOSTO     INTEGER,
  CODIGO_TIPO_TRIBUTACAO  INTEGER,
  ALIQUOTA                NUMERIC(5,2),
  VALOR_BASE              NUMERIC(15,2),
  VALOR_IMPOSTO           NUMERIC(15,2)
);

CREATE INDEX "KARVO_MAT.TRIBUTACAO_ENTRADA_NOTA"
  ON "KARVO_MAT.TRIBUTACAO_ENTRADA" (SEQUENCIAL_NOTA_ENTRADA, CODIGO_TIPO_IMPOSTO);

CREATE TABLE "KARVO_MAT.PRODUTO" (
  SEQUENCIAL_PRODUTO INTEGER PRIMARY KEY,
  DESCRICAO          TEXT NOT NULL,
  UNIDADE            TEXT
);

------------------------------------------------------------------------------
-- KARVO_FIN: customers, postal codes, cities, point-of-sale sales
------------------------------------------------------------------------------

CREATE TABLE "KARVO_FIN.CIDADE" (
  ID_CIDADE   INTEGER PRIMARY KEY,
  NOME        TEXT NOT NULL,
  UF          TEXT,
  CODIGO_IBGE INTEGER
);

CREATE TABLE "KARVO_FIN.CEP" (
  CEP           TEXT PRIMARY KEY,
  LOGRADOURO    TEXT,
  BAIRRO        TEXT,
  CODIGO_CIDADE INTEGER
);

CREATE TABLE "KARVO_FIN.CLIENTE" (
  CODIGO_CLIENTE     INTEGER PRIMARY KEY,
  NOME               TEXT NOT NULL,
  CGC_CPF            TEXT,
  INSCRICAO_ESTADUAL TEXT,
  UF                 TEXT,
  CEP                TEXT
);

CREATE TABLE "KARVO_FIN.VENDA_PDV" (
  ID_VENDA_PDV         INTEGER PRIMARY KEY,
  CODIGO_EMPRESA       INTEGER NOT NULL,
  DATA_VENDA           DATE,
  CODIGO_CLIENTE       INTEGER,
  ID_PROPRIEDADE_RURAL INTEGER,
  VALOR_TOTAL          NUMERIC(15,2)
);

CREATE TABLE "KARVO_FIN.VENDA_PDV_NOTA" (
  ID_VENDA_PDV          INTEGER NOT NULL,
  SEQUENCIAL_NOTA_SAIDA INTEGER NOT NULL,
  PRIMARY KEY (ID_VENDA_PDV, SEQUENCIAL_NOTA_SAIDA)
);

CREATE INDEX "KARVO_FIN.VENDA_PDV_NOTA_NOTA"
  ON "KARVO_FIN.VENDA_PDV_NOTA" (SEQUENCIAL_NOTA_SAIDA, ID_VENDA_PDV);

------------------------------------------------------------------------------
-- KARVO_PEC, KARVO_COOP: rural properties and per-company parameters
------------------------------------------------------------------------------

CREATE TABLE "KARVO_PEC.PROPRIEDADE_RURAL" (
  ID_PROPRIEDADE_RURAL INTEGER PRIMARY KEY,
  NOME                 TEXT NOT NULL,
  CODIGO_CLIENTE       INTEGER,
  CEP                  TEXT,
  AREA_HECTARES        NUMERIC(12,2)
);

CREATE TABLE "KARVO_PEC.PARAMETROS" (
  CODIGO_EMPRESA         INTEGER PRIMARY KEY,
  IMPRIME_IMPOSTO_LIVROS INTEGER
);

CREATE TABLE "KARVO_COOP.PROPRIEDADE_RURAL" (
  ID_PROPRIEDADE_RURAL INTEGER PRIMARY KEY,
  NOME                 TEXT NOT NULL,
  CODIGO_CLIENTE       INTEGER,
  UF                   TEXT,
  INSCRICAO_ESTADUAL   TEXT
);

------------------------------------------------------------------------------
-- KARVO_VEN: sales: order categories, items, prices, customer returns
------------------------------------------------------------------------------

CREATE TABLE "KARVO_VEN.CATEGORIA_PEDIDO" (
  SEQUENCIAL_CATEGORIA_PEDIDO INTEGER PRIMARY KEY,
  DESCRICAO                   TEXT NOT NULL,
  LIVRO_FISCAL                INTEGER NOT NULL DEFAULT 1,
  NOTA_COMPLEMENTO            INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE "KARVO_VEN.ITEM_SAIDA_PRODUTO" (
  SEQUENCIAL_ITEM_SAIDA INTEGER PRIMARY KEY,
  SEQUENCIAL_NOTA_SAIDA INTEGER NOT NULL,
  SEQUENCIAL_PRODUTO    INTEGER NOT NULL,
  QUANTIDADE            NUMERIC(15,3),
  VALOR_UNITARIO        NUMERIC(15,4)
);

CREATE INDEX "KARVO_VEN.ITEM_SAIDA_PRODUTO_NOTA"
  ON "KARVO_VEN.ITEM_SAIDA_PRODUTO" (SEQUENCIAL_NOTA_SAIDA);

CREATE TABLE "KARVO_VEN.ITEM_PRECO" (
  SEQUENCIAL_TABELA_PRECO INTEGER NOT NULL,
  SEQUENCIAL_PRODUTO      INTEGER NOT NULL,
  PRECO                   NUMERIC(15,4),
  PRIMARY KEY (SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO)
);

CREATE TABLE "KARVO_VEN.DEVOLUCAO_CLIENTE" (
  SEQUENCIAL_DEVOLUCAO    INTEGER PRIMARY KEY,
  SEQUENCIAL_NOTA_ENTRADA INTEGER NOT NULL,
  CODIGO_CLIENTE          INTEGER,
  DATA_DEVOLUCAO          DATE
);

CREATE INDEX "KARVO_VEN.DEVOLUCAO_CLIENTE_NOTA"
  ON "KARVO_VEN.DEVOLUCAO_CLIENTE" (SEQUENCIAL_NOTA_ENTRADA);
