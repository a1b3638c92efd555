/*
 * Opens files by calling two replaceable functions held in one process-wide Launcher. Both open
 * functions turn the file into an absolute path, call the active launcher and throw when it
 * reports failure.
 */
#include "platform/office/launcher.h"

#include "platform/app/exception.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace karvo::office {

namespace {

Launcher &active()
{
    // Built from systemLauncher() on first use; returning a reference lets setLauncher change it
    // in place.
    static Launcher launcher = systemLauncher();
    return launcher;
}

} // namespace

Launcher systemLauncher()
{
    Launcher l;
    l.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    l.startProgram = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return l;
}

Launcher setLauncher(const Launcher &launcher)
{
    // Copied before the assignments below, so the caller can pass it back later to restore the
    // earlier state.
    const Launcher previous = active();
    const Launcher system = systemLauncher();
    // Calling an empty std::function would throw std::bad_function_call, so a missing member falls
    // back to the platform's.
    active().openUrl = launcher.openUrl ? launcher.openUrl : system.openUrl;
    active().startProgram = launcher.startProgram ? launcher.startProgram : system.startProgram;
    return previous;
}

void openWithDesktop(const QString &file)
{
    if (!active().openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())))
        throw Exception(QStringLiteral("The desktop cannot open \"%1\".").arg(file));
}

void openWithOfficeSuite(const QString &file)
{
    const QStringList arguments{QFileInfo(file).absoluteFilePath()};
    // The first program that starts ends the loop; the exception is reached only after both names
    // fail.
    for (const QString &program : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        if (active().startProgram(program, arguments))
            return;
    }
    throw Exception(QStringLiteral("LibreOffice cannot be started to open \"%1\".").arg(file));
}

} // namespace karvo::office
