/*
 * Walks the GROUP BY keys from left to right and keeps those whose value is not already settled by
 * the keys ahead of them. KeyReducer first gathers the block's sources and its WHERE equalities
 * between two qualified columns; fixedBy then answers for one key at a time from those two lists
 * and the catalogue. The reducer points into the SelectCore it was built from, so that block must
 * outlive it and stay unchanged meanwhile.
 */
#include "platform/db/engine/rewrites/groupkeys.h"

#include "platform/db/engine/frontend/sqltree.h"

#include <span>

namespace karvo::sql::detail {

namespace {

// T.C, neither marked with (+) nor the name of a stored function.
bool isQualifiedColumn(const Catalogue &cat, const ExprP &e)
{
    // Exactly two parts are required, so S.T.C does not pass. sameColumn and fixedBy index
    // parts[0] and parts[1] on the strength of this check, so run it before them.
    return e && e->kind == Expr::Column && !e->outer && e->name.parts.size() == 2
           && !cat.routines.contains(e->name.joined());
}

bool sameColumn(const ExprP &a, const ExprP &b) { return a->name.parts == b->name.parts; }

class KeyReducer {
public:
    KeyReducer(const Catalogue &cat, const SelectCore &c) : m_cat(cat)
    {
        for (const FromItem &f : c.from) {
            m_sources << &f.first;
            for (const JoinStep &j : f.joins)
                m_sources << &j.source;
        }
        QList<ExprP> conjuncts;
        splitConjuncts(c.where, conjuncts);
        for (const ExprP &cj : conjuncts)
            if (cj->kind == Expr::Binary && cj->text == QLatin1String("=") && cj->args.size() == 2
                && isQualifiedColumn(cat, cj->args[0]) && isQualifiedColumn(cat, cj->args[1]))
                m_equalities << cj;
    }

    // Whether `key` is fixed by the keys in `before` (see groupkeys.h).
    bool fixedBy(const ExprP &key, std::span<const ExprP> before) const
    {
        if (!isQualifiedColumn(m_cat, key))
            return false;
        const QString &qualifier = key->name.parts[0];
        const QString rowId = rowIdOf(qualifier);
        if (rowId.isEmpty())
            return false;
        const auto isRowId = [&](const ExprP &e) {
            return e->name.parts[0] == qualifier && e->name.parts[1] == rowId;
        };
        const auto isEarlierKey = [&](const ExprP &e) {
            for (const ExprP &k : before)
                if (isQualifiedColumn(m_cat, k) && sameColumn(k, e))
                    return true;
            return false;
        };
        for (const ExprP &k : before)
            if (isQualifiedColumn(m_cat, k) && isRowId(k))
                return true;
        for (const ExprP &eq : m_equalities) {
            const ExprP &a = eq->args[0], &b = eq->args[1];
            // The equality may be written either way round: C.ID = N.CI and N.CI = C.ID both fix
            // C.NAME once N.CI is an earlier key.
            if ((isRowId(a) && isEarlierKey(b)) || (isRowId(b) && isEarlierKey(a)))
                return true;
        }
        return false;
    }

private:
    // The row id column of the table that `qualifier` names in this block;
    // empty when it names no table of the catalogue or more than one source.
    QString rowIdOf(const QString &qualifier) const
    {
        const FromSource *found = nullptr;
        for (const FromSource *s : m_sources) {
            if (sourceName(*s) != qualifier)
                continue;
            if (found)
                return QString();
            found = s;
        }
        if (!found || found->sub)
            return QString();
        const QString table = resolvedTable(m_cat, found->table);
        if (!m_cat.tables.contains(table))
            return QString();
        return m_cat.rowIdColumnOf(table);
    }

    const Catalogue &m_cat;
    QList<const FromSource *> m_sources;
    QList<ExprP> m_equalities;
};

} // namespace

QList<ExprP> reducedGroupKeys(const Catalogue &cat, const SelectCore &c, bool withInForce)
{
    // A lone key has nothing before it that could fix it, so lists of fewer than two keys are
    // returned as they are.
    if (withInForce || c.groupBy.size() < 2 || c.from.isEmpty())
        return c.groupBy;
    const KeyReducer reducer(cat, c);
    const std::span<const ExprP> keys(c.groupBy.constData(), std::size_t(c.groupBy.size()));
    QList<ExprP> kept;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The span is cut from the original list, not from `kept`. With GROUP BY N.CI, C.NAME,
        // C.INN and WHERE C.ID = N.CI, where ID is C's row id, i = 0 sees no earlier key and
        // stays, while i = 1 and i = 2 both find N.CI and go, leaving N.CI alone.
        if (!reducer.fixedBy(keys[i], keys.first(i)))
            kept << keys[i];
    }
    return kept;
}

} // namespace karvo::sql::detail
