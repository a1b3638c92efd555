// The engine's sessions on PostgreSQL (QPSQL): statements are translated for
// PostgreSQL (writers/pgwriter.h) and run with their parameters written in as
// literals (pgruntime.h: numbers, TIMESTAMP '...', texts with their quotes
// doubled), so that the server infers every type from the statement itself.

#include "platform/db/engine/runtime/pg/pgsession.h"
#include "platform/db/engine/errortexts.h"

#include "platform/db/engine/runtime/pg/pgruntime.h"
#include "platform/db/engine/runtime/sessiontables.h"
#include "platform/db/pgconnection.h"

#include "platform/app/exception.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimeZone>

#include <libpq-fe.h>
#include <memory>
#include <unordered_map>

namespace karvo::sql {

using namespace detail;

namespace {

PGconn *connectionOf(const QSqlDatabase &db)
{
    if (!db.isOpen())
        fail(QStringLiteral("ORA-03114: not connected to ORACLE"));
    PGconn *c = serverHandle(db);
    if (!c)
        fail(QStringLiteral("ORA-12154: the server engine needs a QPSQL connection"));
    if (PQstatus(c) != CONNECTION_OK)
        fail(QStringLiteral("ORA-03114: not connected to ORACLE"));
    return c;
}

// Runs one statement of PostgreSQL's own (session settings, savepoints).
QSqlQuery plain(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(pg::errorText(q.lastError()));
    return q;
}

// `sql` with each marker ?N replaced by the literal of the N-th parameter.
QString withLiterals(const Translation &t, const Params &params)
{
    return replaceMarkers(t.sql, [&](int index) { return pg::literal(params.value(t.params.value(index - 1))); });
}

class PgSession : public EngineSession {
public:
    PgSession(const QString &connectionName, PGconn *conn)
        : EngineSession(Target::PostgreSQL), m_connectionName(connectionName), m_conn(conn),
          m_backendPid(PQbackendPID(conn))
    {
    }

    bool belongsTo(PGconn *conn) const { return conn == m_conn && PQbackendPID(conn) == m_backendPid; }

    QSqlQuery runSql(const QSqlDatabase &db, const Translation &t, const Params &params) override
    {
        const QString sql = withLiterals(t, params);
        // Inside a transaction a failed statement undoes only itself, as in
        // the host; the server would otherwise refuse everything up to the
        // transaction's end.
        const bool guarded = PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
        if (guarded)
            plain(db, QStringLiteral("SAVEPOINT k_statement"));
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            const QString text = pg::errorText(q.lastError());
            if (guarded) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT k_statement"));
                QSqlQuery(db).exec(QStringLiteral("RELEASE SAVEPOINT k_statement"));
            }
            fail(text);
        }
        if (guarded)
            plain(db, QStringLiteral("RELEASE SAVEPOINT k_statement"));
        return q;
    }

    QStringList planLines(const QSqlDatabase &db, const Translation &t, const Params &params) override
    {
        Translation explain = t;
        explain.sql = QLatin1String("EXPLAIN ") + t.sql;
        QSqlQuery q = runSql(db, explain, params);
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        checkFetch(q);
        return lines;
    }
    void checkFetch(const QSqlQuery &query) override
    {
        const QSqlError e = query.lastError();
        if (e.isValid() && e.type() != QSqlError::NoError)
            fail(pg::errorText(e));
    }

    void beginBlock() override
    {
        const bool own = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
        plain(db(), own ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT k_block"));
        m_blocks << own;
    }
    void endBlock() override
    {
        const bool own = m_blocks.takeLast();
        plain(db(), own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT k_block"));
    }
    void undoBlock() noexcept override
    {
        const bool own = m_blocks.isEmpty() || m_blocks.takeLast();
        QSqlDatabase d = db();
        if (own) {
            QSqlQuery(d).exec(QStringLiteral("ROLLBACK"));
        } else {
            QSqlQuery(d).exec(QStringLiteral("ROLLBACK TO SAVEPOINT k_block"));
            QSqlQuery(d).exec(QStringLiteral("RELEASE SAVEPOINT k_block"));
        }
    }
    void commit() override
    {
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            plain(db(), QStringLiteral("COMMIT"));
    }
    void rollback() override
    {
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            plain(db(), QStringLiteral("ROLLBACK"));
    }
    bool storedRolePassword(const QString &role, QString &digest) override
    {
        QSqlQuery q = plain(db(), QLatin1String("SELECT \"PASSWORD_SHA256\" FROM \"SYS.ROLES\" WHERE UPPER(\"NAME\") = ")
                                      + pg::literal(role));
        if (!q.next())
            return false;
        digest = q.value(0).toString();
        return true;
    }
    void replaceRolePassword(const QString &role, const QString &digest) noexcept override
    {
        QSqlQuery(db()).exec(QLatin1String("UPDATE \"SYS.ROLES\" SET \"PASSWORD_SHA256\" = ") + pg::literal(digest)
                             + QLatin1String(" WHERE UPPER(\"NAME\") = ") + pg::literal(role));
    }

    void setUp()
    {
        const QSqlDatabase d = db();
        plain(d, QStringLiteral("SET search_path = \"$user\", public, oracle"));
        plain(d, QStringLiteral("SET DateStyle = 'ISO, DMY'"));
        // The server's notices ("... already exists, skipping") are no
        // messages for the user: only warnings and errors reach the client.
        plain(d, QStringLiteral("SET client_min_messages = warning"));
        plain(d, QStringLiteral("SET lock_timeout = %1").arg(OracleEngine::busyTimeoutMs()));
        // Outer joins are written as join chains: let the planner reorder
        // chains as long as the reports' (up to a dozen sources).
        plain(d, QStringLiteral("SET join_collapse_limit = 16"));
        plain(d, QStringLiteral("SET from_collapse_limit = 16"));
        // SYSDATE is the local clock, as the embedded database reads it.
        const QByteArray zone = QTimeZone::systemTimeZoneId();
        if (!zone.isEmpty() && QTimeZone(zone).isValid())
            QSqlQuery(d).exec(QLatin1String("SET TIME ZONE ") + pg::literal(QString::fromUtf8(zone)));
        // Session-private tables: the server's temporary tables, private to
        // the session and gone with it.
        QSqlQuery tables = plain(d, QStringLiteral("SELECT \"NAME\", \"COLUMNS\" FROM \"SYS.SESSION_TABLES\""));
        // Written from their checked definitions (sessiontables.h), never
        // from the rows' text; one statement per call.
        QList<SessionTable> list;
        while (tables.next())
            list.append(readSessionTable(tables.value(0).toString(), tables.value(1).toString()));
        for (const SessionTable &t : list)
            plain(d, createSessionTable(t, [](const SessionColumn &c) { return pg::columnType(c.type); }));
        loadCatalogue();
    }

    void loadCatalogue()
    {
        const QSqlDatabase d = db();
        Catalogue cat;
        // The database's own tables and the session's: not orafce's (its DUAL
        // would take the place of the engine's).
        QSqlQuery tables = plain(d, QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c "
                                                   "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
                                                   "AND (c.relnamespace = pg_catalog.pg_my_temp_schema() "
                                                   "OR c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace "
                                                   "WHERE nspname = pg_catalog.current_schema()))"));
        while (tables.next())
            addCatalogueTable(cat, tables.value(0).toString());
        QSqlQuery routines =
            plain(d, QStringLiteral("SELECT \"NAME\", \"KIND\", \"PARAMS\", \"BODY\" FROM \"SYS.ROUTINES\""));
        while (routines.next())
            addCatalogueRoutine(cat, routines.value(0).toString(), routines.value(1).toString(),
                                routines.value(2).toString(), routines.value(3).toString());
        const QString connection = m_connectionName;
        cat.readColumns = [connection](const QString &table) {
            ColumnList columns;
            QSqlQuery q(QSqlDatabase::database(connection, false));
            const QString name = u'"' + QString(table).replace(u'"', QLatin1String("\"\"")) + u'"';
            if (q.exec(QLatin1String("SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod) "
                                     "FROM pg_catalog.pg_attribute a WHERE a.attrelid = pg_catalog.to_regclass(")
                       + pg::literal(name)
                       + QLatin1String(") AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"))) {
                while (q.next())
                    columns.append({q.value(0).toString().toUpper(), q.value(1).toString().toUpper()});
            }
            return columns;
        };
        catalogue = std::move(cat);
        cache.clear();
    }

private:
    QSqlDatabase db() const { return QSqlDatabase::database(m_connectionName, false); }

    QString m_connectionName;
    PGconn *m_conn;
    int m_backendPid;
    QList<bool> m_blocks; // per open block: whether it began the transaction
};

// Sessions by connection. A session whose connection closed is replaced when
// another connection happens to get its address (the server process differs).
// The map owns its sessions; what is left of them goes with the program.
std::unordered_map<PGconn *, std::unique_ptr<PgSession>> &sessions()
{
    static std::unordered_map<PGconn *, std::unique_ptr<PgSession>> map;
    return map;
}

PgSession *findSession(PGconn *conn)
{
    auto it = sessions().find(conn);
    return it == sessions().end() ? nullptr : it->second.get();
}

PgSession &installOn(const QSqlDatabase &db)
{
    PGconn *conn = connectionOf(db);
    auto session = std::make_unique<PgSession>(db.connectionName(), conn);
    session->setUp();
    PgSession *s = session.get();
    sessions()[conn] = std::move(session);
    return *s;
}

} // namespace

bool pg::isPostgres(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

EngineSession &pg::sessionOf(const QSqlDatabase &db)
{
    PGconn *conn = connectionOf(db);
    PgSession *s = findSession(conn);
    if (!s || !s->belongsTo(conn))
        return installOn(db);
    return *s;
}

void pg::install(const QSqlDatabase &db)
{
    installOn(db);
}

void pg::releaseSessions()
{
    sessions().clear();
}

void pg::reloadCatalogue(const QSqlDatabase &db)
{
    PGconn *conn = connectionOf(db);
    PgSession *s = findSession(conn);
    if (!s || !s->belongsTo(conn))
        installOn(db);
    else
        s->loadCatalogue();
}

QString pg::errorText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return oracleErrorText(error.nativeErrorCode(), text);
}

} // namespace karvo::sql
