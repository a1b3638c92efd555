// Tests of the banded report engine: groups and sums, keep-together, stretching
// memos, events, sub-reports, handlers, formats and the PDF device.

#include "platform/report/report.h"
#include "common/testpaths.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"

#include <QPrinter>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace karvo::report;

namespace {

QString fixture(const QString &name)
{
    return testpaths::besideProgram(REPORT_FIXTURES) + QLatin1Char('/') + name;
}

std::unique_ptr<Report> load(const QString &name)
{
    return Report::fromFile(fixture(name));
}

// Every text line of every page, in order.
QStringList allLines(const Report &report)
{
    QStringList out;
    for (const Page &page : report.pages())
        out << page.plainText().split(QLatin1Char('\n'));
    return out;
}

// The page (1-based) on which a text first appears, 0 when it does not.
int pageOf(const Report &report, const QString &text)
{
    for (const Page &page : report.pages())
        if (page.texts().contains(text))
            return page.number;
    return 0;
}

QList<PageItem> itemsOf(const Page &page, const QString &element)
{
    QList<PageItem> out;
    for (const PageItem &item : page.items)
        if (item.element == element)
            out << item;
    return out;
}

using Rows = QList<QVariantList>;

} // namespace

Q_DECLARE_METATYPE(Rows)

class TestReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupSums_data();
    void groupSums();
    void decimalZeroSumReadsZero();
    void keepTogether_data();
    void keepTogether();
    void memoStretchesItsBand();
    void eventsRunOncePerPageInOrder_data();
    void eventsRunOncePerPageInOrder();
    void subReportPrintsRowsAndRunningSums();
    void subReportFlowsAcrossPages_data();
    void subReportFlowsAcrossPages();
    void hiddenElementsGiveTheirRowsBack();
    void handlersSetCaptionsAndVisibility();
    void pageHeaderStandsOnTheCurrentRow();
    void dataFieldFormats_data();
    void dataFieldFormats();
    void pdfReadsBackInOrder();
    void printerDeviceWithoutDialog();
    void progressReportsEveryPage();
    void pagePaintsAtAnyScale();
    void layoutErrors_data();
    void layoutErrors();
    void productionErrors();
};

// ------------------------------------------------------------------ groups

void TestReport::groupSums_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("three groups")
        << Rows{{"SP", 1102, 100.5}, {"SP", 1403, 200.0}, {"MG", 1102, 10.0}, {"RS", 2102, -50.0}}
        << QStringList{"SP 1102 100,50", "SP 1403 200,00", "SubTotal 300,50", "MG 1102 10,00", "SubTotal 10,00",
                       "RS 2102 -50,00", "SubTotal -50,00", "Total 260,50"};
    // The group breaks on every change of the field, not once per value.
    QTest::newRow("value comes back")
        << Rows{{"SP", 1, 1.0}, {"MG", 2, 2.0}, {"SP", 3, 4.0}}
        << QStringList{"SP 1 1,00", "SubTotal 1,00", "MG 2 2,00", "SubTotal 2,00", "SP 3 4,00", "SubTotal 4,00",
                       "Total 7,00"};
    QTest::newRow("thousands") << Rows{{"SP", 1, 1234567.891}, {"SP", 2, 0.005}}
                               << QStringList{"SP 1 1.234.567,89", "SP 2 0,01", "SubTotal 1.234.567,90",
                                              "Total 1.234.567,90"};
    QTest::newRow("no rows") << Rows{} << QStringList{"Total 0,00"};
}

void TestReport::groupSums()
{
    QFETCH(Rows, rows);
    QFETCH(QStringList, expected);
    auto report = load("groups.xml");
    MemoryPipeline data({"UF", "CFOP", "VALOR"}, rows);
    report->setPipeline("ppBDENatureza", &data);
    report->generate();

    QCOMPARE(report->pageCount(), 1);
    QStringList lines = allLines(*report);
    QCOMPARE(lines.takeFirst(), QStringLiteral("Entradas por Unidade da Federação"));
    QCOMPARE(lines, expected);
}

void TestReport::decimalZeroSumReadsZero()
{
    auto report = load("groups.xml");
    MemoryPipeline data({"UF", "CFOP", "VALOR"}, {{"MG", 1, 0.1}, {"MG", 2, 0.2}, {"MG", 3, -0.3}});
    report->setPipeline("ppBDENatureza", &data);
    report->generate();
    QCOMPARE(report->element<DBCalc>("ppDBCalcSubTotal")->value(), 0.0);
    QCOMPARE(report->element<DBCalc>("ppDBCalcTotal")->value(), 0.0);
    QVERIFY(!std::signbit(report->element<DBCalc>("ppDBCalcTotal")->value()));
    QVERIFY(allLines(*report).contains("Total 0,00"));
}

// ------------------------------------------------------------------ keep-together

void TestReport::keepTogether_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("groupBRows");
    QTest::addColumn<int>("pageOfB1");
    QTest::addColumn<int>("pageOfLastB");
    QTest::addColumn<int>("pages");

    // The body holds 9 bands of 5 mm. Group A takes 4 rows and its footer (5
    // bands), leaving 4 bands: group B (4 rows and a footer) does not fit.
    QTest::newRow("kept together moves") << true << 4 << 2 << 2 << 2;
    QTest::newRow("not kept breaks") << false << 4 << 1 << 1 << 2;
    QTest::newRow("fits, stays") << true << 3 << 1 << 1 << 1;
    // As tall as the body of a whole page: a new page holds it.
    QTest::newRow("a whole page, moves") << true << 8 << 2 << 2 << 2;
    // Longer than a page: moving it would only leave the rest of this page
    // blank, so it starts where it is and breaks (B1..B4 here, the rest and
    // the footer on page 2).
    QTest::newRow("longer than a page, stays") << true << 12 << 1 << 2 << 2;
}

void TestReport::keepTogether()
{
    QFETCH(bool, keep);
    QFETCH(int, groupBRows);
    QFETCH(int, pageOfB1);
    QFETCH(int, pageOfLastB);
    QFETCH(int, pages);

    auto report = load("keep.xml");
    report->group("groupG")->setKeepTogether(keep);
    MemoryPipeline data({"G", "NAME"});
    for (int i = 1; i <= 4; ++i)
        data.addRow({"A", QString("A%1").arg(i)});
    for (int i = 1; i <= groupBRows; ++i)
        data.addRow({"B", QString("B%1").arg(i)});
    report->setPipeline("rows", &data);
    report->generate();

    QCOMPARE(report->pageCount(), pages);
    QCOMPARE(pageOf(*report, "A1"), 1);
    QCOMPARE(pageOf(*report, "B1"), pageOfB1);
    QCOMPARE(pageOf(*report, QString("B%1").arg(groupBRows)), pageOfLastB);
    // Every page starts with its header.
    for (const Page &page : report->pages())
        QCOMPARE(page.texts().value(0), QStringLiteral("Header"));
}

// ------------------------------------------------------------------ stretching memo

void TestReport::memoStretchesItsBand()
{
    auto report = load("memo.xml");
    const QString longText = QStringLiteral(
        "Lançamento rejeitado pela contabilização on-line: a conta contábil informada para o histórico "
        "não existe no plano de contas da empresa nem no plano referencial da competência");
    MemoryPipeline data({"TEXTO"}, {{"curto"}, {longText}, {"depois"}});
    report->setPipeline("rows", &data);
    report->generate();
    QCOMPARE(report->pageCount(), 1);
    const Page &page = report->pages().first();

    const QList<PageItem> memo = itemsOf(page, "text");
    const QList<PageItem> below = itemsOf(page, "below");
    const QList<PageItem> beside = itemsOf(page, "beside");
    const QList<PageItem> rules = itemsOf(page, "rule");
    QCOMPARE(below.size(), 3);
    QCOMPARE(beside.size(), 3);
    QCOMPARE(rules.size(), 3);

    // The long text wraps into several lines, every word kept.
    QList<PageItem> longLines;
    for (const PageItem &item : memo)
        if (item.text != "curto" && item.text != "depois")
            longLines << item;
    QVERIFY2(longLines.size() >= 4, qPrintable(QString::number(longLines.size())));
    QStringList words;
    for (const PageItem &item : longLines)
        words << item.text;
    QCOMPARE(words.join(' ').simplified(), longText.simplified());

    // A short text leaves the band at its design height (10 mm).
    QCOMPARE(memo.first().text, QStringLiteral("curto"));
    QCOMPARE(qRound((longLines.first().rect.top() - memo.first().rect.top()) * 1000), 10000);
    // The long memo pushes the label under it below its last line ...
    QVERIFY(below[1].rect.top() >= longLines.last().rect.bottom() - 1e-6);
    // ... keeps the gap between them (1 mm in the design) ...
    QCOMPARE(qRound((below[1].rect.top() - longLines.last().rect.bottom()) * 1000), 1000);
    // ... and the next row starts below the grown band, with the rule grown along.
    const double grownHeight = memo.last().rect.top() - longLines.first().rect.top();
    QVERIFY(grownHeight > 10.0);
    QCOMPARE(qRound(rules[1].rect.height() * 1000), qRound(grownHeight * 1000));
    QVERIFY(memo.last().rect.top() > below[1].rect.bottom());
    // What stands beside the memo does not move.
    QCOMPARE(beside[1].rect.top(), longLines.first().rect.top());
}

// ------------------------------------------------------------------ events

void TestReport::eventsRunOncePerPageInOrder_data()
{
    QTest::addColumn<bool>("dynamicSummary");
    QTest::newRow("summary of fixed height") << false;
    QTest::newRow("summary of dynamic height") << true;
}

void TestReport::eventsRunOncePerPageInOrder()
{
    QFETCH(bool, dynamicSummary);
    auto report = load("events.xml");
    report->summaryBand()->setDynamicHeight(dynamicSummary);
    MemoryPipeline data({"NAME"});
    for (int i = 1; i <= 20; ++i)
        data.addRow({QString("row%1").arg(i)});
    report->setPipeline("rows", &data);

    QStringList calls;
    report->setDispatcher([&](const QString &handler, QObject *sender) {
        calls << QString("%1@%2:%3").arg(handler, sender->objectName()).arg(report->pageNo());
    });
    report->generate();
    // 35 mm of body a page, 5 mm a row, the title on page 1: rows 1-6, 7-13
    // and 14-20 fill three pages exactly, so the summary moves to page 4 and
    // runs its handlers there, on the page it prints on.
    const int pages = report->pageCount();
    QCOMPARE(pages, 4);
    QCOMPARE(pageOf(*report, "row20"), 3);
    QCOMPARE(pageOf(*report, "Total"), 4);

    QStringList expectedOutline;
    QStringList outline;
    for (const QString &c : std::as_const(calls))
        if (!c.startsWith("ppDetailBand1"))
            outline << c;
    expectedOutline << "RB_EventsBeforePrint@RB_Events:0";
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            expectedOutline << QString("ppFooterBand1BeforePrint@ppFooterBand1:%1").arg(p - 1);
        expectedOutline << QString("ppHeaderBand1BeforePrint@ppHeaderBand1:%1").arg(p)
                        << QString("ppHeaderBand1AfterPrint@ppHeaderBand1:%1").arg(p);
        if (p == 1)
            expectedOutline << "ppTitleBand1BeforePrint@ppTitleBand1:1";
    }
    expectedOutline << QString("ppSummaryBand1BeforePrint@ppSummaryBand1:%1").arg(pages)
                    << QString("ppSummaryBand1AfterPrint@ppSummaryBand1:%1").arg(pages)
                    << QString("ppFooterBand1BeforePrint@ppFooterBand1:%1").arg(pages)
                    << QString("RB_EventsAfterPrint@RB_Events:%1").arg(pages);
    QCOMPARE(outline, expectedOutline);
    QCOMPARE(std::count_if(calls.begin(), calls.end(), [](const QString &c) { return c.startsWith("ppDetailBand1BeforePrint"); }), 20);

    // Page footers: the report's own page number and count.
    for (const Page &page : report->pages()) {
        QVERIFY(page.texts().contains(QString("Página %1").arg(page.number)));
        QVERIFY(page.texts().contains(QString("Page %1 of %2").arg(page.number).arg(pages)));
    }
    QCOMPARE(pageOf(*report, "Title"), 1);
    QCOMPARE(report->pages().last().texts().mid(report->pages().last().texts().indexOf("Total"), 2),
             (QStringList{"Total", "20"}));

    // A second production runs every event again, numbering from 1.
    calls.clear();
    report->generate();
    QCOMPARE(calls.first(), QStringLiteral("RB_EventsBeforePrint@RB_Events:0"));
    QCOMPARE(std::count_if(calls.begin(), calls.end(), [](const QString &c) { return c.startsWith("ppHeaderBand1BeforePrint"); }), pages);
}

// ------------------------------------------------------------------ sub-reports

namespace {

std::unique_ptr<Report> registerReport(MemoryPipeline &geral, MemoryPipeline &divergencias)
{
    auto report = load("subreport.xml");
    report->setPipeline("Q_Geral", &geral);
    report->setPipeline("Q_Divergencias", &divergencias);
    return report;
}

} // namespace

void TestReport::subReportPrintsRowsAndRunningSums()
{
    MemoryPipeline geral({"CFOP", "VALOR"}, {{1102, 100.0}, {1403, 50.0}});
    MemoryPipeline div({"HISTORICO", "NOTA", "DATA_LIVRO", "DIFERENCA"},
                       {{"Notas sem tributação", 10, QDate(2024, 12, 2), 1.5},
                        {"Notas sem tributação", 11, QDate(2024, 12, 3), 2.0},
                        {"Notas canceladas", 12, QDate(2024, 12, 13), 10.0}});
    auto report = registerReport(geral, div);
    report->generate();

    const QStringList lines = allLines(*report);
    const QStringList expected{"Registro",
                               "1102 100,00",
                               "1403 50,00",
                               "Total 150,00",
                               "Divergência no Valor Contábil => 0.00",
                               "DOCUMENTOS COM DIFERENÇA DE VALORES",
                               "Notas sem tributação",
                               "10 02/12/2024 1,50",
                               "11 03/12/2024 2,00",
                               "Total 3,50",
                               "Notas canceladas",
                               "12 13/12/2024 10,00",
                               // The group sums run from the start of the list.
                               "Total 13,50",
                               "Total geral 13,50",
                               "FIM"};
    QCOMPARE(lines, expected);

    // Printed again, the list starts again from 0.
    report->generate();
    QCOMPARE(allLines(*report), expected);
    QCOMPARE(report->element<DBCalc>("ppDBCalcListaDiferenca")->value(), 13.5);

    // A hidden sub-report prints nothing of its own.
    report->element<SubReport>("ppSubReport2")->setVisible(false);
    report->generate();
    const QStringList without = allLines(*report);
    QVERIFY(!without.contains("DOCUMENTOS COM DIFERENÇA DE VALORES"));
    QCOMPARE(without.last(), QStringLiteral("FIM"));
}

void TestReport::subReportFlowsAcrossPages_data()
{
    QTest::addColumn<int>("perGroup");              // rows of each HISTORICO
    QTest::addColumn<QStringList>("reprinted");     // bands marked reprint
    QTest::addColumn<QStringList>("continued");     // what heads each further page of the list

    const QString title = QStringLiteral("DOCUMENTOS COM DIFERENÇA DE VALORES");
    // Groups that a page holds: each starts on a page of its own, under its header.
    QTest::newRow("groups of a page") << 50 << QStringList{} << QStringList{};
    // One group longer than a page: its rows run on under the page header only ...
    QTest::newRow("one long group") << 150 << QStringList{} << QStringList{};
    // ... unless the list's headers print again on every page it runs onto.
    QTest::newRow("group header reprinted") << 150 << QStringList{"ppGroupHeaderBand2"} << QStringList{"H0"};
    QTest::newRow("title reprinted") << 150 << QStringList{"ppTitleBand2"} << QStringList{title};
    QTest::newRow("both reprinted") << 150 << QStringList{"ppTitleBand2", "ppGroupHeaderBand2"}
                                    << QStringList{title, "H0"};
    QTest::newRow("title reprinted, groups of a page")
        << 50 << QStringList{"ppTitleBand2"} << QStringList{title};
}

void TestReport::subReportFlowsAcrossPages()
{
    QFETCH(int, perGroup);
    QFETCH(QStringList, reprinted);
    QFETCH(QStringList, continued);

    MemoryPipeline geral({"CFOP", "VALOR"}, {{1102, 1.0}});
    MemoryPipeline div({"HISTORICO", "NOTA", "DATA_LIVRO", "DIFERENCA"});
    double sum = 0;
    for (int i = 1; i <= 150; ++i) {
        div.addRow({QString("H%1").arg((i - 1) / perGroup), i, QDate(2024, 1, 1), double(i)});
        sum += i;
    }
    auto report = registerReport(geral, div);
    for (const QString &band : reprinted)
        report->band(band)->setReprint(true);
    report->generate();

    QVERIFY(report->pageCount() >= 3);
    for (const Page &page : report->pages())
        QCOMPARE(page.texts().value(0), QStringLiteral("Registro"));
    QStringList notes;
    for (const Page &page : report->pages())
        for (const PageItem &item : itemsOf(page, "ppDBTextNota"))
            notes << item.text;
    QCOMPARE(notes.size(), 150);
    QCOMPARE(notes.first(), QStringLiteral("1"));
    QCOMPARE(notes.last(), QStringLiteral("150"));
    const QStringList last = report->pages().last().texts();
    QCOMPARE(last.last(), QStringLiteral("FIM"));
    QCOMPARE(report->element<DBCalc>("ppDBCalcListaDiferenca")->value(), sum);
    // Every item stays inside the body of its page (above the bottom margin).
    for (const Page &page : report->pages())
        for (const PageItem &item : page.items)
            QVERIFY2(item.rect.bottom() <= 297.0 - 25.4 + 1e-6, qPrintable(item.text));

    // Each page after the one the list starts on: the page header, the
    // reprinted headers, then the list's next line (a group's own header
    // when a group starts there, else a note).
    const int first = pageOf(*report, "DOCUMENTOS COM DIFERENÇA DE VALORES");
    QVERIFY(first >= 1);
    for (int n = first + 1; n <= report->pageCount(); ++n) {
        const QStringList texts = report->pages().at(n - 1).texts();
        QCOMPARE(texts.mid(1, continued.size()), continued);
        const QString next = texts.value(1 + continued.size());
        bool note = false;
        next.toInt(&note);
        QVERIFY2(note || (next.startsWith(u'H') && perGroup < 150), qPrintable(QString("page %1: %2").arg(n).arg(next)));
    }
}

void TestReport::hiddenElementsGiveTheirRowsBack()
{
    MemoryPipeline geral({"CFOP", "VALOR"}, {{1102, 1.0}});
    MemoryPipeline div({"HISTORICO", "NOTA", "DATA_LIVRO", "DIFERENCA"}, {{"H", 1, QDate(2024, 1, 1), 1.0}});
    auto report = registerReport(geral, div);

    auto topOf = [&](const QString &text) {
        for (const PageItem &item : report->pages().first().items)
            if (item.text == text)
                return item.rect.top();
        return -1.0;
    };
    report->generate();
    const double shown = topOf("DOCUMENTOS COM DIFERENÇA DE VALORES");
    const double fimShown = topOf("FIM");

    for (const char *name : {"ppShapeDiferencaGeral", "ppLabelGeral1", "ppLabelDiferenca_Geral"})
        report->element(name)->setVisible(false);
    report->generate();
    QVERIFY(!allLines(*report).join('\n').contains("Divergência"));
    // The frame's row (6 mm plus nothing else beside it) is given back.
    QCOMPARE(qRound((shown - topOf("DOCUMENTOS COM DIFERENÇA DE VALORES")) * 1000), 6000);
    QCOMPARE(qRound((fimShown - topOf("FIM")) * 1000), 6000);
}

// ------------------------------------------------------------------ handlers

void TestReport::handlersSetCaptionsAndVisibility()
{
    auto report = load("events.xml");
    MemoryPipeline data({"NAME"});
    for (int i = 1; i <= 20; ++i)
        data.addRow({QString("row%1").arg(i)});
    report->setPipeline("rows", &data);

    const int folhaInicial = 2;
    // As a window's handlers do: book and sheet numbers in the header, and the
    // total hidden in the summary.
    report->setDispatcher([&](const QString &handler, QObject *sender) {
        if (handler == "ppHeaderBand1BeforePrint") {
            QCOMPARE(sender, static_cast<QObject *>(report->band("ppHeaderBand1")));
            report->element<Label>("ppLabelFolha")->setCaption(
                karvo::formatFloat("###000", report->pageNo() - 1 + folhaInicial));
            report->element<Label>("ppLabelLivro")->setCaption(karvo::formatFloat("###000", 7));
        } else if (handler == "ppSummaryBand1BeforePrint") {
            report->element("ppDBCalcCount")->setVisible(false);
        }
    });
    report->generate();
    for (const Page &page : report->pages()) {
        const QStringList texts = page.texts();
        QCOMPARE(texts.mid(0, 2), (QStringList{QString("%1").arg(page.number + 1, 3, 10, QChar('0')), "007"}));
    }
    const QStringList last = report->pages().last().texts();
    QCOMPARE(last.at(last.indexOf("Total") + 1), QStringLiteral("Página %1").arg(report->pageCount()));

    // Unknown names fail loudly.
    QVERIFY_THROWS_EXCEPTION(karvo::Exception, report->element<Label>("ppLabelNaoExiste"));
    QVERIFY_THROWS_EXCEPTION(karvo::Exception, report->band("ppNaoExiste"));
    QVERIFY(!report->findElement<Label>("ppLabelNaoExiste"));

    // Direct hooks run as well.
    int titles = 0;
    report->band("ppTitleBand1")->setBeforePrintHook([&](QObject *) { ++titles; });
    report->generate();
    QCOMPARE(titles, 1);
}

// A page header reads the report's own pipeline on the row it stands on: the
// first row on page 1 (a one-row layout prints that row's data in its header).
void TestReport::pageHeaderStandsOnTheCurrentRow()
{
    auto report = Report::fromXml(R"(<report name="RB_Vazio" pipeline="rows">
  <page paper="A4" orientation="portrait" top="10" bottom="10" left="10" right="10"/>
  <pageHeader height="6"><dbText field="NAME" left="0" top="0" width="50" height="5"/></pageHeader>
  <detail height="250"><label caption="detalhe" left="0" top="0" width="50" height="5"/></detail>
</report>)");
    MemoryPipeline data({"NAME"}, {{"Alfa"}, {"Beta"}});
    report->setPipeline("rows", &data);
    report->generate();
    QCOMPARE(report->pageCount(), 2);
    QCOMPARE(report->pages().at(0).texts().value(0), QStringLiteral("Alfa"));
    QCOMPARE(report->pages().at(1).texts().value(0), QStringLiteral("Beta"));
}

// ------------------------------------------------------------------ formats

void TestReport::dataFieldFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("amount") << "#,0.00;-#,0.00" << QVariant(1234.5) << "1.234,50";
    QTest::newRow("negative amount") << "#,0.00;-#,0.00" << QVariant(-0.5) << "-0,50";
    QTest::newRow("parentheses") << "#,0.00;(#,0.00)" << QVariant(-1234.5) << "(1.234,50)";
    QTest::newRow("rate") << "0.00 %" << QVariant(12) << "12,00 %";
    QTest::newRow("sheet") << "###000" << QVariant(2) << "002";
    QTest::newRow("amount as text") << "#,0.00;-#,0.00" << QVariant("1234.5") << "1.234,50";
    QTest::newRow("date") << "dd/mm/yyyy" << QVariant(QDate(2024, 12, 13)) << "13/12/2024";
    QTest::newRow("date upper") << "DD/MM/YYYY" << QVariant(QDateTime(QDate(2024, 1, 2), QTime(10, 0))) << "02/01/2024";
    QTest::newRow("date time") << "dd/mm/yyyy hh:nn:ss" << QVariant(QDateTime(QDate(2024, 1, 2), QTime(8, 5, 9)))
                               << "02/01/2024 08:05:09";
    QTest::newRow("text") << "" << QVariant("SP") << "SP";
    QTest::newRow("null") << "#,0.00" << QVariant() << "";
}

void TestReport::dataFieldFormats()
{
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);

    Report report;
    report.setPipelineName("rows");
    auto *text = report.ensureBand(BandType::Detail)->add<DBText>("ppDBText1");
    text->setFrame(QRectF(0, 0, 50, 4));
    text->setDataField(QString(), "V");
    text->setDisplayFormat(format);
    MemoryPipeline data({"V"}, {{value}});
    report.setPipeline("rows", &data);
    report.generate();
    const QStringList texts = report.pages().first().texts();
    QCOMPARE(texts.value(0), expected);
}

// ------------------------------------------------------------------ devices

void TestReport::pdfReadsBackInOrder()
{
    // The install step provides pdftotext: its absence is a failure.
    QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(),
             "pdftotext (poppler-utils) is missing: run scripts/install-deps");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("relatorio.pdf");

    auto report = load("groups.xml");
    MemoryPipeline data({"UF", "CFOP", "VALOR"},
                        {{"SP", 1102, 100.5}, {"SP", 1403, 200.0}, {"MG", 1102, 10.0}});
    report->setPipeline("ppBDENatureza", &data);
    report->setDeviceType("PDFFile");
    report->setTextFileName(path);
    report->setShowPrintDialog(false);
    QVERIFY(report->print());

    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QStringList lines;
    for (const QString &line : text.split('\n'))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    QCOMPARE(lines, (QStringList{"Entradas por Unidade da Federação", "SP 1102 100,50", "SP 1403 200,00",
                                 "SubTotal 300,50", "MG 1102 10,00", "SubTotal 10,00", "Total 310,50"}));
    // Amounts are right-aligned: they end in one column.
    QSet<int> ends;
    for (const QString &line : text.split('\n'))
        for (const char *amount : {"100,50", "200,00", "300,50", "310,50"})
            if (line.contains(amount))
                ends.insert(int(line.indexOf(amount) + qstrlen(amount)));
    QCOMPARE(ends.size(), 1);

    // A file that cannot be written is reported, not skipped.
    report->setTextFileName(dir.filePath("no/such/dir/x.pdf"));
    QVERIFY_THROWS_EXCEPTION(karvo::Exception, report->print());
    report->setTextFileName(QString());
    QVERIFY_THROWS_EXCEPTION(karvo::Exception, report->print());
}

void TestReport::printerDeviceWithoutDialog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("printer.pdf");
    QObject window;
    Report *report = Report::load(fixture("keep.xml"), &window);
    QCOMPARE(report->parent(), &window);
    MemoryPipeline data({"G", "NAME"}, {{"A", "a1"}, {"A", "a2"}});
    report->setPipeline("rows", &data);
    report->setDeviceType("Printer");
    report->setShowPrintDialog(false);
    // A failed print (here: a file that cannot be written; a missing printer
    // alike) leaves nothing behind that stops the next one.
    for (const QString &target : {QStringLiteral("/nonexistent/printer.pdf"), path}) {
        report->printer()->setOutputFormat(QPrinter::PdfFormat);
        report->printer()->setOutputFileName(target);
        QCOMPARE(report->printer()->outputFileName(), target);
        if (target != path)
            QVERIFY_THROWS_EXCEPTION(karvo::Exception, report->print());
    }
    QVERIFY(report->print());
    QVERIFY(QFileInfo(path).size() > 0);
    QVERIFY_THROWS_EXCEPTION(karvo::Exception, report->setDeviceType("Plotter"));
    QCOMPARE(report->deviceType(), QStringLiteral("Printer"));
}

void TestReport::progressReportsEveryPage()
{
    auto report = load("events.xml");
    MemoryPipeline data({"NAME"});
    for (int i = 1; i <= 30; ++i)
        data.addRow({QString("row%1").arg(i)});
    report->setPipeline("rows", &data);
    QList<int> seen;
    report->setProgressCallback([&](int pages) { seen << pages; });
    QSignalSpy spy(report.get(), &Report::pageProduced);
    report->setDeviceType("Screen");
    QVERIFY(report->print());
    QList<int> expected;
    for (int i = 1; i <= report->pageCount(); ++i)
        expected << i;
    QCOMPARE(seen, expected);
    QCOMPARE(spy.count(), report->pageCount());
}

void TestReport::pagePaintsAtAnyScale()
{
    Report report;
    PageSetup setup;
    setup.paperSize = QSizeF(100, 100);
    setup.margins = QMarginsF(10, 10, 10, 10);
    report.setPageSetup(setup);
    auto *box = report.ensureBand(BandType::Detail)->add<Shape>("box");
    box->setFrame(QRectF(10, 10, 20, 20));   // page coordinates 20..40 mm
    box->setFill(Qt::black);
    report.generate();

    for (double zoom : {0.5, 1.0, 2.0}) {
        QImage image(int(100 * 4 * zoom), int(100 * 4 * zoom), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        report.pages().first().paint(painter, QPointF(0, 0), 4 * zoom);   // 4 px per mm
        painter.end();
        auto at = [&](double mmX, double mmY) { return QColor(image.pixel(int(mmX * 4 * zoom), int(mmY * 4 * zoom))); };
        QCOMPARE(at(30, 30), QColor(Qt::black));
        QCOMPARE(at(15, 15), QColor(Qt::white));
        QCOMPARE(at(45, 45), QColor(Qt::white));
    }
}

// ------------------------------------------------------------------ errors

void TestReport::layoutErrors_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");

    QTest::newRow("not xml") << QByteArray("<report><detail></report>") << "t.xml:1:";
    QTest::newRow("root") << QByteArray("<layout/>") << "root element";
    QTest::newRow("unknown element") << QByteArray("<report>\n<detail>\n<button/></detail></report>")
                                     << "t.xml:3: unknown element <button>";
    QTest::newRow("unknown attribute") << QByteArray("<report><detail><label capton=\"x\"/></detail></report>")
                                       << "unknown attribute 'capton'";
    QTest::newRow("bad number") << QByteArray("<report><detail height=\"1,5\"/></report>") << "not a number";
    // Only a title or a group header heads what runs on across pages.
    QTest::newRow("reprint of a detail") << QByteArray("<report><detail reprint=\"true\"/></report>")
                                         << "unknown attribute 'reprint' of <detail>";
    QTest::newRow("group without field") << QByteArray("<report><group name=\"g\"/></report>") << "break field";
    QTest::newRow("bad alignment") << QByteArray("<report><detail><label align=\"middle\"/></detail></report>")
                                   << "alignment";
}

void TestReport::layoutErrors()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    try {
        Report::fromXml(xml, "t.xml");
        QFAIL("no exception");
    } catch (const karvo::Exception &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void TestReport::productionErrors()
{
    auto report = load("groups.xml");
    // No pipeline registered under the layout's name.
    QVERIFY_THROWS_EXCEPTION(karvo::Exception, report->generate());
    // A field the pipeline does not have.
    MemoryPipeline data({"UF", "CFOP"}, {{"SP", 1}});
    report->setPipeline("ppBDENatureza", &data);
    try {
        report->generate();
        QFAIL("no exception");
    } catch (const karvo::Exception &e) {
        QVERIFY2(e.message().contains("VALOR"), qPrintable(e.message()));
    }
    QCOMPARE(report->pageCount(), 0);
    QVERIFY(!report->isGenerating());
    // A handler that throws ends the production; the report can run again.
    MemoryPipeline full({"UF", "CFOP", "VALOR"}, {{"SP", 1, 1.0}});
    report->setPipeline("ppBDENatureza", &full);
    report->band("ppSummaryBand1")->setBeforePrintHook([](QObject *) { throw karvo::Exception("falhou"); });
    QVERIFY_THROWS_EXCEPTION(karvo::Exception, report->generate());
    report->band("ppSummaryBand1")->setBeforePrintHook({});
    report->generate();
    QCOMPARE(report->pageCount(), 1);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
