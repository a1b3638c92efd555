/*
 * Exact decimal arithmetic on a 128-bit integer m and a scale, the value being m divided by
 * 10^scale, so 1.25 is m = 125 with scale 2. Addition, subtraction and comparison first bring both
 * operands to the larger scale, while multiplication and division work on m directly and derive
 * the scale afterwards. Results that do not fit are reported through the return value, not by an
 * exception, so callers have to test it before using the output.
 */
#include "decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>

namespace karvo::sql::detail {

namespace {

// 10^38 is the largest power of ten a signed 128-bit integer holds. The same number limits the
// significant digits parse takes, since any 38-digit number fits as well.
constexpr int kMaxPow = 38;
// Parsing refuses a non-zero value with more decimals than this; mul and div round to it instead.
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
    static const Pow10 table;
    return table.v;
}

// Multiplies by 10^by, which must not be negative; false when the product overflows. Since m is
// passed by value, out may be the same variable, as in parse and div.
inline bool scaleUp(__int128 m, int by, __int128 &out)
{
    if (by == 0) {
        out = m;
        return true;
    }
    if (by > kMaxPow)
        return m == 0 ? (out = 0, true) : false;
    return !__builtin_mul_overflow(m, pow10Table()[by], &out);
}

inline __int128 abs128(__int128 v) { return v < 0 ? -v : v; }

int digitCount(__int128 v)
{
    v = abs128(v);
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Brings both to the larger scale: 1.5 (15, scale 1) and 0.25 (25, scale 2) become 150 and 25 at
// scale 2. Fails when widening overflows, even if the final result would have fitted.
bool align(const Decimal &a, const Decimal &b, __int128 &ma, __int128 &mb, int &scale)
{
    scale = a.scale > b.scale ? a.scale : b.scale;
    return scaleUp(a.m, scale - a.scale, ma) && scaleUp(b.m, scale - b.scale, mb);
}

} // namespace

bool Decimal::fromDouble(double d, Decimal &out)
{
    if (!std::isfinite(d))
        return false;
    out.scale = 0;
    // Below 9.0e15, which is under 2^53, a whole double converts to an integer exactly and needs
    // no text.
    if (d == std::trunc(d) && std::fabs(d) < 9.0e15) {
        out.m = static_cast<int64_t>(d);
        return true;
    }
    char buf[64];
    // to_chars writes the shortest text that reads back as the same double, so 0.1 becomes 1 with
    // scale 1 and not its long binary expansion.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return parse(buf, res.ptr, out);
}

bool Decimal::parse(const QByteArray &text, Decimal &out)
{
    return parse(text.constData(), text.constData() + text.size(), out);
}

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
            // Leading zeros do not use up the digit limit, but after the point they still raise
            // the scale: 0.05 gives m = 5 and frac = 2.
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
            // Stopping here also keeps exp from overflowing on a long run of digits.
            if (exp > 1000)
                return false;
        }
        if (eneg)
            exp = -exp;
    }
    if (p != end)
        return false;
    // A scale is never stored negative: 1.5e3 has m = 15, frac = 1 and exp = 3, so the scale of -2
    // turns m into 1500 with scale 0.
    int scale = frac - exp;
    if (scale < 0) {
        if (!scaleUp(m, -scale, m))
            return false;
        scale = 0;
    }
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
    // Both m below 2^53 and powers up to 10^22 are exact as doubles, so the single division rounds
    // only once. Larger values go through strtod for the same reason.
    if (a < (__int128(1) << 53) && scale <= 22) {
        static const double p10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const double v = double(int64_t(a)) / p10[scale];
        return m < 0 ? -v : v;
    }
    QByteArray text = digits();
    if (m < 0)
        text.prepend('-');
    text += "e-" + QByteArray::number(scale);
    return std::strtod(text.constData(), nullptr);
}

bool Decimal::toInt64(int64_t &out) const
{
    // Normalising first lets 5.00 pass as 5, while 5.5 keeps a scale and is refused.
    Decimal n = normalized();
    if (n.scale != 0)
        return false;
    if (n.m > INT64_MAX || n.m < INT64_MIN)
        return false;
    out = int64_t(n.m);
    return true;
}

bool Decimal::add(const Decimal &a, const Decimal &b, Decimal &out)
{
    __int128 ma, mb;
    int scale;
    if (!align(a, b, ma, mb, scale))
        return false;
    // On overflow out.m has already been overwritten, so out means something only after a true
    // result.
    if (__builtin_add_overflow(ma, mb, &out.m))
        return false;
    out.scale = out.m == 0 ? 0 : scale;
    return true;
}

bool Decimal::sub(const Decimal &a, const Decimal &b, Decimal &out)
{
    __int128 ma, mb;
    int scale;
    if (!align(a, b, ma, mb, scale))
        return false;
    if (__builtin_sub_overflow(ma, mb, &out.m))
        return false;
    out.scale = out.m == 0 ? 0 : scale;
    return true;
}

bool Decimal::mul(const Decimal &a, const Decimal &b, Decimal &out)
{
    if (__builtin_mul_overflow(a.m, b.m, &out.m))
        return false;
    // Scales add up: 1.5 * 0.25 is 15 * 25 = 375 with scale 3, which is 0.375.
    out.scale = a.scale + b.scale;
    if (out.m == 0)
        out.scale = 0;
    if (out.scale > kMaxScale)
        out = out.rounded(kMaxScale, false);
    return true;
}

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
    // The quotient is cut, not rounded. For 1 / 4, k is 36 and q is 25 * 10^34 at scale 36;
    // normalized() then strips the zeros that the widening brought in, leaving 25 at scale 2.
    __int128 q = n / b.m;
    int scale = a.scale + k - b.scale;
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

int Decimal::compare(const Decimal &a, const Decimal &b)
{
    __int128 ma, mb;
    int scale;
    // -2 means that the operands could not be aligned. It is not an order, so callers must test
    // for it before looking at the sign.
    if (!align(a, b, ma, mb, scale))
        return -2;
    return ma < mb ? -1 : (ma > mb ? 1 : 0);
}

// Rounds halves away from zero, or cuts when truncate is set. A negative digitsWanted works left
// of the point: 1250 to -2 has drop = 2, q = 12 and rem = 50, so q becomes 13 and the result 1300.
Decimal Decimal::rounded(int digitsWanted, bool truncate) const
{
    if (digitsWanted >= scale)
        return *this;
    const int drop = scale - digitsWanted;
    Decimal r;
    if (drop > kMaxPow) {
        return r; // far below the last digit: zero
    }
    const __int128 p = pow10Table()[drop];
    __int128 q = m / p;
    const __int128 rem = m % p;
    if (!truncate && abs128(rem) * 2 >= p)
        q += m < 0 ? -1 : 1;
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
    while (r.scale > 0 && r.m % 10 == 0) {
        r.m /= 10;
        --r.scale;
    }
    if (r.m == 0)
        r.scale = 0;
    return r;
}

QString Decimal::toOracleText() const
{
    const Decimal n = normalized();
    QByteArray d = n.digits();
    QByteArray out;
    if (n.scale == 0) {
        out = d;
    } else {
        // Pads so that the fraction has its full width: m = 5 with scale 2 becomes "05" and prints
        // as ".05". No zero is written before the point.
        if (d.size() <= n.scale)
            d.prepend(QByteArray(n.scale - d.size(), '0'));
        const QByteArray intPart = d.left(d.size() - n.scale);
        out = (intPart == "0" ? QByteArray() : intPart) + '.' + d.mid(d.size() - n.scale);
    }
    if (n.m < 0)
        out.prepend('-');
    return QString::fromLatin1(out);
}

} // namespace karvo::sql::detail
