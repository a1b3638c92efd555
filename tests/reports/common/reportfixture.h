#pragma once
// The by-state host database (reports/detalhamento_uf/bystatefixture.h) seen
// as the library sees the host: a host session on the same file with the alias
// "Data_Base" attached, the session's current company set, the shared search
// dialog created, and the message boxes and uncaught errors recorded.

#include "reports/detalhamento_uf/bystatefixture.h"

#include "data/datamodule_library.h"
#include "host/library.h"
#include "lookup/pesquisaglobal5/pesquisaglobal5.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/messages.h"
#include "platform/db/database.h"
#include "platform/db/hostsession.h"
#include "platform/forms/form.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

namespace reporttest {

class ReportFixture {
public:
    ReportFixture()
    {
        db.createReferenceRows();
        session = karvo::HostSession::open(db.path());
        exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(7); END;"));
        dataBase = std::make_unique<karvo::Database>(QStringLiteral("Data_Base"));
        dataBase->attach(session->handle());
        F_PesquisaGlobal5 = createPesquisaGlobal5(&owner);

        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            errors << (known ? known->message() : QString::fromUtf8(error.what()));
        });
        karvo::MessageService::setResponder([](const karvo::MessageRecord &) { return karvo::mrOk; });
    }

    ~ReportFixture()
    {
        karvo::MessageService::setResponder({});
        karvo::app()->setOnException({});
        delete F_PesquisaGlobal5;
        if (dataBase)
            dataBase->detach();
    }

    // The library's own start-up from here on (it brings its own "Data_Base",
    // attached to the same session), with the built-in report windows in the
    // launcher; stopLibrary() shuts it down again. Tests that use these link
    // karvo_host.
    void startLibrary()
    {
        dataBase->detach();
        dataBase.reset();
        karvo::startUp();
        DataModule_Library->Database1->attach(session->handle());
        karvo::restoreReportWindows();
    }
    void stopLibrary()
    {
        DataModule_Library->Database1->detach();
        karvo::shutDown();
    }

    // Runs one statement in the library's session (session tables included).
    QSqlQuery exec(const QString &sql, const karvo::sql::Params &params = {})
    {
        return karvo::sql::OracleEngine::execute(session->database(), sql, params);
    }

    // The numbers staged under a key, in staging order.
    QStringList staged(int chave = 1)
    {
        QSqlQuery q = exec(QStringLiteral("SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = :c"),
                           {{"C", chave}});
        QStringList out;
        while (q.next())
            out << bystatetest::Fixture::cell(q.value(0));
        return out;
    }

    // The text of the message boxes shown since the last call.
    static QStringList takeMessages()
    {
        QStringList out;
        for (const karvo::MessageRecord &r : karvo::MessageService::log())
            out << r.text;
        karvo::MessageService::clearLog();
        return out;
    }

    // After each test function: frees the windows the test made (listed in
    // `windows`) and forgets the errors and message boxes.
    void cleanUp()
    {
        for (const QPointer<karvo::Form> &w : std::as_const(windows))
            delete w.data();
        windows.clear();
        errors.clear();
        takeMessages();
    }

    bystatetest::Fixture db;
    QList<QPointer<karvo::Form>> windows;
    std::unique_ptr<karvo::HostSession> session;
    std::unique_ptr<karvo::Database> dataBase;
    QObject owner;
    QStringList errors;
};

// The text of a PDF (pdftotext), of one page (1-based) when `page` > 0, in its
// physical layout or in reading order; empty when it cannot be read.
inline QString pdfText(const QString &path, int page = 0, bool layout = true)
{
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace reporttest
