#include "data/datamodule_library.h"

#include "platform/app/deploymentsettings.h"
#include "platform/app/application.h"
#include "platform/app/formats.h"
#include "platform/db/query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TDataModule_Library *DataModule_Library = nullptr;

namespace {

const QString kLocalizerFile = QStringLiteral("traducaodevexpress.ini");

// A number read from a parameter value; `fallback` when it is missing or not a number.
double numberOr(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (ok)
        return value;
    double local = 0;
    return karvo::tryStrToFloat(text.trimmed(), local) ? local : fallback;
}

} // namespace

TDataModule_Library::TDataModule_Library(QObject *owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("DataModule_Library"));

    Database1 = new karvo::Database(this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setDatabaseName(karvo::kDataBase);
    const karvo::DeploymentSettings settings = karvo::DeploymentSettings::load();
    Database1->setDriverName(settings.driver);
    Database1->setLoginPrompt(false);
    Database1->setParams(defaultParams(settings));
    Database1->setAfterConnect([this](karvo::Database &db) { Database1AfterConnect(&db); });

    siLangDispatcher_Main = new karvo::LanguageDispatcher(this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    karvo::LanguageDispatcher::setCurrent(siLangDispatcher_Main);

    karvo::Localizer::setCurrent(&cxLocalizer);

    // Like every creation handler, a failure here goes to the application's
    // exception handling and the module is created all the same.
    try {
        DataModuleCreate(this);
    } catch (...) {
        karvo::app()->handleCurrentException(this);
    }
}

TDataModule_Library::~TDataModule_Library()
{
    if (karvo::Localizer::current() == &cxLocalizer)
        karvo::Localizer::setCurrent(nullptr);
    if (karvo::LanguageDispatcher::current() == siLangDispatcher_Main)
        karvo::LanguageDispatcher::setCurrent(nullptr);
    // Closing detaches from a host session; it never closes the host's connection.
    Database1->close();
    if (DataModule_Library == this)
        DataModule_Library = nullptr;
}

QStringList TDataModule_Library::defaultParams(const karvo::DeploymentSettings &s)
{
    return {
        QStringLiteral("SERVER NAME=") + s.serverName,
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + s.userName,
        QStringLiteral("PASSWORD=") + s.password,
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

QString TDataModule_Library::hostProgramDirectory()
{
    // The process's executable, not the library: the host program's folder.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
    return QCoreApplication::applicationDirPath();
}

void TDataModule_Library::DataModuleCreate(QObject *)
{
    const QString path = QDir(hostProgramDirectory()).filePath(kLocalizerFile);
    if (!QFileInfo::exists(path))
        return;
    cxLocalizer.loadFromFile(path);
    // The language at position 1 (counting from 0); a file with one language uses it.
    const int count = int(cxLocalizer.languages().size());
    cxLocalizer.setLanguageIndex(count >= 2 ? 1 : (count == 1 ? 0 : -1));
    cxLocalizer.setActive(true);
}

void TDataModule_Library::Database1AfterConnect(QObject *)
{
    const karvo::DeploymentSettings settings = karvo::DeploymentSettings::load();
    {
        // The role password is a deployment setting; it is bound into the statement
        // text only here and never logged. Quotes are doubled so that the setting
        // cannot change what the statement does.
        karvo::Query q(karvo::kDataBase);
        QString password = settings.rolePassword;
        password.replace(u'"', QStringLiteral("\"\""));
        q.setSql({QStringLiteral("SET ROLE KARVO_USER IDENTIFIED BY \"") + password + u'"'});
        q.execSql();
    }
    {
        karvo::Query q(karvo::kDataBase);
        q.setSql({QStringLiteral("BEGIN KARVO.SET_NLS_PARAMETERS; END;")});
        q.execSql();
    }
    {
        karvo::Query q(karvo::kDataBase);
        q.setSql({QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(:empresa); END;")});
        q.paramByName(QStringLiteral("empresa"))
            .setAsFloat(numberOr(Database1->paramValue(QStringLiteral("DEFAULT COMPANY")), 1));
        q.execSql();
    }
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    karvo::Query q(karvo::kDataBase);
    q.setSql({QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(:empresa); END;")});
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    q.execSql();
}
