#pragma once
// What the text of a statement differs in from one target database to the
// other. The shared writer (emitter.h) writes everything that is alike and
// asks a TargetWriter for the rest; a target is one class behind this
// interface (sqlitewriter.h, pgwriter.h), holding names of functions,
// literals, aliases, row ids and conversions, and choosing which rewrites its
// text gets. No shared code asks which target it writes for.
//
// Takes: parts already written by the shared writer (and the tree they came
// from, where the target's form depends on it). Guarantees: text that the
// target's runtime (runtime/sqlite, runtime/pg) runs with the dialect's
// meaning.

#include "platform/db/engine/frontend/catalogue.h"

#include <QString>

namespace karvo::sql::detail {

// What the shared writer can tell about an expression where it stands.
class ExprFacts {
public:
    // The kind of a plain column reference (its declared type, as far as it is
    // certain); Other for anything else.
    virtual ColumnKind columnKind(const ExprP &e) const = 0;

protected:
    ~ExprFacts() = default;
};

// The rewrites (rewrites/) a target's text gets, for one statement.
struct Passes {
    bool memo = false;             // memo sites (rewrites/memo.h)
    bool nestedSums = false;       // nested sums folded (rewrites/nestedsums.h)
    bool joinsForLookups = false;  // join order of outer joins (rewrites/outerjoins.h)
    bool groupKeys = false;        // group keys fixed by other keys left out (rewrites/groupkeys.h)
};

class TargetWriter {
public:
    virtual ~TargetWriter() = default;

    virtual Passes passes(Statement::Kind kind) const = 0;

    // The function a built-in of the dialect (frontend/builtins.h; upper-case)
    // becomes.
    virtual QString functionName(const QString &builtin) const = 0;
    // A built-in's first argument as passed (`written`); a target converts a
    // number given to a text function where Oracle does so by itself.
    virtual QString firstArgument(const QString &builtin, const QString &written) const = 0;
    // a || b || ... (the operands written, comma-separated).
    virtual QString concatenation(const QString &operands) const = 0;
    // a op b for + - * /, the operands written as `a` and `b`.
    virtual QString arithmetic(const QString &op, const ExprP &left, const QString &a, const ExprP &right,
                               const QString &b, const ExprFacts &facts) const = 0;
    // Unary minus.
    virtual QString negation(const QString &operand) const = 0;
    // A DATE literal ('YYYY-MM-DD HH:MM:SS' normalised).
    virtual QString dateLiteral(const QString &text) const = 0;
    // An unqualified ROWID.
    virtual QString rowId() const = 0;
    // One side of a comparison (`e`, written as `written`, its implicit
    // conversion already made) when the other side is a column of
    // `otherKind`.
    virtual QString comparisonOperand(const ExprP &e, const QString &written, ColumnKind otherKind) const = 0;
    // The subject of LIKE.
    virtual QString likeSubject(const ExprP &e, const QString &written, const ExprFacts &facts) const = 0;
    // What follows an inline view that has no name (empty: nothing).
    virtual QString unnamedViewAlias() = 0;
    // Whether the database itself refuses a scalar subquery's second row
    // (ORA-01427); otherwise the shared writer guards it with k_single.
    virtual bool refusesSecondRow() const = 0;
    // Appends an inner FROM entry (written as `item`; `hasJoins`: it carries
    // ANSI joins) to a FROM clause that holds outer joins; `first`: nothing
    // is written yet.
    virtual void appendInnerSource(QString &from, const QString &item, bool hasJoins, bool first) const = 0;
};

} // namespace karvo::sql::detail
