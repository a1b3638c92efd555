#pragma once
// Exact decimal numbers for the engine's arithmetic.
//
// The host database computes in decimal (Oracle NUMBER); SQLite stores binary
// doubles. Every double that reaches the engine's arithmetic is read as the
// shortest decimal text that round-trips to it (std::to_chars), so 0.1 is
// exactly one tenth; sums, differences and products of such values are then
// exact, and only the final result is turned back into the nearest double.
// A Decimal is a 128-bit mantissa with a decimal scale (value = m / 10^scale),
// about 38 significant digits; operations report overflow so that the caller
// can fall back to floating point for values far outside money ranges.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace karvo::sql::detail {

struct Decimal {
    __int128 m = 0;
    int scale = 0; // >= 0

    static bool fromDouble(double d, Decimal &out);
    static Decimal fromInt(int64_t v)
    {
        Decimal d;
        d.m = v;
        return d;
    }
    // Plain decimal text: optional sign, digits, optional point and digits,
    // optional exponent; blanks around it allowed. False when it is not a number.
    static bool parse(const QByteArray &text, Decimal &out);
    static bool parse(const char *begin, const char *end, Decimal &out);

    bool isZero() const { return m == 0; }
    double toDouble() const;
    bool toInt64(int64_t &out) const; // only when the value is a whole number in range

    static bool add(const Decimal &a, const Decimal &b, Decimal &out);
    static bool sub(const Decimal &a, const Decimal &b, Decimal &out);
    static bool mul(const Decimal &a, const Decimal &b, Decimal &out);
    // b must not be zero; the quotient is exact or carries at least 19 digits.
    static bool div(const Decimal &a, const Decimal &b, Decimal &out);
    static int compare(const Decimal &a, const Decimal &b); // -2 when not comparable

    // Rounds (half away from zero) or truncates to `digits` decimals; digits
    // may be negative (tens, hundreds ...).
    Decimal rounded(int digits, bool truncate) const;
    Decimal normalized() const; // trailing fraction zeros removed

    // Digits of |m| (no sign).
    QByteArray digits() const;
    // Oracle's default text of a number: no trailing zeros, no leading zero
    // before the point (0.5 -> ".5", -0.5 -> "-.5").
    QString toOracleText() const;
};

} // namespace karvo::sql::detail
