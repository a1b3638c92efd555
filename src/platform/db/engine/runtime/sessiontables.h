#pragma once
// Session-private tables: each row of "SYS.SESSION_TABLES" names a table and
// lists its columns ("CHAVE INTEGER NOT NULL, NUMERO NUMERIC, ..."), and the
// engine creates the table on every connection as a TEMP table.
//
// The row is text read from a database file, which anybody may have written:
// it is never run as written. It is read into names and declared types from a
// small vocabulary, and the CREATE statement is written from those parts
// alone. A row that is not such a definition makes the whole database refused
// (EDatabaseError naming the table), before any statement of the session runs.
//
// What a row may hold:
//   NAME     SCHEMA.OBJECT or OBJECT, each part letters, digits, _ $ # (not
//            starting with a digit, at most 128 characters);
//   COLUMNS  one or more "COLUMN TYPE [(P[,S])] [NOT NULL] [PRIMARY KEY]
//            [UNIQUE]" separated by commas; COLUMN as a part of NAME, TYPE one
//            of INTEGER INT BIGINT NUMERIC NUMBER DECIMAL REAL FLOAT DOUBLE
//            TEXT VARCHAR VARCHAR2 CHAR CLOB DATE TIMESTAMP BLOB (any case).

#include <QList>
#include <QString>

#include <functional>

namespace karvo::sql::detail {

struct SessionColumn {
    QString name;    // upper-case
    QString type;    // upper-case type word with its size, e.g. "NUMERIC(15,2)"
    bool notNull = false;
    bool primaryKey = false;
    bool unique = false;
};

struct SessionTable {
    QString name; // as the row spells it (a checked name: no quotes inside)
    QList<SessionColumn> columns;
};

// Reads one row of "SYS.SESSION_TABLES". Throws EDatabaseError when it is not
// a plain table definition.
SessionTable readSessionTable(const QString &name, const QString &columns);

// CREATE TEMP TABLE IF NOT EXISTS "NAME" ("COLUMN" TYPE ..., ...), each
// column's type written by `typeOf` (the declared type, or the server's).
QString createSessionTable(const SessionTable &table,
                           const std::function<QString(const SessionColumn &)> &typeOf);

} // namespace karvo::sql::detail
