/*
 * Text is translated, or taken from the session's cache, and the kind of statement then decides
 * whether the session's database runs it or the runner handles it as a block, a role change or the
 * end of a transaction. Blocks, block statements and procedure calls call each other recursively,
 * because a procedure body is again a list of statements. A depth handed down through these calls
 * bounds the recursion. Errors travel as exceptions, and the undoing of a failed block depends on
 * that.
 */
#include "platform/db/engine/enginesession.h"
#include "platform/db/engine/errortexts.h"

#include "platform/app/exception.h"
#include "platform/db/engine/frontend/sqlparser.h"
#include "platform/db/engine/frontend/sqltokenizer.h"
#include "platform/db/rolepassword.h"

namespace karvo::sql::detail {

namespace {

constexpr int kMaxCachedStatements = 1000;
constexpr int kMaxCallDepth = 16;


QSqlQuery run(const QSqlDatabase &db, EngineSession &s, const QString &text, const Params &params, int depth);

// The lookup is exact, by full name. The reference points into the catalogue's hash and must not
// be used after the routines change, which is why callProcedure copies the routine.
const Routine &procedureOf(EngineSession &s, const QString &name)
{
    auto it = s.catalogue.routines.constFind(name);
    if (it == s.catalogue.routines.constEnd())
        fail(QStringLiteral("ORA-06550: PLS-00201: identifier '%1' must be declared").arg(name));
    if (it->isFunction)
        fail(QStringLiteral("ORA-06550: PLS-00221: '%1' is not a procedure or is undefined").arg(name));
    return it.value();
}

void runBlockStatement(const QSqlDatabase &db, EngineSession &s, const QString &text, const Params &params,
                       int depth);

void callProcedure(const QSqlDatabase &db, EngineSession &s, const Routine &r, const QStringList &args,
                   const Params &params, int depth)
{
    // A procedure called directly from another's body adds one level, so depths 0 to 16 run and
    // the next call is refused. This is what ends endless recursion.
    if (depth > kMaxCallDepth)
        fail(QStringLiteral("ORA-06550: too many nested calls of '%1'").arg(r.name));
    if (args.size() != r.params.size())
        fail(QStringLiteral("ORA-06550: PLS-00306: wrong number or types of arguments in call to '%1'")
                 .arg(r.name));
    Params bound;
    if (!args.isEmpty()) {
        // All arguments are evaluated by one query with the caller's parameters: 1 and :X + 1
        // become SELECT 1, :X + 1 FROM DUAL, and column i is bound to parameter i. The body then
        // sees only its own parameters, not the caller's.
        QSqlQuery q = run(db, s, QLatin1String("SELECT ") + args.join(QLatin1String(", "))
                                     + QLatin1String(" FROM DUAL"), params, depth + 1);
        if (!q.next())
            s.checkFetch(q);
        for (int i = 0; i < args.size(); ++i)
            bound.insert(r.params[i], q.value(i));
    }
    const Routine copy = r; // the catalogue may be reloaded by the body
    for (const QString &statement : splitStatements(copy.body))
        runBlockStatement(db, s, statement, bound, depth + 1);
}

void runBlockStatement(const QSqlDatabase &db, EngineSession &s, const QString &text, const Params &params,
                       int depth)
{
    const QList<Token> tokens = tokenize(text);
    // A lone NULL does nothing. The list closes with an End token, so the word alone makes two
    // tokens.
    if (tokens.size() == 2 && tokens[0].isKeyword("NULL"))
        return;
    // A text that starts with one of these words goes to run; any other leading identifier is
    // taken as the name of a procedure.
    static const char *const statementWords[] = {"SELECT", "WITH",   "INSERT", "UPDATE", "DELETE",
                                                 "BEGIN",  "SET",    "COMMIT", "ROLLBACK"};
    bool isStatement = false;
    for (const char *w : statementWords)
        isStatement = isStatement || tokens[0].isKeyword(w);
    if (!isStatement && (tokens[0].kind == Tok::Ident || tokens[0].kind == Tok::QIdent)) {
        // A procedure call: NAME[.NAME...] [ ( arguments ) ]
        QStringList parts{tokens[0].text};
        int i = 1;
        while (tokens[i].isOp(".") && (tokens[i + 1].kind == Tok::Ident || tokens[i + 1].kind == Tok::QIdent)) {
            parts << tokens[i + 1].text;
            i += 2;
        }
        QStringList args;
        if (tokens[i].isOp("(")) {
            // Only commas outside nested parentheses separate arguments: P(F(1, 2), 3) gives F(1,
            // 2) and 3. Each argument is cut from the source text, so its spelling stays as
            // written.
            int depthParen = 0;
            int start = tokens[i].end;
            for (++i; i < tokens.size(); ++i) {
                const Token &t = tokens[i];
                if (t.isOp("(")) {
                    ++depthParen;
                } else if (t.isOp(")") && depthParen > 0) {
                    --depthParen;
                } else if ((t.isOp(",") || t.isOp(")")) && depthParen == 0) {
                    const QString arg = text.mid(start, t.pos - start).trimmed();
                    // P() yields no argument at all, while an empty place before a comma is kept
                    // and counts as one.
                    if (!arg.isEmpty() || t.isOp(","))
                        args << arg;
                    start = t.end;
                    if (t.isOp(")")) {
                        ++i;
                        break;
                    }
                }
            }
        }
        if (tokens[i].kind != Tok::End)
            fail(QStringLiteral("ORA-06550: PLS-00103: Encountered an unexpected symbol in \"%1\"").arg(text));
        const Routine &r = procedureOf(s, parts.join(u'.'));
        callProcedure(db, s, r, args, params, depth);
        return;
    }
    run(db, s, text, params, depth + 1);
}

void runBlock(const QSqlDatabase &db, EngineSession &s, const Statement &st, const Params &params, int depth)
{
    // A failing block leaves nothing of its own work behind.
    s.beginBlock();
    try {
        for (const QString &statement : st.blockStatements)
            runBlockStatement(db, s, statement, params, depth);
    } catch (...) {
        // undoBlock is noexcept, so the rethrow below carries the error that stopped the block.
        s.undoBlock();
        throw;
    }
    s.endBlock();
}

// The session's role is assigned last: an unknown role or a wrong password throws first and leaves
// the earlier role in force.
void setRole(EngineSession &s, const Statement &st)
{
    const QString role = st.role.toUpper();
    QString stored;
    if (!s.storedRolePassword(role, stored))
        fail(QStringLiteral("ORA-01919: role '%1' does not exist").arg(role));
    const RolePasswordMatch match = matchRolePassword(stored, st.password);
    if (match == RolePasswordMatch::No)
        fail(QStringLiteral("ORA-01979: missing or invalid password for role '%1'").arg(role));
    if (match == RolePasswordMatch::YesOld) {
        // Stored the way older databases did: replaced by the salted form now
        // that the password is known. A database that cannot be written (read
        // only, locked) keeps the old form until a later SET ROLE.
        s.replaceRolePassword(role, rolePasswordDigest(st.password));
    }
    s.role = role;
}

QSqlQuery run(const QSqlDatabase &db, EngineSession &s, const QString &text, const Params &params, int depth)
{
    // Blocks nested without a procedure call never reach the check in callProcedure, but each
    // level adds one here, so this wider limit stops them.
    if (depth > kMaxCallDepth * 4)
        fail(QStringLiteral("ORA-06550: statements nested too deeply"));
    // The local shared pointer keeps the translation alive while a block runs, even if a nested
    // statement empties the cache; runBlock and setRole use its statement by reference.
    const std::shared_ptr<const Translation> t = translationOf(s, text);
    switch (t->kind) {
    case Statement::Query:
    case Statement::Insert:
    case Statement::Update:
    case Statement::Delete:
        return s.runSql(db, *t, params);
    case Statement::Block:
        runBlock(db, s, t->statement, params, depth);
        break;
    case Statement::SetRole:
        setRole(s, t->statement);
        break;
    case Statement::Commit:
        s.commit();
        break;
    case Statement::Rollback:
        s.rollback();
        break;
    }
    // Statements without a result return a query that was never executed, so it has no rows.
    return QSqlQuery(db);
}


} // namespace

// The key is the exact text, so two statements that differ only in spacing are translated
// separately. When translate throws, nothing is cached.
std::shared_ptr<const Translation> translationOf(EngineSession &s, const QString &text)
{
    auto it = s.cache.find(text);
    if (it != s.cache.end())
        return it.value();
    auto t = std::make_shared<const Translation>(translate(s.catalogue, text, s.target));
    // A full cache is emptied as a whole instead of dropping single entries. Translations still in
    // use survive through their shared pointers.
    if (s.cache.size() >= kMaxCachedStatements)
        s.cache.clear();
    s.cache.insert(text, t);
    return t;
}

QSqlQuery runStatement(const QSqlDatabase &db, EngineSession &s, const QString &text, const Params &params)
{
    return run(db, s, text, params, 0);
}

// Spaces go first so that the colon is found at the start: " :id" becomes "ID". runStatement does
// not call this itself and passes names on as it gets them.
Params normalisedParams(const Params &params)
{
    Params out;
    for (auto it = params.begin(); it != params.end(); ++it) {
        QString key = it.key().trimmed().toUpper();
        if (key.startsWith(u':'))
            key.remove(0, 1);
        out.insert(key, it.value());
    }
    return out;
}

} // namespace karvo::sql::detail
