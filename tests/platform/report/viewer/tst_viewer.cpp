// Tests of the report viewer: following the report's productions, navigation
// and its notifications, the zoom settings, the scroll ranges, painting and
// printing with the return to the screen device.

#include "platform/app/exception.h"
#include "platform/report/report.h"
#include "platform/report/viewer.h"

#include <QApplication>
#include <QImage>
#include <QPrintDialog>
#include <QTimer>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace karvo::report;

namespace {

// Landscape pages whose rows name their page, so that pictures of different
// pages differ; 50 rows of 12 mm make four pages.
const char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="RB_Viewer" pipeline="rows">
  <page paper="A4" orientation="landscape" top="10" bottom="10" left="10" right="10"/>
  <font family="Arial" size="12"/>
  <detail name="ppDetailBand1" height="12">
    <dbText name="ppDBTextLinha" left="0" top="0" width="150" height="8" field="LINHA"/>
  </detail>
</report>
)";

} // namespace

// QVariant has to know the enum, because addColumn and QFETCH carry the "setting" column of
// zoom_data() through it.
Q_DECLARE_METATYPE(Viewer::ZoomSetting)

class TestViewer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Report> m_report;
    // One row set with the single column that the layout's field reads; it is filled once and
    // shared by every test, so a test must not change it.
    MemoryPipeline m_rows{{QStringLiteral("LINHA")}};
    std::unique_ptr<Viewer> m_viewer;

    // The viewport as shown (what the user sees).
    QImage picture() const { return m_viewer->viewport()->grab().toImage(); }

    // Pixels inside the page that differ from the page colour (the printing).
    int inkInPage() const
    {
        const QImage image = picture();
        // The page can reach beyond the viewport, so it is clipped to what was grabbed before
        // pixels are read. Two pixels are trimmed on each side to keep the page's edge out of the
        // count. If nothing of the page is visible the rectangle is empty, the loops do not run
        // and the result is 0.
        const QRect page = m_viewer->pageRect().intersected(image.rect()).adjusted(2, 2, -2, -2);
        const QRgb paper = m_viewer->palette().color(QPalette::Base).rgb();
        int ink = 0;
        for (int y = page.top(); y <= page.bottom(); ++y)
            for (int x = page.left(); x <= page.right(); ++x)
                if (image.pixel(x, y) != paper)
                    ++ink;
        return ink;
    }

    // A print from the viewer always asks: the dialog is accepted as it stands
    // (done(), keeping the printer's own output file) while `scope` lives.
    static void acceptPrintDialog(QObject *scope, int *asked)
    {
        // The timer is a child of the scope object and the scope is also the connection's context,
        // so polling ends when the scope dies. The counter is held by pointer and must live as
        // long.
        auto *poll = new QTimer(scope);
        // print() blocks in the dialog's own event loop, so the dialog can only be answered from
        // something that fires inside that loop, here a timer.
        QObject::connect(poll, &QTimer::timeout, scope, [poll, asked] {
            if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
                ++*asked;
                // Stopping before the dialog closes keeps a later tick from counting it twice. It
                // also means one call accepts one dialog only.
                poll->stop();
                dialog->done(QDialog::Accepted);
            }
        });
        poll->start(10);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A4 landscape is 210 mm high, which leaves 190 mm between the margins, room for 15 bands
        // of 12 mm. Fifty rows therefore fill three pages and put 5 rows on a fourth, enough for
        // the tests that need a first, a middle and a last page.
        for (int i = 1; i <= 50; ++i)
            m_rows.addRow({QStringLiteral("Linha %1 do relatório").arg(i)});
    }

    void init()
    {
        m_report = Report::fromXml(QByteArray(kLayout), QStringLiteral("viewer-test"));
        // The name must equal the pipeline attribute in the layout, which is how the report finds
        // its rows.
        m_report->setPipeline(QStringLiteral("rows"), &m_rows);
        m_viewer = std::make_unique<Viewer>();
        // A fixed size, set before showing, gives the zoom and scroll tests the same starting
        // geometry each time.
        m_viewer->resize(800, 600);
        m_viewer->show();
        // Grabbing and measuring need a window that is really on the screen; if this fails, Qt
        // Test skips the test function.
        QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    }

    void cleanup()
    {
        // The viewer goes first, while the report it points to is still alive. The opposite order
        // is the subject of forgetsADestroyedReport(), after which the second reset has nothing
        // left to do.
        m_viewer.reset();
        m_report.reset();
    }

    void followsTheReportsProductions()
    {
        QSignalSpy pages(m_viewer.get(), &Viewer::pageChanged);
        QSignalSpy status(m_viewer.get(), &Viewer::statusChanged);
        m_viewer->setReport(m_report.get());
        QCOMPARE(m_viewer->pageCount(), 0);
        QCOMPARE(m_viewer->absolutePageNo(), 0);
        QVERIFY(m_viewer->currentPage() == nullptr);
        // Kept to check later that the status text changes once there are pages.
        const QString empty = m_viewer->status();

        // The text is read inside the signal, since a call made afterwards would see only the
        // final status and miss the one for each page.
        QStringList seen;
        connect(m_viewer.get(), &Viewer::statusChanged, this, [&] { seen << m_viewer->status(); });
        // Drops whatever setReport() emitted, so that the check below counts only signals of the
        // production.
        pages.clear();
        m_report->printToDevices();   // device type Screen
        QVERIFY(m_report->pageCount() >= 3);
        QCOMPARE(m_viewer->pageCount(), m_report->pageCount());
        QCOMPARE(m_viewer->absolutePageNo(), 1);
        // Addresses are compared: the viewer must hand out the report's own page, not a copy.
        QCOMPARE(m_viewer->currentPage(), &m_report->pages().first());
        QVERIFY(!pages.isEmpty());
        // One status per produced page, then the page shown.
        QVERIFY(seen.size() >= m_report->pageCount() + 1);
        QVERIFY(m_viewer->status() != empty);
        // The last notification must come after the final state is set, or a listener would keep
        // an outdated text.
        QCOMPARE(seen.last(), m_viewer->status());

        // A new production starts again from the first page.
        m_viewer->lastPage();
        // Moving to the last page and the bottom first makes the return to page 1 and scroll value
        // 0 observable.
        m_viewer->verticalScrollBar()->setValue(m_viewer->verticalScrollBar()->maximum());
        m_report->generate();
        QCOMPARE(m_viewer->absolutePageNo(), 1);
        QCOMPARE(m_viewer->verticalScrollBar()->value(), 0);
    }

    void navigation_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("argument");
        QTest::addColumn<int>("page");   // -1: the last page

        QTest::newRow("first") << 3 << "first" << 0 << 1;
        QTest::newRow("prior") << 3 << "prior" << 0 << 2;
        QTest::newRow("prior on the first page") << 1 << "prior" << 0 << 1;
        QTest::newRow("next") << 1 << "next" << 0 << 2;
        // In the start column too, -1 stands for the last page, as the number of pages is known
        // only after production.
        QTest::newRow("next on the last page") << -1 << "next" << 0 << -1;
        QTest::newRow("last") << 1 << "last" << 0 << -1;
        QTest::newRow("goto") << 1 << "goto" << 2 << 2;
        // Page numbers outside the report are clamped, not refused: -5 gives page 1 and, in the
        // next row, 999 gives the last page.
        QTest::newRow("goto below 1") << 2 << "goto" << -5 << 1;
        QTest::newRow("goto beyond the last") << 1 << "goto" << 999 << -1;
        QTest::newRow("goto the page shown") << 2 << "goto" << 2 << 2;
    }

    void navigation()
    {
        QFETCH(int, start);
        QFETCH(QString, operation);
        QFETCH(int, argument);
        QFETCH(int, page);

        m_viewer->setReport(m_report.get());
        m_report->generate();
        const int last = m_report->pageCount();
        m_viewer->gotoPage(start < 0 ? last : start);
        // Created after the move to the starting page, so that only the operation under test is
        // counted.
        QSignalSpy changes(m_viewer.get(), &Viewer::pageChanged);

        if (operation == "first")
            m_viewer->firstPage();
        else if (operation == "prior")
            m_viewer->priorPage();
        else if (operation == "next")
            m_viewer->nextPage();
        else if (operation == "last")
            m_viewer->lastPage();
        else
            m_viewer->gotoPage(argument);

        const int expected = page < 0 ? last : page;
        QCOMPARE(m_viewer->absolutePageNo(), expected);
        // Page numbers start at 1 and the list at 0: page 2 is at index 1.
        QCOMPARE(m_viewer->currentPage(), &m_report->pages().at(expected - 1));
        // Every navigation notifies, so that a page field always reads the page.
        QCOMPARE(changes.size(), 1);
        QVERIFY(m_viewer->status().contains(QString::number(expected)));
    }

    void zoom_data()
    {
        QTest::addColumn<Viewer::ZoomSetting>("setting");
        QTest::addColumn<int>("percentage");
        // The percentage is not used for the two fitting modes; 0 only fills the column.
        QTest::newRow("page width") << Viewer::zsPageWidth << 0;
        QTest::newRow("whole page") << Viewer::zsWholePage << 0;
        QTest::newRow("50%") << Viewer::zsPercentage << 50;
        QTest::newRow("150%") << Viewer::zsPercentage << 150;
        QTest::newRow("below the range") << Viewer::zsPercentage << -20;
        QTest::newRow("above the range") << Viewer::zsPercentage << 5000;
    }

    void zoom()
    {
        QFETCH(Viewer::ZoomSetting, setting);
        QFETCH(int, percentage);

        m_viewer->setReport(m_report.get());
        m_report->generate();
        if (setting == Viewer::zsPercentage)
            m_viewer->setZoomPercentage(percentage);
        else
            m_viewer->setZoomSetting(setting);
        // For a percentage this also proves that setZoomPercentage() switches the setting by
        // itself.
        QCOMPARE(m_viewer->zoomSetting(), setting);

        // Paper sizes are in millimetres and the page rectangle in whole pixels, so the
        // comparisons allow for rounding. For A4 landscape, 297 by 210, a page 594 pixels wide
        // should be 420 high, give or take 1.5.
        const QSizeF paper = m_report->pages().first().size;
        const double ppm = pixelsPerMm(m_viewer->viewport());
        const QRect page = m_viewer->pageRect();
        const int dead = m_viewer->deadSpace();
        // The page keeps the paper's proportions at every zoom.
        QVERIFY(qAbs(page.height() - page.width() * paper.height() / paper.width()) <= 1.5);
        switch (setting) {
        case Viewer::zsPageWidth:
            // The dead space is taken off on the left and on the right, so the page just fits and
            // nothing remains to scroll sideways.
            QCOMPARE(page.width(), m_viewer->clientWidth() - 2 * dead);
            QCOMPARE(m_viewer->horizontalScrollBar()->maximum(), 0);
            break;
        case Viewer::zsWholePage:
            QVERIFY(page.width() <= m_viewer->clientWidth() - 2 * dead);
            QVERIFY(page.height() <= m_viewer->clientHeight() - 2 * dead);
            QVERIFY(m_viewer->rect().contains(page));
            // Nothing to scroll: the bottom of the page is the top.
            QCOMPARE(m_viewer->verticalRange() - m_viewer->clientHeight(), 0);
            QCOMPARE(m_viewer->verticalScrollBar()->maximum(), 0);
            break;
        case Viewer::zsPercentage: {
            // The expected zoom is clamped like the viewer's own: -20 becomes kMinZoom and 5000
            // becomes kMaxZoom, while 50 and 150 pass as they are if the limits allow them.
            const int kept = qBound(Viewer::kMinZoom, percentage, Viewer::kMaxZoom);
            QCOMPARE(m_viewer->zoomPercentage(), kept);
            QVERIFY(qAbs(page.width() - paper.width() * ppm * kept / 100.0) <= 1.0);
            break;
        }
        }
        // The scroll bars cover the page and the dead space around it.
        QCOMPARE(m_viewer->verticalRange(), qMax(page.height() + 2 * dead, m_viewer->clientHeight()));
        QCOMPARE(m_viewer->verticalScrollBar()->maximum(), m_viewer->verticalRange() - m_viewer->clientHeight());
        QCOMPARE(m_viewer->horizontalScrollBar()->maximum(),
                 m_viewer->horizontalRange() - m_viewer->clientWidth());
    }

    void scrollingMovesThePage()
    {
        m_viewer->setReport(m_report.get());
        m_report->generate();
        // At 150% the page is 315 mm high, about 1190 pixels at 96 dpi, well over the 600 of the
        // window.
        m_viewer->setZoomPercentage(150);
        QScrollBar *vert = m_viewer->verticalScrollBar();
        // Without something to scroll, the checks below would pass without testing anything.
        QVERIFY(vert->maximum() > 0);
        const int top = m_viewer->pageRect().top();
        vert->setValue(vert->maximum());
        // Scrolling down by a number of pixels moves the page rectangle up by the same number, as
        // it is given in viewport coordinates.
        QCOMPARE(m_viewer->pageRect().top(), top - vert->maximum());
        // At the bottom the page's lower edge sits the dead space above the viewport's.
        QCOMPARE(m_viewer->pageRect().bottom() + 1 + m_viewer->deadSpace(), m_viewer->clientHeight());
        // Changing pages keeps the position.
        m_viewer->nextPage();
        // Only a new production goes back to the top, as followsTheReportsProductions() checks.
        QCOMPARE(vert->value(), vert->maximum());
    }

    void paintsTheShownPage()
    {
        m_viewer->setReport(m_report.get());
        QCOMPARE(inkInPage(), 0);   // nothing produced yet: a blank page
        m_report->generate();
        const QImage first = picture();
        QVERIFY(inkInPage() > 0);
        m_viewer->nextPage();
        // Whole pictures can be compared because the rows name their page and the zoom and scroll
        // position stay the same between grabs.
        QVERIFY(picture() != first);
        m_viewer->firstPage();
        QCOMPARE(picture(), first);
    }

    void printsThenReturnsToTheScreen()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        // Switched off in the report on purpose: the count of 1 below shows that printing from the
        // viewer asks all the same.
        m_report->setShowPrintDialog(false);
        // With a file name ending in .pdf, QPrinter writes a PDF file and needs no real printer.
        m_report->printer()->setOutputFileName(pdf);
        m_viewer->setReport(m_report.get());
        m_report->generate();
        // Page 2 tells a kept position apart from a return to the first page.
        m_viewer->gotoPage(2);
        QString deviceWhilePrinting;
        // The device type is Screen both before and after print(), so the change to Printer can
        // only be seen from a hook that runs during it.
        m_report->setBeforePrintHook([&](QObject *) { deviceWhilePrinting = m_report->deviceType(); });

        QObject scope;
        int asked = 0;
        acceptPrintDialog(&scope, &asked);
        QVERIFY(m_viewer->print());

        QCOMPARE(asked, 1);
        QCOMPARE(deviceWhilePrinting, QStringLiteral("Printer"));
        QCOMPARE(m_report->deviceType(), QStringLiteral("Screen"));
        QVERIFY(QFileInfo(pdf).size() > 0);
        QCOMPARE(m_viewer->absolutePageNo(), 2);   // printing keeps the page shown
        QVERIFY(m_viewer->status().contains(QString::number(m_report->pageCount())));
    }

    void failedPrintingStillReturnsToTheScreen()
    {
        // A viewer that never had a report supplies the text expected when there are no pages, so
        // the test does not depend on its wording.
        const QString noPages = Viewer().status();
        m_report->setShowPrintDialog(false);
        m_viewer->setReport(m_report.get());
        m_report->generate();
        m_viewer->gotoPage(2);
        // Fails half-way, once some pages are done.
        Band *detail = m_report->detailBand();
        // Set after generate(), which would otherwise run into the exception itself before any
        // printing began.
        detail->setBeforePrintHook([&](QObject *) {
            if (m_report->pageNo() == 2)
                throw karvo::Exception(QStringLiteral("falhou"));
        });
        QObject scope;
        int asked = 0;
        acceptPrintDialog(&scope, &asked);
        // The exception must reach the caller of print(), and the device type must be back to
        // Screen by then.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, m_viewer->print());
        QCOMPARE(m_report->deviceType(), QStringLiteral("Screen"));
        // The pages are gone: the viewer shows none and says so.
        QCOMPARE(m_viewer->pageCount(), 0);
        QCOMPARE(m_viewer->absolutePageNo(), 0);
        QCOMPARE(m_viewer->status(), noPages);
        // Produced again, the report shows from its first page.
        detail->setBeforePrintHook({});
        m_report->printToDevices();
        QCOMPARE(m_viewer->absolutePageNo(), 1);
        QVERIFY(m_viewer->pageCount() > 0);
    }

    void forgetsADestroyedReport()
    {
        m_viewer->setReport(m_report.get());
        m_report->generate();
        // Set up after the production, so the single change counted below is the one caused by the
        // report's destruction.
        QSignalSpy changes(m_viewer.get(), &Viewer::pageChanged);
        // The report dies while the viewer still shows it; the viewer must drop its pointer and go
        // back to zero pages.
        m_report.reset();
        QVERIFY(m_viewer->report() == nullptr);
        QCOMPARE(m_viewer->pageCount(), 0);
        QCOMPARE(m_viewer->absolutePageNo(), 0);
        QCOMPARE(changes.size(), 1);
        m_viewer->nextPage();   // harmless without a report
        QCOMPARE(inkInPage(), 0);
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests, with init() and
// cleanup() around each data row.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
