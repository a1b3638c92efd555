#pragma once
// Dates as the host database stores them: text "YYYY-MM-DD HH:MM:SS", a wall
// clock reading without a time zone.
//
// Qt's local-time QDateTime cannot hold a wall-clock time that falls into a
// daylight-saving gap (Brazil started daylight saving at midnight, so whole
// fiscal dates such as 2018-11-04 00:00 do not exist in local time). Such a
// reading is kept as a UTC-spec QDateTime with the same date and time, so that
// date() and time() always give back what the database holds.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace karvo {

// Local time when that reading exists, otherwise the same reading in UTC.
QDateTime wallClockDateTime(const QDate &date, const QTime &time = QTime(0, 0));

// "YYYY-MM-DD HH:MM:SS" from date() and time() (works for any reading whose
// date is valid); an empty text when the date is invalid.
QString storedDateText(const QDateTime &value);
QString storedDateText(const QDate &value);

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD"; an invalid QDateTime for anything else.
QDateTime parseStoredDate(const QString &text);

// Whether parseStoredDate(text) would give a valid reading (without making
// one: a local-time QDateTime costs a time-zone lookup).
bool isStoredDate(const QString &text);

} // namespace karvo
