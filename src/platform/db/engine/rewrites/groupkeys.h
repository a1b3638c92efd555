#pragma once
// Group keys fixed by other keys: GROUP BY keys that need not be sorted on.
//
// Rule: a GROUP BY key that is a column T.C of a table whose row id column
// (INTEGER PRIMARY KEY, catalogue.h) is itself a key written before it, or is
// equated by a WHERE condition `T.ID = K` to a plain column K that is a key
// written before it, is dropped from the GROUP BY. Every row of a group has
// the same value of K, so the same single row of T (ids are unique whole
// numbers; K's value meets at most one of them), so the same value of T.C:
// the groups are the same, and the target (SQLite) gives T.C as a bare
// column of its group with those very bytes. Since the key depends only on
// keys written before it, the groups also come out in the same order. The
// exits register groups its notes by company and then by the company's name,
// tax number and state registration; only the company is sorted on.
// Any key dropped counts as written before a later one (it is fixed by the
// keys before it all the same).
// Refusals (the key stays): an expression that is not a qualified column
// (T.C); a qualifier that names no source of the block, more than one, an
// inline view, a WITH query or a table without a row id column (a view, a
// table whose key is text or of several columns); a condition with (+) (it
// holds only where the optional row exists), under OR or NOT, or an ON of an
// ANSI join; a name that is a stored function. The whole block is left as it
// is while a WITH query is in force (`withInForce`), whose name could hide a
// table.
// Takes: one query block of a checked tree (the grouping check has passed).
// Guarantees: the block's GROUP BY in its order without the keys the rule
// drops. The block is not changed.

#include "platform/db/engine/frontend/catalogue.h"

namespace karvo::sql::detail {

QList<ExprP> reducedGroupKeys(const Catalogue &cat, const SelectCore &c, bool withInForce);

} // namespace karvo::sql::detail
