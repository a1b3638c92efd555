#pragma once
// Opening a finished workbook for the user.
//
// openWithDesktop hands the file to the desktop's handler for its type;
// openWithOfficeSuite starts LibreOffice ("soffice", else "libreoffice") with
// the file as its one argument (an argument list, never a shell). The file goes
// as an absolute path, so that no name can read as an option of the program.
//
// Both go through the active Launcher, which tests replace with a double.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace karvo::office {

struct Launcher {
    // Opens a URL with the desktop's handler; false when none could be started.
    std::function<bool(const QUrl &url)> openUrl;
    // Starts a program detached with its arguments; false when it cannot start.
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
};

// The launcher of the platform (QDesktopServices, QProcess::startDetached).
Launcher systemLauncher();
// Installs a launcher (members left empty take the platform's); returns the
// previous one.
Launcher setLauncher(const Launcher &launcher);

// Throw karvo::Exception when the file cannot be handed over.
void openWithDesktop(const QString &file);
void openWithOfficeSuite(const QString &file);

} // namespace karvo::office
