/*
 * Gives a SQLite connection the arithmetic, aggregates, text, conversion and date functions of
 * Oracle's dialect, under names starting with k_. A typical function reads its arguments through
 * valueDate, valueNumber or valueText, works on DateTime, Decimal or QString, and answers through
 * one of the result helpers or with an Oracle error text. Dates have no storage type of their own,
 * so functions that take both dates and numbers try the date reading first. Numbers are worked in
 * exact decimals as long as they fit and in floating point beyond that. Aggregates keep their
 * running state in memory owned by SQLite, and registerFunctions binds everything to the
 * connection.
 */
#include "platform/db/engine/runtime/sqlite/sqlfunctions.h"

#include "platform/db/engine/runtime/sqlite/decimal.h"
#include "platform/db/engine/runtime/sqlite/oracleformat.h"
#include "platform/db/engine/runtime/sqlite/sqlitecallback.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <sqlite3.h>

namespace karvo::sql::detail {

namespace {

// ---------------------------------------------------------------- helpers

void resultError(sqlite3_context *ctx, const QString &text)
{
    // SQLite copies the message, so the local buffer may end with this function.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

void invalidNumber(sqlite3_context *ctx) { resultError(ctx, QStringLiteral("ORA-01722: invalid number")); }

void tooLong(sqlite3_context *ctx)
{
    resultError(ctx, QStringLiteral("ORA-01489: result of string concatenation is too long"));
}

void yearOutOfRange(sqlite3_context *ctx) { resultError(ctx, QString::fromLatin1(kYearOutOfRange)); }

// Whether a value's text is longer than the limit, told from its size alone:
// one UTF-16 unit of the text takes at most three bytes of UTF-8.
bool surelyTooLong(sqlite3_value *v)
{
    // The type is asked before the size, because asking a number for its bytes would turn it into
    // text. Numbers answer false: their text is always short.
    const int type = sqlite3_value_type(v);
    return (type == SQLITE_TEXT || type == SQLITE_BLOB) && sqlite3_value_bytes(v) / 3 > kMaxTextLength;
}

// Every text a built-in gives goes through here: none is longer than the limit.
void resultText(sqlite3_context *ctx, const QString &text)
{
    // Oracle knows no empty string, so an empty result becomes NULL. Callers rely on this: a trim
    // that removes everything or a replace that leaves nothing needs no test of its own.
    if (text.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    // The limit counts UTF-16 units, as QString does, not the bytes of the UTF-8 text sent below.
    if (text.size() > kMaxTextLength)
        return tooLong(ctx);
    // SQLITE_TRANSIENT makes SQLite take its own copy, which it must, since this buffer is gone on
    // return.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void resultDouble(sqlite3_context *ctx, double d)
{
    // Negative zero compares equal to 0.0, so the test catches it and the plain zero is returned
    // instead.
    sqlite3_result_double(ctx, d == 0.0 ? 0.0 : d); // never -0
}

// A decimal result: an integer when every input was one, else the nearest double.
void resultDecimal(sqlite3_context *ctx, const Decimal &d, bool integral)
{
    // `integral` is what the caller knows of the operands; toInt64 still decides whether the value
    // can be an integer. When it says no, the value goes out as a double, so a product of whole
    // numbers beyond 64 bits is given as a REAL instead of failing.
    int64_t i;
    if (integral && d.toInt64(i)) {
        sqlite3_result_int64(ctx, i);
        return;
    }
    resultDouble(ctx, d.toDouble());
}

void resultDate(sqlite3_context *ctx, const DateTime &t)
{
    const QByteArray iso = t.toIso();
    sqlite3_result_text(ctx, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
}

bool valueDate(sqlite3_value *v, DateTime &out)
{
    // A date is recognised by its shape alone: text '2024-01-31' counts as a date in arithmetic,
    // TO_CHAR and TRUNC. The type test comes first so that an integer is never converted to text
    // to look for one.
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return DateTime::parseIso(p, sqlite3_value_bytes(v), out);
}

// A numeric operand. `integral` tells whether it came as a whole number.
enum class NumState { Null, Ok, Float, Error };
// The state tells which fields may be read. Ok sets both `dec` and `dbl`; Float sets only `dbl`,
// for a double that Decimal refuses; Null and Error leave no usable number.
struct Num {
    NumState state = NumState::Null;
    Decimal dec;
    double dbl = 0;
    bool integral = false;
};

// Sorts an SQLite value into a Num without setting any error, so the caller chooses the error
// text. Blobs are an Error, as is text that Decimal cannot parse.
Num valueNumber(sqlite3_value *v)
{
    Num n;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return n;
    case SQLITE_INTEGER:
        n.state = NumState::Ok;
        n.dec = Decimal::fromInt(sqlite3_value_int64(v));
        n.dbl = double(sqlite3_value_int64(v));
        n.integral = true;
        return n;
    case SQLITE_FLOAT:
        // `integral` stays false even for 2.0, so REAL input gives REAL output: 2.0 + 1 is 3.0 and
        // not the integer 3.
        n.dbl = sqlite3_value_double(v);
        n.state = Decimal::fromDouble(n.dbl, n.dec) ? NumState::Ok : NumState::Float;
        return n;
    case SQLITE_TEXT: {
        const char *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
        // sqlite3_value_text gives null when memory runs out, which is then handled like
        // unreadable text.
        if (!text || !Decimal::parse(text, text + sqlite3_value_bytes(v), n.dec)) {
            n.state = NumState::Error;
            return n;
        }
        n.state = NumState::Ok;
        n.dbl = n.dec.toDouble();
        n.integral = n.dec.scale == 0;
        return n;
    }
    default:
        n.state = NumState::Error;
        return n;
    }
}

// The text of a value as the dialect converts it (numbers without ".0").
QString valueText(sqlite3_value *v, bool *isNull = nullptr)
{
    // NULL comes back as an empty string. Callers that must tell NULL from empty text pass
    // `isNull`; fnConcat does not, since a NULL operand simply adds nothing there.
    if (isNull)
        *isNull = false;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        if (isNull)
            *isNull = true;
        return QString();
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        Decimal d;
        const double x = sqlite3_value_double(v);
        if (Decimal::fromDouble(x, d))
            return d.toOracleText();
        // Reached when the double does not fit a Decimal; 17 significant digits are enough to
        // identify any double.
        return QString::number(x, 'g', 17);
    }
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// A whole number from a double, held at the ends of the range (a cast of a
// double out of range is undefined).
int64_t saturated(double v)
{
    // The bounds lie just inside the int64 limits (about 9.223e18), since the exact limit cannot
    // be held by a double without rounding up. A value such as 9.21e18 therefore already gives
    // INT64_MAX. NaN compares false with everything and so needs its own test.
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return int64_t(v);
}

bool intArg(sqlite3_context *ctx, sqlite3_value *v, int64_t &out)
{
    const Num n = valueNumber(v);
    if (n.state == NumState::Error) {
        invalidNumber(ctx);
        return false;
    }
    out = saturated(n.state == NumState::Ok ? n.dec.rounded(0, true).toDouble() : std::trunc(n.dbl));
    return true;
}

// --------------------------------------------------------------- arithmetic

enum class Op { Add, Sub, Mul, Div };

// Moves a date by a number of days that may have a fraction: 0.5 days are 43200 seconds, so noon
// follows midnight. The caller must have ruled out NumState::Error.
void shiftDate(sqlite3_context *ctx, const DateTime &t, const Num &days, bool negate)
{
    const double d = days.state == NumState::Ok ? days.dec.toDouble() : days.dbl;
    DateTime out;
    if (!DateTime::shifted(t, (negate ? -d : d) * 86400.0, out))
        return yearOutOfRange(ctx);
    resultDate(ctx, out);
}

// Tries the cheapest exact way first and falls through when it does not apply: 64-bit integers,
// then dates, then decimals, then doubles. NULL on either side makes the result NULL before
// anything else is looked at, even for a division by zero.
void arithmetic(sqlite3_context *ctx, sqlite3_value **argv, Op op)
{
    sqlite3_value *a = argv[0], *b = argv[1];
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        const int64_t x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
        int64_t r;
        // Each case returns only when the integer result is exact. On overflow, `break` leads on
        // to the decimal path, where the same operands are computed again with more room.
        switch (op) {
        case Op::Add:
            if (!__builtin_add_overflow(x, y, &r))
                return sqlite3_result_int64(ctx, r);
            break;
        case Op::Sub:
            if (!__builtin_sub_overflow(x, y, &r))
                return sqlite3_result_int64(ctx, r);
            break;
        case Op::Mul:
            if (!__builtin_mul_overflow(x, y, &r))
                return sqlite3_result_int64(ctx, r);
            break;
        case Op::Div:
            if (y == 0)
                return resultError(ctx, QStringLiteral("ORA-01476: divisor is equal to zero"));
            // INT64_MIN / -1 overflows and can stop the process, and so can the remainder, so -1
            // is tested before `%` and left to the decimal path. A division with a remainder goes
            // there as well: 7 / 2 has remainder 1 and becomes 3.5, while 6 / 2 returns 3 here.
            if (y != -1 && x % y == 0)
                return sqlite3_result_int64(ctx, x / y);
            break;
        }
    }
    // Dates: date + n, n + date, date - n, date - date.
    if (ta == SQLITE_TEXT || tb == SQLITE_TEXT) {
        DateTime da, db;
        const bool isDa = valueDate(a, da), isDb = valueDate(b, db);
        if (isDa || isDb) {
            // Two dates subtract to days. The difference is taken in whole seconds first: 36 hours
            // are 129600 / 86400 = 1.5 days.
            if (op == Op::Sub && isDa && isDb) {
                Decimal diff = Decimal::fromInt(da.toSeconds() - db.toSeconds()), days;
                Decimal::div(diff, Decimal::fromInt(86400), days);
                return resultDecimal(ctx, days, true);
            }
            // The other operand may be a number held as text; text that is neither a date nor a
            // number ends as ORA-01722.
            if ((op == Op::Add || op == Op::Sub) && isDa && !isDb) {
                const Num n = valueNumber(b);
                if (n.state == NumState::Error)
                    return invalidNumber(ctx);
                return shiftDate(ctx, da, n, op == Op::Sub);
            }
            if (op == Op::Add && isDb && !isDa) {
                const Num n = valueNumber(a);
                if (n.state == NumState::Error)
                    return invalidNumber(ctx);
                return shiftDate(ctx, db, n, false);
            }
            // What is left has no meaning for dates: date + date, number - date, and any product
            // or quotient with a date in it.
            return resultError(ctx, QStringLiteral("ORA-00932: inconsistent datatypes: expected NUMBER got DATE"));
        }
    }
    const Num x = valueNumber(a), y = valueNumber(b);
    if (x.state == NumState::Error || y.state == NumState::Error)
        return invalidNumber(ctx);
    // Numeric text counts as whole when its scale is 0, so '2' + 3 is still an integer.
    const bool integral = x.integral && y.integral;
    if (x.state == NumState::Ok && y.state == NumState::Ok) {
        Decimal r;
        bool ok = false;
        switch (op) {
        case Op::Add:
            ok = Decimal::add(x.dec, y.dec, r);
            break;
        case Op::Sub:
            ok = Decimal::sub(x.dec, y.dec, r);
            break;
        case Op::Mul:
            ok = Decimal::mul(x.dec, y.dec, r);
            break;
        case Op::Div:
            // Both checks for zero are needed: the integer path catches only two INTEGER operands,
            // this one also sees 0.0 and '0'.
            if (y.dec.isZero())
                return resultError(ctx, QStringLiteral("ORA-01476: divisor is equal to zero"));
            ok = Decimal::div(x.dec, y.dec, r);
            break;
        }
        // Sums, differences and products of whole numbers are whole. A quotient is whole only when
        // no fraction is left, so '6' / 3 gives the integer 2 and '7' / 2 the REAL 3.5. If the
        // decimal operation failed, control goes on to floating point.
        if (ok)
            return resultDecimal(ctx, r, integral && op != Op::Div ? true : (integral && r.normalized().scale == 0));
    }
    // Outside the decimal range: floating point.
    double r = 0;
    switch (op) {
    case Op::Add:
        r = x.dbl + y.dbl;
        break;
    case Op::Sub:
        r = x.dbl - y.dbl;
        break;
    case Op::Mul:
        r = x.dbl * y.dbl;
        break;
    case Op::Div:
        // The decimal check is skipped when either operand is outside the decimal range, so a huge
        // double divided by 0 must be caught here.
        if (y.dbl == 0)
            return resultError(ctx, QStringLiteral("ORA-01476: divisor is equal to zero"));
        r = x.dbl / y.dbl;
        break;
    }
    resultDouble(ctx, r);
}

void fnAdd(sqlite3_context *ctx, int, sqlite3_value **argv) { arithmetic(ctx, argv, Op::Add); }
void fnSub(sqlite3_context *ctx, int, sqlite3_value **argv) { arithmetic(ctx, argv, Op::Sub); }
void fnMul(sqlite3_context *ctx, int, sqlite3_value **argv) { arithmetic(ctx, argv, Op::Mul); }
void fnDiv(sqlite3_context *ctx, int, sqlite3_value **argv) { arithmetic(ctx, argv, Op::Div); }

// The sign change is made in the form the value came in, so an integer stays an integer and a REAL
// never passes through Decimal.
void fnNeg(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *a = argv[0];
    switch (sqlite3_value_type(a)) {
    case SQLITE_NULL:
        return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: {
        const int64_t v = sqlite3_value_int64(a);
        // INT64_MIN has no positive counterpart in 64 bits, so that one value is negated as a
        // double.
        if (v != INT64_MIN)
            return sqlite3_result_int64(ctx, -v);
        return resultDouble(ctx, -double(v));
    }
    case SQLITE_FLOAT:
        return resultDouble(ctx, -sqlite3_value_double(a));
    default: {
        const Num n = valueNumber(a);
        if (n.state == NumState::Error)
            return invalidNumber(ctx);
        // valueNumber gives Ok or Error for text, never Float, so `dec` is set once the error is
        // ruled out.
        Decimal r = n.dec;
        r.m = -r.m;
        return resultDecimal(ctx, r, n.integral);
    }
    }
}

// -------------------------------------------------------------- aggregates

// The state of one aggregate in the memory SQLite keeps for it. That memory is
// zeroed and only 8-byte aligned, while the states hold 16-byte decimals: the
// state is built at the first suitably aligned address after a flag byte that
// says whether it has been built. Without `create`, null when no row came.
template <class T>
T *aggregateState(sqlite3_context *ctx, bool create)
{
    static_assert(std::is_trivially_destructible_v<T>, "SQLite frees the memory without destroying it");
    // Room for the flag byte, the state and the worst padding. With 16-byte alignment and `raw`
    // itself aligned, the state starts at raw + 16, so 15 bytes after the flag are skipped; twice
    // the alignment covers that in every case.
    constexpr size_t size = sizeof(T) + 2 * alignof(T);
    // SQLite returns the same memory on every call for one aggregate, so the aligned address
    // computed below is the same each time as well. Size 0 only asks for memory that already
    // exists. With `create`, null means that memory ran out.
    auto *raw = static_cast<unsigned char *>(sqlite3_aggregate_context(ctx, create ? int(size) : 0));
    if (!raw)
        return nullptr;
    void *place = raw + 1;
    size_t space = size - 1;
    place = std::align(alignof(T), sizeof(T), place, space);
    // The zeroed memory is not a valid state by itself: SumState, for one, must start with
    // `integral` true. The flag makes sure that the constructor runs once and that later rows do
    // not reset the totals.
    if (!raw[0]) {
        new (place) T();
        raw[0] = 1;
    }
    return static_cast<T *>(place);
}

// Shared by k_sum and k_avg. `approx` runs beside the exact `sum` from the first row, so a
// floating total is ready when the decimals give out. `integral` and `overflow` change only one
// way: a row that leaves the window does not restore them.
struct SumState {
    Decimal sum;
    long double approx = 0;
    int64_t count = 0;
    bool integral = true;
    bool overflow = false;
    bool error = false;
};

// Adds a row to the state or, with `inverse`, takes out a row that has left a moving window frame.
// Both directions must treat a value alike, or the totals would drift as the frame moves.
void sumAccumulate(sqlite3_context *ctx, sqlite3_value *v, bool inverse)
{
    auto *s = aggregateState<SumState>(ctx, true);
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    // NULL rows are not counted, so the average divides by the number of non-NULL values, and a
    // group of NULLs alone keeps count 0.
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return;
    const Num n = valueNumber(v);
    if (n.state == NumState::Error) {
        s->error = true;
        return invalidNumber(ctx);
    }
    s->count += inverse ? -1 : 1;
    s->approx += inverse ? -static_cast<long double>(n.dbl) : static_cast<long double>(n.dbl);
    if (!n.integral)
        s->integral = false;
    // Once the exact sum is lost it cannot be resumed, so from then on only `count` and `approx`
    // are kept up.
    if (s->overflow)
        return;
    // A value beyond the decimal range has no `dec` to add and switches the whole aggregate to
    // `approx`.
    if (n.state != NumState::Ok) {
        s->overflow = true;
        return;
    }
    Decimal r;
    if (inverse ? Decimal::sub(s->sum, n.dec, r) : Decimal::add(s->sum, n.dec, r))
        s->sum = r;
    else
        s->overflow = true;
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv) { sumAccumulate(ctx, argv[0], false); }
void sumInverse(sqlite3_context *ctx, int, sqlite3_value **argv) { sumAccumulate(ctx, argv[0], true); }

// Serves both as the final result and as the current value of a window, so it reads the state
// without changing it.
void sumResult(sqlite3_context *ctx, bool average)
{
    auto *s = aggregateState<SumState>(ctx, false);
    // Null state means that no row came at all; count 0 means that all were NULL or that the frame
    // has emptied. All of these give NULL, and the average never divides by zero.
    if (!s || s->count == 0)
        return sqlite3_result_null(ctx);
    if (s->overflow) {
        const long double v = average ? s->approx / s->count : s->approx;
        return resultDouble(ctx, double(v));
    }
    if (!average)
        return resultDecimal(ctx, s->sum, s->integral);
    Decimal q;
    // The average is whole only if the division leaves no fraction: 2 and 4 give the integer 3, 1
    // and 2 give 1.5.
    if (Decimal::div(s->sum, Decimal::fromInt(s->count), q))
        return resultDecimal(ctx, q, s->integral && q.normalized().scale == 0);
    resultDouble(ctx, double(s->approx / s->count));
}

void sumValue(sqlite3_context *ctx) { sumResult(ctx, false); }
void avgValue(sqlite3_context *ctx) { sumResult(ctx, true); }

// State of k_single, which lets a scalar subquery return at most one row. `value` is an owned copy
// that singleFinal must free, as the state has no destructor.
struct SingleState {
    sqlite3_value *value = nullptr;
    int64_t rows = 0;
};

void singleStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *s = aggregateState<SingleState>(ctx, true);
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    // Rows are counted instead of values, so a first row holding NULL also counts, and the second
    // row fails whatever it holds.
    if (++s->rows > 1)
        return resultError(ctx, QStringLiteral("ORA-01427: single-row subquery returns more than one row"));
    // The argument is valid only during this call, so it has to be duplicated to last until the
    // end of the group.
    s->value = sqlite3_value_dup(argv[0]);
    if (!s->value)
        sqlite3_result_error(ctx, kOutOfMemory, -1);
}

void singleFinal(sqlite3_context *ctx)
{
    auto *s = aggregateState<SingleState>(ctx, false);
    if (!s || !s->value)
        return sqlite3_result_null(ctx);
    // SQLite copies the value into the result, so the duplicate may be freed right after, but not
    // before.
    sqlite3_result_value(ctx, s->value);
    sqlite3_value_free(s->value);
    s->value = nullptr;
}

// ------------------------------------------------------------------ texts

void fnConcat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Size is tested twice per operand: from the bytes before the text is converted, then exactly
    // after it is appended. An oversized result is thus given up early, not after all operands
    // have been joined.
    QString out;
    for (int i = 0; i < argc; ++i) {
        if (surelyTooLong(argv[i]))
            return tooLong(ctx);
        out += valueText(argv[i]);
        if (out.size() > kMaxTextLength)
            return tooLong(ctx);
    }
    resultText(ctx, out);
}

void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool null;
    const QString s = valueText(argv[0], &null);
    // Changing case can lengthen a text ('ß' becomes 'SS'), so the limit is checked on the
    // converted text, in resultText.
    null ? sqlite3_result_null(ctx) : resultText(ctx, s.toUpper());
}

void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool null;
    const QString s = valueText(argv[0], &null);
    null ? sqlite3_result_null(ctx) : resultText(ctx, s.toLower());
}

void fnInitcap(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool null;
    // Everything is lowered first, so the loop only has to raise the first character of each word.
    QString s = valueText(argv[0], &null).toLower();
    if (null)
        return sqlite3_result_null(ctx);
    bool start = true;
    for (QChar &c : s) {
        // Digits belong to a word and any other character ends it: "3RD o'neil" becomes "3rd
        // O'Neil", because the 3 uses up the word start and the apostrophe opens a new one.
        if (c.isLetterOrNumber()) {
            if (start)
                c = c.toUpper();
            start = false;
        } else {
            start = true;
        }
    }
    resultText(ctx, s);
}

void fnLength(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool null;
    const QString s = valueText(argv[0], &null);
    if (null || s.isEmpty())
        return sqlite3_result_null(ctx);
    // Counts UTF-16 units, the same unit fnSubstr and fnInstr use for positions, so the three
    // agree with each other. A character outside the basic plane counts as two.
    sqlite3_result_int64(ctx, s.size());
}

void fnSubstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString s = valueText(argv[0]);
    int64_t pos, len = -1;
    if (!intArg(ctx, argv[1], pos) || (argc > 2 && !intArg(ctx, argv[2], len)))
        return;
    // `len` is -1 when no length was given, so `argc` has to be asked before a short length may
    // mean NULL.
    if (argc > 2 && len < 1)
        return sqlite3_result_null(ctx);
    const int64_t size = s.size();
    if (pos == 0)
        pos = 1;
    // A negative position counts from the end: with 'HELLO' and -2 it becomes 5 - 2 + 1 = 4, which
    // gives 'LO'. Reaching back past the start leaves it below 1 and yields NULL.
    if (pos < 0)
        pos = size + pos + 1;
    if (pos < 1 || pos > size)
        return sqlite3_result_null(ctx);
    // Positions start at 1 here and at 0 in QString. A length that runs past the end is cut by
    // mid().
    resultText(ctx, argc > 2 ? s.mid(pos - 1, len) : s.mid(pos - 1));
}

void fnInstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString s = valueText(argv[0]), sub = valueText(argv[1]);
    int64_t pos = 1, occurrence = 1;
    if ((argc > 2 && !intArg(ctx, argv[2], pos)) || (argc > 3 && !intArg(ctx, argv[3], occurrence)))
        return;
    if (pos == 0 || occurrence < 1)
        return sqlite3_result_int64(ctx, 0);
    // Stays -1 when a match is missing; the last line turns that into 0 and any other index into a
    // position from 1.
    int64_t found = -1;
    if (pos > 0) {
        int64_t from = pos - 1;
        for (int64_t k = 0; k < occurrence; ++k) {
            found = s.indexOf(sub, from);
            if (found < 0)
                break;
            // The search resumes one character after the last match, not behind it, so matches may
            // overlap: the second 'aa' in 'aaaa' is at position 2.
            from = found + 1;
        }
    } else {
        // A negative position searches backward from that far before the end. For 'banana', 'an',
        // -3 and occurrence 2, the start is 6 - 3 = 3, where the first match lies; the next search
        // from 2 finds index 1, so the result is 2.
        int64_t from = s.size() + pos;
        for (int64_t k = 0; k < occurrence; ++k) {
            // Qt reads a negative start as counted from the end, so without this test a search
            // that has run off the front would begin again at the back.
            found = from < 0 ? -1 : s.lastIndexOf(sub, from);
            if (found < 0)
                break;
            from = found - 1;
        }
    }
    sqlite3_result_int64(ctx, found < 0 ? 0 : found + 1);
}

void padText(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool left)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString s = valueText(argv[0]);
    int64_t len;
    if (!intArg(ctx, argv[1], len))
        return;
    const QString fill = argc > 2 ? valueText(argv[2]) : QStringLiteral(" ");
    // An empty fill text would never lengthen the padding, and the loop below would not end.
    if (len < 1 || fill.isEmpty())
        return sqlite3_result_null(ctx);
    // Tested before any padding is built, so a huge length costs no memory.
    if (len > kMaxTextLength)
        return tooLong(ctx);
    // A text that is already long enough is cut on the right, for LPAD as well as for RPAD.
    if (s.size() >= len)
        return resultText(ctx, s.left(len));
    QString padding;
    // Adds whole copies of the fill and then cuts the surplus. LPAD('42', 7, 'abc') needs 5
    // characters: two copies make 6, cut to 'abcab', which gives 'abcab42'.
    while (padding.size() < len - s.size())
        padding += fill;
    padding.truncate(len - s.size());
    resultText(ctx, left ? padding + s : s + padding);
}

void fnLpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { padText(ctx, argc, argv, true); }
void fnRpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { padText(ctx, argc, argv, false); }

void trimText(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool leading, bool trailing)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString s = valueText(argv[0]);
    // The second argument is a set of characters, not a word: LTRIM('xyyxabx', 'xy') gives 'abx'.
    const QString set = argc > 1 ? valueText(argv[1]) : QStringLiteral(" ");
    int start = 0, end = int(s.size());
    if (leading)
        while (start < end && set.contains(s[start]))
            ++start;
    // Stops at `start`, so a text made only of trimmed characters ends with an empty range, which
    // resultText returns as NULL.
    if (trailing)
        while (end > start && set.contains(s[end - 1]))
            --end;
    resultText(ctx, s.mid(start, end - start));
}

void fnTrim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimText(ctx, argc, argv, true, true); }
void fnLtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimText(ctx, argc, argv, true, false); }
void fnRtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimText(ctx, argc, argv, false, true); }

void fnReplace(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    bool null;
    QString s = valueText(argv[0], &null);
    if (null)
        return sqlite3_result_null(ctx);
    const QString search = valueText(argv[1]);
    // A replacement that is missing or NULL is an empty text, so the matches are simply removed.
    const QString with = argc > 2 ? valueText(argv[2]) : QString();
    // A NULL or empty search text leaves the value as it is; there is nothing to look for.
    if (!search.isEmpty()) {
        // Measured before it is made: each match may add its length again.
        if (with.size() > search.size()
            && s.size() + s.count(search) * (with.size() - search.size()) > kMaxTextLength)
            return tooLong(ctx);
        s.replace(search, with);
    }
    resultText(ctx, s);
}

// ------------------------------------------------------------ conversions

void fnToChar(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString mask = argc > 1 ? valueText(argv[1]) : QString();
    DateTime date;
    QString out, error;
    // Dates are text too, so this has to come before the number path, which would take them for
    // malformed numbers. Without a mask only the day is shown and the time of day is dropped.
    if (valueDate(argv[0], date)) {
        if (!formatDate(date, argc > 1 ? mask : QStringLiteral("DD/MM/YYYY"), out, error))
            return resultError(ctx, error);
        return resultText(ctx, out);
    }
    if (argc == 1)
        return resultText(ctx, valueText(argv[0]));
    const Num n = valueNumber(argv[0]);
    if (n.state == NumState::Error)
        return invalidNumber(ctx);
    Decimal d = n.dec;
    // Float means that valueNumber could not make a Decimal of the value, and there is no
    // floating-point way to apply a mask, so such a number is reported as invalid.
    if (n.state != NumState::Ok && !Decimal::fromDouble(n.dbl, d))
        return invalidNumber(ctx);
    if (!formatNumber(d, mask, out, error))
        return resultError(ctx, error);
    resultText(ctx, out);
}

void fnToNumber(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    sqlite3_value *a = argv[0];
    switch (sqlite3_value_type(a)) {
    case SQLITE_NULL:
        return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        // Numbers are passed on as they are, type included; a mask has no effect on them.
        return sqlite3_result_value(ctx, a);
    default:
        break;
    }
    QByteArray text(reinterpret_cast<const char *>(sqlite3_value_text(a)), sqlite3_value_bytes(a));
    // Of the mask only the presence of a comma matters: it marks commas in the text as group
    // separators, which are dropped. '1,234.5' with '9,999.9' is read as 1234.5.
    if (argc > 1 && valueText(argv[1]).contains(u','))
        text.replace(",", "");
    if (text.trimmed().isEmpty())
        return sqlite3_result_null(ctx);
    Decimal d;
    if (!Decimal::parse(text, d))
        return invalidNumber(ctx);
    resultDecimal(ctx, d, d.scale == 0);
}

void fnToDate(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    DateTime t;
    if (valueDate(argv[0], t)) // already a date value
        return resultDate(ctx, t);
    const QString text = valueText(argv[0]);
    QString error;
    if (argc > 1) {
        if (!parseDate(text, valueText(argv[1]), t, error))
            return resultError(ctx, error);
        return resultDate(ctx, t);
    }
    // The longer model is tried first, so that a time is kept when there is one. If both fail,
    // `error` holds the text of the second attempt.
    if (parseDate(text, QStringLiteral("DD/MM/YYYY HH24:MI:SS"), t, error)
        || parseDate(text, QStringLiteral("DD/MM/YYYY"), t, error))
        return resultDate(ctx, t);
    resultError(ctx, error);
}

// The host session's implicit conversions (see the translator): a value
// that meets a NUMBER or DATE column. Numbers and dates pass as they are;
// text is read as the session's NLS settings read it, or fails as the host
// fails.

// Text to number: optional sign, digits and the decimal comma ('5102,1',
// '-0,5'); text without a comma may use a point ('1.5') or an exponent, as
// TO_NUMBER reads it. Group separators are not accepted ('1.234,5').
void fnImplNumber(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *a = argv[0];
    // Numbers and NULL go through untouched, so the function can be put around any operand.
    if (sqlite3_value_type(a) != SQLITE_TEXT)
        return sqlite3_result_value(ctx, a);
    QByteArray text(reinterpret_cast<const char *>(sqlite3_value_text(a)), sqlite3_value_bytes(a));
    // Blanks around the number are allowed and blanks alone read as NULL, as
    // in the host; other white space (a tab) is not a number.
    while (text.startsWith(' '))
        text.remove(0, 1);
    while (text.endsWith(' '))
        text.chop(1);
    if (text.isEmpty())
        return sqlite3_result_null(ctx);
    for (const char c : text)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            return invalidNumber(ctx);
    if (text.contains(',')) {
        // Checks and rewrites in one pass: after an optional sign only digits and a single comma
        // may follow, and the comma becomes the point that Decimal::parse reads. '5102,1' becomes
        // '5102.1'; '1.234,5' fails at its point, and '1,2,3' at the second comma.
        int i = text.startsWith('+') || text.startsWith('-') ? 1 : 0;
        int digits = 0, commas = 0;
        for (; i < text.size(); ++i) {
            if (text[i] >= '0' && text[i] <= '9')
                ++digits;
            else if (text[i] == ',' && ++commas == 1)
                text[i] = '.';
            else
                return invalidNumber(ctx);
        }
        // A comma with no digit on either side, such as '-,', passes the loop and is refused here.
        if (digits == 0)
            return invalidNumber(ctx);
    }
    Decimal d;
    if (!Decimal::parse(text, d))
        return invalidNumber(ctx);
    // The scale is read after normalized(), the same test for a whole number that a quotient gets
    // in `arithmetic`.
    d = d.normalized();
    resultDecimal(ctx, d, d.scale == 0);
}

// Text to date: the stored form 'YYYY-MM-DD[ HH:MM:SS]' or the session's
// 'DD/MM/YYYY' and 'DD/MM/YYYY HH24:MI:SS'; the result is the stored form.
void fnImplDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *a = argv[0];
    if (sqlite3_value_type(a) != SQLITE_TEXT)
        return sqlite3_result_value(ctx, a);
    DateTime t;
    // Parsed and written again, so that a date without a time, or one with 'T', leaves in the
    // single stored form.
    if (valueDate(a, t))
        return resultDate(ctx, t);
    // Text of blanks alone reads as NULL, as it does in fnImplNumber.
    const QString text = valueText(a).trimmed();
    if (text.isEmpty())
        return sqlite3_result_null(ctx);
    QString error;
    if (parseDate(text, QStringLiteral("DD/MM/YYYY HH24:MI:SS"), t, error))
        return resultDate(ctx, t);
    if (parseDate(text, QStringLiteral("DD/MM/YYYY"), t, error))
        return resultDate(ctx, t);
    // The session's model has no word elements: a letter is always out of place.
    for (const QChar c : text)
        if (c.isLetter())
            return resultError(
                ctx, QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected"));
    resultError(ctx, error);
}

// -------------------------------------------------------- numbers & dates

void roundOrTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool truncate)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL))
        return sqlite3_result_null(ctx);
    DateTime date;
    if (valueDate(argv[0], date)) {
        DateTime out;
        QString error;
        // For a date the second argument is a unit such as 'MM', not a number of digits; an empty
        // unit stands for the default of truncDate. `!truncate` is passed because truncDate asks
        // whether to round.
        if (!truncDate(date, argc > 1 ? valueText(argv[1]) : QString(), !truncate, out, error))
            return resultError(ctx, error);
        return resultDate(ctx, out);
    }
    int64_t digits = 0;
    if (argc > 1 && !intArg(ctx, argv[1], digits))
        return;
    // Held within -38 to 60 before the cast to int, as the argument may be any 64-bit number.
    if (digits > 60)
        digits = 60;
    if (digits < -38)
        digits = -38;
    const Num n = valueNumber(argv[0]);
    if (n.state == NumState::Error)
        return invalidNumber(ctx);
    if (n.state == NumState::Ok) {
        // Negative digits work left of the point: TRUNC(1299, -2) is 1200 and TRUNC(15.79, 1) is
        // 15.7. The type follows the input, so a REAL rounded to 0 digits stays REAL.
        const Decimal r = n.dec.rounded(int(digits), truncate);
        return resultDecimal(ctx, r, n.integral);
    }
    // For doubles outside the decimal range: the wanted digit is moved to the units, cut or
    // rounded there, and moved back.
    const double p = std::pow(10.0, double(digits));
    const double v = truncate ? std::trunc(n.dbl * p) / p : std::round(n.dbl * p) / p;
    resultDouble(ctx, v);
}

void fnTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv) { roundOrTrunc(ctx, argc, argv, true); }
void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv) { roundOrTrunc(ctx, argc, argv, false); }

void fnMod(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const Num a = valueNumber(argv[0]), b = valueNumber(argv[1]);
    if (a.state == NumState::Error || b.state == NumState::Error)
        return invalidNumber(ctx);
    if (a.state == NumState::Ok && b.state == NumState::Ok) {
        // In Oracle MOD(a, 0) is a and not an error; the argument itself is returned, so it keeps
        // its type.
        if (b.dec.isZero())
            return sqlite3_result_value(ctx, argv[0]);
        // a - b * trunc(a / b)
        Decimal q, t, r;
        // The quotient is cut toward zero, so the result takes the sign of the first operand: for
        // -11 and 4, -2.75 becomes -2, and -11 + 8 is -3. If any step leaves the decimal range,
        // fmod below follows the same sign rule.
        if (Decimal::div(a.dec, b.dec, q) && Decimal::mul(b.dec, q.rounded(0, true), t) && Decimal::sub(a.dec, t, r))
            return resultDecimal(ctx, r, a.integral && b.integral);
    }
    if (b.dbl == 0)
        return sqlite3_result_value(ctx, argv[0]);
    resultDouble(ctx, std::fmod(a.dbl, b.dbl));
}

// `which` picks the function: 0 abs, 1 floor, 2 ceil, anything else sign. Exact decimals are used
// where the value fits, and the second switch repeats the choice for doubles that do not.
void unaryNumeric(sqlite3_context *ctx, sqlite3_value *v, int which)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const Num n = valueNumber(v);
    if (n.state == NumState::Error)
        return invalidNumber(ctx);
    const bool integral = n.integral;
    if (n.state == NumState::Ok) {
        Decimal d = n.dec;
        switch (which) {
        case 0: // abs
            if (d.m < 0)
                d.m = -d.m;
            return resultDecimal(ctx, d, n.integral);
        case 1: { // floor
            // Cutting goes toward zero, which is already the floor for positive numbers. A
            // negative one that lost a fraction needs one less: -2.3 is cut to -2 and becomes -3,
            // while -2 stays as it is.
            Decimal t = d.rounded(0, true);
            if (d.m < 0 && Decimal::compare(t, d) != 0)
                t.m -= 1;
            return resultDecimal(ctx, t, integral);
        }
        case 2: { // ceil
            // The mirror of floor: only a positive number that lost a fraction goes up, so 2.3
            // gives 3 and -2.3 gives -2.
            Decimal t = d.rounded(0, true);
            if (d.m > 0 && Decimal::compare(t, d) != 0)
                t.m += 1;
            return resultDecimal(ctx, t, integral);
        }
        default:
            return sqlite3_result_int(ctx, d.m > 0 ? 1 : (d.m < 0 ? -1 : 0));
        }
    }
    switch (which) {
    case 0:
        return resultDouble(ctx, std::fabs(n.dbl));
    case 1:
        return resultDouble(ctx, std::floor(n.dbl));
    case 2:
        return resultDouble(ctx, std::ceil(n.dbl));
    default:
        return sqlite3_result_int(ctx, n.dbl > 0 ? 1 : (n.dbl < 0 ? -1 : 0));
    }
}

void fnAbs(sqlite3_context *ctx, int, sqlite3_value **argv) { unaryNumeric(ctx, argv[0], 0); }
void fnFloor(sqlite3_context *ctx, int, sqlite3_value **argv) { unaryNumeric(ctx, argv[0], 1); }
void fnCeil(sqlite3_context *ctx, int, sqlite3_value **argv) { unaryNumeric(ctx, argv[0], 2); }
void fnSign(sqlite3_context *ctx, int, sqlite3_value **argv) { unaryNumeric(ctx, argv[0], 3); }

// For arguments that must be dates. Only the stored form is accepted, not the session's
// DD/MM/YYYY; on false the error is already set.
bool dateArg(sqlite3_context *ctx, sqlite3_value *v, DateTime &out)
{
    if (valueDate(v, out))
        return true;
    resultError(ctx, QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected"));
    return false;
}

void fnAddMonths(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    DateTime t;
    int64_t months;
    if (!dateArg(ctx, argv[0], t) || !intArg(ctx, argv[1], months))
        return;
    // Oracle keeps the end of a month: 28 February 2023 plus one month is 31 March, not 28 March.
    const bool lastDay = t.day == DateTime::daysInMonth(t.year, t.month);
    // Months counted from year 0; the host's dates lie between January of
    // year 1 and December of 9999.
    constexpr int64_t first = 12, last = 9999 * 12 + 11;
    // One running number for year and month makes the carry simple: January 2024 is 2024 * 12 + 0
    // = 24288, one month more is 24289, and that divides back into year 2024, remainder 1,
    // February.
    const int64_t from = int64_t(t.year) * 12 + (t.month - 1);
    // Compares with the room left on each side instead of adding first, since `months` can be as
    // large as INT64_MAX and the sum would overflow.
    if (months < first - from || months > last - from)
        return yearOutOfRange(ctx);
    const int64_t index = from + months;
    t.year = int(index / 12);
    t.month = int(index % 12) + 1;
    const int dim = DateTime::daysInMonth(t.year, t.month);
    // Also shortens a day that the new month lacks: 30 January plus one month becomes 28 or 29
    // February. The time of day is not touched.
    if (lastDay || t.day > dim)
        t.day = dim;
    resultDate(ctx, t);
}

void fnLastDay(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    DateTime t;
    if (!dateArg(ctx, argv[0], t))
        return;
    // Only the day changes; the time of day is kept.
    t.day = DateTime::daysInMonth(t.year, t.month);
    resultDate(ctx, t);
}

// The server clock: the local clock moved by the setting CLOCK_OFFSET_DAYS.
// A setting CLOCK_FIXED ('YYYY-MM-DD HH:MM:SS') stops the clock at that moment
// (before the offset is added), so that tests can put the server at an exact
// distance from a known local time.
namespace {
// Reads one setting from the same connection. False means that there is no usable value, be it a
// missing row, a NULL or a table that cannot be queried; `value` is then left alone.
bool settingText(sqlite3 *db, const char *name, QByteArray &value)
{
    sqlite3_stmt *stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT VALUE FROM \"SYS.SETTINGS\" WHERE NAME = ?", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
            // Copied at once, because the column's text belongs to the statement and goes away
            // with sqlite3_finalize.
            value = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            found = true;
        }
    }
    // Runs on every path; finalizing the null statement of a failed prepare does nothing.
    sqlite3_finalize(stmt);
    return found;
}
} // namespace

// Both settings are read on each call, so a change takes effect at the next call without reopening
// the connection.
void fnSysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    double offsetDays = 0;
    QByteArray text;
    if (settingText(db, "CLOCK_OFFSET_DAYS", text)) {
        Decimal d;
        // An offset that is no number is ignored and counts as 0. A fraction is allowed: 0.5 moves
        // the clock by twelve hours.
        if (Decimal::parse(text, d))
            offsetDays = d.toDouble();
    }
    DateTime t;
    if (settingText(db, "CLOCK_FIXED", text)) {
        const QDateTime fixed = QDateTime::fromString(QString::fromUtf8(text).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // An unreadable fixed time is an error; falling back to the running clock would hide the
        // bad setting.
        if (!fixed.isValid())
            return sqlite3_result_error(ctx, "ORA-01861: literal does not match format string", -1);
        t = DateTime{fixed.date().year(), fixed.date().month(), fixed.date().day(), fixed.time().hour(),
                     fixed.time().minute(), fixed.time().second()};
    } else {
        // The clock is read once and split afterwards, so day and time cannot come from different
        // sides of midnight.
        const QDateTime now = QDateTime::currentDateTime();
        const QDate day = now.date();
        const QTime time = now.time();
        t = DateTime{day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()};
    }
    DateTime server;
    if (!DateTime::shifted(t, offsetDays * 86400.0, server))
        return yearOutOfRange(ctx);
    resultDate(ctx, server);
}

void fnUser(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_text(ctx, "KARVO", -1, SQLITE_STATIC);
}

// Never meant to compute anything: it gives SQLite a function to hang the owner pointer on.
void noopFunction(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_null(ctx); }

} // namespace

void registerFunctions(sqlite3 *db, void *owner, void (*destroy)(void *))
{
    // The deterministic flag lets SQLite reuse a result for equal arguments, so only functions
    // that depend on nothing but their arguments may have it. k_sysdate, which reads the clock and
    // the settings, must stay without it.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    struct Scalar {
        const char *name;
        int argc;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
        bool deterministic;
    };
    // One row per name and argument count, so optional arguments need a row each; the functions
    // look at `argc` to see which form was called. SQLite refuses a count that is not listed,
    // which is why the functions do not check it. -1 accepts any number.
    static const Scalar scalars[] = {
        {"k_add", 2, guarded<fnAdd>, true},          {"k_sub", 2, guarded<fnSub>, true},
        {"k_mul", 2, guarded<fnMul>, true},          {"k_div", 2, guarded<fnDiv>, true},
        {"k_neg", 1, guarded<fnNeg>, true},          {"k_concat", -1, guarded<fnConcat>, true},
        {"k_upper", 1, guarded<fnUpper>, true},      {"k_lower", 1, guarded<fnLower>, true},
        {"k_initcap", 1, guarded<fnInitcap>, true},  {"k_length", 1, guarded<fnLength>, true},
        {"k_substr", 2, guarded<fnSubstr>, true},    {"k_substr", 3, guarded<fnSubstr>, true},
        {"k_instr", 2, guarded<fnInstr>, true},      {"k_instr", 3, guarded<fnInstr>, true},
        {"k_instr", 4, guarded<fnInstr>, true},      {"k_lpad", 2, guarded<fnLpad>, true},
        {"k_lpad", 3, guarded<fnLpad>, true},        {"k_rpad", 2, guarded<fnRpad>, true},
        {"k_rpad", 3, guarded<fnRpad>, true},        {"k_trim", 1, guarded<fnTrim>, true},
        {"k_ltrim", 1, guarded<fnLtrim>, true},      {"k_ltrim", 2, guarded<fnLtrim>, true},
        {"k_rtrim", 1, guarded<fnRtrim>, true},      {"k_rtrim", 2, guarded<fnRtrim>, true},
        {"k_replace", 2, guarded<fnReplace>, true},  {"k_replace", 3, guarded<fnReplace>, true},
        {"k_to_char", 1, guarded<fnToChar>, true},   {"k_to_char", 2, guarded<fnToChar>, true},
        {"k_to_number", 1, guarded<fnToNumber>, true}, {"k_to_number", 2, guarded<fnToNumber>, true},
        {"k_to_date", 1, guarded<fnToDate>, true},   {"k_to_date", 2, guarded<fnToDate>, true},
        {"k_impl_number", 1, guarded<fnImplNumber>, true}, {"k_impl_date", 1, guarded<fnImplDate>, true},
        {"k_trunc", 1, guarded<fnTrunc>, true},      {"k_trunc", 2, guarded<fnTrunc>, true},
        {"k_round", 1, guarded<fnRound>, true},      {"k_round", 2, guarded<fnRound>, true},
        {"k_mod", 2, guarded<fnMod>, true},          {"k_abs", 1, guarded<fnAbs>, true},
        {"k_floor", 1, guarded<fnFloor>, true},      {"k_ceil", 1, guarded<fnCeil>, true},
        {"k_sign", 1, guarded<fnSign>, true},        {"k_add_months", 2, guarded<fnAddMonths>, true},
        {"k_last_day", 1, guarded<fnLastDay>, true}, {"k_sysdate", 0, guarded<fnSysdate>, false},
        {"k_user", 0, guarded<fnUser>, false},
    };
    for (const Scalar &s : scalars)
        sqlite3_create_function_v2(db, s.name, s.argc, s.deterministic ? det : SQLITE_UTF8, nullptr, s.fn,
                                   nullptr, nullptr, nullptr);
    // Sum and average share their step and inverse and differ only in how the state is read. The
    // same function serves as final and as current value, which works because it changes nothing
    // and there is nothing to free.
    sqlite3_create_window_function(db, "k_sum", 1, det, nullptr, guarded<sumStep>, guardedFinal<sumValue>,
                                   guardedFinal<sumValue>, guarded<sumInverse>, nullptr);
    sqlite3_create_window_function(db, "k_avg", 1, det, nullptr, guarded<sumStep>, guardedFinal<avgValue>,
                                   guardedFinal<avgValue>, guarded<sumInverse>, nullptr);
    // Registered without value and inverse functions, so it is a plain aggregate and not a window
    // function: singleFinal gives its copy away and cannot be asked twice.
    sqlite3_create_function_v2(db, "k_single", 1, det, nullptr, nullptr, guarded<singleStep>,
                               guardedFinal<singleFinal>, nullptr);
    // Carries the engine's per-connection state; SQLite calls `destroy` when
    // the connection closes.
    sqlite3_create_function_v2(db, "k_engine_state", 0, SQLITE_UTF8, owner, noopFunction, nullptr, nullptr,
                               destroy);
}

} // namespace karvo::sql::detail
