#pragma once
// The engine's sessions on SQLite (QSQLITE): one per open connection, owned
// by the connection and gone with it.
//
// Takes: an open QSQLITE connection. Guarantees: on installing, the dialect's
// functions (sqlfunctions.h) and the memo functions are registered, the
// connection is hardened (no extensions, no FTS3 pointers, defensive mode,
// "x" is a name), the session tables are made and the catalogue is read; the
// catalogue is read again whenever the schema changes; every failure is an
// EDatabaseError with an Oracle-style text; a statement's bound values
// travel as the database stores them (dates as text).

#include "platform/db/engine/enginesession.h"

#include <QSqlError>

namespace karvo::sql::sqlite {

// The session of an open QSQLITE connection, installed on first use.
detail::EngineSession &sessionOf(const QSqlDatabase &db);
void install(const QSqlDatabase &db);
void reloadCatalogue(const QSqlDatabase &db);
// Takes the engine's functions and state off every connection (they stay open).
void releaseConnections();
// Oracle-style text of a SQLite error message, and of a QSQLITE error.
QString oracleErrorText(const QString &sqliteMessage);
QString errorText(const QSqlError &error);

} // namespace karvo::sql::sqlite
