#pragma once
// Process-wide format settings and the conversions between numbers, dates and
// text. Every number or date that the library shows or parses goes through
// these routines, so that one set of settings governs all of them.

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace karvo {

struct FormatSettings {
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QChar dateSeparator = u'/';
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
};

// The one process-wide set (Brazilian defaults).
FormatSettings &formatSettings();

// Display formats of the layouts: sections separated by ';' (positive;negative;zero),
// '0' and '#' digit places, ',' thousands grouping, '.' decimal point, '%' and other
// characters literal (no scaling), text in quotes literal, "E+00"/"E-00" scientific
// notation with one integer digit (E+ always signs the exponent, E- only when
// negative; the zeros give the least exponent digits). Rounding is half away
// from zero on the decimal value; a value that rounds to zero never shows a minus.
// Examples: "#,0.00;-#,0.00", "#,0.00;(#,0.00)", "###,###,###,##0.00", "###000",
// "0.00 %", "0 %", "Total:,0".
QString formatFloat(const QString &format, double value);

// Date/time formats: "dd/mm/yyyy", "DD/MM/YYYY", "dd/mm/yyyy hh:nn:ss" ('nn' minutes,
// '/' the settings' date separator, ':' the time separator).
QString formatDateTime(const QString &format, const QDateTime &value);
QString formatDate(const QString &format, const QDate &value);

enum class FloatFormat { General, Fixed, Number };
// Float-to-text with a precision (significant digits) and a digit count (decimals):
// Fixed has no thousands separators, Number has them.
QString floatToStrF(long double value, FloatFormat format, int precision, int digits);

// Default conversion of a value to text: numbers with the decimal separator of the
// settings and no grouping, dates in the short date format followed by the time
// when it is not midnight, booleans "True"/"False", null as an empty text.
QString variantToText(const QVariant &value);

// Text to number under the settings; throws karvo::Exception
// ("'<text>' is not a valid floating point value") when the text is not a number.
double strToFloat(const QString &text);
bool tryStrToFloat(const QString &text, double &value);

// Text in the short date format (optionally followed by a time) to a date.
bool tryStrToDate(const QString &text, QDate &value);
bool tryStrToDateTime(const QString &text, QDateTime &value);

} // namespace karvo
