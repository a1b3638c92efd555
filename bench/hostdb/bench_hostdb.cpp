// Times one full scan of the entry view next to a three-level aggregate of the
// shape the register queries use, both through the SQL engine, on a demo
// database of 1,000,000 note lines (generated once and kept in the build
// folder). Prints the times and their ratio.
//
// usage: bench_hostdb [NOTE_LINES]

#include "../common/benchdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <cstdio>

using karvo::sql::OracleEngine;

// Runs two statements in turn on one session and times each to the millisecond. main first fills
// the company list that the aggregate's IN subquery reads. In the aggregate, the innermost GROUP
// BY has no sums and works as a DISTINCT: lines of a note that agree in every grouped column count
// once. The next level groups by note and VALOR_TOTAL while summing the taxes, so two lines with
// total 100 and taxed bases 60 and 40 give 100 and 100, not a total of 200. The outer level adds
// the notes up by UF.
static const char *const kAggregate = R"(
SELECT X.UF, SUM(X.VALOR_TOTAL) VALOR_TOTAL, SUM(X.TRIBUTADAS) TRIBUTADAS, SUM(X.ICMS) ICMS,
       SUM(X.ISENTAS) ISENTAS, SUM(X.OUTRAS) OUTRAS
  FROM (SELECT Y.SEQUENCIAL_NOTA_ENTRADA, Y.UF, NVL(Y.VALOR_TOTAL, 0) VALOR_TOTAL,
               SUM(Y.TRIBUTADAS) TRIBUTADAS, SUM(Y.ICMS) ICMS, SUM(Y.ISENTAS) ISENTAS, SUM(Y.OUTRAS) OUTRAS
          FROM (SELECT N.SEQUENCIAL_NOTA SEQUENCIAL_NOTA_ENTRADA,
                       NVL(F.UF, CLI.UF) UF,
                       N.VALOR_CONTABIL VALOR_TOTAL,
                       NVL(ROUND(DECODE(N.TIPO_TRIBUTACAO_ICMS, 1, N.BASE_CALCULO_ICMS, 0), 4), 0) TRIBUTADAS,
                       NVL(ROUND(DECODE(N.TIPO_TRIBUTACAO_ICMS, 1, N.VALOR_ICMS, 0), 4), 0) ICMS,
                       NVL(ROUND(N.VALOR_ICMS_ISENTAS, 4), 0) ISENTAS,
                       NVL(N.VALOR_ICMS_OUTRAS, 0) OUTRAS
                  FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N,
                       KARVO_MAT.CATEGORIA_NOTA_ENTRADA G,
                       KARVO_MAT.FORNECEDOR F,
                       KARVO_FIN.CLIENTE CLI
                 WHERE G.SEQUENCIAL_CATEGORIA_ENTRADA = N.SEQUENCIAL_CATEGORIA_ENTRADA
                   AND G.LIVRO_FISCAL = 1
                   AND G.ISENTA_VALOR_CONTABIL <> 1
                   AND F.CODIGO_FORNECEDOR (+) = N.CODIGO_FORNECEDOR
                   AND CLI.CODIGO_CLIENTE (+) = N.CODIGO_CLIENTE
                   AND N.SITUACAO_NOTA_ENTRADA NOT IN ('C', 'R')
                   AND N.DATA_LIVRO >= :DATA_INICIAL AND N.DATA_LIVRO <= :DATA_FINAL
                   AND N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)
                   AND EXISTS (SELECT 1 FROM KARVO_MAT.TRIBUTACAO_ENTRADA TE
                                WHERE TE.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA
                                  AND TE.CODIGO_TIPO_IMPOSTO IN (1, 2))
                 GROUP BY N.SEQUENCIAL_NOTA, NVL(F.UF, CLI.UF), N.VALOR_CONTABIL, N.TIPO_TRIBUTACAO_ICMS,
                          N.BASE_CALCULO_ICMS, N.VALOR_ICMS, N.VALOR_ICMS_ISENTAS, N.VALOR_ICMS_OUTRAS) Y
         GROUP BY Y.SEQUENCIAL_NOTA_ENTRADA, Y.UF, Y.VALOR_TOTAL) X
 GROUP BY X.UF
)";

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    try {
        const QString path = benchdb::cachedDemoDatabase(lines);
        QSqlDatabase db = karvo::hostdb::openSession(path, QStringLiteral("bench"));
        // CHAVE 1 is the key the aggregate filters on; with no rows under it the IN matches no
        // company and the aggregate returns no groups.
        for (int c : {1, 2, 3, 101})
            OracleEngine::execute(db, QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, :N)"),
                                  {{QStringLiteral("N"), c}});

        QElapsedTimer t;
        // Started only here, so that making the database, opening the session and staging the
        // companies stay out of the scan's time.
        t.start();
        qint64 rows = 0;
        double checksum = 0;
        {
            QSqlQuery q = OracleEngine::execute(db, QStringLiteral("SELECT * FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS"));
            const int cols = 40;
            while (q.next()) {
                ++rows;
                // The values are fetched and dropped, so the time covers reading columns through
                // Qt as well as stepping the rows.
                for (int i = 0; i < cols; ++i)
                    q.value(i);
                // Index 9 is the tenth column in the view's own order, because of SELECT *; a NULL
                // there adds 0.
                checksum += q.value(9).toDouble();
            }
        }
        const double scan = t.elapsed() / 1000.0;

        // Back to zero, so the aggregate's time leaves the scan out.
        t.restart();
        qint64 groups = 0;
        {
            QSqlQuery q = OracleEngine::execute(db, QString::fromLatin1(kAggregate),
                                                {{QStringLiteral("DATA_INICIAL"), QStringLiteral("2025-01-01 00:00:00")},
                                                 {QStringLiteral("DATA_FINAL"), QStringLiteral("2025-12-31 00:00:00")}});
            // Stepping to the end makes the whole result count in the time; a NULL UF forms one
            // group of its own.
            while (q.next())
                ++groups;
        }
        const double aggregate = t.elapsed() / 1000.0;

        std::printf("full scan of V_NOTA_ENTRADA_ICMS: %lld rows in %.3f s (sum %.2f)\n", rows, scan, checksum);
        std::printf("three-level aggregate by state:  %lld rows in %.3f s\n", groups, aggregate);
        // A scan under 1 ms measures as 0, and the ratio then prints as 0.00 instead of dividing
        // by zero.
        std::printf("ratio aggregate / scan: %.2f\n", scan > 0 ? aggregate / scan : 0.0);
        db.close();
    } catch (const karvo::Exception &e) {
        std::fprintf(stderr, "bench_hostdb: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
