#pragma once
// The embedded host database speaks the host's dialect (Oracle SQL) on top of
// SQLite. The engine translates each statement of that dialect into SQLite SQL,
// runs it on a QSQLITE connection and reports failures with Oracle-style texts.
//
// Values crossing the engine:
// - parameters are bound by name (upper-case, without the colon); a name used
//   several times in one statement is one value;
// - dates and date-times travel as text "YYYY-MM-DD HH:MM:SS" (the one form in
//   which the database stores them), both as bound values and in results;
// - numbers are integers or doubles; arithmetic and sums are exact in decimal;
// - text bound where the host converts it implicitly (compared with, or
//   stored into, a column declared as a number or a date) is read as the
//   host's Brazilian session reads it: '5102,1' is 5102.1, '31/01/2025' and
//   '31/01/2025 14:30:00' are dates; text that is neither fails with the
//   host's error (ORA-01722, ORA-01858 ...).

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace karvo::sql {

using Params = QHash<QString, QVariant>;

// Names of the parameters of a host-dialect statement, upper-case, each once, in
// the order of their first appearance. String literals, quoted identifiers and
// comments are not searched. ":1" is a name.
QStringList parameterNames(const QString &statement);

class OracleEngine {
public:
    // How long a statement waits for a lock that another process holds on the
    // database before it fails with ORA-00054 (the same for every connection
    // and every command): 5 seconds, or KARVO_LOCK_WAIT_MS milliseconds
    // (0 to 600000) when the environment sets it. Read once per process.
    static int busyTimeoutMs();

    // Prepares an open QSQLITE connection: registers the dialect's functions,
    // creates the session-private tables and reads the catalogue of schemas and
    // stored routines. Call once per connection, right after open().
    static void install(const QSqlDatabase &db);

    // Takes the engine off every connection it was installed on (its functions
    // and per-connection state), leaving the connections open. A library that
    // holds this engine calls it before it is unloaded, so that a connection
    // its host keeps never calls back into unloaded code.
    static void releaseConnections();

    // Runs one statement of the host dialect: a query (the returned QSqlQuery is
    // active and positioned before its first row), DML, an anonymous block
    // "BEGIN ...; END;", or "SET ROLE ... IDENTIFIED BY ...". Parameters missing
    // from `params` are bound as null. Throws karvo::EDatabaseError.
    static QSqlQuery execute(const QSqlDatabase &db, const QString &statement,
                             const Params &params = {});

    // The SQLite text that a statement translates to (diagnostics, tests).
    // Blocks, SET ROLE, COMMIT and ROLLBACK have no single text: empty.
    static QString translate(const QSqlDatabase &db, const QString &statement);

    // How the database means to run a query or DML statement: its
    // translation, a blank line, then the database's own plan (SQLite's
    // EXPLAIN QUERY PLAN as an indented tree; the server's EXPLAIN). The
    // statement is not run. Blocks and the like have no plan: empty.
    static QStringList plan(const QSqlDatabase &db, const QString &statement, const Params &params = {});

    // Reads the catalogue again (schemas, stored routines, session tables) and
    // drops the cached translations. execute() does this by itself when the
    // database schema changes; call it after changing "SYS.ROUTINES" rows.
    static void reloadCatalogue(const QSqlDatabase &db);

    // A query can fail while its rows are fetched (ORA-01427, ORA-01722 on a
    // later row): QSqlQuery::next() then returns false as at the end of the
    // rows. Call this after the last next(); it throws EDatabaseError with
    // the Oracle-style text when the fetch ended in an error.
    static void checkFetch(const QSqlQuery &query);

    // Oracle-style text of a SQLite error message.
    static QString oracleErrorText(const QString &sqliteMessage);
};

} // namespace karvo::sql
