/*
 * Stored text is matched character by character against one fixed layout, split into a date and a
 * time, and joined into a QDateTime; writing goes the other way, from date() and time(). Parsing
 * and the validity check share storedDateParts, so they accept the same texts.
 */
#include "platform/db/datetext.h"

namespace karvo {

QDateTime wallClockDateTime(const QDate &date, const QTime &time)
{
    QDateTime local(date, time);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    return QDateTime(date, time, Qt::UTC);
}

QString storedDateText(const QDateTime &value)
{
    if (!value.date().isValid())
        return QString();
    return value.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + value.time().toString(QStringLiteral("HH:mm:ss"));
}

QString storedDateText(const QDate &value)
{
    if (!value.isValid())
        return QString();
    return value.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

namespace {

bool isDigit(QChar c)
{
    // Only ASCII digits count; QChar::isDigit would also accept the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

// The date and time of a stored text (00:00:00 for a bare date); false when
// the text is not one.
bool storedDateParts(const QString &text, QDate &date, QTime &time)
{
    const qsizetype n = text.size();
    if (n != 19 && n != 10)
        return false;
    static const char pattern[] = "dddd-dd-dd dd:dd:dd";
    for (qsizetype i = 0; i < n; ++i) {
        // A bare date is compared with the first 10 characters of the same pattern, so one loop
        // serves both lengths.
        const char p = pattern[i];
        if (p == 'd' ? !isDigit(text.at(i)) : text.at(i) != QLatin1Char(p))
            return false;
    }
    auto number = [&](int from, int len) { return QStringView(text).mid(from, len).toInt(); };
    date = QDate(number(0, 4), number(5, 2), number(8, 2));
    time = n == 10 ? QTime(0, 0) : QTime(number(11, 2), number(14, 2), number(17, 2));
    // The pattern fixes only the shape: 2023-02-30 passes it and is refused here, as is an hour of
    // 24.
    return date.isValid() && time.isValid();
}

} // namespace

QDateTime parseStoredDate(const QString &text)
{
    QDate date;
    QTime time;
    return storedDateParts(text, date, time) ? wallClockDateTime(date, time) : QDateTime();
}

bool isStoredDate(const QString &text)
{
    QDate date;
    QTime time;
    return storedDateParts(text, date, time);
}

} // namespace karvo
