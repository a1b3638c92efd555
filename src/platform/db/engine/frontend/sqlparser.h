#pragma once
// Recursive-descent parser of the host-dialect SQL subset. Errors are thrown
// as karvo::EDatabaseError with Oracle's texts (ORA-00933, ORA-00936, ...).

#include "platform/db/engine/frontend/sqlast.h"
#include "platform/db/engine/frontend/sqltokenizer.h"

namespace karvo::sql::detail {

// Parses one statement (a trailing ";" is allowed, except that a block keeps
// its own "END;").
Statement parseStatement(const QString &sql);

// Parses one scalar expression (the body of a stored function).
ExprP parseExpression(const QString &sql);

// Splits a list of statements at the semicolons outside strings and comments;
// empty pieces are dropped.
QStringList splitStatements(const QString &sql);

} // namespace karvo::sql::detail
