#pragma once
// The library's exception classes.
//
// Every failure that may reach a user is a karvo::Exception carrying the text
// to show. EAbort is the silent abort: it ends the current action without any
// message and is never handed to the application's exception hook.
//
// A failure of the platform's own machinery (the database engine, the report
// engine, a conversion) carries its kind: the text it holds is meant for
// support, and the user reads the wording of its kind in the session's
// language instead (usermessage.h). A failure of kind General carries a text
// meant for the user as it stands (the windows' own messages).

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace karvo {

enum class ErrorKind {
    General,            // the text is the message
    DatabaseStatement,  // the database refused or could not run a statement
    DatabaseConnection, // the database cannot be reached, opened or attached
    DatabaseBusy,       // the data is locked by another session
    InvalidValue,       // a value typed or passed is not a valid number or date
    ReportLayout,       // a report's layout names a pipeline, field or element it does not have
    ReportOutput,       // a report or export could not be printed or written to its file
    ProgramFault,       // the program itself went wrong (a window used against its definition,
                        // an exception of unknown type): nothing the user did
};

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message) : Exception(ErrorKind::General, message) {}
    // `components`: the names of the parts involved (report, pipeline, field,
    // query, file), in the order a developer would look for them.
    Exception(ErrorKind kind, const QString &message, const QStringList &components = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind),
          m_components(components) {}

    const QString &message() const noexcept { return m_message; }
    ErrorKind kind() const noexcept { return m_kind; }
    const QStringList &components() const noexcept { return m_components; }
    // Adds the name of a part the failure passed through (e.g. the query that
    // ran the statement); a name already listed or empty is not added again.
    void addComponent(const QString &name)
    {
        if (!name.isEmpty() && !m_components.contains(name))
            m_components << name;
    }

private:
    QString m_message;
    ErrorKind m_kind;
    QStringList m_components;
};

// The silent abort. Raise it with karvo::Abort().
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A failure reported by the database layer (Oracle-style text, e.g.
// "ORA-00942: table or view does not exist"). Without an explicit kind, the
// kind follows the first Oracle error code in the text: connection and lock
// codes, invalid numbers and dates, and application errors (ORA-20000 to
// ORA-20999, raised by the host's packages with a message for the user, so
// General); any other text is a failed statement.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const QString &message)
        : Exception(kindOfOracleCode(oracleCodeIn(message)), message) {}
    EDatabaseError(ErrorKind kind, const QString &message) : Exception(kind, message) {}

    // The number of the first "ORA-nnnnn" in the text; 0 when there is none.
    int oracleCode() const { return oracleCodeIn(message()); }

    static int oracleCodeIn(const QString &text)
    {
        for (qsizetype at = text.indexOf(QLatin1String("ORA-")); at >= 0;
             at = text.indexOf(QLatin1String("ORA-"), at + 4)) {
            const QString digits = text.mid(at + 4, 5);
            bool allDigits = digits.size() == 5;
            for (QChar c : digits)
                allDigits = allDigits && c >= u'0' && c <= u'9';
            if (allDigits)
                return digits.toInt();
        }
        return 0;
    }

    static ErrorKind kindOfOracleCode(int code)
    {
        if (code >= 20000 && code <= 20999)
            return ErrorKind::General;
        switch (code) {
        case 54:    // resource busy
        case 60:    // deadlock
            return ErrorKind::DatabaseBusy;
        case 1017:  // invalid user name or password
        case 3113:  // end-of-file on communication channel
        case 3114:  // not connected
        case 12154: // could not resolve the connect identifier
        case 12541: // no listener
            return ErrorKind::DatabaseConnection;
        case 1722:  // invalid number
        case 1830: case 1839: case 1840: case 1841: case 1843: case 1847:
        case 1849: case 1850: case 1851: case 1852: case 1858: case 1861:
        case 6502:  // numeric or value error
            return ErrorKind::InvalidValue;
        default:
            return ErrorKind::DatabaseStatement;
        }
    }
};

[[noreturn]] inline void Abort() { throw EAbort(); }

} // namespace karvo
