/*
 * Finds out whether a column holds a number, a date or something else by following its name
 * through nested queries to the declared types in the catalogue. Two stacks carry the state, one
 * of WITH names and one of FROM sources, with the innermost query last. Sources are resolved
 * against the WITH names in force, so a query's WITH level has to be pushed before its sources.
 * Where the origin of a column is uncertain the answer is ColumnKind::Other, not a guess.
 */
#include "platform/db/engine/frontend/columnscopes.h"

#include "platform/db/engine/frontend/sqltree.h"

#include <algorithm>

namespace karvo::sql::detail {

void ColumnScopes::pushWith(const Select &s)
{
    QSet<QString> withNames;
    for (const WithItem &w : s.with)
        withNames.insert(w.name);
    // A query without WITH still pushes an empty set, which keeps one level per call. For this
    // reason withInForce looks for a non-empty set and not for a non-empty stack.
    m_withNames << withNames;
}

bool ColumnScopes::withInForce() const
{
    return !std::all_of(m_withNames.cbegin(), m_withNames.cend(), [](const QSet<QString> &w) { return w.isEmpty(); });
}

void ColumnScopes::pushSources(const SelectCore &c)
{
    m_scopes << sourcesOf(c);
}

// Lists the sources in written order, each FROM item followed by its joins; firstTable relies on
// this order.
QList<ScopeEntry> ColumnScopes::sourcesOf(const SelectCore &c)
{
    QList<ScopeEntry> scope;
    for (const FromItem &f : c.from) {
        scope << scopeEntry(f.first);
        for (const JoinStep &j : f.joins)
            scope << scopeEntry(j.source);
    }
    return scope;
}

void ColumnScopes::pushSource(const FromSource &s)
{
    m_scopes << QList<ScopeEntry>{scopeEntry(s)};
}

QString ColumnScopes::firstTable() const
{
    // Also empty when the first source is a subquery, a WITH name or DUAL, as their entries carry
    // no table.
    return m_scopes.isEmpty() || m_scopes.last().isEmpty() ? QString() : m_scopes.last().first().table;
}

ScopeEntry ColumnScopes::scopeEntry(const FromSource &s)
{
    ScopeEntry e;
    e.name = sourceName(s);
    if (s.sub) {
        e.opaque = true;
        e.columnsKnown = outputColumns(*s.sub, e.columns);
        return e;
    }
    // Only an undotted name can mean a WITH item. It hides a table of the same name, so it is
    // tried before the catalogue, and at every level because inner queries see outer WITH names.
    if (s.table.parts.size() == 1) {
        const QString &t = s.table.parts[0];
        for (const QSet<QString> &names : m_withNames)
            if (names.contains(t)) {
                e.opaque = true;
                return e;
            }
        if (!s.table.quoted[0] && t == QLatin1String("DUAL") && !m_cat.tables.contains(t))
            return e; // no table: its one column is text
    }
    e.table = resolvedTable(m_cat, s.table);
    return e;
}

// The columns an inline view gives its query, with their kinds, as far as its
// select list names plain columns of known tables (or of inline views known
// the same way). False when a "*" reaches something unknown or the view is a
// compound query: then nothing is assumed about any of its columns.
bool ColumnScopes::outputColumns(const Select &s, QHash<QString, ColumnKind> &out)
{
    if (s.cores.size() != 1)
        return false;
    const SelectCore &c = s.cores.first();
    // The recursive call would not know this level's WITH names, so a parenthesised query is
    // followed only when there are none.
    if (c.paren)
        return s.with.isEmpty() && outputColumns(*c.paren, out);
    QSet<QString> withNames;
    for (const WithItem &w : s.with)
        withNames.insert(w.name);
    m_withNames << withNames;
    // Computed before it is pushed, so an inline view in this FROM list does not see its
    // neighbours as an outer scope. Once pushed, it is the first level columnKind searches for the
    // select items below.
    const QList<ScopeEntry> scope = sourcesOf(c);
    m_scopes << scope;
    auto addAll = [&](const ScopeEntry &entry) {
        if (entry.opaque) {
            if (!entry.columnsKnown)
                return false;
            for (auto it = entry.columns.cbegin(); it != entry.columns.cend(); ++it)
                out.insert(it.key(), it.value());
            return true;
        }
        if (entry.table.isEmpty()) {
            out.insert(QStringLiteral("DUMMY"), ColumnKind::Other);
            return true;
        }
        for (const auto &col : m_cat.columnsOf(entry.table))
            out.insert(col.first, kindOfDeclaredType(col.second));
        return true;
    };
    bool known = true;
    for (const SelectItem &item : c.items) {
        const ExprP &e = item.expr;
        // Leaves the loop instead of returning, because both stacks must be popped at the end.
        if (!e) {
            known = false;
            break;
        }
        if (e->kind == Expr::Star) {
            // A plain * takes every source, T.* only those named T in any case. After one unknown
            // source the rest are skipped.
            for (const ScopeEntry &entry : scope)
                if (e->name.isEmpty() || entry.name.compare(e->name.parts.last(), Qt::CaseInsensitive) == 0)
                    known = known && addAll(entry);
            continue;
        }
        QString name;
        if (item.hasAlias)
            name = item.alias;
        else if (e->kind == Expr::Column)
            name = e->name.parts.last();
        // For T.D AS X, the name X gets the kind of D; an alias of a computed expression gets
        // Other. An expression without an alias is left out and does not make the view unknown.
        if (!name.isEmpty())
            out.insert(name.toUpper(), columnKind(e));
    }
    m_scopes.removeLast();
    m_withNames.removeLast();
    return known;
}

ColumnKind ColumnScopes::columnKind(const QString &table, const QString &column) const
{
    if (table.isEmpty())
        return ColumnKind::Other;
    const QString upper = column.toUpper();
    for (const auto &c : m_cat.columnsOf(table))
        if (c.first == upper)
            return kindOfDeclaredType(c.second);
    return ColumnKind::Other;
}

ColumnKind ColumnScopes::columnKind(const ExprP &e) const
{
    // A name that is also a stored routine may be a call without parentheses, so no column type is
    // assumed for it.
    if (!e || e->kind != Expr::Column || m_cat.routines.contains(e->name.joined()))
        return ColumnKind::Other;
    QStringList parts = e->name.parts;
    if (parts.size() == 3 && m_cat.schemas.contains(parts[0])
        && m_cat.tables.contains(parts[0] + u'.' + parts[1]))
        parts.removeFirst(); // SCHEMA.OBJECT.COLUMN
    if (parts.size() > 2)
        return ColumnKind::Other;
    const QString column = parts.last();
    // Runs from the innermost query outwards: an inner column hides an outer one of the same name,
    // and a correlated reference still finds its outer source.
    for (auto scope = m_scopes.crbegin(); scope != m_scopes.crend(); ++scope) {
        if (parts.size() == 2) {
            // With a qualifier, the first source of that name decides, even when it lacks the
            // column; outer levels are then not searched.
            for (const ScopeEntry &s : *scope)
                if (s.name.compare(parts[0], Qt::CaseInsensitive) == 0) {
                    if (s.opaque)
                        return s.columns.value(column.toUpper(), ColumnKind::Other);
                    return s.table.isEmpty() ? ColumnKind::Other : columnKind(s.table, column);
                }
            continue;
        }
        const QString upper = column.toUpper();
        // Counts matches within one level only: none moves on to the next outer query, exactly one
        // decides. If A and B both have D, found is 2 and an unqualified D gives Other.
        int found = 0;
        ColumnKind kind = ColumnKind::Other;
        for (const ScopeEntry &s : *scope) {
            if (s.opaque) {
                if (!s.columnsKnown)
                    return ColumnKind::Other; // may hold the column: not certain
                auto it = s.columns.constFind(upper);
                if (it != s.columns.cend()) {
                    ++found;
                    kind = it.value();
                }
                continue;
            }
            if (s.table.isEmpty())
                continue;
            for (const auto &c : m_cat.columnsOf(s.table))
                if (c.first == upper) {
                    ++found;
                    kind = kindOfDeclaredType(c.second);
                }
        }
        if (found > 1)
            return ColumnKind::Other; // ambiguous: the database reports it
        if (found == 1)
            return kind;
    }
    return ColumnKind::Other;
}

} // namespace karvo::sql::detail
