#pragma once
// The lookup dialogs' test database: a fresh embedded host database with the
// alias "Data_Base" attached to its session, and the application's exception
// handler recording what reaches it. ProductFixture adds a small product table
// for the search dialogs.

#include "common/hostfixture.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace lookuptest {

class LookupFixture {
public:
    LookupFixture()
    {
        dataBase = host.attachDataBase();
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            errors << (known ? known->message() : QString::fromUtf8(error.what()));
        });
    }
    ~LookupFixture() { karvo::app()->setOnException({}); }

    // Runs statements on the file itself (plain SQLite, outside the host's dialect).
    void execRaw(const QStringList &statements)
    {
        QSqlQuery q(host.session->database());
        for (const QString &s : statements) {
            if (!q.exec(s))
                qFatal("fixture statement failed: %s", qPrintable(q.lastError().text()));
        }
    }

    datatest::HostFixture host;
    std::unique_ptr<karvo::Database> dataBase;
    QStringList errors;   // what reached the application's exception handler
};

// Rows in table order; by name they are Apagador, Borracha, Caneta, Lapis.
//   1 Caneta B, 2 Apagador A, 3 Borracha B, 4 Lapis A
class ProductFixture : public LookupFixture {
public:
    ProductFixture()
    {
        // Names quoted in the host's upper case: the same table on either engine.
        execRaw({QStringLiteral("CREATE TABLE \"PRODUTO\"(\"CODIGO\" INTEGER, \"NOME\" TEXT, \"GRUPO\" TEXT)"),
                 QStringLiteral("INSERT INTO \"PRODUTO\" VALUES (1, 'Caneta', 'B'), (2, 'Apagador', 'A'), "
                                "(3, 'Borracha', 'B'), (4, 'Lapis', 'A')")});
        karvo::sql::OracleEngine::reloadCatalogue(host.session->database());
    }
};

} // namespace lookuptest
