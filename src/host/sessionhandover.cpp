#include "host/sessionhandover.h"

#include "data/datamodule_library.h"
#include "errors/erro.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/db/query.h"


namespace karvo {

namespace {

std::function<void()> g_installer;

karvo::Database &dataBase()
{
    karvo::Database *db = karvo::Database::byName(karvo::kDataBase);
    if (!db)
        throw Exception(ErrorKind::ProgramFault,
                        sessionText("O alias de banco de dados \"Data_Base\" não está disponível.",
                                    "El alias de base de datos \"Data_Base\" no está disponible.",
                                    "Database alias \"Data_Base\" is not available."));
    return *db;
}

int languageFrom(const karvo::Database &db)
{
    bool ok = false;
    const int value = db.paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    return ok ? value : 1;
}

} // namespace

void setUncaughtExceptionInstaller(std::function<void()> installer)
{
    g_installer = std::move(installer);
}

QString TakeSessionParameters()
{
    karvo::Query q(karvo::kDataBase);
    q.setSql({QStringLiteral("select * from karvo.karvo_session where name like '*BDE*%' order by n_value")});
    q.open();
    QStringList lines;
    for (q.first(); !q.eof(); q.next()) {
        QString name = q.fieldByName(QStringLiteral("name")).asString();
        name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        const QString value = q.fieldByName(QStringLiteral("c_value")).asString();
        lines << name + u'=' + value;
    }
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");

    q.setSql({QStringLiteral("delete karvo.karvo_session where name like '*BDE*%'")});
    q.execSql();
    return text;
}

void DBSync(quintptr handle)
{
    // 1. A library has no window handle of its own at load; Qt needs none.
    // 2. Uncaught exceptions go to the message window from now on.
    if (g_installer)
        g_installer();
    else
        installErrorTranslation();

    karvo::Database &db = dataBase();
    // 3. Close every query of the component, then the component.
    db.close();
    // 4. Join the host's session (no login, no connect handler).
    db.attach(handle);
    // 5.
    const QString parameters = TakeSessionParameters();
    // 6.-8. The parameter list can only change while not connected.
    db.detach();
    QStringList lines = parameters.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    db.setParams(lines);
    db.attach(handle);
    // 9.
    if (DataModule_Library && DataModule_Library->siLangDispatcher_Main)
    {
        karvo::LanguageDispatcher *dispatcher = DataModule_Library->siLangDispatcher_Main;
        if (!dispatcher->setActiveLanguage(languageFrom(db)))
            dispatcher->setActiveLanguage(1);
    }
}

} // namespace karvo
