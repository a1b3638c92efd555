// The entries assessment register window driven as a user or the batch export
// drives it: controls, the checks and the category list, what each run stages
// and opens, the layout it chooses, and what the print-time handlers write
// (sheet and book numbers across pages and runs, titles, the empty period, the
// divergence line and list).

#include "apuracaofixture.h"
#include "common/formtest.h"

#include "reports/common/reportfixture.h"

#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "frame/preview/preview.h"
#include "lookup/pesquisacategoria/pesquisacategoria.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "reports/apuracao_entrada/rel_apuracao_icms.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using karvo::Form;
using namespace apuracaotest;

namespace {

const QString kTitleIcms = QStringLiteral("Registro de Apuração do ICMS Entradas");
const QString kTitleIpi = QStringLiteral("Registro de Apuração do IPI Entradas");
// The label of the line that sets the register's total against the total query's. It is expected
// in the ICMS layout when divergences are shown.
const QString kLine = QStringLiteral("Divergência no Valor Contábil =>");
const QString kList = QStringLiteral("DOCUMENTOS COM DIFERENÇA DE VALORES");

// Gathers the texts of all pages, for checks that do not depend on the page where a text was
// printed.
QStringList allTexts(const karvo::report::Report *report)
{
    QStringList out;
    for (const karvo::report::Page &page : report->pages())
        out << page.texts();
    return out;
}

// Returns the rows file with its header as element 0 and the data from element 1 on. A file that
// cannot be opened gives an empty list, so value(1) yields an empty string and the comparison
// fails instead of crashing.
QStringList csvLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Drives the real window on one shared database. Each test makes its own window, fills it through
// setParameters or january, and starts it mostly through runBatch, then reads the pages of the
// reports, the rows file, the staged lists and the error messages. The notes written in
// initTestCase are what all expected figures rest on, so a change there moves totals in several
// tests.
class TestApuracaoEntradaWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<reporttest::ReportFixture> m_fx;
    QTemporaryDir m_dir;

    TF_Rel_Apuracao_Icms *make()
    {
        auto *w = Form::create<TF_Rel_Apuracao_Icms>();
        // The fixture gets the window before it is shown, so it knows of it even when a later
        // check ends the test early.
        m_fx->windows << w;
        formtest::showActive(w);
        return w;
    }

    static void setParameters(TF_Rel_Apuracao_Icms *w, const QString &memo, const QString &from, const QString &to,
                              double folha = 2, double livro = 7)
    {
        // Fills the controls as typed, dates as text in day/month/year. The defaults, sheet 2 and
        // book 7, are what the tests look for as "002" and "007" on the pages.
        w->MemoEmpresa->setPlainText(memo);
        w->AdrockDateTimeEdit1->setText(from);
        w->AdrockDateTimeEdit2->setText(to);
        w->Edit_Folha_Inicial->setValue(folha);
        w->Edit_Livro_Inicial->setValue(livro);
    }
    static void january(TF_Rel_Apuracao_Icms *w, const QString &memo = QStringLiteral("1"))
    {
        setParameters(w, memo, QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"));
    }

    // A run as the batch export starts it; returns the rows CSV of the layout's query.
    QString runBatch(TF_Rel_Apuracao_Icms *w)
    {
        // With these paths set, the run writes to files and a test does not have to answer a print
        // dialog; cancelledPrintDialog leaves them unset for that reason.
        w->batchOutput.pdfPath = m_dir.filePath(QStringLiteral("out.pdf"));
        w->batchOutput.rowsPath = m_dir.filePath(QStringLiteral("rows.csv"));
        // Several tests run the same window more than once with the same paths. Removing both
        // files first ensures that whatever exists afterwards was written by this run.
        QFile::remove(w->batchOutput.pdfPath);
        QFile::remove(w->batchOutput.rowsPath);
        Form::dispatch(w->B_Imprime, [w] { w->clickControl(w->B_Imprime); });
        return w->batchOutput.rowsPath;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fx = std::make_unique<reporttest::ReportFixture>();
        bystatetest::Fixture &db = m_fx->db;
        // January: CFOP 1102 of companies 1 and 2, its sub-levels 1102.1
        // (category 2) and 1102.2, CFOP 1202 without tax amounts (only the
        // total query counts its 300); every note differs from its base.
        Docs docs{nota(1), nota(2, {{"CODIGO_EMPRESA", 2}}),
                  nota(3, {{"CFOP", 1102.1}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 2}}), nota(4, {{"CFOP", 1102.2}}),
                  notaZerada(5, {{"CFOP", 1202}, {"VALOR_CONTABIL", 300}, {"VALOR_TOTAL", 300}})};
        // February: 120 CFOPs of company 1, three pages of register.
        for (int i = 0; i < 120; ++i)
            docs << nota(100 + i, {{"CFOP", 1200 + i}, {"DATA_SAIDA_ENTRADA", "2025-02-10 00:00:00"}});
        // Written once for the whole class. January serves the figures, February the page breaks,
        // and March is left without notes for the empty period.
        insertNotes(db, docs);
    }

    void cleanup()
    {
        // Removed first, because the drivers set by emptyPeriod and categoryPicker capture local
        // variables of those tests by reference and must not be called once the test has returned.
        Form::setModalDriver({});
        m_fx->cleanUp();
    }

    void cleanupTestCase() { m_fx.reset(); }

    void controls()
    {
        TF_Rel_Apuracao_Icms *w = make();
        QCOMPARE(w->windowTitle(), QStringLiteral("Apuração ICMS"));
        QCOMPARE(w->MemoEmpresa->toPlainText(), QStringLiteral("7"));
        QVERIFY(w->RadioButtonIcms->isChecked());
        QCOMPARE(w->RadioButtonIcms->text(), QStringLiteral("Icms"));
        QCOMPARE(w->RadioButtonIpi->text(), QStringLiteral("Ipi"));
        QVERIFY(w->RadioButton3->isChecked());
        QCOMPARE((QStringList{w->RadioButton3->text(), w->RadioButton4->text(), w->RadioButton5->text()}),
                 (QStringList{"Geral", "Estado", "Alíquota"}));
        QVERIFY(!w->CheckBox3->isChecked());
        QCOMPARE(w->CheckBox3->text(), QStringLiteral("Exibir Divergências"));
        QVERIFY(!w->ChkSubNivelNatureza->isChecked());
        QCOMPARE(w->lbNatureza->text(), QString());   // blank until the nature box is left
        // A nature can carry a sub-level as its decimals, such as 1102.1, so the box must accept
        // them.
        QCOMPARE(w->Edit_Natureza->decimals(), 3);
        // The window keeps the statement with its placeholder still in it, from which each run can
        // splice its own category list.
        QVERIFY(w->BkpCategoria.contains(QStringLiteral("/*FILTRO_CATEGORIA*/")));

        w->setActiveControl(w->Edit_Natureza);
        // The label is filled when the box loses the focus, so the box must first have it and then
        // give it up; setting a value alone would not be enough.
        w->setActiveControl(w->MemoEmpresa);   // leaving the nature box with 0
        QCOMPARE(w->lbNatureza->text(), QStringLiteral("< Todas >"));

        QStringList order;
        // Nine steps from the company memo. The loop also ends if there is no next control, and
        // the shorter list then fails the comparison. Of the layout options only the checked one
        // appears in the order.
        for (int i = 0; i < 9 && w->selectNextControl(true); ++i)
            order << w->activeControl()->objectName();
        QCOMPARE(order, (QStringList{"AdrockDateTimeEdit1", "AdrockDateTimeEdit2", "Edit_Natureza",
                                     "ChkSubNivelNatureza", "Edit_Folha_Inicial", "Edit_Livro_Inicial",
                                     "MemoCategorias", "cxRadioGroup1Icms", "RadioButton3"}));
    }

    // A long nature name is cut in its label, the whole name in its tool tip:
    // the nature box keeps its width and nothing of the panel moves.
    void longNatureNameMovesNothing()
    {
        const QString name = QStringLiteral("Compra para industrialização ou produção rural de mercadoria "
                                            "recebida anteriormente em consignação industrial");
        // Removes a row with this code if there is one, so that the insert below neither collides
        // with it nor leaves two names for 1116.
        m_fx->exec(QStringLiteral("DELETE FROM KARVO_MAT.NATUREZA_OPERACAO WHERE CODIGO_NATUREZA_OPERACAO = 1116"));
        m_fx->db.insert("KARVO_MAT.NATUREZA_OPERACAO", {{"CODIGO_NATUREZA_OPERACAO", 1116}, {"NOME", name}});
        TF_Rel_Apuracao_Icms *w = make();
        // Sets the code, then enters and leaves the box so that the label is looked up again.
        // Events are processed twice because handling one layout request can post another, and
        // positions are read right afterwards.
        const auto leaveNatureBox = [w](double code) {
            w->Edit_Natureza->setValue(code);
            w->setActiveControl(w->Edit_Natureza);
            w->setActiveControl(w->MemoEmpresa);
            QCoreApplication::processEvents();   // the layout's requests
            QCoreApplication::processEvents();
        };
        // A snapshot of the window's size and of every visible named control, as text, so that a
        // failed comparison shows which control moved and by how much.
        const auto places = [w] {
            QStringList list{QStringLiteral("window %1x%2").arg(w->width()).arg(w->height())};
            for (const QWidget *c : w->findChildren<QWidget *>())
                if (c->isVisible() && !c->objectName().isEmpty()) {
                    // Taken relative to the window, not to the parent, so a control that moves
                    // because its panel moved is noticed as well.
                    const QPoint at = c->mapTo(w, QPoint(0, 0));
                    list << QStringLiteral("%1 %2,%3 %4x%5")
                                .arg(c->objectName())
                                .arg(at.x())
                                .arg(at.y())
                                .arg(c->width())
                                .arg(c->height());
                }
            return list;
        };

        leaveNatureBox(0);
        QCOMPARE(w->lbNatureza->text(), QStringLiteral("< Todas >"));
        const QStringList before = places();
        // Makes sure that the starting layout is a usable one; otherwise a box already squeezed at
        // the start would pass as "unchanged" below.
        QVERIFY2(w->Edit_Natureza->width() >= 90, qPrintable(before.join(u'\n')));
        leaveNatureBox(1116);
        // The label still holds the full name. The cut is a matter of painting, shown below by a
        // label narrower than the width the name needs in its font.
        QCOMPARE(w->lbNatureza->text(), name);
        QCOMPARE(places(), before);
        QCOMPARE(w->lbNatureza->toolTip(), name);
        QVERIFY(w->lbNatureza->width() < w->lbNatureza->fontMetrics().horizontalAdvance(name));   // cut
        leaveNatureBox(1102.1);
        QCOMPARE(places(), before);
    }

    // Sheets from "Folha Inicial" on, the book on every page.
    void sheetsAndBook_data()
    {
        QTest::addColumn<double>("folha");
        QTest::addColumn<QStringList>("sheets");
        // Numbers are filled up to three digits, so 2 prints as "002", while 1250 keeps its four.
        // The length of the list is also the number of pages expected.
        QTest::newRow("2") << 2.0 << QStringList{"002", "003", "004"};
        QTest::newRow("1250") << 1250.0 << QStringList{"1250", "1251", "1252"};
    }

    void sheetsAndBook()
    {
        QFETCH(double, folha);
        QFETCH(QStringList, sheets);
        TF_Rel_Apuracao_Icms *w = make();
        // February holds 120 CFOPs, enough for the three pages on which the sheet number has to
        // advance.
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/02/2025"), QStringLiteral("28/02/2025"), folha, 7);
        runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        QVERIFY(QFile::exists(w->batchOutput.pdfPath));
        QCOMPARE(w->RB_Geral->pageCount(), sheets.size());
        for (int page = 0; page < sheets.size(); ++page) {
            const QStringList texts = w->RB_Geral->pages().at(page).texts();
            // The check is for a whole text item equal to the number, not for digits inside
            // another text. The first twenty items of the page are shown if it is missing.
            QVERIFY2(texts.contains(sheets[page]), qPrintable(texts.mid(0, 20).join(u'|')));
            QVERIFY(texts.contains(QStringLiteral("007")));
            QVERIFY(texts.contains(kTitleIcms));
            QVERIFY(texts.contains(QStringLiteral("01/02/2025 a 28/02/2025")));
        }
        QVERIFY(!w->Q_Geral->isActive());   // closed after the run
        // Unlike the register's query, the total query is still open when the run has ended.
        QVERIFY(w->Q_Total_Geral->isActive());
    }

    // A register without rows prints the empty-period layout, in print and preview.
    void emptyPeriod_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QStringList>("staged");
        QTest::addColumn<QString>("company");
        QTest::newRow("no notes, print") << "1" << false << QStringList{"1"} << "Alfa Cereais";
        QTest::newRow("no notes, preview") << "1" << true << QStringList{"1"} << "Alfa Cereais";
    }

    void emptyPeriod()
    {
        QFETCH(QString, memo);
        QFETCH(bool, preview);
        QFETCH(QStringList, staged);
        QFETCH(QString, company);
        TF_Rel_Apuracao_Icms *w = make();
        // March has no notes, so the register query returns no row for this company.
        setParameters(w, memo, QStringLiteral("01/03/2025"), QStringLiteral("31/03/2025"), 2, 7);
        if (preview) {
            QPointer<TF_Preview> shown;
            // Stands in for the user at the modal preview: it only notes which form was shown and
            // returns. The pointer turns null if the form is destroyed, so the check after the
            // dispatch also requires the preview to be still alive.
            Form::setModalDriver([&](Form *form) { shown = qobject_cast<TF_Preview *>(form); });
            Form::dispatch(w->B_Visualiza, [w] { w->clickControl(w->B_Visualiza); });
            QVERIFY(shown);
            // Tells the preview run apart from printing, which uses the same empty-period layout.
            QCOMPARE(w->RB_Vazio->deviceType(), QStringLiteral("Screen"));
        } else {
            runBatch(w);
        }
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        QCOMPARE(m_fx->staged(), staged);
        // The empty-period layout replaces the register rather than following it: the register has
        // no page at all and the other exactly one.
        QCOMPARE(w->RB_Geral->pageCount(), 0);
        QCOMPARE(w->RB_Vazio->pageCount(), 1);
        const QStringList texts = w->RB_Vazio->pages().at(0).texts();
        for (const QString &t : {kTitleIcms, QStringLiteral("007"), QStringLiteral("002"),
                                 QStringLiteral("01/03/2025 a 31/03/2025")})
            QVERIFY2(texts.contains(t), qPrintable(t + " in " + texts.join(u'|')));
        // The banner is the detail of the company row: none without a company.
        QCOMPARE(texts.contains(QStringLiteral("S E M   M O V I M E N T A Ç Ã O   P A R A   O   P E R Í O D O ")),
                 !company.isEmpty());
        QVERIFY2(texts.contains(company) == !company.isEmpty(), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("101.111")) == !company.isEmpty(), qPrintable(texts.join(u'|')));
        // The caption of a register column. Its absence shows that the page has none of the
        // register's column headings.
        QVERIFY(!texts.contains(QStringLiteral("Substituição")));
    }

    void twoCompaniesSummedWithTheLastOnesHeader()
    {
        TF_Rel_Apuracao_Icms *w = make();
        january(w, QStringLiteral("1\n2"));
        const QString rows = runBatch(w);
        QCOMPARE(m_fx->staged(), (QStringList{"1", "2"}));
        // Companies 1 and 2 each have one note under 1102, so its amounts double: value 2000, tax
        // 24.7. The last figure is the register's total, 4000, which adds 1102.1 and 1102.2 at
        // 1000 each; CFOP 1202 has no tax amounts and is not in it.
        QVERIFY(csvLines(rows).contains(QStringLiteral("11,\" 1102\",2000,200,24.7,40,60,8,10,4000")));
        const QStringList texts = w->RB_Geral->pages().at(0).texts();
        QVERIFY2(texts.contains(QStringLiteral("Beta Insumos")), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("22.222.222/0001-22")));
        QVERIFY(!texts.contains(QStringLiteral("Alfa Cereais")));
    }

    // The category memo: the list under key 3 and the register's filter, run
    // after run in the same window.
    void categories()
    {
        TF_Rel_Apuracao_Icms *w = make();
        january(w);
        struct Case {
            QString memo;
            QStringList key3;
            QString firstRow;   // of the register
        };
        // Commas, line breaks, surrounding blanks, empty lines and a trailing comma are all
        // accepted as separators. An empty memo stages all four categories. The last figure
        // follows the filter: 3000 for all of company 1, 1000 for category 2 (only 1102.1), 2000
        // for categories 1 and 3 (1102 and 1102.2).
        const QList<Case> cases{
            {QString(), {"1", "2", "3", "4"}, "11,\" 1102\",1000,100,12.35,20,30,4,5,3000"},
            {QStringLiteral(" 2 "), {"2"}, "11,\" 1102.1\",1000,100,12.35,20,30,4,5,1000"},
            {QStringLiteral("1,\n3"), {"1", "3"}, "11,\" 1102\",1000,100,12.35,20,30,4,5,2000"},
            {QStringLiteral("1\n\n3\n"), {"1", "3"}, "11,\" 1102\",1000,100,12.35,20,30,4,5,2000"},
            {QStringLiteral("1, 3, "), {"1", "3"}, "11,\" 1102\",1000,100,12.35,20,30,4,5,2000"},
        };
        // All cases go through one window, so a filter or staged list left over from the previous
        // run would show up in the next one, for example category 2 still applied when 1 and 3 are
        // asked for.
        for (const Case &c : cases) {
            w->MemoCategorias->setPlainText(c.memo);
            const QString rows = runBatch(w);
            QCOMPARE(m_fx->errors, QStringList{});
            QCOMPARE(m_fx->staged(3), c.key3);
            QCOMPARE(csvLines(rows).value(1), c.firstRow);
        }
    }

    // F3 in the category memo and the button open the entry categories
    // picker; the list picked is appended to the memo and kept.
    void categoryPicker()
    {
        TF_Rel_Apuracao_Icms *w = make();
        // The trailing blank must not survive the append: the result expected below is "1, 2, 3",
        // with a single blank after each comma.
        w->MemoCategorias->setPlainText(QStringLiteral("1 "));
        int shown = 0;
        // The checks inside return from this function only, not from the test. The counter goes up
        // after them, so a failed check also leaves shown short of the number expected outside.
        Form::setModalDriver([&](Form *form) {
            auto *dialog = qobject_cast<TF_PesquisaCategoria *>(form);
            QVERIFY(dialog);
            QCOMPARE(dialog->categoria, 0.0);
            ++shown;
            // Rows of categories 1 to 4: check 2 and 3.
            for (int row : {1, 2})
                dialog->DS_Categoria->setData(dialog->DS_Categoria->index(row, 0), Qt::Checked, Qt::CheckStateRole);
            dialog->clickControl(dialog->SpeedButton2);
        });
        // The key goes to the active control, so the memo needs the focus before F3 is pressed.
        w->setActiveControl(w->MemoCategorias);
        formtest::press(w, Qt::Key_F3);
        QCOMPARE(shown, 1);
        QCOMPARE(w->MemoCategorias->toPlainText(), QStringLiteral("1, 2, 3"));
        // The member holds the last pick alone, while the memo collects them all.
        QCOMPARE(w->categoria, QStringLiteral("2, 3"));
        w->clickControl(w->SpeedButton1);
        QCOMPARE(shown, 2);
        // The second pick is appended as it comes. Numbers already in the memo are repeated, not
        // merged.
        QCOMPARE(w->MemoCategorias->toPlainText(), QStringLiteral("1, 2, 3, 2, 3"));
        QCOMPARE(m_fx->errors, QStringList{});
    }

    void categoryNotAWholeNumber_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("entry");
        QTest::newRow("a word") << "3, x" << "x";
        QTest::newRow("a decimal") << "3,4.5" << "4.5";
        // A gap between two commas is refused with an empty name in the message, whereas the
        // trailing comma and the blank lines in categories() are accepted.
        QTest::newRow("an empty entry") << "3,,4" << "";
        // There is no comma or line break in this text, so it counts as one entry and is quoted
        // whole in the message.
        QTest::newRow("SQL") << "3) OR (1=1" << "3) OR (1=1";
        // A line break separates entries but a blank does not, so the second line is the single
        // entry "x y".
        QTest::newRow("a word on a line of its own") << "3\nx y\n4" << "x y";
    }

    void categoryNotAWholeNumber()
    {
        QFETCH(QString, memo);
        QFETCH(QString, entry);
        TF_Rel_Apuracao_Icms *w = make();
        m_fx->exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(7); END;"));
        january(w, QStringLiteral("2"));
        w->MemoCategorias->setPlainText(memo);
        // Empties the company list under key 1 before the run, so that finding it empty afterwards
        // proves that this run staged nothing.
        m_fx->exec(QStringLiteral("DELETE FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1"));
        runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        const QStringList messages = reporttest::ReportFixture::takeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Categoria \"%1\" inválida").arg(entry)), qPrintable(messages[0]));
        // The message must stay on one line even when the memo it quotes from has several.
        QVERIFY2(!messages[0].contains(u'\n'), qPrintable(messages[0]));
        // The focus goes to the memo that holds the wrong entry, ready to be corrected.
        QCOMPARE(w->activeControl(), static_cast<QWidget *>(w->MemoCategorias));
        // Refused before any query: nothing staged, nothing opened or written.
        QCOMPARE(m_fx->staged(), QStringList{});
        for (karvo::Query *q : w->findChildren<karvo::Query *>())
            QVERIFY2(!q->isActive(), qPrintable(q->objectName()));
        QVERIFY(!QFile::exists(w->batchOutput.pdfPath));
    }

    // The divergence line and list, by tax and "Exibir Divergências".
    void divergences_data()
    {
        QTest::addColumn<bool>("ipi");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("line");
        QTest::addColumn<bool>("list");
        QTest::newRow("ICMS, shown") << false << true << true << true;
        QTest::newRow("ICMS, not shown") << false << false << false << false;
        // The list of documents does not depend on the tax, so it still appears for IPI; only the
        // line comparing the totals is missing.
        QTest::newRow("IPI: no Diferença, no line") << true << true << false << true;
    }

    void divergences()
    {
        QFETCH(bool, ipi);
        QFETCH(bool, show);
        QFETCH(bool, line);
        QFETCH(bool, list);
        TF_Rel_Apuracao_Icms *w = make();
        january(w);
        (ipi ? w->RadioButtonIpi : w->RadioButtonIcms)->setChecked(true);
        w->CheckBox3->setChecked(show);
        runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        // The tax option alone selects between these two reports, since the general layout stays
        // checked.
        karvo::report::Report *report = ipi ? w->RB_GeralIPI : w->RB_Geral;
        QVERIFY(report->pageCount() > 0);
        const QStringList texts = allTexts(report);
        QVERIFY(texts.contains(ipi ? kTitleIpi : kTitleIcms));
        QCOMPARE(texts.contains(kLine), line);
        QCOMPARE(texts.contains(kList), list);
        // The divergence query is opened only when the box is checked, so a run without it does
        // not pay for that query.
        QCOMPARE(w->Q_Divergencias->isActive(), show);
        // The substitution column belongs to the ICMS layout; the IPI one has no such caption.
        QCOMPARE(texts.contains(QStringLiteral("Substituição")), !ipi);
        if (line) {
            // Register 3000 (company 1: 1102, 1102.1, 1102.2) against the total
            // query's 3300 (CFOP 1202 has no tax amounts).
            QVERIFY2(texts.contains(QStringLiteral("300,00")), qPrintable(texts.join(u'|')));
            QVERIFY(texts.contains(QStringLiteral("3.300,00")));
        }
    }

    void subLevel_data()
    {
        QTest::addColumn<double>("natureza");
        QTest::addColumn<bool>("subLevel");
        QTest::addColumn<QStringList>("cfops");
        // The expected texts carry the quotes and the leading blank as they stand in the rows
        // file, since the lines are cut at commas without further parsing.
        QTest::newRow("1102 with sub-levels") << 1102.0 << true << QStringList{"\" 1102\"", "\" 1102.1\"", "\" 1102.2\""};
        QTest::newRow("1102 exact") << 1102.0 << false << QStringList{"\" 1102\""};
        // Nature 0 already takes every CFOP, so the sub-level box changes nothing. CFOP 1202 is
        // absent because its January note has no tax amounts.
        QTest::newRow("0, sub-levels") << 0.0 << true << QStringList{"\" 1102\"", "\" 1102.1\"", "\" 1102.2\""};
    }

    void subLevel()
    {
        QFETCH(double, natureza);
        QFETCH(bool, subLevel);
        QFETCH(QStringList, cfops);
        TF_Rel_Apuracao_Icms *w = make();
        january(w);
        w->Edit_Natureza->setValue(natureza);
        w->ChkSubNivelNatureza->setChecked(subLevel);
        const QStringList lines = csvLines(runBatch(w));
        QCOMPARE(w->subnivel, subLevel ? 1.0 : 0.0);
        QStringList got;
        // Field 1 is the CFOP, after the two-digit NATUREZA in field 0. Cutting at commas works
        // here because neither of them contains one.
        for (const QString &l : lines.mid(1))
            got << l.section(u',', 1, 1);
        QCOMPARE(got, cfops);
    }

    void cancelledPrintDialog()
    {
        TF_Rel_Apuracao_Icms *w = make();
        january(w, QStringLiteral("2"));
        w->MemoCategorias->setPlainText(QStringLiteral("2"));
        bool asked = false;
        // Set up before the click because the click does not return while the dialog is open; the
        // timer fires inside the dialog's own event loop. It rejects only the window's print
        // dialog, so if another one came up, asked would stay false.
        QTimer::singleShot(0, this, [&] {
            if (QApplication::activeModalWidget() == static_cast<QWidget *>(w->PrintDialog1())) {
                asked = true;
                w->PrintDialog1()->reject();
            }
        });
        w->B_Imprime->click();
        QTRY_VERIFY(asked);
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(w->RB_Geral->pageCount(), 0);
        QCOMPARE(w->RB_Vazio->pageCount(), 0);
        QVERIFY(!w->Q_Geral->isActive());
        // Companies and categories are staged before the dialog is shown, so both lists remain
        // after a cancel although nothing was printed or left open.
        QCOMPARE(m_fx->staged(), QStringList{"2"});
        QCOMPARE(m_fx->staged(3), QStringList{"2"});
    }

    // The book number a register layout printed stays; the empty period takes "Livro Inicial".
    void bookNumberKept()
    {
        TF_Rel_Apuracao_Icms *w = make();
        january(w);
        runBatch(w);
        QVERIFY(allTexts(w->RB_Geral).contains(QStringLiteral("007")));
        // Changes the book in the same window between two runs. The second register still prints
        // 007, so the new value does not reach a layout that has already printed its number.
        w->Edit_Livro_Inicial->setValue(8);
        runBatch(w);
        QVERIFY(allTexts(w->RB_Geral).contains(QStringLiteral("007")));
        QVERIFY(!allTexts(w->RB_Geral).contains(QStringLiteral("008")));
        // March switches to the empty-period layout, whose number is read from the box and
        // therefore shows the 8 entered meanwhile.
        setParameters(w, QStringLiteral("1"), QStringLiteral("01/03/2025"), QStringLiteral("31/03/2025"), 2, 8);
        runBatch(w);
        QVERIFY(allTexts(w->RB_Vazio).contains(QStringLiteral("008")));
    }

    void layoutOfTheOption_data()
    {
        QTest::addColumn<bool>("ipi");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");   // a printed detail line
        // The expected line is the CFOP followed by the column that the layout groups by, a state
        // here and a rate below. The rates are the fixture's defaults, 12 for ICMS and 5 for IPI,
        // printed with two decimals.
        QTest::newRow("ICMS, state") << false << 1 << "RB_Estado" << kTitleIcms << "1102 SC";
        QTest::newRow("IPI, state") << true << 1 << "RB_EstadoIPI" << kTitleIpi << "1102 SC";
        QTest::newRow("ICMS, rate") << false << 2 << "RB_Aliquota" << kTitleIcms << "1102 12,00 %";
        QTest::newRow("IPI, rate") << true << 2 << "RB_AliquotaIPI" << kTitleIpi << "1102 5,00 %";
    }

    void layoutOfTheOption()
    {
        QFETCH(bool, ipi);
        QFETCH(int, option);
        QFETCH(QString, layout);
        QFETCH(QString, title);
        QFETCH(QString, line);
        TF_Rel_Apuracao_Icms *w = make();
        january(w);
        (ipi ? w->RadioButtonIpi : w->RadioButtonIcms)->setChecked(true);
        (option == 1 ? w->RadioButton4 : w->RadioButton5)->setChecked(true);
        runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        // The report is found by its object name, so the layout column has to match the names in
        // the window exactly; a wrong one gives null and stops at the next check.
        auto *report = w->findChild<karvo::report::Report *>(layout);
        QVERIFY(report);
        QCOMPARE(report->pageCount(), 1);
        const karvo::report::Page &page = report->pages().at(0);
        QVERIFY(page.texts().contains(title));
        QVERIFY(page.texts().contains(QStringLiteral("002")));
        // Uses the page's running text instead of its separate items, because the CFOP and the
        // state or rate are columns of their own and only meet within a line.
        QVERIFY2(page.plainText().contains(line), qPrintable(page.plainText()));
    }
};

QTEST_MAIN(TestApuracaoEntradaWindow)
#include "tst_apuracao_entrada_window.moc"
