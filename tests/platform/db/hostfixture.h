/*
 * Builds a throwaway SQLite file in a temporary directory and closes it again before the
 * constructor returns. A test then opens its own connections, either through the path or by
 * handing the login parameters to a database component. The file lives as long as the fixture
 * object, so tests declare the fixture ahead of whatever connects to it.
 */
#pragma once
// A small embedded host database for the database-layer tests: one SQLite file
// with the (empty) catalogue tables the engine reads and a table of three items.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

class HostFixture {
public:
    HostFixture()
    {
        path = dir.filePath(QStringLiteral("host.db"));
        const QString name = QStringLiteral("fixture-setup");
        {
            // The inner block ends the life of the connection object and the query before
            // removeDatabase runs; Qt warns and breaks open queries if a connection is removed
            // while still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (!db.open())
                qFatal("cannot create fixture database");
            const QStringList statements = {
                QStringLiteral(R"(CREATE TABLE "SYS.ROUTINES"(NAME TEXT PRIMARY KEY, KIND TEXT, PARAMS TEXT, BODY TEXT))"),
                QStringLiteral(R"(CREATE TABLE "SYS.SESSION_TABLES"(NAME TEXT PRIMARY KEY, COLUMNS TEXT))"),
                QStringLiteral(R"(CREATE TABLE "SYS.ROLES"(NAME TEXT PRIMARY KEY, PASSWORD_SHA256 TEXT))"),
                QStringLiteral(R"(CREATE TABLE "SYS.SETTINGS"(NAME TEXT PRIMARY KEY, VALUE TEXT))"),
                QStringLiteral("CREATE TABLE ITEM(ID INTEGER, NOME TEXT, VALOR NUMERIC, DATA TEXT)"),
                QStringLiteral("INSERT INTO ITEM VALUES (1, 'Um', 10.5, '2024-01-31 00:00:00')"),
                QStringLiteral("INSERT INTO ITEM VALUES (2, 'Dois', NULL, '2024-02-29 13:45:10')"),
                QStringLiteral("INSERT INTO ITEM VALUES (3, 'Tres', -2.25, NULL)"),
                QStringLiteral("CREATE TABLE LOG_CONNECT(N INTEGER)"),
            };
            QSqlQuery q(db);
            // SQLite covers CREATE TABLE by transactions too, so schema and rows are committed in
            // one step.
            db.transaction();
            for (const QString &s : statements) {
                if (!q.exec(s))
                    qFatal("fixture statement failed: %s", qPrintable(q.lastError().text()));
            }
            db.commit();
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QStringList loginParams() const
    {
        return {QStringLiteral("SERVER NAME=") + path, QStringLiteral("USER NAME=karvo"),
                QStringLiteral("PASSWORD=secret"), QStringLiteral("DEFAULT COMPANY=1")};
    }

    // Deletes the directory and the database file when the fixture is destroyed.
    QTemporaryDir dir;
    QString path;
};
