#pragma once
// The engine's sessions on PostgreSQL (QPSQL): one per server connection.
//
// Takes: an open QPSQL connection (platform/db/pgconnection.h) to a host
// database made on the server (with the functions of pgruntime.h's
// supportScript). Guarantees: on installing, the session's settings (search
// path with orafce's schema, DMY dates, lock timeout, the local time zone)
// are set, the session tables are made as the server's TEMP tables and the
// catalogue is read; statements run with their parameters written in as
// literals; inside a transaction a failed statement undoes only itself;
// every failure is an EDatabaseError with an Oracle-style text.

#include "platform/db/engine/enginesession.h"

#include <QSqlError>

namespace karvo::sql::pg {

// Whether a connection runs on PostgreSQL (QPSQL).
bool isPostgres(const QSqlDatabase &db);
// The engine's session of an open QPSQL connection (made by installing).
detail::EngineSession &sessionOf(const QSqlDatabase &db);
void install(const QSqlDatabase &db);
void reloadCatalogue(const QSqlDatabase &db);
// Forgets every session (the connections stay open; using one installs again).
void releaseSessions();
// Oracle-style text of a QPSQL error.
QString errorText(const QSqlError &error);

} // namespace karvo::sql::pg
