/*
 * Turns SQL text into a flat token list in one left-to-right pass over a single index. Each turn
 * of the main loop skips a blank or a comment, or takes one token whose kind follows from its
 * first characters. The order of the tests matters: comments are tried before operators, and the
 * catch-all one-character operator comes last. Only the quoted forms can throw a lexical error
 * here; any other character becomes a token, so judging the syntax is left to the reader of the
 * list.
 */
#include "platform/db/engine/frontend/sqltokenizer.h"

#include "platform/app/exception.h"

namespace karvo::sql::detail {

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

} // namespace

QList<Token> tokenize(const QString &sql)
{
    QList<Token> out;
    const int n = int(sql.size());
    int i = 0;
    auto push = [&](Tok k, QString text, int start, int end) {
        out.append(Token{k, std::move(text), start, end});
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Must come before the operator tests, or "--" would come out as two minus signs.
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int close = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = close < 0 ? n : close + 2;
            continue;
        }
        const int start = i;
        if (c == u'\'') {
            QString text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (sql[i] == u'\'') {
                    // A doubled quote stands for one quote and does not end the string: 'it''s'
                    // gives the four characters it's, while pos and end span all seven source
                    // characters.
                    if (i + 1 < n && sql[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text += sql[i++];
            }
            if (!closed)
                throw EDatabaseError(QStringLiteral("ORA-01756: quoted string not properly terminated"));
            push(Tok::String, text, start, i);
            continue;
        }
        if (c == u'"') {
            QString text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (sql[i] == u'"') {
                    if (i + 1 < n && sql[i + 1] == u'"') {
                        text += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text += sql[i++];
            }
            if (!closed)
                throw EDatabaseError(QStringLiteral("ORA-01740: missing double quote in identifier"));
            // An empty string literal passes as a token, but an empty quoted name is refused.
            if (text.isEmpty())
                throw EDatabaseError(QStringLiteral("ORA-01741: illegal zero-length identifier"));
            push(Tok::QIdent, text, start, i);
            continue;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && sql[i].isDigit())
                ++i;
            // A dot followed by another dot is not taken into the number, so in "1..N" the number
            // is just "1".
            if (i < n && sql[i] == u'.' && !(i + 1 < n && sql[i + 1] == u'.')) {
                ++i;
                while (i < n && sql[i].isDigit())
                    ++i;
            }
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                // Looks ahead with j and moves i only once a digit is found. "1e5" is one number,
                // whereas "2E" gives the number 2 and then the identifier E.
                int j = i + 1;
                if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            push(Tok::Number, sql.mid(start, i - start), start, i);
            continue;
        }
        if (isIdentStart(c)) {
            while (i < n && isIdentPart(sql[i]))
                ++i;
            push(Tok::Ident, sql.mid(start, i - start).toUpper(), start, i);
            continue;
        }
        // A digit may follow the colon, so ":1" is a parameter. In ":=" the next character is no
        // identifier part, and the pair falls through to the operators.
        if (c == u':' && i + 1 < n && (isIdentPart(sql[i + 1]))) {
            ++i;
            while (i < n && isIdentPart(sql[i]))
                ++i;
            push(Tok::Param, sql.mid(start + 1, i - start - 1).toUpper(), start, i);
            continue;
        }
        if (c == u'(') {
            int j = i + 1;
            while (j < n && sql[j].isSpace())
                ++j;
            // Only a plus sign alone between the parentheses makes the marker. "(+5)" leaves i
            // untouched and falls through, giving "(" as an ordinary operator.
            if (j < n && sql[j] == u'+') {
                int k = j + 1;
                while (k < n && sql[k].isSpace())
                    ++k;
                if (k < n && sql[k] == u')') {
                    i = k + 1;
                    push(Tok::OuterMark, QStringLiteral("(+)"), start, i);
                    continue;
                }
            }
        }
        static const char *const twoChar[] = {"||", "<=", ">=", "<>", "!=", "^=", ":="};
        bool matched = false;
        if (i + 1 < n) {
            const QString two = sql.mid(i, 2);
            for (const char *op : twoChar) {
                if (two == QLatin1String(op)) {
                    // The spellings != and ^= are folded into <>, so later code has one form of
                    // inequality to test for.
                    QString norm = two;
                    if (norm == QLatin1String("!=") || norm == QLatin1String("^="))
                        norm = QStringLiteral("<>");
                    i += 2;
                    push(Tok::Op, norm, start, i);
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            continue;
        ++i;
        push(Tok::Op, QString(c), start, i);
    }
    // The closing End token sits at offset n, so even empty text yields a list of one token.
    out.append(Token{Tok::End, QString(), n, n});
    return out;
}

} // namespace karvo::sql::detail
