#include "platform/db/engine/writers/pgwriter.h"

#include <QHash>
#include <QSet>

namespace karvo::sql::detail {

namespace {

QString mappedName(const QString &oracleName)
{
    // Names missing here are the same on both (lower-case): COUNT, MIN, MAX,
    // ROUND, TRUNC (numbers in pg_catalog, dates in orafce), TO_CHAR (two
    // arguments in pg_catalog, one in orafce), the window functions ...
    static const QHash<QString, QString> map = {
        {QStringLiteral("NVL"), QStringLiteral("coalesce")},
        {QStringLiteral("SUBSTR"), QStringLiteral("oracle.substr")}, // negative start counts from the end
        {QStringLiteral("INSTR"), QStringLiteral("oracle.instr")},
        {QStringLiteral("TO_DATE"), QStringLiteral("oracle.to_date")},
        {QStringLiteral("ADD_MONTHS"), QStringLiteral("oracle.add_months")},
        {QStringLiteral("LAST_DAY"), QStringLiteral("oracle.last_day")},
        {QStringLiteral("TRIM"), QStringLiteral("btrim")},
        {QStringLiteral("TO_CHAR"), QStringLiteral("k_to_char")}, // a number too long for its format is all '#'

    };
    return map.value(oracleName, oracleName.toLower());
}

bool takesText(const QString &oracleName)
{
    static const QSet<QString> names = {
        QStringLiteral("TRIM"),   QStringLiteral("LTRIM"), QStringLiteral("RTRIM"), QStringLiteral("LPAD"),
        QStringLiteral("RPAD"),   QStringLiteral("SUBSTR"), QStringLiteral("INSTR"), QStringLiteral("LENGTH"),
        QStringLiteral("UPPER"),  QStringLiteral("LOWER"), QStringLiteral("INITCAP"), QStringLiteral("REPLACE"),
        QStringLiteral("TO_NUMBER"),
    };
    return names.contains(oracleName);
}

QString numericArithmetic(const QString &op, const QString &a, const QString &b, bool aDate, bool bDate)
{
    const QString day = QStringLiteral(" * INTERVAL '1 day')");
    if (aDate && bDate && op == QLatin1String("-"))
        return QLatin1String("(EXTRACT(EPOCH FROM (") + a + QLatin1String(" - ") + b + QLatin1String(")) / 86400)");
    if (aDate && !bDate && (op == QLatin1String("+") || op == QLatin1String("-")))
        return u'(' + a + u' ' + op + QLatin1String(" (") + b + u')' + day;
    if (bDate && !aDate && op == QLatin1String("+"))
        return u'(' + b + QLatin1String(" + (") + a + u')' + day;
    if (op == QLatin1String("/"))
        return QLatin1String("(CAST(") + a + QLatin1String(" AS numeric) / ") + b + u')';
    return u'(' + a + u' ' + op + u' ' + b + u')';
}

QString concat(const QString &operands)
{
    return QLatin1String("NULLIF(concat(") + operands + QLatin1String("), '')");
}

QString asText(const QString &operand)
{
    return QLatin1String("CAST(") + operand + QLatin1String(" AS text)");
}

// Whether an operand of + or - is a date, as far as the tree tells: date
// arithmetic is written differently on the server.
bool isDate(const ExprP &e, const ExprFacts &facts)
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
        return facts.columnKind(e) == ColumnKind::Date;
    case Expr::Func: {
        const QString n = e->name.joined();
        if (n == QLatin1String("TO_DATE") || n == QLatin1String("ADD_MONTHS") || n == QLatin1String("LAST_DAY"))
            return true;
        if (n == QLatin1String("TRUNC") || n == QLatin1String("ROUND") || n == QLatin1String("NVL")
            || n == QLatin1String("COALESCE") || n == QLatin1String("GREATEST") || n == QLatin1String("LEAST"))
            return !e->args.isEmpty() && isDate(e->args[0], facts);
        return false;
    }
    case Expr::Binary:
        if (e->text == QLatin1String("+") || e->text == QLatin1String("-"))
            return isDate(e->args[0], facts) != isDate(e->args[1], facts);
        return false;
    default:
        return false;
    }
}

// Whether an expression gives text (|| or a text function), which Oracle
// reads as a number where it meets a number column.
bool isText(const ExprP &e)
{
    return e && ((e->kind == Expr::Binary && e->text == QLatin1String("||"))
                 || (e->kind == Expr::Func && e->name.parts.size() == 1
                     && ((takesText(e->name.parts[0]) && e->name.parts[0] != QLatin1String("TO_NUMBER")
                          && e->name.parts[0] != QLatin1String("LENGTH") && e->name.parts[0] != QLatin1String("INSTR"))
                         || e->name.parts[0] == QLatin1String("TO_CHAR"))));
}

} // namespace

Passes PgWriter::passes(Statement::Kind) const
{
    return Passes{}; // the server plans for itself
}

QString PgWriter::functionName(const QString &builtin) const
{
    return mappedName(builtin);
}

QString PgWriter::firstArgument(const QString &builtin, const QString &written) const
{
    // Oracle converts a number given to a text function by itself.
    return takesText(builtin) ? asText(written) : written;
}

QString PgWriter::concatenation(const QString &operands) const
{
    return concat(operands);
}

QString PgWriter::arithmetic(const QString &op, const ExprP &left, const QString &a, const ExprP &right,
                             const QString &b, const ExprFacts &facts) const
{
    return numericArithmetic(op, a, b, isDate(left, facts), isDate(right, facts));
}

QString PgWriter::negation(const QString &operand) const
{
    return QLatin1String("(- ") + operand + u')';
}

QString PgWriter::dateLiteral(const QString &text) const
{
    return QLatin1String("TIMESTAMP '") + text + u'\'';
}

QString PgWriter::rowId() const
{
    return QStringLiteral("ctid");
}

QString PgWriter::comparisonOperand(const ExprP &e, const QString &written, ColumnKind otherKind) const
{
    // Text that Oracle reads as a number where it meets a number column.
    if (isText(e) && otherKind == ColumnKind::Number)
        return QLatin1String("k_impl_number(") + written + u')';
    return written;
}

QString PgWriter::likeSubject(const ExprP &e, const QString &written, const ExprFacts &facts) const
{
    return facts.columnKind(e) == ColumnKind::Number ? asText(written) : written;
}

QString PgWriter::unnamedViewAlias()
{
    return QStringLiteral(" AS \"k$%1\"").arg(++m_aliases);
}

bool PgWriter::refusesSecondRow() const
{
    return true;
}

void PgWriter::appendInnerSource(QString &from, const QString &item, bool hasJoins, bool first) const
{
    // PostgreSQL lets an ON see only the sources joined before it in one
    // chain, never those of earlier comma-separated items.
    if (first) {
        from += item;
        return;
    }
    from += QLatin1String(" CROSS JOIN ") + (hasJoins ? u'(' + item + u')' : item);
}

} // namespace karvo::sql::detail
