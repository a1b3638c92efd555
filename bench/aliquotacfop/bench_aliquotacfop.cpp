// Times Q_Relatorio of the rate-by-CFOP window through the SQL engine on a
// demo database of 1,000,000 note lines (generated once and kept in the build
// folder; the same file the other database benches use), for one company over
// one month and for every granted company over a whole year, with every CFOP
// and state and with a CFOP list and a state. Each time stands next to a plain
// scan of the same note lines (COUNT and SUM of VALOR_CONTABIL of the entry
// lines of the book period and the exit lines of the issue period of the
// staged companies), measured in the same run; all figures are the best of
// three runs.
//
// usage: bench_aliquotacfop [NOTE_LINES]

#include "../common/benchdb.h"
#include "reports/aliquota_cfop/aliquotacfopdesign.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <vector>

using namespace benchdb;

namespace {

// The note lines Q_Relatorio reads, without its joins, rules and groupings.
const char *const kPlainScan = R"(
SELECT COUNT(*), SUM(X.VALOR_CONTABIL)
  FROM (SELECT N.VALOR_CONTABIL
          FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N
         WHERE N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
           AND N.DATA_LIVRO BETWEEN :DATA_INICIAL AND :DATA_FINAL
        UNION ALL
        SELECT N.VALOR_CONTABIL
          FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N
         WHERE N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
           AND N.DATA_EMISSAO BETWEEN :DATA_INICIAL AND :DATA_FINAL) X
)";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    try {
        const QString path = cachedDemoDatabase(lines);
        QSqlDatabase db = karvo::hostdb::openSession(path, QStringLiteral("bench_aliquotacfop"));
        const std::vector<int> granted = grantedCompanies(db);
        std::printf("granted companies: %s\n", qPrintable(joinCodes(granted)));

        const QString design = karvo::aliquotacfop::designSql(QStringLiteral("q_relatorio")).join(QLatin1Char('\n'));
        const QString filtered = QString(design).replace(
            karvo::aliquotacfop::kFiltroPlaceholder,
            karvo::aliquotacfop::cfopFilterSql(karvo::aliquotacfop::parseCfopList(QStringLiteral("5102,1102")).codes));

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
        struct Variant {
            const char *label;
            const QString *sql;
            QVariant uf;
        };
        const Variant variants[] = {
            {"every CFOP and state", &design, QVariant()},
            {"CFOPs 5102,1102, state PR", &filtered, QVariant(QStringLiteral("PR"))},
        };

        std::printf("\n%-20s %-28s %8s %10s %10s %10s %7s\n", "scope", "filters", "rows", "ms", "lines", "scan ms",
                    "ratio");
        for (const Scope &scope : scopes) {
            stageCompanies(db, scope.allCompanies ? granted : std::vector<int>{1});
            const karvo::sql::Params period{{QStringLiteral("DATA_INICIAL"), scope.from},
                                            {QStringLiteral("DATA_FINAL"), scope.to}};
            // The scan's one row: the number of note lines and their value.
            QString scanned;
            {
                QSqlQuery q = karvo::sql::OracleEngine::execute(db, QString::fromLatin1(kPlainScan), period);
                if (q.next())
                    scanned = q.value(0).toString();
            }
            const Timing scan = bestOf(db, QString::fromLatin1(kPlainScan), period);
            for (const Variant &v : variants) {
                karvo::sql::Params params = period;
                params.insert(QStringLiteral("UF"), v.uf);
                const Timing t = bestOf(db, *v.sql, params);
                std::printf("%-20s %-28s %8lld %10.1f %10s %10.1f %7.2f\n", scope.label, v.label, t.rows, t.ms,
                            qPrintable(scanned), scan.ms, scan.ms > 0 ? t.ms / scan.ms : 0.0);
                std::fflush(stdout);
            }
        }
        std::printf("\nall figures best of %d runs; \"lines\" and \"scan ms\": COUNT(*) and SUM(VALOR_CONTABIL) over\n"
                    "the entry and exit note lines of the staged companies and the period (the rows the query reads).\n",
                    kRuns);
        db.close();
    } catch (const karvo::Exception &e) {
        std::fprintf(stderr, "bench_aliquotacfop: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
