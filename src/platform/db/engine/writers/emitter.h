#pragma once
// The shared writer: a checked syntax tree to the text of one target
// database, everything that is written alike for every target. What differs
// it asks of the target's TargetWriter (targetwriter.h); it never asks which
// target that is.
//
// Takes: a statement parsed by the front end (query or DML), the catalogue
// and the target's writer. Guarantees:
// - names: SCHEMA.OBJECT (SCHEMA a known schema) becomes the table
//   "SCHEMA.OBJECT", aliased by its object name so that OBJECT.COLUMN and
//   SCHEMA.OBJECT.COLUMN keep working; a name of a stored function becomes its
//   body inline, with the arguments in place of the parameters; DUAL becomes a
//   one-row inline view; SYSDATE and USER become k_sysdate() and k_user();
// - DECODE and NVL2 become CASE; a function name that is neither a built-in
//   (frontend/builtins.h) nor a stored routine is refused (ORA-00904);
// - a literal '' is NULL; ORDER BY sorts NULLs as Oracle does (last when
//   ascending, first when descending);
// - parameters :NAME become numbered markers ?N, one per occurrence, named in
//   `params` (one name is one value);
// - implicit conversion: a bind parameter compared with a column declared as
//   a number or a date (=, <>, <, <=, >, >=, BETWEEN, IN list), and a bind
//   parameter or string literal stored into such a column (INSERT ... VALUES,
//   UPDATE ... SET), goes through k_impl_number or k_impl_date, which read
//   text as the host session does ('5102,1', '31/01/2025');
// - every query block passes the grouping check (frontend/grouping.h) before
//   it is written, and gets the rewrites its target's Passes name
//   (rewrites/): nested sums, outer joins and group keys per block, memo sites per
//   subquery and function call. They run here, block by block, because a
//   stored function's body joins the tree only where it is called.
// - nesting deeper than the front end allows (through inlined functions)
//   fails with kTooDeep.

#include "platform/db/engine/frontend/catalogue.h"
#include "platform/db/engine/frontend/columnscopes.h"
#include "platform/db/engine/writers/targetwriter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

namespace karvo::sql::detail {

class Emitter final : public ExprFacts {
public:
    Emitter(const Catalogue &c, TargetWriter &writer, const Passes &passes)
        : m_cat(c), m_writer(writer), m_passes(passes), m_names(c)
    {
    }

    QString statement(const Statement &st);
    QString select(const Select &s);
    QString expr(const ExprP &e);

    // The kind of a column reference where the writer stands (columnscopes.h).
    ColumnKind columnKind(const ExprP &e) const override;

    QStringList params; // name bound to ?1, ?2, ... in the order of emission

private:
    QString param(const QString &name);
    QString core(const SelectCore &c);
    QString fromClause(const SelectCore &c, QList<ExprP> &conjuncts);
    QString converted(const ExprP &value, ColumnKind kind, bool literalsToo = false);
    QString source(const FromSource &s);
    QString tableName(const Name &n, QString *objectName = nullptr) const;
    QString fromItem(const FromItem &item);
    QString orderList(const QList<OrderItem> &items);
    QString column(const Name &n);
    QString function(const Expr &e);
    QString callRoutine(const Routine &r, const QList<ExprP> &args);
    QString scalarSubquery(const Select &s);
    QString scalarSubqueryText(const Select &s);
    QString memoised(const QString &value, const QStringList &keys);
    QString exprList(const QList<ExprP> &list);

    const Catalogue &m_cat;
    TargetWriter &m_writer;
    const Passes m_passes;
    int m_memoSites = 0;
    QHash<QString, int> m_sharedMemoSites; // value and keys -> the site that evaluates them
    QList<QHash<QString, QString>> m_substitutions;
    int m_depth = 0;
    // Expressions and queries being written, one inside the other. Parsed trees
    // are bounded, but inlined routines add their bodies' depth to the caller's.
    int m_nesting = 0;
    ColumnScopes m_names; // the sources and WITH names in force where the writer stands
};

} // namespace karvo::sql::detail
