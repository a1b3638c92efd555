// bench_queries --engines: every case on the embedded SQLite engine and on
// PostgreSQL over the same data, wall-clock best of N on each, the rows of
// the two compared (numbers by value), and the two whole-view scans on both.
//
// The data: the cached demo database copied to the server as `karvo-host
// init-db postgresql://...` does (hostdb::copyToServer), into a throw-away
// cluster (tests/pgcluster: initdb in a temporary folder, a port on
// 127.0.0.1, removed at the end), or into a database given with --server,
// where a copy already holding the same note lines is reused.

#include "../common/benchdb.h"
#include "benchqueries.h"
#include "querycases.h"
#include "rowcompare.h"

#include "platform/db/pgconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace benchdb;
using querycases::QueryCase;
using querycases::Scope;

namespace benchqueries {

namespace {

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

// A statement in the server's own SQL on a plain connection.
QSqlQuery serverRun(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw karvo::EDatabaseError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    return q;
}

const char *const kLineTables[] = {"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS", "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS"};

// The counts of the two line tables on an open connection, space-separated.
QString lineCounts(const QSqlDatabase &db)
{
    QString counts;
    for (const char *t : kLineTables) {
        QSqlQuery q = serverRun(db, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QLatin1String(t)));
        counts += (q.next() ? q.value(0).toString() : QStringLiteral("?")) + QLatin1Char(' ');
    }
    return counts.trimmed();
}

// The note lines of the two line tables of a database file.
QString fileLineCounts(const QString &path)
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

// The same on the server; empty when the database holds no host database.
QString serverLineCounts(const QString &address)
{
    const QString name = QStringLiteral("bench-count-") + QUuid::createUuid().toString(QUuid::Id128);
    QString counts;
    {
        QSqlDatabase db = karvo::sql::openServerConnection(address, name);
        const bool host = serverRun(db, QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relname = 'SYS.ROUTINES' "
                                                       "AND pg_catalog.pg_table_is_visible(oid)"))
                              .next();
        if (host)
            counts = lineCounts(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return counts.trimmed();
}

// A new database on the cluster; its address.
QString newDatabase(const QString &maintenance, const QString &database)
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

// The demo on the server: copied (and timed) unless the database holds it.
void copyDemo(const QString &path, const QString &address, bool recopy)
{
    const QString want = fileLineCounts(path);
    const QString have = serverLineCounts(address);
    if (!have.isEmpty() && have == want && !recopy) {
        std::printf("the server database holds the demo already (lines %s): reused\n", qPrintable(have));
        return;
    }
    if (!have.isEmpty() && !recopy)
        throw karvo::Exception(QStringLiteral("%1 holds another host database (lines %2, the demo has %3): "
                                              "pass --recopy to replace it")
                                   .arg(karvo::sql::displayAddress(address), have, want));
    QElapsedTimer t;
    t.start();
    karvo::hostdb::copyToServer(path, address, !have.isEmpty());
    std::printf("copied the demo (entry and exit lines %s) to %s in %.1f s\n", qPrintable(want),
                qPrintable(karvo::sql::displayAddress(address)), t.elapsed() / 1000.0);
    std::fflush(stdout);
}

struct Run {
    Timing timing;
    QString error;
};

Run runCase(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params, int runs)
{
    Run r;
    try {
        r.timing = bestOf(db, sql, params, runs, true);
    } catch (const karvo::Exception &e) {
        r.error = e.message().simplified();
    }
    return r;
}

QString ratioText(double a, double b)
{
    return b > 0 ? fixed(a / b, 2) : QStringLiteral("-");
}

} // namespace

int runEngines(const Options &o, const QString &path)
{
    // Output piped into a reader that stops early must not end the run before
    // the cluster is stopped.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<ThrowAwayCluster> cluster;
    QString address = o.server;
    if (address.isEmpty()) {
        QElapsedTimer t;
        t.start();
        cluster = std::make_unique<ThrowAwayCluster>();
        address = newDatabase(cluster->address(), QStringLiteral("karvo_bench"));
        std::printf("throw-away cluster ready in %.1f s\n", t.elapsed() / 1000.0);
    }
    copyDemo(path, address, o.recopy);

    QSqlDatabase lite = karvo::hostdb::openSession(path, QStringLiteral("bench_engines_sqlite"));
    QSqlDatabase pg = karvo::hostdb::openSession(address, QStringLiteral("bench_engines_pg"));
    const std::vector<int> granted = grantedCompanies(lite);
    if (grantedCompanies(pg) != granted)
        throw karvo::Exception(QStringLiteral("the two databases grant different companies"));
    std::printf("granted companies: %s; best of %d runs on each engine; PostgreSQL at %s\n",
                qPrintable(joinCodes(granted)), o.runs, qPrintable(karvo::sql::displayAddress(address)));

    if (o.parts.isEmpty() || o.parts.contains(QStringLiteral("bystate"))) {
        checkDeliberateFault(lite, granted, "sqlite: ");
        checkDeliberateFault(pg, granted, "postgresql: ");
    }

    CsvFile csv(o.csv, {QStringLiteral("part"), QStringLiteral("query"), QStringLiteral("scope"),
                        QStringLiteral("companies"), QStringLiteral("sqlite_rows"), QStringLiteral("pg_rows"),
                        QStringLiteral("sqlite_ms"), QStringLiteral("pg_ms"), QStringLiteral("ratio_pg_sqlite"),
                        QStringLiteral("status")});

    // The whole views, COUNT and SUM, on both.
    std::printf("\n%-37s %-18s %7s %7s %9s %9s %7s  %s\n", "query", "scope", "rows", "pg rows", "sqlite ms", "pg ms",
                "pg/lite", "rows");
    int differences = 0;
    for (const char *view : {"KARVO_FIS.V_NOTA_ENTRADA_ICMS", "KARVO_FIS.V_NOTA_SAIDA_ICMS"}) {
        const QString sql = querycases::viewScanSql(QLatin1String(view));
        const Run a = runCase(lite, sql, {}, o.runs), b = runCase(pg, sql, {}, o.runs);
        QString status;
        if (!a.error.isEmpty() || !b.error.isEmpty()) {
            status = QStringLiteral("failed: %1 | %2").arg(a.error, b.error);
        } else {
            const rowcompare::Verdict v =
                rowcompare::compare(a.timing.values, b.timing.values, rowcompare::Numbers::Exact);
            status = v.same ? QStringLiteral("equal: ") + rowcompare::canonicalRows(a.timing.values, rowcompare::Numbers::Exact).join(QString())
                            : QStringLiteral("DIFFER: ") + v.detail;
        }
        if (!status.startsWith(QLatin1String("equal")))
            ++differences;
        std::printf("%-37s %-18s %7lld %7lld %9.1f %9.1f %7s  %s\n", qPrintable(QStringLiteral("scan/") + QLatin1String(view)),
                    "whole view", a.timing.rows, b.timing.rows, a.timing.ms, b.timing.ms,
                    qPrintable(ratioText(b.timing.ms, a.timing.ms)), qPrintable(status));
        csv.write({QStringLiteral("scan"), QLatin1String(view), QStringLiteral("whole-view"), QString(),
                   QString::number(a.timing.rows), QString::number(b.timing.rows), fixed(a.timing.ms),
                   fixed(b.timing.ms), ratioText(b.timing.ms, a.timing.ms), status});
        std::fflush(stdout);
    }

    for (const Scope &scope : pickedScopes(o)) {
        for (const QueryCase &c : pickedCases(o)) {
            const std::vector<int> companies = c.companies(scope, granted);
            stageCompanies(lite, companies);
            stageCompanies(pg, companies);
            QString scopeLabel = scope.label;
            if (scope.allCompanies && c.skipsFaultyCompany)
                scopeLabel = QStringLiteral("all but %1, 2025").arg(querycases::kFaultyCompany);
            const Run a = runCase(lite, c.sql, c.params(scope), o.runs);
            const Run b = runCase(pg, c.sql, c.params(scope), o.runs);
            QString status;
            if (!a.error.isEmpty() || !b.error.isEmpty()) {
                status = QStringLiteral("FAILED: sqlite: %1 | postgresql: %2")
                             .arg(a.error.isEmpty() ? QStringLiteral("ok") : a.error,
                                  b.error.isEmpty() ? QStringLiteral("ok") : b.error);
            } else {
                const rowcompare::Verdict v =
                    rowcompare::compare(a.timing.values, b.timing.values, rowcompare::Numbers::Exact);
                status = !v.same       ? QStringLiteral("DIFFER: ") + v.detail
                         : v.sameOrder ? QStringLiteral("equal")
                                       : QStringLiteral("equal, other order");
            }
            if (status != QLatin1String("equal"))
                ++differences;
            std::printf("%-37s %-18s %7lld %7lld %9.1f %9.1f %7s  %s\n", qPrintable(c.id()), qPrintable(scopeLabel),
                        a.timing.rows, b.timing.rows, a.timing.ms, b.timing.ms,
                        qPrintable(ratioText(b.timing.ms, a.timing.ms)), qPrintable(status));
            std::fflush(stdout);
            csv.write({c.part, c.name, scope.key, joinCodes(companies), QString::number(a.timing.rows),
                       QString::number(b.timing.rows), fixed(a.timing.ms), fixed(b.timing.ms),
                       ratioText(b.timing.ms, a.timing.ms), status});
        }
    }
    std::printf("\npg/lite: the PostgreSQL time over the SQLite time (wall clock, every row fetched and read);\n"
                "rows: the two engines' rows compared, numbers by value. Exit queries over the year leave\n"
                "company %d out (ORA-01427 by design of the demo, on both engines).\n",
                querycases::kFaultyCompany);
    lite.close();
    pg.close();
    return differences == 0 ? 0 : 1;
}

} // namespace benchqueries
