// The host dialect: any text through the parser and the translator, and the
// queries among them run on a small database, every failure an Oracle error.

#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <cstdint>
#include <sqlite3.h>

namespace {

const char *const kSchema[] = {
    R"(CREATE TABLE "SYS.ROUTINES"(NAME TEXT PRIMARY KEY, KIND TEXT, PARAMS TEXT, BODY TEXT))",
    R"(CREATE TABLE "SYS.SESSION_TABLES"(NAME TEXT PRIMARY KEY, COLUMNS TEXT))",
    R"(CREATE TABLE "SYS.ROLES"(NAME TEXT PRIMARY KEY, PASSWORD_SHA256 TEXT))",
    R"(INSERT INTO "SYS.SESSION_TABLES" VALUES ('KARVO.CLAUSULA_IN', 'CHAVE INTEGER, NUMERO NUMERIC, CARACTER TEXT, DATA DATE'))",
    R"(INSERT INTO "SYS.ROUTINES" VALUES ('KARVO_MAT.DOBRO', 'FUNCTION', 'N', ':N * 2'),
        ('KARVO.NADA', 'PROCEDURE', '', 'NULL'))",
    R"(CREATE TABLE "KARVO_FIS.EMPRESA"(CODIGO_EMPRESA INTEGER PRIMARY KEY, RAZAO_SOCIAL TEXT, UF TEXT))",
    R"(INSERT INTO "KARVO_FIS.EMPRESA" VALUES (1, 'Alfa', 'PR'), (7, 'Beta', 'SC'))",
    R"(CREATE TABLE "KARVO_FIS.NOTA"(SEQ INTEGER, CODIGO_EMPRESA INTEGER, VALOR NUMERIC, DATA DATE, CFOP TEXT))",
    R"(INSERT INTO "KARVO_FIS.NOTA" VALUES (1, 1, 0.1, '2025-01-31 00:00:00', '5102'),
        (2, 7, -2.5, '2025-02-01 10:00:00', '1102.1'), (3, 1, NULL, NULL, NULL))",
};

// Stops a statement after this many virtual machine steps: a cross join of
// many copies of the tables would otherwise run for ages.
int g_steps = 0;
int progress(void *)
{
    return ++g_steps > 2000 ? 1 : 0;
}

QSqlDatabase &database()
{
    static int argc = 1;
    static char name[] = "fuzz_sql";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QSqlDatabase db = [] {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
        d.setDatabaseName(QStringLiteral(":memory:"));
        d.open();
        QSqlQuery q(d);
        for (const char *sql : kSchema)
            q.exec(QString::fromUtf8(sql));
        karvo::sql::OracleEngine::install(d);
        auto *handle = *static_cast<sqlite3 *const *>(d.driver()->handle().constData());
        sqlite3_progress_handler(handle, 1000, progress, nullptr);
        return d;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QSqlDatabase &db = database();
    g_steps = 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QString translated = karvo::sql::OracleEngine::translate(db, text);
        // Queries run; statements that change data are only translated.
        if (translated.startsWith(QLatin1String("SELECT")) || translated.startsWith(QLatin1String("WITH"))) {
            g_steps = 0;
            QSqlQuery q = karvo::sql::OracleEngine::execute(db, text, {{QStringLiteral("1"), QStringLiteral("5102,1")}});
            for (int rows = 0; rows < 100 && q.next(); ++rows)
                q.value(0);
        }
    } catch (const karvo::Exception &) {
        // an Oracle error: the expected answer to most texts
    }
    return 0;
}
