// The engine's entry points: each finds the session of its connection's
// database (runtime/sqlite or runtime/pg) and hands the statement to the
// shared runner (enginesession.h). Nothing here knows how either database
// runs a statement.

#include "platform/db/engine/oracleengine.h"

#include "platform/app/exception.h"
#include "platform/db/engine/enginesession.h"
#include "platform/db/engine/runtime/pg/pgsession.h"
#include "platform/db/engine/runtime/sqlite/sqlitesession.h"

#include <QSqlDriver>
#include <QSqlError>

namespace karvo::sql {

using namespace detail;

namespace {

// Picks the backend from the connection itself; every connection not recognised as PostgreSQL is
// treated as SQLite.
EngineSession &sessionOf(const QSqlDatabase &db)
{
    return pg::isPostgres(db) ? pg::sessionOf(db) : sqlite::sessionOf(db);
}

} // namespace

int OracleEngine::busyTimeoutMs()
{
    // The lambda runs once, on the first call, so later changes to the environment have no effect.
    // A value out of range is not clamped: 600001 gives 5000, as does text that is not a number,
    // while 0 is accepted.
    static const int ms = [] {
        bool ok = false;
        const int given = qEnvironmentVariableIntValue("KARVO_LOCK_WAIT_MS", &ok);
        return ok && given >= 0 && given <= 600000 ? given : 5000;
    }();
    return ms;
}

QStringList parameterNames(const QString &statement)
{
    return statementParameterNames(statement);
}

void OracleEngine::install(const QSqlDatabase &db)
{
    // Returning the void call ends the PostgreSQL branch, so the SQLite setup below is not run on
    // such a connection.
    if (pg::isPostgres(db))
        return pg::install(db);
    sqlite::install(db);
}

void OracleEngine::releaseConnections()
{
    pg::releaseSessions();
    sqlite::releaseConnections();
}

QSqlQuery OracleEngine::execute(const QSqlDatabase &db, const QString &statement, const Params &params)
{
    return runStatement(db, sessionOf(db), statement, normalisedParams(params));
}

QString OracleEngine::translate(const QSqlDatabase &db, const QString &statement)
{
    return translationOf(sessionOf(db), statement)->sql;
}

QStringList OracleEngine::plan(const QSqlDatabase &db, const QString &statement, const Params &params)
{
    EngineSession &s = sessionOf(db);
    const std::shared_ptr<const Translation> t = translationOf(s, statement);
    // Statements without a single text stop here, before the backend is asked for a plan.
    if (t->sql.isEmpty())
        return {};
    return QStringList{t->sql, QString()} + s.planLines(db, *t, normalisedParams(params));
}

void OracleEngine::reloadCatalogue(const QSqlDatabase &db)
{
    if (pg::isPostgres(db))
        return pg::reloadCatalogue(db);
    sqlite::reloadCatalogue(db);
}

void OracleEngine::checkFetch(const QSqlQuery &query)
{
    const QSqlError e = query.lastError();
    // A fetch that simply ran out of rows leaves no error and returns quietly.
    if (!e.isValid() || e.type() == QSqlError::NoError)
        return;
    // The driver decides which backend words the error; a query without a driver gets the SQLite
    // wording.
    if (query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        throw EDatabaseError(pg::errorText(e));
    throw EDatabaseError(sqlite::errorText(e));
}

QString OracleEngine::oracleErrorText(const QString &message)
{
    return sqlite::oracleErrorText(message);
}

} // namespace karvo::sql
