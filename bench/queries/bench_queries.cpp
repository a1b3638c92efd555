// Times every report query (bench/queries/querycases.h) through the SQL engine
// on the cached demo database of a million note lines, for company 1 over
// January 2025 and for every granted company over 2025, next to two scans
// measured in the same run:
//   - the whole view the query reads (COUNT(*) and SUM(VALOR_CONTABIL));
//   - the same rows: COUNT(*) and SUM(VALOR_CONTABIL) of the view's lines
//     under the query's own company and period filter, through the engine;
// and, for one query of each report family, next to a statement written by
// hand for plain SQLite that returns the same rows (the yardstick of what
// SQLite itself does with the data), run on the raw connection; its rows are
// compared with the query's (amounts rounded to cents).
// Every figure is the best of N runs, every row stepped through and every
// column read; a query and its yardstick run in turns. The table goes to
// stdout, the figures also to a CSV file (--csv) that --compare sets next to
// another run's.
//
// With --engines every case runs on SQLite and on PostgreSQL over the same
// data instead (engines.cpp); with --steps the queries that have a step ladder
// are timed piece by piece (steps.cpp).
//
// Not a test: run it by hand or through scripts/bench.

#include "../common/benchargs.h"
#include "../common/benchdb.h"
#include "benchqueries.h"
#include "querycases.h"
#include "rowcompare.h"

#include <QCoreApplication>
#include <QMap>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

using namespace benchdb;
using namespace benchqueries;
using querycases::QueryCase;
using querycases::Scope;

namespace benchqueries {

// The exits by state look a note's state up with a scalar subquery: in the
// demo's July 2025 one note of company 3 has two, which must still fail.
void checkDeliberateFault(const QSqlDatabase &db, const std::vector<int> &granted, const char *engine)
{
    stageCompanies(db, granted);
    for (const char *design : {"saida_q_geral", "saida_q_natureza"}) {
        for (const QueryCase &c : querycases::allCases()) {
            if (c.part != QLatin1String("bystate") || c.name != QLatin1String(design))
                continue;
            try {
                runOnce(db, c.sql,
                        {{QStringLiteral("DATA_INICIAL"), QDate(2025, 7, 1)},
                         {QStringLiteral("DATA_FINAL"), QDate(2025, 7, 31)}});
                std::printf("note: %s%s over all granted companies in 2025-07 did NOT fail (it should: ORA-01427)\n",
                            engine, design);
            } catch (const karvo::Exception &e) {
                std::printf("note: %s%s over all granted companies in 2025-07 fails as expected: %s\n", engine,
                            design, qPrintable(e.message().simplified()));
            }
        }
    }
}

} // namespace benchqueries

namespace {

const char *const kUsage = R"(usage: bench_queries [options]
  --lines N          demo database of N note lines (default 1000000; made and cached on first use)
  --cache DIR        keep the demo database in DIR instead of the build folder's bench-cache
  --part P[,P...]    only these parts: bystate, entradas, saidas, aliquotacfop
  --query Q[,Q...]   only these queries, by name or part/name (e.g. bystate/saida_q_geral)
  --scope S[,S...]   only these scopes: company1-2025-01, all-2025
  --runs N           best of N runs (default 3)
  --csv FILE         write the figures to FILE as well
  --no-yardsticks    leave the hand-written SQLite statements out
  --engines          every case on SQLite and on PostgreSQL (a throw-away cluster, or --server)
  --server ADDRESS   with --engines: a PostgreSQL database (postgresql://...) to copy the demo to
  --recopy           with --server: copy even when the database holds the demo already
  --steps            where the time goes: the by-state general queries and their yardsticks cut into
                     cumulative steps (lines and joins, filters, EXISTS, each grouping), each timed
  --list             list the cases and stop
  --compare A B      set two CSV files of this bench side by side and stop
)";

// Scans --------------------------------------------------------------------

struct Scan {
    double ms = 0;
    QString lines;
    QString sum;
};

Scan scan(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params, int runs)
{
    const Timing t = bestOf(db, sql, params, runs, true);
    Scan s;
    s.ms = t.ms;
    if (!t.values.empty() && t.values.front().size() == 2) {
        s.lines = t.values.front()[0].toString();
        s.sum = t.values.front()[1].toString();
    }
    return s;
}

Scan viewScan(const QSqlDatabase &db, const QString &view, int runs)
{
    return scan(db, querycases::viewScanSql(view), {}, runs);
}

QString ratio(double a, double b)
{
    return b > 0 ? fixed(a / b, 2) : QStringLiteral("-");
}

int runSingleEngine(const Options &o, const QString &path)
{
    QSqlDatabase db = karvo::hostdb::openSession(path, QStringLiteral("bench_queries"));
    const std::vector<int> granted = grantedCompanies(db);
    std::printf("granted companies: %s; best of %d runs\n", qPrintable(joinCodes(granted)), o.runs);

    const std::vector<QueryCase> cases = pickedCases(o);
    const std::vector<Scope> scopes = pickedScopes(o);
    if (o.parts.isEmpty() || o.parts.contains(QStringLiteral("bystate")))
        checkDeliberateFault(db, granted, "");

    QMap<QString, Scan> views;
    for (const QueryCase &c : cases)
        for (const QString &v : querycases::viewsOf(c.lines))
            if (!views.contains(v)) {
                views.insert(v, viewScan(db, v, o.runs));
                std::printf("scan %-30s %9s lines, sum %s, %.1f ms\n", qPrintable(v), qPrintable(views[v].lines),
                            qPrintable(views[v].sum), views[v].ms);
            }

    CsvFile csv(o.csv, {QStringLiteral("part"), QStringLiteral("query"), QStringLiteral("scope"),
                        QStringLiteral("companies"), QStringLiteral("rows"), QStringLiteral("query_ms"),
                        QStringLiteral("scope_lines"), QStringLiteral("scope_scan_ms"), QStringLiteral("ratio_scope"),
                        QStringLiteral("view_scan_ms"), QStringLiteral("ratio_view"), QStringLiteral("yardstick_ms"),
                        QStringLiteral("ratio_yardstick"), QStringLiteral("yardstick_rows"), QStringLiteral("status")});

    std::printf("\n%-37s %-18s %6s %8s %9s %8s %6s %8s %6s %8s %6s  %s\n", "query", "scope", "rows", "lines", "ms",
                "scan ms", "x scan", "view ms", "x view", "yard ms", "x yard", "yardstick rows");
    // Scans of the same rows, by lines, scope and companies: measured once.
    std::map<QString, Scan> scopeScans;
    int failures = 0;
    // The speed bounds the queries are held to: a company-month within 10
    // scans of its own rows, a year of every company within 10 scans of the
    // whole view, and within 1.5 times the yardstick.
    QStringList overBound;
    int bounded = 0;
    for (const Scope &scope : scopes) {
        for (const QueryCase &c : cases) {
            const std::vector<int> companies = c.companies(scope, granted);
            stageCompanies(db, companies);
            QString scopeLabel = scope.label;
            if (scope.allCompanies && c.skipsFaultyCompany)
                scopeLabel = QStringLiteral("all but %1, 2025").arg(querycases::kFaultyCompany);

            const QString scanKey = QStringLiteral("%1|%2|%3").arg(int(c.lines)).arg(scope.key, joinCodes(companies));
            if (scopeScans.find(scanKey) == scopeScans.end())
                scopeScans[scanKey] = scan(db, querycases::scopeScanSql(c.lines), scope.scanParams(), o.runs);
            const Scan &rowsScan = scopeScans[scanKey];
            double viewMs = 0;
            for (const QString &v : querycases::viewsOf(c.lines))
                viewMs += views[v].ms;

            Timing t;
            QString status = QStringLiteral("ok");
            QString yardMs = QStringLiteral("-"), yardRatio = QStringLiteral("-"), yardRows = QStringLiteral("-");
            const bool withYardstick = !c.yardstick.isEmpty() && o.yardsticks;
            // The query and its yardstick run in turns, so that both meet the
            // same moments of a shared machine; the best of each is kept.
            Timing y;
            t.ms = y.ms = std::numeric_limits<double>::max();
            for (int run = 0; run < o.runs && status == QLatin1String("ok"); ++run) {
                const bool last = run == o.runs - 1;
                try {
                    Timing r = runOnce(db, c.sql, c.params(scope), withYardstick && last);
                    if (r.ms < t.ms) {
                        t.ms = r.ms;
                        t.rows = r.rows;
                    }
                    if (last)
                        t.values = std::move(r.values);
                } catch (const karvo::Exception &e) {
                    status = QStringLiteral("query failed: ") + e.message().simplified();
                    ++failures;
                }
                if (!withYardstick || status != QLatin1String("ok") || yardRows != QLatin1String("-"))
                    continue;
                try {
                    Timing r = runRawOnce(db, c.yardstick, yardstickParams(c, scope), last);
                    y.ms = std::min(y.ms, r.ms);
                    if (last)
                        y.values = std::move(r.values);
                } catch (const karvo::Exception &e) {
                    yardRows = QStringLiteral("yardstick failed: ") + e.message().simplified();
                }
            }
            if (status == QLatin1String("ok") && withYardstick) {
                if (yardRows == QLatin1String("-")) {
                    yardMs = fixed(y.ms);
                    yardRatio = ratio(t.ms, y.ms);
                    const rowcompare::Verdict v = rowcompare::compare(t.values, y.values, rowcompare::Numbers::Cents);
                    yardRows = !v.same ? QStringLiteral("DIFFER: ") + v.detail
                               : v.sameOrder ? QStringLiteral("agree")
                                             : QStringLiteral("agree, other order");
                }
                if (!yardRows.startsWith(QLatin1String("agree")))
                    ++failures;
            }
            if (status == QLatin1String("ok")) {
                const double scans = scope.allCompanies ? t.ms / viewMs : t.ms / rowsScan.ms;
                ++bounded;
                if (scans > 10.0)
                    overBound << QStringLiteral("%1 (%2): %3 %4 scans")
                                     .arg(c.id(), scopeLabel, fixed(scans, 1),
                                          scope.allCompanies ? QStringLiteral("view") : QStringLiteral("own-row"));
                if (yardRatio != QLatin1String("-") && yardRatio.toDouble() > 1.5)
                    overBound << QStringLiteral("%1 (%2): %3 times its yardstick").arg(c.id(), scopeLabel, yardRatio);
            }
            if (status == QLatin1String("ok")) {
                std::printf("%-37s %-18s %6lld %8s %9.1f %8.1f %6s %8.1f %6s %8s %6s  %s\n", qPrintable(c.id()),
                            qPrintable(scopeLabel), t.rows, qPrintable(rowsScan.lines), t.ms, rowsScan.ms,
                            qPrintable(ratio(t.ms, rowsScan.ms)), viewMs, qPrintable(ratio(t.ms, viewMs)),
                            qPrintable(yardMs), qPrintable(yardRatio), qPrintable(yardRows));
            } else {
                std::printf("%-37s %-18s %s\n", qPrintable(c.id()), qPrintable(scopeLabel), qPrintable(status));
            }
            std::fflush(stdout);
            const bool ok = status == QLatin1String("ok");
            csv.write({c.part, c.name, scope.key, joinCodes(companies), ok ? QString::number(t.rows) : QString(),
                       ok ? fixed(t.ms) : QString(), rowsScan.lines, fixed(rowsScan.ms),
                       ok ? ratio(t.ms, rowsScan.ms) : QString(), fixed(viewMs), ok ? ratio(t.ms, viewMs) : QString(),
                       yardMs == QLatin1String("-") ? QString() : yardMs,
                       yardRatio == QLatin1String("-") ? QString() : yardRatio,
                       yardRows == QLatin1String("-") ? QString() : yardRows, status});
        }
    }
    std::printf("\nrows: the query's rows; lines and scan ms: COUNT(*) and SUM(VALOR_CONTABIL) of the lines under the\n"
                "query's own company and period filter; view ms: the same over the whole view(s) it reads;\n"
                "x: the query's time over the scan's. yard: a statement written by hand for plain SQLite, run\n"
                "without the engine, its rows compared with the query's (amounts rounded to cents).\n"
                "Exit queries over the year leave company %d out: its July 2025 has a note with two property\n"
                "states (ORA-01427 by design of the demo).\n",
                querycases::kFaultyCompany);
    std::printf("\nbounds (company-month <= 10 own-row scans, every company over the year <= 10 view scans,\n"
                "<= 1.5 times the yardstick): %d figures over, of %d queries timed\n",
                int(overBound.size()), bounded);
    for (const QString &over : std::as_const(overBound))
        std::printf("  over: %s\n", qPrintable(over));
    db.close();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    Options o;
    QString compareA, compareB;
    bool list = false;
    for (benchargs::Reader r(args, kUsage); r.next();) {
        const QString a = r.option();
        if (a == QLatin1String("--lines"))
            o.lines = r.number();
        else if (a == QLatin1String("--cache"))
            o.cacheDir = r.value();
        else if (a == QLatin1String("--runs"))
            o.runs = r.number();
        else if (a == QLatin1String("--part"))
            o.parts = r.names();
        else if (a == QLatin1String("--query"))
            o.queries = r.names();
        else if (a == QLatin1String("--scope"))
            o.scopes = r.names();
        else if (a == QLatin1String("--csv"))
            o.csv = r.value();
        else if (a == QLatin1String("--no-yardsticks"))
            o.yardsticks = false;
        else if (a == QLatin1String("--engines"))
            o.engines = true;
        else if (a == QLatin1String("--server"))
            o.server = r.value();
        else if (a == QLatin1String("--recopy"))
            o.recopy = true;
        else if (a == QLatin1String("--steps"))
            o.steps = true;
        else if (a == QLatin1String("--list"))
            list = true;
        else if (a == QLatin1String("--compare")) {
            compareA = r.value();
            compareB = r.value();
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::printf("%s", kUsage);
            return 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", qPrintable(a), kUsage);
            return 2;
        }
    }
    try {
        if (!compareA.isEmpty())
            return benchcsv::compareCsv(compareA, compareB,
                                        {QStringLiteral("part"), QStringLiteral("query"), QStringLiteral("scope")},
                                        "bench_queries", "query and scope");
        if (list) {
            for (const QueryCase &c : pickedCases(o))
                std::printf("%-40s%s\n", qPrintable(c.id()), c.yardstick.isEmpty() ? "" : "  (yardstick)");
            return 0;
        }
        if (pickedCases(o).empty() || pickedScopes(o).empty()) {
            std::fprintf(stderr, "no case picked (see --list)\n");
            return 2;
        }
        const QString path = cachedDemoDatabase(o.lines, o.cacheDir);
        if (o.steps)
            return runSteps(o, path);
        return o.engines ? runEngines(o, path) : runSingleEngine(o, path);
    } catch (const karvo::Exception &e) {
        std::fprintf(stderr, "bench_queries: %s\n", qPrintable(e.message()));
        return 1;
    }
}
