/*
 * Converts doubles and text into mantissa-and-scale numbers, computes with them and writes them
 * back as doubles, integers or text. A double is tried as a whole number, then by a short search,
 * and only then through its text and parse. Sums, differences and comparisons first bring both
 * operands to the larger scale; products add the scales, and quotients come from a widened
 * dividend that is then normalized. Overflow is reported as false, or as -2 by compare, and the
 * output argument must not be used after false. The arithmetic gives a zero result scale 0.
 */
#include "platform/db/engine/runtime/sqlite/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>

namespace karvo::sql::detail {

namespace {

// 10^38 is the largest power of ten a signed 128-bit integer holds (its maximum is about 1.7 *
// 10^38), so this bounds the table, one scaling step and the digits parse accepts.
constexpr int kMaxPow = 38;
// parse, mul and div keep their results within this many decimals. The output buffer in
// toOracleText is sized for it, so a higher limit must be checked against that buffer.
constexpr int kMaxScale = 80;

struct Pow10 {
    __int128 v[kMaxPow + 1];
    Pow10()
    {
        v[0] = 1;
        for (int i = 1; i <= kMaxPow; ++i)
            v[i] = v[i - 1] * 10;
    }
};

const __int128 *pow10Table()
{
    // Filled on the first call; C++ guarantees a single initialisation even when several threads
    // arrive together.
    static const Pow10 table;
    return table.v;
}

// Powers of ten that fit a 64-bit integer, and their exact doubles (to 10^22).
constexpr int kMaxPow64 = 18;
constexpr int64_t kPow10_64[kMaxPow64 + 1] = {1,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000,
                                              1000000000000000000};
constexpr double kPow10Double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Most mantissas the engine meets are money amounts, far inside 64 bits:
// every operation below first tries 64-bit arithmetic and takes the 128-bit
// path only when a mantissa or a result does not fit. Both paths give the
// same mantissa and scale.
inline bool fits64(__int128 v) { return v == static_cast<int64_t>(v); }

// Computes m * 10^by for by >= 0, returning false when the product does not fit. m is passed by
// value, so a caller may hand in the same variable as out.
inline bool scaleUp(__int128 m, int by, __int128 &out)
{
    if (by == 0) {
        out = m;
        return true;
    }
    // No table entry reaches this far; only zero can still be scaled, since it stays zero at any
    // scale.
    if (by > kMaxPow)
        return m == 0 ? (out = 0, true) : false;
    if (by <= kMaxPow64 && fits64(m)) {
        int64_t r;
        if (!__builtin_mul_overflow(static_cast<int64_t>(m), kPow10_64[by], &r)) {
            out = r;
            return true;
        }
    }
    return !__builtin_mul_overflow(m, pow10Table()[by], &out);
}

inline __int128 abs128(__int128 v) { return v < 0 ? -v : v; }

// Zero counts as one digit. The largest mantissas have 39 digits, which is why the loop may run
// past the last table entry's index by one but never reads beyond it.
int digitCount(__int128 v)
{
    v = abs128(v);
    const __int128 *p = pow10Table();
    int n = 1;
    while (n <= kMaxPow && v >= p[n])
        ++n;
    return n;
}

// Scaling up to the larger scale loses no digits: 1.5 and 0.25 become 150 and 25 at scale 2.
// Scaling down would have to round.
bool align(const Decimal &a, const Decimal &b, __int128 &ma, __int128 &mb, int &scale)
{
    scale = a.scale > b.scale ? a.scale : b.scale;
    return scaleUp(a.m, scale - a.scale, ma) && scaleUp(b.m, scale - b.scale, mb);
}

// Both mantissas at the larger scale as 64-bit integers; false when either
// does not fit (the caller then aligns in 128 bits).
inline bool align64(const Decimal &a, const Decimal &b, int64_t &ma, int64_t &mb, int &scale)
{
    if (!fits64(a.m) || !fits64(b.m))
        return false;
    ma = static_cast<int64_t>(a.m);
    mb = static_cast<int64_t>(b.m);
    if (a.scale == b.scale) {
        scale = a.scale;
        return true;
    }
    if (a.scale < b.scale) {
        scale = b.scale;
        const int by = b.scale - a.scale;
        // The builtin stores the wrapped product even when it overflows, so ma and mb mean
        // something only after true.
        return by <= kMaxPow64 && !__builtin_mul_overflow(ma, kPow10_64[by], &ma);
    }
    scale = a.scale;
    const int by = a.scale - b.scale;
    return by <= kMaxPow64 && !__builtin_mul_overflow(mb, kPow10_64[by], &mb);
}

// The decimal of at most 15 significant digits and 15 places that rounds to
// `d`, found without text: the nearest whole number to d * 10^s that reads
// back as `d` once divided by 10^s (both steps exact or correctly rounded).
// Two different decimals of at most 15 digits never round to the same double,
// so when one exists it is also the shortest text that reads back as `d`:
// the value to_chars would give. False sends the caller to the text.
// `d` is finite and not a whole number.
bool shortDecimalOf(double d, Decimal &out)
{
    constexpr double kLimit = 1e15;
    constexpr int kMaxFastScale = 15;
    for (int s = 1; s <= kMaxFastScale; ++s) {
        // For 12.34, scale 1 gives 123, and 123 / 10 is not 12.34; scale 2 gives 1234, and 1234 /
        // 100 reads back as the same double, so the result is 1234 at scale 2.
        const double x = std::nearbyint(d * kPow10Double[s]);
        if (!(std::fabs(x) < kLimit))
            return false;
        if (x / kPow10Double[s] == d) {
            int64_t m = static_cast<int64_t>(x);
            int scale = s;
            while (scale > 0 && m % 10 == 0) {
                m /= 10;
                --scale;
            }
            out.m = m;
            out.scale = m == 0 ? 0 : scale;
            return true;
        }
    }
    return false;
}

} // namespace

bool Decimal::fromDouble(double d, Decimal &out)
{
    if (!std::isfinite(d))
        return false;
    out.scale = 0;
    // Below 9.0e15 a whole double is under 2^53 and converts to an integer exactly. Larger ones go
    // on to the text path.
    if (d == std::trunc(d) && std::fabs(d) < 9.0e15) {
        out.m = static_cast<int64_t>(d);
        return true;
    }
    if (shortDecimalOf(d, out))
        return true;
    char buf[64];
    // to_chars without a format gives the shortest round-trip text, possibly with an exponent such
    // as "1e+300", which parse reads and refuses if the value does not fit.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return parse(buf, res.ptr, out);
}

bool Decimal::parse(const QByteArray &text, Decimal &out)
{
    return parse(text.constData(), text.constData() + text.size(), out);
}

// The whole range must be consumed: after the blanks are trimmed, anything left over behind the
// number makes it fail. out is written only on success.
bool Decimal::parse(const char *p, const char *end, Decimal &out)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
        --end;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    __int128 m = 0;
    int digits = 0, frac = 0;
    bool seenPoint = false, any = false;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            any = true;
            // Leading zeros do not use up the 38-digit allowance, but those after the point still
            // count as decimals: "0.05" ends with m = 5 and frac = 2.
            if (m == 0 && *p == '0') {
                if (seenPoint)
                    ++frac;
                continue;
            }
            if (digits >= kMaxPow)
                return false;
            m = m * 10 + (*p - '0');
            ++digits;
            if (seenPoint)
                ++frac;
        } else if (*p == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    int exp = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool eneg = false;
        if (p < end && (*p == '+' || *p == '-')) {
            eneg = *p == '-';
            ++p;
        }
        if (p == end)
            return false;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            exp = exp * 10 + (*p - '0');
            // Stopping here keeps exp far from integer overflow however many digits the text has.
            if (exp > 1000)
                return false;
        }
        if (eneg)
            exp = -exp;
    }
    if (p != end)
        return false;
    // The exponent moves the point: "1.5e3" has m = 15, frac = 1 and exp = 3, so the scale is -2.
    // A scale may not be negative, so m becomes 1500 at scale 0.
    int scale = frac - exp;
    if (scale < 0) {
        if (!scaleUp(m, -scale, m))
            return false;
        scale = 0;
    }
    // A nonzero value this small is refused rather than rounded to zero, so the caller can tell
    // the difference.
    if (scale > kMaxScale) {
        if (m != 0)
            return false;
        scale = 0;
    }
    out.m = neg ? -m : m;
    out.scale = m == 0 ? 0 : scale;
    return true;
}

QByteArray Decimal::digits() const
{
    __int128 v = abs128(m);
    char buf[64];
    int i = sizeof buf;
    // The loop runs at least once so that zero gives "0" and not an empty string; formatNumber
    // compares against that text.
    do {
        buf[--i] = char('0' + int(v % 10));
        v /= 10;
    } while (v != 0);
    return QByteArray(buf + i, int(sizeof buf) - i);
}

double Decimal::toDouble() const
{
    if (m == 0)
        return 0.0;
    const __int128 a = abs128(m);
    // Both the mantissa (below 2^53) and the power of ten (up to 10^22) are exact doubles, so the
    // single division is correctly rounded.
    if (a < (__int128(1) << 53) && scale <= 22) {
        const double v = double(int64_t(a)) / kPow10Double[scale];
        return m < 0 ? -v : v;
    }
    // Digits, then "e-scale", read back by strtod (correctly rounded).
    char buf[80];
    char *end = buf + sizeof buf;
    char *p = end;
    *--p = '\0';
    int e = scale;
    do {
        *--p = char('0' + e % 10);
        e /= 10;
    } while (e != 0);
    *--p = '-';
    *--p = 'e';
    // The digits are written as a whole number with an exponent, without a decimal point, so
    // strtod's dependence on the locale's point character does not matter.
    __int128 v = a;
    do {
        *--p = char('0' + int(v % 10));
        v /= 10;
    } while (v != 0);
    if (m < 0)
        *--p = '-';
    return std::strtod(p, nullptr);
}

bool Decimal::toInt64(int64_t &out) const
{
    if (scale == 0 && fits64(m)) {
        out = static_cast<int64_t>(m);
        return true;
    }
    // A whole number may still carry decimals, as 500 at scale 2 does for 5.00; removing the
    // trailing zeros shows whether any real fraction is left.
    Decimal n = normalized();
    if (n.scale != 0)
        return false;
    if (n.m > INT64_MAX || n.m < INT64_MIN)
        return false;
    out = int64_t(n.m);
    return true;
}

// 1.5 + 0.25 is aligned to 150 + 25 and gives 175 at scale 2. Trailing zeros in a result stay
// until normalized is called.
bool Decimal::add(const Decimal &a, const Decimal &b, Decimal &out)
{
    int64_t xa, xb, r;
    int scale;
    if (align64(a, b, xa, xb, scale) && !__builtin_add_overflow(xa, xb, &r)) {
        out.m = r;
        out.scale = r == 0 ? 0 : scale;
        return true;
    }
    // Reached when either the 64-bit alignment or the 64-bit sum overflowed, so the operands are
    // aligned again from their original mantissas.
    __int128 ma, mb;
    if (!align(a, b, ma, mb, scale))
        return false;
    if (__builtin_add_overflow(ma, mb, &out.m))
        return false;
    out.scale = out.m == 0 ? 0 : scale;
    return true;
}

bool Decimal::sub(const Decimal &a, const Decimal &b, Decimal &out)
{
    int64_t xa, xb, r;
    int scale;
    if (align64(a, b, xa, xb, scale) && !__builtin_sub_overflow(xa, xb, &r)) {
        out.m = r;
        out.scale = r == 0 ? 0 : scale;
        return true;
    }
    __int128 ma, mb;
    if (!align(a, b, ma, mb, scale))
        return false;
    if (__builtin_sub_overflow(ma, mb, &out.m))
        return false;
    out.scale = out.m == 0 ? 0 : scale;
    return true;
}

// No alignment is needed: 1.5 * 0.2 is 15 * 2 = 30 at scale 1 + 1, that is 0.30.
bool Decimal::mul(const Decimal &a, const Decimal &b, Decimal &out)
{
    int64_t r;
    if (fits64(a.m) && fits64(b.m) && !__builtin_mul_overflow(int64_t(a.m), int64_t(b.m), &r))
        out.m = r;
    else if (__builtin_mul_overflow(a.m, b.m, &out.m))
        return false;
    out.scale = a.scale + b.scale;
    if (out.m == 0)
        out.scale = 0;
    // Two scales of up to 80 can add up to 160, so the excess decimals are rounded away to keep
    // the limit.
    if (out.scale > kMaxScale)
        out = out.rounded(kMaxScale, false);
    return true;
}

// The quotient is cut toward zero, not rounded, at the last digit produced. For 1 / 4, k is 36, so
// 10^36 / 4 gives 25 * 10^34 at scale 36, which normalizes to 25 at scale 2.
bool Decimal::div(const Decimal &a, const Decimal &b, Decimal &out)
{
    if (b.m == 0)
        return false;
    if (a.m == 0) {
        out = Decimal();
        return true;
    }
    // Widen the dividend to about 37 digits, then divide.
    int k = 37 - digitCount(a.m);
    if (k < 0)
        k = 0;
    __int128 n;
    if (!scaleUp(a.m, k, n))
        return false;
    __int128 q = n / b.m;
    int scale = a.scale + k - b.scale;
    // Happens when the divisor has more decimals than the widened dividend: a 37-digit whole
    // number divided by 0.5 has scale -1, so the quotient is multiplied by 10.
    if (scale < 0) {
        if (!scaleUp(q, -scale, q))
            return false;
        scale = 0;
    }
    Decimal r;
    r.m = q;
    r.scale = scale;
    r = r.normalized();
    if (r.scale > kMaxScale)
        r = r.rounded(kMaxScale, false);
    out = r;
    return true;
}

// Values are compared, not representations: 1.5 and 1.50 both align to 150 and give 0. Test for -2
// before testing for a negative result, or a failed alignment reads as "less".
int Decimal::compare(const Decimal &a, const Decimal &b)
{
    int64_t xa, xb;
    int scale;
    if (align64(a, b, xa, xb, scale))
        return xa < xb ? -1 : (xa > xb ? 1 : 0);
    __int128 ma, mb;
    if (!align(a, b, ma, mb, scale))
        return -2;
    return ma < mb ? -1 : (ma > mb ? 1 : 0);
}

// A request for as many decimals as there are, or more, returns the value unchanged; it does not
// pad with zeros.
Decimal Decimal::rounded(int digitsWanted, bool truncate) const
{
    if (digitsWanted >= scale)
        return *this;
    const int drop = scale - digitsWanted;
    Decimal r;
    if (drop > kMaxPow) {
        return r; // far below the last digit: zero
    }
    __int128 q;
    if (drop <= kMaxPow64 && fits64(m)) {
        const int64_t p = kPow10_64[drop], m64 = static_cast<int64_t>(m);
        int64_t q64 = m64 / p;
        const int64_t rem = m64 % p;
        // For 2.345 to two decimals, p is 10, q64 is 234 and rem is 5; twice 5 reaches 10, so the
        // result is 235 at scale 2. The remainder has the sign of m, hence its absolute value, and
        // -2.345 goes to -2.35.
        if (!truncate && (rem < 0 ? -rem : rem) * 2 >= p)
            q64 += m64 < 0 ? -1 : 1;
        q = q64;
    } else {
        const __int128 p = pow10Table()[drop];
        q = m / p;
        const __int128 rem = m % p;
        if (!truncate && abs128(rem) * 2 >= p)
            q += m < 0 ? -1 : 1;
    }
    // Rounding to hundreds (-2) turns 1250 into 12 remainder 50, then 13, which is scaled back up
    // to 1300 at scale 0.
    if (digitsWanted < 0) {
        if (!scaleUp(q, -digitsWanted, q))
            return *this;
        r.m = q;
        r.scale = 0;
    } else {
        r.m = q;
        r.scale = digitsWanted;
    }
    if (r.m == 0)
        r.scale = 0;
    return r;
}

Decimal Decimal::normalized() const
{
    Decimal r = *this;
    if (r.m == 0) {
        r.scale = 0;
        return r;
    }
    // Wide mantissas (quotients carry about 37 digits) shed their zeros in
    // 128 bits by halving steps (16, 8, 4, 2, 1 at a time), then one at a
    // time once they fit 64 bits.
    for (int step = 16; step >= 1 && !fits64(r.m); step /= 2) {
        const int64_t chunk = kPow10_64[step];
        // Only fraction zeros may go, so the scale must cover the whole step: 1300 at scale 0
        // keeps its zeros.
        while (r.scale >= step && !fits64(r.m) && r.m % chunk == 0) {
            r.m /= chunk;
            r.scale -= step;
        }
    }
    if (fits64(r.m)) {
        int64_t m = static_cast<int64_t>(r.m);
        while (r.scale > 0 && m % 10 == 0) {
            m /= 10;
            --r.scale;
        }
        r.m = m;
    }
    if (r.m == 0)
        r.scale = 0;
    return r;
}

QString Decimal::toOracleText() const
{
    const Decimal n = normalized();
    // Digits of |m| written backwards, then the text assembled in one buffer
    // (at most 39 digits, 80 decimals, a sign and a point).
    char digitBuf[48];
    char *const digitEnd = digitBuf + sizeof digitBuf;
    char *d = digitEnd;
    if (fits64(n.m)) {
        // Negating as unsigned also works for the smallest 64-bit value, whose positive
        // counterpart does not fit int64_t.
        uint64_t v = n.m < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(n.m)) : static_cast<uint64_t>(n.m);
        do {
            *--d = char('0' + int(v % 10));
            v /= 10;
        } while (v != 0);
    } else {
        __int128 v = abs128(n.m);
        do {
            *--d = char('0' + int(v % 10));
            v /= 10;
        } while (v != 0);
    }
    const int count = int(digitEnd - d);
    char out[136];
    int len = 0;
    if (n.m < 0)
        out[len++] = '-';
    if (n.scale == 0) {
        std::memcpy(out + len, d, size_t(count));
        // With no more digits than decimals there is no integer part, so the gap is filled with
        // zeros: 5 at scale 2 becomes ".05".
        len += count;
    } else if (count <= n.scale) {
        out[len++] = '.';
        std::memset(out + len, '0', size_t(n.scale - count));
        len += n.scale - count;
        std::memcpy(out + len, d, size_t(count));
        len += count;
    } else {
        // 125 at scale 1 has two integer digits and becomes "12.5".
        const int intDigits = count - n.scale;
        std::memcpy(out + len, d, size_t(intDigits));
        len += intDigits;
        out[len++] = '.';
        std::memcpy(out + len, d + intDigits, size_t(n.scale));
        len += n.scale;
    }
    return QString::fromLatin1(out, len);
}

} // namespace karvo::sql::detail
