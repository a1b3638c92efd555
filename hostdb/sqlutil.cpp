/*
 * Runs statements through Qt SQL and turns a failure into an EDatabaseError. One-off statements go
 * through run, while prepare followed by exec serves a statement repeated with new values;
 * runScript cuts a script into pieces and hands them to run. beginWrite and commitWrite bracket a
 * transaction on the caller's connection, with beginWrite picking its form by the driver's name.
 * No state is kept here: it lives in the connection and in the queries handed back.
 */
#include "hostdb/sqlutil.h"

#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"

#include <QSqlError>

#include <sqlite3.h>

namespace karvo::hostdb::detail {

QString quoteIdent(const QString &name)
{
    // Doubling an embedded quote keeps it from ending the identifier early: a"b becomes "a""b".
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

static QString shortText(const QString &sql)
{
    QString s = sql.simplified();
    // A text of 121 characters is cut to 117 plus three dots, so the result never exceeds 120.
    return s.size() > 120 ? s.left(117) + QStringLiteral("...") : s;
}

static EDatabaseError failure(const QSqlQuery &q, const QString &sql)
{
    // Both texts go in through one arg call, so a "%2" inside the driver's message is not taken
    // for a placeholder.
    return EDatabaseError(QStringLiteral("%1 [%2]").arg(q.lastError().text(), shortText(sql)));
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, std::initializer_list<QVariant> binds)
{
    QSqlQuery q(db);
    if (binds.size() == 0) {
        if (!q.exec(sql))
            throw failure(q, sql);
        return q;
    }
    if (!q.prepare(sql))
        throw failure(q, sql);
    // Values bind by position, so their order must follow the placeholders in the SQL.
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw failure(q, sql);
    return q;
}

QSqlQuery prepare(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw failure(q, sql);
    return q;
}

void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw failure(q, q.lastQuery());
}

// A cut can fall only after a line that ends in a semicolon, so statements sharing a line reach
// run as one text.
void runScript(const QSqlDatabase &db, const QString &script)
{
    QString pending;
    const QStringList lines = script.split(u'\n');
    for (const QString &line : lines) {
        pending += line;
        pending += u'\n';
        const QByteArray utf8 = pending.toUtf8();
        // The semicolon test is a cheap filter; sqlite3_complete then decides. Inside a trigger, a
        // line such as "UPDATE t SET a = 1;" passes the first test but not the second, so text
        // gathers until "END;".
        if (line.trimmed().endsWith(u';') && sqlite3_complete(utf8.constData())) {
            const QString stmt = pending.trimmed();
            pending.clear();
            // a chunk of nothing but comments is complete too; skip it
            bool onlyComments = true;
            for (const QString &l : stmt.split(u'\n')) {
                const QString t = l.trimmed();
                if (!t.isEmpty() && !t.startsWith(QStringLiteral("--"))) {
                    onlyComments = false;
                    break;
                }
            }
            if (!onlyComments)
                run(db, stmt);
        }
    }
    // Trailing blanks and comments are accepted, but "DROP TABLE t" without its semicolon throws.
    // Earlier statements have run by then, and no transaction is opened here to undo them.
    if (!pending.trimmed().isEmpty()) {
        bool onlyComments = true;
        for (const QString &l : pending.split(u'\n')) {
            const QString t = l.trimmed();
            if (!t.isEmpty() && !t.startsWith(QStringLiteral("--")))
                onlyComments = false;
        }
        if (!onlyComments)
            throw EDatabaseError(QStringLiteral("incomplete statement at the end of the script: %1")
                                     .arg(shortText(pending)));
    }
}

void setBulkLoadPragmas(const QSqlDatabase &db)
{
    // SQLite refuses to change synchronous inside a transaction, so call this before beginWrite.
    // While it is OFF, a power loss can corrupt the file.
    run(db, QStringLiteral("PRAGMA synchronous = OFF"));
    run(db, QStringLiteral("PRAGMA cache_size = -262144")); // 256 MiB
    run(db, QStringLiteral("PRAGMA temp_store = MEMORY"));
}

void restoreSafePragmas(const QSqlDatabase &db)
{
    run(db, QStringLiteral("PRAGMA synchronous = FULL"));
    run(db, QStringLiteral("PRAGMA cache_size = -2000"));
}

namespace {

bool onFile(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

bool isBusy(const QSqlError &error)
{
    const QString text = error.databaseText();
    return text.contains(QLatin1String("database is locked")) || text.contains(QLatin1String("database table is locked"));
}

// The database's reason, in the host's words where it has them (ORA-00054).
QString reasonOf(const QSqlError &error)
{
    if (isBusy(error))
        return karvo::sql::OracleEngine::oracleErrorText(error.databaseText());
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

QString databaseShownAs(const QSqlDatabase &db)
{
    return db.databaseName();
}

bool isStorageFailure(const QSqlDatabase &db, const QSqlError &error)
{
    if (!onFile(db)) // the server's SQLSTATE: disk_full, io_error
        return error.nativeErrorCode() == QLatin1String("53100") || error.nativeErrorCode() == QLatin1String("58030");
    // SQLite's primary result codes: IOERR, FULL, CANTOPEN, READONLY, CORRUPT.
    bool ok = false;
    // The low byte of an extended result code is its primary code: 778 & 0xff gives 10,
    // SQLITE_IOERR.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (ok && (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN || code == SQLITE_READONLY
               || code == SQLITE_CORRUPT))
        return true;
    const QString text = error.databaseText();
    return text.contains(QLatin1String("database or disk is full")) || text.contains(QLatin1String("disk I/O error"));
}

void beginWrite(const QSqlDatabase &db)
{
    // transaction() is not const, hence the copy; it refers to the same connection.
    QSqlDatabase d = db;
    if (!onFile(db)) {
        if (!d.transaction())
            run(db, QStringLiteral("BEGIN"));
        return;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw EDatabaseError(QStringLiteral("%1: %2").arg(databaseShownAs(db), reasonOf(q.lastError())));
}

void commitWrite(const QSqlDatabase &db)
{
    QSqlDatabase d = db;
    if (d.commit())
        return;
    // Read before the rollback, which could replace the connection's last error.
    const QSqlError error = d.lastError();
    // A failed COMMIT may leave the transaction open (a lock it could not
    // get) or may have ended it already (SQLite rolls back on a full disk):
    // either way nothing of it stays.
    d.rollback();
    throw EDatabaseError(QStringLiteral("the changes could not be saved in %1: %2")
                             .arg(databaseShownAs(db), reasonOf(error)));
}

} // namespace karvo::hostdb::detail
