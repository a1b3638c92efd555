#pragma once
// The translator: one statement of the host dialect (Oracle SQL) to the text
// of one target database, through the engine's phases:
//
//   text --frontend/--> checked tree --rewrites/--> tree --writers/--> text
//
// - front end (frontend/): the tokenizer and parser make the syntax tree,
//   refusing what the dialect does not have with Oracle's errors; the checks
//   (grouping, built-in names, names against the catalogue) refuse what
//   Oracle would refuse and the database would take;
// - rewrites (rewrites/): passes that keep every result and make the text
//   run as Oracle means it or faster: outer joins to LEFT JOINs and their
//   order, nested sums folded, memo sites. Each says at its top what it
//   rewrites and what it refuses; the target chooses which run (Passes);
// - writers (writers/): the shared writer (emitter.h) writes what is alike
//   for every target and asks the target's TargetWriter (sqlitewriter.h,
//   pgwriter.h) for the rest.
//
// The text is run by the target's runtime (runtime/sqlite, runtime/pg), whose
// functions (k_*) it calls.

#include "platform/db/engine/frontend/catalogue.h"

#include <QStringList>

#include <functional>

namespace karvo::sql::detail {

struct Translation {
    Statement::Kind kind = Statement::Query;
    QString sql;           // the target's text (queries and DML)
    QStringList params;    // name bound to ?1, ?2, ... (names may repeat)
    Statement statement;   // blocks, SET ROLE, COMMIT, ROLLBACK
};

// The database the translation is written for.
enum class Target { SQLite, PostgreSQL };

Translation translate(const Catalogue &catalogue, const QString &statement, Target target = Target::SQLite);

// `sql` (a translation) with each marker ?N outside quotes replaced by
// replacement(N).
QString replaceMarkers(const QString &sql, const std::function<QString(int)> &replacement);

// Upper-case parameter names of a statement in order of first appearance.
QStringList statementParameterNames(const QString &statement);

} // namespace karvo::sql::detail
