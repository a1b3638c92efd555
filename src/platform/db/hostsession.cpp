/*
 * Turns one open database connection into a pointer-sized handle and finds it again from that
 * handle. A session enters two tables when it is constructed and leaves both when it is destroyed:
 * one of object pointers, read by fromHandle(), and one of connection names, read by
 * connectionNameOf(). open() makes the connection under a fresh name, installs the engine on it
 * and only then builds the session, which from there on owns the connection.
 */
#include "platform/db/hostsession.h"

#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/db/pgconnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariantHash>
#include <QHash>
#include <QSqlError>

namespace karvo {

namespace {

QHash<quintptr, HostSession *> &registry()
{
    static QHash<quintptr, HostSession *> sessions;
    return sessions;
}

// The host program and the library each carry their own copy of this code, so
// a handle registered by the host must also be found by the library's copy.
// The handle -> connection name table therefore lives on the Qt application
// object, which both share (with a local table when there is none).
const char *const kProcessRegistry = "karvo.hostSessions";
QVariantHash &localNames()
{
    static QVariantHash names;
    return names;
}

QVariantHash processNames()
{
    // The property gives a copy of the table, empty when none was stored, so a change takes effect
    // only once it is written back with setProcessNames().
    if (QCoreApplication *app = QCoreApplication::instance())
        return app->property(kProcessRegistry).toHash();
    return localNames();
}

void setProcessNames(const QVariantHash &names)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kProcessRegistry, names);
    else
        localNames() = names;
}

QString nextHostConnectionName()
{
    static int counter = 0;
    return QStringLiteral("karvo-host-%1").arg(++counter);
}

} // namespace

std::unique_ptr<HostSession> HostSession::open(const QString &path)
{
    const bool server = sql::isServerAddress(path);
    if (!server && (path.isEmpty() || !QFileInfo::exists(path)))
        throw EDatabaseError(ErrorKind::DatabaseConnection,
                             QStringLiteral("Unable to open database file '%1'").arg(path));

    const QString name = nextHostConnectionName();
    if (server) {
        sql::openServerConnection(path, name);
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            const QString text = db.lastError().text();
            // Qt wants no QSqlDatabase copy left when a connection is removed, so db is emptied
            // first; the error text is read before that, while db still names the connection.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw EDatabaseError(ErrorKind::DatabaseConnection,
                                 QStringLiteral("Unable to open database file '%1': %2").arg(path, text));
        }
    }
    try {
        sql::OracleEngine::install(QSqlDatabase::database(name, false));
    } catch (...) {
        // Without a session there is no destructor to clean up, so the connection is closed and
        // removed here before the error goes on.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    return std::unique_ptr<HostSession>(new HostSession(name, true));
}

HostSession::HostSession(const QString &connectionName)
    : HostSession(connectionName, false)
{
}

HostSession::HostSession(const QString &connectionName, bool ownsConnection)
    : m_connectionName(connectionName), m_ownsConnection(ownsConnection)
{
    registry().insert(handle(), this);
    QVariantHash names = processNames();
    // QVariantHash takes only string keys, so the handle is stored as decimal text;
    // connectionNameOf() and the destructor must form the key the same way.
    names.insert(QString::number(handle()), m_connectionName);
    setProcessNames(names);
}

HostSession::~HostSession()
{
    registry().remove(handle());
    QVariantHash names = processNames();
    names.remove(QString::number(handle()));
    setProcessNames(names);
    if (m_ownsConnection) {
        {
            // The inner block ends the life of db before removeDatabase() runs.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QSqlDatabase HostSession::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

HostSession *HostSession::fromHandle(quintptr handle)
{
    return registry().value(handle, nullptr);
}

QString HostSession::connectionNameOf(quintptr handle)
{
    if (handle == 0)
        return QString();
    return processNames().value(QString::number(handle)).toString();
}

} // namespace karvo
