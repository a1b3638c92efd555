#pragma once
// The host dialect written for PostgreSQL 15 with the orafce extension.
//
// The translator (sqltranslator.h) writes the same statement for both
// databases except where these functions say otherwise:
// - arithmetic runs on NUMERIC with the server's own operators (exact
//   decimals); a division is made in NUMERIC even between integers; a date
//   plus or minus a number of days and a date minus a date keep their
//   Oracle meaning;
// - built-ins go to PostgreSQL's functions or orafce's (schema "oracle",
//   which every session has on its search path) where they behave as
//   Oracle's; "||" reads NULL as '' and gives NULL for '';
// - the implicit conversions (k_impl_number, k_impl_date), TO_CHAR (k_to_char), the server clock
//   (k_sysdate) and USER (k_user) are functions of the database, made by
//   supportScript();
// - an inline view without a name gets one, a DATE literal is a TIMESTAMP,
//   a scalar subquery's second row is refused by the server itself.
//
// Tables keep their Oracle names as one quoted identifier ("KARVO_FIS.EMPRESA"),
// as on SQLite, so that one translation of names serves both databases.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace karvo::sql::pg {

// The PostgreSQL function an Oracle built-in becomes (upper-case name in).
QString functionName(const QString &oracleName);

// `a op b` for + - * /; `aDate`/`bDate`: the operand is known to be a date.
QString arithmetic(const QString &op, const QString &a, const QString &b, bool aDate = false, bool bDate = false);

// a || b || ... (the operands already written, comma-separated).
QString concatenation(const QString &operands);

// Whether an Oracle built-in takes text as its first argument (Oracle then
// converts a number by itself; the translation writes the conversion).
bool takesText(const QString &oracleName);

// A number as text where Oracle converts it by itself (LIKE on a number).
QString asText(const QString &operand);

// The column type on PostgreSQL for a type declared as the embedded database
// declares it (INTEGER, NUMERIC(15,2), TEXT, DATE, BLOB ...).
QString columnType(const QString &declared);

// A value as a SQL literal: numbers as numbers, dates as TIMESTAMP '...',
// texts quoted with their quotes doubled, bytes as bytea; '' and null as NULL.
// Throws EDatabaseError for a value that has no literal (NaN, infinity).
QString literal(const QVariant &value);

// Oracle-style text of a PostgreSQL error (its SQLSTATE and message).
QString oracleErrorText(const QString &sqlState, const QString &message);

// The functions every host database on PostgreSQL carries (k_impl_number,
// k_impl_date, k_sysdate, k_user), as statements to run one by one.
QStringList supportScript();

} // namespace karvo::sql::pg
