/*
 * Finds the qualified columns a query takes from outside itself, and uses them to decide what a
 * remembered value depends on. OuterColumns walks the tree: select() pushes a core's source names
 * on m_bound, expr() looks qualifiers up there and records those it cannot find, and a false
 * result means the dependence is not certain. outerColumnsOf hands out the recorded list, while
 * callWorthMemoising runs the same walk over a routine's body, which must record nothing, and over
 * the call's arguments, where a recorded column makes the call vary.
 */
#include "platform/db/engine/rewrites/memo.h"

#include "platform/db/engine/frontend/sqltree.h"

namespace karvo::sql::detail {

namespace {

// Whether an expression holds a query (what makes a function worth remembering).
bool readsTables(const ExprP &e)
{
    if (!e)
        return false;
    if (e->sub)
        return true;
    for (const ExprP &a : e->args)
        if (readsTables(a))
            return true;
    return false;
}

// The columns an expression or query names through a qualifier that none of
// its own FROM sources (at any depth) binds.
class OuterColumns {
public:
    explicit OuterColumns(const Catalogue &cat) : m_cat(cat) {}

    bool select(const Select &s)
    {
        for (const WithItem &w : s.with)
            if (!select(*w.select))
                return false;
        if (s.cores.size() > 1 && !s.orderBy.isEmpty())
            return false;
        for (const SelectCore &c : s.cores) {
            if (c.paren) {
                if (!select(*c.paren))
                    return false;
                continue;
            }
            QStringList names;
            for (const FromItem &f : c.from) {
                // An inline view sees the enclosing queries, never its siblings.
                if (!source(f.first, names))
                    return false;
                for (const JoinStep &j : f.joins)
                    if (!source(j.source, names))
                        return false;
            }
            // One level of names is pushed per core, and subqueries met below add theirs on top,
            // so bound() sees this core and the ones around it.
            m_bound << names;
            // Failure is gathered in `ok` instead of returned at once, so that the level pushed
            // above is popped on both paths. callWorthMemoising goes on using the same object
            // after a failed argument, and a level left behind would make that argument's sources
            // look bound in the next one.
            bool ok = true;
            for (const SelectItem &i : c.items)
                ok = ok && expr(i.expr, false);
            for (const FromItem &f : c.from)
                for (const JoinStep &j : f.joins)
                    ok = ok && expr(j.on, false);
            ok = ok && expr(c.where, false) && expr(c.having, false);
            for (const ExprP &g : c.groupBy)
                ok = ok && expr(g, false);
            if (ok && s.cores.size() == 1)
                for (const OrderItem &o : s.orderBy)
                    ok = ok && expr(o.expr, false);
            m_bound.removeLast();
            if (!ok)
                return false;
        }
        return true;
    }

    // A routine's body: nothing of the caller's may be named in it.
    bool selfContained(const ExprP &body)
    {
        // `columns` is not cleared between calls: once an expression has recorded an outer column,
        // later calls on the same object return false too.
        return expr(body, false) && columns.isEmpty();
    }

    QList<Name> columns; // the outer columns, each once

private:
    bool source(const FromSource &f, QStringList &names)
    {
        if (f.sub && !select(*f.sub))
            return false;
        // An alias hides the table's own name: FROM S.T A binds A, while FROM S.T binds T.
        names << (!f.alias.isEmpty() ? f.alias : f.sub ? QString() : f.table.parts.last());
        return true;
    }

    bool bound(const QString &qualifier) const
    {
        for (const QStringList &names : m_bound)
            for (const QString &n : names)
                if (n.compare(qualifier, Qt::CaseInsensitive) == 0)
                    return true;
        return false;
    }

    bool expr(const ExprP &e, bool inAggregate)
    {
        if (!e)
            return true;
        switch (e->kind) {
        case Expr::Column: {
            if (m_cat.routines.contains(e->name.joined()))
                return true; // a function without arguments: its body stands alone
            QStringList parts = e->name.parts;
            if (parts.size() == 1) {
                const QString &p = parts.first();
                // These names are values of the system, not columns, unless quoted: "USER" in
                // quotes is a column, and being unqualified it makes the answer uncertain.
                return !e->name.quoted.value(0)
                       && (p == QLatin1String("SYSDATE") || p == QLatin1String("SYSTIMESTAMP")
                           || p == QLatin1String("CURRENT_DATE") || p == QLatin1String("USER"));
            }
            // The schema is dropped for the lookup in m_bound alone; the name is recorded in full
            // below, so S.T.C and T.C count as two outer columns.
            if (parts.size() == 3 && m_cat.schemas.contains(parts[0]))
                parts.removeFirst(); // SCHEMA.OBJECT.COLUMN
            if (parts.size() != 2)
                return false;
            // This comes before the aggregate test because an aggregate over the query's own
            // columns is fine: with L bound here and N outside, SUM(L.Q) passes and SUM(N.Q) is
            // refused.
            if (bound(parts[0]))
                return true;
            if (inAggregate)
                return false;
            for (const Name &n : columns)
                if (n.joined().compare(e->name.joined(), Qt::CaseInsensitive) == 0)
                    return true;
            columns << e->name;
            return true;
        }
        case Expr::Subquery:
        case Expr::Exists:
        case Expr::InSelect:
            for (const ExprP &a : e->args)
                if (!expr(a, inAggregate))
                    return false;
            return select(*e->sub);
        case Expr::Func: {
            const bool aggregate = isAggregateCall(e);
            for (const ExprP &a : e->args)
                if (!expr(a, inAggregate || aggregate))
                    return false;
            for (const ExprP &a : e->partitionBy)
                if (!expr(a, inAggregate))
                    return false;
            for (const OrderItem &o : e->overOrder)
                if (!expr(o.expr, inAggregate))
                    return false;
            return true;
        }
        default:
            for (const ExprP &a : e->args)
                if (!expr(a, inAggregate))
                    return false;
            return true;
        }
    }

    const Catalogue &m_cat;
    QList<QStringList> m_bound;
};

} // namespace

// `columns` is written on success alone. True with an empty list means that the query depends on
// nothing outside.
bool outerColumnsOf(const Catalogue &cat, const Select &s, QList<Name> &columns)
{
    OuterColumns oc(cat);
    if (!oc.select(s))
        return false;
    columns = oc.columns;
    return true;
}

bool callWorthMemoising(const Catalogue &cat, const Routine &r, const QList<ExprP> &args)
{
    if (args.isEmpty() || !readsTables(r.parsedBody) || !OuterColumns(cat).selfContained(r.parsedBody))
        return false;
    OuterColumns inArgs(cat);
    bool varies = false;
    for (const ExprP &a : args) {
        // Not analysable (unqualified): a column all the same.
        varies = !inArgs.selfContained(a) || varies;
    }
    return varies;
}

} // namespace karvo::sql::detail
