/*
 * Walks the expressions of a grouped query block and fails at the first column that neither
 * matches a GROUP BY expression nor sits inside an aggregate. checkGrouping asks isGrouped whether
 * the rule applies, then runs one GroupCheck over the select list, HAVING and ORDER BY, in that
 * order. GroupCheck keeps references to the catalogue and the GROUP BY list, so it must not
 * outlive them.
 */
#include "platform/db/engine/frontend/grouping.h"
#include "platform/db/engine/errortexts.h"

#include "platform/app/exception.h"
#include "platform/db/engine/frontend/sqltree.h"

#include <algorithm>

namespace karvo::sql::detail {

namespace {

class GroupCheck {
public:
    GroupCheck(const Catalogue &cat, const QList<ExprP> &groupBy) : m_cat(cat), m_groupBy(groupBy) {}

    // Compares each node with the GROUP BY list before looking at its parts: with GROUP BY a + b,
    // the expression (a + b) * 2 passes, because the walk stops at the sum and does not reach a or
    // b.
    void check(const ExprP &e) const
    {
        if (!e)
            return;
        for (const ExprP &g : m_groupBy)
            if (sameExpr(e, g))
                return;
        switch (e->kind) {
        case Expr::Literal:
        case Expr::Null:
        case Expr::DateLit:
        case Expr::Param:
        case Expr::Star:
        case Expr::Subquery:
        case Expr::Exists:
            return;
        case Expr::Column:
            if (isConstantName(e->name))
                return;
            fail(QStringLiteral("ORA-00979: not a GROUP BY expression"));
        case Expr::Func:
            if (isAggregateCall(e))
                return;
            for (const ExprP &a : e->partitionBy)
                check(a);
            for (const OrderItem &o : e->overOrder)
                check(o.expr);
            break;
        default:
            break;
        }
        // Null entries, such as the absent operand of a CASE, end at the test at the top.
        for (const ExprP &a : e->args)
            check(a);
    }

private:
    bool isConstantName(const Name &n) const
    {
        if (m_cat.routines.contains(n.joined()))
            return true; // a stored function without arguments
        if (n.parts.size() != 1)
            return false;
        const QString &p = n.parts.first();
        return p == QLatin1String("SYSDATE") || p == QLatin1String("SYSTIMESTAMP")
               || p == QLatin1String("CURRENT_DATE") || p == QLatin1String("USER");
    }

    const Catalogue &m_cat;
    const QList<ExprP> &m_groupBy;
};

bool isGrouped(const SelectCore &c)
{
    if (!c.groupBy.isEmpty() || hasAggregate(c.having))
        return true;
    for (const SelectItem &i : c.items)
        if (hasAggregate(i.expr))
            return true;
    return false;
}

} // namespace

void checkGrouping(const Catalogue &cat, const SelectCore &c, const QList<OrderItem> &orderBy)
{
    // A parenthesised member has no clauses itself; they belong to the query it wraps.
    if (c.paren || !isGrouped(c))
        return;
    const GroupCheck check(cat, c.groupBy);
    for (const SelectItem &i : c.items)
        check.check(i.expr);
    check.check(c.having);
    for (const OrderItem &o : orderBy) {
        const ExprP &e = o.expr;
        if (e && e->kind == Expr::Literal && !e->text.startsWith(u'\''))
            continue; // a position in the select list
        if (e && e->kind == Expr::Column && e->name.parts.size() == 1) {
            // A name of the select list (its alias, or the column it shows).
            const QString &n = e->name.parts.first();
            const bool listed = std::any_of(c.items.begin(), c.items.end(), [&](const SelectItem &i) {
                // An item with an alias matches by that alias alone; ordering by its underlying
                // column goes through the full check.
                if (i.hasAlias)
                    return i.alias.compare(n, Qt::CaseInsensitive) == 0;
                return i.expr && i.expr->kind == Expr::Column
                       && i.expr->name.parts.last().compare(n, Qt::CaseInsensitive) == 0;
            });
            if (listed)
                continue;
        }
        check.check(e);
    }
}

} // namespace karvo::sql::detail
