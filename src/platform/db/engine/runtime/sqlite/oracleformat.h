#pragma once
// Oracle's date values and format models (TO_CHAR, TO_DATE, TRUNC of dates).
//
// Dates live as text "YYYY-MM-DD HH:MM:SS". Format models understood:
// dates: YYYY YYY YY Y RRRR RR MM MON MONTH DD DDD D DY DAY HH24 HH12 HH MI SS
//        AM PM, FM, "quoted text" and punctuation;
// numbers: 9 0 . , D G and the FM prefix; without FM the text is as wide as
//        the model plus one position for the sign (TO_CHAR(7,'09') = ' 07'),
//        a number too wide for the model gives '#' in every position.

#include "platform/db/engine/errortexts.h"
#include "platform/db/engine/runtime/sqlite/decimal.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace karvo::sql::detail {


struct DateTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;

    bool inHostRange() const { return year >= 1 && year <= 9999; }
    // `t` moved by `seconds` (rounded to whole seconds); false when the
    // result leaves the years the host holds (or `seconds` is no number).
    static bool shifted(const DateTime &t, double seconds, DateTime &out);

    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" (or with "T"), validated.
    static bool parseIso(const char *text, int len, DateTime &out);
    QByteArray toIso() const;
    int64_t toSeconds() const; // since 0000-03-01, any consistent epoch
    static DateTime fromSeconds(int64_t s);
    int dayOfWeek() const; // 1 Sunday ... 7 Saturday
    int dayOfYear() const;
    static int daysInMonth(int year, int month);
};

// Both throw nothing: on failure they return false and set `error` to the
// Oracle text.
bool formatNumber(const Decimal &value, const QString &mask, QString &out, QString &error);
bool formatDate(const DateTime &value, const QString &mask, QString &out, QString &error);
bool parseDate(const QString &text, const QString &mask, DateTime &out, QString &error);
// Truncates (round = false) or rounds a date to the unit of a format model
// ("DD" by default, "MM", "YYYY", "HH", "MI").
bool truncDate(const DateTime &value, const QString &unit, bool round, DateTime &out, QString &error);

} // namespace karvo::sql::detail
