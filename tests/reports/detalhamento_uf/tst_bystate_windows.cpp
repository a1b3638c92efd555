// The two by-state report windows driven as a user or the batch export drives
// them: the controls, the checks, the batch PDF and rows CSV, the preview, the
// book and page counter across pages and runs, the company of the headers, and
// the registration with the launcher.

#include "reports/common/reportfixture.h"

#include "common/formtest.h"
#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "frame/preview/preview.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "reports/common/rowscsv.h"
#include "reports/detalhamento_uf/rel_detalhamento_entrada_uf.h"
#include "reports/detalhamento_uf/rel_detalhamento_saida_uf.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using karvo::Form;
using bystatetest::entrada;
using bystatetest::saida;

namespace {

// February 2025 holds enough CFOPs for two pages of the reports by CFOP.
const int kManyCfops = 70;
// March 2025 holds one state line more than fit on a page with the summary
// band of the general reports: 55 lines of 4.5 mm fill 247.5 of the page's
// 248.3 mm, so the 7 mm summary moves to a page of its own.
const int kStatesFillingAPage = 55;

QStringList pageTexts(const karvo::report::Report *report, int page)
{
    return report->pages().at(page).texts();
}

} // namespace

class TestByStateWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<reporttest::ReportFixture> m_fx;
    QTemporaryDir m_dir;

    TByStateReportWindow *make(bool entries)
    {
        TByStateReportWindow *w = entries ? static_cast<TByStateReportWindow *>(Form::create<TF_Rel_Detalhamento_Entrada_UF>())
                                          : Form::create<TF_Rel_Detalhamento_Saida_UF>();
        m_fx->windows << w;
        formtest::showActive(w);
        return w;
    }

    static void setParameters(TByStateReportWindow *w, const QString &memo, const QString &from, const QString &to,
                              double folha, double livro, bool geral)
    {
        w->MemoEmpresa->setPlainText(memo);
        w->AdrockDateTimeEdit1->setText(from);
        w->AdrockDateTimeEdit2->setText(to);
        w->Edit_Folha_Inicial->setValue(folha);
        w->Edit_Livro_Inicial->setValue(livro);
        (geral ? w->RadioButton3 : w->RadioButton4)->setChecked(true);
    }

    // A run as the batch export starts it: "&Imprime" with the batch output set.
    QString runBatch(TByStateReportWindow *w, const QString &name, QString *rowsPath = nullptr,
                     QList<int> *progress = nullptr)
    {
        const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
        QFile::remove(pdf);
        w->batchOutput.pdfPath = pdf;
        w->batchOutput.rowsPath = rowsPath ? m_dir.filePath(name + QStringLiteral(".csv")) : QString();
        if (rowsPath)
            *rowsPath = w->batchOutput.rowsPath;
        w->batchOutput.progress = progress ? std::function<void(int)>([progress](int n) { *progress << n; })
                                           : std::function<void(int)>();
        // As a click: through the dispatch point, which ends a silent abort quietly.
        Form::dispatch(w->B_Imprime, [w] { w->clickControl(w->B_Imprime); });
        return pdf;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fx = std::make_unique<reporttest::ReportFixture>();
        bystatetest::Fixture &db = m_fx->db;

        // January: one entry and one exit of company 1 and of company 2.
        bystatetest::Docs docs{entrada(1), entrada(2, {{"CODIGO_EMPRESA", 2}, {"CODIGO_FORNECEDOR", 101},
                                                       {"CODIGO_CLIENTE", 201}}),
                               saida(11), saida(12, {{"CODIGO_EMPRESA", 2}, {"UF", "SC"}})};
        // February: many CFOPs of company 1.
        for (int i = 0; i < kManyCfops; ++i) {
            const int cfop = 5200 + i;
            db.insert("KARVO_MAT.NATUREZA_OPERACAO", {{"CODIGO_NATUREZA_OPERACAO", cfop}, {"NOME", QString::number(cfop)}});
            docs << entrada(100 + i, {{"CFOP", 1200 + i}, {"DATA_SAIDA_ENTRADA", "2025-02-10 00:00:00"},
                                      {"DATA_EMISSAO", "2025-02-10 00:00:00"}})
                 << saida(300 + i, {{"CFOP", cfop}, {"DATA_EMISSAO", "2025-02-10 00:00:00"}});
        }
        // March: one state per note, each the one of its own supplier (entries)
        // or written on the note (exits).
        for (int i = 0; i < kStatesFillingAPage; ++i) {
            const QString uf = QStringLiteral("Q%1").arg(i, 2, 10, QLatin1Char('0'));
            db.insert("KARVO_MAT.FORNECEDOR", {{"CODIGO_FORNECEDOR", 1000 + i}, {"NOME", uf}, {"UF", uf}});
            docs << entrada(500 + i, {{"CODIGO_FORNECEDOR", 1000 + i}, {"DATA_SAIDA_ENTRADA", "2025-03-10 00:00:00"},
                                      {"DATA_EMISSAO", "2025-03-10 00:00:00"}})
                 << saida(700 + i, {{"UF", uf}, {"DATA_EMISSAO", "2025-03-10 00:00:00"}});
        }
        // April: an exit note naming a property in GO whose point-of-sale
        // sale names one in MT.
        docs << saida(900, {{"DATA_EMISSAO", "2025-04-10 00:00:00"}, {"ID_PROPRIEDADE_RURAL", 30},
                            {"DOCUMENTO", "900"}, {"SERIE", "2"}})
             << bystatetest::vendaPdv(950, 31, 900);
        db.insertDocs(docs);
    }

    void cleanup()
    {
        Form::setModalDriver({});
        m_fx->cleanUp();
    }

    void cleanupTestCase() { m_fx.reset(); }

    void controls_data()
    {
        QTest::addColumn<bool>("entries");
        QTest::addColumn<QString>("caption");
        QTest::newRow("entries") << true << "Entradas por U.F.";
        QTest::newRow("exits") << false << "Saídas por U.F.";
    }

    void controls()
    {
        QFETCH(bool, entries);
        QFETCH(QString, caption);
        TByStateReportWindow *w = make(entries);
        QCOMPARE(w->windowTitle(), caption);
        // Shown with the current company; "Geral" chosen; empty dates, zero numbers.
        QCOMPARE(w->MemoEmpresa->toPlainText(), QStringLiteral("7"));
        QVERIFY(w->RadioButton3->isChecked());
        QCOMPARE(w->RadioButton3->text(), QStringLiteral("Geral"));
        QCOMPARE(w->RadioButton4->text(), QStringLiteral("Natureza Operação"));
        QVERIFY(w->AdrockDateTimeEdit1->isEmpty() && w->AdrockDateTimeEdit2->isEmpty());
        QCOMPARE(w->Edit_Folha_Inicial->value(), 0.0);
        QCOMPARE(w->Edit_Livro_Inicial->decimals(), 0);
        QCOMPARE(w->Edit_Livro_Inicial->textAlignment(), TNumEdit::taRightJustify);

        // Tab order from the memo.
        w->setActiveControl(w->MemoEmpresa);
        QStringList order;
        for (int i = 0; i < 5 && w->selectNextControl(true); ++i)
            order << w->activeControl()->objectName();
        QCOMPARE(order, (QStringList{"AdrockDateTimeEdit1", "AdrockDateTimeEdit2", "Edit_Folha_Inicial",
                                     "Edit_Livro_Inicial", "RadioButton3"}));
    }

    void firstPage_data()
    {
        QTest::addColumn<double>("folha");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1 refused") << 1.0 << false;
        QTest::newRow("2 accepted") << 2.0 << true;
    }

    void firstPage()
    {
        QFETCH(double, folha);
        QFETCH(bool, accepted);
        TByStateReportWindow *w = make(true);
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"), folha, 7, true);
        const QString pdf = runBatch(w, QStringLiteral("firstpage"));
        QCOMPARE(QFile::exists(pdf), accepted);
        QCOMPARE(m_fx->errors, QStringList{});
        if (accepted) {
            QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        } else {
            QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{"Folha inicial deve ser maior que 1 !"});
            QCOMPARE(w->activeControl(), static_cast<QWidget *>(w->Edit_Folha_Inicial));
        }
    }

    void batchOutput_data()
    {
        QTest::addColumn<bool>("entries");
        QTest::addColumn<bool>("geral");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("row");   // one expected line of the rows file

        const QString entradas = QStringLiteral("Entradas por Unidade da Federação");
        const QString saidas = QStringLiteral("Saídas por Unidade da Federação");
        // Company 1's note: supplier in SC, amounts rounded per item to 4 decimals,
        // the other ICMS values not rounded.
        QTest::newRow("entries, general")
            << true << true << entradas << "UF,VALOR_TOTAL,TRIBUTADAS,ICMS,ISENTAS,OUTRAS,IPI,DIFERENCA,SUBSTITUICAO"
            << "SC,1000,100.1235,12.385,20.4445,30.66665,6.3337,4.1111,5.2223";
        QTest::newRow("entries, by CFOP")
            << true << false << entradas
            << "NATUREZA,CODIGO_NATUREZA_OPERACAO,UF,VALOR_TOTAL,TRIBUTADAS,ICMS,ISENTAS,OUTRAS,IPI,SUBSTITUICAO"
            << "11,\" 1102\",PR,1000,100.12345,12.39,20.44445,30.66665,6.3337,5.22225";
        QTest::newRow("exits, general") << false << true << saidas << "UF,VALOR_TOTAL,TRIBUTADAS,ICMS,ISENTAS,OUTRAS,IPI"
                                        << "PR,1000,100,12,20,30,6";
        QTest::newRow("exits, by CFOP") << false << false << saidas
                                        << "UF,CFOP,VALOR_TOTAL,TRIBUTADAS,ICMS,ISENTAS,OUTRAS,IPI"
                                        << "PR,5102,1000,100,12,20,30,6";
    }

    void batchOutput()
    {
        QFETCH(bool, entries);
        QFETCH(bool, geral);
        QFETCH(QString, title);
        QFETCH(QString, header);
        QFETCH(QString, row);

        TByStateReportWindow *w = make(entries);
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"), 2, 7, geral);
        QString rowsPath;
        QList<int> progress;
        const QString pdf = runBatch(w, QStringLiteral("batch"), &rowsPath, &progress);
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        QCOMPARE(m_fx->staged(), QStringList{"1"});

        const QString text = reporttest::pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "no PDF text");
        for (const QString &expected : {title, QStringLiteral("( 01) Alfa Cereais"), QStringLiteral("11.111.111/0001-11"),
                                        QStringLiteral("101.111"), QStringLiteral("01/01/2025 a 31/01/2025")})
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
        QVERIFY2(QRegularExpression(QStringLiteral("LIVRO:\\s+007")).match(text).hasMatch(), qPrintable(text));
        QVERIFY2(QRegularExpression(QStringLiteral("FOLHA:\\s+002")).match(text).hasMatch(), qPrintable(text));

        QFile csv(rowsPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), header);
        QVERIFY2(lines.contains(row), qPrintable(lines.join(u'\n')));
        karvo::Query *query = geral ? w->Q_Geral : w->Q_Natureza;
        QCOMPARE(lines.size(), query->recordCount() + 1);
        QVERIFY(query->isActive());   // stays open after the run

        const karvo::report::Report *report = geral ? w->RB_Geral : w->RB_Natureza;
        QCOMPARE(report->deviceType(), QStringLiteral("PDFFile"));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), report->pageCount());
    }

    // A note whose own property and whose sale's property lie in two states:
    // the database refuses either exits query, the failure reaches the
    // application's handler naming the note and its two states, and no report
    // is written.
    void twoStatesOfOneNote_data()
    {
        QTest::addColumn<bool>("geral");
        QTest::newRow("general") << true;
        QTest::newRow("by CFOP") << false;
    }

    void twoStatesOfOneNote()
    {
        QFETCH(bool, geral);
        TByStateReportWindow *w = make(false);
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/04/2025"), QStringLiteral("30/04/2025"), 2, 1, geral);
        const QString pdf = runBatch(w, QStringLiteral("twostates"));
        QCOMPARE(m_fx->errors,
                 QStringList{"Nota de saída com propriedades rurais em dois estados: nota 900, série 2, empresa 1 "
                             "(GO e MT). A propriedade da nota e a da venda no PDV que a emitiu devem estar no mesmo "
                             "estado; corrija a nota e emita o relatório de novo."});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        QVERIFY(!QFile::exists(pdf));
    }

    // A memo of blank lines names no company: refused as an empty memo, also
    // in a window whose earlier run left its company in Q_Empresa.
    void blankMemo_data()
    {
        QTest::addColumn<bool>("entries");
        QTest::addColumn<bool>("geral");
        QTest::newRow("entries, general") << true << true;
        QTest::newRow("exits, by CFOP") << false << false;
    }

    void blankMemo()
    {
        QFETCH(bool, entries);
        QFETCH(bool, geral);
        TByStateReportWindow *w = make(entries);
        setParameters(w, QStringLiteral("2"), QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"), 2, 7, geral);
        QVERIFY(QFile::exists(runBatch(w, QStringLiteral("before"))));
        setParameters(w, QStringLiteral(" \n\n  "), QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"), 2, 7,
                      geral);
        const QString pdf = runBatch(w, QStringLiteral("blank"));
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{"É necessário informar a empresa!"});
        QCOMPARE(w->activeControl(), static_cast<QWidget *>(w->MemoEmpresa));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(m_fx->staged(), QStringList{"2"});   // the earlier run's list, untouched
    }

    void pageCounter_data()
    {
        QTest::addColumn<bool>("entries");
        QTest::newRow("entries") << true;
        QTest::newRow("exits") << false;
    }

    // The page numbers across the pages of a run and across runs.
    void pageCounter()
    {
        QFETCH(bool, entries);
        TByStateReportWindow *w = make(entries);

        // Two pages: the first shows "Folha Inicial", the next one more.
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/02/2025"), QStringLiteral("28/02/2025"), 2, 7, false);
        const QString pdf = runBatch(w, QStringLiteral("counter"));
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(w->RB_Natureza->pageCount(), 2);
        QVERIFY(pageTexts(w->RB_Natureza, 0).contains(QStringLiteral("002")));
        QVERIFY(pageTexts(w->RB_Natureza, 1).contains(QStringLiteral("003")));
        QVERIFY(QRegularExpression(QStringLiteral("FOLHA:\\s+003")).match(reporttest::pdfText(pdf, 2)).hasMatch());
        QCOMPARE(w->folha, 0.0);   // restarted at the summary

        // A second run starts again at "Folha Inicial"; the book number of the
        // first run stays although "Livro Inicial" changed.
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/02/2025"), QStringLiteral("28/02/2025"), 5, 9, false);
        runBatch(w, QStringLiteral("counter2"));
        for (int page : {0, 1}) {
            const QStringList texts = pageTexts(w->RB_Natureza, page);
            QVERIFY2(texts.contains(QString::number(5 + page).rightJustified(3, u'0')), qPrintable(texts.join(u'|')));
            QVERIFY(texts.contains(QStringLiteral("007")));
            QVERIFY(!texts.contains(QStringLiteral("009")));
        }
        // ... and so does the other report of the window.
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/02/2025"), QStringLiteral("28/02/2025"), 4, 9, true);
        runBatch(w, QStringLiteral("counter3"));
        QCOMPARE(w->RB_Geral->pageCount(), 1);
        QVERIFY(pageTexts(w->RB_Geral, 0).contains(QStringLiteral("004")));
        QVERIFY(pageTexts(w->RB_Geral, 0).contains(QStringLiteral("007")));
        QCOMPARE(w->livro, 7.0);
    }

    void summaryOnAPageOfItsOwn_data()
    {
        QTest::addColumn<bool>("entries");
        QTest::newRow("entries (counter restarted as the summary starts)") << true;
        QTest::newRow("exits (counter restarted once the summary has printed)") << false;
    }

    // The summary band moves to a new page: that page still carries the next
    // page number, and the next run starts again at "Folha Inicial".
    void summaryOnAPageOfItsOwn()
    {
        QFETCH(bool, entries);
        TByStateReportWindow *w = make(entries);
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/03/2025"), QStringLiteral("31/03/2025"), 2, 7, true);
        runBatch(w, QStringLiteral("summarypage"));
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(w->Q_Geral->recordCount(), kStatesFillingAPage);
        QCOMPARE(w->RB_Geral->pageCount(), 2);
        const QStringList last = pageTexts(w->RB_Geral, 1);
        QVERIFY2(last.contains(QStringLiteral("Total")) && !last.contains(QStringLiteral("Q54")), qPrintable(last.join(u'|')));
        QVERIFY(pageTexts(w->RB_Geral, 0).contains(QStringLiteral("002")));
        QVERIFY2(last.contains(QStringLiteral("003")), qPrintable(last.join(u'|')));
        QVERIFY(!last.contains(QStringLiteral("002")));
        QCOMPARE(w->folha, 0.0);

        runBatch(w, QStringLiteral("summarypage2"));
        QVERIFY(pageTexts(w->RB_Geral, 0).contains(QStringLiteral("002")));
        QVERIFY(pageTexts(w->RB_Geral, 1).contains(QStringLiteral("003")));
    }

    void headerShowsTheLastCompany_data()
    {
        QTest::addColumn<bool>("entries");
        QTest::newRow("entries") << true;
        QTest::newRow("exits") << false;
    }

    void headerShowsTheLastCompany()
    {
        QFETCH(bool, entries);
        TByStateReportWindow *w = make(entries);
        setParameters(w, QStringLiteral("1\n2"), QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"), 2, 1, true);
        runBatch(w, QStringLiteral("companies"));
        QCOMPARE(m_fx->staged(), (QStringList{"1", "2"}));
        const QStringList texts = pageTexts(w->RB_Geral, 0);
        for (const QString &expected : QStringList{"( 02) Beta Insumos", "22.222.222/0001-22", "202.222"})
            QVERIFY2(texts.contains(expected), qPrintable(texts.join(u'|')));
        QVERIFY(!texts.contains(QStringLiteral("( 01) Alfa Cereais")));
        // Both companies' notes are in the report: two states at least.
        QVERIFY(w->Q_Geral->recordCount() >= 2);
    }

    void preview()
    {
        TByStateReportWindow *w = make(false);
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"), 3, 2, true);
        QPointer<TF_Preview> shown;
        QString device;
        Form::setModalDriver([&](Form *form) {
            shown = qobject_cast<TF_Preview *>(form);
            device = w->RB_Geral->deviceType();
        });
        Form::dispatch(w->B_Visualiza, [w] { w->clickControl(w->B_Visualiza); });
        QCOMPARE(m_fx->errors, QStringList{});
        QVERIFY(shown);
        QCOMPARE(device, QStringLiteral("Screen"));
        QVERIFY(pageTexts(w->RB_Geral, 0).contains(QStringLiteral("003")));
        QTRY_VERIFY(!shown);   // released after the showing
    }

    // Last: the library's start-up brings its own "Data_Base" component.
    void launcher()
    {
        m_fx->startLibrary();
        for (const char *name : {"Ex_F_Rel_Detalhamento_Entrada_UF", "Ex_F_Rel_Detalhamento_Saida_UF"})
            QVERIFY(karvo::isReportWindowAvailable(QLatin1String(name)));
        karvo::launchReportWindow(QStringLiteral("Ex_F_Rel_Detalhamento_Saida_UF"), false);
        QPointer<TF_Rel_Detalhamento_Saida_UF> window = F_Rel_Detalhamento_Saida_UF;
        QVERIFY(window);
        m_fx->windows << window.data();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Saídas por U.F."));
        QCOMPARE(window->MemoEmpresa->toPlainText(), QStringLiteral("7"));
        delete window.data();
        QVERIFY(F_Rel_Detalhamento_Saida_UF == nullptr);
        m_fx->stopLibrary();
    }
};

QTEST_MAIN(TestByStateWindows)
#include "tst_bystate_windows.moc"
