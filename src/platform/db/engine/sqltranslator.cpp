/*
 * Turns one Oracle statement into the target's SQL and lists the names its markers bind.
 * translate() parses the text, then for a query, INSERT, UPDATE or DELETE makes the target's
 * writer and an Emitter that works through it. The emitter numbers its markers in the order it
 * writes them, so renumberMarkers() has to run last, on the text and its names together. Other
 * kinds of statement skip these steps and keep their parsed tree.
 */
#include "platform/db/engine/sqltranslator.h"

#include "platform/db/engine/frontend/sqlparser.h"
#include "platform/db/engine/frontend/sqltokenizer.h"
#include "platform/db/engine/writers/emitter.h"
#include "platform/db/engine/writers/pgwriter.h"
#include "platform/db/engine/writers/sqlitewriter.h"

#include <memory>

namespace karvo::sql::detail {

namespace {

std::unique_ptr<TargetWriter> writerFor(Target target)
{
    switch (target) {
    case Target::PostgreSQL:
        return std::make_unique<PgWriter>();
    case Target::SQLite:
        break;
    }
    return std::make_unique<SqliteWriter>();
}

// Renumbers the markers ?N in the order in which they stand in the text (the
// emitter may produce them in another order): Qt's SQLite driver binds its
// values by textual position.
void renumberMarkers(QString &sql, QStringList &params)
{
    QStringList ordered;
    // With params (A, B) and the text "?2 ... ?1", the first marker met takes B and becomes ?1,
    // the second takes A and becomes ?2, and params ends as (B, A). A marker that stands twice
    // gets two numbers, and its name is listed twice.
    sql = replaceMarkers(sql, [&](int index) {
        ordered << params.value(index - 1);
        return u'?' + QString::number(ordered.size());
    });
    params = ordered;
}

} // namespace

QString replaceMarkers(const QString &sql, const std::function<QString(int)> &replacement)
{
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text is copied whole, so a ? inside it is no marker; a doubled quote, as in
            // 'it''s', does not end it. If the closing quote is absent, the rest of the text is
            // copied.
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == u'?' && i + 1 < n && sql[i + 1].isDigit()) {
            int j = i + 1;
            while (j < n && sql[j].isDigit())
                ++j;
            out += replacement(QStringView(sql).mid(i + 1, j - i - 1).toInt());
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

Translation translate(const Catalogue &catalogue, const QString &text, Target target)
{
    Translation t;
    t.statement = parseStatement(text);
    t.kind = t.statement.kind;
    if (t.kind == Statement::Query || t.kind == Statement::Insert || t.kind == Statement::Update
        || t.kind == Statement::Delete) {
        const std::unique_ptr<TargetWriter> writer = writerFor(target);
        Emitter em(catalogue, *writer, writer->passes(t.kind));
        t.sql = em.statement(t.statement);
        t.params = em.params;
        renumberMarkers(t.sql, t.params);
        t.statement = Statement(); // the tree is not needed any more
        t.statement.kind = t.kind;
    }
    return t;
}

QStringList statementParameterNames(const QString &statement)
{
    QStringList names;
    for (const Token &t : tokenize(statement)) {
        if (t.kind == Tok::Param && !names.contains(t.text))
            names << t.text;
    }
    return names;
}

} // namespace karvo::sql::detail
