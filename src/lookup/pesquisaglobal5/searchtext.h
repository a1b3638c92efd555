#pragma once
// The statement editing shared by the search dialogs that wrap the caller's
// statement as an inline view (TF_PesquisaGlobal5, TF_PesquisaGlobal2):
//
//   SELECT * FROM (
//   <the caller's statement>
//   )
//   /* Clausula WHERE */
//   WHERE Upper("Razão Social") LIKE '%ABC%'      <- setSearchCondition
//   /* Clausula ORDER BY */
//   ORDER BY "Razão Social"                       <- a title click (karvo::frame::setOrderBy)
//
// The search word enters the text only as one string literal with its quotes
// doubled; field names only as quoted identifiers.

#include <QString>
#include <QStringList>

class QObject;
class QTableView;
class QWidget;

namespace karvo {
class Query;
class QueryModel;
}

namespace karvo::lookup {

// The search dialogs' grid: bold titles that can be clicked, over a new query
// "Query" on the alias "Data_Base" shown through the data source
// "DataSource1" (both children of `owner`); the grid's current row and the
// query's follow each other.
void setUpSearchGrid(QObject *owner, QTableView *grid, Query *&query, QueryModel *&dataSource);

// The search dialogs' buttons: those of the tool bar "ToolBar2" get the look of
// every window's tool bar (picture, size, bold navy caption, greyed out when
// disabled); the search button of the search row ("B_Pesquisa") the caption
// look.
void styleSearchButtons(QWidget *window);

// The markers of the statement.
QString whereMarker();     // "/* Clausula WHERE */"
QString orderByMarker();   // "/* Clausula ORDER BY */"

// How the search compares letters: both sides in upper case, both in lower
// case, or as typed.
enum class LetterCase { Upper, Lower, AsTyped };

// The letter case chosen by the dialogs' three radio buttons ("&Maiúsculas",
// "Mi&núsculas", "&Idêntico").
LetterCase letterCaseOf(bool upper, bool lower);

// A column name as a quoted identifier: "name" with embedded " doubled.
QString quotedIdentifier(const QString &name);

// The comparison part of a condition for the comparison text `operador`
// ("Contendo", "Iniciado", "Finalizado", "=", "<", ...) and `valor` (trimmed,
// single quotes doubled):
//   comparison("Contendo", " O'Neil ") == "LIKE '%O''Neil%' "
QString comparison(const QString &operador, const QString &valor);

// Index of the last line containing `marker`; -1 when none does.
int lastLineContaining(const QStringList &lines, const QString &marker);

// The lines of the wrapped statement, both markers included (no order line).
QStringList wrappedStatement(const QString &sql);

// Replaces the search condition between the two markers by
//   WHERE <expression> <comparison>
// for the field `fieldName`, the letter case, the typed `word` and the
// comparison text. Closes the query (it does not reopen it). Throws
// karvo::Exception when the markers are missing.
void setSearchCondition(Query &query, const QString &fieldName, LetterCase letterCase, const QString &word,
                        const QString &operador);

// The title click of the search dialogs: orders the query behind `model` by
// the field shown in `column` (karvo::frame::setOrderBy) and opens it again,
// under the hourglass cursor. Nothing happens for a closed query or a column
// without a field.
void orderByColumn(QueryModel &model, int column);

} // namespace karvo::lookup
