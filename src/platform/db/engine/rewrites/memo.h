#pragma once
// Memo sites: which parts of a query are evaluated once per distinct key
// within one run of the statement instead of once per row.
//
// Rule: in a query (never in DML, whose subqueries may read what it changes)
// on a target whose runtime keeps memoised values (SQLite: k_memo_has,
// k_memo_get, k_memo_put), a correlated scalar subquery is keyed by the outer
// columns it names, and a call of a stored function whose body reads tables
// and names nothing of the caller's is keyed by its arguments when a column
// stands among them. The writer then writes the value as one memo site
// (writers/emitter.cpp, Emitter::memoised); places with the same value text
// and keys share a site, outside WITH queries.
// Refusals (the part is written as it is): a subquery whose dependence cannot
// be told for sure: an unqualified column (it may belong to an outer source),
// an outer column inside an aggregate (the aggregate then belongs to the
// outer query), a compound query's ORDER BY; a subquery inside an inlined
// function (the call is keyed as a whole instead); a subquery that names no
// outer column (SQLite evaluates it once by itself).
// Takes: a checked tree and the catalogue. Guarantees: answers only; the
// tree is not changed. Names are compared without regard to case, as SQLite
// resolves them.

#include "platform/db/engine/frontend/catalogue.h"

namespace karvo::sql::detail {

// The hidden parameter that tells one run of a statement from another in the
// memo sites' keys: the runtime binds a new number for every run (no
// parameter of the dialect can have this name).
inline const QString kMemoRun = QStringLiteral("#RUN");

// The outer columns a subquery depends on, each once, in order of
// appearance; false when that cannot be told for sure.
bool outerColumnsOf(const Catalogue &cat, const Select &s, QList<Name> &columns);

// Whether a call of the stored function `r` with `args` is memoised: its
// body reads tables and stands alone, and an argument names a column (or
// cannot be analysed, which counts as one).
bool callWorthMemoising(const Catalogue &cat, const Routine &r, const QList<ExprP> &args);

} // namespace karvo::sql::detail
