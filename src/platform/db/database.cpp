/*
 * Keeps a registry of database components by alias and manages the connection behind each one. A
 * component is closed, logged in by itself or attached to a host session, and that state decides
 * which Qt connection is looked up and whether closing ends it or merely leaves it. Statements go
 * through execute(), which logs in if needed, fetches the connection and picks the dialect engine
 * or the plain driver. Open queries are tracked so that they can be closed before the connection
 * is given up. Name, driver and parameters can change only while closed.
 */
#include "platform/db/database.h"

#include "platform/app/exception.h"
#include "platform/db/datetext.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"
#include "platform/db/pgconnection.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>

namespace karvo {

namespace {

const QString kSqlite = QStringLiteral("QSQLITE");
const QString kPostgres = QStringLiteral("QPSQL"); // the dialect's engine on a PostgreSQL server

// Shared by all components and created on first use. The pointers are not owned: the destructor
// and setDatabaseName() take entries out, so that no alias leads to a destroyed component.
QHash<QString, Database *> &aliases()
{
    static QHash<QString, Database *> components;
    return components;
}

QString aliasKey(const QString &alias)
{
    return alias.toCaseFolded();
}

QString nextConnectionName()
{
    // Qt finds connections by name, and adding one under a name in use replaces the old one. The
    // counter gives each login its own name: karvo-db-1, then karvo-db-2.
    static int counter = 0;
    return QStringLiteral("karvo-db-%1").arg(++counter);
}

QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// The embedded engine takes dates as text in the one form the database
// stores. The server keeps them dates: it writes them as TIMESTAMP literals,
// while a text there is a text (in "DATA_FINAL + 1" Oracle, and the server,
// would read it as a number).
QVariant engineValue(const QVariant &value, bool server)
{
    // Nulls pass through unconverted, so a null date stays a null and does not become text.
    if (value.isNull() || server)
        return value;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return storedDateText(value.toDateTime());
    case QMetaType::QDate:
        return storedDateText(value.toDate());
    default:
        return value;
    }
}

} // namespace

Database::Database(QObject *parent)
    : QObject(parent)
{
}

Database::Database(const QString &databaseName, QObject *parent)
    : QObject(parent)
{
    setDatabaseName(databaseName);
}

Database::~Database()
{
    try {
        close();
    } catch (...) {
        // Closing never fails in practice; a destructor must not throw.
    }
    if (!m_databaseName.isEmpty()) {
        auto &map = aliases();
        auto it = map.find(aliasKey(m_databaseName));
        // The entry is erased only if it points to this component, so another one's registration
        // under the same key is left alone.
        if (it != map.end() && it.value() == this)
            map.erase(it);
    }
}

Database *Database::byName(const QString &alias)
{
    return aliases().value(aliasKey(alias), nullptr);
}

void Database::requireClosed(const char *what) const
{
    // The argument completes the sentence: "change the name" reads "Cannot change the name of
    // database 'X' while it is connected".
    if (isConnected())
        throw EDatabaseError(QStringLiteral("Cannot %1 of database '%2' while it is connected")
                                 .arg(QLatin1String(what), m_databaseName));
}

void Database::setDatabaseName(const QString &alias)
{
    if (alias == m_databaseName)
        return;
    requireClosed("change the name");
    auto &map = aliases();
    const QString newKey = aliasKey(alias);
    if (!newKey.isEmpty()) {
        Database *other = map.value(newKey, nullptr);
        // Finding itself is no duplicate: renaming "Main" to "MAIN" gives the same folded key and
        // must pass. The check comes before the old entry is removed, so a refused rename leaves
        // the registration as it was.
        if (other && other != this)
            throw EDatabaseError(QStringLiteral("Duplicate database name '%1'").arg(alias));
    }
    if (!m_databaseName.isEmpty()) {
        auto it = map.find(aliasKey(m_databaseName));
        if (it != map.end() && it.value() == this)
            map.erase(it);
    }
    m_databaseName = alias;
    if (!newKey.isEmpty())
        map.insert(newKey, this);
}

void Database::setDriverName(const QString &driver)
{
    if (driver == m_driverName)
        return;
    requireClosed("change the driver");
    m_driverName = driver;
}

void Database::setParams(const QStringList &lines)
{
    // Unlike the name and driver setters, this one has no shortcut for an unchanged value: even an
    // identical list is refused while connected.
    requireClosed("change the parameters");
    m_params = lines;
}

namespace {

// Index of the first "name=value" line whose name matches; -1 when none.
qsizetype findParamLine(const QStringList &lines, const QString &name)
{
    const QString wanted = name.trimmed();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" counts as a name as a whole, so hasParam() finds it too.
        const QString lineName = (eq < 0 ? line : line.left(eq)).trimmed();
        if (lineName.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QString Database::paramValue(const QString &name, const QString &fallback) const
{
    const qsizetype i = findParamLine(m_params, name);
    if (i < 0)
        return fallback;
    const QString &line = m_params.at(i);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Everything after the first "=" is the value, untrimmed: "PASSWORD=a=b" gives "a=b". A line
    // without "=" gives a null string, not the fallback, because the name was found.
    return eq < 0 ? QString() : line.mid(eq + 1);
}

bool Database::hasParam(const QString &name) const
{
    return findParamLine(m_params, name) >= 0;
}

void Database::open()
{
    if (isConnected())
        return;

    const QString server = paramValue(QStringLiteral("SERVER NAME")).trimmed();
    if (server.isEmpty())
        throw EDatabaseError(ErrorKind::DatabaseConnection,
                             QStringLiteral("Unable to connect database '%1': no SERVER NAME given")
                                 .arg(m_databaseName));
    if (!QSqlDatabase::isDriverAvailable(m_driverName))
        throw EDatabaseError(ErrorKind::DatabaseConnection,
                             QStringLiteral("Database driver '%1' is not available").arg(m_driverName));
    const bool sqlite = m_driverName == kSqlite;
    const bool postgres = m_driverName == kPostgres;
    // SQLite would quietly create a new empty file; the host database must exist.
    if (sqlite && server != QLatin1String(":memory:") && !QFileInfo::exists(server))
        throw EDatabaseError(ErrorKind::DatabaseConnection,
                             QStringLiteral("Unable to open database file '%1'").arg(server));

    const QString name = nextConnectionName();
    QString failure;
    if (postgres) {
        // SERVER NAME is the server's address; the password never enters a message.
        sql::openServerConnection(server, name, paramValue(QStringLiteral("USER NAME")),
                                  paramValue(QStringLiteral("PASSWORD")));
    } else {
        // The handle lives only in this block. Qt wants no QSqlDatabase copies left when
        // removeDatabase() runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(m_driverName, name);
        db.setDatabaseName(server);
        db.setUserName(paramValue(QStringLiteral("USER NAME")));
        db.setPassword(paramValue(QStringLiteral("PASSWORD")));
        if (!db.open())
            failure = errorText(db.lastError());
    }
    if (!failure.isNull()) {
        QSqlDatabase::removeDatabase(name);
        throw EDatabaseError(ErrorKind::DatabaseConnection,
                             QStringLiteral("Unable to connect to '%1': %2").arg(server, failure));
    }
    if (sqlite || postgres) {
        try {
            // The engine has to be on the connection before execute() sends statements through it.
            // If installing fails, the half-made connection is closed and removed, and the
            // component stays closed.
            sql::OracleEngine::install(QSqlDatabase::database(name, false));
        } catch (...) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
    }

    // Set only once the login has fully succeeded, and before the signal and the handler, so a
    // handler that calls execute() finds the component connected and does not log in again.
    m_ownConnection = name;
    m_state = State::LoggedIn;
    Q_EMIT connectedChanged(true);
    // The login stays in place even when the handler fails.
    if (m_afterConnect)
        m_afterConnect(*this);
}

void Database::attach(quintptr handle)
{
    if (isConnected())
        throw EDatabaseError(QStringLiteral("Cannot attach database '%1': it is already connected")
                                 .arg(m_databaseName));
    const QString name = HostSession::connectionNameOf(handle);
    if (name.isEmpty() || !QSqlDatabase::database(name, false).isOpen())
        throw EDatabaseError(ErrorKind::DatabaseConnection, QStringLiteral("Invalid database handle"));
    m_handle = handle;
    m_state = State::Attached;
    Q_EMIT connectedChanged(true);
}

void Database::detach()
{
    if (m_state != State::Attached)
        return;
    // Queries are closed while the handle is still set, so connection() can still resolve the
    // host's connection for them.
    closeQueries();
    m_handle = 0;
    m_state = State::Closed;
    Q_EMIT connectedChanged(false);
}

void Database::close()
{
    closeQueries();
    switch (m_state) {
    case State::Closed:
        return;
    case State::Attached:
        m_handle = 0;   // the host's connection is the host's
        break;
    case State::LoggedIn:
        {
            // The inner block destroys this handle before removeDatabase() drops the connection's
            // name.
            QSqlDatabase db = QSqlDatabase::database(m_ownConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_ownConnection);
        m_ownConnection.clear();
        break;
    }
    m_state = State::Closed;
    Q_EMIT connectedChanged(false);
}

QSqlDatabase Database::connection() const
{
    switch (m_state) {
    case State::Closed:
        break;
    case State::LoggedIn:
        return QSqlDatabase::database(m_ownConnection, false);
    case State::Attached: {
        // The name is resolved from the handle on every call, so a host session that has ended is
        // noticed here and not at the next statement.
        const QString name = HostSession::connectionNameOf(m_handle);
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (name.isEmpty() || !db.isOpen())
            throw EDatabaseError(ErrorKind::DatabaseConnection, QStringLiteral("Invalid database handle"));
        return db;
    }
    }
    throw EDatabaseError(ErrorKind::DatabaseConnection,
                         QStringLiteral("Database '%1' is not connected").arg(m_databaseName));
}

QSqlQuery Database::execute(const QString &statement, const sql::Params &params)
{
    // This logs in only from the closed state. An attached component whose host session is gone
    // still counts as connected, so connection() throws and no login of its own is tried.
    if (!isConnected())
        open();
    const QSqlDatabase db = connection();

    sql::Params values;
    values.reserve(params.size());
    const bool server = db.driverName() == kPostgres;
    // The engine gets upper-case parameter names, so "id" arrives as "ID"; dates become stored
    // text unless the connection is PostgreSQL.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        values.insert(it.key().toUpper(), engineValue(it.value(), server));

    if (db.driverName() == kSqlite || db.driverName() == kPostgres)
        return sql::OracleEngine::execute(db, statement, values);

    // A real Oracle server takes the statement as written.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw EDatabaseError(errorText(query.lastError()));
    // Binds from the original params, not from values: names keep their case behind a colon and
    // dates stay dates for the driver.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!query.exec())
        throw EDatabaseError(errorText(query.lastError()));
    return query;
}

void Database::registerQuery(Query *query)
{
    // One entry per query, however often it registers.
    if (!m_queries.contains(query))
        m_queries.append(query);
}

void Database::unregisterQuery(Query *query)
{
    m_queries.removeAll(query);
}

void Database::closeQueries()
{
    // Closing a query unregisters it; work on a copy.
    const QList<Query *> open = m_queries;
    for (Query *query : open)
        query->close();
    m_queries.clear();
}

} // namespace karvo
