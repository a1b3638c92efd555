/*
 * Writes numbers and dates through Oracle format masks, reads dates back through them, and does
 * the calendar arithmetic both need. Dates are converted to a count of days or seconds from
 * 1970-01-01 for shifting, weekdays and rounding, and then back to fields. The mask functions walk
 * the mask from left to right and try longer elements before their own prefixes. They return false
 * with an ORA- message in error when a mask or text is refused. No time zone or leap second enters
 * the calculations.
 */
#include "platform/db/engine/runtime/sqlite/oracleformat.h"

#include <QDate>

#include <cmath>
#include <cstdio>

namespace karvo::sql::detail {

namespace {

// Counts days from 1970-01-01 in the Gregorian calendar. The year is taken to start in March, so a
// leap day falls at its end and month lengths follow one formula; 400-year eras of 146097 days
// cover the leap rules. For 1970-01-01 the year is 1969, yoe 369, doy 306 and doe 135080, and 4 *
// 146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    // Division in C++ cuts toward zero; the offset makes it round down for negative years, so yoe
    // stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, using the same March-based year.
void civilFromDays(int64_t z, int &y, int &m, int &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so the calendar year is one
    // more.
    y = int(yy + (m <= 2));
}

// Reads exactly n characters and does not check the length itself; the caller must know they are
// there.
bool digitsAt(const char *p, int n, int &out)
{
    out = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        out = out * 10 + (p[i] - '0');
    }
    return true;
}

const char *const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char *const kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// Applies the case of a format element as written ("Month", "MONTH", "month").
QString caseLike(const QString &word, const QString &written)
{
    // The first two letters decide: "Month" gives "January", "month" gives "january", anything
    // else leaves the upper-case word.
    if (written.size() >= 2 && written[0].isUpper() && written[1].isLower())
        return word.left(1) + word.mid(1).toLower();
    if (!written.isEmpty() && written[0].isLower())
        return word.toLower();
    return word;
}

QString pad(int v, int width, bool fm)
{
    const QString s = QString::number(v);
    return fm ? s : s.rightJustified(width, u'0');
}

// `upper` must already be upper-case, as the tokens are; the comparison is case-sensitive.
bool startsWithAt(const QString &upper, int i, const char *token)
{
    return upper.mid(i).startsWith(QLatin1String(token));
}

} // namespace

bool DateTime::parseIso(const char *p, int len, DateTime &out)
{
    // Accepts a date alone, with minutes or with seconds. Checking the length first is what
    // permits the fixed offsets read below.
    if (len != 10 && len != 19 && len != 16)
        return false;
    if (p[4] != '-' || p[7] != '-')
        return false;
    DateTime t;
    if (!digitsAt(p, 4, t.year) || !digitsAt(p + 5, 2, t.month) || !digitsAt(p + 8, 2, t.day))
        return false;
    if (len >= 16) {
        if ((p[10] != ' ' && p[10] != 'T') || p[13] != ':')
            return false;
        if (!digitsAt(p + 11, 2, t.hour) || !digitsAt(p + 14, 2, t.minute))
            return false;
        if (len == 19 && (p[16] != ':' || !digitsAt(p + 17, 2, t.second)))
            return false;
    }
    // The month is tested before daysInMonth is called, because that function uses it as a table
    // index.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour > 23
        || t.minute > 59 || t.second > 59)
        return false;
    out = t;
    return true;
}

QByteArray DateTime::toIso() const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return QByteArray(buf);
}

int64_t DateTime::toSeconds() const
{
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
}

DateTime DateTime::fromSeconds(int64_t s)
{
    int64_t days = s / 86400;
    int64_t rem = s % 86400;
    // Times before 1970 leave a negative remainder. For -1 the day count is 0 and rem is -1, which
    // becomes 86399 on day -1: 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    DateTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = int(rem / 3600);
    t.minute = int(rem / 60 % 60);
    t.second = int(rem % 60);
    return t;
}

bool DateTime::shifted(const DateTime &t, double seconds, DateTime &out)
{
    // Far past the range (and NaN): refused before rounding can overflow.
    if (!(std::fabs(seconds) < 1e15))
        return false;
    // Rounding to the nearest second absorbs the small errors of a shift computed as a fraction of
    // a day.
    const DateTime moved = fromSeconds(t.toSeconds() + std::llround(seconds));
    if (!moved.inHostRange())
        return false;
    out = moved;
    return true;
}

int DateTime::dayOfWeek() const
{
    const int64_t days = daysFromCivil(year, unsigned(month), unsigned(day)); // 1970-01-01 is Thursday
    // Day 0 gives 4, a Thursday when Sunday is 0; the result is returned as 1 for Sunday to 7 for
    // Saturday. Days before 1970 can give a negative remainder, hence the correction.
    int64_t w = (days + 4) % 7; // 0 Sunday
    if (w < 0)
        w += 7;
    return int(w) + 1;
}

int DateTime::dayOfYear() const
{
    // 2024-03-01 is 60 days after 1 January, so it gives 61.
    return int(daysFromCivil(year, unsigned(month), unsigned(day)) - daysFromCivil(year, 1, 1)) + 1;
}

int DateTime::daysInMonth(int year, int month)
{
    static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return dim[(month - 1) % 12];
}

// Splits the mask into integer slots (with their group commas) and decimal slots, rounds the value
// to the decimals, then fits the digits in. 1234.5 with "9G990D00" gives " 1,234.50". A value too
// wide for the mask is not an error: it is written as # signs.
bool formatNumber(const Decimal &value, const QString &maskIn, QString &out, QString &error)
{
    QString mask = maskIn.trimmed().toUpper();
    bool fm = false;
    if (mask.startsWith(QLatin1String("FM"))) {
        fm = true;
        mask = mask.mid(2);
    }
    QString intSlots;
    int fracSlots = 0;
    QString fracMask;
    bool point = false;
    for (const QChar c : mask) {
        if (c == u'9' || c == u'0') {
            if (point) {
                ++fracSlots;
                fracMask += c;
            } else {
                intSlots += c;
            }
        } else if ((c == u'.' || c == u'D') && !point) {
            point = true;
        } else if ((c == u',' || c == u'G') && !point) {
            intSlots += u',';
        } else {
            error = QStringLiteral("ORA-01481: invalid number format model");
            return false;
        }
    }
    // One more than the mask without FM, leaving room for the sign.
    const int width = int(mask.size()) + 1;
    const Decimal r = value.rounded(fracSlots, false);
    QByteArray digits = r.digits();
    // Guarantees at least one integer digit before the split: 0.05 has digits "5" at scale 2,
    // becomes "005", and splits into "0" and "05".
    if (digits.size() <= r.scale)
        digits.prepend(QByteArray(r.scale - digits.size() + 1, '0'));
    QByteArray intDigits = digits.left(digits.size() - r.scale);
    QByteArray fracDigits = digits.mid(digits.size() - r.scale);
    while (fracDigits.size() < fracSlots)
        fracDigits += '0';
    // Taken from the rounded value, so -0.001 shown with two decimals has no minus sign.
    const bool negative = r.m < 0;

    int digitSlots = 0, firstZero = -1;
    for (const QChar c : intSlots) {
        if (c == u',')
            continue;
        if (c == u'0' && firstZero < 0)
            firstZero = digitSlots;
        ++digitSlots;
    }
    // Digits are forced from the leftmost 0 slot onward: "099" forces three and writes 7 as "007",
    // "990" forces only one.
    const int minDigits = firstZero < 0 ? 0 : digitSlots - firstZero;
    // A zero integer part disappears when the mask has decimals but no 0 slot before the point, so
    // 0.5 with "9.99" shows ".50". Without decimals it remains "0", or nothing would be left to
    // show.
    if (intDigits == "0")
        intDigits = minDigits > 0 ? QByteArray(minDigits, '0') : (fracSlots == 0 ? QByteArray("0") : QByteArray());
    else if (intDigits.size() < minDigits)
        intDigits.prepend(QByteArray(minDigits - intDigits.size(), '0'));
    // Rounding has already happened, so 999.5 with "999" is now 1000 and no longer fits.
    if (intDigits.size() > qMax(digitSlots, intDigits == "0" ? 1 : 0)) {
        out = fm ? QString(width, u'#') : QString(width, u'#');
        return true;
    }
    // Fill the integer slots from the right.
    QString intText;
    int di = int(intDigits.size()) - 1;
    // Stops as soon as the digits run out, so a comma to the left of the first digit is not
    // written: 12 with "9,999" gives "12".
    for (int i = int(intSlots.size()) - 1; i >= 0 && di >= 0; --i) {
        if (intSlots[i] == u',')
            intText.prepend(u',');
        else
            intText.prepend(QChar::fromLatin1(intDigits[di--]));
    }
    if (di >= 0) // "0" for a zero integer part without slots
        intText.prepend(QString::fromLatin1(intDigits.left(di + 1)));
    QString fracText = QString::fromLatin1(fracDigits);
    if (fm) {
        // FM drops trailing zeros only from 9 slots. With "FM990.09", 1.5 gives "1.5", while 1
        // gives "1.0" because the first decimal slot is a 0.
        int keep = int(fracText.size());
        while (keep > 0 && fracMask[keep - 1] == u'9' && fracText[keep - 1] == u'0')
            --keep;
        fracText.truncate(keep);
    }
    // The point stays even if FM removed all decimals: 5 with "FM99.99" gives "5.".
    QString number = intText;
    if (point)
        number += u'.' + fracText;
    if (number.isEmpty() || number == QLatin1String("."))
        number = QStringLiteral("0");
    // The sign goes directly before the first digit or point; padding to the full width comes
    // afterwards, to its left.
    number.prepend(negative ? u'-' : u' ');
    if (fm) {
        if (!negative)
            number.remove(0, 1);
        out = number;
    } else {
        out = number.rightJustified(width, u' ');
    }
    return true;
}

// Copies quoted text and punctuation as they stand and replaces each element with its value. out
// is filled as the mask is read, so after false it may hold the beginning of the text.
bool formatDate(const DateTime &v, const QString &mask, QString &out, QString &error)
{
    out.clear();
    const QString upper = mask.toUpper();
    bool fm = false;
    int i = 0;
    const int n = int(mask.size());
    while (i < n) {
        const QChar c = mask[i];
        if (c == u'"') {
            const int close = int(mask.indexOf(u'"', i + 1));
            if (close < 0) {
                error = QStringLiteral("ORA-01821: date format not recognized");
                return false;
            }
            out += mask.mid(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        if (!c.isLetterOrNumber()) {
            out += c;
            ++i;
            continue;
        }
        // Advances i only on a match, so the chain below tries one element after another at the
        // same position. Order matters there: YYYY before YY, MONTH before MON, DDD before DD, and
        // D last of its group.
        auto take = [&](const char *t) {
            if (startsWithAt(upper, i, t)) {
                i += int(qstrlen(t));
                return true;
            }
            return false;
        };
        // Taken before take moves i, and from the original mask, because the upper-case copy has
        // lost the case that caseLike needs.
        const QString written = mask.mid(i, 5);
        if (take("FM")) {
            // FM is a switch: a second one in the mask turns the padding back on.
            fm = !fm;
        } else if (take("YYYY") || take("RRRR")) {
            // Year elements keep their leading zeros even under FM.
            out += pad(v.year, 4, false);
        } else if (take("YYY")) {
            out += pad(v.year % 1000, 3, false);
        } else if (take("YY") || take("RR")) {
            out += pad(v.year % 100, 2, false);
        } else if (take("Y")) {
            out += QString::number(v.year % 10);
        } else if (take("MONTH")) {
            QString name = QString::fromLatin1(kMonths[v.month - 1]);
            if (!fm)
                name = name.leftJustified(9);
            out += caseLike(name, written);
        } else if (take("MON")) {
            out += caseLike(QString::fromLatin1(kMonths[v.month - 1]).left(3), written);
        } else if (take("MM")) {
            out += pad(v.month, 2, fm);
        } else if (take("DDD")) {
            out += pad(v.dayOfYear(), 3, fm);
        } else if (take("DD")) {
            out += pad(v.day, 2, fm);
        } else if (take("DAY")) {
            QString name = QString::fromLatin1(kDays[v.dayOfWeek() - 1]);
            if (!fm)
                name = name.leftJustified(9);
            out += caseLike(name, written);
        } else if (take("DY")) {
            out += caseLike(QString::fromLatin1(kDays[v.dayOfWeek() - 1]).left(3), written);
        } else if (take("D")) {
            out += QString::number(v.dayOfWeek());
        } else if (take("HH24")) {
            out += pad(v.hour, 2, fm);
        } else if (take("HH12") || take("HH")) {
            // On the 12-hour clock both 0 and 12 are shown as 12, and 13 as 1.
            const int h = v.hour % 12 == 0 ? 12 : v.hour % 12;
            out += pad(h, 2, fm);
        } else if (take("MI")) {
            out += pad(v.minute, 2, fm);
        } else if (take("SS")) {
            out += pad(v.second, 2, fm);
        } else if (take("AM") || take("PM")) {
            // Either element prints the half of the day the time is in: "PM" in the mask still
            // writes AM at nine in the morning.
            out += caseLike(v.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"), written);
        } else {
            error = QStringLiteral("ORA-01821: date format not recognized");
            return false;
        }
    }
    return true;
}

// Elements read the text from left to right into local fields, whose ranges are checked only once
// mask and text are used up. out is written only on success.
bool parseDate(const QString &textIn, const QString &maskIn, DateTime &out, QString &error)
{
    const QString text = textIn.trimmed();
    const QString mask = maskIn.toUpper();
    const QDate today = QDate::currentDate();
    // Elements missing from the mask keep these values: the current year and month, the first day,
    // and midnight. A mask with only hours and minutes therefore gives a time on the first of this
    // month.
    int year = today.year(), month = today.month(), day = 1, hour = 0, minute = 0, second = 0;
    bool pm = false, meridian = false;
    int ti = 0;
    const int tn = int(text.size());
    // Takes up to maxDigits digits and stops early at anything else, so "5/3/2024" matches
    // DD/MM/YYYY, while "20240305" is still split correctly by YYYYMMDD. Nothing to read is a
    // failure.
    auto readNumber = [&](int maxDigits, int &value) {
        int count = 0;
        value = 0;
        while (ti < tn && count < maxDigits && text[ti].isDigit()) {
            value = value * 10 + text[ti].digitValue();
            ++ti;
            ++count;
        }
        return count > 0;
    };
    auto mismatch = [&]() {
        error = QStringLiteral("ORA-01861: literal does not match format string");
        return false;
    };
    int i = 0;
    const int n = int(mask.size());
    while (i < n) {
        const QChar c = mask[i];
        if (!c.isLetterOrNumber()) {
            // Punctuation in the model matches any punctuation (or none).
            ++i;
            while (ti < tn && !text[ti].isLetterOrNumber())
                ++ti;
            continue;
        }
        auto take = [&](const char *t) {
            if (startsWithAt(mask, i, t)) {
                i += int(qstrlen(t));
                return true;
            }
            return false;
        };
        int v = 0;
        if (take("FM")) {
            // Nothing to switch when reading, as numbers may be shorter than their element anyway.
            continue;
        } else if (take("YYYY") || take("RRRR")) {
            if (!readNumber(4, v))
                return mismatch();
            year = v;
        } else if (take("YY") || take("RR")) {
            const int start = ti;
            if (!readNumber(4, v))
                return mismatch();
            // Up to two digits are placed in a century: 24 becomes 2024 and 75 becomes 1975. Three
            // or four digits are taken as the year itself.
            year = ti - start > 2 ? v : (v < 50 ? 2000 + v : 1900 + v);
        } else if (take("MONTH") || take("MON")) {
            bool found = false;
            const QString rest = text.mid(ti).toUpper();
            for (int m = 0; m < 12 && !found; ++m) {
                const QString full = QString::fromLatin1(kMonths[m]);
                // The full name is tried before its first three letters, so "MARCH" is consumed
                // whole even for MON; otherwise "CH" would be left to upset the next element.
                if (rest.startsWith(full)) {
                    month = m + 1;
                    ti += int(full.size());
                    found = true;
                } else if (rest.startsWith(full.left(3))) {
                    month = m + 1;
                    ti += 3;
                    found = true;
                }
            }
            if (!found) {
                error = QStringLiteral("ORA-01843: not a valid month");
                return false;
            }
        } else if (take("MM")) {
            if (!readNumber(2, v))
                return mismatch();
            month = v;
        } else if (take("DD")) {
            if (!readNumber(2, v))
                return mismatch();
            day = v;
        } else if (take("HH24") || take("HH12") || take("HH")) {
            if (!readNumber(2, v))
                return mismatch();
            hour = v;
        } else if (take("MI")) {
            if (!readNumber(2, v))
                return mismatch();
            minute = v;
        } else if (take("SS")) {
            if (!readNumber(2, v))
                return mismatch();
            second = v;
        } else if (take("AM") || take("PM")) {
            meridian = true;
            const QString rest = text.mid(ti, 2).toUpper();
            pm = rest == QLatin1String("PM");
            // When neither marker is present nothing is consumed, and the hour is treated as a
            // morning one.
            if (rest == QLatin1String("AM") || rest == QLatin1String("PM"))
                ti += 2;
        } else {
            error = QStringLiteral("ORA-01821: date format not recognized");
            return false;
        }
    }
    // The mask must account for the whole text; leftover characters are refused, not ignored.
    if (ti < tn) {
        error = QStringLiteral("ORA-01830: date format picture ends before converting entire input string");
        return false;
    }
    // No upper check is needed, as at most four digits were read.
    if (year < 1) {
        error = QString::fromLatin1(kYearOutOfRange);
        return false;
    }
    if (meridian) {
        if (hour < 1 || hour > 12) {
            error = QStringLiteral("ORA-01849: hour must be between 1 and 12");
            return false;
        }
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. This must follow the 1 to 12 check,
        // since the remainder would hide an hour such as 15.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    // Must come before daysInMonth, which indexes its table by month.
    if (month < 1 || month > 12) {
        error = QStringLiteral("ORA-01843: not a valid month");
        return false;
    }
    // A day no month has is out of range; a day past this month's end (31/04,
    // 29/02 of a common year) is a date the month does not have.
    if (day < 1 || day > 31) {
        error = QStringLiteral("ORA-01847: day of month must be between 1 and last day of month");
        return false;
    }
    if (day > DateTime::daysInMonth(year, month)) {
        error = QStringLiteral("ORA-01839: date not valid for month specified");
        return false;
    }
    if (hour > 23) {
        error = QStringLiteral("ORA-01850: hour must be between 0 and 23");
        return false;
    }
    if (minute > 59) {
        error = QStringLiteral("ORA-01851: minutes must be between 0 and 59");
        return false;
    }
    if (second > 59) {
        error = QStringLiteral("ORA-01852: seconds must be between 0 and 59");
        return false;
    }
    out = DateTime{year, month, day, hour, minute, second};
    return true;
}

// Clears the fields below the unit; with `round`, moves up one unit when v is at or past its
// middle. An empty unit means the day.
bool truncDate(const DateTime &v, const QString &unitIn, bool round, DateTime &out, QString &error)
{
    const QString unit = unitIn.trimmed().toUpper();
    DateTime t = v;
    if (unit.isEmpty() || unit == QLatin1String("DD") || unit == QLatin1String("DDD")
        || unit == QLatin1String("J")) {
        t.hour = t.minute = t.second = 0;
        // Going through seconds carries over month and year ends: 2024-02-29 12:00 rounds to
        // 2024-03-01.
        if (round && v.hour >= 12)
            t = DateTime::fromSeconds(t.toSeconds() + 86400);
    } else if (unit == QLatin1String("MM") || unit == QLatin1String("MON") || unit == QLatin1String("MONTH")) {
        t = DateTime{v.year, v.month, 1, 0, 0, 0};
        // The 16th is the turning point whatever the length of the month, February included;
        // December moves on to January of the next year.
        if (round && v.day >= 16)
            t = v.month == 12 ? DateTime{v.year + 1, 1, 1, 0, 0, 0} : DateTime{v.year, v.month + 1, 1, 0, 0, 0};
    } else if (unit == QLatin1String("YYYY") || unit == QLatin1String("YEAR") || unit == QLatin1String("YY")
               || unit == QLatin1String("Y") || unit == QLatin1String("RRRR") || unit == QLatin1String("RR")) {
        t = DateTime{v.year, 1, 1, 0, 0, 0};
        // Years round up from 1 July.
        if (round && v.month >= 7)
            t = DateTime{v.year + 1, 1, 1, 0, 0, 0};
    } else if (unit == QLatin1String("HH") || unit == QLatin1String("HH24") || unit == QLatin1String("HH12")) {
        t.minute = t.second = 0;
        // Only the minute decides; 23:30 moves to midnight of the next day.
        if (round && v.minute >= 30)
            t = DateTime::fromSeconds(t.toSeconds() + 3600);
    } else if (unit == QLatin1String("MI")) {
        t.second = 0;
        if (round && v.second >= 30)
            t = DateTime::fromSeconds(t.toSeconds() + 60);
    } else {
        error = QStringLiteral("ORA-01898: too many precision specifiers");
        return false;
    }
    if (!t.inHostRange()) { // rounded up past 9999-12-31
        error = QString::fromLatin1(kYearOutOfRange);
        return false;
    }
    out = t;
    return true;
}

} // namespace karvo::sql::detail
