/*
 * Answers questions about expression and query trees by walking them recursively, without changing
 * them. Two comparisons work side by side: sameExpr walks two expressions in step and lets a bare
 * column name match a qualified one, while the shape functions turn a whole subquery into text
 * that can be compared as a string. The expression and query forms of shape call each other, so
 * nesting of any depth ends up in that text.
 */
#include "platform/db/engine/frontend/sqltree.h"

namespace karvo::sql::detail {

bool isAggregateName(const QString &n)
{
    return n == QLatin1String("SUM") || n == QLatin1String("COUNT") || n == QLatin1String("MIN")
           || n == QLatin1String("MAX") || n == QLatin1String("AVG");
}

bool isAggregateCall(const ExprP &e)
{
    // A qualified name such as X.SUM does not count as an aggregate, since the name must have
    // exactly one part. The lookup is case-sensitive and expects upper-case.
    return e && e->kind == Expr::Func && !e->hasOver && e->name.parts.size() == 1
           && isAggregateName(e->name.parts.first());
}

bool hasAggregate(const ExprP &e)
{
    if (!e)
        return false;
    if (isAggregateCall(e))
        return true;
    // Arguments of a window function are searched too: SUM(SUM(A)) OVER () is no aggregate call
    // itself, but the inner SUM makes the answer true.
    for (const ExprP &a : e->args)
        if (hasAggregate(a))
            return true;
    return false; // subqueries are query blocks of their own
}

namespace {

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

// Names are written in full, so inside subqueries UF and X.UF differ, unlike in sameExpr. A
// missing expression is written "~", which keeps its place visible. The flags are packed one bit
// each: negated (1) with hasOver (8) gives 9.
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
        // ops[i - 1] stands between core i - 1 and core i, so the list needs one operator fewer
        // than there are cores.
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

} // namespace

bool sameExpr(const ExprP &a, const ExprP &b)
{
    // Two missing expressions are equal; a missing one never equals a present one.
    if (!a || !b)
        return a == b;
    // The argument counts must agree before the loop below indexes both lists. Subqueries are
    // compared by pointer first, so the costly shape texts are built only for distinct trees.
    if (a->kind != b->kind || a->text != b->text || a->negated != b->negated || a->distinct != b->distinct
        || a->starArg != b->starArg || a->hasOver != b->hasOver || a->args.size() != b->args.size()
        || (a->sub != b->sub && shape(a->sub) != shape(b->sub)))
        return false;
    if (a->kind == Expr::Column || a->kind == Expr::Func || a->kind == Expr::Star) {
        // Only columns get the loose rule about qualifiers; functions and stars must agree on the
        // full name, apart from case.
        if (a->kind == Expr::Column ? !sameName(a->name, b->name)
                                    : a->name.joined().compare(b->name.joined(), Qt::CaseInsensitive) != 0)
            return false;
    }
    for (int i = 0; i < a->args.size(); ++i)
        if (!sameExpr(a->args[i], b->args[i]))
            return false;
    return a->partitionBy.size() == b->partitionBy.size() && a->frame == b->frame;
}

bool isConstant(const Expr &e)
{
    // Only the top node is looked at, so an operator over two literals, such as 1 + 2, is not
    // constant here.
    return e.kind == Expr::Literal || e.kind == Expr::Null || e.kind == Expr::DateLit || e.kind == Expr::Param;
}

// Appends to out without clearing it, left side first. A tree for (A AND B) AND (C OR D) adds A, B
// and the whole OR; a null condition adds nothing.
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

QString sourceName(const FromSource &s)
{
    if (!s.alias.isEmpty())
        return s.alias;
    if (s.sub)
        return QString();
    // The last part drops any schema: SYS.ROUTINES gives ROUTINES. A source with neither alias nor
    // subquery must therefore have a non-empty table name.
    return s.table.parts.last();
}

} // namespace karvo::sql::detail
