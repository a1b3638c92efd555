#pragma once
// Small helpers for the plain SQLite statements that build and fill the host
// database (schema, catalogue, demo data, loaders). Statements of the host
// dialect go through the SQL engine instead.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

namespace karvo::hostdb::detail {

// Quotes an identifier for SQLite ("KARVO_FIS.EMPRESA").
QString quoteIdent(const QString &name);

// Runs one SQLite statement; throws karvo::EDatabaseError with the statement's
// beginning and the driver's message on failure.
QSqlQuery run(const QSqlDatabase &db, const QString &sql,
              std::initializer_list<QVariant> binds = {});

// Prepares a statement for repeated execution; throws on failure.
QSqlQuery prepare(const QSqlDatabase &db, const QString &sql);

// Executes a prepared statement; throws on failure.
void exec(QSqlQuery &q);

// Runs a script of SQLite statements (split where SQLite itself considers a
// statement complete, so trigger bodies stay whole).
void runScript(const QSqlDatabase &db, const QString &script);

// Sets the fast-load pragmas for a bulk load; restoreSafePragmas undoes them.
void setBulkLoadPragmas(const QSqlDatabase &db);
void restoreSafePragmas(const QSqlDatabase &db);

// Commits, or rolls back and rethrows: for a body that must load all or nothing.
template <typename F>
void inTransaction(const QSqlDatabase &db, F &&body)
{
    QSqlDatabase d = db;
    if (!d.transaction())
        run(db, QStringLiteral("BEGIN"));
    try {
        body();
    } catch (...) {
        d.rollback();
        throw;
    }
    if (!d.commit())
        run(db, QStringLiteral("COMMIT"));
}

} // namespace karvo::hostdb::detail
