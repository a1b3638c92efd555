// Times the four by-state queries (entries and exits, general and by nature of
// operation) through the SQL engine on a demo database of 1,000,000 note lines
// (generated once and kept in the build folder), for one company over one
// month and for every granted company over a whole year. Each time stands
// next to one full scan (COUNT and SUM of VALOR_CONTABIL) of the note view
// the query reads, measured in the same run; all figures are the best of
// three runs.
//
// Then the entries assessment register's queries (the three registers, the
// total and the divergences, ICMS, every nature and category) over the same
// two scopes, each next to a plain scan of the same rows: COUNT and SUM of
// VALOR_CONTABIL of the entry lines of the scope's companies and period.
// Last the exits assessment register's thirteen queries, likewise against
// the exit lines that left in the scope's period.
//
// usage: bench_bystate [NOTE_LINES [bystate|entradas|saidas]]   (the last: that part only)

#include "../common/benchdb.h"
#include "reports/apuracao/apuracaowindow.h"
#include "reports/apuracao_saida/apuracaosaidadesign.h"
#include "reports/detalhamento_uf/bystatedesign.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

using karvo::sql::OracleEngine;
using namespace benchdb;

namespace {

// The demo holds one deliberate fault: in July 2025 a note of company 3 has
// two property states, so the exits' scalar subquery for the state returns
// two rows (ORA-01427). The year runs of the exit queries leave company 3 out.
constexpr int kFaultyCompany = 3;

struct Scan {
    Timing timing;
    QString count;
    QString sum;
};

Scan scanView(const QSqlDatabase &db, const QString &view)
{
    const QString sql = QStringLiteral("SELECT COUNT(*), SUM(VALOR_CONTABIL) FROM %1").arg(view);
    Scan s;
    s.timing.ms = std::numeric_limits<double>::max();
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q = OracleEngine::execute(db, sql);
        if (q.next()) {
            s.count = q.value(0).toString();
            s.sum = q.value(1).toString();
        }
        OracleEngine::checkFetch(q);
        s.timing.ms = std::min(s.timing.ms, elapsedMs(t));
    }
    s.timing.rows = 1;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto part = [&only](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    try {
        const QString path = cachedDemoDatabase(lines);
        QSqlDatabase db = karvo::hostdb::openSession(path, QStringLiteral("bench_bystate"));

        const std::vector<int> granted = grantedCompanies(db);
        std::vector<int> grantedButFaulty;
        std::copy_if(granted.begin(), granted.end(), std::back_inserter(grantedButFaulty),
                     [](int c) { return c != kFaultyCompany; });
        std::printf("granted companies: %s\n", qPrintable(joinCodes(granted)));

        const Scan entryScan = scanView(db, QStringLiteral("KARVO_FIS.V_NOTA_ENTRADA_ICMS"));
        const Scan exitScan = scanView(db, QStringLiteral("KARVO_FIS.V_NOTA_SAIDA_ICMS"));
        std::printf("scan V_NOTA_ENTRADA_ICMS: %s lines, sum %s, best %.1f ms\n", qPrintable(entryScan.count),
                    qPrintable(entryScan.sum), entryScan.timing.ms);
        std::printf("scan V_NOTA_SAIDA_ICMS:   %s lines, sum %s, best %.1f ms\n", qPrintable(exitScan.count),
                    qPrintable(exitScan.sum), exitScan.timing.ms);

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
        const char *const designs[] = {"entrada_q_geral", "entrada_q_natureza", "saida_q_geral", "saida_q_natureza"};

        if (part("bystate")) {
            // Confirm once why company 3 is left out of the exits' year run.
            stageCompanies(db, granted);
            for (const char *design : {"saida_q_geral", "saida_q_natureza"}) {
                const QString sql = karvo::bystate::designSql(QString::fromLatin1(design)).join(QLatin1Char('\n'));
                try {
                    runOnce(db, sql,
                            {{QStringLiteral("DATA_INICIAL"), QDate(2025, 7, 1)},
                             {QStringLiteral("DATA_FINAL"), QDate(2025, 7, 31)}});
                    std::printf("note: %s over all granted companies in 2025-07 did NOT fail\n", design);
                } catch (const karvo::Exception &e) {
                    std::printf("note: %s over all granted companies in 2025-07 fails as expected: %s\n", design,
                                qPrintable(e.message().simplified()));
                }
            }

            std::printf("\n%-20s %-34s %8s %10s %10s %7s\n", "query", "scope", "rows", "ms", "scan ms", "ratio");
            for (const Scope &scope : scopes) {
                for (const char *design : designs) {
                    const bool exits = qstrncmp(design, "saida", 5) == 0;
                    std::vector<int> companies{1};
                    QString label = QString::fromLatin1(scope.label);
                    if (scope.allCompanies) {
                        companies = exits ? grantedButFaulty : granted;
                        label = exits ? QStringLiteral("all granted but %1, 2025").arg(kFaultyCompany)
                                      : QStringLiteral("all granted, 2025");
                    }
                    stageCompanies(db, companies);
                    const QString sql = karvo::bystate::designSql(QString::fromLatin1(design)).join(QLatin1Char('\n'));
                    const Timing t = bestOf(db, sql,
                                            {{QStringLiteral("DATA_INICIAL"), scope.from},
                                             {QStringLiteral("DATA_FINAL"), scope.to}});
                    const double scanMs = exits ? exitScan.timing.ms : entryScan.timing.ms;
                    std::printf("%-20s %-34s %8lld %10.1f %10.1f %7.2f\n", design, qPrintable(label), t.rows, t.ms, scanMs,
                                scanMs > 0 ? t.ms / scanMs : 0.0);
                    std::fflush(stdout);
                }
            }
        }
        if (part("entradas")) {
            // The entries assessment register, against a scan of the scope's lines.
            const QString scopeScan = QStringLiteral(
                "SELECT COUNT(*), SUM(N.VALOR_CONTABIL) FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N "
                "WHERE N.DATA_SAIDA_ENTRADA BETWEEN :DATA AND :DATAF "
                "AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)");
            const char *const registerQueries[] = {"q_geral", "q_estado", "q_aliquota", "q_total", "q_divergencias"};
            std::printf("\n%-20s %-34s %8s %10s %10s %7s\n", "register query", "scope (lines)", "rows", "ms", "scan ms",
                        "ratio");
            for (const Scope &scope : scopes) {
                stageCompanies(db, scope.allCompanies ? granted : std::vector<int>{1});
                const karvo::sql::Params period{{QStringLiteral("DATA"), scope.from}, {QStringLiteral("DATAF"), scope.to}};
                const Timing scan = bestOf(db, scopeScan, period);
                QSqlQuery counted = OracleEngine::execute(db, scopeScan, period);
                const QString lines = counted.next() ? counted.value(0).toString() : QStringLiteral("?");
                const QString label = QStringLiteral("%1 (%2)").arg(QString::fromLatin1(scope.label), lines);
                for (const char *query : registerQueries) {
                    const bool divergencias = qstrcmp(query, "q_divergencias") == 0;
                    karvo::sql::Params params{{QStringLiteral("CODIGO_NATUREZA_OPERACAO"), 0.0},
                                              {QStringLiteral("SUB_NIVEL"), 0.0}};
                    if (divergencias) {
                        params.insert(QStringLiteral("DATA_INICIAL"), scope.from);
                        params.insert(QStringLiteral("DATA_FINAL"), scope.to);
                    } else {
                        params.insert(QStringLiteral("DATA"), scope.from);
                        params.insert(QStringLiteral("DATAF"), scope.to);
                        params.insert(QStringLiteral("TIPO"), 1);
                        if (qstrcmp(query, "q_total") != 0)
                            params.insert(QStringLiteral("CATEGORIA"), 0.0);
                    }
                    const QString sql = karvo::apuracao::designSql(QStringLiteral("apuracao_entrada"),
                                                                   QString::fromLatin1(query))
                                            .join(QLatin1Char('\n'));
                    const Timing t = bestOf(db, sql, params);
                    std::printf("%-20s %-34s %8lld %10.1f %10.1f %7.2f\n", query, qPrintable(label), t.rows, t.ms, scan.ms,
                                scan.ms > 0 ? t.ms / scan.ms : 0.0);
                    std::fflush(stdout);
                }
            }
        }

        if (part("saidas")) {
            // The exits assessment register (the window always binds SUB_NIVEL 1),
            // against a scan of the exit lines of the scope. Its by-state queries
            // share the state lookup of the exits by state: the year leaves
            // company 3 out.
            const QString exitScopeScan = QStringLiteral(
                "SELECT COUNT(*), SUM(N.VALOR_CONTABIL) FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N "
                "WHERE N.DATA_SAIDA_ENTRADA >= :DATA_INICIAL AND N.DATA_SAIDA_ENTRADA < :DATA_FINAL + 1 "
                "AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)");
            std::printf("\n%-20s %-34s %8s %10s %10s %7s\n", "exits register", "scope (lines)", "rows", "ms", "scan ms",
                        "ratio");
            for (const Scope &scope : scopes) {
                stageCompanies(db, scope.allCompanies ? grantedButFaulty : std::vector<int>{1});
                const karvo::sql::Params period{{QStringLiteral("DATA_INICIAL"), scope.from},
                                                {QStringLiteral("DATA_FINAL"), scope.to}};
                const Timing scan = bestOf(db, exitScopeScan, period);
                QSqlQuery counted = OracleEngine::execute(db, exitScopeScan, period);
                const QString lines = counted.next() ? counted.value(0).toString() : QStringLiteral("?");
                const QString label =
                    QStringLiteral("%1 (%2)")
                        .arg(scope.allCompanies ? QStringLiteral("all granted but %1, 2025").arg(kFaultyCompany)
                                                : QString::fromLatin1(scope.label),
                             lines);
                for (const QString &query : karvo::apuracaosaida::queryNames()) {
                    karvo::sql::Params params = period;
                    params.insert(QStringLiteral("CODIGO_NATUREZA_OPERACAO"), 0.0);
                    params.insert(QStringLiteral("SUB_NIVEL"), 1.0);
                    if (query == QLatin1String("Q_Divergencias"))
                        params.insert(QStringLiteral("TIPO"), 1.0);
                    const QString sql = karvo::apuracaosaida::designSql(query).join(QLatin1Char('\n'));
                    const Timing t = bestOf(db, sql, params);
                    std::printf("%-20s %-34s %8lld %10.1f %10.1f %7.2f\n", qPrintable(query), qPrintable(label), t.rows,
                                t.ms, scan.ms, scan.ms > 0 ? t.ms / scan.ms : 0.0);
                    std::fflush(stdout);
                }
            }
        }

        std::printf("\nall figures best of %d runs; scans are COUNT(*) and SUM(VALOR_CONTABIL) over the whole view.\n"
                    "Exit queries over the year leave company %d out: its July 2025 has a note with two property\n"
                    "states (ORA-01427 by design of the demo).\n",
                    kRuns, kFaultyCompany);
        db.close();
    } catch (const karvo::Exception &e) {
        std::fprintf(stderr, "bench_bystate: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
