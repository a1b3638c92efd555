#pragma once
// What the two modes of bench_queries share: the options, the choice of
// cases, and the CSV file.

#include "querycases.h"

#include <QFile>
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
    std::vector<querycases::Scope> picked;
    for (const querycases::Scope &s : querycases::standardScopes())
        if (o.scopes.isEmpty() || o.scopes.contains(s.key))
            picked.push_back(s);
    return picked;
}

// A CSV file of one header and rows of fields, written as the rows come (a
// run that stops half-way keeps what it measured).
class CsvFile {
public:
    explicit CsvFile(const QString &path, const QStringList &header)
    {
        if (path.isEmpty())
            return;
        m_file = std::make_unique<QFile>(path);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw karvo::Exception(QStringLiteral("cannot write %1: %2").arg(path, m_file->errorString()));
        write(header);
    }
    void write(const QStringList &fields)
    {
        if (!m_file)
            return;
        QStringList quoted;
        for (QString f : fields) {
            if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')))
                f = QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            quoted << f;
        }
        m_file->write((quoted.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
        m_file->flush();
    }

private:
    std::unique_ptr<QFile> m_file;
};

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

inline QString fixed(double v, int decimals = 1)
{
    return QString::number(v, 'f', decimals);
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
