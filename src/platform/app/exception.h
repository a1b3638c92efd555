#pragma once
// The library's exception classes.
//
// Every failure that may reach a user is a karvo::Exception carrying the text
// to show. EAbort is the silent abort: it ends the current action without any
// message and is never handed to the application's exception hook.

#include <QString>
#include <stdexcept>

namespace karvo {

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The silent abort. Raise it with karvo::Abort().
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A failure reported by the database layer (Oracle-style text, e.g.
// "ORA-00942: table or view does not exist").
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] inline void Abort() { throw EAbort(); }

} // namespace karvo
