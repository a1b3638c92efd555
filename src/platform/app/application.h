#pragma once
// The library's application object.
//
// It owns the shared objects of the library (they are QObject children of it),
// routes every exception that escapes an event handler or a creation handler,
// and offers the small services the windows expect of the platform: processing
// the waiting messages and the wait cursors.

#include <QFont>
#include <QObject>
#include <exception>
#include <functional>

namespace karvo {

class Application : public QObject {
    Q_OBJECT
public:
    // Handler of every uncaught exception: the object whose handler failed and
    // the exception (a karvo::Exception or any std::exception).
    using ExceptionHandler = std::function<void(QObject *sender, const std::exception &error)>;

    static Application *instance();   // created on first use
    static void destroyInstance();    // frees the object and everything it owns

    void setOnException(ExceptionHandler handler);
    const ExceptionHandler &onException() const;

    // Routes one exception: EAbort is swallowed; with a handler installed it gets
    // the exception; otherwise a plain message box shows it (userMessage(): the
    // raw text, or the wording of a failure of the platform's machinery).
    // Exceptions raised by the handler itself are shown by the default routine.
    void handleException(QObject *sender, const std::exception &error);
    // Same for the current exception (call from a catch block).
    void handleCurrentException(QObject *sender);

    // "Process the waiting messages".
    void processMessages();

private:
    explicit Application(QObject *parent = nullptr);
    ExceptionHandler m_onException;
};

inline Application *app() { return Application::instance(); }

// Shows the hourglass for its lifetime; restores the previous cursor on
// destruction, also when an exception unwinds the scope.
class HourglassCursor {
public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor &) = delete;
    HourglassCursor &operator=(const HourglassCursor &) = delete;

private:
    bool m_set = false; // whether this guard pushed a cursor (needs a QGuiApplication)
};

// The database-wait cursor, same rules.
class SqlWaitCursor {
public:
    SqlWaitCursor();
    ~SqlWaitCursor();
    SqlWaitCursor(const SqlWaitCursor &) = delete;
    SqlWaitCursor &operator=(const SqlWaitCursor &) = delete;

private:
    bool m_set = false; // whether this guard pushed a cursor (needs a QGuiApplication)
};

// The one font of every window of the library and of the host program
// (Liberation Sans, metric-compatible with the Windows face the windows were
// laid out for, at their 8 points). Windows take it when they are created;
// message boxes when they are shown.
QFont uiFont();

} // namespace karvo
