#pragma once
// What the two modes of bench_queries share: the options, the choice of
// cases, and the CSV file.

#include "../common/csvtable.h"
#include "querycases.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace benchqueries {

struct Options {
    int lines = 1000000;
    QString cacheDir = QStringLiteral(KARVO_BENCH_CACHE_DIR); // where the demo database is kept
    int runs = 3;
    QStringList parts;    // empty: every part
    QStringList queries;  // empty: every query; else names or ids ("bystate/entrada_q_geral")
    QStringList scopes;   // empty: both; else scope keys
    QString csv;          // file to write, empty: none
    bool yardsticks = true;
    bool engines = false; // both engines
    QString server;       // a given PostgreSQL database instead of a throw-away cluster
    bool recopy = false;  // copy to the given server even when it holds the demo already
    bool steps = false;   // time the step ladders instead (steps.cpp)
};

// The cases the options pick, in table order.
inline std::vector<querycases::QueryCase> pickedCases(const Options &o)
{
    std::vector<querycases::QueryCase> picked;
    for (querycases::QueryCase &c : querycases::allCases()) {
        if (!o.parts.isEmpty() && !o.parts.contains(c.part))
            continue;
        if (!o.queries.isEmpty() && !o.queries.contains(c.name, Qt::CaseInsensitive)
            && !o.queries.contains(c.id(), Qt::CaseInsensitive))
            continue;
        picked.push_back(std::move(c));
    }
    return picked;
}

inline std::vector<querycases::Scope> pickedScopes(const Options &o)
{
    return benchscopes::pickScopes(o.scopes);
}

using benchcsv::CsvFile;
using benchcsv::fixed;

// The yardstick's parameters: the days as the database stores them.
inline karvo::sql::Params yardstickParams(const querycases::QueryCase &c, const querycases::Scope &scope)
{
    karvo::sql::Params p;
    p.insert(QStringLiteral("DATA_INICIAL"), querycases::dayText(scope.from));
    p.insert(QStringLiteral("DATA_FINAL"), querycases::dayText(scope.to));
    p.insert(QStringLiteral("DATA_FINAL_SEGUINTE"), querycases::dayText(scope.to.addDays(1)));
    for (auto it = c.fixed.cbegin(); it != c.fixed.cend(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// Runs the exits' by-state queries over every granted company in July 2025,
// which the demo makes fail (ORA-01427), and says so (or that they did not).
// `engine` starts the lines ("" or "postgresql: ").
void checkDeliberateFault(const QSqlDatabase &db, const std::vector<int> &granted, const char *engine);

// bench_queries --engines: every case on SQLite and on PostgreSQL (engines.cpp).
int runEngines(const Options &o, const QString &path);

// bench_queries --steps: the picked queries that have a step ladder, cut into
// cumulative statements and timed step by step (steps.cpp).
int runSteps(const Options &o, const QString &path);

} // namespace benchqueries
