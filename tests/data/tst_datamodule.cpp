// The data module: its own login with the connect handler, the hand-over
// session that skips it, and the localizer file beside the host program.

#include "data/datamodule_library.h"
#include "data/dbroutines.h"
#include "common/hostfixture.h"
#include "platform/app/exception.h"
#include "platform/db/query.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Runs the data module against a shared host database, each test constructing its own
// TDataModule_Library. The fixture and the environment variables are set once in initTestCase, and
// the module takes its server, driver and role password from them. A database component left alone
// logs in at the first query and runs its connect handler, while one that was attached first works
// on the host's session. The localizer tests place an ini file beside the host program before the
// module is constructed, and cleanup removes it.
class TestDataModule : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<datatest::HostFixture> fx;

    // QVERIFY returns only from this helper, so after a failed open the calling test still runs
    // on. The QFile destructor closes the file, so its content is on disk before a module is
    // constructed.
    void writeLocalizer(const QByteArray &content)
    {
        QFile f(localizerPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    static QString localizerPath()
    {
        return QDir(TDataModule_Library::hostProgramDirectory()).filePath(QStringLiteral("traducaodevexpress.ini"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fx = std::make_unique<datatest::HostFixture>();
        qputenv("KARVO_CONFIG", "/nonexistent/karvo-reports.conf");
        qputenv("KARVO_SERVER_NAME", fx->path.toUtf8());
        // The deployment's driver: the server's when the host database is on it.
        qputenv("KARVO_DB_DRIVER", servertest::onServer() ? "QPSQL" : "QSQLITE");
        qputenv("KARVO_ROLE_PASSWORD", datatest::kRolePassword.toUtf8());
        // cleanup runs only after a test, so a file left by an aborted run would otherwise still
        // be there for the first one.
        QFile::remove(localizerPath());
    }

    void cleanup() { QFile::remove(localizerPath()); }

    void notConnectedAtCreation()
    {
        TDataModule_Library module;
        QVERIFY(!module.Database1->isConnected());
        QCOMPARE(module.Database1->databaseName(), QStringLiteral("Data_Base"));
        // The name is registered as Data_Base and found as data_base, so the lookup ignores case.
        QCOMPARE(karvo::Database::byName(QStringLiteral("data_base")), module.Database1);
        // The deployment settings fill the default parameter list.
        QCOMPARE(module.Database1->paramValue(QStringLiteral("SERVER NAME")), fx->path);
        QCOMPARE(module.Database1->paramValue(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("1"));
        QCOMPARE(module.Database1->paramValue(QStringLiteral("LANGDRIVER")), QStringLiteral("BLLT1PT0"));
    }

    void ownLoginRunsConnectHandler_data()
    {
        QTest::addColumn<QString>("defaultCompanyLine");
        QTest::addColumn<int>("expected");
        QTest::newRow("default list") << QStringLiteral("DEFAULT COMPANY=1") << 1;
        QTest::newRow("company 2") << QStringLiteral("DEFAULT COMPANY=2") << 2;
        // The empty string makes the test leave the line out. This row and the non-numeric one
        // both fall back to company 1, so only the row with 2 shows that the parameter is really
        // used.
        QTest::newRow("absent") << QString() << 1;
        QTest::newRow("not a number") << QStringLiteral("DEFAULT COMPANY=abc") << 1;
    }
    void ownLoginRunsConnectHandler()
    {
        QFETCH(QString, defaultCompanyLine);
        QFETCH(int, expected);
        TDataModule_Library module;
        QStringList params{QStringLiteral("SERVER NAME=") + fx->path};
        if (!defaultCompanyLine.isEmpty())
            params << defaultCompanyLine;
        // Must come before the first query, because the login triggered by that query uses these
        // parameters.
        module.Database1->setParams(params);

        // Opening a query before any hand-over logs in and runs the three
        // statements: the role, the session settings and the company.
        QCOMPARE(CurrentCompany(), QVariant(expected));
        QVERIFY(module.Database1->isConnected());
        QVERIFY(!module.Database1->isAttached());
    }

    void wrongRolePasswordPropagatesAndLoginStays()
    {
        // The environment belongs to the whole process, so the right password is put back at the
        // end for the tests that follow.
        qputenv("KARVO_ROLE_PASSWORD", "WRONGPASSWORD");
        TDataModule_Library module;
        try {
            CurrentCompany();
            QFAIL("the wrong role password was accepted");
        } catch (const karvo::EDatabaseError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("ORA-01979")), qPrintable(e.message()));
        }
        // The login comes before the role statement, so an exception from the handler leaves an
        // open connection behind.
        QVERIFY(module.Database1->isConnected());
        qputenv("KARVO_ROLE_PASSWORD", datatest::kRolePassword.toUtf8());
    }

    void attachedSessionSkipsConnectHandler()
    {
        // Company 3 differs from the default company 1, so a connect handler that ran by mistake
        // would show up as 1.
        fx->exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(3); END;"));
        TDataModule_Library module;
        // Attaching has to precede the first query, which would otherwise log in by itself.
        module.Database1->attach(fx->session->handle());
        // The host's company stays: no login, no SET_EMPRESA of DEFAULT COMPANY.
        QCOMPARE(CurrentCompany(), QVariant(3));
        // Set through the module and read back through the fixture, which shows that both work on
        // one session.
        module.SetEmpresa(2);
        QCOMPARE(fx->value(QStringLiteral("SELECT KARVO.PKG_KARVO.GET_EMPRESA FROM DUAL")).toInt(), 2);
        module.Database1->close();
        // The host's connection survives the component.
        QCOMPARE(fx->value(QStringLiteral("SELECT KARVO.PKG_KARVO.GET_EMPRESA FROM DUAL")).toInt(), 2);
        // The fixture is shared, so the company goes back to 1 for later tests.
        fx->exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
    }

    void localizer_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no file") << QByteArray() << false << QStringLiteral("Today");
        QTest::newRow("one language") << QByteArray("[Portuguese]\nDateEditToday=Hoje\n") << true
                                      << QStringLiteral("Hoje");
        // The English text is "Today!" with an exclamation mark, so taking the wrong section can
        // be told apart from the fallback "Today".
        QTest::newRow("three languages")
            << QByteArray("[English]\nDateEditToday=Today!\n[Portuguese]\nDateEditToday=Hoje\n"
                          "[Spanish]\nDateEditToday=Hoy\n")
            << true << QStringLiteral("Hoje");
        // The bytes ea and e1 are ê and á in Latin-1 and are not valid UTF-8 here. A hex escape
        // takes in every hex digit after it, so a letter from a to f straight after one would
        // change the byte.
        QTest::newRow("latin-1 text") << QByteArray("[A]\nX=1\n[Portugu\xeas]\nDateEditToday=Ol\xe1\n") << true
                                      << QStringLiteral("Olá");
    }
    void localizer()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, active);
        QFETCH(QString, expected);
        // The test is for null, not empty: the "no file" row passes a null array, while an empty
        // but non-null one would still create an empty file.
        if (!file.isNull())
            writeLocalizer(file);
        TDataModule_Library module;
        QCOMPARE(module.cxLocalizer.isActive(), active);
        QCOMPARE(module.cxLocalizer.text(QStringLiteral("DateEditToday"), QStringLiteral("Today")), expected);
        QCOMPARE(karvo::Localizer::current(), &module.cxLocalizer);
    }
};

QTEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
