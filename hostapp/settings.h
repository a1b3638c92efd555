#pragma once
// Deployment settings of the host program: the same settings file and
// environment overrides as the library (karvo::DeploymentSettings).

#include <QString>

namespace karvo::hostapp {

// The settings file that is consulted (it may not exist).
QString settingsFilePath();

// The role password, or an empty text when no setting gives one.
QString rolePasswordSetting();

} // namespace karvo::hostapp
