#pragma once
// Small helpers for the plain SQLite statements that build and fill the host
// database (schema, catalogue, demo data, loaders). Statements of the host
// dialect go through the SQL engine instead.

#include <QSqlDatabase>
#include <QSqlError>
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

// Starts a transaction that holds the write lock from its start: on a file
// the lock is taken at once (BEGIN IMMEDIATE), waiting the busy timeout for
// another process's; a lock kept past it throws EDatabaseError with
// ORA-00054, naming the file. (A deferred transaction would fail at its first
// write, at once, whatever the timeout.)
void beginWrite(const QSqlDatabase &db);

// Commits what beginWrite started. A commit that fails (a full disk, a reader
// that keeps its lock past the busy timeout) rolls the transaction back and
// throws EDatabaseError with the database's reason and the file.
void commitWrite(const QSqlDatabase &db);

// Whether a failure is the database's storage failing (a full disk, an I/O
// error, a file it cannot open or write) rather than the statement's data.
bool isStorageFailure(const QSqlDatabase &db, const QSqlError &error);

// The database a session works on, for messages: the file, or the server
// database's name.
QString databaseShownAs(const QSqlDatabase &db);

// Commits, or rolls back and rethrows: for a body that must load all or nothing.
template <typename F>
void inTransaction(const QSqlDatabase &db, F &&body)
{
    beginWrite(db);
    try {
        body();
    } catch (...) {
        QSqlDatabase(db).rollback();
        throw;
    }
    commitWrite(db);
}

} // namespace karvo::hostdb::detail
