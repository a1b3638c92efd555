// The hand-over of the host's session: the rows of karvo.karvo_session become
// the parameter list of "Data_Base", the language follows LANGUAGE, and the
// rows are consumed.

#include "common/hostfixture.h"
#include "data/datamodule_library.h"
#include "host/library.h"
#include "host/sessionhandover.h"
#include "platform/app/exception.h"
#include "platform/db/query.h"

#include <QtTest>

using Row = std::tuple<QString, QVariant, int>;   // name, c_value, n_value
// Lets QVariant carry the list, which addColumn and QFETCH need for the "rows" column.
Q_DECLARE_METATYPE(QList<Row>)

class TestSessionHandover : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<datatest::HostFixture> fx;
    // Counts calls of the installer hook. It runs on across the tests, so compare differences and
    // not the total.
    int installs = 0;

    // Replaces the whole table content, so rows an earlier case left, such as "X*BDE*Y", cannot
    // leak into the next one.
    void writeRows(const QList<Row> &rows)
    {
        fx->exec(QStringLiteral("DELETE karvo.karvo_session"));
        for (const Row &r : rows)
            fx->exec(QStringLiteral("INSERT INTO karvo.karvo_session (name, c_value, n_value) VALUES (:n, :v, :o)"),
                     {{QStringLiteral("N"), std::get<0>(r)},
                      {QStringLiteral("V"), std::get<1>(r)},
                      {QStringLiteral("O"), std::get<2>(r)}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KARVO_CONFIG", "/nonexistent/karvo-reports.conf");
        fx = std::make_unique<datatest::HostFixture>();
        karvo::startUp();
        // The counter takes the place of the real installer, so a hand-over leaves the test
        // process's exception handling alone and can still be checked.
        karvo::setUncaughtExceptionInstaller([this] { ++installs; });
    }

    void cleanupTestCase()
    {
        // Shut-down comes before the fixture goes, because Database1 may still be attached to the
        // fixture's session.
        karvo::shutDown();
        fx.reset();
    }

    // Each case gives the rows, the expected list in n_value order, the resulting language and the
    // names left in the table. In the first case LANGUAGE has n_value 1 and so precedes DEFAULT
    // COMPANY with 2, though it was inserted later.
    void handOver_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("left");   // rows that stay in the table

        QTest::newRow("language and company")
            << QList<Row>{{"*BDE*DEFAULT COMPANY", "2", 2}, {"*BDE*LANGUAGE", "3", 1}}
            << QStringList{"LANGUAGE=3", "DEFAULT COMPANY=2"} << 3 << QStringList{};
        // The name is matched without regard to case and the first entry wins: "language" with
        // n_value 4 comes before "LANGUAGE" with 9, so the language is 2. Both entries stay in the
        // list.
        QTest::newRow("two LANGUAGE rows: the lower n_value decides")
            << QList<Row>{{"*BDE*LANGUAGE", "3", 9}, {"*BDE*language", "2", 4}}
            << QStringList{"language=2", "LANGUAGE=3"} << 2 << QStringList{};
        // The marker must stand at the start, but then each occurrence is removed: "*BDE*A*BDE*B"
        // becomes "AB". "X*BDE*Y" is neither read nor deleted.
        QTest::newRow("only names that begin with the marker")
            << QList<Row>{{"X*BDE*Y", "1", 1}, {"*BDE*A*BDE*B", "v", 2}}
            << QStringList{"AB=v"} << 1 << QStringList{"X*BDE*Y"};
        // A null value still gives an entry, with nothing after the equals sign.
        QTest::newRow("null value") << QList<Row>{{"*BDE*USER NAME", QVariant(), 1}}
                                    << QStringList{"USER NAME="} << 1 << QStringList{};
        // Text that is no number selects language 1, while the list keeps the text as it came.
        QTest::newRow("language not a number") << QList<Row>{{"*BDE*LANGUAGE", "en", 1}}
                                               << QStringList{"LANGUAGE=en"} << 1 << QStringList{};
        QTest::newRow("language above the last falls back to 1") << QList<Row>{{"*BDE*LANGUAGE", "4", 1}}
                                                                 << QStringList{"LANGUAGE=4"} << 1 << QStringList{};
        QTest::newRow("language 0 falls back to 1") << QList<Row>{{"*BDE*LANGUAGE", "0", 1}}
                                                    << QStringList{"LANGUAGE=0"} << 1 << QStringList{};
        QTest::newRow("star is no wildcard") << QList<Row>{{"xBDE*LANGUAGE", "3", 1}} << QStringList{} << 1
                                             << QStringList{"xBDE*LANGUAGE"};
        QTest::newRow("no rows") << QList<Row>{} << QStringList{} << 1 << QStringList{};
    }
    void handOver()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(QStringList, params);
        QFETCH(int, language);
        QFETCH(QStringList, left);

        // Starts from 2, so the cases that expect 1 or 3 prove that the hand-over really sets the
        // language, even when there is no LANGUAGE row.
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(2);
        writeRows(rows);
        const int installsBefore = installs;
        karvo::DBSync(fx->session->handle());

        // The installer must run exactly once per hand-over.
        QCOMPARE(installs, installsBefore + 1);
        QCOMPARE(DataModule_Library->Database1->params(), params);
        QVERIFY(DataModule_Library->Database1->isAttached());
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), language);

        QStringList remaining;
        QSqlQuery q = fx->exec(QStringLiteral("SELECT name FROM karvo.karvo_session ORDER BY n_value"));
        while (q.next())
            remaining << q.value(0).toString();
        QCOMPARE(remaining, left);
    }

    // The rows are written in reverse, so the result shows the sorting by n_value. Each line ends
    // in CR LF, the last one included, and the rows are deleted once read.
    void takeSessionParametersText()
    {
        writeRows({{"*BDE*B", "2", 2}, {"*BDE*A", "1", 1}});
        QCOMPARE(karvo::TakeSessionParameters(), QStringLiteral("A=1\r\nB=2\r\n"));
        QCOMPARE(fx->value(QStringLiteral("SELECT COUNT(*) FROM karvo.karvo_session")).toInt(), 0);
    }

    void repeatedHandOverClosesOpenQueries()
    {
        writeRows({{"*BDE*LANGUAGE", "3", 1}});
        karvo::DBSync(fx->session->handle());
        // The query finds its connection by the name "Data_Base", the one DBSync attaches again
        // below.
        karvo::Query open(QStringLiteral("Data_Base"));
        open.setSql({QStringLiteral("SELECT 1 X FROM DUAL")});
        open.open();
        QVERIFY(open.isActive());

        // No new rows: empty list, language 1, and the open query is closed.
        karvo::DBSync(fx->session->handle());
        QVERIFY(!open.isActive());
        QVERIFY(DataModule_Library->Database1->params().isEmpty());
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);
    }

    // Must stay the last test that uses the session table, because its second half drops it.
    void failures()
    {
        // A handle of no open session is refused; nothing after the attach happens.
        writeRows({{"*BDE*LANGUAGE", "3", 1}});
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(2);
        QVERIFY_THROWS_EXCEPTION(karvo::EDatabaseError, karvo::DBSync(quintptr(0xdead)));
        // The row is still there and the language still 2, so the refused call neither read the
        // session rows nor touched the language.
        QCOMPARE(fx->value(QStringLiteral("SELECT COUNT(*) FROM karvo.karvo_session")).toInt(), 1);
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 2);

        // The session table missing: attached, previous list, language unchanged.
        karvo::DBSync(fx->session->handle());
        // Holds LANGUAGE=3, from the row the refused call left in place. A list that is not empty
        // makes "unchanged" distinguishable from "cleared".
        const QStringList before = DataModule_Library->Database1->params();
        // The successful hand-over has just set 3; going back to 2 exposes any change the failing
        // call would make.
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(2);
        // The dot is part of one quoted table name, and the schema for temporary tables is pg_temp
        // on the server and temp otherwise.
        QSqlQuery drop(fx->session->database());
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE %1.\"KARVO.KARVO_SESSION\"")
                              .arg(servertest::onServer() ? QLatin1String("pg_temp") : QLatin1String("temp"))));
        QVERIFY_THROWS_EXCEPTION(karvo::EDatabaseError, karvo::DBSync(fx->session->handle()));
        // The attach comes before the rows are read, so the connection stays usable although the
        // call threw.
        QVERIFY(DataModule_Library->Database1->isAttached());
        QCOMPARE(DataModule_Library->Database1->params(), before);
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 2);
    }
};

QTEST_MAIN(TestSessionHandover)
#include "tst_sessionhandover.moc"
