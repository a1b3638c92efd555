#pragma once
// The host's side of a library run: open the host database as the host does,
// leave the hand-over rows in the session, load libkarvo_reports.so and hand the
// session over (DBSync); at the end LibExit and unload.
//
//   QApplication app(argc, argv);          // before, and outliving, the loader
//   LoaderOptions o;
//   o.databasePath = "/tmp/host.sqlite";
//   LoadedLibrary lib(o);                  // DBSync has run
//   auto fn = lib.function<void (*)(int32_t, uint8_t)>("Ex_F_Rel_Apuracao_ICMS");
//   fn(0, 1);
//   lib.libExit();                         // or let the destructor do it
//
// The session is the program's own connection (karvo::HostSession::open); the
// library reaches it through the handle. The hand-over rows (session table
// karvo.karvo_session, n_value 1, 2, 3 ...):
//   *BDE*SERVER NAME      the database file
//   *BDE*USER NAME        the database user of the file (SYS.SETTINGS)
//   *BDE*LANGUAGE         1 Portuguese, 2 Spanish, 3 English
//   *BDE*DEFAULT COMPANY  the company made current in the session
// No password is ever handed over.

#include "platform/db/hostsession.h"

#include <QString>
#include <memory>

namespace karvo::hostapp {

struct LoaderOptions {
    QString databasePath;   // the embedded host database (must exist)
    QString libraryPath;    // empty: defaultLibraryPath()
    double company = 1;     // made current with KARVO.PKG_KARVO.SET_EMPRESA
    int language = 1;
};

// libkarvo_reports.so in the folder of the running executable.
QString defaultLibraryPath();

// The host's session as LoadedLibrary opens it before the hand-over: the
// database opened and checked, the company made current, the hand-over rows
// written. Throws karvo::Exception with a message naming what could not be
// opened. (A caller that runs the library's code linked in, such as a bench,
// hands it over itself: karvo::DBSync(session->handle()).)
std::unique_ptr<karvo::HostSession> openHostSession(const LoaderOptions &options);

class LoadedLibrary {
public:
    // Opens the database, makes the company current, writes the hand-over
    // rows, loads the library, resolves DBSync and LibExit and calls DBSync.
    // Needs a QApplication. Throws karvo::Exception with a message naming what
    // could not be opened; whatever was already done is undone.
    explicit LoadedLibrary(const LoaderOptions &options);
    // LibExit (unless libExit() ran), closes the session, unloads the library.
    ~LoadedLibrary();

    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    // An export of the library by name; throws karvo::Exception when missing.
    void *symbol(const char *name) const;
    template <class Fn> Fn function(const char *name) const { return reinterpret_cast<Fn>(symbol(name)); }

    karvo::HostSession &session() const { return *m_session; }
    QString libraryPath() const { return m_libraryPath; }

    // Calls LibExit once; later calls do nothing. The session stays open.
    void libExit();
    // LibExit, then closes the session and unloads the library (the session
    // is not usable afterwards; the destructor does the same).
    void unload();

private:
    std::unique_ptr<karvo::HostSession> m_session;
    QString m_libraryPath;
    void *m_handle = nullptr;
    bool m_exited = false;
};

} // namespace karvo::hostapp
