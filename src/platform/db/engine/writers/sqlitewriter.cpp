/*
 * Turns the shared writer's requests into SQLite text. Operands arrive already written as SQL, and
 * the methods wrap, join or pass them on without looking at the syntax trees, column kinds or
 * facts handed in with them. Names and operators are looked up in constant tables built on first
 * use; nothing else outlives a call, so the order of calls does not matter.
 */
#include "platform/db/engine/writers/sqlitewriter.h"

#include <QHash>

namespace karvo::sql::detail {

namespace {

// Oracle's built-ins (frontend/builtins.h) and what they become on SQLite.
const QHash<QString, QString> &functionMap()
{
    // Keys are matched exactly, in upper case. GREATEST and MAX can share max because SQLite goes
    // by the number of arguments: max(a, b) compares within a row, max(a) is the aggregate. LEAST
    // and MIN share min likewise.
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

} // namespace

Passes SqliteWriter::passes(Statement::Kind kind) const
{
    // Memo sites and nested sums only in a query: DML may change what its own
    // subqueries read.
    const bool query = kind == Statement::Query;
    // Filled by position, so the values must follow the field order of Passes. An UPDATE gives
    // {false, false, true, true}.
    return Passes{query, query, true, true};
}

QString SqliteWriter::functionName(const QString &builtin) const
{
    // A name without an entry passes through in lower case and raises no error here, so a built-in
    // that needs a k_* function must be in the table.
    return functionMap().value(builtin, builtin.toLower());
}

QString SqliteWriter::firstArgument(const QString &, const QString &written) const
{
    return written;
}

QString SqliteWriter::concatenation(const QString &operands) const
{
    // The operands must already be separated by commas, as they become the argument list: "a, b"
    // gives k_concat(a, b).
    return QLatin1String("k_concat(") + operands + u')';
}

QString SqliteWriter::arithmetic(const QString &op, const ExprP &, const QString &a, const ExprP &, const QString &b,
                                 const ExprFacts &) const
{
    static const QHash<QString, QString> arith = {
        {QStringLiteral("+"), QStringLiteral("k_add")},
        {QStringLiteral("-"), QStringLiteral("k_sub")},
        {QStringLiteral("*"), QStringLiteral("k_mul")},
        {QStringLiteral("/"), QStringLiteral("k_div")},
    };
    // Calls nest, so precedence needs no extra brackets: a + b * c becomes k_add(a, k_mul(b, c)).
    // The operator must be one of the four keys; value() gives an empty name for any other.
    return arith.value(op) + u'(' + a + QLatin1String(", ") + b + u')';
}

QString SqliteWriter::negation(const QString &operand) const
{
    // As a call, a double negation cannot produce "--", which starts an SQL comment.
    return QLatin1String("k_neg(") + operand + u')';
}

QString SqliteWriter::dateLiteral(const QString &text) const
{
    return u'\'' + text + u'\'';
}

QString SqliteWriter::rowId() const
{
    return QStringLiteral("rowid");
}

QString SqliteWriter::comparisonOperand(const ExprP &, const QString &written, ColumnKind) const
{
    return written;
}

QString SqliteWriter::likeSubject(const ExprP &, const QString &written, const ExprFacts &) const
{
    // SQLite's LIKE reads a number as text by itself, so no cast is needed.
    return written;
}

QString SqliteWriter::unnamedViewAlias()
{
    // SQLite accepts a subquery in FROM without an alias.
    return QString();
}

bool SqliteWriter::refusesSecondRow() const
{
    // SQLite silently takes the first row of a scalar subquery, hence the k_single guard.
    return false;
}

void SqliteWriter::appendInnerSource(QString &from, const QString &item, bool, bool first) const
{
    // SQLite reads a comma as a join of the same rank as JOIN, and a later ON may name the sources
    // before it, so an item with joins needs no brackets.
    if (!first)
        from += QLatin1String(", ");
    from += item;
}

} // namespace karvo::sql::detail
