#pragma once
// What the engine keeps per connection, whichever database runs the
// translated statements (SQLite in oracleengine.cpp, PostgreSQL in
// pgengine.cpp): the catalogue, the cached translations, the role set by SET
// ROLE, and the few things the shared statement runner asks of the database.

#include "platform/db/engine/oracleengine.h"
#include "platform/db/engine/sqltranslator.h"

#include <QHash>
#include <QSqlError>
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

// Catalogue entries, read alike from either database.
void addCatalogueTable(Catalogue &cat, const QString &name);
void addCatalogueRoutine(Catalogue &cat, const QString &name, const QString &kind, const QString &params,
                         const QString &body);

// Parameter names made upper-case without their colon.
Params normalisedParams(const Params &params);

} // namespace karvo::sql::detail

namespace karvo::sql::pg {

// Whether a connection runs on PostgreSQL (QPSQL).
bool isPostgres(const QSqlDatabase &db);
// The engine's session of an open QPSQL connection (made by installing).
detail::EngineSession &sessionOf(const QSqlDatabase &db);
void install(const QSqlDatabase &db);
void reloadCatalogue(const QSqlDatabase &db);
// Forgets every session (the connections stay open; using one installs again).
void releaseSessions();
// Oracle-style text of a QPSQL error.
QString errorText(const QSqlError &error);

} // namespace karvo::sql::pg
