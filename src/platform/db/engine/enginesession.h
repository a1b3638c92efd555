#pragma once
// The statement runner both runtimes share, and what it asks of a runtime.
//
// Takes: a session of either database (runtime/sqlite/sqlitesession.h,
// runtime/pg/pgsession.h) and a statement of the dialect with its parameters.
// Guarantees: a query or DML statement is translated once per session
// (sqltranslator.h; cached until the catalogue changes) and run by the
// session; a block runs its statements and procedure calls in order and
// leaves nothing of its own behind when it fails; SET ROLE checks the
// password against "SYS.ROLES" (platform/db/rolepassword.h); COMMIT and
// ROLLBACK end the session's transaction when one is open. The runner calls
// nothing of either runtime except through EngineSession.

#include "platform/db/engine/oracleengine.h"
#include "platform/db/engine/sqltranslator.h"

#include <QHash>
#include <memory>

namespace karvo::sql::detail {

class EngineSession {
public:
    explicit EngineSession(Target t) : target(t) {}
    virtual ~EngineSession() = default;

    const Target target;
    Catalogue catalogue;
    QHash<QString, std::shared_ptr<const Translation>> cache;
    QString role;

    // Runs a translated query or DML statement with its parameters.
    virtual QSqlQuery runSql(const QSqlDatabase &db, const Translation &t, const Params &params) = 0;
    // The database's plan of a translated statement, as lines (not run).
    virtual QStringList planLines(const QSqlDatabase &db, const Translation &t, const Params &params) = 0;
    // Throws the Oracle-style text when fetching the query's rows ended in an error.
    virtual void checkFetch(const QSqlQuery &query) = 0;
    // A block's scope: what it did is undone when it fails.
    virtual void beginBlock() = 0;
    virtual void endBlock() = 0;
    virtual void undoBlock() noexcept = 0;
    // COMMIT and ROLLBACK of the dialect: nothing when no transaction is open.
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // The stored digest of a role's password; false when there is no such role.
    virtual bool storedRolePassword(const QString &role, QString &digest) = 0;
    // Stores a new digest; a database that cannot be written keeps the old one.
    virtual void replaceRolePassword(const QString &role, const QString &digest) noexcept = 0;
};

// Runs one statement of the dialect in a session.
QSqlQuery runStatement(const QSqlDatabase &db, EngineSession &s, const QString &text, const Params &params);

// The cached translation of a statement for the session's database.
std::shared_ptr<const Translation> translationOf(EngineSession &s, const QString &text);

// Parameter names made upper-case without their colon.
Params normalisedParams(const Params &params);

} // namespace karvo::sql::detail
