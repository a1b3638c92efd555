// Times the thirteen queries of the exits assessment register through the SQL
// engine on a demo database of 1,000,000 note lines (generated once and kept
// in the build folder), for one company over one month and for every granted
// company over a whole year. Each time stands next to a plain scan of the
// same exit lines (COUNT and SUM of VALOR_CONTABIL of the staged companies'
// lines that left in the period), measured in the same run; all figures are
// the best of three runs. The window always binds SUB_NIVEL 1; the bench asks
// for every CFOP (CODIGO_NATUREZA_OPERACAO 0) and the divergence list for ICMS.
//
// usage: bench_apuracao_saida [NOTE_LINES]

#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"
#include "reports/apuracao_saida/apuracaosaidadesign.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

using karvo::sql::OracleEngine;

namespace {

constexpr int kRuns = 3;

// The demo holds one deliberate fault: in July 2025 a note of company 3 has
// two property states, so the by-state queries' scalar state lookup returns
// two rows (ORA-01427). Their year runs leave company 3 out.
constexpr int kFaultyCompany = 3;

struct Timing {
    qint64 rows = 0;
    double ms = 0;
};

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void stageCompanies(const QSqlDatabase &db, const std::vector<int> &companies)
{
    OracleEngine::execute(db, QStringLiteral("DELETE FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1"));
    for (int c : companies)
        OracleEngine::execute(db, QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, :NUMERO)"),
                              {{QStringLiteral("NUMERO"), c}});
}

// The best of kRuns runs of a statement, every row stepped through and every
// column read.
Timing bestOf(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params)
{
    Timing best;
    best.ms = std::numeric_limits<double>::max();
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        Timing r;
        QSqlQuery q = OracleEngine::execute(db, sql, params);
        const int cols = q.record().count();
        while (q.next()) {
            ++r.rows;
            for (int c = 0; c < cols; ++c)
                q.value(c);
        }
        OracleEngine::checkFetch(q);
        r.ms = elapsedMs(t);
        if (r.ms < best.ms)
            best = r;
    }
    return best;
}

QString joinCodes(const std::vector<int> &codes)
{
    QStringList parts;
    for (int c : codes)
        parts << QString::number(c);
    return parts.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QDir().mkpath(QStringLiteral(KARVO_BENCH_CACHE_DIR));
    // Same file name as bench_hostdb and bench_bystate: the benches share it.
    const QString path = QStringLiteral(KARVO_BENCH_CACHE_DIR "/hostdb-%1-seed1.sqlite").arg(lines);
    try {
        if (!QFile::exists(path)) {
            QElapsedTimer t;
            t.start();
            karvo::hostdb::CreateOptions opts;
            // the bench never enables the role: any unguessable value will do
            opts.rolePassword = QUuid::createUuid().toString(QUuid::Id128).toUpper();
            opts.overwrite = true;
            const QString tmp = path + QStringLiteral(".part");
            karvo::hostdb::createDatabase(tmp, opts);
            karvo::hostdb::generateDemo(tmp, 1, lines);
            QFile::rename(tmp, path);
            std::printf("generated %d note lines in %.1f s -> %s\n", lines, t.elapsed() / 1000.0, qPrintable(path));
        } else {
            std::printf("using cached %s\n", qPrintable(path));
        }

        QSqlDatabase db = karvo::hostdb::openSession(path, QStringLiteral("bench_apuracao_saida"));

        std::vector<int> granted;
        {
            QSqlQuery q = OracleEngine::execute(
                db, QStringLiteral("SELECT CODIGO_EMPRESA FROM KARVO.EMPRESAS_PERMITIDAS ORDER BY CODIGO_EMPRESA"));
            while (q.next())
                granted.push_back(q.value(0).toInt());
            OracleEngine::checkFetch(q);
        }
        std::vector<int> grantedButFaulty;
        std::copy_if(granted.begin(), granted.end(), std::back_inserter(grantedButFaulty),
                     [](int c) { return c != kFaultyCompany; });
        std::printf("granted companies: %s\n", qPrintable(joinCodes(granted)));

        struct Scope {
            const char *label;
            QDate from;
            QDate to;
            bool allCompanies;
        };
        const Scope scopes[] = {
            {"company 1, 2025-01", QDate(2025, 1, 1), QDate(2025, 1, 31), false},
            {"all granted, 2025", QDate(2025, 1, 1), QDate(2025, 12, 31), true},
        };
        // The plain scan: the exit lines of the staged companies that left in the period.
        const QString scanSql = QStringLiteral(
            "SELECT COUNT(*), SUM(N.VALOR_CONTABIL) FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N "
            "WHERE N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1) "
            "AND TRUNC(N.DATA_SAIDA_ENTRADA) BETWEEN :DATA_INICIAL AND :DATA_FINAL");

        std::printf("\n%-22s %-28s %8s %10s %10s %7s\n", "query", "scope", "rows", "ms", "scan ms", "ratio");
        for (const Scope &scope : scopes) {
            for (const bool byState : {false, true}) {
                std::vector<int> companies{1};
                QString label = QString::fromLatin1(scope.label);
                if (scope.allCompanies) {
                    companies = byState ? grantedButFaulty : granted;
                    label = byState ? QStringLiteral("all granted but %1, 2025").arg(kFaultyCompany)
                                    : QStringLiteral("all granted, 2025");
                } else if (byState) {
                    continue;   // one company: every query in the first pass
                }
                stageCompanies(db, companies);
                const karvo::sql::Params period{{QStringLiteral("DATA_INICIAL"), scope.from},
                                                {QStringLiteral("DATA_FINAL"), scope.to}};
                const Timing scan = bestOf(db, scanSql, period);
                for (const QString &name : karvo::apuracaosaida::queryNames()) {
                    if (scope.allCompanies && byState != name.contains(QLatin1String("Estado")))
                        continue;
                    karvo::sql::Params params = period;
                    params.insert(QStringLiteral("CODIGO_NATUREZA_OPERACAO"), 0.0);
                    params.insert(QStringLiteral("SUB_NIVEL"), 1.0);
                    if (name == QLatin1String("Q_Divergencias"))
                        params.insert(QStringLiteral("TIPO"), 1.0);
                    const QString sql = karvo::apuracaosaida::designSql(name).join(QLatin1Char('\n'));
                    const Timing t = bestOf(db, sql, params);
                    std::printf("%-22s %-28s %8lld %10.1f %10.1f %7.2f\n", qPrintable(name), qPrintable(label), t.rows,
                                t.ms, scan.ms, scan.ms > 0 ? t.ms / scan.ms : 0.0);
                    std::fflush(stdout);
                }
            }
        }
        std::printf("\nall figures best of %d runs; the scan is COUNT(*) and SUM(VALOR_CONTABIL) of the staged\n"
                    "companies' exit lines that left in the period. The by-state queries over the year leave\n"
                    "company %d out: its July 2025 has a note with two property states (ORA-01427 by design of\n"
                    "the demo).\n",
                    kRuns, kFaultyCompany);
        db.close();
    } catch (const karvo::Exception &e) {
        std::fprintf(stderr, "bench_apuracao_saida: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
