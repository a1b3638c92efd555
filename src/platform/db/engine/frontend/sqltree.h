#pragma once
// Questions about the syntax tree that the checks, the rewrites and the
// writers all ask. Each answers from the tree alone (no catalogue, no target).

#include "platform/db/engine/frontend/sqlast.h"

namespace karvo::sql::detail {

// SUM COUNT MIN MAX AVG (upper-case name).
bool isAggregateName(const QString &name);
// A call of an aggregate that is not a window function.
bool isAggregateCall(const ExprP &e);
// Whether an expression holds an aggregate call (subqueries are query blocks
// of their own: not searched).
bool hasAggregate(const ExprP &e);

// Whether two expressions are written alike (names without regard to case,
// "UF" and "X.UF" as one column, subqueries by their whole shape).
bool sameExpr(const ExprP &a, const ExprP &b);

// A literal, NULL, date or bind parameter: the same on every row.
bool isConstant(const Expr &e);

// The conditions of an AND chain, in order.
void splitConjuncts(const ExprP &e, QList<ExprP> &out);
// Whether a condition marks a column with (+) (outside subqueries).
bool hasOuterMark(const ExprP &e);

// What qualifies a FROM source's columns: its alias, or its object's name
// (empty for an inline view without a name).
QString sourceName(const FromSource &s);

} // namespace karvo::sql::detail
