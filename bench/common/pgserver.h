#pragma once
// The cached demo database on PostgreSQL, for the benches that set the two
// engines side by side: copied as `karvo-host init-db postgresql://...` does
// (hostdb::copyToServer) into a throw-away cluster (tests/pgcluster: initdb in
// a temporary folder, a port on 127.0.0.1, removed at the end), or into a
// database given by its address, where a copy already holding the same note
// lines and the same schema is reused.
//
// The bench's target defines KARVO_PGCLUSTER_SCRIPT (the cluster script).

#include "benchdb.h"

#include "platform/db/pgconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <memory>

namespace benchpg {

// The test suite's throw-away cluster, started here and stopped (its folder
// removed) when this object goes.
class ThrowAwayCluster {
public:
    ThrowAwayCluster()
    {
        if (!m_state.isValid())
            throw karvo::Exception(QStringLiteral("cannot make a temporary folder"));
        run(QStringLiteral("start"));
        m_started = true;
        QFile f(m_state.filePath(QStringLiteral("address")));
        if (!f.open(QIODevice::ReadOnly))
            throw karvo::Exception(QStringLiteral("the cluster's address cannot be read"));
        m_address = QString::fromUtf8(f.readAll()).trimmed();
    }
    ~ThrowAwayCluster()
    {
        if (m_started) {
            try {
                run(QStringLiteral("stop"));
                std::printf("stopped the throw-away cluster\n");
            } catch (const karvo::Exception &e) {
                std::fprintf(stderr, "stopping the cluster: %s\n", qPrintable(e.message()));
            }
        }
    }
    ThrowAwayCluster(const ThrowAwayCluster &) = delete;
    ThrowAwayCluster &operator=(const ThrowAwayCluster &) = delete;

    // The maintenance database's address.
    const QString &address() const { return m_address; }

private:
    void run(const QString &command)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(KARVO_PGCLUSTER_SCRIPT), {command, m_state.path()});
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw karvo::Exception(QStringLiteral("%1 %2 failed").arg(QStringLiteral(KARVO_PGCLUSTER_SCRIPT), command));
    }

    QTemporaryDir m_state;
    QString m_address;
    bool m_started = false;
};

// A statement in the server's (or the file's) own SQL on a plain connection.
inline QSqlQuery serverRun(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw karvo::EDatabaseError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    return q;
}

// The counts of the two line tables on an open connection, space-separated.
inline QString lineCounts(const QSqlDatabase &db)
{
    QString counts;
    for (const char *t : {"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS", "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS"}) {
        QSqlQuery q = serverRun(db, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QLatin1String(t)));
        counts += (q.next() ? q.value(0).toString() : QStringLiteral("?")) + QLatin1Char(' ');
    }
    return counts.trimmed();
}

// The note lines of the two line tables of a database file.
inline QString fileLineCounts(const QString &path)
{
    const QString name = QStringLiteral("bench-count-") + QUuid::createUuid().toString(QUuid::Id128);
    QString counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw karvo::EDatabaseError(db.lastError().text());
        counts = lineCounts(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return counts.trimmed();
}

// The bench's mark on a server database it copied the demo to: the schema
// digest of the file it came from (benchdb::schemaDigest).
inline const char *const kDigestTable = "BENCH_DEMO_SCHEMA";

// What the server database holds: its note lines ("" when it holds no host
// database) and the digest the bench marked it with ("" when none).
struct ServerDemo {
    QString lines;
    QString digest;
};

inline ServerDemo serverDemo(const QString &address)
{
    const QString name = QStringLiteral("bench-count-") + QUuid::createUuid().toString(QUuid::Id128);
    ServerDemo demo;
    {
        QSqlDatabase db = karvo::sql::openServerConnection(address, name);
        const auto exists = [&db](const QString &table) {
            return serverRun(db, QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relname = '%1' "
                                                "AND pg_catalog.pg_table_is_visible(oid)")
                                     .arg(table))
                .next();
        };
        if (exists(QStringLiteral("SYS.ROUTINES")))
            demo.lines = lineCounts(db);
        if (exists(QLatin1String(kDigestTable))) {
            QSqlQuery q = serverRun(db, QStringLiteral("SELECT digest FROM \"%1\"").arg(QLatin1String(kDigestTable)));
            demo.digest = q.next() ? q.value(0).toString() : QString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return demo;
}

inline void markServerDemo(const QString &address, const QString &digest)
{
    const QString name = QStringLiteral("bench-mark-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = karvo::sql::openServerConnection(address, name);
        const QString table = QStringLiteral("\"%1\"").arg(QLatin1String(kDigestTable));
        serverRun(db, QStringLiteral("SET client_min_messages = warning"));
        serverRun(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
        serverRun(db, QStringLiteral("CREATE TABLE %1 (digest TEXT)").arg(table));
        serverRun(db, QStringLiteral("INSERT INTO %1 VALUES ('%2')").arg(table, digest));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A new database on the cluster; its address.
inline QString newDatabase(const QString &maintenance, const QString &database)
{
    const QString name = QStringLiteral("bench-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase admin = karvo::sql::openServerConnection(maintenance, name);
        serverRun(admin, QStringLiteral("CREATE DATABASE \"%1\"").arg(database));
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
    return karvo::sql::addressWithDatabase(maintenance, database);
}

// The demo on the server: copied (and timed) unless the database holds the
// same note lines under the same schema already.
inline void copyDemo(const QString &path, const QString &address, bool recopy)
{
    const QString want = fileLineCounts(path);
    const QString digest = benchdb::schemaDigest();
    const ServerDemo have = serverDemo(address);
    if (!have.lines.isEmpty() && have.lines == want && have.digest == digest && !recopy) {
        std::printf("the server database holds the demo already (lines %s, schema %s): reused\n",
                    qPrintable(have.lines), qPrintable(digest));
        return;
    }
    if (!have.lines.isEmpty() && !recopy)
        throw karvo::Exception(QStringLiteral("%1 holds another host database (lines %2, schema %3; the demo has %4, "
                                              "schema %5): pass --recopy to replace it")
                                   .arg(karvo::sql::displayAddress(address), have.lines,
                                        have.digest.isEmpty() ? QStringLiteral("unknown") : have.digest, want, digest));
    QElapsedTimer t;
    t.start();
    karvo::hostdb::copyToServer(path, address, !have.lines.isEmpty());
    markServerDemo(address, digest);
    std::printf("copied the demo (entry and exit lines %s) to %s in %.1f s\n", qPrintable(want),
                qPrintable(karvo::sql::displayAddress(address)), t.elapsed() / 1000.0);
    std::fflush(stdout);
}

// The demo file on PostgreSQL for one bench run: the given server database,
// or a new one on a throw-away cluster that goes with this object.
class DemoServer {
public:
    DemoServer(const QString &path, const QString &server, bool recopy) : m_address(server)
    {
        if (m_address.isEmpty()) {
            QElapsedTimer t;
            t.start();
            m_cluster = std::make_unique<ThrowAwayCluster>();
            m_address = newDatabase(m_cluster->address(), QStringLiteral("karvo_bench"));
            std::printf("throw-away cluster ready in %.1f s\n", t.elapsed() / 1000.0);
        }
        copyDemo(path, m_address, recopy);
    }
    const QString &address() const { return m_address; }

private:
    std::unique_ptr<ThrowAwayCluster> m_cluster;
    QString m_address;
};

} // namespace benchpg
