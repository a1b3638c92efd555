#pragma once
// The host's side of a shared database session.
//
// The host program logs in once and hands its session to the library as a
// pointer-sized handle. In this port the handle is the address of a registered
// HostSession: an object that names one open QSqlDatabase connection of this
// process. Handles are only ever looked up in the registry, never dereferenced
// blindly, so a stale or made-up value is refused instead of crashing.

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace karvo {

class HostSession {
public:
    // Opens a connection on the embedded host database file `path` (QSQLITE),
    // or on a PostgreSQL server when `path` is a server address (QPSQL),
    // installs the host-dialect engine on it and registers the session.
    // The file must exist. Throws karvo::EDatabaseError.
    static std::unique_ptr<HostSession> open(const QString &path);

    // Registers an already open connection (by its QSqlDatabase connection name).
    // The caller keeps the connection; the session never closes it. For QSQLITE
    // connections the caller must have installed the engine on it.
    explicit HostSession(const QString &connectionName);

    // Unregisters the session; closes the connection when open() made it.
    ~HostSession();

    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    // The handle to pass to Database::attach().
    quintptr handle() const { return reinterpret_cast<quintptr>(this); }
    QString connectionName() const { return m_connectionName; }
    QSqlDatabase database() const;

    // The registered session behind a handle, or nullptr (sessions of this
    // copy of the code only).
    static HostSession *fromHandle(quintptr handle);
    // The connection name behind a handle registered anywhere in the process
    // (by the host program or by the library), empty when there is none.
    static QString connectionNameOf(quintptr handle);

private:
    HostSession(const QString &connectionName, bool ownsConnection);

    QString m_connectionName;
    bool m_ownsConnection = false;
};

} // namespace karvo
