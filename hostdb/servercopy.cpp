// The host database on a PostgreSQL server. It is made as the embedded one is
// (schema, routines, catalogue, demo data: createdb.cpp, demodata.cpp) in a
// temporary file and copied to the server: tables with their columns in the
// server's types (pgdialect.h), keys, rows (COPY), indexes, the views
// translated by the engine, the one trigger, and the engine's functions. One
// definition of the schema and the data serves both databases.

#include "hostdb/hostdb.h"
#include "hostdb/sqlutil.h"

#include "platform/db/engine/oracleengine.h"
#include "platform/db/engine/pgconnection.h"
#include "platform/db/engine/pgdialect.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <libpq-fe.h>
#include <cmath>

namespace karvo::hostdb {

using namespace detail;

namespace {

// A statement of the server's own language; throws with the server's text.
QSqlQuery serverRun(const QSqlDatabase &db, const QString &sql)
{
    // The failure message carries the first 80 characters of the statement with line breaks and
    // runs of spaces collapsed, followed by the driver's text. A long CREATE TABLE is thus still
    // recognisable by its opening words.
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EDatabaseError(QStringLiteral("%1: %2").arg(sql.left(80).simplified(), q.lastError().text()));
    return q;
}

// Gives the libpq handle beneath the Qt connection, which copyRows needs for the COPY protocol.
// The handle is only borrowed: nothing here finishes it, and it is the same server session that
// serverRun uses, so COPY takes part in the transaction opened on `db`.
PGconn *connectionOf(const QSqlDatabase &db)
{
    PGconn *conn = karvo::sql::serverHandle(db);
    if (!conn)
        throw EDatabaseError(QStringLiteral("not a PostgreSQL connection"));
    return conn;
}

// One table column as SQLite declares it. `defaultValue` is SQL text, not a plain value, and is
// empty when the column has no default. `keyPosition` counts from 1 within the primary key; 0
// means the column is not part of it.
struct Column {
    QString name, type;
    bool notNull = false;
    QString defaultValue;
    int keyPosition = 0;
};

// The order of the list matters: copyRows uses it both for its SELECT and for the COPY column
// list, so values and columns stay aligned.
QList<Column> columnsOf(const QSqlDatabase &sqlite, const QString &table)
{
    QList<Column> columns;
    QSqlQuery q = run(sqlite, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
                      {table});
    // Names are put in upper case because the server compares quoted identifiers exactly, while
    // SQLite still finds the column whatever its case.
    while (q.next())
        columns.append({q.value(0).toString().toUpper(), q.value(1).toString(), q.value(2).toInt() != 0,
                        q.value(3).toString(), q.value(4).toInt()});
    return columns;
}

// Builds the server's CREATE TABLE from name, type, NOT NULL, default and primary key. No foreign
// keys are written, which lets the caller create and fill tables one after another without regard
// to references between them.
QString tableDefinition(const QString &table, const QList<Column> &columns)
{
    QStringList parts;
    // Sorted by key position, since a key may list its columns in another order than the table
    // does. With columns A (position 2) and B (position 1) the result is PRIMARY KEY ("B", "A").
    QMap<int, QString> key;
    for (const Column &c : columns) {
        QString def = quoteIdent(c.name) + u' ' + karvo::sql::pg::columnType(c.type);
        if (c.notNull)
            def += QLatin1String(" NOT NULL");
        // The default is already an SQL expression, quotes included, so it goes in unchanged. A
        // default of the empty string arrives as two quote characters and therefore passes this
        // test.
        if (!c.defaultValue.isEmpty())
            def += QLatin1String(" DEFAULT ") + c.defaultValue;
        parts << def;
        if (c.keyPosition > 0)
            key.insert(c.keyPosition, quoteIdent(c.name));
    }
    if (!key.isEmpty())
        parts << QLatin1String("PRIMARY KEY (") + QStringList(key.values()).join(QLatin1String(", ")) + u')';
    return QLatin1String("CREATE TABLE ") + quoteIdent(table) + QLatin1String(" (\n  ")
           + parts.join(QLatin1String(",\n  ")) + QLatin1String("\n)");
}

// One value in COPY's text form.
void appendCopyValue(QByteArray &out, const QVariant &v)
{
    // Null has its own marker and must be handled before the type switch. An empty string is not
    // null here: it adds nothing to the buffer, which COPY reads as an empty text.
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    QByteArray text;
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Writes the fewest digits that read back as the same double, so 0.1 goes out as 0.1.
        // Negative zero compares equal to 0.0 and is replaced by it, so "-0" is never sent.
        text = QByteArray::number(d == 0.0 ? 0.0 : d, 'g', QLocale::FloatingPointShortest);
        break;
    }
    case QMetaType::QByteArray:
        // Two backslashes and an x reach the stream; COPY's own unescaping leaves \x, the prefix
        // of the server's hex form for binary values. The bytes 01 FF are sent as \\x01ff. Hex
        // digits need no escaping, hence the early return.
        out += "\\\\x" + v.toByteArray().toHex();
        return;
    default:
        text = v.toString().toUtf8();
    }
    // Tab separates fields, newline ends a row and backslash starts an escape, so a raw one inside
    // a value would shift or split the row. Working byte by byte is sound for UTF-8, whose
    // multi-byte characters contain no ASCII bytes.
    for (const char c : std::as_const(text)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// Streams one table from SQLite to the server through COPY. The table must already exist there
// with these columns. Throws EDatabaseError when the read cannot start, the server refuses the
// COPY, or sending or storing the rows fails.
void copyRows(const QSqlDatabase &sqlite, const QSqlDatabase &server, const QString &table, const QList<Column> &columns)
{
    QStringList names;
    for (const Column &c : columns)
        names << quoteIdent(c.name);
    QSqlQuery rows(sqlite);
    // Rows are read once, in order, so the driver need not keep those already passed.
    rows.setForwardOnly(true);
    if (!rows.exec(QLatin1String("SELECT ") + names.join(QLatin1String(", ")) + QLatin1String(" FROM ") + quoteIdent(table)))
        throw EDatabaseError(rows.lastError().text());
    PGconn *conn = connectionOf(server);
    const QByteArray copy = (QLatin1String("COPY ") + quoteIdent(table) + QLatin1String(" (")
                             + names.join(QLatin1String(", ")) + QLatin1String(") FROM STDIN")).toUtf8();
    PGresult *res = PQexec(conn, copy.constData());
    const bool started = PQresultStatus(res) == PGRES_COPY_IN;
    PQclear(res);
    if (!started)
        throw EDatabaseError(QStringLiteral("%1: %2").arg(table, QString::fromUtf8(PQerrorMessage(conn))));
    QByteArray buffer;
    bool ok = true;
    // Sends what has gathered and empties the buffer. A failed send only clears `ok`, which stops
    // the row loop; the exception waits until the COPY has been ended and its results read.
    auto flush = [&] {
        if (!buffer.isEmpty() && PQputCopyData(conn, buffer.constData(), int(buffer.size())) != 1)
            ok = false;
        buffer.clear();
    };
    const int n = int(columns.size());
    while (ok && rows.next()) {
        for (int i = 0; i < n; ++i) {
            if (i)
                buffer += '\t';
            appendCopyValue(buffer, rows.value(i));
        }
        buffer += '\n';
        // Sends in blocks of a little over 1 MiB (1,048,576 bytes), checked after whole rows, so
        // memory use does not grow with the table. The flush after the loop sends the remainder.
        if (buffer.size() > (1 << 20))
            flush();
    }
    flush();
    // A null message ends the COPY normally; a text makes the server abandon it, so a partly sent
    // table is not accepted.
    PQputCopyEnd(conn, ok ? nullptr : "the rows could not be sent");
    QString error;
    // Results must be read until null, even after an error, before the connection accepts another
    // command. Whether the rows were stored is known only from these results.
    while ((res = PQgetResult(conn)) != nullptr) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            error = QString::fromUtf8(PQresultErrorMessage(res));
        PQclear(res);
    }
    if (!error.isEmpty() || !ok)
        throw EDatabaseError(QStringLiteral("%1: %2").arg(table, error.trimmed()));
}

// The schema's one trigger, in the server's language.
const char *const kUserCompanyTrigger = R"(CREATE FUNCTION "KARVO.USUARIO_EMPRESA_PADRAO"() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NEW."USUARIO" IS NULL THEN
    NEW."USUARIO" := (SELECT "VALUE" FROM "SYS.SETTINGS" WHERE "NAME" = 'DATABASE_USER');
  END IF;
  RETURN NEW;
END $$)";

// Rebuilds the SQLite database on the server in dependency order: tables with rows, engine
// functions, indexes and the trigger, then views. A schema name such as SYS.ROUTINES is a single
// quoted identifier containing a dot, not a schema and a table.
void copySchemaAndRows(const QSqlDatabase &sqlite, const QSqlDatabase &server, bool overwrite)
{
    struct Object {
        QString type, name, table, sql;
    };
    QList<Object> objects;
    // Row order in sqlite_master follows creation, so an object comes after those it was built on.
    // The loops below rely on this, and the drop loop walks it backwards. SQLite's internal
    // objects are left out.
    QSqlQuery q = run(sqlite, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                             "WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    while (q.next())
        objects.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});

    // The presence of this catalogue table on the connection's search path marks a host database.
    // The test comes before the transaction, so a refusal changes nothing.
    const bool exists = serverRun(server, QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relname = 'SYS.ROUTINES' "
                                                         "AND pg_catalog.pg_table_is_visible(oid)")).next();
    if (exists && !overwrite)
        throw Exception(QStringLiteral("the server database already holds a host database"));

    // Dropping the old objects belongs to the same transaction as making the new ones, so a
    // failure midway does not leave the server with half a schema.
    inTransaction(server, [&] {
        if (exists) {
            // Only names found in the source file are dropped, and IF EXISTS allows for those the
            // server lacks. CASCADE also removes whatever depends on them, including indexes and
            // triggers.
            for (auto it = objects.crbegin(); it != objects.crend(); ++it) {
                if (it->type == QLatin1String("view"))
                    serverRun(server, QLatin1String("DROP VIEW IF EXISTS ") + quoteIdent(it->name) + QLatin1String(" CASCADE"));
                else if (it->type == QLatin1String("table"))
                    serverRun(server, QLatin1String("DROP TABLE IF EXISTS ") + quoteIdent(it->name) + QLatin1String(" CASCADE"));
            }
            serverRun(server, QStringLiteral("DROP FUNCTION IF EXISTS \"KARVO.USUARIO_EMPRESA_PADRAO\"() CASCADE"));
        }
        for (const Object &o : objects) {
            if (o.type != QLatin1String("table"))
                continue;
            const QList<Column> columns = columnsOf(sqlite, o.name);
            serverRun(server, tableDefinition(o.name, columns));
            copyRows(sqlite, server, o.name, columns);
        }
        // The engine's functions read the catalogue tables: made after them.
        for (const QString &statement : karvo::sql::pg::supportScript())
            serverRun(server, statement);
        for (const Object &o : objects) {
            // Indexes come after the rows, so each is built once over the full table. An index
            // without SQL text is one SQLite made itself for a key or constraint, which the table
            // definition covers.
            if (o.type == QLatin1String("index") && !o.sql.isEmpty()) {
                QStringList cols;
                QSqlQuery info = run(sqlite, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {o.name});
                while (info.next())
                    cols << quoteIdent(info.value(0).toString().toUpper());
                serverRun(server, QLatin1String("CREATE INDEX ") + quoteIdent(o.name) + QLatin1String(" ON ")
                                      + quoteIdent(o.table) + QLatin1String(" (") + cols.join(QLatin1String(", ")) + u')');
            } else if (o.type == QLatin1String("trigger")) {
                // The server's version of a trigger is written by hand, so a new trigger in the
                // schema stops the copy here until it gets one. Since the rows are already in, the
                // trigger acts on later inserts only.
                if (o.name != QLatin1String("KARVO.USUARIO_EMPRESA_PADRAO"))
                    throw Exception(QStringLiteral("the trigger %1 has no form for the database server").arg(o.name));
                serverRun(server, QString::fromUtf8(kUserCompanyTrigger));
                serverRun(server, QStringLiteral("CREATE TRIGGER \"KARVO.USUARIO_EMPRESA_PADRAO\" BEFORE INSERT ON "
                                                 "\"KARVO.USUARIO_EMPRESA\" FOR EACH ROW EXECUTE FUNCTION "
                                                 "\"KARVO.USUARIO_EMPRESA_PADRAO\"()"));
            }
        }
        // Views: their query in the host dialect, translated as any statement.
        static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+VIEW\\s+(\"[^\"]+\"|\\S+)\\s+AS\\s+"),
                                             QRegularExpression::CaseInsensitiveOption);
        for (const Object &o : objects) {
            if (o.type != QLatin1String("view"))
                continue;
            // Only the text after AS is passed on. From CREATE VIEW "X" AS SELECT 1 the engine
            // receives SELECT 1, and the CREATE VIEW head is written anew with the quoted name.
            const QRegularExpressionMatch m = head.match(o.sql);
            if (!m.hasMatch())
                throw Exception(QStringLiteral("cannot read the view %1").arg(o.name));
            // Reloaded for each view, because the preceding steps have just created tables and
            // views that this one may select from.
            karvo::sql::OracleEngine::reloadCatalogue(server);
            const QString select = karvo::sql::OracleEngine::translate(server, o.sql.mid(m.capturedEnd()));
            serverRun(server, QLatin1String("CREATE VIEW ") + quoteIdent(o.name) + QLatin1String(" AS ") + select);
        }
    });
    // Gathers planner statistics once the rows and indexes are in place.
    serverRun(server, QStringLiteral("ANALYZE"));
}

} // namespace

// The connection names carry a fresh UUID, so concurrent copies do not replace each other's
// connections. The source is opened read-only.
void copyToServer(const QString &path, const QString &address, bool overwrite)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString sqliteName = QStringLiteral("karvo-hostdb-copy-") + id;
    const QString serverName = QStringLiteral("karvo-hostdb-server-") + id;
    {
        QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sqliteName);
        sqlite.setDatabaseName(path);
        sqlite.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlDatabase server;
        try {
            if (!sqlite.open())
                throw EDatabaseError(QStringLiteral("cannot open %1: %2").arg(path, sqlite.lastError().text()));
            server = karvo::sql::openServerConnection(address, serverName);
            copySchemaAndRows(sqlite, server, overwrite);
        } catch (...) {
            sqlite.close();
            if (server.isValid())
                server.close();
            // Qt wants no handle left on a connection when it is removed, so both variables are
            // cleared first. On the normal path the end of the block does this. Removing the
            // server name is harmless if that connection was never opened.
            sqlite = server = QSqlDatabase();
            QSqlDatabase::removeDatabase(sqliteName);
            QSqlDatabase::removeDatabase(serverName);
            throw;
        }
        sqlite.close();
        server.close();
    }
    QSqlDatabase::removeDatabase(sqliteName);
    QSqlDatabase::removeDatabase(serverName);
}

// Builds everything in a temporary SQLite file, then copies it; the folder and file vanish when
// `dir` goes out of scope, also on an exception.
void createServerDatabase(const QString &address, const CreateOptions &opts, quint64 demoSeed, int demoLines)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw Exception(QStringLiteral("cannot make a temporary folder"));
    const QString path = dir.filePath(QStringLiteral("host.sqlite"));
    CreateOptions local = opts;
    // The temporary file is always new, so there is nothing to replace locally. The caller's
    // `overwrite` concerns the server and is passed to copyToServer.
    local.overwrite = false;
    createDatabase(path, local);
    if (demoLines > 0)
        generateDemo(path, demoSeed, demoLines);
    copyToServer(path, address, opts.overwrite);
}

} // namespace karvo::hostdb
