#pragma once
// Translation of parsed host-dialect statements into SQLite SQL.
//
// What the translation does:
// - names: SCHEMA.OBJECT (SCHEMA a known schema) becomes the SQLite table
//   "SCHEMA.OBJECT", aliased by its object name so that OBJECT.COLUMN and
//   SCHEMA.OBJECT.COLUMN keep working; a name of a stored function becomes its
//   body inline, with the arguments in place of the parameters; DUAL becomes a
//   one-row inline view; SYSDATE, USER and ROWID become their SQLite forms;
// - outer joins: a comma-joined FROM list whose WHERE conditions carry "(+)"
//   becomes plain sources followed by LEFT JOINs; every condition that marks a
//   source with (+) moves into that source's ON, and the optional sources are
//   placed after the sources they depend on;
// - arithmetic and sums: + - * / and unary minus become the exact-decimal
//   functions k_add, k_sub, k_mul, k_div and k_neg; SUM and AVG (aggregate and
//   analytic) become k_sum and k_avg (see decimal.h);
// - built-ins: Oracle functions map to the engine's k_* functions or to
//   SQLite's where the semantics agree (NVL -> coalesce); DECODE and NVL2
//   become CASE; "||" becomes k_concat (NULL reads as ''); a function name
//   that is neither a built-in of the dialect nor a stored routine of the
//   catalogue is refused (ORA-00904), whatever the database would offer;
// - a literal '' is NULL; ORDER BY sorts NULLs as Oracle does (last when
//   ascending, first when descending);
// - a scalar subquery that may return several rows is wrapped into the
//   aggregate k_single, which fails with ORA-01427 on a second row;
// - memoised per statement (queries only): a correlated scalar subquery, and a
//   call of a stored function with a column among its arguments, is evaluated
//   once per distinct value of what it depends on (the outer columns it
//   names; the arguments) while the statement runs, through k_memo_has,
//   k_memo_get and k_memo_put (oracleengine.cpp), keyed by the statement's
//   run (the hidden parameter kMemoRun) and the place in the text (places with
//   the same text and keys share one, outside WITH queries). A subquery
//   whose dependence cannot be told for sure (an unqualified column, an outer
//   column inside an aggregate) is left as it is;
// - nested sums (queries only): a grouping over a grouped inline view that only
//   sums the view's sums, grouped on expressions of the view's keys, becomes
//   one grouping over the view's FROM (same groups, exact sums, same rows);
// - parameters :NAME become numbered markers ?N, one per occurrence; the
//   statement's parameter list names the value of each, so one name is one value;
// - implicit conversion: a bind parameter compared with a column declared as a
//   number or a date (=, <>, <, <=, >, >=, BETWEEN, IN list), and a bind
//   parameter or string literal stored into such a column (INSERT ... VALUES,
//   UPDATE ... SET), goes through k_impl_number or k_impl_date, which read text
//   as the host session does ('5102,1', '31/01/2025'); see sqlfunctions.h.

#include "platform/db/engine/frontend/sqlast.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <functional>

namespace karvo::sql::detail {

struct Routine {
    QString name;
    bool isFunction = true;
    QStringList params;
    QString body;
    ExprP parsedBody; // functions: the body, parsed once
};

// Columns of a table or view in table order: upper-case name and declared
// type as written (a view's column has its base column's type, or none).
using ColumnList = QList<QPair<QString, QString>>;

struct Catalogue {
    QSet<QString> schemas;                 // upper-case
    QSet<QString> tables;                  // upper-case names of tables and views
    QHash<QString, QStringList> bySuffix;  // OBJECT -> SCHEMA.OBJECT names
    QHash<QString, Routine> routines;      // by upper-case full name

    // Reads the columns of a table by its SQLite name (the engine asks the
    // database). Each table is read once per catalogue: the catalogue is
    // rebuilt whenever the schema changes, so the answers stay true for as
    // long as the translations made with them are cached.
    std::function<ColumnList(const QString &table)> readColumns;
    ColumnList columnsOf(const QString &table) const // implicitly shared: cheap
    {
        auto it = columnCache.constFind(table);
        if (it == columnCache.constEnd())
            it = columnCache.insert(table, readColumns ? readColumns(table) : ColumnList());
        return it.value();
    }
    mutable QHash<QString, ColumnList> columnCache;
};

// The hidden parameter that tells one run of a statement from another: the
// engine binds a new number for every run (no parameter of the dialect can
// have this name).
inline const QString kMemoRun = QStringLiteral("#RUN");

struct Translation {
    Statement::Kind kind = Statement::Query;
    QString sql;           // SQLite text (queries and DML)
    QStringList params;    // name bound to ?1, ?2, ... (names may repeat)
    Statement statement;   // blocks, SET ROLE, COMMIT, ROLLBACK
};

// The database the translation is written for. PostgreSQL differs where
// pgdialect.h says; everything else is written alike.
enum class Target { SQLite, PostgreSQL };

Translation translate(const Catalogue &catalogue, const QString &statement, Target target = Target::SQLite);

// `sql` (a translation) with each marker ?N outside quotes replaced by
// replacement(N).
QString replaceMarkers(const QString &sql, const std::function<QString(int)> &replacement);

// Upper-case parameter names of a statement in order of first appearance.
QStringList statementParameterNames(const QString &statement);

} // namespace karvo::sql::detail
