#pragma once
// The dialect written for PostgreSQL 15 with the orafce extension (its
// schema "oracle" is on every session's search path; runtime/pg):
// - arithmetic runs on NUMERIC with the server's own operators (exact
//   decimals); a division is made in NUMERIC even between integers; a date
//   plus or minus a number of days and a date minus a date keep their
//   Oracle meaning;
// - built-ins go to PostgreSQL's functions or orafce's where they behave as
//   Oracle's; a number given to a text function is converted, as Oracle
//   does by itself; "||" reads NULL as '' and gives NULL for '';
// - text that Oracle reads as a number where it meets a number column goes
//   through k_impl_number, like a bound value; LIKE on a number column reads
//   the number as text;
// - an inline view without a name gets one, a DATE literal is a TIMESTAMP,
//   ROWID is ctid, a scalar subquery's second row is refused by the server
//   itself; inner sources of a FROM with outer joins are one join chain (an
//   ON sees only the sources of its own chain);
// - no memo sites and no nested-sum folding (the runtime keeps no memo; the
//   server plans for itself), and outer joins keep their written order.

#include "platform/db/engine/writers/targetwriter.h"

namespace karvo::sql::detail {

class PgWriter final : public TargetWriter {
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

private:
    int m_aliases = 0; // names given to inline views that have none
};

} // namespace karvo::sql::detail
