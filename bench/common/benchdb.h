#pragma once
// What the database benches share: the cached demo database of N note lines
// (generated once into the build folder's bench cache for each schema),
// staging the companies of a run, and timing a statement (every row stepped
// through and every column read; best of a number of runs), through the
// engine or on the raw connection.
//
// Include as "../common/benchdb.h"; the bench's target defines
// KARVO_BENCH_CACHE_DIR.

#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

#include <cstdio>
#include <limits>
#include <vector>

namespace benchdb {

inline constexpr int kRuns = 3;

// The first eight hex digits of the SHA-1 of the host schema this build makes
// databases with (tables and indexes): a database made under another schema
// is another database to the benches.
inline QString schemaDigest()
{
    QFile schema(QStringLiteral(":/hostdb/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw karvo::Exception(QStringLiteral("the host schema cannot be read from the resources"));
    return QString::fromLatin1(QCryptographicHash::hash(schema.readAll(), QCryptographicHash::Sha1).toHex().left(8));
}

// The demo database of `lines` note lines, seed 1, under this build's schema,
// in the bench cache (or another folder): made on first use, reused
// afterwards by every bench that asks for the same size. Two trees whose
// schemas differ (say, in an index) keep a database each in a shared cache.
inline QString cachedDemoDatabase(int lines, const QString &cacheDir = QStringLiteral(KARVO_BENCH_CACHE_DIR))
{
    QDir().mkpath(cacheDir);
    const QString path =
        QStringLiteral("%1/hostdb-%2-seed1-schema-%3.sqlite").arg(cacheDir).arg(lines).arg(schemaDigest());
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

using Row = std::vector<QVariant>;

struct Timing {
    qint64 rows = 0;
    double ms = 0;
    std::vector<Row> values; // the rows of the run, when asked for
};

// Every row stepped through and every column read (kept when `keep`).
inline void drain(QSqlQuery &q, Timing &r, bool keep)
{
    const int cols = q.record().count();
    while (q.next()) {
        ++r.rows;
        Row row;
        if (keep)
            row.reserve(cols);
        for (int i = 0; i < cols; ++i) {
            QVariant v = q.value(i);
            if (keep)
                row.push_back(std::move(v));
        }
        if (keep)
            r.values.push_back(std::move(row));
    }
}

// One run of a host-dialect statement through the engine.
inline Timing runOnce(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params, bool keep = false)
{
    QElapsedTimer t;
    t.start();
    Timing r;
    QSqlQuery q = karvo::sql::OracleEngine::execute(db, sql, params);
    drain(q, r, keep);
    karvo::sql::OracleEngine::checkFetch(q);
    r.ms = elapsedMs(t);
    return r;
}

// One run of a statement in the database's own SQL on the raw connection (no
// translation), its named parameters bound from `params`.
inline Timing runRawOnce(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params, bool keep = false)
{
    QElapsedTimer t;
    t.start();
    Timing r;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw karvo::EDatabaseError(q.lastError().text());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        if (sql.contains(QRegularExpression(QStringLiteral(":%1\\b").arg(it.key()))))
            q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw karvo::EDatabaseError(q.lastError().text());
    drain(q, r, keep);
    if (q.lastError().isValid())
        throw karvo::EDatabaseError(q.lastError().text());
    r.ms = elapsedMs(t);
    return r;
}

// The best of `runs` runs; the rows kept are the last run's.
template<typename Run>
Timing bestOfRuns(int runs, Run run)
{
    Timing best;
    best.ms = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        Timing r = run();
        if (r.ms < best.ms) {
            best.ms = r.ms;
            best.rows = r.rows;
        }
        if (i == runs - 1)
            best.values = std::move(r.values);
    }
    return best;
}

inline Timing bestOf(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params = {},
                     int runs = kRuns, bool keep = false)
{
    return bestOfRuns(runs, [&] { return runOnce(db, sql, params, keep); });
}

inline Timing bestOfRaw(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params = {},
                        int runs = kRuns, bool keep = false)
{
    return bestOfRuns(runs, [&] { return runRawOnce(db, sql, params, keep); });
}

} // namespace benchdb
