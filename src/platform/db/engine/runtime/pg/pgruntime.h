#pragma once
// What a host database on PostgreSQL 15 (with the orafce extension) is given
// and what it answers, beside the text the writer makes (writers/pgwriter.h):
// parameter values written as literals, the column types of the tables the
// engine makes (session tables, a copied database), the functions of the
// dialect the server carries (k_impl_number, k_impl_date, k_to_char,
// k_sysdate, k_user), and the Oracle-style texts of the server's errors.
//
// Tables keep their Oracle names as one quoted identifier ("KARVO_FIS.EMPRESA"),
// as on SQLite, so that one translation of names serves both databases.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace karvo::sql::pg {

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
// k_impl_date, k_to_char, k_sysdate, k_user), as statements to run one by one.
QStringList supportScript();

} // namespace karvo::sql::pg
