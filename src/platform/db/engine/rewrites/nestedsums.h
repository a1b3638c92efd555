#pragma once
// Nested sums: a grouping over a grouped inline view, written as one grouping.
//
// Rule: a grouped query over an inline view that is grouped itself, whose own
// aggregates are all SUMs of the view's SUMs and whose other columns and
// GROUP BY are expressions of the view's group keys, gives the rows of one
// grouping: its groups are unions of the view's groups, and a sum of sums is
// the sum (the decimal sums are exact). The folded block is the view's FROM
// and WHERE with the outer select list and GROUP BY, each view column
// replaced by what it stands for; a result column keeps the name it had. The
// exits register sums per note and then per CFOP that way; written as one
// level, SQLite sorts the lines once.
// Refusals (the block is left as it is): an outer WHERE, HAVING or DISTINCT,
// more than one source or a join; a view with HAVING, DISTINCT, WITH, ORDER
// BY, "*" or a compound; any other aggregate, a window, a subquery, a stored
// function, an unqualified column, a view column that is neither a key-made
// expression nor a SUM.
// Takes: one query block of a checked tree (the grouping check has passed).
// Guarantees: when it returns true, `folded` gives the same rows with the
// same names; the block given is not changed.

#include "platform/db/engine/frontend/catalogue.h"

namespace karvo::sql::detail {

bool foldNestedSums(const Catalogue &cat, const SelectCore &outer, SelectCore &folded);

} // namespace karvo::sql::detail
