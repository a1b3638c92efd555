// The engine's exact decimals and the SQLite functions built on them. Amounts
// are computed on 64-bit mantissas while they fit and on 128 bits beyond, so
// the cases sit on those edges: mantissas near 2^63, scales that push an
// operand over, sums that cross and come back, halves, zeros and overflow.
// Every expected value is the exact decimal result, given back to SQLite as
// an integer when every input was whole, else as the nearest double.

#include "platform/db/engine/runtime/sqlite/decimal.h"
#include "platform/db/engine/runtime/sqlite/sqlfunctions.h"

#include <QRandomGenerator>
#include <QtTest>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

using karvo::sql::detail::Decimal;

namespace {

// Stops the run on bad input, since a value that cannot be parsed here is a mistake in the test's
// own table and not a result to compare.
Decimal dec(const char *text)
{
    Decimal d;
    if (!Decimal::parse(QByteArray(text), d))
        qFatal("not a decimal in the test table: %s", text);
    return d;
}

// The reading of a double that the engine promises: its shortest round-trip
// text (false when that text is out of the decimal range).
bool shortestOf(double x, Decimal &d)
{
    // The shortest text of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 64 always suffice and the error code needs no check. to_chars writes no terminating zero,
    // which is why parse gets an end pointer.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    return Decimal::parse(buf, res.ptr, d);
}

// One SQLite connection with the engine's functions and nothing else.
class Connection {
public:
    // Each ":memory:" database is private to its connection, so tables made by one test row are
    // unknown to the next.
    Connection()
    {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK)
            qFatal("cannot open an in-memory database");
        karvo::sql::detail::registerFunctions(m_db, nullptr, nullptr);
    }
    // sqlite3_close refuses to close while a statement is still open, so column() has to finalize
    // each statement it prepared. Copying is disabled because two objects would close the same
    // handle.
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // SQLite allocates the message and expects it back through sqlite3_free, so the text
            // is copied before it is released and printed.
            const QByteArray text(error ? error : "?");
            sqlite3_free(error);
            qFatal("fixture statement failed: %s", text.constData());
        }
    }

    // Every value of the first column, each as "int:N", "real:X" (the
    // double's shortest text, "-0" kept), "null" or "error:MESSAGE".
    QStringList column(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        // When preparing fails SQLite leaves stmt null, so there is nothing to finalize on this
        // early return.
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            return {QStringLiteral("error:") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        QStringList out;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << cell(stmt);
        // An error raised while rows are being read becomes the last entry, after the rows already
        // delivered. Its text is fetched before finalize because it belongs to the connection's
        // most recent call.
        if (rc != SQLITE_DONE)
            out << QStringLiteral("error:") + QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        return out;
    }

private:
    // The prefix makes the storage type part of the comparison: "int:2" and "real:2" are different
    // results, although SQL would treat the values as equal.
    static QString cell(sqlite3_stmt *stmt)
    {
        switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_NULL:
            return QStringLiteral("null");
        case SQLITE_INTEGER:
            return QStringLiteral("int:%1").arg(sqlite3_column_int64(stmt, 0));
        case SQLITE_FLOAT: {
            char buf[64];
            const auto res = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(stmt, 0));
            return QStringLiteral("real:") + QString::fromLatin1(buf, int(res.ptr - buf));
        }
        default:
            return QStringLiteral("text:") + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
    }

    sqlite3 *m_db = nullptr;
};

// "real:X" with X the shortest text of the double nearest to `exact`.
QString nearest(const char *exact)
{
    // strtod gives the nearest double and the formatting matches that of cell(), so equal strings
    // mean equal doubles. nearest("0.3") is "real:0.3", while plain floating-point 0.1 + 0.2 would
    // show as "real:0.30000000000000004".
    const double d = std::strtod(exact, nullptr);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return QStringLiteral("real:") + QString::fromLatin1(buf, int(res.ptr - buf));
}

} // namespace

class TestDecimal : public QObject {
    Q_OBJECT

private slots:
    // A double is read as the decimal of its shortest round-trip text: the
    // same mantissa and scale for amounts with few decimals (read without
    // text) and for every other double (read through its text).
    void doublesReadAsTheirShortestText()
    {
        // The fixed values cover known trouble spots: 0.30000000000000004 is what 0.1 + 0.2 gives
        // in binary, 0.49999999999999994 is the largest double below one half, 5e-324 the smallest
        // positive one, and 4503599627370495.5 lies just under 2^52, where doubles stop having
        // halves.
        QList<double> values{0.1,  0.2,  0.3,      -0.3,     1.005,  2.675, 123456789012.34, 0.30000000000000004,
                             1e-5, 1e-7, 1.5e-20,  5e-324,   1e-300, 1e300, 0.49999999999999994, 4503599627370495.5,
                             9e15, 9.5e15, 1e15 - 0.5, 999999999999999.9, 99999999999999.99, 0.123456789012345,
                             0.1234567890123456, -0.0, 0.0, 1e22, 1e23, 2e-15};
        // Decimals of 1 to 17 digits at 0 to 20 places, their neighbouring
        // doubles, and arbitrary bit patterns.
        QRandomGenerator rng(20251215);
        for (int i = 0; i < 20000; ++i) {
            const int digits = 1 + int(rng.bounded(17));
            const int places = int(rng.bounded(21));
            // The remainder keeps m below 10^digits; shorter numbers occur too. With m = 12345 and
            // places = 2 the text becomes "12345e-2", which strtod reads as 123.45.
            const quint64 m = rng.generate64() % quint64(std::pow(10.0, digits));
            char text[64];
            std::snprintf(text, sizeof text, "%s%llue-%d", rng.bounded(2) ? "-" : "", (unsigned long long)m, places);
            const double d = std::strtod(text, nullptr);
            // The neighbours one step up and down usually need 16 or 17 digits in their shortest
            // text, so they test that a double close to a simple amount is not mistaken for it.
            values << d << std::nextafter(d, 1e308) << std::nextafter(d, -1e308);
            double bits;
            const quint64 pattern = rng.generate64();
            // The bits are copied with memcpy because reading a quint64 through a double pointer
            // is undefined behaviour. Patterns that give infinity or NaN are skipped here and
            // tested at the end.
            std::memcpy(&bits, &pattern, sizeof bits);
            if (std::isfinite(bits))
                values << bits;
        }
        int inRange = 0;
        for (const double d : values) {
            Decimal got, want;
            const bool ok = Decimal::fromDouble(d, got);
            // Both readings must first agree on whether the value is in range at all. Only then
            // are there two decimals to compare.
            if (ok != shortestOf(d, want))
                QFAIL(qPrintable(QStringLiteral("%1: read %2").arg(d, 0, 'g', 17).arg(ok ? "in range" : "out of range")));
            if (!ok)
                continue;
            ++inRange;
            // Mantissa and scale are compared separately, which is stricter than comparing values:
            // 5 at scale 1 and 50 at scale 2 both mean 0.5 but would fail here.
            if (got.m != want.m || got.scale != want.scale)
                QFAIL(qPrintable(QStringLiteral("%1: read as %2 (scale %3), its text is %4 (scale %5)")
                                     .arg(d, 0, 'g', 17)
                                     .arg(got.toOracleText())
                                     .arg(got.scale)
                                     .arg(want.toOracleText())
                                     .arg(want.scale)));
        }
        // Guards against an empty success: if both readings refused nearly everything, the loop
        // would find no difference. Each round adds three amounts and at most one arbitrary
        // pattern, so well over half should count.
        QVERIFY(inRange > values.size() / 2); // the generated values mostly are amounts
        Decimal none;
        QVERIFY(!Decimal::fromDouble(std::nan(""), none));
        QVERIFY(!Decimal::fromDouble(INFINITY, none));
    }

    void arithmetic_data()
    {
        QTest::addColumn<char>("op");
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<QString>("expected"); // the Oracle text, or "overflow"
        const auto row = [](const char *name, char op, const char *a, const char *b, const char *expected) {
            QTest::newRow(name) << op << QByteArray(a) << QByteArray(b) << QString::fromLatin1(expected);
        };
        row("cents", '+', "0.1", "0.2", ".3");
        row("to zero at a scale", '-', "0.50", "0.5", "0");
        // 9223372036854775807 is 2^63 - 1, the largest 64-bit mantissa. These rows step over that
        // edge in both directions, and the third one comes back from a 128-bit operand.
        row("int64 max plus one", '+', "9223372036854775807", "1", "9223372036854775808");
        row("int64 min minus one", '-', "-9223372036854775808", "1", "-9223372036854775809");
        row("back inside int64", '-', "9223372036854775808", "1", "9223372036854775807");
        // The first operand is 9223372036854775807 at scale 1. To meet scale 2 it is multiplied by
        // ten, giving 92233720368547758070, which no longer fits 64 bits. In the next row the
        // aligned mantissas differ by just 1, hence .01.
        row("aligning overflows 64 bits", '+', "922337203685477580.7", "0.01", "922337203685477580.71");
        row("aligning overflows, difference small", '-', "922337203685477580.7", "922337203685477580.69", ".01");
        // Here the alignment fits and the addition does not: 9223372036854775807 + 30 at scale 2
        // passes 2^63 - 1.
        row("sum leaves 64 bits", '+', "92233720368547758.07", "0.3", "92233720368547758.37");
        // 3037000499 is the largest whole number whose square stays below 2^63; the next row uses
        // its successor.
        row("product just inside int64", '*', "3037000499", "3037000499", "9223372030926249001");
        row("product just over int64", '*', "3037000500", "3037000500", "9223372037000250000");
        row("negated int64 min", '*', "-9223372036854775808", "-1", "9223372036854775808");
        row("product of scales", '*', "1.1", "1.1", "1.21");
        // The product is close to 10^40, while a signed 128-bit number ends near 1.7 * 10^38. The
        // sum in the next row, about 2 * 10^38, goes over as well although each operand fits.
        row("product past 128 bits", '*', "99999999999999999999", "99999999999999999999", "overflow");
        row("sum past 128 bits", '+', "99999999999999999999999999999999999999", "99999999999999999999999999999999999999",
            "overflow");
        // Bringing 1 to scale 80 would need a mantissa of 10^80, so the operation is refused
        // instead of dropping the small operand.
        row("scales too far apart", '+', "1e-80", "1", "overflow");
        // The expected texts are kept in named arrays so that the pointers from constData() stay
        // valid during the calls. A third has 36 decimals, and 1 / 0.30 has 34.
        const QByteArray threes36 = "." + QByteArray(36, '3'), threes34 = "3." + QByteArray(34, '3');
        row("third", '/', "1", "3", threes36.constData());
        row("exact quotient", '/', "10", "4", "2.5");
        row("quotient of scaled", '/', "0.5", "0.25", "2");
        row("negative quotient", '/', "-1", "8", "-.125");
        // A dividend of 19 digits still gets 18 decimals here. The next row has one digit less and
        // divides evenly, so no decimals remain.
        row("dividend of 19 digits", '/', "1000000000000000000", "3", "333333333333333333.333333333333333333");
        row("dividend of 18 digits", '/', "999999999999999999", "3", "333333333333333333");
        // The quotient's digits follow the divisor's mantissa (3 against 30).
        row("divisor with trailing zeros", '/', "1", "0.30", threes34.constData());
    }

    void arithmetic()
    {
        QFETCH(char, op);
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(QString, expected);
        Decimal x, y, r;
        QVERIFY(Decimal::parse(a, x));
        QVERIFY(Decimal::parse(b, y));
        bool ok = false;
        switch (op) {
        case '+':
            ok = Decimal::add(x, y, r);
            break;
        case '-':
            ok = Decimal::sub(x, y, r);
            break;
        case '*':
            ok = Decimal::mul(x, y, r);
            break;
        default:
            ok = Decimal::div(x, y, r);
            break;
        }
        // An operation reports overflow by returning false, and r is then not read. The word
        // "overflow" stands in for that case, so one column can describe both outcomes.
        QCOMPARE(ok ? r.toOracleText() : QStringLiteral("overflow"), expected);
        // Zero must come back at scale 0 however it arose: 0.50 - 0.5 is worked out at scale 2 but
        // may not keep that scale.
        if (ok && r.isZero())
            QCOMPARE(r.scale, 0);
    }

    void comparison()
    {
        // Aligning the scales takes the first number past 64 bits, so the comparison has to be
        // carried on with wider arithmetic to stay exact.
        QCOMPARE(Decimal::compare(dec("9223372036854775807"), dec("922337203685477580.8")), 1);
        QCOMPARE(Decimal::compare(dec("922337203685477580.7"), dec("922337203685477580.71")), -1);
        QCOMPARE(Decimal::compare(dec("0.1"), dec("0.10")), 0);
        QCOMPARE(Decimal::compare(dec("-0.01"), dec("0")), -1);
        QCOMPARE(Decimal::compare(dec("-9223372036854775808"), dec("-9223372036854775807")), -1);
        // -2 is a result of its own. Code that merely tests for less than zero would take it to
        // mean "smaller".
        QCOMPARE(Decimal::compare(dec("1e-80"), dec("1")), -2); // not comparable in 38 digits
    }

    void rounding_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *value, int digits, bool truncate, const char *expected) {
            // The row name is built from value, mode and digits, so that the same value can appear
            // several times, as 0.125 does, and still be told apart in the output.
            QTest::addRow("%s %s %d", value, truncate ? "trunc" : "round", digits)
                << QByteArray(value) << digits << truncate << QString::fromLatin1(expected);
        };
        row("0.125", 2, false, ".13");
        row("-0.125", 2, false, "-.13");
        row("0.125", 2, true, ".12");
        row("-0.129", 2, true, "-.12");
        row("0.4", 0, false, "0");
        row("-0.5", 0, false, "-1");
        // The mantissa is 9223372036854775805 at scale 3. Adding half a unit of the last kept
        // place, 5, gives 9223372036854775810, which is over the 64-bit limit of ...807. The row
        // below checks the negative side.
        row("9223372036854775.805", 2, false, "9223372036854775.81");
        row("-9223372036854775.805", 2, false, "-9223372036854775.81");
        // This mantissa needs 128 bits from the start. The two rows differ in the digit that is
        // dropped: 5 rounds away from zero, 4 does not.
        row("92233720368547758.075", 2, false, "92233720368547758.08");
        row("-92233720368547758.074", 2, false, "-92233720368547758.07");
        // Negative digits count places to the left of the point, so -2 rounds to hundreds: 1250
        // lies halfway and goes to 1300, while -1249 goes to -1200.
        row("1250", -2, false, "1300");
        row("-1249", -2, false, "-1200");
        row("1299", -2, true, "1200");
        row("9223372036854775807", -1, false, "9223372036854775810");
        // Asking for more places than the value has leaves it as it is; no zeros are added.
        row("1.5", 5, false, "1.5");
        // Forty digits have to be dropped, and 10^40 does not fit 128 bits, so the result cannot
        // come from an ordinary division by that power.
        row("0.0000000000000000000000000000000000000001", 0, false, "0");
    }

    void rounding()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, digits);
        QFETCH(bool, truncate);
        QFETCH(QString, expected);
        const Decimal r = dec(value.constData()).rounded(digits, truncate);
        QCOMPARE(r.toOracleText(), expected);
        if (r.isZero())
            QCOMPARE(r.scale, 0);
    }

    // Text the way the host prints a number, and the nearest double of it.
    void textAndDouble_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *value, const char *text) {
            QTest::newRow(value) << QByteArray(value) << QString::fromLatin1(text);
        };
        row("0.50", ".5");
        row("-0.5", "-.5");
        row("100.00", "100");
        row("-100", "-100");
        // A minus sign on a zero is not kept, and neither are its decimals.
        row("-0.000", "0");
        row("1e-20", ".00000000000000000001");
        row("123456789012.34", "123456789012.34");
        row("-9223372036854775808", "-9223372036854775808");
        row("9223372036854775808", "9223372036854775808");
        row("-12345678901234567890.123456789012345678", "-12345678901234567890.123456789012345678");
        row("9007199254740993", "9007199254740993");
        row("0.1234567890123456789012345", ".1234567890123456789012345");
    }

    void textAndDouble()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        const Decimal d = dec(value.constData());
        QCOMPARE(d.toOracleText(), text);
        const double want = std::strtod(value.constData(), nullptr);
        // The comparison is exact on purpose: one unit off in the last place is a failure. The
        // sign of a zero is not covered, since -0.0 == 0.0 holds.
        QVERIFY2(d.toDouble() == want, qPrintable(QString::number(d.toDouble(), 'g', 17)));
    }

    // The functions as SQLite sees them: value and type, NULLs and errors.
    void functions_data()
    {
        QTest::addColumn<QByteArray>("expr");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *expr, const QString &expected) {
            // The SQL expression doubles as the row name, so a failing row shows at once what was
            // evaluated.
            QTest::newRow(expr) << QByteArray(expr) << expected;
        };
        const auto lit = [](const char *s) { return QString::fromLatin1(s); };
        // NULL in, NULL out.
        row("k_add(NULL, 1)", lit("null"));
        row("k_mul(1.5, NULL)", lit("null"));
        // NULL is dealt with before the divisor is looked at, so this gives NULL and not the
        // division error.
        row("k_div(NULL, 0)", lit("null"));
        row("k_neg(NULL)", lit("null"));
        row("k_round(NULL, 2)", lit("null"));
        row("k_round(1.5, NULL)", lit("null"));
        // Decimal results of doubles: the nearest double of the exact result.
        row("k_add(0.1, 0.2)", nearest("0.3"));
        row("k_mul(0.1, 3)", nearest("0.3"));
        row("k_sub(123456789012.34, 123456789012.33)", nearest("0.01"));
        // The result is the difference of the two shortest texts, 4e-17. Subtracting the doubles
        // directly would give about 5.55e-17.
        row("k_sub(0.30000000000000004, 0.3)", nearest("4e-17"));
        row("k_add(1.5e-20, 1.5e-20)", nearest("3e-20"));
        row("k_div(1, 3)", nearest("0.333333333333333333333333333333333333"));
        // Binary division of these doubles gives 2.9999999999999996. The result is exactly 3 but
        // stays real because the inputs were not whole, whereas 6 / 3 below gives an integer.
        row("k_div(0.3, 0.1)", lit("real:3"));
        row("k_div(7, 2)", lit("real:3.5"));
        row("k_div(6, 3)", lit("int:2"));
        // Whole inputs give whole results as integers while they fit 64 bits.
        row("k_add(9223372036854775807, 0)", lit("int:9223372036854775807"));
        row("k_add(9223372036854775807, 1)", nearest("9223372036854775808"));
        row("k_sub(-9223372036854775808, 1)", nearest("-9223372036854775809"));
        row("k_mul(3037000499, 3037000499)", lit("int:9223372030926249001"));
        row("k_mul(3037000500, 3037000500)", nearest("9223372037000250000"));
        row("k_neg(-9223372036854775808)", nearest("9223372036854775808"));
        row("k_div(-9223372036854775808, -1)", nearest("9223372036854775808"));
        // Text that holds a whole number counts as a whole input and can give an integer. One step
        // further, in the next row, the sum no longer fits 64 bits and becomes a real.
        row("k_add('9223372036854775806', '1')", lit("int:9223372036854775807"));
        row("k_add('9223372036854775807', '1')", nearest("9223372036854775808"));
        // Both operands are 2^62 in size, so the difference is 2^63, one more than an integer can
        // hold.
        row("k_sub('4611686018427387904', '-4611686018427387904')", nearest("9223372036854775808"));
        row("k_sub('922337203685477580.7', '922337203685477580.69')", nearest("0.01"));
        row("k_sub('92233720368547758.07', '92233720368547758.0699')", nearest("0.0001"));
        // Rounding: halves away from zero, on the decimal the double stands for.
        row("k_round(2.5)", lit("real:3"));
        row("k_round(-2.5)", lit("real:-3"));
        row("k_round(0.125, 2)", nearest("0.13"));
        row("k_round(-0.125, 2)", nearest("-0.13"));
        // The double written 1.005 is in truth slightly below it, and binary rounding would give
        // 1.0. Working on the shortest text makes it a real half, which goes up to 1.01; 2.675
        // behaves the same way.
        row("k_round(1.005, 2)", nearest("1.01"));
        row("k_round(2.675, 2)", nearest("2.68"));
        // Adding 0.5 and cutting off the fraction would give 1 here, because the floating-point
        // sum rounds up to 1.
        row("k_round(0.49999999999999994)", lit("real:0"));
        row("k_trunc(-1.999, 2)", nearest("-1.99"));
        row("k_round(1250, -2)", lit("int:1300"));
        row("k_round(-1250, -2)", lit("int:-1300"));
        row("k_trunc(1299, -2)", lit("int:1200"));
        row("k_round('9223372036854775804', -1)", lit("int:9223372036854775800"));
        row("k_round('9223372036854775807', -1)", nearest("9223372036854775810"));
        row("k_round('-9223372036854775808', -1)", nearest("-9223372036854775810"));
        // Zero is never negative.
        row("k_neg(0.0)", lit("real:0"));
        // In floating point this product is -0, and cell() would show it as "real:-0", so the row
        // does detect a wrong sign.
        row("k_mul(-1, 0.0)", lit("real:0"));
        row("k_sub(0.1, 0.1)", lit("real:0"));
        row("k_round(-0.4)", lit("real:0"));
        row("k_neg(0)", lit("int:0"));
        row("k_neg('-0')", lit("int:0"));
        // Outside the decimal range: floating point.
        row("k_add(1e300, 1)", lit("real:1e+300"));
        row("k_mul(1e300, 1e300)", lit("real:inf"));
        // Conversions and text.
        row("k_mod(5.5, 2)", nearest("1.5"));
        // The remainder takes the sign of the dividend: -7 = -2 * 3 - 1.
        row("k_mod(-7, 3)", lit("int:-1"));
        row("k_to_number('12.50')", lit("real:12.5"));
        row("k_to_number('100')", lit("int:100"));
        // This function reads a comma as the decimal separator.
        row("k_impl_number('5102,1')", nearest("5102.1"));
        row("k_to_char(0.5)", lit("text:.5"));
        row("k_to_char(-0.5)", lit("text:-.5"));
        row("k_to_char(1e-20)", lit("text:.00000000000000000001"));
        row("k_to_char(123456789012.34)", lit("text:123456789012.34"));
        // Numbers are joined in the same form that k_to_char gives, so 0.1 contributes ".1"
        // without a leading zero.
        row("k_concat('x', 0.1, -7)", lit("text:x.1-7"));
        // Errors.
        row("k_div(1, 0)", lit("error:ORA-01476: divisor is equal to zero"));
        row("k_div(1.5, 0.0)", lit("error:ORA-01476: divisor is equal to zero"));
        row("k_add('abc', 1)", lit("error:ORA-01722: invalid number"));
        row("k_neg('x')", lit("error:ORA-01722: invalid number"));
        row("k_round('1.2.3')", lit("error:ORA-01722: invalid number"));
    }

    void functions()
    {
        QFETCH(QByteArray, expr);
        QFETCH(QString, expected);
        Connection c;
        // The expected list has one entry, so an extra row or an error added after a value would
        // fail as well.
        QCOMPARE(c.column("SELECT " + expr), QStringList{expected});
    }

    // Sums and averages over a column of values, as aggregates.
    void aggregates_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("avg");
        const auto lit = [](const char *s) { return QString::fromLatin1(s); };
        QTest::newRow("no rows") << QByteArray() << lit("null") << lit("null");
        QTest::newRow("only nulls") << QByteArray("(NULL),(NULL)") << lit("null") << lit("null");
        // Adding the double 0.1 ten times gives 0.9999999999999999. The exact sum is 1, and it
        // stays real because the inputs were real.
        QTest::newRow("cents ten times") << QByteArray("(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1)")
                                         << lit("real:1") << nearest("0.1");
        // The running sum passes 2^63 after the second value and ends at 9223372036854775806. The
        // NULL is not counted, so the average divides by 3 and is the whole number
        // 3074457345618258602.
        QTest::newRow("over int64 and back") << QByteArray("(9223372036854775807),(1),(NULL),(-2)")
                                             << lit("int:9223372036854775806") << lit("int:3074457345618258602");
        QTest::newRow("whole average that is not whole") << QByteArray("(1),(2)") << lit("int:3") << lit("real:1.5");
        QTest::newRow("cents past 64 bits") << QByteArray("(0.01),(92233720368547758),(1)")
                                            << nearest("92233720368547759.01") << nearest("30744573456182586.33666666666666666");
        // The exact total does not fit the 128-bit mantissa. An aggregate then goes on with an
        // approximate value, where a plain Decimal::add would report overflow.
        QTest::newRow("past 128 bits")
            << QByteArray("('99999999999999999999999999999999999999'),('99999999999999999999999999999999999999')")
            << nearest("2e38") << nearest("1e38");
        QTest::newRow("text that is no number") << QByteArray("(1),('x')") << lit("error:ORA-01722: invalid number")
                                                << lit("error:ORA-01722: invalid number");
    }

    void aggregates()
    {
        QFETCH(QByteArray, values);
        QFETCH(QString, sum);
        QFETCH(QString, avg);
        Connection c;
        // The column has no declared type, so SQLite stores each value as it was written: quoted
        // numbers stay text and whole numbers stay integers.
        c.exec("CREATE TABLE t(v)");
        // For the "no rows" case the insert is left out, since VALUES with nothing after it is a
        // syntax error.
        if (!values.isEmpty())
            c.exec(QByteArray("INSERT INTO t VALUES " + values).constData());
        QCOMPARE(c.column("SELECT k_sum(v) FROM t"), QStringList{sum});
        QCOMPARE(c.column("SELECT k_avg(v) FROM t"), QStringList{avg});
    }

    // A moving window adds the row that enters and takes out the one that
    // leaves: the sum crosses 2^63 and comes back, turns fractional, and once
    // it overflowed 128 bits stays approximate.
    void movingWindow()
    {
        Connection c;
        c.exec("CREATE TABLE t(i INTEGER PRIMARY KEY, v)");
        // The keys are assigned in insertion order, 1 to 9, and ORDER BY i relies on that for the
        // sequence of the windows.
        c.exec("INSERT INTO t(v) VALUES (9223372036854775807), (1), (-5), (NULL), (0.1), (0.2),"
               " ('99999999999999999999999999999999999999'), ('99999999999999999999999999999999999999'), (1)");
        // The frame holds the current row and the one before it, so from the third row on each
        // step also removes a value. At row 3 the 9223372036854775807 leaves and 1 - 5 = -4
        // remains, again an integer after the real result of row 2.
        const QStringList sums = c.column("SELECT k_sum(v) OVER (ORDER BY i ROWS 1 PRECEDING) FROM t ORDER BY i");
        const QStringList expected{
            QStringLiteral("int:9223372036854775807"),
            nearest("9223372036854775808"),
            QStringLiteral("int:-4"),
            QStringLiteral("int:-5"),
            nearest("0.1"),
            nearest("0.3"),
            nearest("99999999999999999999999999999999999999.2"), // beyond 38 digits: approximate
            nearest("2e38"),
            nearest("1e38"),
        };
        QCOMPARE(sums, expected);
        // Only the first six rows are compared, before the 38-digit values enter. In row 2 the sum
        // 2^63 is too big for an integer, but its half, 2^62, is not. In row 4 the NULL is not
        // counted, so -5 is divided by 1.
        const QStringList avgs = c.column("SELECT k_avg(v) OVER (ORDER BY i ROWS 1 PRECEDING) FROM t ORDER BY i LIMIT 6");
        const QStringList expectedAvg{QStringLiteral("int:9223372036854775807"),
                                      QStringLiteral("int:4611686018427387904"),
                                      QStringLiteral("int:-2"), QStringLiteral("int:-5"), nearest("0.1"),
                                      nearest("0.15")};
        QCOMPARE(avgs, expectedAvg);
    }
};

// Nothing here needs a window, so the test runs with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
