/*
 * Holds the shared application object, decides what becomes of an exception handed to it, and
 * shows wait cursors for the length of a scope. handleCurrentException recovers the exception
 * being caught and passes it to handleException, which drops aborts, prefers the installed handler
 * and otherwise shows a message box. Each cursor guard pushes one override cursor and pops it on
 * destruction, so guards can be nested.
 */
#include "application.h"

#include "exception.h"
#include "messages.h"
#include "usermessage.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

namespace karvo {

namespace {

QPointer<Application> &theInstance()
{
    // QPointer becomes null when the object is deleted, so instance() creates a new one after
    // destroyInstance(), and a second destroyInstance() deletes null, which does nothing.
    static QPointer<Application> instance;
    return instance;
}

// The platform's default display of an exception: the plain box, with the
// user's wording of a failure of the platform's machinery, else the raw text.
void showDefault(const std::exception &error)
{
    showMessage(userMessage(error));
}

// Override cursors need a QGuiApplication; a program with only a QCoreApplication, or with none,
// gets no cursor.
bool canSetCursor()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

Application::Application(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Application"));
}

Application *Application::instance()
{
    QPointer<Application> &instance = theInstance();
    if (!instance)
        instance = new Application;
    return instance.data();
}

void Application::destroyInstance()
{
    delete theInstance().data();
}

void Application::setOnException(ExceptionHandler handler) { m_onException = std::move(handler); }

const Application::ExceptionHandler &Application::onException() const { return m_onException; }

void Application::handleException(QObject *sender, const std::exception &error)
{
    // Tested first because EAbort is itself a karvo::Exception and would otherwise reach the
    // handler or the message box.
    if (dynamic_cast<const EAbort *>(&error))
        return;
    if (!m_onException) {
        showDefault(error);
        return;
    }
    // The handler may be replaced while it runs; keep the one being called alive.
    const ExceptionHandler handler = m_onException;
    // A failure inside the handler goes to the default display and not back through
    // handleException, which would call the same handler again and could recurse without end.
    try {
        handler(sender, error);
    } catch (const EAbort &) {
    } catch (const std::exception &failure) {
        showDefault(failure);
    } catch (...) {
        showMessage(userMessage(Exception(ErrorKind::ProgramFault, QStringLiteral("Unknown exception in the exception handler"))));
    }
}

void Application::handleCurrentException(QObject *sender)
{
    // A bare throw with no exception in flight would terminate the program.
    if (!std::current_exception())
        return;
    try {
        // Rethrowing recovers the type of the exception; one not derived from std::exception is
        // replaced by a ProgramFault.
        throw;
    } catch (const std::exception &error) {
        handleException(sender, error);
    } catch (...) {
        handleException(sender, Exception(ErrorKind::ProgramFault, QStringLiteral("Unknown exception")));
    }
}

void Application::processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// --- cursors ----------------------------------------------------------------

HourglassCursor::HourglassCursor() : m_set(canSetCursor())
{
    if (m_set)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

HourglassCursor::~HourglassCursor()
{
    // m_set pairs this pop with the push made in the constructor. The application object is
    // checked again because it may have gone in the meantime.
    if (m_set && canSetCursor())
        QGuiApplication::restoreOverrideCursor();
}

SqlWaitCursor::SqlWaitCursor() : m_set(canSetCursor())
{
    if (m_set)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

SqlWaitCursor::~SqlWaitCursor()
{
    // Inside an HourglassCursor this pop uncovers the hourglass again, not the normal cursor.
    if (m_set && canSetCursor())
        QGuiApplication::restoreOverrideCursor();
}

QFont uiFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPointSize(8);
    return font;
}

} // namespace karvo
