#pragma once
// The database component: the one object through which queries reach a
// database session, found by its alias (DatabaseName) without regard to case.
//
// It becomes connected in one of two ways:
// - attach(handle): it joins a session the host already has open (see
//   HostSession); no login happens and the AfterConnect handler does not run;
//   closing or detaching never closes the host's connection;
// - open(): it logs in by itself with its parameter list (a QStringList of
//   name=value lines) and then runs its AfterConnect handler. A query opened
//   while the component is neither connected nor attached does this first.
//
// On QSQLITE connections every statement runs through the host-dialect engine
// (karvo::sql::OracleEngine); other drivers (QOCI) get the statement as it is.

#include "platform/db/engine/oracleengine.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>

namespace karvo {

class Query;

class Database : public QObject {
    Q_OBJECT
public:
    using AfterConnectHandler = std::function<void(Database &)>;

    explicit Database(QObject *parent = nullptr);
    // Throws karvo::EDatabaseError when another component already uses the alias.
    explicit Database(const QString &databaseName, QObject *parent = nullptr);
    // Closes the queries and the component (an attached host session survives).
    ~Database() override;

    // The component registered under an alias (case-insensitive), or nullptr.
    static Database *byName(const QString &alias);

    // Alias. Changing it re-registers the component; refused while connected
    // and when another component already has the alias.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &alias);

    // Qt driver used when the component logs in by itself (default "QSQLITE").
    QString driverName() const { return m_driverName; }
    void setDriverName(const QString &driver);

    // Kept for the form definitions; there is never an interactive login.
    bool loginPrompt() const { return m_loginPrompt; }
    void setLoginPrompt(bool on) { m_loginPrompt = on; }

    // Parameter list, one "name=value" line each. Can only be replaced while
    // the component is not connected (like the platform it stands in for).
    QStringList params() const { return m_params; }
    void setParams(const QStringList &lines);
    // Value of the first line whose name equals `name` without regard to case
    // (names and values are taken as written, the name trimmed); `fallback`
    // when no line has that name.
    QString paramValue(const QString &name, const QString &fallback = QString()) const;
    bool hasParam(const QString &name) const;

    // Called right after the component has logged in by itself. An exception
    // from it propagates to whatever caused the login; the login stays.
    void setAfterConnect(AfterConnectHandler handler) { m_afterConnect = std::move(handler); }

    bool isConnected() const { return m_state != State::Closed; }
    bool isAttached() const { return m_state == State::Attached; }
    // The attached host handle, 0 when not attached.
    quintptr handle() const { return m_handle; }

    // Logs in by itself unless already connected (see the class comment).
    // "SERVER NAME" is the database (for QSQLITE the file path, which must
    // exist); "USER NAME" and "PASSWORD" go to the driver.
    void open();
    // Becomes connected to a registered host session. Refused with
    // EDatabaseError when connected already or when the handle names no
    // registered open connection.
    void attach(quintptr handle);
    // Leaves the host session (closing this component's queries); the host's
    // connection stays open. Nothing happens when not attached.
    void detach();
    // Closes every query opened on this component, then the component; its own
    // login is closed, an attached host connection is only left.
    void close();

    // The connection in use; throws EDatabaseError when not connected or when
    // the attached host session has gone away.
    QSqlDatabase connection() const;

    // Runs one host-dialect statement on this component's connection, logging
    // in first when needed. Returns an active query. Throws EDatabaseError.
    QSqlQuery execute(const QString &statement, const sql::Params &params = {});

    // Queries currently open on this component.
    QList<Query *> queries() const { return m_queries; }

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    friend class Query;
    enum class State { Closed, LoggedIn, Attached };

    void registerQuery(Query *query);
    void unregisterQuery(Query *query);
    void closeQueries();
    void requireClosed(const char *what) const;

    QString m_databaseName;
    QString m_driverName = QStringLiteral("QSQLITE");
    bool m_loginPrompt = false;
    QStringList m_params;
    AfterConnectHandler m_afterConnect;

    State m_state = State::Closed;
    quintptr m_handle = 0;
    QString m_ownConnection;   // connection name of our own login
    QList<Query *> m_queries;
};

} // namespace karvo
