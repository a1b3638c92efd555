#pragma once
// Start-up and shutdown of the library, and the launcher of the report windows.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace karvo {

class Form;

// The shared objects, in the order in which they are created and freed.
QStringList sharedObjectNames();

// Creates the shared objects (owned by the application object) and sets the
// short date format. Runs once; later calls do nothing until shutDown().
// Needs a QApplication.
void startUp();
// The shared object of that component name while it exists, else null.
QObject *sharedObject(const QString &name);
bool isStartedUp();

// LibExit: for each shared object in creation order, clears its library-wide
// reference and frees it. Report windows still open are left alone.
void shutDown();

// The five window exports and the functions that create their windows. The
// host knows its report windows (reportwindows.cpp); an export without a
// window in this build has no creator. Tests may replace a creator with
// registerReportWindow and put the built-in ones back with restoreReportWindows.
using ReportWindowCreator = std::function<Form *(QObject *owner)>;
void registerReportWindow(const QString &exportName, ReportWindowCreator creator);
void restoreReportWindows();
QStringList reportExportNames();     // the five export names, in menu order
bool isReportWindowAvailable(const QString &exportName);

// Creates the window of an export, owned by `owner`, without showing it (the
// library is started up first). Throws karvo::Exception for an unknown export
// and for one whose window is not part of this build.
Form *createReportWindow(const QString &exportName, QObject *owner);

// Creates the window of an export (owned by the application object) and shows
// it through ShowReportWindow. Throws karvo::Exception for an export whose
// window is not part of this build.
void launchReportWindow(const QString &exportName, bool modal);

// Shows a new report window. Modal: refuses (with a warning) when the server and
// local clocks differ by more than 0.125 day, otherwise shows it modally; then
// frees it either way. Modeless: shows it and returns; closing it only hides it.
void ShowReportWindow(Form *window, bool modal);

// The local clock read by ShowReportWindow (replaceable for tests; an empty
// function restores the system clock).
void setLocalClock(std::function<QDateTime()> clock);

} // namespace karvo
