#pragma once
// Oracle outer joins: a comma-joined FROM list whose WHERE conditions mark
// columns with (+) becomes plain sources followed by LEFT JOINs.
//
// Rule: every WHERE condition that marks a source with (+) moves into that
// source's ON, and the source becomes optional; an optional source is placed
// after the sources its conditions name (it depends on them). The other
// conditions stay in WHERE.
// Join order (with `orderForLookups`, for a target that never moves a LEFT
// JOIN's right side before a source written ahead of it: SQLite): an inner
// source that a WHERE condition ties to an optional one (ES.UF = NVL(CI.UF,
// N.UF) with CI outer-joined) is placed after it, so that it can be looked up
// instead of read whole for every row. That changes no result: the LEFT
// JOIN's ON does not see it, and the condition still filters in WHERE. When
// an optional source depends on the inner one (directly or through others),
// the inner source stays in front; when an inner source and an optional one
// wait for each other, the inner one goes first (as written).
// Refusals (errors, as Oracle gives them): a (+) on an unqualified column
// (ORA-00918), a condition marking two sources (ORA-01468), a mark naming no
// source of the FROM list (ORA-00904), optional sources that depend on each
// other or no source left to join to (ORA-01416).
// Takes: one query block of a checked tree. Guarantees: when it returns
// true, `plan` lists every FROM entry once, the first an inner one, each
// optional entry after every entry it depends on; the block is not changed.
// False (and `plan` untouched) when no condition carries (+) or the block has
// no FROM: nothing to convert.

#include "platform/db/engine/frontend/sqlast.h"

namespace karvo::sql::detail {

struct OuterJoinPlan {
    QList<int> order;            // the FROM entries (indexes) in the order they are written
    QList<QList<ExprP>> onConds; // per entry: its ON conditions; empty for an inner source
    QList<ExprP> rest;           // the conditions that stay in WHERE, in their order
};

bool planOuterJoins(const SelectCore &c, bool orderForLookups, OuterJoinPlan &plan);

} // namespace karvo::sql::detail
