#include "platform/db/engine/rewrites/outerjoins.h"
#include "platform/db/engine/errortexts.h"

#include "platform/app/exception.h"
#include "platform/db/engine/frontend/sqltree.h"

#include <QSet>

#include <functional>

namespace karvo::sql::detail {

namespace {

// Collects the source names a condition refers to, split by (+) marks.
void collectRefs(const ExprP &e, QSet<QString> &marked, QSet<QString> &plain, bool &unqualifiedMark)
{
    if (!e)
        return;
    if (e->kind == Expr::Column) {
        if (e->name.parts.size() >= 2) {
            const QString q = e->name.parts[e->name.parts.size() - 2];
            (e->outer ? marked : plain).insert(q);
        } else if (e->outer) {
            unqualifiedMark = true;
        }
        return;
    }
    for (const ExprP &a : e->args)
        collectRefs(a, marked, plain, unqualifiedMark);
    for (const ExprP &a : e->partitionBy)
        collectRefs(a, marked, plain, unqualifiedMark);
    // Subqueries are not searched: a (+) applies to the query block it is in.
}

// The sources each inner source is placed after for the join order (see
// the header): per FROM entry, the optional entries it waits for.
QList<QSet<int>> lookupOrder(const QList<ExprP> &rest, const QList<QList<ExprP>> &onConds,
                             const QList<QSet<int>> &deps, const std::function<int(const QString &)> &indexOf)
{
    const int n = int(onConds.size());
    // An inner source that a WHERE condition ties to an optional one
    // (ES.UF = NVL(CI.UF, N.UF) with CI outer-joined) goes after it:
    // SQLite never moves a LEFT JOIN's right side before a source
    // written ahead of it, so placed first the inner source could
    // only be read whole for every row, never looked up. Moving it
    // changes no result: the LEFT JOIN's ON does not see it (else
    // the optional source depends on it, and it stays in front),
    // and the condition still filters the joined rows in WHERE.
    QList<QSet<int>> after(n);
    for (const ExprP &cj : rest) {
        QSet<QString> marked, plain;
        bool unqualified = false;
        collectRefs(cj, marked, plain, unqualified);
        QSet<int> sources;
        for (const QString &p : plain)
            if (const int d = indexOf(p); d >= 0)
                sources.insert(d);
        for (int i : sources)
            if (onConds[i].isEmpty())
                for (int d : sources)
                    if (!onConds[d].isEmpty())
                        after[i].insert(d);
    }
    // An optional source that depends on the inner one, directly
    // or through others, keeps it in front.
    auto reaches = [&](int from, int target) {
        QList<int> todo{from};
        QSet<int> seen;
        while (!todo.isEmpty()) {
            const int k = todo.takeLast();
            if (k == target)
                return true;
            if (seen.contains(k))
                continue;
            seen.insert(k);
            for (int d : deps[k])
                todo << d;
        }
        return false;
    };
    for (int i = 0; i < n; ++i)
        for (auto it = after[i].begin(); it != after[i].end();)
            it = reaches(*it, i) ? after[i].erase(it) : std::next(it);
    return after;
}

// The FROM entries in the order they are written: inner sources first, each
// optional one once every entry it depends on (and, for the join order,
// every one it waits for) is placed. Short of `n` entries when optional
// sources depend on each other.
QList<int> placedOrder(const QList<QList<ExprP>> &onConds, const QList<QSet<int>> &deps,
                       const QList<QSet<int>> &after)
{
    const int n = int(onConds.size());
    QList<int> order;
    QList<bool> placed(n, false);
    for (int i = 0; i < n; ++i) {
        if (onConds[i].isEmpty() && after[i].isEmpty()) {
            order << i;
            placed[i] = true;
        }
    }
    // The first source is never optional.
    for (int i = 0; i < n && order.isEmpty(); ++i) {
        if (onConds[i].isEmpty()) {
            order << i;
            placed[i] = true;
        }
    }
    bool progress = true;
    while (order.size() < n && progress) {
        progress = false;
        for (int i = 0; i < n; ++i) {
            if (placed[i])
                continue;
            bool ready = true;
            for (int d : deps[i])
                ready = ready && placed[d];
            for (int d : after[i])
                ready = ready && placed[d];
            if (ready) {
                order << i;
                placed[i] = true;
                progress = true;
            }
        }
        if (!progress) {
            // An inner source waits for an optional one that waits
            // for it: it goes in now, ahead of that one (as written).
            for (int i = 0; i < n && !progress; ++i) {
                if (!placed[i] && onConds[i].isEmpty()) {
                    order << i;
                    placed[i] = true;
                    progress = true;
                }
            }
        }
    }
    return order;
}

} // namespace

bool planOuterJoins(const SelectCore &c, bool orderForLookups, OuterJoinPlan &plan)
{
    QList<ExprP> conjuncts;
    splitConjuncts(c.where, conjuncts);
    bool anyMark = false;
    for (const ExprP &cj : conjuncts)
        anyMark = anyMark || hasOuterMark(cj);
    if (!anyMark || c.from.isEmpty())
        return false;
    // Oracle outer joins: find, for each FROM entry, the conditions
    // that make it optional and the entries it depends on.
    const int n = int(c.from.size());
    auto indexOf = [&](const QString &name) -> int {
        for (int i = 0; i < n; ++i) {
            if (sourceName(c.from[i].first) == name)
                return i;
            for (const JoinStep &j : c.from[i].joins)
                if (sourceName(j.source) == name)
                    return i;
        }
        return -1;
    };
    QList<QList<ExprP>> onConds(n);
    QList<QSet<int>> deps(n);
    QList<ExprP> rest;
    for (const ExprP &cj : conjuncts) {
        QSet<QString> marked, plain;
        bool unqualified = false;
        collectRefs(cj, marked, plain, unqualified);
        if (unqualified)
            fail(QStringLiteral("ORA-00918: column ambiguously defined (qualify the column marked with (+))"));
        if (marked.isEmpty()) {
            rest << cj;
            continue;
        }
        if (marked.size() > 1)
            fail(QStringLiteral("ORA-01468: a predicate may reference only one outer-joined table"));
        const int target = indexOf(*marked.begin());
        if (target < 0)
            fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(*marked.begin()));
        onConds[target] << cj;
        for (const QString &p : plain) {
            const int d = indexOf(p);
            if (d >= 0 && d != target)
                deps[target].insert(d);
        }
    }
    QList<QSet<int>> after(n);
    if (orderForLookups)
        after = lookupOrder(rest, onConds, deps, indexOf);
    const QList<int> order = placedOrder(onConds, deps, after);
    if (order.size() < n)
        fail(QStringLiteral("ORA-01416: two tables cannot be outer-joined to each other"));
    // Every source optional: nothing to join to.
    if (!onConds[order.first()].isEmpty())
        fail(QStringLiteral("ORA-01416: two tables cannot be outer-joined to each other"));
    plan.order = order;
    plan.onConds = onConds;
    plan.rest = rest;
    return true;
}

} // namespace karvo::sql::detail
