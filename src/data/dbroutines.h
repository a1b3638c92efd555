#pragma once
// Small database routines that the windows use without laying out a query of
// their own. Each routine that touches the database runs its own query on the
// alias "Data_Base", once, and frees it; none keeps state between calls.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>

namespace karvo {
class Query;
}

// Name of a company in upper case (only the letters a-z are converted), or
// "<Todas>" for a code of zero or less (no query runs). A code without a company
// gives an empty text.
QString CompanyName(double codigoEmpresa);

// Logo of the session's current company as a new picture that the caller owns;
// null when there is none or anything fails (no error leaves the routine).
std::unique_ptr<QImage> CompanyLogo();

// "SELECT <resultColumn> FROM <table> WHERE <keyColumn> = :1" [AND (<condition>)]
// with the key bound as text. Table, columns and condition are fixed texts of
// the calling code, never user input. Null when no row matches.
QVariant LookupValue(const QString &table, const QString &resultColumn, const QString &keyColumn,
                     const QString &condition, const QVariant &key);

// The session's current company code.
QVariant CurrentCompany();

// The database server's date and time.
QDateTime ServerDateTime();

// Keyed value lists in KARVO.CLAUSULA_IN.
void ClearInList(int chave);
// Numbers (int, short, byte, float, double) go to NUMERO, dates to DATA, texts to
// CARACTER; any other value (null, boolean, 64-bit or unsigned integers ...) is
// refused with "Tipo de dado inválido!" and nothing is inserted.
void AddToInList(int chave, const QVariant &value);

// Replaces `placeholder` by `replacement` inside each line of the query's
// statement (never across a line break). Changing the statement closes the query.
void ReplaceInQuerySql(karvo::Query &query, const QString &placeholder, const QString &replacement);

// Every occurrence of `pattern` (exact, case-sensitive) replaced; replacements are
// never searched again; an empty pattern leaves the text unchanged.
QString ReplaceAll(const QString &text, const QString &pattern, const QString &replacement);
