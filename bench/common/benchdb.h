#pragma once
// What the database benches share: the cached demo database of N note lines
// (generated once into the build folder's bench cache), staging the companies
// of a run, and timing a statement (every row stepped through and every
// column read; best of kRuns).
//
// Include as "../common/benchdb.h"; the bench's target defines
// KARVO_BENCH_CACHE_DIR.

#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

#include <cstdio>
#include <limits>
#include <vector>

namespace benchdb {

inline constexpr int kRuns = 3;

// The demo database of `lines` note lines, seed 1: made on first use, reused
// afterwards by every bench that asks for the same size.
inline QString cachedDemoDatabase(int lines)
{
    QDir().mkpath(QStringLiteral(KARVO_BENCH_CACHE_DIR));
    const QString path = QStringLiteral(KARVO_BENCH_CACHE_DIR "/hostdb-%1-seed1.sqlite").arg(lines);
    if (QFile::exists(path)) {
        std::printf("using cached %s\n", qPrintable(path));
        return path;
    }
    QElapsedTimer t;
    t.start();
    karvo::hostdb::CreateOptions opts;
    // the benches never enable the role: any unguessable value will do
    opts.rolePassword = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    opts.overwrite = true;
    const QString tmp = path + QStringLiteral(".part");
    karvo::hostdb::createDatabase(tmp, opts);
    karvo::hostdb::generateDemo(tmp, 1, lines);
    QFile::rename(tmp, path);
    std::printf("generated %d note lines in %.1f s -> %s\n", lines, t.elapsed() / 1000.0, qPrintable(path));
    return path;
}

inline double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The run's companies under key 1, as a report window stages them.
inline void stageCompanies(const QSqlDatabase &db, const std::vector<int> &companies)
{
    using karvo::sql::OracleEngine;
    OracleEngine::execute(db, QStringLiteral("DELETE FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1"));
    for (int c : companies)
        OracleEngine::execute(db, QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, :NUMERO)"),
                              {{QStringLiteral("NUMERO"), c}});
}

// The companies the database's user may see, in code order.
inline std::vector<int> grantedCompanies(const QSqlDatabase &db)
{
    std::vector<int> granted;
    QSqlQuery q = karvo::sql::OracleEngine::execute(
        db, QStringLiteral("SELECT CODIGO_EMPRESA FROM KARVO.EMPRESAS_PERMITIDAS ORDER BY CODIGO_EMPRESA"));
    while (q.next())
        granted.push_back(q.value(0).toInt());
    karvo::sql::OracleEngine::checkFetch(q);
    return granted;
}

inline QString joinCodes(const std::vector<int> &codes)
{
    QStringList parts;
    for (int c : codes)
        parts << QString::number(c);
    return parts.join(QLatin1Char(','));
}

struct Timing {
    qint64 rows = 0;
    double ms = 0;
};

// One run of a statement: every row stepped through and every column read.
inline Timing runOnce(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params)
{
    QElapsedTimer t;
    t.start();
    Timing r;
    QSqlQuery q = karvo::sql::OracleEngine::execute(db, sql, params);
    const int cols = q.record().count();
    while (q.next()) {
        ++r.rows;
        for (int i = 0; i < cols; ++i)
            q.value(i);
    }
    karvo::sql::OracleEngine::checkFetch(q);
    r.ms = elapsedMs(t);
    return r;
}

inline Timing bestOf(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params = {})
{
    Timing best;
    best.ms = std::numeric_limits<double>::max();
    for (int i = 0; i < kRuns; ++i) {
        const Timing r = runOnce(db, sql, params);
        if (r.ms < best.ms)
            best = r;
    }
    return best;
}

} // namespace benchdb
