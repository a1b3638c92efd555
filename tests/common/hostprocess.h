#pragma once
// karvo-host run as a process by the end-to-end tests: its environment (no
// display, so the command chooses the offscreen platform itself; no deployment
// settings; the locale, the document time and the signing PIN only as given)
// and its exit code and output.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace hostprocess {

struct Result {
    int exitCode = -1;   // -1: crashed or did not finish
    QString out;
    QString err;
};

inline QProcessEnvironment environment(const QString &sourceDateEpoch = QString(), const QString &pin = QString(),
                                       const QString &locale = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
    if (!sourceDateEpoch.isEmpty())
        env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), sourceDateEpoch);
    env.remove(QStringLiteral("KARVO_SIGN_PIN"));
    if (!pin.isEmpty())
        env.insert(QStringLiteral("KARVO_SIGN_PIN"), pin);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("KARVO_CONFIG"), QStringLiteral("/nonexistent/karvo-reports.conf"));
    // karvo-host's own language follows LC_ALL: Portuguese under C.UTF-8.
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

// `program` with `args` in `workingDirectory`, waiting at most `timeoutMs`.
inline Result run(const QString &program, const QStringList &args, const QString &workingDirectory,
                  const QProcessEnvironment &env, int timeoutMs = 600000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingDirectory);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace hostprocess
