#pragma once
// Syntax tree of the host-dialect SQL subset that the engine understands.
// The parser refuses trees deeper than kMaxNesting, so walking one recursively
// (emitting SQL, destroying it) stays well within any thread's stack.

#include "platform/db/engine/errortexts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace karvo::sql::detail {

// Deepest nesting of expressions and queries a statement may have; past it,
// the statement fails with kTooDeep (errortexts.h).
constexpr int kMaxNesting = 200;

struct Select;
struct Expr;
using ExprP = std::shared_ptr<Expr>;
using SelectP = std::shared_ptr<Select>;

// A possibly dotted name; each part remembers whether it was quoted.
struct Name {
    QStringList parts;
    QList<bool> quoted;
    QString joined() const { return parts.join(u'.'); }
    bool isEmpty() const { return parts.isEmpty(); }
};

struct OrderItem {
    ExprP expr;
    bool desc = false;
    int nulls = 0; // 0 as the dialect defaults, 1 first, 2 last
};

struct Expr {
    enum Kind {
        Literal,   // text: SQL literal as emitted (number or quoted string)
        Null,      // NULL (also the literal '')
        DateLit,   // text: 'YYYY-MM-DD HH:MM:SS' already normalised
        Param,     // text: upper-case name
        Column,    // name; outer: marked with (+)
        Star,      // "*" or "T.*" (name holds the qualifier)
        Func,      // name, args, distinct, star argument, optional window
        Binary,    // text: operator (AND OR = <> < > <= >= + - * / ||)
        Unary,     // text: NOT, - or +
        Case,      // args: [operand or null], when1, then1, ..., [else or null]
        Subquery,  // sub: scalar subquery
        Exists,    // sub
        InList,    // args[0] IN (args[1..])
        InSelect,  // args[0] IN (sub)
        Between,   // args: value, low, high
        Like,      // args: value, pattern, [escape]
        IsNull,    // args[0]
        Row,       // (a, b, ...)
    };
    Kind kind = Literal;
    QString text;
    Name name;
    QList<ExprP> args;
    SelectP sub;
    bool outer = false;
    bool negated = false;
    bool distinct = false;
    bool starArg = false;
    bool hasOver = false;
    QList<ExprP> partitionBy;
    QList<OrderItem> overOrder;
    QString frame; // window frame, rebuilt from its checked parts ("ROWS BETWEEN ...")
    QString source; // the text as written (for result column names)
    int depth = 1;  // levels of the tree below and including this node
};

struct SelectItem {
    ExprP expr;       // null for "*" items
    QString alias;    // as emitted (quoted names keep case; others upper-case)
    bool hasAlias = false;
};

struct FromSource {
    Name table;     // a table or view
    SelectP sub;    // or an inline view
    QString alias;  // upper-case or quoted spelling; empty when none
};

struct JoinStep {
    QString type;   // "JOIN", "LEFT JOIN", "CROSS JOIN"
    FromSource source;
    ExprP on;
};

// One entry of the comma-separated FROM list: a source and any ANSI joins after it.
struct FromItem {
    FromSource first;
    QList<JoinStep> joins;
};

struct SelectCore {
    bool distinct = false;
    QList<SelectItem> items;
    QList<FromItem> from;
    ExprP where;
    QList<ExprP> groupBy;
    ExprP having;
    SelectP paren; // a parenthesised member of a compound select
};

struct WithItem {
    QString name;
    SelectP select;
};

struct Select {
    QList<WithItem> with;
    QList<SelectCore> cores;
    QStringList ops; // between cores: UNION, UNION ALL, INTERSECT, EXCEPT
    QList<OrderItem> orderBy;
    int depth = 1; // levels of the tree below and including this query
};

struct Assignment {
    Name column;
    ExprP value;
};

struct Statement {
    enum Kind { Query, Insert, Update, Delete, Block, SetRole, Commit, Rollback };
    Kind kind = Query;
    SelectP select;                 // Query; Insert ... SELECT
    FromSource target;              // Insert/Update/Delete
    QList<Name> columns;            // Insert
    QList<QList<ExprP>> values;     // Insert ... VALUES
    QList<Assignment> assignments;  // Update
    ExprP where;                    // Update/Delete
    QStringList blockStatements;    // Block: each statement's text
    QString role, password;         // SetRole
};

} // namespace karvo::sql::detail
