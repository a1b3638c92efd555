// The user's wait for a whole report: every report and layout run as
// `karvo-host render` runs it (the host's session opened and handed over,
// the window created hidden, its controls filled from the named options,
// "Imprime" clicked, the PDF written), in this process, on the cached demo
// database of a million note lines, for company 1 over January 2025 and for
// every granted company over 2025, on SQLite and on PostgreSQL (a throw-away
// cluster, or --server) in the same run.
//
// Each run's wall time, from the click to the written PDF, is split by a
// RunClock (platform/app/runclock.h) into each query's statement, the
// production of the pages, the writing of the PDF, and the rest (the window's
// checks and staging, the output files). Next to the pages per second of
// production and writing stand those of a raw QPdfWriter loop drawing the
// same texts (bench/common/rawpdf.h), timed in the same run.
//
// Every figure is the median of N repetitions; the engines (and the raw loop)
// take turns within each repetition, so that they meet the same moments of a
// shared machine. The table goes to stdout, the figures also to a CSV file
// (--csv) that --compare sets next to another run's. A change that lies in the
// database alone (an index) is measured best in one run: --versus names the
// same demo made under the other schema, and each run takes turns on the two.
//
// Not a test: run it by hand or through `scripts/bench reports`.

#include "../common/benchargs.h"
#include "../common/benchdb.h"
#include "../common/csvtable.h"
#include "../common/pgserver.h"
#include "../common/rawpdf.h"
#include "../common/scopes.h"

#include "host/batch.h"
#include "host/library.h"
#include "host/sessionhandover.h"
#include "hostsession_loader.h"
#include "namedoptions.h"
#include "platform/app/runclock.h"
#include "platform/report/page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

using benchcsv::fixed;
using benchscopes::Scope;
using karvo::RunClock;

// Printed by --help and after an unknown option, and handed to the argument reader. The options
// are parsed one by one in main, so an option added there has to be described here as well.
const char *const kUsage = R"(usage: bench_reports [options]
  --lines N            demo database of N note lines (default 1000000; made and cached on first use)
  --cache DIR          keep the demo database in DIR instead of the build folder's bench-cache
  --report R[,R...]    only these reports: apuracao-entradas, apuracao-saidas, entradas-uf, saidas-uf,
                       aliquota-cfop
  --run ID[,ID...]     only these runs (see --list), e.g. apuracao-saidas/icms-geral
  --no-divergences     leave the registers' runs with the divergence list out
  --only-divergences   only the registers' runs with the divergence list
  --scope S[,S...]     only these scopes: company1-2025-01, all-2025
  --engine E[,E...]    only these engines: sqlite, postgresql (default both)
  --server ADDRESS     a PostgreSQL database (postgresql://...) to copy the demo to, instead of a
                       throw-away cluster
  --recopy             with --server: copy even when the database holds the demo already
  --versus FILE        a second demo database file with the same note lines (say, made under another
                       schema): every SQLite run also runs on it, the two in turns ("sqlite/vs")
  --versus-server ADDR the same on PostgreSQL: a server database holding the demo ("postgresql/vs")
  --versus-csv FILE    the --versus runs' figures, as --csv writes the others' (--compare takes both)
  --runs N             median of N repetitions (default 3)
  --no-raw             leave the raw QPdfWriter loop out
  --keep DIR           keep each run's PDF in DIR (RUN-SCOPE-ENGINE.pdf)
  --csv FILE           write the figures to FILE as well
  --list               list the runs and stop
  --compare A B        set two CSV files of this bench side by side and stop
)";

// One report and layout as a user would ask for it.
struct RunCase {
    // The key of a run: --run is matched against it, the CSV rows carry it and the PDF's name is
    // made from it. It is put together in allRuns from the report's name and the chosen words, so
    // changing a word there breaks comparison with older CSV files.
    QString id;                                // "apuracao-saidas/icms-geral-div"
    // Not owned: it points into the tables reportOptionTables() gives, which must stay in place
    // for as long as the run cases are used.
    const karvo::hostapp::ReportOptions *report = nullptr;
    // An option that takes no value, such as divergences, is held with an empty string. runBench
    // works on a copy and puts the companies and the period in front of it.
    QList<std::pair<QString, QString>> given;  // the named options besides companies and period
    bool divergences = false;
    bool skipsFaultyCompany = false;           // reads the exits' state by a scalar subquery
};

// Every report of the menu in each of its layouts: the registers by tax,
// layout and with or without the divergence list; the by-state reports by
// layout; the rate by CFOP for every CFOP and state.
std::vector<RunCase> allRuns()
{
    std::vector<RunCase> runs;
    for (const karvo::hostapp::ReportOptions &r : karvo::hostapp::reportOptionTables()) {
        // A report without this option gets a list of one empty string, so the loops below still
        // run once for it; an empty list would drop the report altogether. The empty word is then
        // left out of both the options and the id.
        const QStringList taxes = r.words(QStringLiteral("tax")).isEmpty() ? QStringList{QString()}
                                                                             : r.words(QStringLiteral("tax"));
        const QStringList layouts = r.words(QStringLiteral("layout")).isEmpty() ? QStringList{QString()}
                                                                                 : r.words(QStringLiteral("layout"));
        // The plain run comes before the one with the list. A report with two taxes, three layouts
        // and this option would give 2 * 3 * 2 = 12 runs.
        const QList<bool> divergences =
            r.option(QStringLiteral("divergences")) ? QList<bool>{false, true} : QList<bool>{false};
        for (const QString &tax : taxes)
            for (const QString &layout : layouts)
                for (bool div : divergences) {
                    RunCase c;
                    c.report = &r;
                    QStringList words;
                    if (!tax.isEmpty()) {
                        c.given.append({QStringLiteral("tax"), tax});
                        words << tax;
                    }
                    if (!layout.isEmpty()) {
                        c.given.append({QStringLiteral("layout"), layout});
                        words << layout;
                    }
                    if (div) {
                        c.given.append({QStringLiteral("divergences"), QString()});
                        words << QStringLiteral("div");
                    }
                    // These are given for the reports that keep a book, with the same values in
                    // each run. They are not added to `words`, so the id does not show them.
                    if (r.keepsBook) {
                        c.given.append({QStringLiteral("first-sheet"), QStringLiteral("2")});
                        c.given.append({QStringLiteral("book"), QStringLiteral("1")});
                    }
                    c.divergences = div;
                    // The words are joined in the order tax, layout, div: "icms", "geral" and
                    // "div" make "apuracao-saidas/icms-geral-div". A report without any of them is
                    // known by its bare name, with no slash.
                    c.id = r.name + (words.isEmpty() ? QString() : QLatin1Char('/') + words.join(QLatin1Char('-')));
                    c.skipsFaultyCompany = r.name == QLatin1String("apuracao-saidas") || r.name == QLatin1String("saidas-uf");
                    runs.push_back(std::move(c));
                }
    }
    return runs;
}

struct Options {
    int lines = 1000000;
    QString cacheDir = QStringLiteral(KARVO_BENCH_CACHE_DIR);
    // An empty list sets no limit, so by default all reports, runs and scopes are taken.
    QStringList reports, runs, scopes;
    QStringList engines{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    // Each flag lets one kind of run through. --no-divergences clears the first and
    // --only-divergences the second; given together they leave nothing, and runBench ends with "no
    // run picked".
    bool withDivergences = true, withoutDivergences = true;
    QString server;
    bool recopy = false;
    QString versus, versusServer, versusCsv;   // a second demo database of the same lines, run in turns
    int repetitions = 3;
    bool raw = true;
    QString keep, csv;
};

std::vector<RunCase> pickedRuns(const Options &o)
{
    std::vector<RunCase> picked;
    // The filters add up: a run has to pass them all. A name that matches nothing is not reported
    // by itself; it just picks no run. The loop owns the temporary list, so its elements can be
    // moved out.
    for (RunCase &c : allRuns()) {
        if (!o.reports.isEmpty() && !o.reports.contains(c.report->name))
            continue;
        if (!o.runs.isEmpty() && !o.runs.contains(c.id))
            continue;
        if ((c.divergences && !o.withDivergences) || (!c.divergences && !o.withoutDivergences))
            continue;
        picked.push_back(std::move(c));
    }
    return picked;
}

// Measuring -----------------------------------------------------------------

// The run clock that keeps the pages of the PDF for the raw loop.
class BenchClock : public RunClock {
public:
    // The list is replaced and not appended to, so it holds the pages of the PDF written last.
    // runOnce empties it before a run, which keeps the pages of an earlier run from being drawn
    // for this one.
    void pdfPagesWritten(const QList<karvo::report::Page> &written) override { pages = written; }
    QList<karvo::report::Page> pages;
};

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// One repetition of one run on one engine.
struct Sample {
    // Stays false until the report is written. With it false, `failure` says why and the figures
    // are not to be used; runBench keeps the message and drops the sample.
    bool ok = false;
    QString failure;
    // All in milliseconds. `session` is measured apart by runOnce's own timer and is not a part of
    // `wall`, which comes from the run clock, as do the other times.
    double session = 0, wall = 0, rest = 0, queries = 0, pages = 0, pdf = 0;
    int pageCount = 0;
    std::map<QString, double> queryMs;      // by query name: own time of every statement it ran
    std::map<QString, qint64> queryRows;
    std::map<QString, int> queryCalls;
};

// Opens the host's session as render does (karvo-host's own loader), hands
// it over, runs the window through the batch path with the clock installed,
// and closes it all again.
Sample runOnce(const QString &database, const RunCase &c, const QStringList &settings, const QString &pdf,
               BenchClock &clock)
{
    Sample s;
    QElapsedTimer t;
    // Runs over the opening of the session, the start-up and the hand-over, and is read before the
    // clock is installed, so this time stays out of the report's.
    t.start();
    karvo::hostapp::LoaderOptions lo;
    lo.databasePath = database;
    lo.company = 1;
    lo.language = 1;
    std::unique_ptr<karvo::HostSession> session;
    // Any of the three calls may throw, and a failure becomes a message in the sample so that the
    // bench can go on with other runs. shutDown is called whichever one it was, so it also runs
    // when startUp was never reached.
    try {
        session = karvo::hostapp::openHostSession(lo);
        karvo::startUp();
        karvo::DBSync(session->handle());
    } catch (const std::exception &e) {
        karvo::shutDown();
        s.failure = QStringLiteral("session: ") + QString::fromUtf8(e.what());
        return s;
    }
    s.session = ms(t.nsecsElapsed());

    karvo::BatchRequest request;
    request.exportName = c.report->exportName;
    request.settings = settings;
    request.pdfPath = pdf;
    clock.pages.clear();
    // The clock is installed for renderReport alone, so statements run while the session opens or
    // closes are not booked to a query.
    clock.install();
    const karvo::BatchStatus status = karvo::renderReport(request);
    clock.uninstall();
    // The order mirrors the set-up: the program is shut down first, and then the session whose
    // handle it was given is released. On the failure path above, the session likewise goes after
    // shutDown, when the function returns.
    karvo::shutDown();
    session.reset();

    if (status != karvo::BatchStatus::Written) {
        s.failure = QStringLiteral("render ended with status %1 (its message is above)").arg(int(status));
        return s;
    }
    s.ok = true;
    s.wall = ms(clock.wallNs());
    s.rest = ms(clock.restNs());
    s.pages = ms(clock.ownNs(RunClock::Phase::Pages));
    s.pdf = ms(clock.ownNs(RunClock::Phase::Pdf));
    // Entries of the same name are added up, so a query run three times at 10 ms counts as 30 ms
    // and 3 calls. The maps are filled per name, while `queries` is the sum over all of them.
    for (const RunClock::Entry &e : clock.entries()) {
        if (e.phase == RunClock::Phase::Query) {
            const QString name = e.name.isEmpty() ? QStringLiteral("(unnamed)") : e.name;
            s.queries += ms(e.ownNs);
            s.queryMs[name] += ms(e.ownNs);
            // A negative count adds nothing, where taking it as it is would lower the rows of the
            // query's other calls.
            s.queryRows[name] += std::max<qint64>(e.count, 0);
            s.queryCalls[name] += 1;
        } else if (e.phase == RunClock::Phase::Pdf) {
            s.pageCount = int(e.count);
        }
    }
    return s;
}

double median(std::vector<double> v)
{
    // Taken by value because the sort reorders it. For an even number of values the two in the
    // middle are averaged: 10, 12, 30 and 50 give 21. No values give 0, which the callers print as
    // "-" or as a zero time.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figures of one run on one engine over its repetitions.
struct Figures {
    // Holds successful samples only. Once `failure` is set, the engine is skipped for the
    // repetitions left, and the report of the run shows the failure even if earlier repetitions
    // succeeded.
    std::vector<Sample> samples;
    QString failure;
    // Takes a pointer to one of Sample's time fields, so one function serves all phases. Each
    // phase has its own median, perhaps from different repetitions, so the medians of the parts
    // need not add up to the median of the total.
    double med(double Sample::*field) const
    {
        std::vector<double> v;
        for (const Sample &s : samples)
            v.push_back(s.*field);
        return median(v);
    }
    double best(double Sample::*field) const
    {
        double b = 0;
        // The first sample sets the start value; beginning from the 0 above would make 0 the
        // smallest every time.
        for (size_t i = 0; i < samples.size(); ++i)
            b = i == 0 ? samples[i].*field : std::min(b, samples[i].*field);
        return b;
    }
    // Query names in the order of their median time, longest first.
    QStringList queryNames() const
    {
        // Names are gathered from all samples, since a query may be missing from one of them, and
        // the sort puts the slowest first.
        QStringList names;
        for (const Sample &s : samples)
            for (const auto &[name, t] : s.queryMs)
                if (!names.contains(name))
                    names << name;
        std::sort(names.begin(), names.end(),
                  [this](const QString &a, const QString &b) { return queryMedian(a) > queryMedian(b); });
        return names;
    }
    std::vector<double> queryTimes(const QString &name) const
    {
        std::vector<double> v;
        // One value is added per sample, with 0 where the query did not run, so the median is
        // taken over all repetitions and not just over those that ran it.
        for (const Sample &s : samples) {
            const auto it = s.queryMs.find(name);
            v.push_back(it == s.queryMs.end() ? 0 : it->second);
        }
        return v;
    }
    double queryMedian(const QString &name) const { return median(queryTimes(name)); }
    double queryBest(const QString &name) const
    {
        const std::vector<double> v = queryTimes(name);
        return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    }
    int pageCount() const { return samples.empty() ? 0 : samples.back().pageCount; }
};

QString perSecond(int pages, double ms)
{
    // 30 pages in 1500 ms give 20. With no time or no pages there is no speed to show, and the
    // dash also avoids dividing by zero.
    return ms > 0 && pages > 0 ? fixed(pages / (ms / 1000.0), 0) : QStringLiteral("-");
}

QString loadAverage()
{
    // The file is there on Linux; elsewhere the result is "?". Its first three fields are the
    // averages over 1, 5 and 15 minutes: "0.52 0.58 0.59 1/467 999" gives "0.52 0.58 0.59".
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct Engine {
    // Shared by a database and its --versus one. The CSV files hold this key and not label(), so
    // that rows of the --csv and the --versus-csv file match when --compare sets them side by
    // side.
    QString key;       // "sqlite", "postgresql"
    QString database;  // file or address
    bool versus = false;  // the --versus database of that engine
    QString label() const { return versus ? key + QStringLiteral("/vs") : key; }
};

int runBench(const Options &o)
{
    std::signal(SIGPIPE, SIG_IGN);   // the cluster must be stopped even when the reader stops early
    const std::vector<RunCase> runs = pickedRuns(o);
    const std::vector<Scope> scopes = benchscopes::pickScopes(o.scopes);
    if (runs.empty() || scopes.empty()) {
        std::fprintf(stderr, "no run picked (see --list)\n");
        return 2;
    }
    const QString path = benchdb::cachedDemoDatabase(o.lines, o.cacheDir);
    // Held for the whole function, so the server lives until the last run is over and goes away on
    // a return as well as on an exception.
    std::unique_ptr<benchpg::DemoServer> server;
    std::vector<Engine> engines;
    // The counts are the measure of "the same demo": a --versus database whose counts differ is
    // refused before any run, as the two times would be for different work.
    const QString lines = benchpg::fileLineCounts(path);
    if (o.engines.contains(QStringLiteral("sqlite"))) {
        engines.push_back({QStringLiteral("sqlite"), path});
        if (!o.versus.isEmpty()) {
            if (benchpg::fileLineCounts(o.versus) != lines)
                throw karvo::Exception(QStringLiteral("%1 holds other note lines than %2").arg(o.versus, path));
            // A --versus entry has to stand directly behind the entry it is compared with, because
            // the turn-taking below finds its partner at the next or the previous index.
            engines.push_back({QStringLiteral("sqlite"), o.versus, true});
            std::printf("versus on SQLite: %s\n", qPrintable(o.versus));
        }
    }
    if (o.engines.contains(QStringLiteral("postgresql"))) {
        server = std::make_unique<benchpg::DemoServer>(path, o.server, o.recopy);
        engines.push_back({QStringLiteral("postgresql"), server->address()});
        // Looked at just when PostgreSQL is among the engines; with --engine sqlite the address is
        // not used.
        if (!o.versusServer.isEmpty()) {
            const benchpg::ServerDemo demo = benchpg::serverDemo(o.versusServer);
            if (demo.lines != lines)
                throw karvo::Exception(QStringLiteral("%1 does not hold the demo's note lines (%2, the demo has %3)")
                                           .arg(karvo::sql::displayAddress(o.versusServer), demo.lines, lines));
            engines.push_back({QStringLiteral("postgresql"), o.versusServer, true});
            std::printf("versus on PostgreSQL: %s (schema %s)\n", qPrintable(karvo::sql::displayAddress(o.versusServer)),
                        qPrintable(demo.digest.isEmpty() ? QStringLiteral("unknown") : demo.digest));
        }
    }

    // Read from the demo file even when only PostgreSQL is measured, so both engines are given the
    // same companies.
    std::vector<int> granted;
    {
        // The block makes the QSqlDatabase object go before removeDatabase is called. Qt requires
        // that: removing a connection while a handle to it still exists gives a warning and leaks
        // it.
        QSqlDatabase db = karvo::hostdb::openSession(path, QStringLiteral("bench_reports_granted"));
        granted = benchdb::grantedCompanies(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_reports_granted"));

    QTemporaryDir tmp;
    if (!tmp.isValid())
        throw karvo::Exception(QStringLiteral("cannot make a temporary folder"));
    if (!o.keep.isEmpty())
        QDir().mkpath(o.keep);
    std::printf("granted companies: %s; median of %d repetitions; load average %s\n",
                qPrintable(benchdb::joinCodes(granted)), o.repetitions, qPrintable(loadAverage()));

    const QStringList header{QStringLiteral("run"),   QStringLiteral("scope"),     QStringLiteral("engine"),
                             QStringLiteral("phase"), QStringLiteral("calls"),     QStringLiteral("rows"),
                             QStringLiteral("pages"), QStringLiteral("median_ms"), QStringLiteral("best_ms"),
                             QStringLiteral("status")};
    benchcsv::CsvFile csv(o.csv, header), versusCsv(o.versusCsv, header);
    // A first run pays once for what every later one finds ready (fonts, the
    // PDF writer's tables, the server's first connection): one run of the first
    // case for company 1 over January on each engine, before anything is timed.
    {
        const Scope month = benchscopes::standardScopes().front();
        QList<std::pair<QString, QString>> given = runs.front().given;
        // Each prepend goes to the front, so the calls stand in reverse: the list ends up as
        // companies, from, to and then the run's own options.
        given.prepend({QStringLiteral("to"), month.to.toString(Qt::ISODate)});
        given.prepend({QStringLiteral("from"), month.from.toString(Qt::ISODate)});
        given.prepend({QStringLiteral("companies"), QStringLiteral("1")});
        const QStringList settings = karvo::hostapp::settingsFor(*runs.front().report, given, [] { return QStringList(); });
        BenchClock warm;
        // A failure here is printed but not counted. The times are thrown away and the clock is a
        // separate one, so nothing of this round reaches the figures.
        for (const Engine &e : engines) {
            const Sample s = runOnce(e.database, runs.front(), settings, tmp.filePath(QStringLiteral("warm-up.pdf")), warm);
            std::printf("warm-up on %s: %s %s\n", qPrintable(e.label()), qPrintable(runs.front().id),
                        s.ok ? qPrintable(fixed(s.wall) + QStringLiteral(" ms")) : qPrintable(s.failure));
        }
    }

    std::printf("\n%-36s %-17s %-13s %6s %8s %8s %8s %8s %8s %7s %7s %6s  %s\n", "run", "scope", "engine", "pages",
                "total ms", "rest ms", "query ms", "pages ms", "pdf ms", "pages/s", "raw p/s", "x raw",
                "queries (median ms, rows)");
    int failures = 0;
    BenchClock clock;
    for (const Scope &scope : scopes) {
        for (const RunCase &c : runs) {
            // For reports that read the exits' state by a scalar subquery, the faulty company is
            // left out of a scope that would hold it; the label printed for the run is made with
            // the same flag.
            const std::vector<int> companies = benchscopes::scopeCompanies(scope, granted, c.skipsFaultyCompany);
            QList<std::pair<QString, QString>> given = c.given;
            given.prepend({QStringLiteral("to"), scope.to.toString(Qt::ISODate)});
            given.prepend({QStringLiteral("from"), scope.from.toString(Qt::ISODate)});
            given.prepend({QStringLiteral("companies"), benchdb::joinCodes(companies)});
            const QStringList settings = karvo::hostapp::settingsFor(*c.report, given, [] { return QStringList(); });
            const QString label = benchscopes::scopeLabel(scope, c.skipsFaultyCompany);

            // Runs parallel to `engines`: the same index means the same database in both.
            std::vector<Figures> figures(engines.size());
            // One time per repetition. Its size equals `rep` until this repetition's loop has been
            // timed, so the first engine that succeeds supplies the pages and the others find the
            // size one higher and skip it.
            std::vector<double> raw;
            for (int rep = 0; rep < o.repetitions; ++rep) {
                // On odd repetitions a pair changes places: with sqlite and sqlite/vs at 0 and 1,
                // repetition 0 runs 0 then 1, and repetition 1 runs 1 then 0. An engine without a
                // partner keeps its place.
                for (size_t i = 0; i < engines.size(); ++i) {
                    // A database and its --versus one take turns at going first.
                    size_t e = i;
                    if (rep % 2 == 1 && engines[i].versus)
                        e = i - 1;
                    else if (rep % 2 == 1 && i + 1 < engines.size() && engines[i + 1].versus)
                        e = i + 1;
                    // An engine that failed once is not tried again for this run and scope; the
                    // others go on.
                    if (!figures[e].failure.isEmpty())
                        continue;
                    // The slash of the id would otherwise name a subfolder. The repetition is not
                    // part of the name, so with --keep the PDF of the last one stays.
                    const QString name = QStringLiteral("%1-%2-%3%4")
                                             .arg(QString(c.id).replace(QLatin1Char('/'), QLatin1Char('-')), scope.key,
                                                  engines[e].key, engines[e].versus ? QStringLiteral("-vs") : QString());
                    const QString pdf = (o.keep.isEmpty() ? tmp.path() : o.keep) + QLatin1Char('/') + name
                                        + QStringLiteral(".pdf");
                    Sample s = runOnce(engines[e].database, c, settings, pdf, clock);
                    if (!s.ok) {
                        figures[e].failure = s.failure;
                        continue;
                    }
                    figures[e].samples.push_back(std::move(s));
                    // The raw loop on the same pages, once per repetition.
                    if (o.raw && int(raw.size()) == rep && !clock.pages.isEmpty())
                        raw.push_back(benchpdf::drawTextsRaw(clock.pages, tmp.filePath(QStringLiteral("raw.pdf"))));
                }
            }
            // Lets go of the page list before the next run; by now its raw times are taken.
            clock.pages.clear();
            const double rawMs = median(raw);

            for (size_t e = 0; e < engines.size(); ++e) {
                const Figures &f = figures[e];
                const QString engine = engines[e].key;
                benchcsv::CsvFile &out = engines[e].versus ? versusCsv : csv;
                // A failed engine gets a single "total" row whose status holds the message and
                // whose figures are empty, and the bench will end with 1.
                if (!f.failure.isEmpty()) {
                    ++failures;
                    std::printf("%-36s %-17s %-13s FAILED: %s\n", qPrintable(c.id), qPrintable(label),
                                qPrintable(engines[e].label()), qPrintable(f.failure));
                    out.write({c.id, scope.key, engine, QStringLiteral("total"), QString(), QString(), QString(),
                               QString(), QString(), QStringLiteral("failed: ") + f.failure});
                    continue;
                }
                const int pages = f.pageCount();
                // The raw loop draws finished pages to a PDF, so it is set against production and
                // writing together; queries and the window's own work stay out.
                const double writeMs = f.med(&Sample::pages) + f.med(&Sample::pdf);
                QStringList queryText;
                // The time is a median over the repetitions, but the row count comes from the last
                // one, and is 0 if the query did not run there.
                for (const QString &q : f.queryNames())
                    queryText << QStringLiteral("%1 %2 (%3)").arg(q, fixed(f.queryMedian(q)))
                                     .arg(f.samples.back().queryRows.count(q) ? f.samples.back().queryRows.at(q) : 0);
                // Both speeds are for the same pages, so the ratio of speeds is the inverse ratio
                // of times. With 100 pages, 500 ms here and 400 ms raw, it is 200 over 250
                // pages/s, or 400 / 500 = 0.80.
                const QString ratio = rawMs > 0 && writeMs > 0 ? fixed(rawMs / writeMs, 2) : QStringLiteral("-");
                std::printf("%-36s %-17s %-13s %6d %8.1f %8.1f %8.1f %8.1f %8.1f %7s %7s %6s  %s\n", qPrintable(c.id),
                            qPrintable(label), qPrintable(engines[e].label()), pages, f.med(&Sample::wall), f.med(&Sample::rest),
                            f.med(&Sample::queries), f.med(&Sample::pages), f.med(&Sample::pdf),
                            qPrintable(perSecond(pages, writeMs)), qPrintable(perSecond(pages, rawMs)),
                            qPrintable(ratio), qPrintable(queryText.join(QStringLiteral(", "))));
                // Writes one phase to the CSV file picked above, with median and best. Calls and
                // rows stay empty, as they belong to single queries, and the page count is passed
                // for the phases it makes sense for.
                const auto row = [&](const QString &phase, double Sample::*field, const QString &pagesText = QString()) {
                    out.write({c.id, scope.key, engine, phase, QString(), QString(), pagesText, fixed(f.med(field), 2),
                               fixed(f.best(field), 2), QStringLiteral("ok")});
                };
                row(QStringLiteral("total"), &Sample::wall, QString::number(pages));
                // The session's time goes to the CSV file alone; the printed table has no column
                // for it.
                row(QStringLiteral("session"), &Sample::session);
                row(QStringLiteral("rest"), &Sample::rest);
                row(QStringLiteral("queries"), &Sample::queries);
                row(QStringLiteral("pages"), &Sample::pages, QString::number(pages));
                row(QStringLiteral("pdf"), &Sample::pdf, QString::number(pages));
                // The "query:" prefix keeps a query's row apart from the phase rows, whatever the
                // query is called, because the phase is part of the key --compare uses.
                for (const QString &q : f.queryNames()) {
                    const Sample &last = f.samples.back();
                    out.write({c.id, scope.key, engine, QStringLiteral("query:") + q,
                               QString::number(last.queryCalls.count(q) ? last.queryCalls.at(q) : 0),
                               QString::number(last.queryRows.count(q) ? last.queryRows.at(q) : 0), QString(),
                               fixed(f.queryMedian(q), 2), fixed(f.queryBest(q), 2), QStringLiteral("ok")});
                }
            }
            // The raw row goes to both files, so that either one can be read or compared on its
            // own.
            if (!raw.empty())
                for (benchcsv::CsvFile *out : {&csv, &versusCsv})
                    out->write({c.id, scope.key, QStringLiteral("raw"), QStringLiteral("raw_pdf"), QString(), QString(),
                                QString::number(figures.front().pageCount()), fixed(rawMs, 2),
                                fixed(*std::min_element(raw.begin(), raw.end()), 2), QStringLiteral("ok")});
            std::fflush(stdout);
        }
    }
    std::printf("\ntotal: the wall time from the click to the written PDF (the session's opening and hand-over\n"
                "not included); rest: the window's checks, staging and output files; query: every statement the\n"
                "window's queries ran (own time; the detail by query: median ms and the rows it read); pages:\n"
                "the production of the pages; pdf: their writing. pages/s: pages over production and writing;\n"
                "raw p/s: a plain QPdfWriter loop drawing the same texts; x raw: the first over the second.\n"
                "/vs: the same run on the --versus database (the same note lines, say under an older schema),\n"
                "taking turns with the other at going first.\n"
                "Exit reports over the year leave company %d out (ORA-01427 by design of the demo).\n"
                "load average at the end: %s\n",
                benchscopes::kFaultyCompany, qPrintable(loadAverage()));
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which chooses its platform plugin when it is constructed. A
    // value set by the user is respected, for instance to watch the windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Asked of the application and not taken from argv, so options that Qt itself understands are
    // already gone; mid(1) drops the program's name.
    const QStringList args = app.arguments().mid(1);
    Options o;
    QString compareA, compareB;
    bool list = false;
    // Options take effect from left to right, and where one sets a value, a later use replaces an
    // earlier one. The lists are replaced too, not joined, so several names belong in one option,
    // split by commas.
    for (benchargs::Reader r(args, kUsage); r.next();) {
        const QString a = r.option();
        if (a == QLatin1String("--lines"))
            o.lines = r.number();
        else if (a == QLatin1String("--cache"))
            o.cacheDir = r.value();
        else if (a == QLatin1String("--report"))
            o.reports = r.names();
        else if (a == QLatin1String("--run"))
            o.runs = r.names();
        else if (a == QLatin1String("--no-divergences"))
            o.withDivergences = false;
        else if (a == QLatin1String("--only-divergences"))
            o.withoutDivergences = false;
        else if (a == QLatin1String("--scope"))
            o.scopes = r.names();
        else if (a == QLatin1String("--engine"))
            o.engines = r.names();
        else if (a == QLatin1String("--server"))
            o.server = r.value();
        else if (a == QLatin1String("--recopy"))
            o.recopy = true;
        else if (a == QLatin1String("--versus"))
            o.versus = r.value();
        else if (a == QLatin1String("--versus-server"))
            o.versusServer = r.value();
        else if (a == QLatin1String("--versus-csv"))
            o.versusCsv = r.value();
        else if (a == QLatin1String("--runs"))
            o.repetitions = r.number();
        else if (a == QLatin1String("--no-raw"))
            o.raw = false;
        else if (a == QLatin1String("--keep"))
            o.keep = r.value();
        else if (a == QLatin1String("--csv"))
            o.csv = r.value();
        else if (a == QLatin1String("--list"))
            list = true;
        else if (a == QLatin1String("--compare")) {
            // Two values are read in turn, the first file and then the second; compareA being set
            // is what later selects this mode.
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
    // Checked before anything is opened, since runBench looks for the two names it knows and would
    // pass over a misspelt one in silence.
    for (const QString &e : std::as_const(o.engines))
        if (e != QLatin1String("sqlite") && e != QLatin1String("postgresql")) {
            std::fprintf(stderr, "--engine takes sqlite and postgresql\n");
            return 2;
        }
    try {
        // Comparing goes before listing, and both return without making or opening a database. The
        // four columns together identify a row in the two files.
        if (!compareA.isEmpty())
            return benchcsv::compareCsv(compareA, compareB,
                                        {QStringLiteral("run"), QStringLiteral("scope"), QStringLiteral("engine"),
                                         QStringLiteral("phase")},
                                        "bench_reports", "run/scope engine phase", 80);
        if (list) {
            // Lists what the other options leave, so a choice of --report or --run can be tried
            // out before the long run.
            for (const RunCase &c : pickedRuns(o))
                std::printf("%-40s %s\n", qPrintable(c.id), qPrintable(c.report->exportName));
            return 0;
        }
        return runBench(o);
    } catch (const karvo::Exception &e) {
        // A karvo::Exception from any mode ends here with 1, the same code as failed runs; 2 is
        // kept for a wrong command line or an empty choice. Leaving runBench this way still
        // destroys its server object and temporary folder.
        std::fprintf(stderr, "bench_reports: %s\n", qPrintable(e.message()));
        return 1;
    }
}
