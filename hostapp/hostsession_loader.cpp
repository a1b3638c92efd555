/*
 * Opens the host database, prepares its session, and loads the report library with that session
 * handed to it. The session comes first because DBSync needs its handle, and the company and the
 * hand-over rows are in place before the library sees the connection. Shutting down has a fixed
 * order too: LibExit, then closing the connection, then dlclose. A step that fails while opening
 * or loading throws an Exception with a readable message, and whatever was already open is
 * released.
 */
#include "hostsession_loader.h"
#include "hosttexts.h"

#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/db/pgconnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <cstdint>
#include <dlfcn.h>

namespace karvo::hostapp {

namespace {

using DBSyncFn = void (*)(int32_t, intptr_t, int32_t);
using LibExitFn = void (*)();

// Falls back to KARVO both when the setting has no row and when its value is empty.
QString databaseUser(const karvo::HostSession &session)
{
    QSqlQuery q = sql::OracleEngine::execute(
        session.database(), QStringLiteral("SELECT VALUE FROM SYS.SETTINGS WHERE NAME = 'DATABASE_USER'"));
    const QString user = q.next() ? q.value(0).toString() : QString();
    return user.isEmpty() ? QStringLiteral("KARVO") : user;
}

void writeHandOverRows(const karvo::HostSession &session, const LoaderOptions &options)
{
    // A server is named by its display address and a file by its absolute path, which holds
    // whatever the working directory is. The precision of 15 keeps a large company code in full,
    // where the default of 6 would turn 2147483647 into 2.14748e+09.
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("*BDE*SERVER NAME"), sql::isServerAddress(options.databasePath)
                                                 ? sql::displayAddress(options.databasePath)
                                                 : QFileInfo(options.databasePath).absoluteFilePath()},
        {QStringLiteral("*BDE*USER NAME"), databaseUser(session)},
        {QStringLiteral("*BDE*LANGUAGE"), QString::number(options.language)},
        {QStringLiteral("*BDE*DEFAULT COMPANY"), QString::number(options.company, 'g', 15)},
    };
    int order = 0;
    // The third column numbers the rows from 1 to 4 in the order of the list.
    for (const auto &[name, value] : rows)
        sql::OracleEngine::execute(
            session.database(),
            QStringLiteral("INSERT INTO karvo.karvo_session (name, c_value, n_value) VALUES (:n, :v, :o)"),
            {{QStringLiteral("N"), name}, {QStringLiteral("V"), value}, {QStringLiteral("O"), ++order}});
}

} // namespace

// Returns a session that is ready for the library, or throws. On a throw the unique_ptr closes a
// session that was already open.
std::unique_ptr<karvo::HostSession> openHostSession(const LoaderOptions &options)
{
    if (options.databasePath.isEmpty())
        throw Exception(hostText("nenhum banco de dados do host foi informado"));
    // A file, or the address of a database on a PostgreSQL server (named in
    // messages without its password).
    const bool server = sql::isServerAddress(options.databasePath);
    const QString path = server ? sql::displayAddress(options.databasePath) : options.databasePath;
    // A mistyped file name is refused here, before anything tries to open it; a server address has
    // no file to test.
    if (!server && !QFileInfo(path).isFile())
        throw Exception(hostText("não é possível abrir o banco de dados do host %1: o arquivo não existe").arg(path));
    std::unique_ptr<karvo::HostSession> session;
    try {
        session = karvo::HostSession::open(options.databasePath);
    } catch (const Exception &e) {
        throw Exception(hostText("não é possível abrir o banco de dados do host %1: %2").arg(path, e.message()));
    }
    try {
        // A database error keeps its own message, while another failure of this check is reported
        // as the file not being a host database.
        hostdb::checkHostDatabase(session->database(), path);
    } catch (const EDatabaseError &e) {
        throw Exception(hostText("não é possível abrir o banco de dados do host %1: %2").arg(path, e.message()));
    } catch (const Exception &) {
        throw Exception(hostText("não é possível abrir o banco de dados do host %1: não é um banco de dados do host").arg(path));
    }
    try {
        sql::OracleEngine::execute(session->database(), QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(:e); END;"),
                                   {{QStringLiteral("E"), options.company}});
        writeHandOverRows(*session, options);
    } catch (const Exception &e) {
        throw Exception(hostText("não é possível iniciar a sessão do host em %1: %2").arg(path, e.message()));
    }
    return session;
}

// Needs the application object to exist, since Qt derives the program's directory from it.
QString defaultLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkarvo_reports.so"));
}

LoadedLibrary::LoadedLibrary(const LoaderOptions &options)
{
    m_session = openHostSession(options);

    m_libraryPath = options.libraryPath.isEmpty() ? defaultLibraryPath() : options.libraryPath;
    if (!QFileInfo(m_libraryPath).isFile())
        throw Exception(hostText("não é possível carregar a biblioteca de relatórios %1: o arquivo não existe").arg(m_libraryPath));
    // Clears an older error, so that the text read after dlopen belongs to this load.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a report. RTLD_LOCAL
    // keeps the library's symbols from serving other libraries loaded later.
    m_handle = dlopen(QFile::encodeName(m_libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *why = dlerror();
        throw Exception(hostText("não é possível carregar a biblioteca de relatórios %1: %2")
                            .arg(m_libraryPath, QString::fromLocal8Bit(why ? why : "unknown error")));
    }
    try {
        auto dbSync = function<DBSyncFn>("DBSync");
        // Only the check matters, not the address: libExit passes over a missing export in
        // silence, so its absence has to be noticed here.
        symbol("LibExit");
        try {
            dbSync(0, static_cast<intptr_t>(m_session->handle()), 0);
        } catch (const std::exception &e) {
            // The library's exception classes are its own: std::exception is the common ground.
            throw Exception(hostText("DBSync falhou: %1").arg(QString::fromUtf8(e.what())));
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the shutdown is done by hand
        // before the exception goes on.
        libExit();
        unload();
        throw;
    }
}

LoadedLibrary::~LoadedLibrary()
{
    libExit();
    unload();
}

void LoadedLibrary::unload()
{
    // The library's copy of the SQL engine registers its functions on the
    // session's connection, with a clean-up that SQLite calls when the
    // connection closes: the connection must close while that code is loaded.
    libExit();
    m_session.reset();
    if (m_handle)
        dlclose(m_handle);
    // With the handle cleared, a second unload closes nothing and libExit returns at once.
    m_handle = nullptr;
}

// The result is never null: a missing export and a library that is not loaded both throw.
void *LoadedLibrary::symbol(const char *name) const
{
    void *address = m_handle ? dlsym(m_handle, name) : nullptr;
    if (!address)
        throw Exception(hostText("a biblioteca de relatórios %1 não tem a exportação %2")
                            .arg(m_libraryPath, QString::fromLatin1(name)));
    return address;
}

// May be called repeatedly, as the commands, unload and the destructor all do; LibExit itself runs
// at most once.
void LoadedLibrary::libExit()
{
    if (m_exited || !m_handle)
        return;
    // Set before the call, so that a LibExit that throws is not tried again.
    m_exited = true;
    // Looks the export up directly because symbol() throws when it is missing, and this also runs
    // inside the destructor, where an exception would end the program.
    if (auto exit = reinterpret_cast<LibExitFn>(dlsym(m_handle, "LibExit"))) {
        try {
            exit();
        } catch (...) {
            // Nothing more can be done for a library that fails to shut down.
        }
    }
}

} // namespace karvo::hostapp
