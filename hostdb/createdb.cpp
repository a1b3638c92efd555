// Creation of a new host database file and opening of host sessions.

#include "hostdb/hostdb.h"
#include "hostdb/sqlutil.h"

#include "platform/db/engine/oracleengine.h"
#include "platform/db/pgconnection.h"
#include "platform/db/rolepassword.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The write lock of an existing database file, held while a new one takes its
// place: a process that is reading or writing it is waited for (the busy
// timeout) and then reported with ORA-00054, never replaced under it. A file
// that is not a database cannot be locked as one, and needs no lock.
class ReplaceLock {
public:
    explicit ReplaceLock(const QString &path)
        : m_conn(QStringLiteral("karvo-hostdb-replace-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(karvo::sql::OracleEngine::busyTimeoutMs()));
        if (!db.open())
            return;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            m_locked = true;
            return;
        }
        const QString text = karvo::sql::OracleEngine::oracleErrorText(q.lastError().databaseText());
        if (text.startsWith(QLatin1String("ORA-00054"))) {
            q = QSqlQuery();
            release();
            throw EDatabaseError(QStringLiteral("%1: %2").arg(path, text));
        }
    }
    ~ReplaceLock() { release(); }
    ReplaceLock(const ReplaceLock &) = delete;
    ReplaceLock &operator=(const ReplaceLock &) = delete;

private:
    void release()
    {
        if (!QSqlDatabase::contains(m_conn))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_conn, false);
            if (m_locked)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_conn);
    }

    QString m_conn;
    bool m_locked = false;
};

// Writes the schema, the routines and the catalogue into the new file `path`.
void buildDatabase(const QString &path, const CreateOptions &opts)
{
    const QString schema = readResource(QStringLiteral(":/hostdb/schema.sql"));
    QList<Routine> routines;
    const QDir dir(QStringLiteral(":/hostdb/routines"));
    for (const QString &file : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QString name = file;
        name.chop(4);
        routines << parseRoutine(name, readResource(dir.filePath(file)));
    }

    const QString conn = QStringLiteral("karvo-hostdb-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(path);
        auto discard = [&] {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conn);
        };
        if (!db.open()) {
            const QString error = db.lastError().text();
            discard();
            throw EDatabaseError(QStringLiteral("cannot create %1: %2").arg(path, error));
        }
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
        } catch (...) {
            discard();
            throw;
        }
        discard();
    }
    if (opts.withDemo)
        generateDemo(path, opts.demoSeed, opts.demoLines);
}

// Removes a file SQLite made and whatever journal it left.
void removeDatabaseFile(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Makes the file's contents durable before it takes a database's name.
void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw Exception(QStringLiteral("cannot write %1: %2").arg(path, systemError(error)));
    }
    ::close(fd);
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void createDatabase(const QString &path, const CreateOptions &opts)
{
    if (karvo::sql::isServerAddress(path))
        return createServerDatabase(path, opts, opts.demoSeed, opts.withDemo ? opts.demoLines : 0);
    if (opts.rolePassword.isEmpty())
        throw Exception(QStringLiteral("the role password is missing: it is a deployment setting "
                                       "and must be given to create a host database"));
    if (opts.userName.trimmed().isEmpty())
        throw Exception(QStringLiteral("the database user name is empty"));

    // A link names the database it points at: that file is replaced and the
    // link stays.
    QString target = path;
    QFileInfo info(path);
    const bool exists = info.exists() || info.isSymLink();
    if (exists) {
        if (!opts.overwrite)
            throw Exception(QStringLiteral("%1 already exists").arg(path));
        if (info.isSymLink() && !info.exists())
            throw Exception(QStringLiteral("%1 is a link to nothing; it is not replaced").arg(path));
        target = info.canonicalFilePath();
        struct stat st;
        if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            throw Exception(QStringLiteral("%1 is not a regular file; only a database file is replaced").arg(path));
        info = QFileInfo(target);
    }
    if (!info.absoluteDir().exists())
        throw Exception(QStringLiteral("the folder of %1 does not exist").arg(path));

    // An existing database stays locked from here until the new one has
    // taken its place, so no process is left writing into a replaced file.
    std::optional<ReplaceLock> lock;
    if (exists)
        lock.emplace(target);

    // The new database is made whole beside the target, under a name of its
    // own, and takes the target's name only when complete: a failure leaves
    // an earlier database as it was.
    const QString staged = info.absoluteDir().filePath(QStringLiteral(".%1.%2.new").arg(
        info.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
    try {
        buildDatabase(staged, opts);
        syncFile(staged);
        if (exists)
            QFile::setPermissions(staged, QFile::permissions(target));
        const QByteArray from = QFile::encodeName(staged);
        const QByteArray to = QFile::encodeName(target);
        if (exists) {
            // Journals of the old file must not be taken for the new one's.
            for (const char *suffix : {"-journal", "-wal", "-shm"})
                QFile::remove(target + QLatin1String(suffix));
            if (::rename(from.constData(), to.constData()) != 0)
                throw Exception(QStringLiteral("cannot replace %1: %2").arg(path, systemError(errno)));
        } else if (::link(from.constData(), to.constData()) == 0) {
            // (A link, not a rename: a file made meanwhile is not replaced.)
            ::unlink(from.constData());
        } else if (const int error = errno; error == EEXIST) {
            throw Exception(QStringLiteral("%1 already exists").arg(path));
        } else if (::rename(from.constData(), to.constData()) != 0) {
            // A file system without hard links.
            throw Exception(QStringLiteral("cannot create %1: %2").arg(path, systemError(errno)));
        }
    } catch (const Exception &e) {
        removeDatabaseFile(staged);
        // Told of the user's file, not of the hidden one beside it.
        QString cause = e.message();
        cause.replace(staged, path);
        throw Exception(e.kind(), exists ? QStringLiteral("%1 was not replaced and is as it was: %2").arg(path, cause)
                                         : QStringLiteral("%1 was not created: %2").arg(path, cause));
    } catch (...) {
        removeDatabaseFile(staged);
        throw;
    }
    syncFolder(info.absolutePath());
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
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(karvo::sql::OracleEngine::busyTimeoutMs()));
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
