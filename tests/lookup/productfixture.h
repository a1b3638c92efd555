#pragma once
// A host database with a small product table for the search dialogs, the
// alias "Data_Base" attached to it, and the application's exception handler
// recording what reaches it.

#include "common/hostfixture.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace lookuptest {

// Rows in table order; by name they are Apagador, Borracha, Caneta, Lapis.
//   1 Caneta B, 2 Apagador A, 3 Borracha B, 4 Lapis A
class ProductFixture {
public:
    ProductFixture()
    {
        QSqlQuery q(host.session->database());
        const QStringList statements = {
            QStringLiteral("CREATE TABLE PRODUTO(CODIGO INTEGER, NOME TEXT, GRUPO TEXT)"),
            QStringLiteral("INSERT INTO PRODUTO VALUES (1, 'Caneta', 'B'), (2, 'Apagador', 'A'), "
                           "(3, 'Borracha', 'B'), (4, 'Lapis', 'A')"),
        };
        for (const QString &s : statements) {
            if (!q.exec(s))
                qFatal("fixture statement failed: %s", qPrintable(q.lastError().text()));
        }
        dataBase = host.attachDataBase();
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            errors << (known ? known->message() : QString::fromUtf8(error.what()));
        });
    }
    ~ProductFixture() { karvo::app()->setOnException({}); }

    datatest::HostFixture host;
    std::unique_ptr<karvo::Database> dataBase;
    QStringList errors;   // what reached the application's exception handler
};

} // namespace lookuptest
