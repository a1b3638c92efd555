/*
 * Forwards both requests to DeploymentSettings, calling load() for each password request and
 * keeping no copy.
 */
#include "settings.h"

#include "platform/app/deploymentsettings.h"

namespace karvo::hostapp {

QString settingsFilePath()
{
    return DeploymentSettings::settingsFilePath();
}

QString rolePasswordSetting()
{
    return DeploymentSettings::load().rolePassword;
}

} // namespace karvo::hostapp
