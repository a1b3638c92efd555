#pragma once
// A fresh embedded host database with a host session and the alias
// "Data_Base" attached to it, as the library sees the host after the hand-over.

#include "hostdb/hostdb.h"
#include "platform/db/database.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/db/hostsession.h"
#include "common/servertest.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace datatest {

inline const QString kRolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");

class HostFixture {
public:
    HostFixture()
    {
        path = servertest::hostDatabasePath(dir, QStringLiteral("host.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = kRolePassword;
        karvo::hostdb::createDatabase(path, opts);
        session = karvo::HostSession::open(path);
        exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
    }

    // Runs one host-dialect statement in the host's session.
    QSqlQuery exec(const QString &sql, const karvo::sql::Params &params = {})
    {
        return karvo::sql::OracleEngine::execute(session->database(), sql, params);
    }
    QVariant value(const QString &sql, const karvo::sql::Params &params = {})
    {
        QSqlQuery q = exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }

    // A "Data_Base" component attached to the host's session.
    std::unique_ptr<karvo::Database> attachDataBase()
    {
        auto db = std::make_unique<karvo::Database>(QStringLiteral("Data_Base"));
        db->attach(session->handle());
        return db;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<karvo::HostSession> session;
};

} // namespace datatest
