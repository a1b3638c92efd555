#include "hostdb/sqlutil.h"

#include "platform/app/exception.h"

#include <QSqlError>

#include <sqlite3.h>

namespace karvo::hostdb::detail {

QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

static QString shortText(const QString &sql)
{
    QString s = sql.simplified();
    return s.size() > 120 ? s.left(117) + QStringLiteral("...") : s;
}

static EDatabaseError failure(const QSqlQuery &q, const QString &sql)
{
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

void runScript(const QSqlDatabase &db, const QString &script)
{
    QString pending;
    const QStringList lines = script.split(u'\n');
    for (const QString &line : lines) {
        pending += line;
        pending += u'\n';
        const QByteArray utf8 = pending.toUtf8();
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
    run(db, QStringLiteral("PRAGMA synchronous = OFF"));
    run(db, QStringLiteral("PRAGMA cache_size = -262144")); // 256 MiB
    run(db, QStringLiteral("PRAGMA temp_store = MEMORY"));
}

void restoreSafePragmas(const QSqlDatabase &db)
{
    run(db, QStringLiteral("PRAGMA synchronous = FULL"));
    run(db, QStringLiteral("PRAGMA cache_size = -2000"));
}

} // namespace karvo::hostdb::detail
