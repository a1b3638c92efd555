#pragma once
// The library's one container of shared non-visual components: the database
// component every query reaches through the alias "Data_Base", the language
// dispatcher the windows' translators link to, and the localizer of the
// control texts. One instance, created at load and freed at LibExit.

#include "data/localizer.h"
#include "platform/app/deploymentsettings.h"
#include "platform/app/language.h"
#include "platform/db/database.h"

#include <QObject>

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject *owner = nullptr);
    ~TDataModule_Library() override;

    karvo::Database *Database1 = nullptr;
    karvo::LanguageDispatcher *siLangDispatcher_Main = nullptr;
    karvo::Localizer cxLocalizer;

    // Makes `codigo_empresa` the session's current company.
    void SetEmpresa(double codigo_empresa);

    // The default parameter list of Database1, the deployment settings filled in.
    static QStringList defaultParams(const karvo::DeploymentSettings &settings);

    // Creation handler: loads the localizer file found beside the host program.
    void DataModuleCreate(QObject *Sender);
    // Runs after Database1 has logged in by itself.
    void Database1AfterConnect(QObject *Sender);

    // Directory searched for the localizer file (the host executable's).
    static QString hostProgramDirectory();
};

// The library-wide reference (set while the module exists).
extern TDataModule_Library *DataModule_Library;
