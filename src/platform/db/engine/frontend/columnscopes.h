#pragma once
// Names against the catalogue: which source a column reference reads, as the
// database resolves it (the innermost query block first, then the enclosing
// ones), and what its declared type means for the implicit conversions.
//
// The host session reads text as its NLS settings say (decimal comma, dates
// DD/MM/YYYY) wherever Oracle converts a value to a column's NUMBER or DATE
// type: the library binds such values as text ('5102,1', '31/01/2025') and
// relies on it. The writer converts those places (k_impl_number,
// k_impl_date); this tells it where. Only a plain column whose declared type
// is known decides, also through the select list of an inline view; anything
// uncertain (WITH queries, ambiguous names, expressions) is Other. The answer
// depends on the schema alone, so cached translations stay valid.
//
// Takes: the query blocks and WITH queries as a walk of the tree enters and
// leaves them (push/pop, innermost last). Guarantees: answers only, never
// fails; the tree is not changed.

#include "platform/db/engine/frontend/catalogue.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace karvo::sql::detail {

// A FROM source as column references see it.
struct ScopeEntry {
    QString name;        // what qualifies its columns (alias or object name)
    QString table;       // database name of a table or view; empty otherwise
    bool opaque = false; // inline view or WITH query: not a table of the catalogue
    // An inline view whose select list could be followed to plain columns:
    // its column names (upper-case) and what they are.
    bool columnsKnown = false;
    QHash<QString, ColumnKind> columns;
};

class ColumnScopes {
public:
    explicit ColumnScopes(const Catalogue &cat) : m_cat(cat) {}

    // The WITH query names of a query, in force until popWith().
    void pushWith(const Select &s);
    void popWith() { m_withNames.removeLast(); }
    // Whether a WITH query name is in force anywhere.
    bool withInForce() const;

    // The FROM sources of a query block (or the target of UPDATE and DELETE),
    // searched first until popSources().
    void pushSources(const SelectCore &c);
    void pushSource(const FromSource &s);
    void popSources() { m_scopes.removeLast(); }
    // The table the innermost sources' first entry reads (empty for none).
    QString firstTable() const;

    ColumnKind columnKind(const ExprP &e) const;
    ColumnKind columnKind(const QString &table, const QString &column) const;

private:
    // The entries of a query block's FROM clause and its joins, in order.
    QList<ScopeEntry> sourcesOf(const SelectCore &c);
    ScopeEntry scopeEntry(const FromSource &s);
    bool outputColumns(const Select &s, QHash<QString, ColumnKind> &out);

    const Catalogue &m_cat;
    QList<QList<ScopeEntry>> m_scopes; // FROM sources, innermost query block last
    QList<QSet<QString>> m_withNames;  // WITH query names in force
};

} // namespace karvo::sql::detail
