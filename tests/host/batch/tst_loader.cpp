// The host side of a library run (hostapp/hostsession_loader): what the
// library finds in the session when DBSync runs, and loading and unloading the
// built library.

#include "hostsession_loader.h"

#include "common/servertest.h"
#include "common/testpaths.h"
#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/db/pgconnection.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using karvo::hostapp::LoadedLibrary;
using karvo::hostapp::LoaderOptions;

namespace {
const QString kRolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");
const QString kAddressPassword = QStringLiteral("ADDRESSPASSWORD4242");
}

class TestLoader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KARVO_CONFIG", "/nonexistent/karvo-reports.conf");
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = kRolePassword;
        opts.userName = QStringLiteral("fiscal");
        if (servertest::onServer()) {
            // The address carries a password (the test cluster trusts local
            // logins and ignores it): it must reach neither the library nor
            // a message.
            const QString address = servertest::newServerDatabase();
            karvo::hostdb::createServerDatabase(address, opts, 1, 1);
            m_db = address;
            m_db.replace(QStringLiteral("postgresql://karvo@"), QStringLiteral("postgresql://karvo:%1@").arg(kAddressPassword));
            QVERIFY(m_db.contains(kAddressPassword));
        } else {
            m_db = m_dir.filePath(QStringLiteral("host.sqlite"));
            karvo::hostdb::createDatabase(m_db, opts);
            karvo::hostdb::generateDemo(m_db, 1, 0);
        }
    }

    // The database as the hand-over names it: the file's absolute path, or
    // the server's address without its password.
    QString serverName() const
    {
        return servertest::onServer() ? karvo::sql::displayAddress(m_db) : QFileInfo(m_db).absoluteFilePath();
    }

    void handOver_data()
    {
        QTest::addColumn<double>("company");
        QTest::addColumn<int>("language");
        QTest::newRow("defaults") << 1.0 << 1;
        QTest::newRow("company 2 in English") << 2.0 << 3;
    }

    void handOver()
    {
        QFETCH(double, company);
        QFETCH(int, language);
        LoaderOptions options;
        options.databasePath = m_db;
        options.libraryPath = testpaths::besideProgram(KARVO_FAKE_LIBRARY);
        options.company = company;
        options.language = language;

        LoadedLibrary library(options);
        const QString seen = QString::fromUtf8(library.function<const char *(*)()>("FakeHandOver")());
        const QString expected = QStringLiteral("*BDE*SERVER NAME=%1|1\n*BDE*USER NAME=FISCAL|2\n"
                                                "*BDE*LANGUAGE=%2|3\n*BDE*DEFAULT COMPANY=%3|4\ncompany %3\n")
                                     .arg(serverName())
                                     .arg(language)
                                     .arg(company);
        QCOMPARE(seen, expected);
        QVERIFY(!seen.contains(kRolePassword));
        QVERIFY(!seen.contains(kAddressPassword));

        auto exits = library.function<int (*)()>("FakeExits");
        library.libExit();
        library.libExit();
        QCOMPARE(exits(), 1);
    }

    void builtLibrary()
    {
        LoaderOptions options;
        options.databasePath = m_db;
        options.libraryPath = testpaths::besideProgram(KARVO_LIBRARY_PATH);
        LoadedLibrary library(options);
        QVERIFY(library.symbol("RenderReport"));
        try {
            library.symbol("Ex_F_Nada");
            QFAIL("a missing export was found");
        } catch (const karvo::Exception &e) {
            QVERIFY2(e.message().contains(QStringLiteral("não tem a exportação Ex_F_Nada")), qPrintable(e.message()));
        }
        // Unloading closes the session first; the program goes on afterwards.
        library.unload();
        library.unload();
    }
};

QTEST_MAIN(TestLoader)
#include "tst_loader.moc"
