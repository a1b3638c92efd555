/*
 * Tries to merge an outer grouping with the grouped inline view beneath it, building the merged
 * block on the side. foldNestedSums first checks the shape of both levels, then passes the outer
 * select items and GROUP BY keys through one SumFold, which maps view column names to the view's
 * expressions. SumFold's refusal is sticky: after the first one ok() stays false, so it is asked
 * after each rewrite and the attempt is dropped. The fold refers to the view's block, which must
 * stay alive while it works.
 */
#include "platform/db/engine/rewrites/nestedsums.h"

#include "platform/db/engine/frontend/sqltree.h"

#include <algorithm>

namespace karvo::sql::detail {

namespace {

class SumFold {
public:
    SumFold(const Catalogue &cat, const SelectCore &inner, const QString &alias)
        : m_cat(cat), m_inner(inner), m_alias(alias)
    {
        for (const SelectItem &i : inner.items) {
            if (!i.expr || i.expr->kind == Expr::Star) {
                m_ok = false;
                return;
            }
            // An unaliased expression that is not a column gets no entry, so an outer reference to
            // it finds nothing and is refused. Names are stored in upper case to match the lookup
            // in viewColumn.
            if (i.hasAlias)
                m_items.insert(i.alias.toUpper(), i.expr);
            else if (i.expr->kind == Expr::Column)
                m_items.insert(i.expr->name.parts.last().toUpper(), i.expr);
        }
    }

    bool ok() const { return m_ok; }

    // `e` with the view's columns replaced by what they stand for, or null
    // (and ok() false) when the rule does not hold.
    ExprP rewrite(const ExprP &e)
    {
        // A null expression comes back as null without a refusal, so callers must test ok() and
        // not the pointer.
        if (!e || !m_ok || isConstant(*e))
            return e;
        switch (e->kind) {
        case Expr::Column: {
            const ExprP inner = viewColumn(e);
            // A view column holding a SUM is not key-derived, so it is refused when it stands
            // outside an outer SUM: its subtotal no longer exists after the merge.
            if (!inner || !keyDerived(inner))
                return refuse();
            return inner;
        }
        case Expr::Func: {
            if (e->hasOver || e->starArg || e->distinct || e->name.parts.size() != 1
                || m_cat.routines.contains(e->name.joined()))
                return refuse();
            if (isAggregateName(e->name.parts.first())) {
                // SUM(X.c), c being SUM(expr) in the view: SUM(expr).
                if (e->name.parts.first() != QLatin1String("SUM") || e->args.size() != 1)
                    return refuse();
                const ExprP inner = viewColumn(e->args.first());
                if (!inner || !isAggregateCall(inner) || inner->name.parts.first() != QLatin1String("SUM")
                    || inner->distinct || inner->starArg || inner->args.size() != 1 || hasAggregate(inner->args.first()))
                    return refuse();
                auto out = std::make_shared<Expr>(*e);
                out->args = {inner->args.first()};
                return out;
            }
            break;
        }
        case Expr::Subquery:
        case Expr::Exists:
        case Expr::InSelect:
        case Expr::Star:
            return refuse();
        default:
            break;
        }
        if (e->sub || !e->partitionBy.isEmpty() || !e->overOrder.isEmpty())
            return refuse();
        // The copy shares its children with the original node. The loop swaps pointers in the
        // copy's own argument list, so the outer tree is not altered.
        auto out = std::make_shared<Expr>(*e);
        for (ExprP &a : out->args) {
            a = rewrite(a);
            if (!m_ok)
                return nullptr;
        }
        return out;
    }

private:
    ExprP refuse()
    {
        m_ok = false;
        return nullptr;
    }

    // What X.c stands for in the view; null for anything else (a column of
    // another block, an unqualified one).
    ExprP viewColumn(const ExprP &e) const
    {
        if (!e || e->kind != Expr::Column || e->outer || e->name.parts.size() != 2
            || e->name.parts.first().compare(m_alias, Qt::CaseInsensitive) != 0)
            return nullptr;
        return m_items.value(e->name.parts.last().toUpper());
    }

    // Whether `e` (in the view) is one of its group keys or made of them by
    // built-in functions and operators.
    bool keyDerived(const ExprP &e) const
    {
        if (!e)
            return true;
        if (isConstant(*e))
            return true;
        // The whole expression is compared before its parts. With GROUP BY TRUNC(N.D) in the view,
        // TRUNC(N.D) matches here, while N.D alone reaches the switch and fails, as it may differ
        // within a group. With N.ID as key, NVL(N.ID, 0) passes through its arguments.
        for (const ExprP &k : m_inner.groupBy)
            if (sameExpr(e, k))
                return true;
        switch (e->kind) {
        case Expr::Column:
        case Expr::Subquery:
        case Expr::Exists:
        case Expr::InSelect:
        case Expr::Star:
            return false;
        case Expr::Func:
            if (e->hasOver || e->name.parts.size() != 1 || isAggregateName(e->name.parts.first())
                || m_cat.routines.contains(e->name.joined()))
                return false;
            break;
        default:
            break;
        }
        if (e->sub)
            return false;
        return std::all_of(e->args.cbegin(), e->args.cend(), [this](const ExprP &a) { return keyDerived(a); });
    }

    const Catalogue &m_cat;
    const SelectCore &m_inner;
    const QString m_alias;
    QHash<QString, ExprP> m_items;
    bool m_ok = true;
};

} // namespace

// The one-level form of `outer` when the rule above holds.
bool foldNestedSums(const Catalogue &cat, const SelectCore &outer, SelectCore &folded)
{
    if (outer.paren || outer.distinct || outer.where || outer.having || outer.groupBy.isEmpty()
        || outer.from.size() != 1 || !outer.from.first().joins.isEmpty())
        return false;
    const FromSource &view = outer.from.first().first;
    if (!view.sub || view.alias.isEmpty())
        return false;
    const Select &sub = *view.sub;
    if (!sub.with.isEmpty() || sub.cores.size() != 1 || !sub.orderBy.isEmpty())
        return false;
    const SelectCore &inner = sub.cores.first();
    // HAVING removes whole view groups before the outer sums see them, and the single WHERE of the
    // merged block, which works on lines, cannot express that.
    if (inner.paren || inner.distinct || inner.having || inner.groupBy.isEmpty())
        return false;
    SumFold fold(cat, inner, view.alias);
    // The result is built in a local block and moved out at the end, so `folded` keeps its old
    // content whenever false is returned.
    SelectCore out;
    out.from = inner.from;
    out.where = inner.where;
    for (const SelectItem &i : outer.items) {
        if (!i.expr)
            return false;
        SelectItem item = i;
        item.expr = fold.rewrite(i.expr);
        if (!fold.ok())
            return false;
        // If X.CODE stands for L.CFOP, the rewritten item would otherwise be named after L.CFOP;
        // the alias keeps it CODE.
        if (!item.hasAlias && i.expr->kind == Expr::Column) {
            // The result column keeps the name it had.
            item.hasAlias = true;
            item.alias = i.expr->name.parts.last();
        }
        out.items << item;
    }
    for (const ExprP &g : outer.groupBy) {
        out.groupBy << fold.rewrite(g);
        if (!fold.ok())
            return false;
    }
    folded = std::move(out);
    return true;
}

} // namespace karvo::sql::detail
