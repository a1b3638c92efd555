// bench_queries --engines: every case on the embedded SQLite engine and on
// PostgreSQL over the same data, wall-clock best of N on each, the rows of
// the two compared (numbers by value), and the two whole-view scans on both.
//
// The data: the cached demo database on the server (benchpg::DemoServer: a
// throw-away cluster, or the database given with --server).

#include "../common/benchdb.h"
#include "../common/pgserver.h"
#include "benchqueries.h"
#include "querycases.h"
#include "rowcompare.h"

#include "platform/db/pgconnection.h"

#include <csignal>
#include <cstdio>

using namespace benchdb;
using querycases::QueryCase;
using querycases::Scope;

namespace benchqueries {

namespace {

// One engine's outcome for one statement: either the timing with its rows, or an error text. An
// empty `error` is what the callers take as success, so `timing` has meaning only then.
struct Run {
    Timing timing;
    QString error;
};

// Turns a failing statement into a result, so one query that an engine rejects becomes a status in
// the table and the remaining cases still run. Only karvo::Exception is caught; anything else ends
// the whole run.
Run runCase(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params, int runs)
{
    Run r;
    try {
        r.timing = bestOf(db, sql, params, runs, true);
    } catch (const karvo::Exception &e) {
        // Collapses line breaks and runs of blanks, so a multi-line database message fits on the
        // single status line and in one CSV cell.
        r.error = e.message().simplified();
    }
    return r;
}

// The callers pass PostgreSQL first and SQLite second, so 30 ms against 12 ms gives 2.5, and a
// value above 1 means PostgreSQL was slower. A zero denominator yields "-" instead of a division
// by zero.
QString ratioText(double a, double b)
{
    return b > 0 ? fixed(a / b, 2) : QStringLiteral("-");
}

} // namespace

// Returns 0 only when every scan and every case came out equal, otherwise 1, so a script can use
// the result. It throws before timing anything if the two databases grant different companies.
int runEngines(const Options &o, const QString &path)
{
    // Output piped into a reader that stops early must not end the run before
    // the cluster is stopped.
    std::signal(SIGPIPE, SIG_IGN);
    // Declared ahead of both sessions, so it is destroyed after them, also when an exception
    // leaves the function. Both sessions depend on it: `address` comes from this object.
    const benchpg::DemoServer server(path, o.server, o.recopy);
    const QString &address = server.address();

    QSqlDatabase lite = karvo::hostdb::openSession(path, QStringLiteral("bench_engines_sqlite"));
    QSqlDatabase pg = karvo::hostdb::openSession(address, QStringLiteral("bench_engines_pg"));
    const std::vector<int> granted = grantedCompanies(lite);
    // The vectors are compared element by element, order included. From here on the one list read
    // from SQLite serves both engines.
    if (grantedCompanies(pg) != granted)
        throw karvo::Exception(QStringLiteral("the two databases grant different companies"));
    std::printf("granted companies: %s; best of %d runs on each engine; PostgreSQL at %s\n",
                qPrintable(joinCodes(granted)), o.runs, qPrintable(karvo::sql::displayAddress(address)));

    // Depends on the chosen parts alone: a --queries filter does not suppress these checks.
    if (o.parts.isEmpty() || o.parts.contains(QStringLiteral("bystate"))) {
        checkDeliberateFault(lite, granted, "sqlite: ");
        checkDeliberateFault(pg, granted, "postgresql: ");
    }

    // Both write() calls below must list their ten values in this column order.
    CsvFile csv(o.csv, {QStringLiteral("part"), QStringLiteral("query"), QStringLiteral("scope"),
                        QStringLiteral("companies"), QStringLiteral("sqlite_rows"), QStringLiteral("pg_rows"),
                        QStringLiteral("sqlite_ms"), QStringLiteral("pg_ms"), QStringLiteral("ratio_pg_sqlite"),
                        QStringLiteral("status")});

    // The whole views, COUNT and SUM, on both.
    std::printf("\n%-37s %-18s %7s %7s %9s %9s %7s  %s\n", "query", "scope", "rows", "pg rows", "sqlite ms", "pg ms",
                "pg/lite", "rows");
    int differences = 0;
    // These scans carry no company or period filter, so they need no staged companies, and they
    // run whatever parts, queries or scopes were picked.
    for (const char *view : {"KARVO_FIS.V_NOTA_ENTRADA_ICMS", "KARVO_FIS.V_NOTA_SAIDA_ICMS"}) {
        const QString sql = querycases::viewScanSql(QLatin1String(view));
        const Run a = runCase(lite, sql, {}, o.runs), b = runCase(pg, sql, {}, o.runs);
        QString status;
        if (!a.error.isEmpty() || !b.error.isEmpty()) {
            status = QStringLiteral("failed: %1 | %2").arg(a.error, b.error);
        } else {
            const rowcompare::Verdict v =
                rowcompare::compare(a.timing.values, b.timing.values, rowcompare::Numbers::Exact);
            // The scan returns a single row, so the joined text is just its count and sum: 3 lines
            // worth 12.5 read "equal: 3 | 12.5".
            status = v.same ? QStringLiteral("equal: ") + rowcompare::canonicalRows(a.timing.values, rowcompare::Numbers::Exact).join(QString())
                            : QStringLiteral("DIFFER: ") + v.detail;
        }
        // A prefix test, because the count and sum follow the word "equal" here. Both "failed" and
        // "DIFFER" raise the counter.
        if (!status.startsWith(QLatin1String("equal")))
            ++differences;
        std::printf("%-37s %-18s %7lld %7lld %9.1f %9.1f %7s  %s\n", qPrintable(QStringLiteral("scan/") + QLatin1String(view)),
                    "whole view", a.timing.rows, b.timing.rows, a.timing.ms, b.timing.ms,
                    qPrintable(ratioText(b.timing.ms, a.timing.ms)), qPrintable(status));
        csv.write({QStringLiteral("scan"), QLatin1String(view), QStringLiteral("whole-view"), QString(),
                   QString::number(a.timing.rows), QString::number(b.timing.rows), fixed(a.timing.ms),
                   fixed(b.timing.ms), ratioText(b.timing.ms, a.timing.ms), status});
        // Piped output is block-buffered; flushing shows each result as soon as it is measured.
        std::fflush(stdout);
    }

    for (const Scope &scope : pickedScopes(o)) {
        for (const QueryCase &c : pickedCases(o)) {
            // Worked out per case, not per scope, since a case with skipsFaultyCompany gets a
            // shorter list in the all-companies scope.
            const std::vector<int> companies = c.companies(scope, granted);
            // The statements read their companies from a table in the session, not from a
            // parameter, so both sessions must be staged with the same list before either run.
            stageCompanies(lite, companies);
            stageCompanies(pg, companies);
            QString scopeLabel = scope.label;
            // Changes the printed label only; the CSV keeps the scope's key and lists the actual
            // companies beside it.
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
                // `same` ignores row order, so it is tested first; `sameOrder` then separates a
                // full match from the same rows in another sequence.
                status = !v.same       ? QStringLiteral("DIFFER: ") + v.detail
                         : v.sameOrder ? QStringLiteral("equal")
                                       : QStringLiteral("equal, other order");
            }
            // Unlike the scans, this needs the exact word, so "equal, other order" also counts as
            // a difference and makes the run return 1.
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
