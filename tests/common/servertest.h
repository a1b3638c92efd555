#pragma once
// Tests registered a second time with karvo_test_on_server (cmake/karvo.cmake)
// run with KARVO_TEST_POSTGRES naming the file that holds the address of the
// throw-away PostgreSQL cluster (tests/pgcluster). Every host database such a
// run makes is then a new database on that cluster instead of a file; the
// cases and their expected rows stay the same, so both engines must agree.

#include "platform/db/pgconnection.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace servertest {

// Whether this run is the one on the database server.
inline bool onServer()
{
    return !qEnvironmentVariableIsEmpty("KARVO_TEST_POSTGRES");
}

// The cluster's address (its maintenance database). A run on the server that
// cannot read it stops: it must never pass quietly on the embedded engine.
inline QString clusterAddress()
{
    QFile f(qEnvironmentVariable("KARVO_TEST_POSTGRES"));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the PostgreSQL test cluster's address cannot be read from %s\n",
                     qPrintable(f.fileName()));
        std::abort();
    }
    return QString::fromUtf8(f.readAll()).trimmed();
}

// A new, empty database on the cluster; its address.
inline QString newServerDatabase()
{
    const QString name = QStringLiteral("karvo_") + QUuid::createUuid().toString(QUuid::Id128);
    const QString address = clusterAddress();
    const QString connection = QStringLiteral("servertest-") + name;
    {
        QSqlDatabase admin = karvo::sql::openServerConnection(address, connection);
        QSqlQuery q(admin);
        if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name))) {
            std::fprintf(stderr, "CREATE DATABASE failed: %s\n", qPrintable(q.lastError().text()));
            std::abort();
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return karvo::sql::addressWithDatabase(address, name);
}

// Where a test makes its host database: the file `name` in `dir`, or a new
// database on the server in the run on the server.
inline QString hostDatabasePath(const QTemporaryDir &dir, const QString &name)
{
    return onServer() ? newServerDatabase() : dir.filePath(name);
}

} // namespace servertest
