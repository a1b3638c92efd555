/*
 * Gathers the database settings in layers: one INI file, then environment variables on top, then a
 * default driver. settingsFilePath settles on a single path, and load reads it only if the file
 * exists, so user and system files are never merged. Each call of load reads everything anew and
 * returns an independent value.
 */
#include "platform/app/deploymentsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace karvo {

namespace {

// For the path variables, unset and set to nothing count the same.
QString envValue(const char *name)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString();
}

} // namespace

QString DeploymentSettings::settingsFilePath()
{
    const QString explicitPath = envValue("KARVO_CONFIG");
    // An explicit path is returned without checking that it exists; if it does not, load reads no
    // file and does not fall back to the others.
    if (!explicitPath.isEmpty())
        return explicitPath;

    QString configHome = envValue("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    const QString user = configHome + QStringLiteral("/karvo/karvo-reports.conf");
    if (QFileInfo::exists(user))
        return user;
    return QStringLiteral("/etc/karvo/karvo-reports.conf");
}

DeploymentSettings DeploymentSettings::load()
{
    DeploymentSettings s;
    const QString path = settingsFilePath();
    if (QFileInfo::exists(path)) {
        QSettings file(path, QSettings::IniFormat);
        file.beginGroup(QStringLiteral("database"));
        s.driver = file.value(QStringLiteral("driver")).toString();
        s.serverName = file.value(QStringLiteral("server_name")).toString();
        s.userName = file.value(QStringLiteral("user_name")).toString();
        s.password = file.value(QStringLiteral("password")).toString();
        s.rolePassword = file.value(QStringLiteral("role_password")).toString();
        file.endGroup();
        s.sourceFile = path;
    }

    struct Override { const char *name; QString *target; };
    const Override overrides[] = {
        {"KARVO_DB_DRIVER", &s.driver},
        {"KARVO_SERVER_NAME", &s.serverName},
        {"KARVO_USER_NAME", &s.userName},
        {"KARVO_PASSWORD", &s.password},
        {"KARVO_ROLE_PASSWORD", &s.rolePassword},
    };
    for (const Override &o : overrides) {
        // A variable that is set but empty still replaces the value from the file, so an empty
        // KARVO_PASSWORD clears the password.
        if (qEnvironmentVariableIsSet(o.name))
            *o.target = qEnvironmentVariable(o.name);
    }
    // Comes after the overrides, so an empty KARVO_DB_DRIVER also ends up as QSQLITE.
    if (s.driver.isEmpty())
        s.driver = QStringLiteral("QSQLITE");
    return s;
}

} // namespace karvo
