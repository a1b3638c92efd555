// Cost of the host-dialect engine against plain SQLite on the same data, in
// one run: exact-decimal sums and arithmetic, the single-row guard of scalar
// subqueries, and statement translation. Prints times and ratios.
//
// Then the exact-decimal functions one by one, called straight from SQL on
// every row (amounts as SQLite stores them: doubles with two decimals, whole
// numbers, texts, and values that need more than 64 bits), each as its time
// per call above the same statement with SQLite's own operator. Run it on two
// builds to compare them: the statements and data are the same.
//
// usage: bench_sqlengine [ROWS [functions]]   (functions: that part only)

#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

using karvo::sql::OracleEngine;

namespace {

// Invalid until main assigns and opens the connection. A :memory: database belongs to one
// connection, so the setup, both timers and the translator all have to use this same handle to see
// the tables.
QSqlDatabase g_db;

// Runs the text as plain SQLite SQL and returns milliseconds. The clock covers preparing,
// executing and fetching; an error ends the whole program, so a failed statement never yields a
// time.
double timeNative(const QString &sql, QVariant *result = nullptr)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(g_db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "native failed: %s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
    // Every row is fetched even when no result is wanted, because SQLite produces rows as they are
    // stepped and stopping early would leave work untimed. The value kept is the first column of
    // the last row.
    while (q.next())
        if (result)
            *result = q.value(0);
    return double(t.nsecsElapsed()) / 1e6;
}

// Same measurement through the engine, so its time also includes whatever execute does to the
// host-dialect text before SQLite runs it.
double timeEngine(const QString &sql, QVariant *result = nullptr)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q = OracleEngine::execute(g_db, sql);
    while (q.next())
        if (result)
            *result = q.value(0);
    // next() returns false both at the end of the rows and on an error, so the check has to follow
    // the loop.
    OracleEngine::checkFetch(q);
    return double(t.nsecsElapsed()) / 1e6;
}

// Both texts must ask the same question in their own dialect. A ratio of 2.00 means the engine
// took twice as long; the two printed values let a reader see that the answers agree, though sums
// of binary doubles may differ from exact ones in the last digits.
void compare(const char *label, const QString &native, const QString &engine)
{
    QVariant rn, re;
    // Best of three of each, interleaved.
    double bn = 1e18, be = 1e18;
    for (int i = 0; i < 3; ++i) {
        bn = qMin(bn, timeNative(native, &rn));
        be = qMin(be, timeEngine(engine, &re));
    }
    std::printf("%-46s native %9.1f ms  engine %9.1f ms  ratio %5.2f   (native %s, engine %s)\n", label, bn, be,
                be / bn, qPrintable(rn.toString()), qPrintable(re.toString()));
}

// One function against SQLite's own operator over the same rows; best of five.
void perCall(const char *label, const QString &native, const QString &function, int rows)
{
    // Both statements go through timeNative, so neither is translated and the difference between
    // them is the cost of the function.
    QVariant rn, rf;
    double bn = 1e18, bf = 1e18;
    for (int i = 0; i < 5; ++i) {
        bn = qMin(bn, timeNative(native, &rn));
        bf = qMin(bf, timeNative(function, &rf));
    }
    // Milliseconds become nanoseconds per row: 50 ms native against 250 ms with the function over
    // 1000000 rows gives 200 ns. Noise can make a very cheap function come out negative.
    std::printf("%-44s native %8.1f ms  function %8.1f ms  %6.1f ns/call   (%s)\n", label, bn, bf,
                (bf - bn) * 1e6 / rows, qPrintable(rf.toString()));
    // Shows each line as soon as it is measured, even when stdout is redirected and therefore
    // buffered.
    std::fflush(stdout);
}

void functionCalls(int rows)
{
    std::printf("\nexact-decimal functions, %d calls each:\n", rows);
    const auto q = [](const char *sql) { return QString::fromLatin1(sql); };
    perCall("k_add(double, double)", q("SELECT SUM(A + B) FROM \"B.NOTA\""),
            q("SELECT SUM(k_add(A, B)) FROM \"B.NOTA\""), rows);
    perCall("k_sub(double, integer)", q("SELECT SUM(A - G) FROM \"B.NOTA\""),
            q("SELECT SUM(k_sub(A, G)) FROM \"B.NOTA\""), rows);
    perCall("k_mul(double, double)", q("SELECT SUM(A * B) FROM \"B.NOTA\""),
            q("SELECT SUM(k_mul(A, B)) FROM \"B.NOTA\""), rows);
    // The divisor is 100.0 because a NUMERIC column stores a whole double as an integer: with A =
    // 1, 1 / 100 would be 0 in SQLite, while 1 / 100.0 is 0.01.
    perCall("k_div(double, integer)", q("SELECT SUM(A / 100.0) FROM \"B.NOTA\""),
            q("SELECT SUM(k_div(A, 100)) FROM \"B.NOTA\""), rows);
    // Two nested calls per row are divided by the row count once, so this figure covers k_mul and
    // k_round together.
    perCall("k_round(double * double, 2)", q("SELECT SUM(ROUND(A * B, 2)) FROM \"B.NOTA\""),
            q("SELECT SUM(k_round(k_mul(A, B), 2)) FROM \"B.NOTA\""), rows);
    perCall("k_neg(double)", q("SELECT SUM(-A) FROM \"B.NOTA\""), q("SELECT SUM(k_neg(A)) FROM \"B.NOTA\""),
            rows);
    perCall("k_add(integer, integer)", q("SELECT SUM(G + SEQ) FROM \"B.NOTA\""),
            q("SELECT SUM(k_add(G, SEQ)) FROM \"B.NOTA\""), rows);
    perCall("k_add(text, double)", q("SELECT SUM(T + B) FROM \"B.NOTA\""),
            q("SELECT SUM(k_add(T, B)) FROM \"B.NOTA\""), rows);
    perCall("k_add(text beyond 64 bits, double)", q("SELECT SUM(W + B) FROM \"B.NOTA\""),
            q("SELECT SUM(k_add(W, B)) FROM \"B.NOTA\""), rows);
    perCall("k_sum(double)", q("SELECT SUM(A) FROM \"B.NOTA\""), q("SELECT k_sum(A) FROM \"B.NOTA\""), rows);
    perCall("k_sum(integer)", q("SELECT SUM(G) FROM \"B.NOTA\""), q("SELECT k_sum(G) FROM \"B.NOTA\""), rows);
    perCall("k_sum(text)", q("SELECT SUM(T) FROM \"B.NOTA\""), q("SELECT k_sum(T) FROM \"B.NOTA\""), rows);
    perCall("k_avg(double)", q("SELECT AVG(A) FROM \"B.NOTA\""), q("SELECT k_avg(A) FROM \"B.NOTA\""), rows);
    perCall("k_sum(double) GROUP BY (1000 groups)", q("SELECT MAX(S) FROM (SELECT SUM(A) S FROM \"B.NOTA\" GROUP BY G)"),
            q("SELECT MAX(S) FROM (SELECT k_sum(A) S FROM \"B.NOTA\" GROUP BY G)"), rows);
    // Nine preceding rows plus the current one make the frame of ten. As it moves, a row leaves
    // for each one that enters, so this also measures taking values out of the sum. The outer MAX
    // uses every window result but returns one row.
    perCall("k_sum(double) moving window of 10 rows",
            q("SELECT MAX(S) FROM (SELECT SUM(A) OVER (ORDER BY SEQ ROWS 9 PRECEDING) S FROM \"B.NOTA\")"),
            q("SELECT MAX(S) FROM (SELECT k_sum(A) OVER (ORDER BY SEQ ROWS 9 PRECEDING) S FROM \"B.NOTA\")"), rows);
    perCall("k_to_char(double)", q("SELECT COUNT(CAST(A AS TEXT)) FROM \"B.NOTA\""),
            q("SELECT COUNT(k_to_char(A)) FROM \"B.NOTA\""), rows);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const bool functionsOnly = argc > 2 && QByteArray(argv[2]) == "functions";
    g_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    g_db.setDatabaseName(QStringLiteral(":memory:"));
    if (!g_db.open())
        return 1;
    OracleEngine::install(g_db);
    QSqlQuery q(g_db);
    // The quoted name is a single SQLite identifier with a dot inside it. Native statements have
    // to quote it, while engine statements write B.NOTA unquoted.
    q.exec(QStringLiteral("CREATE TABLE \"B.NOTA\"(SEQ INTEGER PRIMARY KEY, G INTEGER, A NUMERIC, B NUMERIC, T TEXT, W TEXT)"));
    q.exec(QStringLiteral("CREATE TABLE \"B.PROP\"(ID INTEGER PRIMARY KEY, UF TEXT)"));
    // One transaction spans the loading of both tables, up to the COMMIT below, which avoids a
    // commit per inserted row.
    q.exec(QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("INSERT INTO \"B.NOTA\" VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        // Binding is by position, so these six calls must stay in the column order of the table.
        q.addBindValue(i);
        // Values 0 to 999 give the 1000 groups, and each matches exactly one ID in B.PROP.
        q.addBindValue(i % 1000);
        q.addBindValue(double(i % 997 + 1) / 100.0); // the double nearest to the decimal
        q.addBindValue(double(i % 13 - 6) / 10.0);
        // Padded to two decimals: i = 5003 gives "4.03".
        q.addBindValue(QStringLiteral("%1.%2").arg(i % 4999).arg(i % 100, 2, 10, QLatin1Char('0')));
        // Without its point, the text ending in .07 is 9223372036854775807, the largest signed
        // 64-bit integer; endings from .08 to .99 go beyond it.
        q.addBindValue(QStringLiteral("92233720368547758.%1").arg(i % 100, 2, 10, QLatin1Char('0')));
        q.exec();
    }
    QSqlQuery p(g_db);
    p.prepare(QStringLiteral("INSERT INTO \"B.PROP\" VALUES (?, ?)"));
    for (int i = 0; i < 1000; ++i) {
        p.addBindValue(i);
        // Odd IDs get SP, so the scalar subquery comparison counts the rows with odd G, 500000 of
        // the default 1000000.
        p.addBindValue(i % 2 ? QStringLiteral("SP") : QStringLiteral("MG"));
        p.exec();
    }
    q.exec(QStringLiteral("COMMIT"));
    // Placed after both tables exist and before the first statement is given to the engine.
    OracleEngine::reloadCatalogue(g_db);
    std::printf("rows: %d\n", rows);
    if (functionsOnly) {
        functionCalls(rows);
        return 0;
    }

    compare("SUM over all rows", QStringLiteral("SELECT SUM(A) FROM \"B.NOTA\""),
            QStringLiteral("SELECT SUM(A) FROM B.NOTA"));
    compare("a + b per row (summed)", QStringLiteral("SELECT SUM(A + B) FROM \"B.NOTA\""),
            QStringLiteral("SELECT SUM(A + B) FROM B.NOTA"));
    compare("a + b per row in WHERE", QStringLiteral("SELECT COUNT(*) FROM \"B.NOTA\" WHERE A + B > 5"),
            QStringLiteral("SELECT COUNT(*) FROM B.NOTA WHERE A + B > 5"));
    // The printed value is the G of the last group returned, not a sum, since the timers keep only
    // the first column.
    compare("GROUP BY with SUM, NVL, HAVING",
            QStringLiteral("SELECT G, SUM(IFNULL(A,0)) FROM \"B.NOTA\" GROUP BY G HAVING SUM(B) <> 0"),
            QStringLiteral("SELECT G, SUM(NVL(A,0)) FROM B.NOTA GROUP BY G HAVING SUM(B) <> 0"));
    compare("analytic SUM OVER (PARTITION BY)",
            QStringLiteral("SELECT MAX(S) FROM (SELECT SUM(A) OVER (PARTITION BY G) S FROM \"B.NOTA\")"),
            QStringLiteral("SELECT MAX(S) FROM (SELECT SUM(A) OVER (PARTITION BY G) S FROM B.NOTA)"));
    compare("scalar subquery per row (single-row guard)",
            QStringLiteral("SELECT COUNT(*) FROM (SELECT (SELECT P.UF FROM \"B.PROP\" P WHERE P.ID = N.G) U"
                           " FROM \"B.NOTA\" N) WHERE U = 'SP'"),
            QStringLiteral("SELECT COUNT(*) FROM (SELECT (SELECT P.UF FROM B.PROP P WHERE P.ID = N.G) U"
                           " FROM B.NOTA N) WHERE U = 'SP'"));
    // The native side only casts to an integer, so the ratio includes the cost of formatting text.
    // With the default rows both count ten distinct values, 0 to 9.
    compare("TO_CHAR/TRUNC per row",
            QStringLiteral("SELECT COUNT(DISTINCT CAST(A AS INTEGER)) FROM \"B.NOTA\""),
            QStringLiteral("SELECT COUNT(DISTINCT TO_CHAR(TRUNC(A), 'FM9999')) FROM B.NOTA"));

    // Translation: first time against the cache.
    const QString big = QStringLiteral(
        "SELECT N.G, NVL(SUM(N.A),0) X, DECODE(N.G, NULL, 0, 1) D, TO_CHAR(TRUNC(N.A),'9999') C"
        " FROM B.NOTA N, B.PROP P WHERE N.G = P.ID (+) AND P.UF (+) = 'SP' AND N.SEQ IN (SELECT SEQ FROM B.NOTA"
        " WHERE SEQ < :X) GROUP BY N.G, DECODE(N.G, NULL, 0, 1), TO_CHAR(TRUNC(N.A),'9999') ORDER BY 1");
    QElapsedTimer t;
    const int loops = 2000;
    t.start();
    // The numbered trailing comment makes each text different, so no pass can reuse an earlier
    // translation. The statement is only translated, never run, which is why :X needs no value.
    for (int i = 0; i < loops; ++i)
        OracleEngine::translate(g_db, big + QStringLiteral(" /* %1 */").arg(i));
    const double first = double(t.nsecsElapsed()) / loops / 1000.0;
    t.start();
    // The bare text has not been translated before, so the first of these 2000 passes is still a
    // full one: at 400 us it would add 0.2 us to the average.
    for (int i = 0; i < loops; ++i)
        OracleEngine::translate(g_db, big);
    const double cached = double(t.nsecsElapsed()) / loops / 1000.0;
    std::printf("translation of a report-like statement: %.1f us first time, %.2f us cached (ratio %.0f)\n", first,
                cached, first / cached);
    functionCalls(rows);
    return 0;
}
