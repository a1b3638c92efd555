/*
 * Writes a statement tree as SQL text by recursion. statement() writes the outer form, select()
 * and core() write queries block by block, and expr() writes each expression, going back to
 * select() for subqueries; m_writer supplies what differs between targets. The methods share state
 * that has to stay balanced: the name scopes in m_names, the arguments of the functions being
 * inlined in m_substitutions, and the nesting count. Writing a bound parameter also appends its
 * name to params, in the order of writing, which may differ from the order in the finished text.
 */
#include "platform/db/engine/writers/emitter.h"
#include "platform/db/engine/errortexts.h"

#include "platform/app/exception.h"
#include "platform/db/engine/frontend/builtins.h"
#include "platform/db/engine/frontend/columnscopes.h"
#include "platform/db/engine/frontend/grouping.h"
#include "platform/db/engine/frontend/sqltree.h"
#include "platform/db/engine/rewrites/groupkeys.h"
#include "platform/db/engine/rewrites/memo.h"
#include "platform/db/engine/rewrites/nestedsums.h"
#include "platform/db/engine/rewrites/outerjoins.h"

#include <algorithm>
#include <functional>

namespace karvo::sql::detail {

namespace {

// Quoting keeps the exact case of a name and lets it hold any sign; a quote inside is doubled, so
// a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(u'"', QLatin1String("\"\""));
    return u'"' + n + u'"';
}

// Counts the expressions and queries being written, one inside the other.
struct Nesting {
    // select() and expr() each hold one of these while they run, so the count is the current depth
    // of the recursion. The destructor lowers it on whichever return is taken. The limit stops a
    // deeply nested statement with an error before it can exhaust the stack.
    explicit Nesting(int &n) : count(n)
    {
        if (++count > 2 * kMaxNesting)
            fail(QString::fromLatin1(kTooDeep));
    }
    ~Nesting() { --count; }
    int &count;
};

} // namespace

QString Emitter::param(const QString &name)
{
    // Only the innermost call is looked up: its arguments were written before it was pushed, so
    // they already hold the text of any outer call's arguments. A name that is not among them
    // falls through and becomes a bound marker.
    if (!m_substitutions.isEmpty()) {
        const auto &top = m_substitutions.last();
        auto it = top.find(name);
        if (it != top.end())
            return it.value();
    }
    // One numbered marker per occurrence: Qt's SQLite driver counts the
    // markers, so a repeated name is bound once per place it stands. The
    // numbers make the binding independent of the order of emission.
    params << name;
    return u'?' + QString::number(params.size());
}

QString Emitter::exprList(const QList<ExprP> &list)
{
    QStringList out;
    for (const ExprP &e : list)
        out << expr(e);
    return out.join(QLatin1String(", "));
}

ColumnKind Emitter::columnKind(const ExprP &e) const
{
    return m_names.columnKind(e);
}

QString Emitter::tableName(const Name &n, QString *objectName) const
{
    return quoteIdent(resolvedTable(m_cat, n, objectName));
}

// `value` as SQL, converted to the kind of the column it meets when it is a
// bind parameter (or, with `literalsToo`, a string literal).
QString Emitter::converted(const ExprP &value, ColumnKind kind, bool literalsToo)
{
    const QString text = expr(value);
    // Against a date column, :D becomes k_impl_date(?1); against a column of kind Other it stays
    // ?1. A null `value` has already been written as NULL and must leave here, before it is
    // dereferenced below.
    if (kind == ColumnKind::Other || !value)
        return text;
    // A parameter of an inlined function stands for the caller's argument
    // expression, which is not a bound value.
    const bool boundValue = value->kind == Expr::Param
                            && (m_substitutions.isEmpty() || !m_substitutions.last().contains(value->text));
    // Number literals are of the same kind as string literals; the leading quote tells them apart,
    // and only the quoted ones need converting.
    const bool stringLiteral = literalsToo && value->kind == Expr::Literal && value->text.startsWith(u'\'');
    if (!boundValue && !stringLiteral)
        return text;
    return (kind == ColumnKind::Number ? QLatin1String("k_impl_number(") : QLatin1String("k_impl_date(")) + text
           + u')';
}

QString Emitter::source(const FromSource &s)
{
    if (s.sub) {
        QString out = u'(' + select(*s.sub) + u')';
        if (!s.alias.isEmpty())
            out += QLatin1String(" AS ") + quoteIdent(s.alias);
        else
            out += m_writer.unnamedViewAlias();
        return out;
    }
    // DUAL becomes a one-row subquery, but only when it is unquoted, unqualified and no table of
    // that name is in the catalogue; a real table DUAL is read like any other.
    if (s.table.parts.size() == 1 && !s.table.quoted[0] && s.table.parts[0] == QLatin1String("DUAL")
        && !m_cat.tables.contains(QStringLiteral("DUAL"))) {
        return QLatin1String("(SELECT 'X' AS \"DUMMY\") AS ")
               + quoteIdent(s.alias.isEmpty() ? QStringLiteral("DUAL") : s.alias);
    }
    QString object;
    const QString table = tableName(s.table, &object);
    // The resolved name is quoted as one identifier, dots included. Columns are qualified by the
    // object's own name, so a table resolved to HR.EMP with the object EMP has to be written
    // "HR.EMP" AS "EMP" for "EMP"."ID" to be found.
    const QString alias = s.alias.isEmpty() ? object : s.alias;
    if (table == quoteIdent(alias))
        return table;
    return table + QLatin1String(" AS ") + quoteIdent(alias);
}

QString Emitter::fromItem(const FromItem &item)
{
    QString out = source(item.first);
    for (const JoinStep &j : item.joins) {
        out += u' ' + j.type + u' ' + source(j.source);
        if (j.on)
            out += QLatin1String(" ON ") + expr(j.on);
    }
    return out;
}

QString Emitter::orderList(const QList<OrderItem> &items)
{
    QStringList out;
    for (const OrderItem &o : items) {
        QString t = expr(o.expr);
        if (o.desc)
            t += QLatin1String(" DESC");
        // The place of nulls is always written out, because targets differ in their default:
        // SQLite sorts null as the smallest value, Oracle as the largest. Here 0 means not stated,
        // 1 first and 2 last, so a plain DESC gives NULLS FIRST and a plain ascending key NULLS
        // LAST.
        const int nulls = o.nulls ? o.nulls : (o.desc ? 1 : 2);
        t += nulls == 1 ? QLatin1String(" NULLS FIRST") : QLatin1String(" NULLS LAST");
        out << t;
    }
    return out.join(QLatin1String(", "));
}

QString Emitter::select(const Select &s)
{
    Nesting nesting(m_nesting);
    QString out;
    // The WITH names must be known before their own queries are written, since one may read
    // another, and must stay known until the ORDER BY is done.
    m_names.pushWith(s);
    if (!s.with.isEmpty()) {
        QStringList parts;
        for (const WithItem &w : s.with)
            parts << quoteIdent(w.name) + QLatin1String(" AS (") + select(*w.select) + u')';
        out = QLatin1String("WITH ") + parts.join(QLatin1String(", ")) + u' ';
    }
    for (int i = 0; i < s.cores.size(); ++i) {
        if (i > 0)
            out += u' ' + s.ops[i - 1] + u' ';
        // The check sees the block as it was written, before any folding changes its shape. ORDER
        // BY is passed only for a single block; after a UNION it sorts the combined rows and
        // belongs to no one block.
        checkGrouping(m_cat, s.cores[i], s.cores.size() == 1 ? s.orderBy : QList<OrderItem>());
        SelectCore folded;
        const bool fold = m_passes.nestedSums && foldNestedSums(m_cat, s.cores[i], folded);
        const SelectCore &c = fold ? folded : s.cores[i];
        // A parenthesised query standing alone is written without its parentheses. As an operand
        // of a set operation, or under an outer ORDER BY, it becomes a subquery in FROM: SQLite
        // takes no parenthesised operand there, and the inner ORDER BY must not run into the outer
        // one.
        if (c.paren) {
            if (s.cores.size() == 1 && s.orderBy.isEmpty())
                out += select(*c.paren);
            else
                out += QLatin1String("SELECT * FROM (") + select(*c.paren) + u')' + m_writer.unnamedViewAlias();
        } else {
            out += core(c);
        }
    }
    if (!s.orderBy.isEmpty())
        out += QLatin1String(" ORDER BY ") + orderList(s.orderBy);
    m_names.popWith();
    return out;
}

QString Emitter::core(const SelectCore &c)
{
    QString out = QStringLiteral("SELECT ");
    if (c.distinct)
        out += QLatin1String("DISTINCT ");
    // The sources are pushed before the first item is written, though FROM comes later in the
    // text, because comparisons in the items already ask for the kinds of columns. They are popped
    // only after HAVING.
    m_names.pushSources(c);
    QStringList items;
    for (const SelectItem &item : c.items) {
        const ExprP &e = item.expr;
        if (e->kind == Expr::Star) {
            if (e->name.isEmpty())
                items << QStringLiteral("*");
            else
                items << quoteIdent(e->name.parts.last()) + QLatin1String(".*");
            continue;
        }
        QString t = expr(e);
        // Unaliased results get a fixed name, so that callers find them by the same name on every
        // target. A column gives its last part, unless the name is a function called without
        // parentheses; other expressions give their source text, where nvl(a, :x) becomes
        // "NVL(A,X)".
        QString alias;
        if (item.hasAlias)
            alias = item.alias;
        else if (e->kind == Expr::Column && !m_cat.routines.contains(e->name.joined()))
            alias = e->name.parts.last();
        else if (!e->source.isEmpty())
            alias = e->source.simplified().remove(u' ').remove(u':').remove(u'?').toUpper();
        if (!alias.isEmpty())
            t += QLatin1String(" AS ") + quoteIdent(alias);
        items << t;
    }
    out += items.join(QLatin1String(", "));

    // WHERE is split at its ANDs so that fromClause() can move single conditions into ONs. FROM
    // must therefore be written first: what is left in `conjuncts` afterwards is the WHERE, and if
    // nothing is left no WHERE is written.
    QList<ExprP> conjuncts;
    splitConjuncts(c.where, conjuncts);
    if (!c.from.isEmpty())
        out += QLatin1String(" FROM ") + fromClause(c, conjuncts);
    if (!conjuncts.isEmpty()) {
        QStringList w;
        for (const ExprP &cj : conjuncts)
            w << expr(cj);
        out += QLatin1String(" WHERE ") + w.join(QLatin1String(" AND "));
    }
    if (!c.groupBy.isEmpty())
        out += QLatin1String(" GROUP BY ")
               + exprList(m_passes.groupKeys ? reducedGroupKeys(m_cat, c, m_names.withInForce()) : c.groupBy);
    if (c.having)
        out += QLatin1String(" HAVING ") + expr(c.having);
    m_names.popSources();
    return out;
}

// The FROM clause of a block; with Oracle outer joins (rewrites/outerjoins.h)
// the conditions that went into ONs leave `conjuncts`.
QString Emitter::fromClause(const SelectCore &c, QList<ExprP> &conjuncts)
{
    // Without a plan the sources are joined with commas and `conjuncts` stays as it was, so every
    // condition is written in WHERE.
    OuterJoinPlan plan;
    if (!planOuterJoins(c, m_passes.joinsForLookups, plan)) {
        QStringList parts;
        for (const FromItem &f : c.from)
            parts << fromItem(f);
        return parts.join(QLatin1String(", "));
    }
    QString from;
    bool first = true;
    // The plan's order counts, not the order in the statement, since an ON may only name sources
    // already written. For FROM a, b WHERE a.id = b.id(+), with A first and the condition in B's
    // list, the result is "A" LEFT JOIN "B" ON the condition.
    for (int i : plan.order) {
        if (plan.onConds[i].isEmpty()) {
            const bool hasJoins = !c.from[i].joins.isEmpty();
            m_writer.appendInnerSource(from, fromItem(c.from[i]), hasJoins, first);
        } else {
            // The conditions are written before the source they follow in the text, so a marker in
            // the source may have a higher number than one in its ON. The later renumbering puts
            // this right.
            QStringList on;
            for (const ExprP &cj : plan.onConds[i])
                on << expr(cj);
            QString src = fromItem(c.from[i]);
            // The parentheses make the LEFT JOIN apply to the item with all its own joins, rather
            // than to its first table alone.
            if (!c.from[i].joins.isEmpty())
                src = u'(' + src + u')';
            from += QLatin1String(" LEFT JOIN ") + src + QLatin1String(" ON ") + on.join(QLatin1String(" AND "));
        }
        first = false;
    }
    conjuncts = plan.rest;
    return from;
}

QString Emitter::column(const Name &n)
{
    // Oracle calls a function without arguments by its bare name, so what looks like a column may
    // be a call. Routines are looked up first and win over a column of the same name.
    const QString full = n.joined();
    auto r = m_cat.routines.find(full);
    if (r != m_cat.routines.end())
        return callRoutine(r.value(), {});
    // Only unquoted single names have these special meanings; a quoted "USER" or "LEVEL" goes on
    // below as an ordinary column.
    if (n.parts.size() == 1 && !n.quoted[0]) {
        const QString &p = n.parts[0];
        if (p == QLatin1String("SYSDATE") || p == QLatin1String("SYSTIMESTAMP")
            || p == QLatin1String("CURRENT_DATE"))
            return QStringLiteral("k_sysdate()");
        if (p == QLatin1String("USER"))
            return QStringLiteral("k_user()");
        if (p == QLatin1String("ROWID"))
            return m_writer.rowId();
        if (p == QLatin1String("ROWNUM") || p == QLatin1String("LEVEL"))
            fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier (not supported here)").arg(p));
    }
    QStringList parts = n.parts;
    if (parts.size() == 3 && m_cat.schemas.contains(parts[0])
        && m_cat.tables.contains(parts[0] + u'.' + parts[1]))
        parts.removeFirst(); // SCHEMA.OBJECT.COLUMN: the object is aliased by its name
    QStringList out;
    for (int i = 0; i < parts.size(); ++i) {
        if (i == parts.size() - 1 && parts[i] == QLatin1String("ROWID") && parts.size() > 1)
            out << QStringLiteral("rowid");
        else
            out << quoteIdent(parts[i]);
    }
    return out.join(u'.');
}

QString Emitter::callRoutine(const Routine &r, const QList<ExprP> &args)
{
    if (!r.isFunction)
        fail(QStringLiteral("ORA-06553: PLS-221: '%1' is not a procedure or is undefined").arg(r.name));
    if (args.size() != r.params.size())
        fail(QStringLiteral("ORA-06553: PLS-306: wrong number or types of arguments in call to '%1'")
                 .arg(r.name));
    if (!r.parsedBody)
        fail(QStringLiteral("ORA-06575: Package or function %1 is in an invalid state").arg(r.name));
    // The body is written into the statement in place of the call, so a recursive function would
    // never come to an end. Depths 0 to 16 pass, which allows 17 bodies inside one another; the
    // next call fails. Calls nested in arguments, as in f(f(x)), do not add up, because arguments
    // are written before the depth is raised.
    if (m_depth > 16)
        fail(QStringLiteral("ORA-06553: recursive call of '%1'").arg(r.name));
    QHash<QString, QString> subst;
    QStringList keys;
    // Arguments are written before the new substitutions are pushed, so names in them still mean
    // the caller's parameters. The parentheses keep an argument such as 1 + 2 whole when the body
    // multiplies it.
    for (int i = 0; i < args.size(); ++i) {
        keys << u'(' + expr(args[i]) + u')';
        subst.insert(r.params[i], keys.last());
    }
    // Pushed even when the function has no parameters: the empty entry hides the caller's
    // arguments from the body, and scalarSubquery() takes a stack that is not empty as the sign of
    // being inside a function.
    m_substitutions << subst;
    ++m_depth;
    const QString body = u'(' + expr(r.parsedBody) + u')';
    --m_depth;
    m_substitutions.removeLast();
    // A function that reads tables depends on its arguments alone: with a
    // column among them, one evaluation per distinct argument list.
    if (m_passes.memo && callWorthMemoising(m_cat, r, args))
        return memoised(body, keys);
    return body;
}

QString Emitter::function(const Expr &e)
{
    const QString full = e.name.joined();
    // A qualified name can only be a catalogue routine. A single name is looked for there first,
    // so a routine hides a built-in of the same name.
    if (e.name.parts.size() > 1 || m_cat.routines.contains(full)) {
        auto r = m_cat.routines.find(full);
        if (r == m_cat.routines.end())
            fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(full));
        return callRoutine(r.value(), e.args);
    }
    const QString name = e.name.parts[0];
    const int argc = int(e.args.size());
    if (name == QLatin1String("DECODE")) {
        if (argc < 3)
            fail(QStringLiteral("ORA-00938: not enough arguments for function"));
        // NULL matches NULL in DECODE: compare with IS unless every search
        // value is a non-null literal.
        bool literalSearches = true;
        for (int i = 1; i + 1 < argc; i += 2)
            literalSearches = literalSearches && e.args[i]->kind == Expr::Literal;
        // The subject is written once and its text repeated for each search value. DECODE(:A, :B,
        // 1, :C, 2) gives CASE WHEN ?1 IS ?2 THEN 1 WHEN ?1 IS ?3 THEN 2 END, with ?1 standing
        // twice; the renumbering later binds A at both places.
        const QString subject = expr(e.args[0]);
        QString out = literalSearches ? QLatin1String("CASE ") + subject : QStringLiteral("CASE");
        // Search and result go in pairs, and one argument left over is the default. DECODE(x, 1,
        // 'a', 'b') has four: the loop takes 1 and 'a' and stops at i = 3, which becomes ELSE 'b'.
        // With five arguments i ends at 5, there is no ELSE and an unmatched subject gives NULL.
        int i = 1;
        for (; i + 1 < argc; i += 2) {
            if (literalSearches)
                out += QLatin1String(" WHEN ") + expr(e.args[i]);
            else
                out += QLatin1String(" WHEN ") + subject + QLatin1String(" IS ") + expr(e.args[i]);
            out += QLatin1String(" THEN ") + expr(e.args[i + 1]);
        }
        if (i < argc)
            out += QLatin1String(" ELSE ") + expr(e.args[i]);
        return out + QLatin1String(" END");
    }
    if (name == QLatin1String("NVL2")) {
        if (argc != 3)
            fail(QStringLiteral("ORA-00909: invalid number of arguments"));
        return QLatin1String("CASE WHEN ") + expr(e.args[0]) + QLatin1String(" IS NOT NULL THEN ")
               + expr(e.args[1]) + QLatin1String(" ELSE ") + expr(e.args[2]) + QLatin1String(" END");
    }
    if (!isBuiltinFunction(name))
        fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(name));
    if (name == QLatin1String("NVL") && argc != 2)
        fail(QStringLiteral("ORA-00909: invalid number of arguments"));
    // One value is its own greatest and least, so no call is needed. In SQLite a max() or min()
    // with one argument would be an aggregate and collapse the rows.
    if ((name == QLatin1String("GREATEST") || name == QLatin1String("LEAST")) && argc == 1)
        return expr(e.args[0]);
    QString out = m_writer.functionName(name) + u'(';
    if (e.distinct)
        out += QLatin1String("DISTINCT ");
    if (e.starArg) {
        out += u'*';
    } else if (!e.args.isEmpty()) {
        QStringList list{m_writer.firstArgument(name, expr(e.args[0]))};
        for (int i = 1; i < argc; ++i)
            list << expr(e.args[i]);
        out += list.join(QLatin1String(", "));
    }
    out += u')';
    // Each part of the window is optional, and OVER () with none of them is valid. The order goes
    // through orderList(), so nulls are placed as Oracle places them here too.
    if (e.hasOver) {
        QStringList parts;
        if (!e.partitionBy.isEmpty())
            parts << QLatin1String("PARTITION BY ") + exprList(e.partitionBy);
        if (!e.overOrder.isEmpty())
            parts << QLatin1String("ORDER BY ") + orderList(e.overOrder);
        if (!e.frame.isEmpty())
            parts << e.frame;
        out += QLatin1String(" OVER (") + parts.join(u' ') + u')';
    }
    return out;
}

QString Emitter::memoised(const QString &value, const QStringList &keys)
{
    // CASE evaluates the subquery only when no earlier row of this run had
    // the same keys. Each marker of the run stands once in the text.
    const QString keyList = keys.join(QLatin1String(", "));
    // The same value with the same keys in another place of the statement (a
    // branch of a UNION, a second aggregate over it) is the same value, so the
    // places share a site and the later ones find what the first evaluated.
    // Not where a WITH query is in force: its name could stand for another
    // query in another place.
    int number = 0;
    if (!m_names.withInForce()) {
        // A new key starts at 0 in the hash, which means no number yet, so real sites count from
        // 1. The key is the finished text: a value with bound markers gets new marker numbers each
        // time it is written, so it differs from its twin elsewhere and has its own site.
        int &shared = m_sharedMemoSites[value + u'\n' + keyList];
        if (shared == 0)
            shared = ++m_memoSites;
        number = shared;
    } else {
        number = ++m_memoSites;
    }
    const QString site = QString::number(number);
    // For site 1 and the key "T"."ID" the text is CASE WHEN k_memo_has(?1, 1, "T"."ID") THEN
    // k_memo_get(?2, 1, "T"."ID") ELSE k_memo_put(?3, 1, value, "T"."ID") END. C++ does not fix
    // which param() call runs first, but all three bind the same name, so their numbers may be
    // swapped. k_memo_put() must hand back the value, being the result of its branch.
    return QLatin1String("CASE WHEN k_memo_has(") + param(kMemoRun) + QLatin1String(", ") + site + QLatin1String(", ")
           + keyList + QLatin1String(") THEN k_memo_get(") + param(kMemoRun) + QLatin1String(", ") + site
           + QLatin1String(", ") + keyList + QLatin1String(") ELSE k_memo_put(") + param(kMemoRun)
           + QLatin1String(", ") + site + QLatin1String(", ") + value + QLatin1String(", ") + keyList
           + QLatin1String(") END");
}

QString Emitter::scalarSubquery(const Select &s)
{
    QList<Name> outer;
    // Inside an inlined function the subquery depends on the arguments too:
    // the call is memoised as a whole instead.
    if (!m_passes.memo || !m_substitutions.isEmpty() || !outerColumnsOf(m_cat, s, outer) || outer.isEmpty())
        return scalarSubqueryText(s);
    const QString value = scalarSubqueryText(s);
    QStringList keys;
    for (const Name &n : outer)
        keys << column(n);
    return memoised(value, keys);
}

QString Emitter::scalarSubqueryText(const Select &s)
{
    // SQLite silently takes the first row of a scalar subquery where Oracle raises an error. For a
    // target that does not refuse a second row itself, the query is wrapped in k_single(), except
    // where the wrapper is not needed or the first item cannot be named.
    if (m_writer.refusesSecondRow())
        return u'(' + select(s) + u')';
    // One row is certain for a single aggregate query without GROUP BY.
    if (s.cores.size() == 1 && !s.cores[0].paren && s.cores[0].groupBy.isEmpty()
        && !s.cores[0].items.isEmpty()) {
        const ExprP &e = s.cores[0].items[0].expr;
        if (e && e->kind == Expr::Func && !e->hasOver && e->name.parts.size() == 1
            && isAggregateName(e->name.parts[0]))
            return u'(' + select(s) + u')';
    }
    if (s.cores.isEmpty() || s.cores[0].paren || s.cores[0].items.isEmpty()
        || s.cores[0].items[0].expr->kind == Expr::Star)
        return u'(' + select(s) + u')';
    // The tree is const, so the alias goes on a copy, replacing any alias the item had; it must
    // match the name that k_single() reads. Naming the first block is enough for a UNION as well,
    // since its column names come from there.
    Select copy = s;
    copy.cores[0].items[0].alias = QStringLiteral("k$v");
    copy.cores[0].items[0].hasAlias = true;
    return QLatin1String("(SELECT k_single(\"k$v\") FROM (") + select(copy) + QLatin1String("))");
}

QString Emitter::expr(const ExprP &e)
{
    if (!e)
        return QStringLiteral("NULL");
    Nesting nesting(m_nesting);
    switch (e->kind) {
    case Expr::Literal:
        return e->text;
    case Expr::Null:
        return QStringLiteral("NULL");
    case Expr::DateLit:
        return m_writer.dateLiteral(e->text);
    case Expr::Param:
        return param(e->text);
    case Expr::Column:
        return column(e->name);
    case Expr::Star:
        return QStringLiteral("*");
    case Expr::Func:
        return function(*e);
    case Expr::Binary: {
        const QString &op = e->text;
        if (op == QLatin1String("||")) {
            // Flatten a chain a || b || c into one call.
            QList<ExprP> operands;
            // Both sides are followed, so a || (b || c) gives the same list a, b, c as (a || b) ||
            // c; the order of the operands is kept.
            std::function<void(const ExprP &)> flatten = [&](const ExprP &x) {
                if (x->kind == Expr::Binary && x->text == QLatin1String("||")) {
                    flatten(x->args[0]);
                    flatten(x->args[1]);
                } else {
                    operands << x;
                }
            };
            flatten(e);
            return m_writer.concatenation(exprList(operands));
        }
        if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("/")) {
            const QString a = expr(e->args[0]);
            const QString b = expr(e->args[1]);
            return m_writer.arithmetic(op, e->args[0], a, e->args[1], b, *this);
        }
        // The parentheses carry the grouping of the tree into the text; without them an OR under
        // an AND would be read the other way round.
        if (op == QLatin1String("AND") || op == QLatin1String("OR"))
            return u'(' + expr(e->args[0]) + u' ' + op + u' ' + expr(e->args[1]) + u')';
        // A comparison: a bound value meets the other side's column type.
        const ColumnKind leftKind = columnKind(e->args[0]);
        const ColumnKind rightKind = columnKind(e->args[1]);
        const QString left = m_writer.comparisonOperand(e->args[0], converted(e->args[0], rightKind, true), rightKind);
        const QString right = m_writer.comparisonOperand(e->args[1], converted(e->args[1], leftKind, true), leftKind);
        return u'(' + left + u' ' + op + u' ' + right + u')';
    }
    case Expr::Unary:
        if (e->text == QLatin1String("NOT"))
            return QLatin1String("(NOT ") + expr(e->args[0]) + u')';
        return m_writer.negation(expr(e->args[0]));
    // The arguments are the subject, then WHEN and THEN in pairs, then the ELSE. The first and
    // last slots are always there and are null when absent. CASE x WHEN 1 THEN 'a' ELSE 'b' END
    // has n = 4: the loop takes slots 1 and 2, and slot 3 is the ELSE.
    case Expr::Case: {
        QString out = QStringLiteral("CASE");
        if (e->args[0])
            out += u' ' + expr(e->args[0]);
        const int n = int(e->args.size());
        for (int i = 1; i + 1 < n; i += 2)
            out += QLatin1String(" WHEN ") + expr(e->args[i]) + QLatin1String(" THEN ") + expr(e->args[i + 1]);
        if (e->args[n - 1])
            out += QLatin1String(" ELSE ") + expr(e->args[n - 1]);
        return out + QLatin1String(" END");
    }
    case Expr::Subquery:
        return scalarSubquery(*e->sub);
    case Expr::Exists:
        return (e->negated ? QLatin1String("(NOT EXISTS (") : QLatin1String("(EXISTS ("))
               + select(*e->sub) + QLatin1String("))");
    case Expr::InList: {
        // Each value in the list meets the kind of the tested expression, so for a number column
        // (:A, '7') becomes (k_impl_number(?1), k_impl_number('7')).
        const ColumnKind kind = columnKind(e->args[0]);
        QStringList list;
        for (int i = 1; i < e->args.size(); ++i)
            list << converted(e->args[i], kind, true);
        return u'(' + expr(e->args[0]) + (e->negated ? QLatin1String(" NOT IN (") : QLatin1String(" IN ("))
               + list.join(QLatin1String(", ")) + QLatin1String("))");
    }
    case Expr::InSelect:
        return u'(' + expr(e->args[0]) + (e->negated ? QLatin1String(" NOT IN (") : QLatin1String(" IN ("))
               + select(*e->sub) + QLatin1String("))");
    case Expr::Between: {
        const ColumnKind kind = columnKind(e->args[0]);
        return u'(' + expr(e->args[0]) + (e->negated ? QLatin1String(" NOT BETWEEN ") : QLatin1String(" BETWEEN "))
               + converted(e->args[1], kind, true) + QLatin1String(" AND ") + converted(e->args[2], kind, true) + u')';
    }
    case Expr::Like: {
        // The pattern is written without conversion, since it is text whatever the kind of the
        // subject; only the subject passes through the writer.
        const QString subject = m_writer.likeSubject(e->args[0], expr(e->args[0]), *this);
        QString out = u'(' + subject + (e->negated ? QLatin1String(" NOT LIKE ") : QLatin1String(" LIKE "))
                      + expr(e->args[1]);
        if (e->args.size() > 2)
            out += QLatin1String(" ESCAPE ") + expr(e->args[2]);
        return out + u')';
    }
    case Expr::IsNull:
        return u'(' + expr(e->args[0]) + (e->negated ? QLatin1String(" IS NOT NULL)") : QLatin1String(" IS NULL)"));
    case Expr::Row:
        return u'(' + exprList(e->args) + u')';
    }
    // Reached only by a kind that the switch does not handle; fail() does not return.
    fail(QStringLiteral("ORA-00936: missing expression"));
}

QString Emitter::statement(const Statement &st)
{
    switch (st.kind) {
    case Statement::Query:
        return select(*st.select);
    case Statement::Insert: {
        const QString table = resolvedTable(m_cat, st.target.table);
        QString out = QLatin1String("INSERT INTO ") + quoteIdent(table);
        // The kind of the column each value goes into: the named columns, or
        // all of the table's columns in order.
        QList<ColumnKind> kinds;
        if (!st.columns.isEmpty()) {
            QStringList cols;
            for (const Name &n : st.columns) {
                // Only the last part of the name is kept, because the column list of an INSERT
                // takes no qualified names.
                cols << quoteIdent(n.parts.last());
                kinds << m_names.columnKind(table, n.parts.last());
            }
            out += QLatin1String(" (") + cols.join(QLatin1String(", ")) + u')';
        } else if (!st.select) {
            for (const auto &c : m_cat.columnsOf(table))
                kinds << kindOfDeclaredType(c.second);
        }
        if (st.select) {
            out += u' ' + select(*st.select);
        } else {
            QStringList rows;
            for (const QList<ExprP> &row : st.values) {
                QStringList values;
                // A row longer than the known columns gets Other for the surplus, so those values
                // are written unconverted and the index never runs past the list.
                for (int i = 0; i < row.size(); ++i)
                    values << converted(row[i], kinds.value(i, ColumnKind::Other), true);
                rows << u'(' + values.join(QLatin1String(", ")) + u')';
            }
            out += QLatin1String(" VALUES ") + rows.join(QLatin1String(", "));
        }
        return out;
    }
    case Statement::Update: {
        QString object;
        const QString target = tableName(st.target.table, &object); // sets `object`: before it is read
        QString out = QLatin1String("UPDATE ") + target + QLatin1String(" AS ")
                      + quoteIdent(st.target.alias.isEmpty() ? object : st.target.alias) + QLatin1String(" SET ");
        // The target is pushed before the assignments are written, so that they and the WHERE can
        // find the kinds of its columns. It is popped once the whole text is done.
        m_names.pushSource(st.target);
        const QString table = m_names.firstTable();
        QStringList sets;
        // SET takes bare column names, so a qualifier is dropped. A bound value or string literal
        // is converted to the kind of the column it is assigned to.
        for (const Assignment &a : st.assignments)
            sets << quoteIdent(a.column.parts.last()) + QLatin1String(" = ")
                        + converted(a.value, m_names.columnKind(table, a.column.parts.last()), true);
        out += sets.join(QLatin1String(", "));
        if (st.where)
            out += QLatin1String(" WHERE ") + expr(st.where);
        m_names.popSources();
        return out;
    }
    case Statement::Delete: {
        QString object;
        const QString target = tableName(st.target.table, &object); // sets `object`: before it is read
        QString out = QLatin1String("DELETE FROM ") + target + QLatin1String(" AS ")
                      + quoteIdent(st.target.alias.isEmpty() ? object : st.target.alias);
        m_names.pushSource(st.target);
        if (st.where)
            out += QLatin1String(" WHERE ") + expr(st.where);
        m_names.popSources();
        return out;
    }
    // Blocks, SET ROLE, COMMIT and ROLLBACK have no text of their own; translate() does not bring
    // them here but leaves their tree to its caller.
    default:
        return QString();
    }
}

} // namespace karvo::sql::detail
