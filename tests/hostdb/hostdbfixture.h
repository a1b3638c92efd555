#pragma once
// Small helpers shared by the host database tests.

#include "hostdb/hostdb.h"
#include "platform/db/engine/oracleengine.h"
#include "common/servertest.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace hostdbtest {

inline const QString kRolePassword = QStringLiteral("TESTROLEPASSWORD0123456789ABC");

// A fresh host database in a temporary folder (on the server in the run on it).
inline QString createDb(const QTemporaryDir &dir, const QString &name = QStringLiteral("host.sqlite"))
{
    const QString path = servertest::hostDatabasePath(dir, name);
    karvo::hostdb::CreateOptions opts;
    opts.rolePassword = kRolePassword;
    opts.userName = QStringLiteral("TESTE");
    karvo::hostdb::createDatabase(path, opts);
    return path;
}

// A date read back in the form the embedded database stores it: the server
// gives dates as dates, the embedded database as that text.
inline QString dateText(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                              : v.toString();
}

// One host session (engine installed); closed and removed by the destructor.
class Session {
public:
    Session(const QString &path, const QString &name) : m_name(name)
    {
        m_db = karvo::hostdb::openSession(path, name);
    }
    ~Session()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase &db() { return m_db; }

    QSqlQuery exec(const QString &sql, const karvo::sql::Params &params = {})
    {
        return karvo::sql::OracleEngine::execute(m_db, sql, params);
    }
    // First column of the first row (invalid QVariant when no row).
    QVariant value(const QString &sql, const karvo::sql::Params &params = {})
    {
        QSqlQuery q = exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace hostdbtest
