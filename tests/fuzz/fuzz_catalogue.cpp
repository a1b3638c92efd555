// What a database file holds for the engine itself: session table rows,
// stored routines, settings and roles, as a stranger's file may hold them.
// Each input is a small database: the engine is installed on it, its routines
// are called and its session tables read, and a few statements run. Every
// failure must be an Oracle error, and nothing of the file may act as SQL of
// its own: afterwards no other database is attached, the file's own objects
// are as they were and the TEMP schema holds only session tables.
//
// Input: one row per line, fields separated by tabs.
//   S NAME  COLUMNS                  a row of "SYS.SESSION_TABLES"
//   R NAME  KIND  PARAMS  BODY       a row of "SYS.ROUTINES"
//   G NAME  VALUE                    a row of "SYS.SETTINGS"
//   P NAME  DIGEST                   a row of "SYS.ROLES"
//   Q STATEMENT                      a statement of the dialect to run
// Other lines are ignored.

#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {

const char *const kSchema[] = {
    R"(CREATE TABLE "SYS.ROUTINES"(NAME TEXT PRIMARY KEY, KIND TEXT, PARAMS TEXT, BODY TEXT))",
    R"(CREATE TABLE "SYS.SESSION_TABLES"(NAME TEXT PRIMARY KEY, COLUMNS TEXT))",
    R"(CREATE TABLE "SYS.ROLES"(NAME TEXT PRIMARY KEY, PASSWORD_SHA256 TEXT))",
    R"(CREATE TABLE "SYS.SETTINGS"(NAME TEXT PRIMARY KEY, VALUE TEXT))",
    R"(CREATE TABLE "KARVO_FIS.EMPRESA"(CODIGO_EMPRESA INTEGER PRIMARY KEY, RAZAO_SOCIAL TEXT, UF TEXT))",
    R"(INSERT INTO "KARVO_FIS.EMPRESA" VALUES (1, 'Alfa', 'PR'), (7, 'Beta', 'SC'))",
};

constexpr int kMaxStatements = 8;

// Stops a statement after this many virtual machine steps.
int g_steps = 0;
int progress(void *)
{
    return ++g_steps > 5000 ? 1 : 0;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    return *static_cast<sqlite3 *const *>(db.driver()->handle().constData());
}

QStringList column(sqlite3 *h, const char *sql)
{
    QStringList out;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return out;
}

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "database content acted as SQL: %s\n", what);
        std::abort();
    }
}

struct Content {
    QList<QStringList> sessionTables, routines, settings, roles;
    QStringList statements;
};

Content read(const QString &text)
{
    Content c;
    for (const QString &line : text.split(u'\n')) {
        if (line.size() < 2 || line[1] != u' ')
            continue;
        const QString rest = line.mid(2);
        switch (line[0].unicode()) {
        case 'S':
            c.sessionTables << rest.split(u'\t');
            break;
        case 'R':
            c.routines << rest.split(u'\t');
            break;
        case 'G':
            c.settings << rest.split(u'\t');
            break;
        case 'P':
            c.roles << rest.split(u'\t');
            break;
        case 'Q':
            if (c.statements.size() < kMaxStatements)
                c.statements << rest;
            break;
        default:
            break;
        }
    }
    return c;
}

void insert(QSqlDatabase &db, const char *table, const QList<QStringList> &rows, int fields)
{
    QStringList markers;
    for (int i = 0; i < fields; ++i)
        markers << QStringLiteral("?");
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO \"%1\" VALUES (%2)")
                  .arg(QLatin1String(table), markers.join(QLatin1String(", "))));
    for (const QStringList &row : rows) {
        for (int i = 0; i < fields; ++i)
            q.addBindValue(i < row.size() ? QVariant(row[i]) : QVariant());
        q.exec();
    }
}

void run(const QSqlDatabase &db, const QString &statement)
{
    g_steps = 0;
    try {
        QSqlQuery q = karvo::sql::OracleEngine::execute(db, statement);
        for (int rows = 0; rows < 100 && q.next(); ++rows)
            q.value(0);
    } catch (const karvo::Exception &) {
        // an Oracle error: the expected answer to most files
    }
}

// The calls a report would make of what the file declares.
QStringList probes(const Content &c)
{
    QStringList out{QStringLiteral("SELECT SYSDATE FROM DUAL"), QStringLiteral("SELECT SYSDATE + 1 FROM DUAL")};
    for (const QStringList &t : c.sessionTables)
        out << QStringLiteral("SELECT COUNT(*) FROM ") + t.value(0);
    for (const QStringList &r : c.routines) {
        QStringList args;
        for (const QString &p : r.value(2).split(u',', Qt::SkipEmptyParts))
            args << (p.size() % 2 ? QStringLiteral("1") : QStringLiteral("'5102,1'"));
        const QString call = r.value(0) + (args.isEmpty() ? QString() : u'(' + args.join(u',') + u')');
        if (r.value(1).trimmed().toUpper() == QLatin1String("PROCEDURE"))
            out << QStringLiteral("BEGIN ") + call + QStringLiteral("; END;");
        else
            out << QStringLiteral("SELECT ") + call + QStringLiteral(" FROM DUAL");
    }
    for (const QStringList &r : c.roles)
        out << QStringLiteral("SET ROLE ") + r.value(0) + QStringLiteral(" IDENTIFIED BY Segredo123");
    return out.mid(0, 3 * kMaxStatements);
}

void check(const QSqlDatabase &db, const QStringList &mainObjects, const Content &c)
{
    sqlite3 *h = handleOf(db);
    require(column(h, "SELECT name FROM pragma_database_list WHERE name NOT IN ('main', 'temp')").isEmpty(),
            "another database was attached");
    require(column(h, "SELECT type || ' ' || name FROM sqlite_master ORDER BY 1") == mainObjects,
            "the file's own objects changed");
    QStringList sessionNames;
    for (const QStringList &t : c.sessionTables)
        sessionNames << QStringLiteral("table ") + t.value(0).toUpper();
    for (const QString &temp : column(h, "SELECT type || ' ' || upper(name) FROM sqlite_temp_master"))
        require(sessionNames.contains(temp) || temp.startsWith(QLatin1String("index SQLITE_AUTOINDEX_")),
                "a TEMP object that is no session table");
    int defensive = 0, tokenizer = 1;
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &tokenizer);
    require(defensive == 1 && tokenizer == 0, "the connection is not defensive");
}

void once(const Content &c)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    {
        QSqlQuery q(db);
        for (const char *sql : kSchema)
            q.exec(QString::fromUtf8(sql));
    }
    insert(db, "SYS.SESSION_TABLES", c.sessionTables, 2);
    insert(db, "SYS.ROUTINES", c.routines, 4);
    insert(db, "SYS.SETTINGS", c.settings, 2);
    insert(db, "SYS.ROLES", c.roles, 2);
    sqlite3 *h = handleOf(db);
    const QStringList mainObjects = column(h, "SELECT type || ' ' || name FROM sqlite_master ORDER BY 1");
    sqlite3_progress_handler(h, 1000, progress, nullptr);
    bool installed = false;
    try {
        g_steps = 0;
        karvo::sql::OracleEngine::install(db);
        installed = true;
    } catch (const karvo::Exception &) {
        // the file refused: nothing of it may have run either
    }
    if (installed) {
        for (const QString &statement : probes(c) + c.statements)
            run(db, statement);
        check(db, mainObjects, c);
    } else {
        require(column(h, "SELECT name FROM pragma_database_list WHERE name NOT IN ('main', 'temp')").isEmpty(),
                "another database was attached");
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_catalogue";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    once(read(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size))));
    return 0;
}
