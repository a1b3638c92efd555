// Start-up, LibExit and the launcher of the report windows.

#include "common/hostfixture.h"
#include "data/datamodule_library.h"
#include "host/library.h"
#include "lookup/pesquisaglobal/pesquisaglobal.h"
#include "lookup/pesquisaglobal2/pesquisaglobal2.h"
#include "lookup/pesquisaglobal5/pesquisaglobal5.h"
#include "platform/app/application.h"
#include "platform/app/messages.h"
#include "platform/forms/form.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A report window stand-in: one field whose design value a fresh window shows.
class TestReportWindow : public karvo::Form {
    Q_OBJECT
public:
    explicit TestReportWindow(QWidget *parent = nullptr) : Form(parent)
    {
        setObjectName(QStringLiteral("F_Test"));
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(QStringLiteral("design"), this);
        field->setObjectName(QStringLiteral("Edit1"));
        layout->addWidget(field);
        ++created;
    }
    // The counter grows only when an instance is really deleted, so a test can tell a freed window
    // from one that is merely hidden.
    ~TestReportWindow() override { ++destroyed; }
    QLineEdit *field;
    static inline int created = 0;
    static inline int destroyed = 0;
};

// The destructor does not clear this pointer, so after a modal launch has freed its window it must
// not be read until the next launch sets it again.
TestReportWindow *F_Test = nullptr;   // the newest instance, like every report window's reference

const QString kExport = QStringLiteral("Ex_F_Rel_Detalhamento_Entrada_UF");
// Stands in for the computer's clock. Server times are set as offsets from it, for example 3 hours
// ahead gives 15:00:00 on the same day.
const QDateTime kLocal(QDate(2025, 1, 15), QTime(12, 0, 0));

} // namespace

class TestLibrary : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<datatest::HostFixture> fx;

    // Fixes the time the server reports. The text keeps whole seconds only, which is enough for
    // the one-second steps around the limit in clockCheck.
    void setServerClock(const QDateTime &moment)
    {
        // Deleting first keeps a single CLOCK_FIXED row, whichever value an earlier test left
        // behind.
        fx->exec(QStringLiteral("DELETE SYS.SETTINGS WHERE NAME = 'CLOCK_FIXED'"));
        fx->exec(QStringLiteral("INSERT INTO SYS.SETTINGS (NAME, VALUE) VALUES ('CLOCK_FIXED', :v)"),
                 {{QStringLiteral("V"), moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before start-up, so code that reads the variable from then on gets a path that is
        // not meant to exist.
        qputenv("KARVO_CONFIG", "/nonexistent/karvo-reports.conf");
        fx = std::make_unique<datatest::HostFixture>();
        karvo::startUp();
        QVERIFY(DataModule_Library);
        // Database1 shares the fixture's session, so the launcher's clock query sees the rows
        // setServerClock writes. The data module exists only after startUp, hence the order.
        DataModule_Library->Database1->attach(fx->session->handle());
        // The factory runs once per launch and leaves the new window in F_Test, which is how the
        // tests reach a window the launcher does not hand back.
        karvo::registerReportWindow(kExport, [](QObject *owner) -> karvo::Form * {
            F_Test = karvo::Form::create<TestReportWindow>();
            F_Test->setOwner(owner);
            return F_Test;
        });
        // A frozen local clock makes the difference to the server exact; with a running clock the
        // rows at exactly 3 hours could tip over the limit.
        karvo::setLocalClock([] { return kLocal; });
        // Answers each message with OK at once, so the clock warning does not wait for a user.
        karvo::MessageService::setResponder([](const karvo::MessageRecord &) { return karvo::mrOk; });
    }

    // The hooks go first, then the shared objects, and the fixture last, because Database1 is
    // attached to the session the fixture owns.
    void cleanupTestCase()
    {
        karvo::Form::setModalDriver({});
        karvo::setLocalClock({});
        karvo::MessageService::setResponder({});
        karvo::shutDown();
        fx.reset();
    }

    // Qt Test runs the slots in declaration order, so this sees the state straight after start-up.
    // The list is compared in order because libExitFreesInCreationOrder relies on the same
    // sequence.
    void sharedObjectsInOrder()
    {
        const QStringList full{QStringLiteral("F_PesquisaGlobal"), QStringLiteral("F_PesquisaGlobal2"),
                               QStringLiteral("F_PesquisaGlobal5"), QStringLiteral("F_Erro"),
                               QStringLiteral("DataModule_Library")};
        QCOMPARE(karvo::sharedObjectNames(), full);
        // The references the library's code uses are the shared objects.
        QCOMPARE(karvo::sharedObject(QStringLiteral("F_PesquisaGlobal")), F_PesquisaGlobal);
        QCOMPARE(karvo::sharedObject(QStringLiteral("F_PesquisaGlobal2")), F_PesquisaGlobal2);
        QCOMPARE(karvo::sharedObject(QStringLiteral("F_PesquisaGlobal5")), F_PesquisaGlobal5);
        QCOMPARE(DataModule_Library->parent(), karvo::app());
        QCOMPARE(karvo::sharedObject(QStringLiteral("DataModule_Library")), DataModule_Library);
        QVERIFY(!DataModule_Library->Database1->params().isEmpty());
    }

    // The limit is inclusive in both directions: 0.125 day is 10800 seconds, so 10800 still shows
    // the window and 10801 does not.
    void clockCheck_data()
    {
        QTest::addColumn<qint64>("serverAheadSecs");
        QTest::addColumn<bool>("shown");
        QTest::newRow("same time") << qint64(0) << true;
        QTest::newRow("exactly 0.125 day ahead") << qint64(3 * 3600) << true;
        QTest::newRow("exactly 0.125 day behind") << qint64(-3 * 3600) << true;
        QTest::newRow("one second more ahead") << qint64(3 * 3600 + 1) << false;
        QTest::newRow("one second more behind") << qint64(-3 * 3600 - 1) << false;
        QTest::newRow("days apart") << qint64(5 * 86400) << false;
    }
    void clockCheck()
    {
        QFETCH(qint64, serverAheadSecs);
        QFETCH(bool, shown);
        setServerClock(kLocal.addSecs(serverAheadSecs));
        karvo::MessageService::clearLog();
        // Stays false when the launcher never enters the modal call, which is how a refused window
        // is recognised.
        bool wasShown = false;
        QPointer<TestReportWindow> window;
        // Replaces the modal loop: it notes the call and sets a result so the launch returns. The
        // lambda refers to locals of this function and stays installed afterwards, so a later test
        // must set its own driver before a modal launch.
        karvo::Form::setModalDriver([&](karvo::Form *f) {
            wasShown = true;
            window = qobject_cast<TestReportWindow *>(f);
            f->setModalResult(karvo::mrCancel);
        });
        // The counter is static and runs on across the data rows, so only the difference counts. A
        // refused launch also adds one, which means the window is built even when it is not shown.
        const int destroyedBefore = TestReportWindow::destroyed;
        karvo::launchReportWindow(kExport, true);
        QCOMPARE(wasShown, shown);
        QCOMPARE(karvo::MessageService::log().size(), shown ? 0 : 1);
        if (!shown) {
            QCOMPARE(karvo::MessageService::log().first().text,
                     QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
            QCOMPARE(karvo::MessageService::log().first().type, karvo::MsgType::Warning);
        }
        // A modal window is freed either way.
        QCOMPARE(TestReportWindow::destroyed, destroyedBefore + 1);
    }

    void modalCallGivesFreshWindow()
    {
        // The last row of clockCheck leaves the server five days ahead, and with that both
        // launches below would be refused.
        setServerClock(kLocal);
        karvo::Form::setModalDriver([](karvo::Form *f) {
            static_cast<TestReportWindow *>(f)->field->setText(QStringLiteral("typed"));
            f->setModalResult(karvo::mrCancel);
        });
        karvo::launchReportWindow(kExport, true);
        QString seen;
        karvo::Form::setModalDriver([&](karvo::Form *f) {
            seen = static_cast<TestReportWindow *>(f)->field->text();
            f->setModalResult(karvo::mrCancel);
        });
        // The second launch must read the design text again; "typed" here would mean the first
        // window had been reused.
        karvo::launchReportWindow(kExport, true);
        QCOMPARE(seen, QStringLiteral("design"));
    }

    void modelessWindows()
    {
        // No clock check in modeless mode, but the server clock is still read.
        setServerClock(kLocal.addDays(10));
        karvo::MessageService::clearLog();
        karvo::launchReportWindow(kExport, false);
        // QPointer turns null when its object is deleted, so the checks after close() can prove
        // that the window still exists.
        QPointer<TestReportWindow> first = F_Test;
        karvo::launchReportWindow(kExport, false);
        QPointer<TestReportWindow> second = F_Test;
        QVERIFY(first && second && first != second);
        QVERIFY(first->isVisible() && second->isVisible());
        QCOMPARE(F_Test, second.data());
        QVERIFY(karvo::MessageService::log().isEmpty());

        // Closing a modeless window only hides it.
        first->close();
        QVERIFY(first);
        QVERIFY(!first->isVisible());
        // Without a parent nothing deletes the window along with another object, so this test
        // deletes its windows itself at the end.
        QCOMPARE(first->parent(), nullptr);

        // A failing server clock query reaches the caller; the window is not shown.
        DataModule_Library->Database1->close();
        fx->exec(QStringLiteral("DELETE SYS.SETTINGS WHERE NAME = 'CLOCK_FIXED'"));
        // A text that is no date makes the clock query fail. The statement runs through the
        // fixture, so it works while Database1 is closed.
        fx->exec(QStringLiteral("INSERT INTO SYS.SETTINGS (NAME, VALUE) VALUES ('CLOCK_FIXED', 'not a date')"));
        DataModule_Library->Database1->attach(fx->session->handle());
        // Taken before the failing launch: the count still rises by one, so the window is created
        // before the error reaches the caller.
        const int created = TestReportWindow::created;
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, karvo::launchReportWindow(kExport, false));
        QCOMPARE(TestReportWindow::created, created + 1);
        QVERIFY(!F_Test->isVisible());
        delete first.data();
        delete second.data();
        // This is the third window, left hidden by the failed launch. The pointer is cleared by
        // hand because delete leaves the old address in it.
        delete F_Test;
        F_Test = nullptr;
        // Puts a readable date back, so that a later launch does not fail on the text set above.
        setServerClock(kLocal);
    }

    void unavailableExportRaises()
    {
        QVERIFY_THROWS_EXCEPTION(karvo::Exception,
                                 karvo::launchReportWindow(QStringLiteral("Ex_F_Nao_Existe"), true));
    }

    void libExitFreesInCreationOrder()
    {
        QStringList order;
        for (const QString &name : karvo::sharedObjectNames()) {
            QObject *object = karvo::sharedObject(name);
            QVERIFY2(object, qPrintable(name));
            QCOMPARE(object->objectName(), name);
            // The signal comes from the object's own destruction, so the list records the real
            // order of deletion. The name is captured by value because the loop variable is gone
            // by then.
            connect(object, &QObject::destroyed, this, [&order, name] { order << name; });
        }
        karvo::shutDown();
        // The names are read again after shut-down and must still be complete, since an empty list
        // would not match the recorded entries.
        QCOMPARE(order, karvo::sharedObjectNames());
        QVERIFY(!DataModule_Library);
        QVERIFY(!F_PesquisaGlobal);
        QVERIFY(!F_PesquisaGlobal2);
        QVERIFY(!F_PesquisaGlobal5);
        // A new start-up works again (the host may load the library again).
        karvo::startUp();
        QVERIFY(DataModule_Library);
        // The new start-up built a new data module, and its Database1 has to be attached again.
        // cleanupTestCase then shuts this second set down.
        DataModule_Library->Database1->attach(fx->session->handle());
    }
};

QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
