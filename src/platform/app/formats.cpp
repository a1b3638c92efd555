/*
 * Converts numbers, dates and variants to text and back, reading the shared formatSettings() on
 * each call, so a changed separator takes effect at once. A number becomes a decimal digit string
 * in decimalOf, is rounded there by roundSignificant or roundFixed, and is written out by
 * generalText, grouped or render. Display formats first pass through splitSections, tokenize and
 * parseSection, and formatFloat picks the section before render fills in the digits. Date formats
 * are walked code by code in formatDateTimeImpl. The tryStrTo functions write their output
 * argument only on success.
 */
#include "formats.h"

#include "exception.h"

#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace karvo {

FormatSettings &formatSettings()
{
    // Created on first use, so static initialisers elsewhere can already call this. The reference
    // lets a caller change the settings for the whole process.
    static FormatSettings settings;
    return settings;
}

namespace {

// ---------------------------------------------------------------------------
// Decimal digits of a double.
//
// Numbers are formatted from the shortest decimal text that reads back as the
// same double (what the user typed or the database stored), and rounded on
// those decimal digits: 1.005 rounds to 1.01 and 2.675 to 2.68, as a person
// reading the number expects, not as the binary fraction would.

struct Decimal {
    std::string digits;   // significant digits without leading zeros; empty for zero
    int intLength = 0;    // the decimal point stands after this many digits (may be <= 0)
};

// The result stands for 0.digits times ten to the power intLength: 1234.5 gives "12345" with 4,
// and 0.05 gives "5" with -1. Callers keep the sign themselves and must filter out infinity and
// NaN first, since their text has no exponent to read.
Decimal decimalOf(double absValue)
{
    Decimal d;
    if (absValue == 0)
        return d;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, absValue, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    // stoi accepts the sign, so "e+03" reads as 3. Scientific text has one digit before the point,
    // which is why intLength is the exponent plus one.
    const int exponent = std::stoi(text.substr(e + 1));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    d.digits = mantissa;
    d.intLength = exponent + 1;
    return d;
}

// Adds one unit in the last place of a digit string; returns true when a new
// leading digit appeared ("99" -> "100").
bool incrementDigits(std::string &digits)
{
    // Nines turn to zero and pass the carry to the left. The loop runs out only when each digit
    // was a nine or the string is empty; an empty string becomes "1", which roundFixed needs to
    // turn 0.5 into 1 at zero decimals.
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// Rounds to `precision` significant digits, half away from zero.
void roundSignificant(Decimal &d, int precision)
{
    if (int(d.digits.size()) <= precision)
        return;
    const char next = d.digits[size_t(precision)];
    d.digits.resize(size_t(precision));
    if (next >= '5' && incrementDigits(d.digits)) {
        // 996 to two digits is cut to "99" and carried to "100": the point moves one place right
        // and the surplus last zero goes.
        ++d.intLength;
        d.digits.pop_back();
    }
    // Without trailing zeros digits.size() is again the number of significant digits, from which
    // generalText works out the decimals.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

struct Fixed {
    std::string intDigits;  // without leading zeros; empty when the integer part is 0
    std::string fraction;   // exactly the requested number of decimals
    // Asked after rounding, so that -0.004 shown with two decimals can lose its minus.
    bool isZero() const
    {
        return intDigits.empty() && fraction.find_first_not_of('0') == std::string::npos;
    }
};

// Rounds to `decimals` places, half away from zero.
Fixed roundFixed(const Decimal &d, int decimals)
{
    Fixed f;
    // Such a value is below a hundredth of the last decimal place and cannot round up. Leaving
    // here also spares building hundreds of zeros for a number like 1E-300.
    if (d.digits.empty() || d.intLength < -decimals - 1) {
        f.fraction.assign(size_t(decimals), '0');
        return f;
    }
    std::string intPart;
    std::string rest;
    if (d.intLength > 0) {
        intPart = d.digits.substr(0, size_t(std::min<int>(d.intLength, int(d.digits.size()))));
        // The digits may end before the point: 1200 is held as "12" with intLength 4 and needs its
        // zeros back.
        intPart.resize(size_t(d.intLength), '0');
        if (int(d.digits.size()) > d.intLength)
            rest = d.digits.substr(size_t(d.intLength));
    } else {
        // Zeros between the point and the first digit are written out: 0.05 has intLength -1 and
        // gives "05".
        rest = std::string(size_t(-d.intLength), '0') + d.digits;
    }
    std::string fraction = rest.substr(0, std::min(rest.size(), size_t(decimals)));
    fraction.resize(size_t(decimals), '0');
    // The first dropped digit settles the rounding: with '5' or more the dropped part is at least
    // half a unit.
    const char next = rest.size() > size_t(decimals) ? rest[size_t(decimals)] : '0';
    // Both parts are joined so that a carry can cross the point. 9.996 at two places is "999",
    // becomes "1000", and is split from the right into "10" and "00".
    std::string all = intPart + fraction;
    if (next >= '5')
        incrementDigits(all);
    f.fraction = all.substr(all.size() - size_t(decimals));
    f.intDigits = all.substr(0, all.size() - size_t(decimals));
    const auto firstNonZero = f.intDigits.find_first_not_of('0');
    f.intDigits = firstNonZero == std::string::npos ? std::string() : f.intDigits.substr(firstNonZero);
    return f;
}

// Groups are counted from the right: 1234567 gets separators before indexes 1 and 4, where 6 and 3
// digits remain.
QString grouped(const std::string &digits, bool group)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (group && i > 0 && (n - i) % 3 == 0)
            out += formatSettings().thousandSeparator;
        out += QLatin1Char(digits[size_t(i)]);
    }
    return out;
}

QString specialText(double value)
{
    // NaN has to be tested first: it compares false with zero and would otherwise come out as
    // "INF".
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// General notation from significant digits: fixed for moderate exponents,
// otherwise scientific ("1E20", "1,5E-7").
QString generalText(const Decimal &d, bool negative, int maxIntDigits)
{
    // Returning before the sign is written keeps a negative zero from showing as "-0".
    if (d.digits.empty())
        return QStringLiteral("0");
    QString out = negative ? QStringLiteral("-") : QString();
    // With maxIntDigits 15, 1E14 is still written in full and 1E15 is not. At the small end
    // 0.0001234 (intLength -3) stays fixed, while 0.00001234 becomes "1,234E-5".
    if (d.intLength > maxIntDigits || d.intLength < -3) {
        out += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1)
            out += formatSettings().decimalSeparator + QString::fromLatin1(d.digits.substr(1));
        out += u'E' + QString::number(d.intLength - 1);
        return out;
    }
    // Requests just the decimals the digits hold, so nothing is rounded here: 1234.5 has five
    // digits, four before the point, which leaves one.
    const Fixed f = roundFixed(d, std::max(0, int(d.digits.size()) - d.intLength));
    out += f.intDigits.empty() ? QStringLiteral("0") : QString::fromLatin1(f.intDigits);
    std::string fraction = f.fraction;
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        out += formatSettings().decimalSeparator + QString::fromLatin1(fraction);
    return out;
}

// ---------------------------------------------------------------------------
// Display formats

struct Token {
    enum Kind { Zero, Hash, Point, Comma, Literal, Exponent } kind;
    QString text;  // Literal: the text; Exponent: "E+", "E-", "e+" or "e-"
    int width = 0; // Exponent: least number of exponent digits
};

// Cuts at each ';' outside quotes. The quotes stay in the text because tokenize still needs them
// to tell literals from places. The list has at least one entry, even for an empty format, so
// callers may read sections[0].
QStringList splitSections(const QString &format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// Turns one section into tokens in the order written. Quoted text becomes a single literal without
// its quotes, and a missing closing quote makes the literal run to the end.
QList<Token> tokenize(const QString &section)
{
    QList<Token> tokens;
    bool seenPoint = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            tokens.append(Token{Token::Literal, section.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == u'0') {
            tokens.append(Token{Token::Zero, {}});
        } else if (c == u'#') {
            tokens.append(Token{Token::Hash, {}});
        } else if (c == u',') {
            tokens.append(Token{Token::Comma, {}});
        } else if ((c == u'E' || c == u'e') && i + 2 < section.size()
                   && (section[i + 1] == u'+' || section[i + 1] == u'-') && section[i + 2] == u'0') {
            // Scientific notation: "E+00" always shows the exponent's sign,
            // "E-00" only a minus; the zeros give the least exponent digits.
            qsizetype end = i + 2;
            // Takes the zeros after the sign as the exponent width. The index then moves to the
            // last zero, as the loop adds one more. An 'E' without a sign and a zero after it
            // falls through to a plain literal.
            while (end < section.size() && section[end] == u'0')
                ++end;
            tokens.append(Token{Token::Exponent, section.mid(i, 2), int(end - i - 2)});
            i = end - 1;
        } else if (c == u'.' && !seenPoint) {
            // Only the first point separates the decimals; a later one is printed as a literal.
            seenPoint = true;
            tokens.append(Token{Token::Point, {}});
        } else {
            tokens.append(Token{Token::Literal, QString(c)});
        }
    }
    return tokens;
}

struct SectionFormat {
    QList<Token> tokens;
    int intPlaces = 0;     // '0' and '#' before the point
    int minIntDigits = 0;  // places from the first '0' of the integer part on
    int maxDecimals = 0;   // places after the point
    int minDecimals = 0;   // up to the last '0' after the point
    bool grouping = false;
    bool scientific = false; // one integer digit and an exponent
    bool hasPlaces() const { return intPlaces + maxDecimals > 0; }
};

// Counts the places that render works from. "#,##0.0#" gives intPlaces 4, minIntDigits 1,
// maxDecimals 2, minDecimals 1 and grouping on.
SectionFormat parseSection(const QString &section)
{
    SectionFormat f;
    f.tokens = tokenize(section);
    bool afterPoint = false;
    bool seenZero = false;
    for (const Token &t : std::as_const(f.tokens)) {
        switch (t.kind) {
        case Token::Point: afterPoint = true; break;
        case Token::Comma:
            // A comma switches on grouping for the whole integer part wherever it stands before
            // the point; it marks no position.
            if (!afterPoint)
                f.grouping = true;
            break;
        case Token::Zero:
        case Token::Hash:
            if (afterPoint) {
                ++f.maxDecimals;
                if (t.kind == Token::Zero)
                    f.minDecimals = f.maxDecimals;
            } else {
                ++f.intPlaces;
                seenZero = seenZero || t.kind == Token::Zero;
                // Once a '0' has been seen, each later '#' counts as well: "0##" shows at least
                // three digits.
                if (seenZero)
                    ++f.minIntDigits;
            }
            break;
        case Token::Exponent: f.scientific = true; break;
        case Token::Literal: break;
        }
    }
    if (f.scientific)
        f.grouping = false;
    return f;
}

// Writes the tokens from left to right and fills the places from an already rounded number.
// `number` must carry f.maxDecimals decimals, or digits and places would not line up.
QString render(const SectionFormat &f, const Fixed &number, bool minus, int exponent)
{
    QString out;
    // A section without digit places is pure text: neither the number nor the minus is shown.
    if (!f.hasPlaces()) {
        for (const Token &t : f.tokens)
            if (t.kind == Token::Literal)
                out += t.text;
        return out;
    }
    // The minus comes before leading literals too: -5 in "Total:,0" gives "-Total:5".
    if (minus)
        out += u'-';

    std::string digits = number.intDigits;
    // Zeros fill up to the required width, so 7 in "###000" becomes "007".
    if (int(digits.size()) < f.minIntDigits)
        digits.insert(0, size_t(f.minIntDigits) - digits.size(), '0');
    std::string fraction = number.fraction;
    // Decimals that only a '#' asks for lose their trailing zeros: "0.0#" shows 1.5 as "1,5" and 2
    // as "2,0".
    while (int(fraction.size()) > f.minDecimals && fraction.back() == '0')
        fraction.pop_back();

    const int n = int(digits.size());
    const int offset = n - f.intPlaces;  // > 0: more digits than places
    // Separators depend on the digit's distance from the end of the number, not on its place in
    // the format, so surplus digits are grouped as well.
    auto emitDigit = [&](int i) {
        if (f.grouping && i > 0 && (n - i) % 3 == 0)
            out += formatSettings().thousandSeparator;
        out += QLatin1Char(digits[size_t(i)]);
    };

    int intPlace = 0;
    int decPlace = 0;
    bool afterPoint = false;
    for (const Token &t : f.tokens) {
        switch (t.kind) {
        case Token::Literal: out += t.text; break;
        case Token::Comma: break;
        case Token::Exponent:
            out += t.text[0];
            if (exponent < 0)
                out += u'-';
            else if (t.text[1] == u'+')
                out += u'+';
            out += QStringLiteral("%1").arg(std::abs(exponent), t.width, 10, QLatin1Char('0'));
            break;
        case Token::Point:
            afterPoint = true;
            // A format such as ".00" has no integer place to carry the integer digits, so they are
            // written here: 12.5 gives "12,50".
            if (f.intPlaces == 0)
                for (int i = 0; i < n; ++i)
                    emitDigit(i);
            // With no decimals left the separator goes too, so "0.##" shows 3 as "3".
            if (!fraction.empty())
                out += formatSettings().decimalSeparator;
            break;
        case Token::Zero:
        case Token::Hash:
            if (afterPoint) {
                if (decPlace < int(fraction.size()))
                    out += QLatin1Char(fraction[size_t(decPlace)]);
                ++decPlace;
            } else {
                const int index = intPlace + offset;
                // The first place takes the surplus digits. 1234567 in "#,##0" has 7 digits for 4
                // places, offset 3, so this place writes "1.234" and the other three write "5",
                // "6" and "7".
                if (intPlace == 0 && offset > 0) {
                    for (int i = 0; i <= offset; ++i)
                        emitDigit(i);
                } else if (index >= 0) {
                    // A negative index is a place to the left of the number. It prints nothing,
                    // since required zeros were added to the digits before.
                    emitDigit(index);
                }
                ++intPlace;
            }
            break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Dates

const char *const kShortMonths[] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                    "jul", "ago", "set", "out", "nov", "dez"};
// The accented names are UTF-8 in the source, hence fromUtf8 where they are used.
const char *const kLongMonths[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                   "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
// Monday comes first to match QDate::dayOfWeek(), which counts from 1 for Monday.
const char *const kShortDays[] = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};
const char *const kLongDays[] = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                                 "sexta-feira",   "sábado",      "domingo"};

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// `depth` is 0 for the caller's format and 1 for a format nested inside it. The codes "c", "t" and
// "ddddd" expand only at depth 0, so a setting that itself contains one of them cannot recurse
// without end.
QString formatDateTimeImpl(const QString &format, const QDateTime &value, int depth)
{
    const QDate date = value.date();
    const QTime time = value.time().isValid() ? value.time() : QTime(0, 0);
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        qsizetype run = 1;
        // Case is ignored when a run is counted, so "DD/MM/YYYY" works like "dd/mm/yyyy".
        while (i + run < format.size() && format[i + run].toLower() == lower)
            ++run;

        // Words need quotes because their letters may be codes: d "de" mmmm gives "5 de março",
        // while a bare "de" would print the day again.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        bool hour = false;
        switch (lower.unicode()) {
        case 'd':
            if (run == 1) out += QString::number(date.day());
            else if (run == 2) out += twoDigits(date.day());
            else if (run == 3) out += QString::fromUtf8(kShortDays[date.dayOfWeek() - 1]);
            else if (run == 4) out += QString::fromUtf8(kLongDays[date.dayOfWeek() - 1]);
            else if (depth == 0) out += formatDateTimeImpl(formatSettings().shortDateFormat, value, 1);
            break;
        case 'm':
            // "hh:mm" ends in minutes, while in "dd/mm hh:nn" no hour has come before the 'm'.
            // Three or more letters name the month even after an hour.
            if (afterHour && run <= 2)
                out += run == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            else if (run == 1) out += QString::number(date.month());
            else if (run == 2) out += twoDigits(date.month());
            else if (run == 3) out += QString::fromUtf8(kShortMonths[date.month() - 1]);
            else out += QString::fromUtf8(kLongMonths[date.month() - 1]);
            break;
        case 'y':
            if (run <= 2) out += twoDigits(date.year() % 100);
            else out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            break;
        case 'h':
            out += run == 1 ? QString::number(time.hour()) : twoDigits(time.hour());
            hour = true;
            break;
        case 'n':
            out += run == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            break;
        case 's':
            out += run == 1 ? QString::number(time.second()) : twoDigits(time.second());
            break;
        case 'z':
            out += run == 1 ? QString::number(time.msec())
                            : QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
            break;
        case 't':
            if (depth == 0)
                out += formatDateTimeImpl(run == 1 ? QStringLiteral("hh:nn") : formatSettings().longTimeFormat,
                                          value, 1);
            break;
        case 'c':
            if (depth == 0) {
                out += formatDateTimeImpl(formatSettings().shortDateFormat, value, 1);
                // A date at midnight is shown without a time.
                if (time != QTime(0, 0))
                    out += u' ' + formatDateTimeImpl(formatSettings().longTimeFormat, value, 1);
            }
            run = 1;
            break;
        case '/':
            out += formatSettings().dateSeparator;
            run = 1;
            break;
        default:
            out += c;
            // One character was written, so only one is passed. Keeping the run would shorten
            // repeated literals such as "--" to a single one.
            run = 1;
            break;
        }
        // 'm' right after an hour (separators and literals between) means minutes.
        if (hour)
            afterHour = true;
        else if (QStringLiteral("dmyns").contains(lower) || lower == u'z')
            afterHour = false;
        i += run;
    }
    return out;
}

// Accepts ASCII digits only, without a sign or spaces. `value` is meaningful only when the result
// is true. The limit on digits is also what keeps the sum within an int; the callers here allow
// four at most.
bool parseUInt(const QString &text, int minDigits, int maxDigits, int &value)
{
    if (text.size() < minDigits || text.size() > maxDigits)
        return false;
    value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

// The order is fixed as day, month, year with a four-digit year; only the separator comes from the
// settings. "5/3/2024" is accepted, "05/03/24" is not.
bool parseDate(const QString &text, QDate &value)
{
    const QStringList parts = text.split(formatSettings().dateSeparator);
    int day, month, year;
    if (parts.size() != 3 || !parseUInt(parts[0], 1, 2, day) || !parseUInt(parts[1], 1, 2, month)
        || !parseUInt(parts[2], 4, 4, year))
        return false;
    const QDate date(year, month, day);
    // Refuses days the calendar does not have, such as 31/02/2024, which pass the digit checks.
    if (!date.isValid())
        return false;
    value = date;
    return true;
}

bool parseTime(const QString &text, QTime &value)
{
    const QStringList parts = text.split(u':');
    // Seconds are optional and start at zero, so "14:30" reads as 14:30:00.
    int h, m, s = 0;
    if (parts.size() < 2 || parts.size() > 3 || !parseUInt(parts[0], 1, 2, h) || !parseUInt(parts[1], 1, 2, m)
        || (parts.size() == 3 && !parseUInt(parts[2], 1, 2, s)))
        return false;
    const QTime time(h, m, s);
    if (!time.isValid())
        return false;
    value = time;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

QString formatFloat(const QString &format, double value)
{
    if (!std::isfinite(value))
        return specialText(value);
    // Fifteen significant digits hide binary residue: the sum of 0.1 and 0.2 comes out as "0,3".
    if (format.isEmpty())
        return floatToStrF(value, FloatFormat::General, 15, 0);

    const QStringList sections = splitSections(format);
    // A section that is absent and one that is empty look the same to the tests below, and both
    // fall back to the first section.
    auto sectionText = [&](int i) { return i < sections.size() ? sections[i] : QString(); };

    const bool negative = value < 0;
    SectionFormat section;
    bool minus = false;
    // A section for negatives brings its own marking, such as brackets, so `minus` stays off. Only
    // the fallback to the first section adds a minus.
    if (negative && !sectionText(1).isEmpty()) {
        section = parseSection(sectionText(1));
    } else {
        section = parseSection(sections[0]);
        minus = negative;
    }
    Decimal d = decimalOf(std::fabs(value));
    int exponent = 0;
    // The exponent is split off and the point put after the first digit: 1234.5 in "0.00E+00"
    // becomes 1.2345 with exponent 3 and prints "1,23E+03". Zero has no digits and keeps exponent
    // 0.
    if (section.scientific && !d.digits.empty()) {
        exponent = d.intLength - 1;
        d.intLength = 1;
    }
    Fixed number = roundFixed(d, section.maxDecimals);
    if (section.scientific && number.intDigits.size() > 1) {
        // 9.996E+00 rounded to two places is 1.00E+01.
        number.intDigits = "1";
        ++exponent;
    }
    if (number.isZero()) {
        // Zero after rounding: no minus, the zero section when there is one.
        section = parseSection(!sectionText(2).isEmpty() ? sectionText(2) : sections[0]);
        // The zero section may have another number of decimals, so the zero is built again to fit
        // it.
        number = roundFixed(Decimal(), section.maxDecimals);
        minus = false;
        exponent = 0;
    }
    return render(section, number, minus, exponent);
}

QString formatDateTime(const QString &format, const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    return formatDateTimeImpl(format, value, 0);
}

QString formatDate(const QString &format, const QDate &value)
{
    if (!value.isValid())
        return QString();
    return formatDateTimeImpl(format, QDateTime(value, QTime(0, 0)), 0);
}

QString floatToStrF(long double value, FloatFormat format, int precision, int digits)
{
    const double v = double(value);
    if (!std::isfinite(v))
        return specialText(v);
    // Precision must be at least 1, since roundSignificant reads the digit after the kept ones and
    // generalText the first of them.
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);

    Decimal d = decimalOf(std::fabs(v));
    roundSignificant(d, precision);
    const bool negative = v < 0 && !d.digits.empty();

    // More integer digits than the precision covers cannot be shown truthfully in full, so Fixed
    // and Number switch to scientific as well: 1234567 with precision 4 gives "1,235E6".
    if (format == FloatFormat::General || d.intLength > precision)
        return generalText(d, negative, precision);

    const Fixed f = roundFixed(d, digits);
    // The sign is checked again because rounding to `digits` places may leave zero: -0.001 with
    // two decimals is "0,00".
    QString out = negative && !f.isZero() ? QStringLiteral("-") : QString();
    out += f.intDigits.empty() ? QStringLiteral("0") : grouped(f.intDigits, format == FloatFormat::Number);
    if (digits > 0)
        out += formatSettings().decimalSeparator + QString::fromLatin1(f.fraction);
    return out;
}

QString variantToText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Char:
        // Byte-sized integers are numbers, not characters.
        return QString::number(value.toInt());
    case QMetaType::Double:
    case QMetaType::Float: {
        double v = value.toDouble();
        if (value.typeId() == QMetaType::Float && std::isfinite(v)) {
            // The float's own shortest digits (0.1f shows "0,1", not its binary expansion).
            char buffer[32];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, value.toFloat());
            // Reading the float's own short text back as a double gives 0.1 for 0.1f. A plain
            // widening would bring in digits such as 0.10000000149.
            std::from_chars(buffer, r.ptr, v);
        }
        if (!std::isfinite(v))
            return specialText(v);
        // Nothing is rounded here. The 15 only sets how many integer digits are written before
        // scientific notation takes over.
        return generalText(decimalOf(std::fabs(v)), v < 0, 15);
    }
    case QMetaType::QDate:
        return formatDate(formatSettings().shortDateFormat, value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        QString text = formatDate(formatSettings().shortDateFormat, dt.date());
        if (dt.time().isValid() && dt.time() != QTime(0, 0))
            text += u' ' + formatDateTime(formatSettings().longTimeFormat, dt);
        return text;
    }
    case QMetaType::QTime:
        // The date only has to be valid, because formatDateTime returns an empty text otherwise;
        // time codes do not read it.
        return formatDateTime(formatSettings().longTimeFormat, QDateTime(QDate(1899, 12, 30), value.toTime()));
    default:
        return value.toString();
    }
}

bool tryStrToFloat(const QString &text, double &value)
{
    const QString t = text.trimmed();
    const QString sep = QRegularExpression::escape(QString(formatSettings().decimalSeparator));
    static QString lastSep;
    static QRegularExpression pattern;
    // The pattern is compiled again only when the decimal separator has changed since the last
    // call.
    if (sep != lastSep) {
        pattern = QRegularExpression(QStringLiteral("^[+-]?([0-9]+(%1[0-9]*)?|%1[0-9]+)([eE][+-]?[0-9]+)?$").arg(sep));
        lastSep = sep;
    }
    // The pattern sets what counts as a number: "5,", ",5" and "1,5E-7" pass, while grouped text
    // such as "1.234,5" fails under the default settings. It also keeps out words like "inf",
    // which from_chars would take.
    if (!pattern.match(t).hasMatch())
        return false;
    QByteArray latin = t.toLatin1();
    latin.replace(formatSettings().decimalSeparator.toLatin1(), '.');
    // from_chars does not accept a leading plus, although the pattern allows one.
    if (latin.startsWith('+'))
        latin.remove(0, 1);
    double parsed = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), parsed);
    // Numbers too large for a double, such as 1E999, match the pattern but are refused here.
    if (result.ec != std::errc() || result.ptr != latin.constData() + latin.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

double strToFloat(const QString &text)
{
    double value = 0;
    if (!tryStrToFloat(text, value))
        throw Exception(ErrorKind::InvalidValue,
                        QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

bool tryStrToDate(const QString &text, QDate &value)
{
    return parseDate(text.trimmed(), value);
}

bool tryStrToDateTime(const QString &text, QDateTime &value)
{
    const QString t = text.trimmed();
    const qsizetype space = t.indexOf(u' ');
    QDate date;
    // The first space divides date and time; further spaces before the time are trimmed. Without a
    // space the whole text is the date and the time stays at midnight.
    if (!parseDate(space < 0 ? t : t.left(space), date))
        return false;
    QTime time(0, 0);
    if (space >= 0 && !parseTime(t.mid(space + 1).trimmed(), time))
        return false;
    value = QDateTime(date, time);
    return true;
}

} // namespace karvo
