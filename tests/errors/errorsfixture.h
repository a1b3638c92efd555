/*
 * Builds a temporary SQLite file that imitates the host, then opens it through HostSession and
 * attaches a "Data_Base" component to that session. The constructor uses a separate setup
 * connection, which is closed and removed before the session opens the file. After that, exec,
 * column and count send their statements through the component, while part of reset goes straight
 * to the session's connection. A test program can keep one fixture and call reset before each
 * test.
 */
#pragma once
// A small embedded host database for the error-reporting tests: the routine
// catalogue with the error catalogue function, the inconsistency package and
// the current-company function, the company table and the inconsistency
// tables. The package procedures write a line into KARVO_FIS.CHAMADA, so a
// test can tell which blocks ran and in which order.
//
// The connection is opened as the host does (HostSession) and attached to a
// database component "Data_Base".

#include "platform/db/database.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class ErrorsFixture {
public:
    ErrorsFixture()
    {
        path = dir.filePath(QStringLiteral("host.db"));
        // A named connection leaves Qt's default connection untouched.
        const QString name = QStringLiteral("errors-fixture-setup");
        {
            // The inner block ends the life of this handle and of the query before removeDatabase
            // is called. Qt warns that the connection is still in use if a copy is alive at that
            // point.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (!db.open())
                qFatal("cannot create the fixture database");
            // Tables come before the rows that fill them. A quoted name such as "KARVO.CLAUSULA"
            // style identifiers is one SQLite table name with a dot in it, and quotes inside a
            // routine body are doubled because the body is itself an SQL literal. With these rows
            // GET_EMPRESA yields 7 and MENSAGEM_ERRO turns X into "Falha: X". GRAVA copies the
            // pending rows, ZERA deletes them, and both log their call first.
            const QStringList statements = {
                QStringLiteral(R"(CREATE TABLE "SYS.ROUTINES"(NAME TEXT PRIMARY KEY, KIND TEXT, PARAMS TEXT, BODY TEXT))"),
                QStringLiteral(R"(CREATE TABLE "SYS.SESSION_TABLES"(NAME TEXT PRIMARY KEY, COLUMNS TEXT))"),
                QStringLiteral(R"(CREATE TABLE "SYS.ROLES"(NAME TEXT PRIMARY KEY, PASSWORD_SHA256 TEXT))"),
                QStringLiteral(R"(CREATE TABLE "SYS.SETTINGS"(NAME TEXT PRIMARY KEY, VALUE TEXT))"),
                QStringLiteral(R"(CREATE TABLE "KARVO.SESSAO_ESTADO"(NOME TEXT, NUMERO NUMERIC))"),
                QStringLiteral(R"(INSERT INTO "KARVO.SESSAO_ESTADO" VALUES ('EMPRESA', 7))"),
                QStringLiteral(R"(CREATE TABLE "KARVO.MENSAGEM_PREFIXO"(TEXTO TEXT))"),
                QStringLiteral(R"(INSERT INTO "KARVO.MENSAGEM_PREFIXO" VALUES ('Falha: '))"),
                QStringLiteral(R"(CREATE TABLE "KARVO_FIS.EMPRESA"(CODIGO_EMPRESA INTEGER, RAZAO_SOCIAL TEXT))"),
                QStringLiteral(R"(INSERT INTO "KARVO_FIS.EMPRESA" VALUES (7, 'Cooperativa Serrana'))"),
                QStringLiteral(R"(CREATE TABLE "KARVO_FIS.INCONSISTENCIA_PENDENTE"(CODIGO_EMPRESA INTEGER, DATA DATE, CHAVE INTEGER, ESPECIE TEXT, DOCUMENTO TEXT, DESCRICAO_ERRO TEXT))"),
                QStringLiteral(R"(CREATE TABLE "KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO"(CODIGO_EMPRESA INTEGER, DATA DATE, CHAVE INTEGER, ESPECIE TEXT, DOCUMENTO TEXT, DESCRICAO_ERRO TEXT))"),
                QStringLiteral(R"(CREATE TABLE "KARVO_FIS.CHAMADA"(N INTEGER PRIMARY KEY AUTOINCREMENT, NOME TEXT))"),
                QStringLiteral(R"(INSERT INTO "SYS.ROUTINES" VALUES ('KARVO.PKG_KARVO.GET_EMPRESA', 'FUNCTION', NULL,
                    '(SELECT E.NUMERO FROM KARVO.SESSAO_ESTADO E WHERE E.NOME = ''EMPRESA'')'))"),
                QStringLiteral(R"(INSERT INTO "SYS.ROUTINES" VALUES ('KARVO.PKG_ERRO.MENSAGEM_ERRO', 'FUNCTION', 'TEXTO',
                    '(SELECT P.TEXTO || :TEXTO FROM KARVO.MENSAGEM_PREFIXO P)'))"),
                QStringLiteral(R"(INSERT INTO "SYS.ROUTINES" VALUES ('KARVO_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA', 'PROCEDURE', NULL,
                    'INSERT INTO KARVO_FIS.CHAMADA (NOME) VALUES (''GRAVA''); INSERT INTO KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) SELECT P.CODIGO_EMPRESA, P.DATA, P.CHAVE, P.ESPECIE, P.DOCUMENTO, P.DESCRICAO_ERRO FROM KARVO_FIS.INCONSISTENCIA_PENDENTE P'))"),
                QStringLiteral(R"(INSERT INTO "SYS.ROUTINES" VALUES ('KARVO_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA', 'PROCEDURE', NULL,
                    'INSERT INTO KARVO_FIS.CHAMADA (NOME) VALUES (''ZERA''); DELETE FROM KARVO_FIS.INCONSISTENCIA_PENDENTE'))"),
            };
            QSqlQuery q(db);
            for (const QString &s : statements) {
                // qFatal ends the program, since tests on a half-built database would fail for
                // misleading reasons.
                if (!q.exec(s))
                    qFatal("fixture statement failed: %s", qPrintable(q.lastError().text()));
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);

        session = karvo::HostSession::open(path);
        database = std::make_unique<karvo::Database>(QStringLiteral("Data_Base"));
        // The component shares the session's connection, so a change made through
        // session->database() is visible to code that uses "Data_Base".
        database->attach(session->handle());
    }

    ~ErrorsFixture()
    {
        // The component is released before the session whose handle it uses. The temporary
        // directory is a member, so it is deleted after both, when the file is no longer open.
        database.reset();
        session.reset();
    }

    // Runs host-dialect statements on the session (through the component).
    void exec(const QString &statement, const karvo::sql::Params &params = {})
    {
        // Values are bound by name: a params entry "chave" fills :chave in the statement.
        database->execute(statement, params);
    }

    // The first column of every row.
    QStringList column(const QString &statement)
    {
        QSqlQuery q = database->execute(statement);
        QStringList values;
        // The query starts before its first row, so an empty result gives an empty list. A NULL
        // becomes an empty string.
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

    int count(const QString &table)
    {
        // value(0) gives an empty string when there is no row, and toInt turns that into 0, where
        // indexing an empty list would be invalid. The table name is pasted into the text as it
        // stands.
        return column(QStringLiteral("select count(*) from ") + table).value(0).toInt();
    }

    // Empties the inconsistency tables and the call log; restores the error
    // catalogue's and the company table (tests drop them to make queries fail).
    void reset()
    {
        // Only the tables named in this method are put back. The company number in
        // KARVO.SESSAO_ESTADO is not, so a test that changes it must restore it.
        exec(QStringLiteral("DELETE FROM KARVO_FIS.INCONSISTENCIA_PENDENTE"));
        exec(QStringLiteral("DELETE FROM KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO"));
        exec(QStringLiteral("DELETE FROM KARVO_FIS.CHAMADA"));
        QSqlQuery q(session->database());
        // Creating if absent, emptying and inserting leaves exactly one row whether or not a test
        // dropped the table. Without the DELETE, a table that was still there would gain another
        // row at each reset.
        q.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KARVO.MENSAGEM_PREFIXO"(TEXTO TEXT))"));
        q.exec(QStringLiteral(R"(DELETE FROM "KARVO.MENSAGEM_PREFIXO")"));
        q.exec(QStringLiteral(R"(INSERT INTO "KARVO.MENSAGEM_PREFIXO" VALUES ('Falha: '))"));
        q.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KARVO_FIS.EMPRESA"(CODIGO_EMPRESA INTEGER, RAZAO_SOCIAL TEXT))"));
        q.exec(QStringLiteral(R"(DELETE FROM "KARVO_FIS.EMPRESA")"));
        // Code 7 matches the company number the constructor stored in KARVO.SESSAO_ESTADO, so the
        // current company has a name.
        q.exec(QStringLiteral(R"(INSERT INTO "KARVO_FIS.EMPRESA" VALUES (7, 'Cooperativa Serrana'))"));
    }

    // Members are destroyed in reverse order, so the directory has to stay first: it must outlast
    // the session that holds the file open.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<karvo::HostSession> session;
    std::unique_ptr<karvo::Database> database;
};
