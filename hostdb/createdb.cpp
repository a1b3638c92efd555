// Creation of a new host database file and opening of host sessions.

#include "hostdb/hostdb.h"
#include "hostdb/sqlutil.h"

#include "platform/db/engine/oracleengine.h"
#include "platform/db/engine/pgconnection.h"
#include "platform/db/engine/rolepassword.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

namespace karvo::hostdb {

using namespace detail;

namespace {

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("missing resource %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

struct Routine {
    QString name, kind, params, body;
};

// A routine file: a first line "--! KIND [PARAM ...]", comment lines starting
// with "--", and the body in the host dialect.
Routine parseRoutine(const QString &name, const QString &text)
{
    Routine r;
    r.name = name.toUpper();
    QStringList body;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("--!"))) {
            const QStringList parts = t.mid(3).split(u' ', Qt::SkipEmptyParts);
            if (!parts.isEmpty())
                r.kind = parts.first().toUpper();
            r.params = parts.mid(1).join(u',').toUpper();
        } else if (!t.startsWith(QStringLiteral("--"))) {
            body << line;
        }
    }
    r.body = body.join(u'\n').trimmed();
    while (r.body.endsWith(u';'))
        r.body.chop(1);
    if (r.kind != QLatin1String("FUNCTION") && r.kind != QLatin1String("PROCEDURE"))
        throw Exception(QStringLiteral("routine %1 has no valid kind header").arg(name));
    return r;
}

} // namespace

void createDatabase(const QString &path, const CreateOptions &opts)
{
    if (karvo::sql::isServerAddress(path))
        return createServerDatabase(path, opts);
    if (opts.rolePassword.isEmpty())
        throw Exception(QStringLiteral("the role password is missing: it is a deployment setting "
                                       "and must be given to create a host database"));
    if (opts.userName.trimmed().isEmpty())
        throw Exception(QStringLiteral("the database user name is empty"));

    QFileInfo info(path);
    if (info.exists()) {
        if (!opts.overwrite)
            throw Exception(QStringLiteral("%1 already exists").arg(path));
        if (!QFile::remove(path))
            throw Exception(QStringLiteral("cannot replace %1").arg(path));
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
    if (!info.absoluteDir().exists())
        throw Exception(QStringLiteral("the folder of %1 does not exist").arg(path));

    const QString schema = readResource(QStringLiteral(":/hostdb/schema.sql"));
    QList<Routine> routines;
    const QDir dir(QStringLiteral(":/hostdb/routines"));
    for (const QString &file : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QString name = file;
        name.chop(4);
        routines << parseRoutine(name, readResource(dir.filePath(file)));
    }

    const QString conn = QStringLiteral("karvo-hostdb-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(path);
        if (!db.open())
            throw EDatabaseError(QStringLiteral("cannot create %1: %2").arg(path, db.lastError().text()));
        try {
            run(db, QStringLiteral("PRAGMA page_size = 8192"));
            inTransaction(db, [&] {
                runScript(db, schema);
                QSqlQuery ins = prepare(db, QStringLiteral(
                    "INSERT INTO \"SYS.ROUTINES\" (NAME, KIND, PARAMS, BODY) VALUES (?, ?, ?, ?)"));
                for (const Routine &r : routines) {
                    ins.addBindValue(r.name);
                    ins.addBindValue(r.kind);
                    ins.addBindValue(r.params.isEmpty() ? QVariant() : QVariant(r.params));
                    ins.addBindValue(r.body);
                    exec(ins);
                }
                run(db, QStringLiteral("INSERT INTO \"SYS.ROLES\" (NAME, PASSWORD_SHA256) VALUES ('KARVO_USER', ?)"),
                    {karvo::sql::rolePasswordDigest(opts.rolePassword)});
                run(db, QStringLiteral("INSERT INTO \"SYS.SETTINGS\" (NAME, VALUE) VALUES ('CLOCK_OFFSET_DAYS', ?)"),
                    {QString::number(opts.clockOffsetDays, 'g', 17)});
                run(db, QStringLiteral("INSERT INTO \"SYS.SETTINGS\" (NAME, VALUE) VALUES ('DATABASE_USER', ?)"),
                    {opts.userName.trimmed().toUpper()});
                run(db, QStringLiteral("INSERT INTO \"SYS.SETTINGS\" (NAME, VALUE) VALUES ('SCHEMA_VERSION', '1')"));
                run(db, QStringLiteral("INSERT INTO \"KARVO.CONFIG_KARVO\" (ID, NOME_SISTEMA) VALUES (1, 'KARVO')"));
            });
            // The planner's statistics table from the start: every later load
            // (demo data, import) gathers the statistics again.
            run(db, QStringLiteral("ANALYZE"));
            ok = true;
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conn);
            QFile::remove(path);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    Q_UNUSED(ok);
}

void checkHostDatabase(const QSqlDatabase &db, const QString &path)
{
    QSqlQuery q(db);
    const bool server = db.driverName() == QLatin1String("QPSQL");
    if (q.exec(server ? QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relname = 'SYS.ROUTINES' "
                                       "AND pg_catalog.pg_table_is_visible(oid)")
                      : QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'SYS.ROUTINES'"))
        && q.next())
        return;
    if (server)
        throw Exception(QStringLiteral("%1 is not a host database").arg(karvo::sql::displayAddress(path)));
    // A database that another process keeps locked is not a foreign file.
    const QString text = karvo::sql::OracleEngine::oracleErrorText(q.lastError().databaseText());
    if (q.lastError().isValid() && (text.startsWith(QLatin1String("ORA-00054")) || text.startsWith(QLatin1String("ORA-01578"))))
        throw EDatabaseError(QStringLiteral("%1: %2").arg(path, text));
    throw Exception(QStringLiteral("%1 is not a host database").arg(path));
}

QSqlDatabase openSession(const QString &path, const QString &connectionName)
{
    if (karvo::sql::isServerAddress(path)) {
        QSqlDatabase db = karvo::sql::openServerConnection(path, connectionName);
        try {
            checkHostDatabase(db, path);
            karvo::sql::OracleEngine::install(db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
        return db;
    }
    if (!QFileInfo::exists(path))
        throw Exception(QStringLiteral("%1 does not exist").arg(path));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(karvo::sql::OracleEngine::BusyTimeoutMs));
    if (!db.open()) {
        const QString err = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(QStringLiteral("cannot open %1: %2").arg(path, err));
    }
    auto discard = [&] {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    };
    try {
        checkHostDatabase(db, path);
        karvo::sql::OracleEngine::install(db);
    } catch (...) {
        discard();
        throw;
    }
    return db;
}

} // namespace karvo::hostdb
