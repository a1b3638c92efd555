#pragma once
// Deployment settings of the library: the database driver, the data module's
// own login parameters and the database role password.
//
// They are read from one settings file and may be overridden by the
// environment. Nothing here has a built-in value; the passwords are never
// logged or shown.
//
// File: $KARVO_CONFIG if set, else $XDG_CONFIG_HOME/karvo/karvo-reports.conf
// (~/.config/...), else /etc/karvo/karvo-reports.conf. INI format:
//
//   [database]
//   driver=QSQLITE            ; QOCI and other Qt drivers where a site has them
//   server_name=/srv/karvo/host.db   ; Oracle service name, or the embedded database file
//   user_name=KARVO
//   password=...
//   role_password=...
//
// Environment overrides: KARVO_DB_DRIVER, KARVO_SERVER_NAME, KARVO_USER_NAME,
// KARVO_PASSWORD, KARVO_ROLE_PASSWORD.

#include <QString>

namespace karvo {

struct DeploymentSettings {
    QString driver;        // "QSQLITE" when nothing is set
    QString serverName;
    QString userName;
    QString password;
    QString rolePassword;
    QString sourceFile;    // the settings file read, empty when none was found

    static QString settingsFilePath();
    static DeploymentSettings load();
};

} // namespace karvo
