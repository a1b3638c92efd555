#pragma once
// Lexical analysis of host-dialect (Oracle) SQL text.
//
// Comments ("--" to the end of the line and "/* ... */") are dropped. Unquoted
// identifiers and keywords come out upper-case, as Oracle folds them; quoted
// identifiers keep their spelling. "(+)", with or without blanks inside, is one
// token: the outer-join marker.

#include <QList>
#include <QString>

namespace karvo::sql::detail {

enum class Tok { End, Ident, QIdent, String, Number, Param, Op, OuterMark };

struct Token {
    Tok kind = Tok::End;
    QString text; // Ident: upper-case; QIdent/String: content; Param: upper name
    int pos = 0;  // offset in the source text
    int end = 0;  // offset just after the token

    bool is(Tok k, const char *t) const { return kind == k && text == QLatin1String(t); }
    bool isKeyword(const char *t) const { return is(Tok::Ident, t); }
    bool isOp(const char *t) const { return is(Tok::Op, t); }
};

// Throws karvo::EDatabaseError on an unterminated string or quoted name.
QList<Token> tokenize(const QString &sql);

} // namespace karvo::sql::detail
