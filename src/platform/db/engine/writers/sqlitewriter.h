#pragma once
// The dialect written for SQLite and the engine's functions on it
// (runtime/sqlite/sqlfunctions.h):
// - arithmetic and sums are exact decimals: + - * / and unary minus become
//   k_add, k_sub, k_mul, k_div and k_neg; SUM and AVG (aggregate and
//   analytic) become k_sum and k_avg;
// - built-ins map to the engine's k_* functions, or to SQLite's where the
//   meaning agrees (NVL -> coalesce); "||" becomes k_concat (NULL reads as '');
// - a DATE literal is the text the database stores; ROWID is rowid;
// - a scalar subquery that may return several rows is guarded by k_single
//   (ORA-01427 on a second row), by the shared writer;
// - queries get every rewrite: memo sites, nested sums, join order.

#include "platform/db/engine/writers/targetwriter.h"

namespace karvo::sql::detail {

class SqliteWriter final : public TargetWriter {
public:
    Passes passes(Statement::Kind kind) const override;
    QString functionName(const QString &builtin) const override;
    QString firstArgument(const QString &builtin, const QString &written) const override;
    QString concatenation(const QString &operands) const override;
    QString arithmetic(const QString &op, const ExprP &left, const QString &a, const ExprP &right, const QString &b,
                       const ExprFacts &facts) const override;
    QString negation(const QString &operand) const override;
    QString dateLiteral(const QString &text) const override;
    QString rowId() const override;
    QString comparisonOperand(const ExprP &e, const QString &written, ColumnKind otherKind) const override;
    QString likeSubject(const ExprP &e, const QString &written, const ExprFacts &facts) const override;
    QString unnamedViewAlias() override;
    bool refusesSecondRow() const override;
    void appendInnerSource(QString &from, const QString &item, bool hasJoins, bool first) const override;
};

} // namespace karvo::sql::detail
