/*
 * Turns the text of one statement or expression into the tree of sqlast.h by recursive descent.
 * The text is tokenised once, and the parse functions then move a shared position, m_pos, over the
 * tokens. Expressions go down a ladder with one function for each level of precedence, from orExpr
 * to primary, which goes back to expr or select for whatever stands in parentheses. Two limits
 * apply on the way: Nesting bounds the parser's own recursion, and sealed bounds the depth of the
 * finished tree, so a node has to be sealed after its children are in place. Any error leaves as
 * an EDatabaseError, and no partial tree is returned.
 */
#include "platform/db/engine/frontend/sqlparser.h"

#include "platform/db/engine/errortexts.h"

#include "platform/app/exception.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

namespace karvo::sql::detail {

namespace {

// Words that end a clause and so cannot be an alias without AS or a plain column name. In "FROM
// emp WHERE ..." this keeps WHERE from being read as the alias of emp. Quoted names are a
// different token kind and are not looked up here.
const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("FROM"),    QStringLiteral("WHERE"),     QStringLiteral("GROUP"),
        QStringLiteral("ORDER"),   QStringLiteral("UNION"),     QStringLiteral("MINUS"),
        QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),  QStringLiteral("HAVING"),
        QStringLiteral("CONNECT"), QStringLiteral("START"),     QStringLiteral("INTO"),
        QStringLiteral("ON"),      QStringLiteral("JOIN"),      QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),   QStringLiteral("INNER"),     QStringLiteral("FULL"),
        QStringLiteral("CROSS"),   QStringLiteral("NATURAL"),   QStringLiteral("USING"),
        QStringLiteral("FOR"),     QStringLiteral("WITH"),      QStringLiteral("AND"),
        QStringLiteral("OR"),      QStringLiteral("NOT"),       QStringLiteral("IS"),
        QStringLiteral("IN"),      QStringLiteral("LIKE"),      QStringLiteral("BETWEEN"),
        QStringLiteral("THEN"),    QStringLiteral("WHEN"),      QStringLiteral("ELSE"),
        QStringLiteral("END"),     QStringLiteral("AS"),        QStringLiteral("SELECT"),
        QStringLiteral("SET"),     QStringLiteral("VALUES"),    QStringLiteral("CASE"),
        QStringLiteral("OVER"),    QStringLiteral("OUTER"),     QStringLiteral("DISTINCT"),
        QStringLiteral("ESCAPE"),  QStringLiteral("NULLS"),     QStringLiteral("ASC"),
        QStringLiteral("DESC"),
    };
    return words;
}

// Doubles the quotes inside and adds the outer ones: O'Brien becomes 'O''Brien'. The leading quote
// is also how unary() and checkGrouping tell a text literal from a number.
QString sqlQuote(const QString &s)
{
    QString out = s;
    out.replace(u'\'', QLatin1String("''"));
    return u'\'' + out + u'\'';
}

// Being noreturn, it may stand as the last statement of a function that has to return a value.
[[noreturn]] void fail(const char *text)
{
    throw EDatabaseError(QString::fromLatin1(text));
}

// The text of DATE 'YYYY-MM-DD' or TIMESTAMP 'YYYY-MM-DD HH:MI:SS[.fraction]'
// as the engine stores dates ("YYYY-MM-DD HH:MM:SS"), checked field by field;
// a fraction of a second is dropped, as the stored form has none.
QString dateLiteral(const QString &text, bool dateOnly)
{
    // The sign is accepted in the pattern so that a negative year is reported as out of range and
    // not as a format error.
    static const QRegularExpression dateForm(QStringLiteral(R"(^\s*(-?\d{1,4})-(\d{1,2})-(\d{1,2})\s*$)"));
    static const QRegularExpression timestampForm(QStringLiteral(
        R"(^\s*(-?\d{1,4})-(\d{1,2})-(\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d{1,9})?)?)?\s*$)"));
    const QRegularExpressionMatch m = (dateOnly ? dateForm : timestampForm).match(text);
    if (!m.hasMatch())
        fail("ORA-01861: literal does not match format string");
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // The order of the checks matters: the days of the month can only be asked for once year and
    // month are known to be valid. 2023-02-30 passes the test against 31 and then fails against
    // 28.
    if (year < 1 || year > 9999)
        fail(kYearOutOfRange);
    if (month < 1 || month > 12)
        fail("ORA-01843: not a valid month");
    if (day < 1 || day > 31)
        fail("ORA-01847: day of month must be between 1 and last day of month");
    if (day > QDate(year, month, 1).daysInMonth())
        fail("ORA-01839: date not valid for month specified");
    // Groups that did not take part in the match are empty and convert to 0, so a literal without
    // a time means midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    if (hour > 23)
        fail("ORA-01850: hour must be between 0 and 23");
    if (minute > 59)
        fail("ORA-01851: minutes must be between 0 and 59");
    if (second > 59)
        fail("ORA-01852: seconds must be between 0 and 59");
    // Zero padding gives fixed-width text, which sorts in date order: 2024-3-5 becomes "2024-03-05
    // 00:00:00".
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

// A null child counts as 0, so callers can pass optional parts without testing them.
int depthOf(const ExprP &e) { return e ? e->depth : 0; }
int depthOf(const SelectP &s) { return s ? s->depth : 0; }

class Parser {
public:
    // Both the text and its tokens are kept, because token positions are used later to cut the
    // original spelling out of m_sql.
    explicit Parser(const QString &sql) : m_sql(sql), m_tokens(tokenize(sql)) {}

    Statement statement();
    // The expression must use up the whole text, apart from one closing semicolon.
    ExprP standaloneExpression()
    {
        ExprP e = expr();
        skipSemicolon();
        expectEnd();
        return e;
    }

private:
    // Past the end it keeps giving the last token, so looking ahead needs no bounds test in the
    // callers.
    const Token &peek(int ahead = 0) const
    {
        const int i = qMin(m_pos + ahead, int(m_tokens.size()) - 1);
        return m_tokens[i];
    }
    // The position moves on even at the end of the list; only the index is held back.
    const Token &next() { return m_tokens[qMin(m_pos++, int(m_tokens.size()) - 1)]; }
    // Consumes the token only on a match. The else-if chains rely on this: a failed attempt leaves
    // the position where it was for the next one.
    bool acceptKeyword(const char *k)
    {
        if (peek().isKeyword(k)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool acceptOp(const char *o)
    {
        if (peek().isOp(o)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expectKeyword(const char *k, const char *error = "ORA-00933: SQL command not properly ended")
    {
        if (!acceptKeyword(k))
            fail(error);
    }
    // The error depends on the symbol that is missing, so that an unclosed parenthesis is reported
    // as such.
    void expectOp(const char *o)
    {
        if (acceptOp(o))
            return;
        if (QLatin1String(o) == QLatin1String(")"))
            fail("ORA-00907: missing right parenthesis");
        if (QLatin1String(o) == QLatin1String("("))
            fail("ORA-00906: missing left parenthesis");
        fail("ORA-00933: SQL command not properly ended");
    }
    void skipSemicolon() { acceptOp(";"); }
    void expectEnd()
    {
        if (peek().kind != Tok::End)
            fail("ORA-00933: SQL command not properly ended");
    }
    // With ahead = 1 a caller standing on an opening parenthesis can see whether a query begins
    // behind it.
    bool atSelectStart(int ahead = 0) const
    {
        return peek(ahead).isKeyword("SELECT") || peek(ahead).isKeyword("WITH");
    }
    bool isNameToken(const Token &t) const
    {
        return t.kind == Tok::QIdent || t.kind == Tok::Ident;
    }
    QString nameText(const Token &t) const { return t.text; }

    Name name();
    // Decides whether a name without AS is an alias: a quoted name is one whatever it says, an
    // unquoted one only if it is not reserved.
    bool aliasFollows() const
    {
        const Token &t = peek();
        if (t.kind == Tok::QIdent)
            return true;
        return t.kind == Tok::Ident && !reservedWords().contains(t.text);
    }
    QString alias()
    {
        const Token &t = next();
        return t.text;
    }

    SelectP select();
    SelectCore core();
    FromSource fromSource();
    FromItem fromItem();
    QList<OrderItem> orderList();

    // Counts the parse functions under way that may call themselves, so that
    // deeply nested text fails before the parser's own stack runs out.
    struct Nesting {
        // Level 200 is still accepted and the next one fails. A constructor that throws gets no
        // destructor call, so the count then stays raised; the parser is a local of parseStatement
        // or parseExpression and ends with the same exception.
        explicit Nesting(Parser &p) : parser(p)
        {
            if (++parser.m_nesting > kMaxNesting)
                fail(kTooDeep);
        }
        ~Nesting() { --parser.m_nesting; }
        Parser &parser;
    };

    // Nested expressions come back in through here, so counting at this point covers parentheses,
    // arguments and list members.
    ExprP expr()
    {
        Nesting n(*this);
        return orExpr();
    }
    ExprP orExpr();
    ExprP andExpr();
    ExprP notExpr();
    ExprP comparison();
    ExprP additive();
    ExprP multiplicative();
    ExprP unary();
    ExprP primary();
    ExprP caseExpr();
    ExprP function(Name fname);

    // Makes a node with the default depth of 1, which is right for a leaf. A node that gets
    // children has to go through sealed() afterwards.
    static ExprP make(Expr::Kind k, QString text = {})
    {
        auto e = std::make_shared<Expr>();
        e->kind = k;
        e->text = std::move(text);
        return e;
    }
    // Sets a node's depth from its children: a chain "a + b + c ..." grows a
    // deep tree without the parser recursing, so the depth is checked here.
    static ExprP sealed(ExprP e)
    {
        // The children carry their own depth already, so one level is enough to look at. For a + b
        // + c the leaves have 1, a + b gets 2 and the whole gets 3.
        int d = depthOf(e->sub);
        for (const ExprP &a : e->args)
            d = qMax(d, depthOf(a));
        for (const ExprP &a : e->partitionBy)
            d = qMax(d, depthOf(a));
        for (const OrderItem &o : e->overOrder)
            d = qMax(d, depthOf(o.expr));
        e->depth = d + 1;
        if (e->depth > kMaxNesting)
            fail(kTooDeep);
        return e;
    }
    static void sealed(Select &s);
    static ExprP binary(QString op, ExprP l, ExprP r)
    {
        ExprP e = make(Expr::Binary, std::move(op));
        e->args = {std::move(l), std::move(r)};
        return sealed(e);
    }
    QString windowFrame();

    QString m_sql;
    QList<Token> m_tokens;
    int m_pos = 0;
    int m_nesting = 0;
};

// Gathers the deepest part from every place of a query that can hold an expression or another
// query. A new field of that sort in Select or SelectCore has to be added here, or its depth
// escapes the limit.
void Parser::sealed(Select &s)
{
    int d = 0;
    auto source = [&](const FromSource &f) { d = qMax(d, depthOf(f.sub)); };
    for (const WithItem &w : s.with)
        d = qMax(d, depthOf(w.select));
    for (const SelectCore &c : s.cores) {
        d = qMax(d, depthOf(c.paren));
        for (const SelectItem &i : c.items)
            d = qMax(d, depthOf(i.expr));
        for (const FromItem &f : c.from) {
            source(f.first);
            for (const JoinStep &j : f.joins) {
                source(j.source);
                d = qMax(d, depthOf(j.on));
            }
        }
        d = qMax(d, depthOf(c.where));
        for (const ExprP &g : c.groupBy)
            d = qMax(d, depthOf(g));
        d = qMax(d, depthOf(c.having));
    }
    for (const OrderItem &o : s.orderBy)
        d = qMax(d, depthOf(o.expr));
    s.depth = d + 1;
    if (s.depth > kMaxNesting)
        fail(kTooDeep);
}

// Reads a name that must be present, with parts and quoted kept at equal length, so that the same
// index describes the same part.
Name Parser::name()
{
    Name n;
    const Token &t = next();
    if (!isNameToken(t))
        fail("ORA-00903: invalid table name");
    n.parts << t.text;
    n.quoted << (t.kind == Tok::QIdent);
    // The dot is consumed only when a name follows it; otherwise it stays unread for the caller to
    // deal with.
    while (peek().isOp(".") && isNameToken(peek(1))) {
        ++m_pos;
        const Token &p = next();
        n.parts << p.text;
        n.quoted << (p.kind == Tok::QIdent);
    }
    return n;
}

Statement Parser::statement()
{
    Statement st;
    // The token list is not changed after construction, so this reference stays valid while the
    // position moves on.
    const Token &t = peek();
    if (atSelectStart() || t.isOp("(")) {
        st.kind = Statement::Query;
        st.select = select();
    } else if (acceptKeyword("INSERT")) {
        st.kind = Statement::Insert;
        expectKeyword("INTO", "ORA-00925: missing INTO keyword");
        st.target.table = name();
        if (aliasFollows() && !peek().isKeyword("VALUES"))
            st.target.alias = alias();
        // A parenthesis after the table opens either the column list or the source query. "INSERT
        // INTO t (a, b) ..." takes this branch, "INSERT INTO t (SELECT ...)" leaves the
        // parenthesis to select() below.
        if (peek().isOp("(") && !atSelectStart(1)) {
            ++m_pos;
            do {
                st.columns << name();
            } while (acceptOp(","));
            expectOp(")");
        }
        if (acceptKeyword("VALUES")) {
            // Each parenthesised row becomes its own entry of st.values, so (1, 2), (3, 4) gives
            // two rows of two expressions.
            do {
                expectOp("(");
                QList<ExprP> row;
                do {
                    row << expr();
                } while (acceptOp(","));
                expectOp(")");
                st.values << row;
            } while (acceptOp(","));
        } else if (atSelectStart() || peek().isOp("(")) {
            st.select = select();
        } else {
            fail("ORA-00926: missing VALUES keyword");
        }
    } else if (acceptKeyword("UPDATE")) {
        st.kind = Statement::Update;
        st.target.table = name();
        if (aliasFollows())
            st.target.alias = alias();
        expectKeyword("SET", "ORA-00971: missing SET keyword");
        do {
            Assignment a;
            a.column = name();
            expectOp("=");
            a.value = expr();
            st.assignments << a;
        } while (acceptOp(","));
        if (acceptKeyword("WHERE"))
            st.where = expr();
    } else if (acceptKeyword("DELETE")) {
        st.kind = Statement::Delete;
        // FROM may be left out: "DELETE emp" reads the same as "DELETE FROM emp".
        acceptKeyword("FROM");
        st.target.table = name();
        if (aliasFollows())
            st.target.alias = alias();
        if (acceptKeyword("WHERE"))
            st.where = expr();
    } else if (t.isKeyword("BEGIN") || t.isKeyword("DECLARE")) {
        // BEGIN was only looked at and not consumed, so m_pos still points to it; the cutting of
        // the body below depends on that.
        if (t.isKeyword("DECLARE"))
            fail("ORA-00900: invalid SQL statement");
        st.kind = Statement::Block;
        // The body is everything up to the last END.
        int endIndex = -1;
        // Searching from the back makes an END inside the body, such as that of a CASE, part of
        // the body. The search stops short of BEGIN itself.
        for (int i = int(m_tokens.size()) - 1; i > m_pos; --i) {
            if (m_tokens[i].isKeyword("END")) {
                endIndex = i;
                break;
            }
        }
        if (endIndex < 0)
            fail("ORA-06550: PLS-00103: Encountered the symbol \"end-of-file\"");
        // The body runs from the end of BEGIN to the start of the last END. "BEGIN a; b; END;"
        // gives the pieces "a" and "b", which are stored as text and not parsed here.
        const int bodyStart = m_tokens[m_pos].end;
        const int bodyEnd = m_tokens[endIndex].pos;
        st.blockStatements = splitStatements(m_sql.mid(bodyStart, bodyEnd - bodyStart));
        // The block checks its own ending and returns, because tokens left after END have a
        // different error from the common one at the bottom.
        m_pos = endIndex + 1;
        skipSemicolon();
        if (peek().kind != Tok::End)
            fail("ORA-06550: PLS-00103: Encountered a symbol after END");
        return st;
    } else if (acceptKeyword("SET")) {
        st.kind = Statement::SetRole;
        expectKeyword("ROLE", "ORA-00922: missing or invalid option");
        const Token &r = next();
        if (!isNameToken(r))
            fail("ORA-00922: missing or invalid option");
        // An unquoted role name is folded to upper case; a quoted one keeps its spelling.
        st.role = r.kind == Tok::QIdent ? r.text : r.text.toUpper();
        if (acceptKeyword("IDENTIFIED")) {
            expectKeyword("BY", "ORA-00922: missing or invalid option");
            const Token &p = next();
            if (!isNameToken(p) && p.kind != Tok::Number)
                fail("ORA-00922: missing or invalid option");
            // Passwords are case-sensitive: take the text as written.
            st.password = p.kind == Tok::QIdent ? p.text : m_sql.mid(p.pos, p.end - p.pos);
        }
    } else if (acceptKeyword("COMMIT")) {
        st.kind = Statement::Commit;
        acceptKeyword("WORK");
    } else if (acceptKeyword("ROLLBACK")) {
        st.kind = Statement::Rollback;
        acceptKeyword("WORK");
    } else {
        fail("ORA-00900: invalid SQL statement");
    }
    skipSemicolon();
    expectEnd();
    return st;
}

SelectP Parser::select()
{
    // Needed beside the count in expr(), because inline views, WITH queries and parenthesised
    // members call select() again without passing through an expression.
    Nesting nesting(*this);
    auto s = std::make_shared<Select>();
    if (acceptKeyword("WITH")) {
        do {
            WithItem w;
            const Token &t = next();
            if (!isNameToken(t))
                fail("ORA-00903: invalid table name");
            w.name = t.text;
            expectKeyword("AS", "ORA-00905: missing keyword");
            expectOp("(");
            w.select = select();
            expectOp(")");
            s->with << w;
        } while (acceptOp(","));
    }
    s->cores << core();
    // Members and operators are kept as flat lists in written order: ops[i] stands between
    // cores[i] and cores[i + 1], so there is one operator fewer than members. MINUS is stored as
    // EXCEPT, which leaves one spelling for later steps.
    for (;;) {
        if (acceptKeyword("UNION")) {
            s->ops << (acceptKeyword("ALL") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION"));
        } else if (acceptKeyword("MINUS") || acceptKeyword("EXCEPT")) {
            s->ops << QStringLiteral("EXCEPT");
        } else if (acceptKeyword("INTERSECT")) {
            s->ops << QStringLiteral("INTERSECT");
        } else {
            break;
        }
        s->cores << core();
    }
    // core() stops before ORDER, so the list found here belongs to the whole compound query and is
    // stored on the Select, not on its last member.
    if (peek().isKeyword("ORDER") && peek(1).isKeyword("BY")) {
        m_pos += 2;
        s->orderBy = orderList();
    }
    // Comes last because the depth is computed from the parts present at this moment.
    sealed(*s);
    return s;
}

// Serves both the ORDER BY of a query and the one inside a window clause. Without NULLS,
// item.nulls stays 0 and the dialect's default applies.
QList<OrderItem> Parser::orderList()
{
    QList<OrderItem> list;
    do {
        OrderItem item;
        item.expr = expr();
        if (acceptKeyword("DESC"))
            item.desc = true;
        else
            acceptKeyword("ASC");
        if (acceptKeyword("NULLS")) {
            if (acceptKeyword("FIRST"))
                item.nulls = 1;
            else if (acceptKeyword("LAST"))
                item.nulls = 2;
            else
                fail("ORA-00933: SQL command not properly ended");
        }
        list << item;
    } while (acceptOp(","));
    return list;
}

SelectCore Parser::core()
{
    SelectCore c;
    // A parenthesised member sets only paren; its clauses are inside the wrapped query, and the
    // other fields of this core stay empty.
    if (peek().isOp("(")) {
        ++m_pos;
        c.paren = select();
        expectOp(")");
        return c;
    }
    if (!acceptKeyword("SELECT"))
        fail("ORA-00928: missing SELECT keyword");
    // UNIQUE means the same as DISTINCT; ALL is the default and is read without leaving a trace in
    // the tree.
    if (acceptKeyword("DISTINCT") || acceptKeyword("UNIQUE"))
        c.distinct = true;
    else
        acceptKeyword("ALL");
    do {
        SelectItem item;
        if (peek().isOp("*")) {
            ++m_pos;
            item.expr = make(Expr::Star);
            c.items << item;
            // In a do-while loop continue goes to the condition, so the comma after the star is
            // still tested and consumed.
            continue;
        }
        // Remembers where the item starts so that its spelling can be cut from the text: "a + 1 AS
        // b" gets the source "a + 1". Parentheses around the whole item are included, although
        // they have no node.
        const int startTok = m_pos;
        item.expr = expr();
        const Token &last = m_tokens[m_pos - 1];
        item.expr->source = m_sql.mid(m_tokens[startTok].pos, last.end - m_tokens[startTok].pos);
        // After AS a reserved word is accepted as the alias, since its meaning is clear there;
        // without AS, aliasFollows() excludes reserved words.
        if (acceptKeyword("AS")) {
            if (!isNameToken(peek()))
                fail("ORA-00923: FROM keyword not found where expected");
            item.alias = alias();
            item.hasAlias = true;
        } else if (aliasFollows()) {
            item.alias = alias();
            item.hasAlias = true;
        }
        c.items << item;
    } while (acceptOp(","));
    if (acceptKeyword("FROM")) {
        do {
            c.from << fromItem();
        } while (acceptOp(","));
    } else if (!(peek().kind == Tok::End || peek().isOp(")") || peek().isOp(";")
                 || peek().isKeyword("UNION") || peek().isKeyword("MINUS")
                 || peek().isKeyword("ORDER"))) {
        fail("ORA-00923: FROM keyword not found where expected");
    }
    if (acceptKeyword("WHERE"))
        c.where = expr();
    // Two rounds let HAVING stand before GROUP BY as well as after it. The usual order is finished
    // in the first round, and the second then finds nothing.
    for (int round = 0; round < 2; ++round) {
        if (peek().isKeyword("GROUP") && peek(1).isKeyword("BY")) {
            m_pos += 2;
            do {
                c.groupBy << expr();
            } while (acceptOp(","));
        }
        if (acceptKeyword("HAVING"))
            c.having = expr();
    }
    return c;
}

// Fills either sub or table, never both. A parenthesis in this place has to hold a query.
FromSource Parser::fromSource()
{
    FromSource s;
    if (peek().isOp("(")) {
        ++m_pos;
        s.sub = select();
        expectOp(")");
    } else {
        s.table = name();
    }
    if (acceptKeyword("AS")) {
        if (!isNameToken(peek()))
            fail("ORA-00933: SQL command not properly ended");
        s.alias = alias();
    } else if (aliasFollows()) {
        s.alias = alias();
    }
    return s;
}

// Reads one source and the joins that follow it; the commas between such items are handled by
// core(). JOIN, LEFT and the other join words are reserved, so fromSource() does not take them for
// an alias.
FromItem Parser::fromItem()
{
    FromItem item;
    item.first = fromSource();
    for (;;) {
        JoinStep step;
        if (acceptKeyword("JOIN")) {
            step.type = QStringLiteral("JOIN");
        } else if (peek().isKeyword("INNER") && peek(1).isKeyword("JOIN")) {
            m_pos += 2;
            step.type = QStringLiteral("JOIN");
        } else if (peek().isKeyword("LEFT")) {
            ++m_pos;
            acceptKeyword("OUTER");
            expectKeyword("JOIN", "ORA-00905: missing keyword");
            step.type = QStringLiteral("LEFT JOIN");
        } else if (peek().isKeyword("CROSS") && peek(1).isKeyword("JOIN")) {
            m_pos += 2;
            step.type = QStringLiteral("CROSS JOIN");
        } else if (peek().isKeyword("RIGHT") || peek().isKeyword("FULL") || peek().isKeyword("NATURAL")) {
            // These joins are refused by name here; otherwise the word would be left over and give
            // a less telling error.
            fail("ORA-00900: invalid SQL statement (RIGHT, FULL and NATURAL joins are not supported)");
        } else {
            break;
        }
        step.source = fromSource();
        // A cross join takes no condition, so its on stays null; the other joins must have one.
        if (step.type != QLatin1String("CROSS JOIN")) {
            expectKeyword("ON", "ORA-00905: missing keyword");
            step.on = expr();
        }
        item.joins << step;
    }
    return item;
}

// The weakest operator is at the top of the ladder: a OR b AND c becomes OR(a, AND(b, c)). The
// loop joins from the left, so a chain of ORs lengthens the tree without deeper recursion.
ExprP Parser::orExpr()
{
    ExprP l = andExpr();
    while (acceptKeyword("OR"))
        l = binary(QStringLiteral("OR"), l, andExpr());
    return l;
}

ExprP Parser::andExpr()
{
    ExprP l = notExpr();
    while (acceptKeyword("AND"))
        l = binary(QStringLiteral("AND"), l, notExpr());
    return l;
}

ExprP Parser::notExpr()
{
    // NOT covers the whole comparison after it: NOT a = b is NOT (a = b). The function calls
    // itself for NOT NOT ..., without passing through expr(), and so has to count its own nesting.
    if (acceptKeyword("NOT")) {
        Nesting nesting(*this);
        ExprP e = make(Expr::Unary, QStringLiteral("NOT"));
        e->args = {notExpr()};
        return sealed(e);
    }
    return comparison();
}

// Reads at most one comparison. In a = b = c the second sign stays unread, and whoever called
// expr() then fails on it.
ExprP Parser::comparison()
{
    ExprP l = additive();
    const Token &t = peek();
    static const char *const ops[] = {"=", "<>", "<", ">", "<=", ">="};
    for (const char *op : ops) {
        if (t.isOp(op)) {
            ++m_pos;
            if (peek().isKeyword("ANY") || peek().isKeyword("ALL") || peek().isKeyword("SOME"))
                fail("ORA-00900: invalid SQL statement (ANY/ALL comparisons are not supported)");
            return binary(QString::fromLatin1(op), l, additive());
        }
    }
    if (acceptKeyword("IS")) {
        ExprP e = make(Expr::IsNull);
        e->negated = acceptKeyword("NOT");
        expectKeyword("NULL", "ORA-00908: missing NULL keyword");
        e->args = {l};
        return sealed(e);
    }
    bool negated = false;
    // NOT is consumed only with one of these words behind it. The negation is stored as a flag on
    // the node, not as a NOT node around it.
    if (peek().isKeyword("NOT") && (peek(1).isKeyword("IN") || peek(1).isKeyword("BETWEEN")
                                    || peek(1).isKeyword("LIKE"))) {
        ++m_pos;
        negated = true;
    }
    if (acceptKeyword("IN")) {
        expectOp("(");
        ExprP e;
        // Both forms keep the tested value in args[0]. A list adds its members behind it, so x IN
        // (1, 2) gives the arguments x, 1, 2; a query goes into sub.
        if (atSelectStart()) {
            e = make(Expr::InSelect);
            e->sub = select();
            e->args = {l};
        } else {
            e = make(Expr::InList);
            e->args = {l};
            do {
                e->args << expr();
            } while (acceptOp(","));
        }
        expectOp(")");
        e->negated = negated;
        return sealed(e);
    }
    if (acceptKeyword("BETWEEN")) {
        ExprP e = make(Expr::Between);
        // The bounds are read with additive(), which stops at AND. In x BETWEEN 1 AND 5 AND y = 2
        // the first AND therefore separates the bounds and the second is left for andExpr().
        ExprP lo = additive();
        expectKeyword("AND", "ORA-00905: missing keyword");
        ExprP hi = additive();
        e->args = {l, lo, hi};
        e->negated = negated;
        return sealed(e);
    }
    if (acceptKeyword("LIKE")) {
        ExprP e = make(Expr::Like);
        e->args = {l, additive()};
        // The argument count tells whether an escape was given: two without, three with it.
        if (acceptKeyword("ESCAPE"))
            e->args << additive();
        e->negated = negated;
        return sealed(e);
    }
    if (negated)
        fail("ORA-00905: missing keyword");
    return l;
}

// The operators +, - and || share one level and group from the left: a - b - c is (a - b) - c, and
// a || b + c is (a || b) + c.
ExprP Parser::additive()
{
    ExprP l = multiplicative();
    for (;;) {
        const Token &t = peek();
        if (t.isOp("+") || t.isOp("-") || t.isOp("||")) {
            ++m_pos;
            l = binary(t.text, l, multiplicative());
        } else {
            return l;
        }
    }
}

// One level below additive(), so it binds tighter: 2 + 3 * 4 keeps 3 * 4 as the right operand of
// the plus.
ExprP Parser::multiplicative()
{
    ExprP l = unary();
    for (;;) {
        const Token &t = peek();
        if (t.isOp("*") || t.isOp("/")) {
            ++m_pos;
            l = binary(t.text, l, unary());
        } else {
            return l;
        }
    }
}

ExprP Parser::unary()
{
    if (peek().isOp("-") || peek().isOp("+")) {
        // A row of signs calls unary() again directly, so it is counted here.
        Nesting nesting(*this);
        const QString op = next().text;
        ExprP operand = unary();
        if (op == QLatin1String("+"))
            return operand;
        // Folds the minus into a number, so -5 is one literal. Text is left out, and so is a
        // number that already has a minus: folding - -5 would give --5, which starts a comment in
        // SQL. Those cases get a Unary node.
        if (operand->kind == Expr::Literal && !operand->text.startsWith(u'\'')
            && !operand->text.startsWith(u'-'))
            return make(Expr::Literal, u'-' + operand->text);
        ExprP e = make(Expr::Unary, op);
        e->args = {operand};
        return sealed(e);
    }
    return primary();
}

// Keeps fixed places in args: the operand first and the ELSE value last, each null when absent.
// CASE WHEN a THEN b END gives [null, a, b, null], so the pairs always start at index 1.
ExprP Parser::caseExpr()
{
    ExprP e = make(Expr::Case);
    if (peek().isKeyword("WHEN"))
        e->args << ExprP();
    else
        e->args << expr();
    while (acceptKeyword("WHEN")) {
        e->args << expr();
        expectKeyword("THEN", "ORA-00905: missing keyword");
        e->args << expr();
    }
    // Operand, condition and result make three entries; fewer means that there was no WHEN.
    if (e->args.size() < 3)
        fail("ORA-00905: missing keyword");
    if (acceptKeyword("ELSE"))
        e->args << expr();
    else
        e->args << ExprP();
    expectKeyword("END", "ORA-00905: missing keyword");
    return sealed(e);
}

ExprP Parser::function(Name fname)
{
    ExprP e = make(Expr::Func);
    e->name = std::move(fname);
    expectOp("(");
    if (!peek().isOp(")")) {
        if (acceptKeyword("DISTINCT"))
            e->distinct = true;
        else
            acceptKeyword("ALL");
        // The star counts as the special argument of COUNT(*) only when the parenthesis closes
        // right behind it; args then stays empty and starArg is set.
        if (peek().isOp("*") && peek(1).isOp(")")) {
            ++m_pos;
            e->starArg = true;
        } else {
            do {
                e->args << expr();
            } while (acceptOp(","));
        }
    }
    expectOp(")");
    if (acceptKeyword("OVER")) {
        e->hasOver = true;
        expectOp("(");
        // The three parts of a window are optional but have to come in this order; one out of
        // place is left unread and fails at the closing parenthesis.
        if (peek().isKeyword("PARTITION") && peek(1).isKeyword("BY")) {
            m_pos += 2;
            do {
                e->partitionBy << expr();
            } while (acceptOp(","));
        }
        if (peek().isKeyword("ORDER") && peek(1).isKeyword("BY")) {
            m_pos += 2;
            e->overOrder = orderList();
        }
        if (peek().isKeyword("ROWS") || peek().isKeyword("RANGE"))
            e->frame = windowFrame();
        expectOp(")");
    }
    // Sealed only after the window has been read, because partition and order expressions count
    // towards the depth too.
    return sealed(e);
}

// A window frame: ROWS or RANGE, then one bound or BETWEEN two, each bound
// UNBOUNDED PRECEDING/FOLLOWING, CURRENT ROW or a whole number PRECEDING/
// FOLLOWING. It is rebuilt from these words alone: nothing else of the text
// reaches the SQL that is run.
QString Parser::windowFrame()
{
    auto bound = [this]() -> QString {
        if (acceptKeyword("UNBOUNDED")) {
            if (acceptKeyword("PRECEDING"))
                return QStringLiteral("UNBOUNDED PRECEDING");
            if (acceptKeyword("FOLLOWING"))
                return QStringLiteral("UNBOUNDED FOLLOWING");
        } else if (acceptKeyword("CURRENT")) {
            if (acceptKeyword("ROW"))
                return QStringLiteral("CURRENT ROW");
        } else if (peek().kind == Tok::Number) {
            const QString n = next().text;
            bool whole = !n.isEmpty();
            // Only digits pass, so 1.5 is refused, and nine of them at most, which keeps the value
            // within a 32-bit integer.
            for (QChar c : n)
                whole = whole && c.isDigit();
            if (!whole || n.size() > 9)
                fail("ORA-00905: missing keyword (a window frame takes a whole number)");
            if (acceptKeyword("PRECEDING"))
                return n + QLatin1String(" PRECEDING");
            if (acceptKeyword("FOLLOWING"))
                return n + QLatin1String(" FOLLOWING");
        }
        // Also reached when a bound starts well but lacks its second word, as in UNBOUNDED without
        // PRECEDING or FOLLOWING.
        fail("ORA-00905: missing keyword");
    };
    QString frame = next().text; // ROWS or RANGE
    // For example, "ROWS BETWEEN 2 PRECEDING AND CURRENT ROW" comes out in the same words with
    // single spaces, whatever the spacing in the text was.
    if (acceptKeyword("BETWEEN")) {
        frame += QLatin1String(" BETWEEN ") + bound();
        expectKeyword("AND", "ORA-00905: missing keyword");
        frame += QLatin1String(" AND ") + bound();
    } else {
        frame += u' ' + bound();
    }
    return frame;
}

// Reads the smallest unit of an expression. The cases that find nothing usable break out of the
// switch and end in the error at the bottom.
ExprP Parser::primary()
{
    const Token &t = peek();
    switch (t.kind) {
    case Tok::Number:
        ++m_pos;
        return make(Expr::Literal, t.text);
    case Tok::String:
        ++m_pos;
        if (t.text.isEmpty())
            return make(Expr::Null); // the dialect's empty string is NULL
        return make(Expr::Literal, sqlQuote(t.text));
    case Tok::Param:
        ++m_pos;
        return make(Expr::Param, t.text);
    case Tok::Op:
        if (t.isOp("(")) {
            ++m_pos;
            // An opening parenthesis has three readings: a scalar subquery, a row such as (a, b),
            // or plain grouping. Grouping returns the inner node itself, as the shape of the tree
            // already holds the order of evaluation.
            if (atSelectStart()) {
                ExprP e = make(Expr::Subquery);
                e->sub = select();
                expectOp(")");
                return sealed(e);
            }
            ExprP first = expr();
            if (peek().isOp(",")) {
                ExprP row = make(Expr::Row);
                row->args << first;
                while (acceptOp(","))
                    row->args << expr();
                expectOp(")");
                return sealed(row);
            }
            expectOp(")");
            return first;
        }
        if (t.isOp("*")) {
            ++m_pos;
            return make(Expr::Star);
        }
        break;
    case Tok::Ident:
        // The word tests from here on see unquoted identifiers only; a quoted "NULL" or "CASE"
        // goes to the QIdent case and is a name.
        if (t.text == QLatin1String("NULL")) {
            ++m_pos;
            return make(Expr::Null);
        }
        if (t.text == QLatin1String("CASE")) {
            ++m_pos;
            return caseExpr();
        }
        if (t.text == QLatin1String("EXISTS") && peek(1).isOp("(")) {
            m_pos += 2;
            ExprP e = make(Expr::Exists);
            e->sub = select();
            expectOp(")");
            return sealed(e);
        }
        // DATE and TIMESTAMP start a literal only with a string right behind them; otherwise they
        // go on as ordinary names.
        if ((t.text == QLatin1String("DATE") || t.text == QLatin1String("TIMESTAMP"))
            && peek(1).kind == Tok::String) {
            m_pos += 2;
            // t still refers to the keyword, while m_pos - 1 is now the string.
            return make(Expr::DateLit, dateLiteral(m_tokens[m_pos - 1].text, t.text == QLatin1String("DATE")));
        }
        // A reserved word is no column, so "SELECT FROM t" ends in the missing expression error.
        // With a parenthesis behind it, the word is taken as a function name.
        if (reservedWords().contains(t.text) && !peek(1).isOp("("))
            break;
        [[fallthrough]];
    case Tok::QIdent: {
        Name n;
        n.parts << t.text;
        n.quoted << (t.kind == Tok::QIdent);
        ++m_pos;
        while (peek().isOp(".")) {
            // T.* becomes a Star node whose name holds the qualifier T.
            if (peek(1).isOp("*")) {
                m_pos += 2;
                ExprP star = make(Expr::Star);
                star->name = n;
                return star;
            }
            if (!isNameToken(peek(1)))
                break;
            ++m_pos;
            const Token &p = next();
            n.parts << p.text;
            n.quoted << (p.kind == Tok::QIdent);
        }
        // Checked after all parts have been read, so a dotted name can be called too.
        if (peek().isOp("("))
            return function(n);
        ExprP e = make(Expr::Column);
        e->name = n;
        if (peek().kind == Tok::OuterMark) {
            ++m_pos;
            e->outer = true;
        }
        return e;
    }
    default:
        break;
    }
    fail("ORA-00936: missing expression");
}

} // namespace

// Accepts exactly one statement: text after the closing semicolon is an error. The parser lives
// for this call only.
Statement parseStatement(const QString &sql)
{
    Parser p(sql);
    return p.statement();
}

ExprP parseExpression(const QString &sql)
{
    Parser p(sql);
    return p.standaloneExpression();
}

// Cuts at semicolon tokens rather than characters, so a semicolon inside a quoted string does not
// split its statement. "a; ; b" gives "a" and "b", as the empty piece is dropped.
QStringList splitStatements(const QString &sql)
{
    const QList<Token> tokens = tokenize(sql);
    QStringList out;
    int start = 0;
    for (const Token &t : tokens) {
        // The End token closes the last piece, so that one needs no semicolon.
        if (t.isOp(";") || t.kind == Tok::End) {
            const QString piece = sql.mid(start, t.pos - start);
            // Keep only pieces that hold a token (comments alone are nothing).
            if (tokenize(piece).size() > 1)
                out << piece.trimmed();
            start = t.end;
        }
    }
    return out;
}

} // namespace karvo::sql::detail
