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

#include <QObject>
#include <QStringList>

namespace reporttest {

class ReportFixture {
public:
    ReportFixture()
    {
        db.createReferenceRows();
        session = karvo::HostSession::open(db.session().db().databaseName());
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

    bystatetest::Fixture db;
    std::unique_ptr<karvo::HostSession> session;
    std::unique_ptr<karvo::Database> dataBase;
    QObject owner;
    QStringList errors;
};

} // namespace reporttest
