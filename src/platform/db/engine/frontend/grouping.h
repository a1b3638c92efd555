#pragma once
// The grouping check of a query block.
//
// Rule: Oracle refuses a grouped query (GROUP BY, or an aggregate in the
// select list or HAVING) whose select list, HAVING or ORDER BY uses a column
// that is neither grouped nor inside an aggregate: ORA-00979. SQLite would
// take any row's value, so the check is made on the tree, before any text is
// written. Constant names (SYSDATE, USER, a stored function without
// arguments), literals, parameters and subqueries pass; an ORDER BY item that
// is a position or a name of the select list passes.
// Takes: one query block of a checked tree and the ORDER BY that applies to
// it (none for a member of a compound query). Guarantees: returns only when
// the block is no grouped query or obeys the rule; changes nothing.

#include "platform/db/engine/frontend/catalogue.h"

namespace karvo::sql::detail {

void checkGrouping(const Catalogue &cat, const SelectCore &c, const QList<OrderItem> &orderBy);

} // namespace karvo::sql::detail
