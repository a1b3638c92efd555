// Tests of the preview window, driven modally offscreen: producing the report
// once per showing, the page field and its keyboard navigation, the zoom list,
// the context menu's short-cuts, the page buttons, the status line, printing
// and the export dialog.

#include "errors/querypipeline.h"
#include "frame/numedit/numedit.h"
#include "frame/preview/preview.h"
#include "frame/relatorioexportar/relatorioexportar.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/messages.h"
#include "platform/db/database.h"
#include "platform/db/hostfixture.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "platform/report/viewer.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using karvo::Form;
using karvo::report::MemoryPipeline;
using karvo::report::Report;
using karvo::report::Viewer;

namespace {

// A4 pages with a header, a footer and ten-millimetre rows: 60 rows make
// three pages, each taller than the window, so every page scrolls.
const char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="RB_Preview" pipeline="rows">
  <page paper="A4" orientation="portrait" top="10" bottom="10" left="10" right="10"/>
  <font family="Arial" size="10"/>
  <pageHeader name="ppHeaderBand1" height="12">
    <label name="ppLabelTitulo" left="0" top="0" width="120" height="6" caption="Relatório de teste" bold="true" size="14"/>
  </pageHeader>
  <detail name="ppDetailBand1" height="10">
    <dbText name="ppDBTextLinha" left="0" top="0" width="100" height="5" field="LINHA"/>
    <dbText name="ppDBTextValor" left="120" top="0" width="50" height="5" field="VALOR" format="#,0.00;-#,0.00" align="right"/>
  </detail>
  <pageFooter name="ppFooterBand1" height="8">
    <systemVariable name="ppSystemVariable1" left="0" top="0" width="80" height="5" kind="pageSetDesc" text="Página %1 de %2"/>
  </pageFooter>
</report>
)";

// With 297 mm of A4 less 20 mm of margins, 12 mm of header and 8 mm of footer, 257 mm remain for
// details, so 25 rows of 10 mm fit a page and 60 rows fill pages of 25, 25 and 10. Tests that name
// page 3 as the last depend on this number and on the heights in kLayout.
constexpr int kRows = 60;

// Scroll positions are named here, not given in pixels, because the data tables are built before a
// window exists; keyboardNavigation() turns them into offsets once it can read the scroll bar. Up1
// and Down1 are one single step from the middle, Up10 and Down10 ten.
enum class Pos { Top, Bottom, Middle, MiddleUp1, MiddleDown1, MiddleUp10, MiddleDown10 };

} // namespace

Q_DECLARE_METATYPE(Pos)
Q_DECLARE_METATYPE(Viewer::ZoomSetting)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestPreview : public QObject {
    Q_OBJECT

private:
    // Owned here and lent to the window as a plain pointer. init() builds a new one for each test
    // function and data row, so settings and hooks changed by a test do not reach the next.
    std::unique_ptr<Report> m_report;
    // Filled once in initTestCase() and read by the reports of the later tests, which get its
    // address; the column names must match the field attributes in kLayout.
    MemoryPipeline m_rows{{QStringLiteral("LINHA"), QStringLiteral("VALOR")}};
    int m_produced = 0;       // BeforePrint of the report
    QStringList m_errors;     // what reached the application's exception handler

    static TNumEdit *pageField(TF_Preview *form) { return form->findChild<TNumEdit *>("NumEdit1"); }
    static QComboBox *zoomList(TF_Preview *form) { return form->findChild<QComboBox *>("AdrockComboBox1"); }
    static QLabel *statusLine(TF_Preview *form) { return form->findChild<QLabel *>("L_Status"); }

    static QString focusName(TF_Preview *form)
    {
        QWidget *control = form->activeControl();
        return control ? control->objectName() : QString();
    }

    static void press(TF_Preview *form, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the widget that holds the focus, as a typed key would, so the tests
        // cover the way from that control to the window's own key handling. With no focused widget
        // the form itself receives it.
        QWidget *target = form->focusWidget() ? form->focusWidget() : form;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    // Types a page number into the page field (replacing its text).
    static void typePage(TF_Preview *form, const QString &digits)
    {
        TNumEdit *field = pageField(form);
        field->selectAll();
        QTest::keyClicks(field, digits);
    }

    // The scroll offset at which the end of the page touches the lower edge: for example, a range
    // of 1200 pixels seen through 700 gives 500.
    static int bottomOf(Viewer *viewer) { return viewer->verticalRange() - viewer->clientHeight(); }

    // Shows a preview of the test report in `form` and runs `drive` inside the
    // modal showing, once the window is active (which produces the report).
    void showPreview(TF_Preview *form, const std::function<void(TF_Preview *)> &drive)
    {
        // The driver has to be in place before Execute(), which does not return until the modal
        // showing ends. QVERIFY and QCOMPARE inside it leave just the lambda on failure, so the
        // code after Execute() still runs and the window is freed.
        Form::setModalDriver([&](Form *shown) {
            QVERIFY(QTest::qWaitForWindowActive(shown));
            drive(static_cast<TF_Preview *>(shown));
        });
        form->Execute(m_report.get());
        Form::setModalDriver({});
    }

    void preview(const std::function<void(TF_Preview *)> &drive)
    {
        F_Preview = Form::create<TF_Preview>();
        TF_Preview *form = F_Preview;
        showPreview(form, drive);
        form->free();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Exceptions that reach the application are collected, so a test can check for an exact
        // message or for none. A karvo::Exception gives its message(); other exceptions give
        // what(), read as UTF-8.
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            m_errors.append(known ? known->message() : QString::fromUtf8(error.what()));
        });
        for (int i = 1; i <= kRows; ++i)
            m_rows.addRow({QStringLiteral("Linha %1").arg(i), i * 10.5});
    }

    void init()
    {
        m_report = Report::fromXml(QByteArray(kLayout), QStringLiteral("preview-test"));
        // The name must equal the pipeline attribute of kLayout;
        // exportButtonOpensTheExportDialog() uses the same name again to put a query in place of
        // these rows.
        m_report->setPipeline(QStringLiteral("rows"), &m_rows);
        m_report->setBeforePrintHook([this](QObject *) { ++m_produced; });
        m_produced = 0;
        m_errors.clear();
    }

    // Runs after failed tests too, which may have returned early, so a driver or responder that
    // refers to a test's local variables does not stay behind for the next test.
    void cleanup()
    {
        Form::setModalDriver({});
        karvo::MessageService::setResponder({});
        m_report.reset();
    }

    void opensOnTheFirstPageAtPageWidth()
    {
        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            QCOMPARE(m_produced, 1);
            QVERIFY(viewer->pageCount() >= 3);
            QCOMPARE(viewer->absolutePageNo(), 1);
            QCOMPARE(focusName(form), QStringLiteral("NumEdit1"));
            QCOMPARE(pageField(form)->value(), 1.0);
            QCOMPARE(zoomList(form)->currentText(), QStringLiteral("Largura da Página"));
            QCOMPARE(viewer->zoomSetting(), Viewer::zsPageWidth);
            // Page width leaves the dead space free on both sides: a client width of 800 with a
            // dead space of 10 gives a page 780 wide.
            QCOMPARE(viewer->pageRect().width(), viewer->clientWidth() - 2 * viewer->deadSpace());
            QVERIFY(form->windowState() & Qt::WindowMaximized);
            QVERIFY(!viewer->status().isEmpty());
            QCOMPARE(statusLine(form)->text(), viewer->status());
        });
        QVERIFY(m_errors.isEmpty());
    }

    void producesTheReportOncePerShowing()
    {
        TF_Preview *form = Form::create<TF_Preview>();
        showPreview(form, [&](TF_Preview *shown) {
            QCOMPARE(m_produced, 1);
            // Entering the page field is what starts a production, as
            // productionErrorIsReportedAndTheWindowStaysOpen() shows, so coming back to it checks
            // that a report already produced is not produced again.
            shown->setActiveControl(zoomList(shown));   // leave the page field ...
            press(shown, Qt::Key_G, Qt::ControlModifier);   // ... and come back
            QCOMPARE(focusName(shown), QStringLiteral("NumEdit1"));
            zoomList(shown)->setCurrentIndex(5);        // the zoom puts the focus back there too
            QCOMPARE(focusName(shown), QStringLiteral("NumEdit1"));
            QCOMPARE(m_produced, 1);
        });
        form->free();
        // The next preview (a fresh window, as callers do) produces it again, once.
        preview([&](TF_Preview *) { QCOMPARE(m_produced, 2); });
        // m_produced keeps counting across both windows because init() does not run between them:
        // 1 from the first and 1 from the second. The check is repeated here so that a production
        // while closing would show up.
        QCOMPARE(m_produced, 2);
    }

    void keyboardNavigation_data()
    {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<Pos>("startPos");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("page");
        QTest::addColumn<Pos>("pos");

        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        // PageDown and PageUp scroll by ten single steps and turn the page only from the edge; the
        // new page is entered at the side where reading goes on.
        QTest::newRow("PageDown at the bottom: next page from its top")
            << 1 << Pos::Bottom << int(Qt::Key_PageDown) << none << 2 << Pos::Top;
        QTest::newRow("PageDown inside the page scrolls") << 2 << Pos::Middle << int(Qt::Key_PageDown) << none << 2 << Pos::MiddleDown10;
        QTest::newRow("PageUp at the top: prior page from its bottom")
            << 2 << Pos::Top << int(Qt::Key_PageUp) << none << 1 << Pos::Bottom;
        QTest::newRow("PageUp inside the page scrolls") << 2 << Pos::Middle << int(Qt::Key_PageUp) << none << 2 << Pos::MiddleUp10;
        // Ctrl+Home and Ctrl+End change the page and keep the scroll offset, so the expected
        // position is still the middle.
        QTest::newRow("Ctrl+Home: first page") << 3 << Pos::Middle << int(Qt::Key_Home) << ctrl << 1 << Pos::Middle;
        QTest::newRow("Ctrl+End: last page") << 1 << Pos::Middle << int(Qt::Key_End) << ctrl << 3 << Pos::Middle;
        QTest::newRow("Home scrolls to the top") << 2 << Pos::Middle << int(Qt::Key_Home) << none << 2 << Pos::Top;
        QTest::newRow("End scrolls to the bottom") << 2 << Pos::Middle << int(Qt::Key_End) << none << 2 << Pos::Bottom;
        // With Shift added, Ctrl no longer turns Home and End into page jumps: the page stays 2
        // and just the offset moves.
        QTest::newRow("Ctrl+Shift+Home only scrolls") << 2 << Pos::Middle << int(Qt::Key_Home) << ctrlShift << 2 << Pos::Top;
        QTest::newRow("Ctrl+Shift+End only scrolls") << 2 << Pos::Middle << int(Qt::Key_End) << ctrlShift << 2 << Pos::Bottom;
        QTest::newRow("Up") << 2 << Pos::Middle << int(Qt::Key_Up) << none << 2 << Pos::MiddleUp1;
        QTest::newRow("Down") << 2 << Pos::Middle << int(Qt::Key_Down) << none << 2 << Pos::MiddleDown1;
    }

    void keyboardNavigation()
    {
        QFETCH(int, startPage);
        QFETCH(Pos, startPos);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, page);
        QFETCH(Pos, pos);

        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            QScrollBar *vert = viewer->verticalScrollBar();
            const int step = vert->singleStep();
            const int bottom = bottomOf(viewer);
            // Ten steps either way from the middle must stay inside the range, or the scroll bar
            // would clamp them and the expected offsets would be wrong. With a step of 20, a
            // bottom of 401 just passes: the middle is 200, ten steps up give 0 and ten down give
            // 400.
            QVERIFY2(bottom > 20 * step, "the page must scroll for this test");
            const int middle = bottom / 2;
            auto positionOf = [&](Pos p) {
                switch (p) {
                case Pos::Top: return 0;
                case Pos::Bottom: return bottom;
                case Pos::Middle: return middle;
                case Pos::MiddleUp1: return middle - step;
                case Pos::MiddleDown1: return middle + step;
                case Pos::MiddleUp10: return middle - 10 * step;
                case Pos::MiddleDown10: return middle + 10 * step;
                }
                return -1;
            };
            viewer->gotoPage(startPage);
            vert->setValue(positionOf(startPos));
            QCOMPARE(focusName(form), QStringLiteral("NumEdit1"));

            press(form, key, modifiers);

            QCOMPARE(viewer->absolutePageNo(), page);
            QCOMPARE(vert->value(), positionOf(pos));
            QCOMPARE(pageField(form)->value(), double(page));
            QCOMPARE(statusLine(form)->text(), viewer->status());
            QCOMPARE(focusName(form), QStringLiteral("NumEdit1"));
        });
        QVERIFY(m_errors.isEmpty());
    }

    void arrowsScrollSideways()
    {
        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            // At 150% the page is wider than the window; the page width zoom a preview opens with
            // leaves nothing to scroll sideways.
            zoomList(form)->setCurrentText(QStringLiteral("150%"));
            QScrollBar *horz = viewer->horizontalScrollBar();
            // Starting from half the range, one step must fit on each side: with a step of 20 and
            // a maximum of 41 the start is 20, and the moves end at 40 and 0.
            QVERIFY(horz->maximum() > 2 * horz->singleStep());
            horz->setValue(horz->maximum() / 2);
            const int start = horz->value();
            press(form, Qt::Key_Right);
            QCOMPARE(horz->value(), start + horz->singleStep());
            press(form, Qt::Key_Left);
            press(form, Qt::Key_Left);
            QCOMPARE(horz->value(), start - horz->singleStep());
        });
    }

    void pageFieldGoesToThePage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focus");

        QTest::newRow("Enter keeps the focus") << "3" << int(Qt::Key_Return) << 3 << "NumEdit1";
        QTest::newRow("key pad Enter") << "2" << int(Qt::Key_Enter) << 2 << "NumEdit1";
        // Leaving the field commits the number just as Enter does, and the focus goes on to the
        // zoom list.
        QTest::newRow("Tab leaves the field") << "2" << int(Qt::Key_Tab) << 2 << "AdrockComboBox1";
        // Numbers outside the document are moved to the nearest page: 99 becomes 3 and 0 becomes
        // 1, and the field is rewritten to match.
        QTest::newRow("beyond the last page") << "99" << int(Qt::Key_Return) << 3 << "NumEdit1";
        QTest::newRow("page 0") << "0" << int(Qt::Key_Return) << 1 << "NumEdit1";
    }

    void pageFieldGoesToThePage()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, page);
        QFETCH(QString, focus);

        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            if (page == 1)
                viewer->lastPage();   // so that going to page 1 is a change
            typePage(form, typed);
            press(form, key);
            QCOMPARE(viewer->absolutePageNo(), page);
            QCOMPARE(focusName(form), focus);
            // The field shows the page the viewer went to.
            QCOMPARE(pageField(form)->value(), double(page));
        });
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_produced, 1);
    }

    void pageNumberBeyondTheIntegerRangeIsReported()
    {
        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            viewer->gotoPage(2);
            // Eleven digits exceed the largest 32-bit integer, 2147483647. Unlike 99, which ends
            // on the last page, such a number is reported as an error that quotes it, and the
            // viewer stays on page 2.
            typePage(form, QStringLiteral("99999999999"));
            press(form, Qt::Key_Return);
            QCOMPARE(m_errors.size(), 1);
            QVERIFY2(m_errors.first().contains(QStringLiteral("99999999999")), qPrintable(m_errors.first()));
            QCOMPARE(viewer->absolutePageNo(), 2);
            QVERIFY(form->isVisible());
        });
    }

    void pageButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");   // starting from page 2 of 3
        QTest::newRow("first") << "SpeedButton3" << 1;
        QTest::newRow("prior") << "SpeedButton4" << 1;
        QTest::newRow("next") << "SpeedButton5" << 3;
        QTest::newRow("last") << "SpeedButton6" << 3;
    }

    void pageButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            QCOMPARE(viewer->pageCount(), 3);
            viewer->gotoPage(2);
            // Kept to prove that the click changes the label; comparing it with viewer->status()
            // alone would also pass if both stayed as they were.
            const QString before = statusLine(form)->text();
            QTest::mouseClick(form->findChild<QToolButton *>(button), Qt::LeftButton);
            QCOMPARE(viewer->absolutePageNo(), page);
            QCOMPARE(pageField(form)->value(), double(page));
            QCOMPARE(statusLine(form)->text(), viewer->status());
            QVERIFY(statusLine(form)->text() != before);
        });
    }

    void zoomList_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<Viewer::ZoomSetting>("setting");
        QTest::addColumn<int>("percentage");   // for zsPercentage

        // The percentage is 0 where the setting does not use it; the page then gets its size from
        // the window. Tamanho Normal and 100% are two items with the same effect.
        QTest::newRow("page width") << "Largura da Página" << Viewer::zsPageWidth << 0;
        QTest::newRow("whole page") << "Página Inteira" << Viewer::zsWholePage << 0;
        QTest::newRow("normal size") << "Tamanho Normal" << Viewer::zsPercentage << 100;
        QTest::newRow("10%") << "10%" << Viewer::zsPercentage << 10;
        QTest::newRow("25%") << "25%" << Viewer::zsPercentage << 25;
        QTest::newRow("50%") << "50%" << Viewer::zsPercentage << 50;
        QTest::newRow("75%") << "75%" << Viewer::zsPercentage << 75;
        QTest::newRow("100%") << "100%" << Viewer::zsPercentage << 100;
        QTest::newRow("150%") << "150%" << Viewer::zsPercentage << 150;
    }

    void zoomList()
    {
        QFETCH(QString, item);
        QFETCH(Viewer::ZoomSetting, setting);
        QFETCH(int, percentage);

        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            QComboBox *list = zoomList(form);
            // One item for each row of the table; an item added to the list needs a row there.
            QCOMPARE(list->count(), 9);
            // Start away from the item, so that choosing it is a change.
            list->setCurrentIndex(list->findText(item) == 0 ? 1 : 0);
            press(form, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(focusName(form), QStringLiteral("AdrockComboBox1"));
            list->setCurrentIndex(list->findText(item));

            QCOMPARE(viewer->zoomSetting(), setting);
            const QRect page = viewer->pageRect();
            const int room = 2 * viewer->deadSpace();
            switch (setting) {
            case Viewer::zsPageWidth:
                QCOMPARE(page.width(), viewer->clientWidth() - room);
                break;
            // The page must fit in both directions and fill at least one of them; the one pixel of
            // slack allows for rounding. In a room of 800 by 600, a portrait page is held by its
            // height, which must be 599 or 600.
            case Viewer::zsWholePage:
                QVERIFY(page.width() <= viewer->clientWidth() - room);
                QVERIFY(page.height() <= viewer->clientHeight() - room);
                QVERIFY(page.width() >= viewer->clientWidth() - room - 1
                        || page.height() >= viewer->clientHeight() - room - 1);
                break;
            case Viewer::zsPercentage: {
                QCOMPARE(viewer->zoomPercentage(), percentage);
                // The report's page size is in millimetres: 210 wide for A4 portrait. At 4 pixels
                // per millimetre and 50% the expected width is 420 pixels, and a difference of up
                // to one pixel is accepted as rounding.
                const double mm = m_report->pages().first().size.width();
                const double expected = mm * karvo::report::pixelsPerMm(viewer->viewport()) * percentage / 100.0;
                QVERIFY2(qAbs(page.width() - expected) <= 1.0, qPrintable(QString::number(page.width())));
                break;
            }
            }
            QCOMPARE(focusName(form), QStringLiteral("NumEdit1"));
        });
        QCOMPARE(m_produced, 1);
    }

    void eachPreviewOpensAtPageWidth()
    {
        // Both previews show the same m_report, so a zoom kept in the report or beyond the first
        // window would show up in the second.
        preview([&](TF_Preview *form) { zoomList(form)->setCurrentText(QStringLiteral("50%")); });
        preview([&](TF_Preview *form) {
            QCOMPARE(zoomList(form)->currentText(), QStringLiteral("Largura da Página"));
            QCOMPARE(form->viewer()->zoomSetting(), Viewer::zsPageWidth);
        });
    }

    void shortcutsFromEveryControl_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");   // empty: the window closed
        for (const QString &from : {QStringLiteral("NumEdit1"), QStringLiteral("AdrockComboBox1")}) {
            const QByteArray tag = from.toLatin1();
            QTest::newRow(tag + " Ctrl+G") << from << int(Qt::Key_G) << "NumEdit1";
            QTest::newRow(tag + " Ctrl+Z") << from << int(Qt::Key_Z) << "AdrockComboBox1";
            QTest::newRow(tag + " Esc") << from << int(Qt::Key_Escape) << QString();
        }
    }

    void shortcutsFromEveryControl()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, focus);
        bool closed = false;
        preview([&](TF_Preview *form) {
            form->setActiveControl(form->findChild<QWidget *>(from));
            press(form, key, key == Qt::Key_Escape ? Qt::NoModifier : Qt::ControlModifier);
            // Stored outside the driver because preview() frees the form before the final check
            // can look at it.
            closed = !form->isVisible();
            if (!closed)
                QCOMPARE(focusName(form), focus);
        });
        QCOMPARE(closed, focus.isEmpty());
    }

    // Ctrl+P prints and returns to the screen. It always asks where to print,
    // offering a PDF file beside the printers, also after a run of the window
    // printed silently to a file (the report's own dialog setting off, its
    // printer still on that file).
    void ctrlPAlwaysAsksThenPrintsAndReturnsToTheScreen_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("cancelled") << false;
        QTest::newRow("accepted") << true;
    }

    void ctrlPAlwaysAsksThenPrintsAndReturnsToTheScreen()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pdf = dir.filePath(QStringLiteral("impresso.pdf"));
        // These two lines put the report in the state a silent run to a file leaves behind: no
        // dialog wanted and the printer set to a file. Ctrl+P must ask all the same.
        m_report->setShowPrintDialog(false);
        m_report->printer()->setOutputFileName(pdf);
        int asked = 0;
        bool offersFile = false;
        // Owner of the poll timer and context of its connection. When it goes at the end of the
        // function the timer goes too, so no tick can reach the variables captured by reference
        // after they are gone.
        QObject scope;
        // Returns false while no print dialog is the active modal widget, so the timer tries again
        // at its next tick, and true once a dialog has been answered.
        auto answer = [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return false;
            ++asked;
            // A machine without a printer can still print to a PDF file.
            offersFile = dialog->testOption(QAbstractPrintDialog::PrintToFile);
            // Accepted as it stands (done(), not accept(), which would take the
            // settings of the dialog's widgets: no printer here).
            dialog->done(accept ? QDialog::Accepted : QDialog::Rejected);
            return true;
        };
        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            viewer->gotoPage(2);
            form->setActiveControl(zoomList(form));
            auto *poll = new QTimer(&scope);
            // The key press below blocks while the print dialog is open, so the answer has to come
            // from a timer that ticks in the dialog's own event loop. The pointer poll is captured
            // by value because the timer can outlive this lambda's locals.
            QObject::connect(poll, &QTimer::timeout, &scope, [&, poll] {
                if (answer())
                    poll->stop();
            });
            poll->start(10);
            press(form, Qt::Key_P, Qt::ControlModifier);
            QVERIFY(form->isVisible());
            QCOMPARE(m_report->deviceType(), QStringLiteral("Screen"));
            QCOMPARE(viewer->absolutePageNo(), 2);
            QCOMPARE(pageField(form)->value(), 2.0);
            QCOMPARE(statusLine(form)->text(), viewer->status());
        });
        QCOMPARE(asked, 1);
        QVERIFY(offersFile);
        QVERIFY(!m_report->showPrintDialog());   // the report's own settings are back
        QVERIFY(!m_report->allowPrintToFile());
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_produced, accept ? 2 : 1);   // the preview, then the printing
        // QFileInfo::size() is 0 for a file that does not exist, so one comparison covers both
        // rows: content after accepting, nothing after cancelling.
        QCOMPARE(QFileInfo(pdf).size() > 0, accept);
    }

    // The tool bar's export button opens the export dialog on the report shown,
    // with the rows of the report's own query (none for rows held in memory).
    // A PDF export hands the report back on the screen device, the viewer on
    // the page the user was on.
    void exportButtonOpensTheExportDialog_data()
    {
        QTest::addColumn<bool>("onQuery");
        QTest::newRow("rows in memory") << false;
        QTest::newRow("rows of a query") << true;
    }

    void exportButtonOpensTheExportDialog()
    {
        QFETCH(bool, onQuery);
        HostFixture fixture;
        auto host = karvo::HostSession::open(fixture.path);
        karvo::Database db(QStringLiteral("Data_Base"));
        db.attach(host->handle());
        karvo::Query items(QStringLiteral("Data_Base"));
        // The alias gives the column the name LINHA that the layout's dbText asks for; VALOR
        // already matches.
        items.setSqlText(QStringLiteral("select NOME as LINHA, VALOR from ITEM order by ID"));
        items.open();
        karvo::report::QueryPipeline onItems(&items);
        if (onQuery)
            m_report->setPipeline(QStringLiteral("rows"), &onItems);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("previa"));
        // Message boxes raised during the export are answered with OK at once, as nobody is there
        // to close them.
        karvo::MessageService::setResponder([](const karvo::MessageRecord &) { return int(karvo::mrOk); });

        // rows is expected to stay null for rows in memory, so opened is needed to tell a dialog
        // without a query from no dialog at all.
        bool opened = false;
        karvo::Query *rows = nullptr;
        Report *exported = nullptr;
        preview([&](TF_Preview *form) {
            Viewer *viewer = form->viewer();
            viewer->lastPage();
            const int page = viewer->absolutePageNo();
            // The export dialog is modal and opens inside the driver of the preview, so the driver
            // is replaced just before the click. Other windows are left alone by the failed cast.
            Form::setModalDriver([&](Form *shown) {
                auto *d = qobject_cast<TF_RelatorioExportar *>(shown);
                if (!d)
                    return;
                opened = true;
                rows = d->Q_Registro;
                exported = d->ppRelatorio;
                d->cxComboFormaExportar->setCurrentIndex(d->cxComboFormaExportar->findText(QStringLiteral("PDF")));
                d->caminho->setText(target);
                QTest::mouseClick(d->B_Localiza, Qt::LeftButton);
            });
            QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("B_Exportar")), Qt::LeftButton);
            QVERIFY(form->isVisible());
            QCOMPARE(viewer->absolutePageNo(), page);
            QCOMPARE(pageField(form)->value(), double(page));
        });
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        QVERIFY(opened);
        QCOMPARE(rows, onQuery ? &items : nullptr);
        QCOMPARE(exported, m_report.get());
        QFile pdf(target + QStringLiteral(".pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5).startsWith("%PDF"));
        QCOMPARE(m_report->deviceType(), QStringLiteral("Screen"));
        QVERIFY(m_report->showPrintDialog());
    }

    void productionErrorIsReportedAndTheWindowStaysOpen()
    {
        // Counts before it throws, so a failed attempt counts as well: 1 after opening, 2 after
        // the successful retry.
        m_report->setBeforePrintHook([this](QObject *) {
            ++m_produced;
            throw karvo::Exception(QStringLiteral("falha ao gerar"));
        });
        preview([&](TF_Preview *form) {
            // The failed production ran on activation, so its error is in the list before this
            // code starts.
            QCOMPARE(m_errors, QStringList{QStringLiteral("falha ao gerar")});
            QVERIFY(form->isVisible());
            QCOMPARE(form->viewer()->pageCount(), 0);
            // The next entry into the page field tries again.
            m_report->setBeforePrintHook([this](QObject *) { ++m_produced; });
            // The focus must leave the page field first, or Ctrl+G would not be a new entry into
            // it.
            form->setActiveControl(zoomList(form));
            press(form, Qt::Key_G, Qt::ControlModifier);
            QCOMPARE(m_produced, 2);
            QVERIFY(form->viewer()->pageCount() >= 3);
            QCOMPARE(form->viewer()->absolutePageNo(), 1);
        });
    }

    void sairClosesAndExecuteReturns()
    {
        bool closedByButton = false;
        preview([&](TF_Preview *form) {
            QTest::mouseClick(form->findChild<QToolButton *>("B_Sair"), Qt::LeftButton);
            closedByButton = !form->isVisible();
        });
        QVERIFY(closedByButton);
        QVERIFY(m_report);   // the report stays the caller's
        QCOMPARE(m_report->deviceType(), QStringLiteral("Screen"));
    }
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
