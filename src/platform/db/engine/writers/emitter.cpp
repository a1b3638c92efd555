#include "platform/db/engine/sqltranslator.h"

#include "platform/app/exception.h"
#include "platform/db/engine/runtime/pg/pgruntime.h"
#include "platform/db/engine/frontend/sqlparser.h"
#include "platform/db/engine/frontend/sqltokenizer.h"

#include <QMap>

#include <algorithm>
#include <functional>

namespace karvo::sql::detail {

namespace {

[[noreturn]] void fail(const QString &text) { throw EDatabaseError(text); }

QString quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(u'"', QLatin1String("\"\""));
    return u'"' + n + u'"';
}

// Oracle's built-ins and what they become on SQLite. With DECODE and NVL2
// (written as CASE) they are every function the dialect knows: any other name
// is refused (ORA-00904), so that no function of the database's own (SQLite's
// extensions, the engine's helpers, a server's file functions) is callable.
const QHash<QString, QString> &functionMap()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("NVL"), QStringLiteral("coalesce")},
        {QStringLiteral("COALESCE"), QStringLiteral("coalesce")},
        {QStringLiteral("SUM"), QStringLiteral("k_sum")},
        {QStringLiteral("AVG"), QStringLiteral("k_avg")},
        {QStringLiteral("GREATEST"), QStringLiteral("max")},
        {QStringLiteral("LEAST"), QStringLiteral("min")},
        {QStringLiteral("UPPER"), QStringLiteral("k_upper")},
        {QStringLiteral("LOWER"), QStringLiteral("k_lower")},
        {QStringLiteral("INITCAP"), QStringLiteral("k_initcap")},
        {QStringLiteral("LENGTH"), QStringLiteral("k_length")},
        {QStringLiteral("SUBSTR"), QStringLiteral("k_substr")},
        {QStringLiteral("INSTR"), QStringLiteral("k_instr")},
        {QStringLiteral("LPAD"), QStringLiteral("k_lpad")},
        {QStringLiteral("RPAD"), QStringLiteral("k_rpad")},
        {QStringLiteral("TRIM"), QStringLiteral("k_trim")},
        {QStringLiteral("LTRIM"), QStringLiteral("k_ltrim")},
        {QStringLiteral("RTRIM"), QStringLiteral("k_rtrim")},
        {QStringLiteral("REPLACE"), QStringLiteral("k_replace")},
        {QStringLiteral("TO_CHAR"), QStringLiteral("k_to_char")},
        {QStringLiteral("TO_NUMBER"), QStringLiteral("k_to_number")},
        {QStringLiteral("TO_DATE"), QStringLiteral("k_to_date")},
        {QStringLiteral("TRUNC"), QStringLiteral("k_trunc")},
        {QStringLiteral("ROUND"), QStringLiteral("k_round")},
        {QStringLiteral("MOD"), QStringLiteral("k_mod")},
        {QStringLiteral("ABS"), QStringLiteral("k_abs")},
        {QStringLiteral("FLOOR"), QStringLiteral("k_floor")},
        {QStringLiteral("CEIL"), QStringLiteral("k_ceil")},
        {QStringLiteral("SIGN"), QStringLiteral("k_sign")},
        {QStringLiteral("ADD_MONTHS"), QStringLiteral("k_add_months")},
        {QStringLiteral("LAST_DAY"), QStringLiteral("k_last_day")},
        {QStringLiteral("CHR"), QStringLiteral("char")},
        {QStringLiteral("COUNT"), QStringLiteral("count")},
        {QStringLiteral("MIN"), QStringLiteral("min")},
        {QStringLiteral("MAX"), QStringLiteral("max")},
        {QStringLiteral("ROW_NUMBER"), QStringLiteral("row_number")},
        {QStringLiteral("RANK"), QStringLiteral("rank")},
        {QStringLiteral("DENSE_RANK"), QStringLiteral("dense_rank")},
        {QStringLiteral("LAG"), QStringLiteral("lag")},
        {QStringLiteral("LEAD"), QStringLiteral("lead")},
        {QStringLiteral("FIRST_VALUE"), QStringLiteral("first_value")},
        {QStringLiteral("LAST_VALUE"), QStringLiteral("last_value")},
    };
    return map;
}

bool isAggregateName(const QString &n)
{
    return n == QLatin1String("SUM") || n == QLatin1String("COUNT") || n == QLatin1String("MIN")
           || n == QLatin1String("MAX") || n == QLatin1String("AVG");
}

// ------------------------------------------------- grouped queries
//
// Oracle refuses a grouped query (GROUP BY, or an aggregate in the select list
// or HAVING) whose select list, HAVING or ORDER BY uses a column that is
// neither grouped nor inside an aggregate (ORA-00979); SQLite would take any
// row's value. The check is made on the tree, before SQL is written.

bool isAggregateCall(const ExprP &e)
{
    return e && e->kind == Expr::Func && !e->hasOver && e->name.parts.size() == 1
           && isAggregateName(e->name.parts.first());
}

bool hasAggregate(const ExprP &e)
{
    if (!e)
        return false;
    if (isAggregateCall(e))
        return true;
    for (const ExprP &a : e->args)
        if (hasAggregate(a))
            return true;
    return false; // subqueries are query blocks of their own
}

bool sameName(const Name &a, const Name &b)
{
    if (a.parts.isEmpty() || b.parts.isEmpty()
        || a.parts.last().compare(b.parts.last(), Qt::CaseInsensitive) != 0)
        return false;
    // "UF" and "X.UF" name one column; two qualifiers must agree.
    if (a.parts.size() == 1 || b.parts.size() == 1)
        return true;
    return a.joined().compare(b.joined(), Qt::CaseInsensitive) == 0;
}

// A text that two query blocks share exactly when they are written alike
// (names without regard to case, blanks and comments aside).
QString shape(const SelectP &s);

QString shape(const ExprP &e)
{
    if (!e)
        return QStringLiteral("~");
    QString out = QString::number(int(e->kind)) + u'{' + e->text + u'|' + e->name.joined().toUpper() + u'|'
                  + QString::number(int(e->negated) | int(e->distinct) << 1 | int(e->starArg) << 2
                                    | int(e->hasOver) << 3 | int(e->outer) << 4)
                  + u'|' + e->frame;
    for (const ExprP &a : e->args)
        out += u',' + shape(a);
    for (const ExprP &a : e->partitionBy)
        out += QLatin1String(",p") + shape(a);
    for (const OrderItem &o : e->overOrder)
        out += QLatin1String(",o") + shape(o.expr) + QString::number(int(o.desc) + 2 * o.nulls);
    if (e->sub)
        out += QLatin1String(",s") + shape(e->sub);
    return out + u'}';
}

QString shape(const FromSource &f)
{
    return f.table.joined().toUpper() + u'|' + f.alias.toUpper() + u'|' + (f.sub ? shape(f.sub) : QString());
}

QString shape(const SelectP &s)
{
    if (!s)
        return QStringLiteral("~");
    QString out = QStringLiteral("S{");
    for (const WithItem &w : s->with)
        out += w.name + u'=' + shape(w.select) + u';';
    for (int i = 0; i < s->cores.size(); ++i) {
        const SelectCore &c = s->cores[i];
        out += (i ? s->ops[i - 1] : QString()) + QLatin1String("C{") + QString::number(int(c.distinct));
        for (const SelectItem &it : c.items)
            out += u',' + shape(it.expr) + u'=' + it.alias.toUpper();
        out += QLatin1String("|F");
        for (const FromItem &f : c.from) {
            out += u',' + shape(f.first);
            for (const JoinStep &j : f.joins)
                out += u'+' + j.type + shape(j.source) + shape(j.on);
        }
        out += QLatin1String("|W") + shape(c.where) + QLatin1String("|G");
        for (const ExprP &g : c.groupBy)
            out += u',' + shape(g);
        out += QLatin1String("|H") + shape(c.having) + QLatin1String("|P") + shape(c.paren) + u'}';
    }
    for (const OrderItem &o : s->orderBy)
        out += QLatin1String(",o") + shape(o.expr) + QString::number(int(o.desc) + 2 * o.nulls);
    return out + u'}';
}

bool sameExpr(const ExprP &a, const ExprP &b)
{
    if (!a || !b)
        return a == b;
    if (a->kind != b->kind || a->text != b->text || a->negated != b->negated || a->distinct != b->distinct
        || a->starArg != b->starArg || a->hasOver != b->hasOver || a->args.size() != b->args.size()
        || (a->sub != b->sub && shape(a->sub) != shape(b->sub)))
        return false;
    if (a->kind == Expr::Column || a->kind == Expr::Func || a->kind == Expr::Star) {
        if (a->kind == Expr::Column ? !sameName(a->name, b->name)
                                    : a->name.joined().compare(b->name.joined(), Qt::CaseInsensitive) != 0)
            return false;
    }
    for (int i = 0; i < a->args.size(); ++i)
        if (!sameExpr(a->args[i], b->args[i]))
            return false;
    return a->partitionBy.size() == b->partitionBy.size() && a->frame == b->frame;
}

class GroupCheck {
public:
    GroupCheck(const Catalogue &cat, const QList<ExprP> &groupBy) : m_cat(cat), m_groupBy(groupBy) {}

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

void checkGrouping(const Catalogue &cat, const SelectCore &c, const QList<OrderItem> &orderBy)
{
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

void splitConjuncts(const ExprP &e, QList<ExprP> &out)
{
    if (e && e->kind == Expr::Binary && e->text == QLatin1String("AND")) {
        splitConjuncts(e->args[0], out);
        splitConjuncts(e->args[1], out);
    } else if (e) {
        out << e;
    }
}

bool hasOuterMark(const ExprP &e)
{
    if (!e)
        return false;
    if (e->kind == Expr::Column)
        return e->outer;
    for (const ExprP &a : e->args)
        if (hasOuterMark(a))
            return true;
    return false;
}

// What a column's declared type means for Oracle's implicit conversions.
enum class ColumnKind { Other, Number, Date };

ColumnKind kindOfDeclaredType(const QString &type)
{
    // Dates first: "DATETIME" and "TIMESTAMP" are dates, not numbers.
    if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
        return ColumnKind::Date;
    static const char *const numeric[] = {"INT", "NUM", "DEC", "REAL", "FLOA", "DOUB"};
    for (const char *word : numeric)
        if (type.contains(QLatin1String(word)))
            return ColumnKind::Number;
    return ColumnKind::Other; // text, or no declared type (a view's expression)
}

// A FROM source as column references see it.
struct ScopeEntry {
    QString name;        // what qualifies its columns (alias or object name)
    QString table;       // SQLite name of a table or view; empty otherwise
    bool opaque = false; // inline view or WITH query: not a table of the catalogue
    // An inline view whose select list could be followed to plain columns:
    // its column names (upper-case) and what they are.
    bool columnsKnown = false;
    QHash<QString, ColumnKind> columns;
};

// ------------------------------------------------- memoisation
//
// What a scalar subquery depends on besides its own tables: the columns it
// names through a qualifier that none of its FROM sources (at any depth)
// binds. SQLite resolves names without regard to case, and so does this.
// False when that cannot be told for sure: an unqualified column (it may
// belong to an outer source), an outer column inside an aggregate (the
// aggregate then belongs to the outer query), a compound query's ORDER BY.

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
            m_bound << names;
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
        return expr(body, false) && columns.isEmpty();
    }

    QList<Name> columns; // the outer columns, each once

private:
    bool source(const FromSource &f, QStringList &names)
    {
        if (f.sub && !select(*f.sub))
            return false;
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
                return !e->name.quoted.value(0)
                       && (p == QLatin1String("SYSDATE") || p == QLatin1String("SYSTIMESTAMP")
                           || p == QLatin1String("CURRENT_DATE") || p == QLatin1String("USER"));
            }
            if (parts.size() == 3 && m_cat.schemas.contains(parts[0]))
                parts.removeFirst(); // SCHEMA.OBJECT.COLUMN
            if (parts.size() != 2)
                return false;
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

// ------------------------------------------------- nested sums
//
// A grouped query over an inline view that is grouped itself, whose own
// aggregates are all SUMs of the view's SUMs and whose other columns are
// expressions of the view's group keys, gives the rows of one grouping: its
// groups are unions of the view's groups, and a sum of sums is the sum (the
// decimal sums are exact). The exits register sums per note and then per
// CFOP that way; written as one level, SQLite sorts the lines once.

// A literal, NULL, date or bind parameter: the same on every row.
bool isConstant(const Expr &e)
{
    return e.kind == Expr::Literal || e.kind == Expr::Null || e.kind == Expr::DateLit || e.kind == Expr::Param;
}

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
        if (!e || !m_ok || isConstant(*e))
            return e;
        switch (e->kind) {
        case Expr::Column: {
            const ExprP inner = viewColumn(e);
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
    if (inner.paren || inner.distinct || inner.having || inner.groupBy.isEmpty())
        return false;
    SumFold fold(cat, inner, view.alias);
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

class Emitter {
public:
    Emitter(const Catalogue &c, Target target) : m_cat(c), m_pg(target == Target::PostgreSQL) {}

    QString statement(const Statement &st);
    QString select(const Select &s);
    QString expr(const ExprP &e);

    QStringList params;

private:
    QString param(const QString &name)
    {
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
    QString identPart(const QString &part, bool) const { return quoteIdent(part); }
    QString core(const SelectCore &c);
    QString resolvedTable(const Name &n, QString *objectName = nullptr) const;
    ScopeEntry scopeEntry(const FromSource &s);
    bool outputColumns(const Select &s, QHash<QString, ColumnKind> &out);
    ColumnKind columnKind(const QString &table, const QString &column) const;
    ColumnKind columnKind(const ExprP &e) const;
    QString converted(const ExprP &value, ColumnKind kind, bool literalsToo = false);
    QString source(const FromSource &s);
    QString sourceName(const FromSource &s) const;
    QString tableName(const Name &n, QString *objectName = nullptr) const;
    QString fromItem(const FromItem &item);
    QString orderList(const QList<OrderItem> &items);
    QString column(const Name &n);
    QString function(const Expr &e);
    QString callRoutine(const Routine &r, const QList<ExprP> &args);
    QString scalarSubquery(const Select &s);
    QString scalarSubqueryText(const Select &s);
    QString memoised(const QString &value, const QStringList &keys);
    bool outerColumns(const Select &s, QList<Name> &out) const;

public:
    bool memo = false; // memoise subqueries and function calls (queries on SQLite)

private:
    int m_memoSites = 0;
    QHash<QString, int> m_sharedMemoSites; // value and keys -> the site that evaluates them
    QString exprList(const QList<ExprP> &list)
    {
        QStringList out;
        for (const ExprP &e : list)
            out << expr(e);
        return out.join(QLatin1String(", "));
    }

    const Catalogue &m_cat;
    const bool m_pg;      // written for PostgreSQL (pgdialect.h)
    int m_pgAliases = 0;  // names given to inline views that have none
    QString pgViewAlias() { return QStringLiteral(" AS \"k$%1\"").arg(++m_pgAliases); }
    bool pgIsDate(const ExprP &e) const;
    static bool pgIsText(const ExprP &e)
    {
        return e && ((e->kind == Expr::Binary && e->text == QLatin1String("||"))
                     || (e->kind == Expr::Func && e->name.parts.size() == 1
                         && (pg::takesText(e->name.parts[0]) && e->name.parts[0] != QLatin1String("TO_NUMBER")
                             && e->name.parts[0] != QLatin1String("LENGTH") && e->name.parts[0] != QLatin1String("INSTR")
                             || e->name.parts[0] == QLatin1String("TO_CHAR"))));
    }
    QList<QHash<QString, QString>> m_substitutions;
    int m_depth = 0;
    // Expressions and queries being written, one inside the other. Parsed trees
    // are bounded, but inlined routines add their bodies' depth to the caller's.
    int m_nesting = 0;
    struct Nesting {
        explicit Nesting(int &n) : count(n)
        {
            if (++count > 2 * kMaxNesting)
                fail(QString::fromLatin1(kTooDeep));
        }
        ~Nesting() { --count; }
        int &count;
    };
    QList<QList<ScopeEntry>> m_scopes;   // FROM sources, innermost query block last
    QList<QSet<QString>> m_withNames;    // WITH query names in force
};

QString Emitter::resolvedTable(const Name &n, QString *objectName) const
{
    if (objectName)
        *objectName = n.parts.last();
    if (n.parts.size() == 1) {
        const QString &t = n.parts[0];
        if (!n.quoted[0] && !m_cat.tables.contains(t)) {
            const QStringList candidates = m_cat.bySuffix.value(t);
            if (candidates.size() == 1)
                return candidates.first();
        }
        return t;
    }
    // SCHEMA.OBJECT is one SQLite name. Other dotted names are kept whole too,
    // so that SQLite reports the missing table.
    return n.joined();
}

QString Emitter::tableName(const Name &n, QString *objectName) const
{
    return quoteIdent(resolvedTable(n, objectName));
}

// ------------------------------------------------- implicit conversion
//
// The host session reads text as its NLS settings say (decimal comma, dates
// DD/MM/YYYY) wherever Oracle converts a value to a column's NUMBER or DATE
// type: the library binds such values as text ('5102,1', '31/01/2025') and
// relies on it. SQLite would compare or store the text as it is, so these
// places get k_impl_number / k_impl_date around the value (a text that is no
// number then fails with ORA-01722, as in the host). Only a plain column whose
// declared type is known decides, also through the select list of an inline
// view; anything uncertain (WITH queries, ambiguous names, expressions) is left
// alone. The decision depends on the schema alone, so cached translations stay
// valid.

ScopeEntry Emitter::scopeEntry(const FromSource &s)
{
    ScopeEntry e;
    e.name = sourceName(s);
    if (s.sub) {
        e.opaque = true;
        e.columnsKnown = outputColumns(*s.sub, e.columns);
        return e;
    }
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
    e.table = resolvedTable(s.table);
    return e;
}

// The columns an inline view gives its query, with their kinds, as far as its
// select list names plain columns of known tables (or of inline views known
// the same way). False when a "*" reaches something unknown or the view is a
// compound query: then nothing is assumed about any of its columns.
bool Emitter::outputColumns(const Select &s, QHash<QString, ColumnKind> &out)
{
    if (s.cores.size() != 1)
        return false;
    const SelectCore &c = s.cores.first();
    if (c.paren)
        return s.with.isEmpty() && outputColumns(*c.paren, out);
    QSet<QString> withNames;
    for (const WithItem &w : s.with)
        withNames.insert(w.name);
    m_withNames << withNames;
    QList<ScopeEntry> scope;
    for (const FromItem &f : c.from) {
        scope << scopeEntry(f.first);
        for (const JoinStep &j : f.joins)
            scope << scopeEntry(j.source);
    }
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
        if (!e) {
            known = false;
            break;
        }
        if (e->kind == Expr::Star) {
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
        if (!name.isEmpty())
            out.insert(name.toUpper(), columnKind(e));
    }
    m_scopes.removeLast();
    m_withNames.removeLast();
    return known;
}

ColumnKind Emitter::columnKind(const QString &table, const QString &column) const
{
    if (table.isEmpty())
        return ColumnKind::Other;
    const QString upper = column.toUpper();
    for (const auto &c : m_cat.columnsOf(table))
        if (c.first == upper)
            return kindOfDeclaredType(c.second);
    return ColumnKind::Other;
}

// The kind of a column reference, searched as SQLite resolves it: the
// innermost query block first, then the enclosing ones (correlation).
ColumnKind Emitter::columnKind(const ExprP &e) const
{
    if (!e || e->kind != Expr::Column || m_cat.routines.contains(e->name.joined()))
        return ColumnKind::Other;
    QStringList parts = e->name.parts;
    if (parts.size() == 3 && m_cat.schemas.contains(parts[0])
        && m_cat.tables.contains(parts[0] + u'.' + parts[1]))
        parts.removeFirst(); // SCHEMA.OBJECT.COLUMN
    if (parts.size() > 2)
        return ColumnKind::Other;
    const QString column = parts.last();
    for (auto scope = m_scopes.crbegin(); scope != m_scopes.crend(); ++scope) {
        if (parts.size() == 2) {
            for (const ScopeEntry &s : *scope)
                if (s.name.compare(parts[0], Qt::CaseInsensitive) == 0) {
                    if (s.opaque)
                        return s.columns.value(column.toUpper(), ColumnKind::Other);
                    return s.table.isEmpty() ? ColumnKind::Other : columnKind(s.table, column);
                }
            continue;
        }
        const QString upper = column.toUpper();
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
            return ColumnKind::Other; // ambiguous: SQLite reports it
        if (found == 1)
            return kind;
    }
    return ColumnKind::Other;
}

// Whether an operand of + or - is a date, as far as the tree tells: date
// arithmetic is written differently for PostgreSQL.
bool Emitter::pgIsDate(const ExprP &e) const
{
    if (!e)
        return false;
    switch (e->kind) {
    case Expr::DateLit:
        return true;
    case Expr::Column:
        if (e->name.parts.size() == 1
            && (e->name.parts[0] == QLatin1String("SYSDATE") || e->name.parts[0] == QLatin1String("CURRENT_DATE")))
            return true;
        return columnKind(e) == ColumnKind::Date;
    case Expr::Func: {
        const QString n = e->name.joined();
        if (n == QLatin1String("TO_DATE") || n == QLatin1String("ADD_MONTHS") || n == QLatin1String("LAST_DAY"))
            return true;
        if (n == QLatin1String("TRUNC") || n == QLatin1String("ROUND") || n == QLatin1String("NVL")
            || n == QLatin1String("COALESCE") || n == QLatin1String("GREATEST") || n == QLatin1String("LEAST"))
            return !e->args.isEmpty() && pgIsDate(e->args[0]);
        return false;
    }
    case Expr::Binary:
        if (e->text == QLatin1String("+") || e->text == QLatin1String("-"))
            return pgIsDate(e->args[0]) != pgIsDate(e->args[1]);
        return false;
    default:
        return false;
    }
}

// `value` as SQL, converted to the kind of the column it meets when it is a
// bind parameter (or, with `literalsToo`, a string literal).
QString Emitter::converted(const ExprP &value, ColumnKind kind, bool literalsToo)
{
    const QString text = expr(value);
    if (kind == ColumnKind::Other || !value)
        return text;
    // A parameter of an inlined function stands for the caller's argument
    // expression, which is not a bound value.
    const bool boundValue = value->kind == Expr::Param
                            && (m_substitutions.isEmpty() || !m_substitutions.last().contains(value->text));
    const bool stringLiteral = literalsToo && value->kind == Expr::Literal && value->text.startsWith(u'\'');
    if (!boundValue && !stringLiteral)
        return text;
    return (kind == ColumnKind::Number ? QLatin1String("k_impl_number(") : QLatin1String("k_impl_date(")) + text
           + u')';
}

QString Emitter::sourceName(const FromSource &s) const
{
    if (!s.alias.isEmpty())
        return s.alias;
    if (s.sub)
        return QString();
    return s.table.parts.last();
}

QString Emitter::source(const FromSource &s)
{
    if (s.sub) {
        QString out = u'(' + select(*s.sub) + u')';
        if (!s.alias.isEmpty())
            out += QLatin1String(" AS ") + quoteIdent(s.alias);
        else if (m_pg)
            out += pgViewAlias();
        return out;
    }
    if (s.table.parts.size() == 1 && !s.table.quoted[0] && s.table.parts[0] == QLatin1String("DUAL")
        && !m_cat.tables.contains(QStringLiteral("DUAL"))) {
        return QLatin1String("(SELECT 'X' AS \"DUMMY\") AS ")
               + quoteIdent(s.alias.isEmpty() ? QStringLiteral("DUAL") : s.alias);
    }
    QString object;
    const QString table = tableName(s.table, &object);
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
    QSet<QString> withNames;
    for (const WithItem &w : s.with)
        withNames.insert(w.name);
    m_withNames << withNames;
    if (!s.with.isEmpty()) {
        QStringList parts;
        for (const WithItem &w : s.with)
            parts << quoteIdent(w.name) + QLatin1String(" AS (") + select(*w.select) + u')';
        out = QLatin1String("WITH ") + parts.join(QLatin1String(", ")) + u' ';
    }
    for (int i = 0; i < s.cores.size(); ++i) {
        if (i > 0)
            out += u' ' + s.ops[i - 1] + u' ';
        checkGrouping(m_cat, s.cores[i], s.cores.size() == 1 ? s.orderBy : QList<OrderItem>());
        SelectCore folded;
        const bool fold = memo && foldNestedSums(m_cat, s.cores[i], folded);
        const SelectCore &c = fold ? folded : s.cores[i];
        if (c.paren) {
            if (s.cores.size() == 1 && s.orderBy.isEmpty())
                out += select(*c.paren);
            else
                out += QLatin1String("SELECT * FROM (") + select(*c.paren) + u')' + (m_pg ? pgViewAlias() : QString());
        } else {
            out += core(c);
        }
    }
    if (!s.orderBy.isEmpty())
        out += QLatin1String(" ORDER BY ") + orderList(s.orderBy);
    m_withNames.removeLast();
    return out;
}

QString Emitter::core(const SelectCore &c)
{
    QString out = QStringLiteral("SELECT ");
    if (c.distinct)
        out += QLatin1String("DISTINCT ");
    QList<ScopeEntry> scope;
    for (const FromItem &f : c.from) {
        scope << scopeEntry(f.first);
        for (const JoinStep &j : f.joins)
            scope << scopeEntry(j.source);
    }
    m_scopes << scope;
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

    QList<ExprP> conjuncts;
    splitConjuncts(c.where, conjuncts);
    bool anyMark = false;
    for (const ExprP &cj : conjuncts)
        anyMark = anyMark || hasOuterMark(cj);

    if (!c.from.isEmpty()) {
        out += QLatin1String(" FROM ");
        if (!anyMark) {
            QStringList parts;
            for (const FromItem &f : c.from)
                parts << fromItem(f);
            out += parts.join(QLatin1String(", "));
        } else {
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
            // An inner source that a WHERE condition ties to an optional one
            // (ES.UF = NVL(CI.UF, N.UF) with CI outer-joined) goes after it:
            // SQLite never moves a LEFT JOIN's right side before a source
            // written ahead of it, so placed first the inner source could
            // only be read whole for every row, never looked up. Moving it
            // changes no result: the LEFT JOIN's ON does not see it (else
            // the optional source depends on it, and it stays in front),
            // and the condition still filters the joined rows in WHERE.
            // The server plans for itself: its text is left as written.
            QList<QSet<int>> after(n);
            if (!m_pg) {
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
            }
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
            if (order.size() < n)
                fail(QStringLiteral("ORA-01416: two tables cannot be outer-joined to each other"));
            QString from;
            bool first = true;
            for (int i : order) {
                if (onConds[i].isEmpty()) {
                    // PostgreSQL lets an ON see only the sources joined before it
                    // in one chain, never those of earlier comma-separated items.
                    const bool chain = m_pg && !first;
                    if (!first)
                        from += chain ? QLatin1String(" CROSS JOIN ") : QLatin1String(", ");
                    const QString item = fromItem(c.from[i]);
                    from += chain && !c.from[i].joins.isEmpty() ? u'(' + item + u')' : item;
                } else {
                    if (first) // every source optional: nothing to join to
                        fail(QStringLiteral("ORA-01416: two tables cannot be outer-joined to each other"));
                    QStringList on;
                    for (const ExprP &cj : onConds[i])
                        on << expr(cj);
                    QString src = fromItem(c.from[i]);
                    if (!c.from[i].joins.isEmpty())
                        src = u'(' + src + u')';
                    from += QLatin1String(" LEFT JOIN ") + src + QLatin1String(" ON ")
                            + on.join(QLatin1String(" AND "));
                }
                first = false;
            }
            out += from;
            conjuncts = rest;
        }
    }
    if (!conjuncts.isEmpty()) {
        QStringList w;
        for (const ExprP &cj : conjuncts)
            w << expr(cj);
        out += QLatin1String(" WHERE ") + w.join(QLatin1String(" AND "));
    }
    if (!c.groupBy.isEmpty())
        out += QLatin1String(" GROUP BY ") + exprList(c.groupBy);
    if (c.having)
        out += QLatin1String(" HAVING ") + expr(c.having);
    m_scopes.removeLast();
    return out;
}

QString Emitter::column(const Name &n)
{
    const QString full = n.joined();
    auto r = m_cat.routines.find(full);
    if (r != m_cat.routines.end())
        return callRoutine(r.value(), {});
    if (n.parts.size() == 1 && !n.quoted[0]) {
        const QString &p = n.parts[0];
        if (p == QLatin1String("SYSDATE") || p == QLatin1String("SYSTIMESTAMP")
            || p == QLatin1String("CURRENT_DATE"))
            return QStringLiteral("k_sysdate()");
        if (p == QLatin1String("USER"))
            return QStringLiteral("k_user()");
        if (p == QLatin1String("ROWID"))
            return m_pg ? QStringLiteral("ctid") : QStringLiteral("rowid");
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
    if (m_depth > 16)
        fail(QStringLiteral("ORA-06553: recursive call of '%1'").arg(r.name));
    QHash<QString, QString> subst;
    QStringList keys;
    for (int i = 0; i < args.size(); ++i) {
        keys << u'(' + expr(args[i]) + u')';
        subst.insert(r.params[i], keys.last());
    }
    m_substitutions << subst;
    ++m_depth;
    const QString body = u'(' + expr(r.parsedBody) + u')';
    --m_depth;
    m_substitutions.removeLast();
    // A function that reads tables depends on its arguments alone: with a
    // column among them, one evaluation per distinct argument list.
    if (memo && !args.isEmpty() && readsTables(r.parsedBody) && OuterColumns(m_cat).selfContained(r.parsedBody)) {
        OuterColumns inArgs(m_cat);
        bool varies = false;
        for (const ExprP &a : args) {
            // Not analysable (unqualified): a column all the same.
            varies = !inArgs.selfContained(a) || varies;
        }
        if (varies)
            return memoised(body, keys);
    }
    return body;
}

QString Emitter::function(const Expr &e)
{
    const QString full = e.name.joined();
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
        const QString subject = expr(e.args[0]);
        QString out = literalSearches ? QLatin1String("CASE ") + subject : QStringLiteral("CASE");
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
    if (!functionMap().contains(name))
        fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(name));
    if (name == QLatin1String("NVL") && argc != 2)
        fail(QStringLiteral("ORA-00909: invalid number of arguments"));
    if ((name == QLatin1String("GREATEST") || name == QLatin1String("LEAST")) && argc == 1)
        return expr(e.args[0]);
    const QString mapped = m_pg ? pg::functionName(name) : functionMap().value(name, name.toLower());
    QString out = mapped + u'(';
    if (e.distinct)
        out += QLatin1String("DISTINCT ");
    if (m_pg && pg::takesText(name) && !e.args.isEmpty()) {
        // Oracle converts a number given to a text function by itself.
        QList<ExprP> rest = e.args.mid(1);
        out += pg::asText(expr(e.args[0])) + (rest.isEmpty() ? QString() : QLatin1String(", ") + exprList(rest));
    } else {
        out += e.starArg ? QStringLiteral("*") : exprList(e.args);
    }
    out += u')';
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
    if (std::all_of(m_withNames.cbegin(), m_withNames.cend(), [](const QSet<QString> &w) { return w.isEmpty(); })) {
        int &shared = m_sharedMemoSites[value + u'\n' + keyList];
        if (shared == 0)
            shared = ++m_memoSites;
        number = shared;
    } else {
        number = ++m_memoSites;
    }
    const QString site = QString::number(number);
    return QLatin1String("CASE WHEN k_memo_has(") + param(kMemoRun) + QLatin1String(", ") + site + QLatin1String(", ")
           + keyList + QLatin1String(") THEN k_memo_get(") + param(kMemoRun) + QLatin1String(", ") + site
           + QLatin1String(", ") + keyList + QLatin1String(") ELSE k_memo_put(") + param(kMemoRun)
           + QLatin1String(", ") + site + QLatin1String(", ") + value + QLatin1String(", ") + keyList
           + QLatin1String(") END");
}

bool Emitter::outerColumns(const Select &s, QList<Name> &out) const
{
    OuterColumns oc(m_cat);
    if (!oc.select(s))
        return false;
    out = oc.columns;
    return true;
}

QString Emitter::scalarSubquery(const Select &s)
{
    QList<Name> outer;
    // Inside an inlined function the subquery depends on the arguments too:
    // the call is memoised as a whole instead.
    if (!memo || !m_substitutions.isEmpty() || !outerColumns(s, outer) || outer.isEmpty())
        return scalarSubqueryText(s);
    const QString value = scalarSubqueryText(s);
    QStringList keys;
    for (const Name &n : outer)
        keys << column(n);
    return memoised(value, keys);
}

QString Emitter::scalarSubqueryText(const Select &s)
{
    if (m_pg) // the server refuses a second row by itself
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
        return (m_pg ? QLatin1String("TIMESTAMP '") : QLatin1String("'")) + e->text + u'\'';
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
            std::function<void(const ExprP &)> flatten = [&](const ExprP &x) {
                if (x->kind == Expr::Binary && x->text == QLatin1String("||")) {
                    flatten(x->args[0]);
                    flatten(x->args[1]);
                } else {
                    operands << x;
                }
            };
            flatten(e);
            if (m_pg)
                return pg::concatenation(exprList(operands));
            return QLatin1String("k_concat(") + exprList(operands) + u')';
        }
        static const QHash<QString, QString> arith = {
            {QStringLiteral("+"), QStringLiteral("k_add")},
            {QStringLiteral("-"), QStringLiteral("k_sub")},
            {QStringLiteral("*"), QStringLiteral("k_mul")},
            {QStringLiteral("/"), QStringLiteral("k_div")},
        };
        auto a = arith.find(op);
        if (a != arith.end() && m_pg)
            return pg::arithmetic(op, expr(e->args[0]), expr(e->args[1]), pgIsDate(e->args[0]), pgIsDate(e->args[1]));
        if (a != arith.end())
            return a.value() + u'(' + expr(e->args[0]) + QLatin1String(", ") + expr(e->args[1]) + u')';
        if (op == QLatin1String("AND") || op == QLatin1String("OR"))
            return u'(' + expr(e->args[0]) + u' ' + op + u' ' + expr(e->args[1]) + u')';
        // A comparison: a bound value meets the other side's column type.
        QString left = converted(e->args[0], columnKind(e->args[1]), true);
        QString right = converted(e->args[1], columnKind(e->args[0]), true);
        if (m_pg) { // text that Oracle reads as a number where it meets a number column
            if (pgIsText(e->args[0]) && columnKind(e->args[1]) == ColumnKind::Number)
                left = QLatin1String("k_impl_number(") + left + u')';
            if (pgIsText(e->args[1]) && columnKind(e->args[0]) == ColumnKind::Number)
                right = QLatin1String("k_impl_number(") + right + u')';
        }
        return u'(' + left + u' ' + op + u' ' + right + u')';
    }
    case Expr::Unary:
        if (e->text == QLatin1String("NOT"))
            return QLatin1String("(NOT ") + expr(e->args[0]) + u')';
        if (m_pg)
            return QLatin1String("(- ") + expr(e->args[0]) + u')';
        return QLatin1String("k_neg(") + expr(e->args[0]) + u')';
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
        QString subject = expr(e->args[0]);
        if (m_pg && columnKind(e->args[0]) == ColumnKind::Number)
            subject = pg::asText(subject);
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
    fail(QStringLiteral("ORA-00936: missing expression"));
}

QString Emitter::statement(const Statement &st)
{
    switch (st.kind) {
    case Statement::Query:
        return select(*st.select);
    case Statement::Insert: {
        const QString table = resolvedTable(st.target.table);
        QString out = QLatin1String("INSERT INTO ") + quoteIdent(table);
        // The kind of the column each value goes into: the named columns, or
        // all of the table's columns in order.
        QList<ColumnKind> kinds;
        if (!st.columns.isEmpty()) {
            QStringList cols;
            for (const Name &n : st.columns) {
                cols << quoteIdent(n.parts.last());
                kinds << columnKind(table, n.parts.last());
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
        m_scopes << QList<ScopeEntry>{scopeEntry(st.target)};
        const QString table = m_scopes.last().first().table;
        QStringList sets;
        for (const Assignment &a : st.assignments)
            sets << quoteIdent(a.column.parts.last()) + QLatin1String(" = ")
                        + converted(a.value, columnKind(table, a.column.parts.last()), true);
        out += sets.join(QLatin1String(", "));
        if (st.where)
            out += QLatin1String(" WHERE ") + expr(st.where);
        m_scopes.removeLast();
        return out;
    }
    case Statement::Delete: {
        QString object;
        const QString target = tableName(st.target.table, &object); // sets `object`: before it is read
        QString out = QLatin1String("DELETE FROM ") + target + QLatin1String(" AS ")
                      + quoteIdent(st.target.alias.isEmpty() ? object : st.target.alias);
        m_scopes << QList<ScopeEntry>{scopeEntry(st.target)};
        if (st.where)
            out += QLatin1String(" WHERE ") + expr(st.where);
        m_scopes.removeLast();
        return out;
    }
    default:
        return QString();
    }
}

// Renumbers the markers ?N in the order in which they stand in the text (the
// emitter may produce them in another order): Qt's SQLite driver binds its
// values by textual position.
void renumberMarkers(QString &sql, QStringList &params)
{
    QStringList ordered;
    sql = replaceMarkers(sql, [&](int index) {
        ordered << params.value(index - 1);
        return u'?' + QString::number(ordered.size());
    });
    params = ordered;
}

} // namespace

QString replaceMarkers(const QString &sql, const std::function<QString(int)> &replacement)
{
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == u'?' && i + 1 < n && sql[i + 1].isDigit()) {
            int j = i + 1;
            while (j < n && sql[j].isDigit())
                ++j;
            out += replacement(QStringView(sql).mid(i + 1, j - i - 1).toInt());
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

Translation translate(const Catalogue &catalogue, const QString &text, Target target)
{
    Translation t;
    t.statement = parseStatement(text);
    t.kind = t.statement.kind;
    if (t.kind == Statement::Query || t.kind == Statement::Insert || t.kind == Statement::Update
        || t.kind == Statement::Delete) {
        Emitter em(catalogue, target);
        // Only a query: DML may change what its own subqueries read.
        em.memo = target == Target::SQLite && t.kind == Statement::Query;
        t.sql = em.statement(t.statement);
        t.params = em.params;
        renumberMarkers(t.sql, t.params);
        t.statement = Statement(); // the tree is not needed any more
        t.statement.kind = t.kind;
    }
    return t;
}

QStringList statementParameterNames(const QString &statement)
{
    QStringList names;
    for (const Token &t : tokenize(statement)) {
        if (t.kind == Tok::Param && !names.contains(t.text))
            names << t.text;
    }
    return names;
}

} // namespace karvo::sql::detail
