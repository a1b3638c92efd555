#pragma once
// Connections to a host database on a PostgreSQL server, named by an address
// "postgresql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE[?host=SOCKET-FOLDER&...]"
// ("postgres://" alike). The password of an address is used to log in and
// never shown: displayAddress() leaves it out.

#include <QSqlDatabase>
#include <QString>

struct pg_conn; // libpq's PGconn

namespace karvo::sql {

// Whether a database name is a server address rather than a file.
bool isServerAddress(const QString &name);

// Opens a QPSQL connection named `connectionName` to the address; a user or
// password given here takes the place of the address's. The engine is not
// installed yet (OracleEngine::install). Throws EDatabaseError with the
// server's reason, without the password.
QSqlDatabase openServerConnection(const QString &address, const QString &connectionName,
                                  const QString &userName = {}, const QString &password = {});

// libpq's connection behind an open QPSQL connection; nullptr for any other.
pg_conn *serverHandle(const QSqlDatabase &db);

// The address without its password, for messages and logs.
QString displayAddress(const QString &address);

// The same server address naming another database.
QString addressWithDatabase(const QString &address, const QString &databaseName);

} // namespace karvo::sql
