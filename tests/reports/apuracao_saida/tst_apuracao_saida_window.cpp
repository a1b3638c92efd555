// The exits assessment register window driven as the batch export drives it
// ("&Imprime" with a PDF path), on the small host database of
// apuracaosaidafixture.h: its own controls, the refused category entry, the
// layout each option and tax chooses, and what the pages show.

#include "reports/common/reportfixture.h"

#include "common/formtest.h"

#include "apuracaosaidafixture.h"

#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "lookup/pesquisacategoria/pesquisacategoria.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "reports/apuracao_saida/rel_apuracao_icms_saida.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using karvo::Form;
using namespace apuracaosaidatest;
using Option = TApuracaoReportWindow::Option;

namespace {

// Every text of every page of a layout, in page order.
QStringList texts(const karvo::report::Report *report)
{
    QStringList out;
    for (int i = 0; i < report->pageCount(); ++i)
        out << report->pages().at(i).texts();
    return out;
}

QList<karvo::report::Report *> layouts(const TF_Rel_Apuracao_Icms_Saida *w)
{
    return {w->RB_Geral, w->RB_GeralIPI, w->RB_Estado, w->RB_EstadoIPI, w->RB_Aliquota, w->RB_AliquotaIPI, w->RB_Vazio};
}

} // namespace

class TestApuracaoSaidaWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<reporttest::ReportFixture> m_fx;
    QTemporaryDir m_dir;

    TF_Rel_Apuracao_Icms_Saida *make()
    {
        auto *w = Form::create<TF_Rel_Apuracao_Icms_Saida>();
        m_fx->windows << w;
        formtest::showActive(w);
        return w;
    }

    // January 2025, sheet 2, book 7, the given companies, option and tax.
    static void setParameters(TF_Rel_Apuracao_Icms_Saida *w, const QString &memo, Option option, bool ipi,
                              bool divergences = false)
    {
        w->MemoEmpresa->setPlainText(memo);
        w->AdrockDateTimeEdit1->setText(QStringLiteral("01/01/2025"));
        w->AdrockDateTimeEdit2->setText(QStringLiteral("31/01/2025"));
        w->Edit_Folha_Inicial->setValue(2);
        w->Edit_Livro_Inicial->setValue(7);
        (ipi ? w->RadioButtonIpi : w->RadioButtonIcms)->setChecked(true);
        (option == Option::Geral ? w->RadioButton3 : option == Option::Estado ? w->RadioButton4 : w->RadioButton5)
            ->setChecked(true);
        w->CheckBox3->setChecked(divergences);
    }

    // "&Imprime" as the batch export clicks it; returns the PDF path.
    QString runBatch(TF_Rel_Apuracao_Icms_Saida *w, const QString &rowsDir = QString())
    {
        const QString pdf = m_dir.filePath(QStringLiteral("register.pdf"));
        QFile::remove(pdf);
        w->batchOutput.pdfPath = pdf;
        w->batchOutput.rowsDir = rowsDir;
        Form::dispatch(w->B_Imprime, [w] { w->clickControl(w->B_Imprime); });
        return pdf;
    }

    // The only layout the run produced pages in (nullptr when none or several).
    static karvo::report::Report *printed(const TF_Rel_Apuracao_Icms_Saida *w)
    {
        karvo::report::Report *found = nullptr;
        for (karvo::report::Report *r : layouts(w)) {
            if (r->pageCount() == 0)
                continue;
            if (found)
                return nullptr;
            found = r;
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fx = std::make_unique<reporttest::ReportFixture>();
        addReferenceRows(m_fx->db);
    }

    void init() { clearNotes(m_fx->db); }

    void cleanup()
    {
        Form::setModalDriver({});
        m_fx->cleanUp();
    }

    void cleanupTestCase() { m_fx.reset(); }

    void controls()
    {
        TF_Rel_Apuracao_Icms_Saida *w = make();
        QCOMPARE(w->windowTitle(), QStringLiteral("Apuração ICMS"));
        QCOMPARE(w->MemoEmpresa->toPlainText(), QStringLiteral("7"));
        // The sub-level box is always on and cannot be changed.
        QVERIFY(w->ChkSubNivelNatureza->isChecked());
        QVERIFY(!w->ChkSubNivelNatureza->isEnabled());
        // "-" until the nature box is first left; then "< Todas>" for 0.
        QCOMPARE(w->lbNatureza->text(), QStringLiteral("-"));
        w->setActiveControl(w->Edit_Natureza);
        w->setActiveControl(w->MemoCategorias);
        QCOMPARE(w->lbNatureza->text(), QStringLiteral("< Todas>"));
        QVERIFY(w->RadioButtonIcms->isChecked() && w->RadioButton3->isChecked() && !w->CheckBox3->isChecked());
        QCOMPARE(w->b_categoria->property("OnClick").toString(), QStringLiteral("b_categoriaClick"));

        // The queries are the window's children under their component names.
        QStringList names;
        for (const karvo::Query *q : w->findChildren<karvo::Query *>())
            names << q->objectName();
        names.sort();
        QStringList expected = karvo::apuracaosaida::queryNames() << QStringLiteral("Q_Empresa");
        expected.sort();
        QCOMPARE(names, expected);
    }

    // F3 in the category memo opens the picker on the sales-order categories;
    // the numbers confirmed there are added to the memo and kept in categoria.
    void categoryPicker()
    {
        TF_Rel_Apuracao_Icms_Saida *w = make();
        w->MemoCategorias->setPlainText(QStringLiteral("1"));
        double filter = -1;
        QStringList listed;
        Form::setModalDriver([&](Form *form) {
            auto *picker = qobject_cast<TF_PesquisaCategoria *>(form);
            QVERIFY(picker);
            filter = picker->categoria;
            QAbstractItemModel *rows = picker->DS_Categoria;
            for (int r = 0; r < rows->rowCount(); ++r)
                listed << rows->index(r, 1).data().toString();
            rows->setData(rows->index(1, 0), Qt::Checked, Qt::CheckStateRole);
            rows->setData(rows->index(2, 0), Qt::Checked, Qt::CheckStateRole);
            picker->clickControl(picker->SpeedButton2);
        });
        w->setActiveControl(w->MemoCategorias);
        formtest::press(w, Qt::Key_F3);
        Form::setModalDriver({});
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(filter, 1.0);
        QCOMPARE(listed, (QStringList{"001 - Venda", "002 - Complemento", "003 - Fora do livro"}));
        QCOMPARE(w->MemoCategorias->toPlainText(), QStringLiteral("1, 2, 3"));
        QCOMPARE(w->categoria, QStringLiteral("2, 3"));
    }

    void categoryEntryRefused_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("entry");
        QTest::newRow("a word") << "1, x" << "x";
        QTest::newRow("a fraction") << "2.5" << "2.5";
        QTest::newRow("an empty entry") << "3,,4" << "";
        QTest::newRow("one per line, then a word") << "1\n2\nx" << "x";
    }

    // Refused before any query opens: the company list of the last run stays.
    void categoryEntryRefused()
    {
        QFETCH(QString, memo);
        QFETCH(QString, entry);
        m_fx->exec(QStringLiteral("DELETE FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1"));
        m_fx->exec(QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 99)"));
        insertAll(m_fx->db, {nota(1)});
        TF_Rel_Apuracao_Icms_Saida *w = make();
        setParameters(w, QStringLiteral("1"), Option::Geral, false, true);
        w->MemoCategorias->setPlainText(memo);
        const QString pdf = runBatch(w);

        QVERIFY(!QFile::exists(pdf));
        const QStringList messages = reporttest::ReportFixture::takeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QLatin1Char('"') + entry + QLatin1Char('"')), qPrintable(messages[0]));
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(w->activeControl(), static_cast<QWidget *>(w->MemoCategorias));
        for (const karvo::Query *q : w->findChildren<karvo::Query *>())
            QVERIFY2(!q->isActive(), qPrintable(q->objectName()));
        QCOMPARE(m_fx->staged(), QStringList{"99"});
    }

    // A note whose own property and whose sale's property lie in two states:
    // the by-state register of either tax is refused by the database; the
    // failure reaches the application's handler naming the note and its two
    // states, and no report is written.
    void twoStatesOfOneNote_data()
    {
        QTest::addColumn<bool>("ipi");
        QTest::newRow("Icms") << false;
        QTest::newRow("Ipi") << true;
    }

    void twoStatesOfOneNote()
    {
        QFETCH(bool, ipi);
        insertAll(m_fx->db, {nota(1, {{"ID_PROPRIEDADE_RURAL", 30}, {"_trib", "1:5102,2:5102"}}),
                             bystatetest::vendaPdv(950, 31, 1)});
        TF_Rel_Apuracao_Icms_Saida *w = make();
        setParameters(w, QStringLiteral("1"), Option::Estado, ipi);
        const QString pdf = runBatch(w);
        QCOMPARE(m_fx->errors,
                 QStringList{"Nota de saída com propriedades rurais em dois estados: nota 1, série 1, empresa 1 "
                             "(GO e MT). A propriedade da nota e a da venda no PDV que a emitiu devem estar no mesmo "
                             "estado; corrija a nota e emita o relatório de novo."});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        QVERIFY(!QFile::exists(pdf));
    }

    // Each option and tax prints its own layout with its title, book and sheet.
    void layoutOfTheRun_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("ipi");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("title");
        const QString icms = QStringLiteral("Registro de Apuração do ICMS Saídas");
        const QString ipi = QStringLiteral("Registro de Apuração do IPI Saídas");
        QTest::newRow("Geral, Icms") << int(Option::Geral) << false << true << "RB_Geral" << icms;
        QTest::newRow("Geral, Ipi") << int(Option::Geral) << true << true << "RB_GeralIPI" << ipi;
        QTest::newRow("Estado, Icms") << int(Option::Estado) << false << true << "RB_Estado" << icms;
        QTest::newRow("Estado, Ipi") << int(Option::Estado) << true << true << "RB_EstadoIPI" << ipi;
        QTest::newRow("Alíquota, Icms") << int(Option::Aliquota) << false << true << "RB_Aliquota" << icms;
        QTest::newRow("Alíquota, Ipi") << int(Option::Aliquota) << true << true << "RB_AliquotaIPI" << ipi;
        QTest::newRow("Alíquota, Ipi, no line") << int(Option::Aliquota) << true << false << "RB_Vazio" << ipi;
        QTest::newRow("Geral, Icms, no line") << int(Option::Geral) << false << false << "RB_Vazio" << icms;
    }

    void layoutOfTheRun()
    {
        QFETCH(int, option);
        QFETCH(bool, ipi);
        QFETCH(bool, notes);
        QFETCH(QString, layout);
        QFETCH(QString, title);
        if (notes)
            insertAll(m_fx->db, {nota(1)});
        TF_Rel_Apuracao_Icms_Saida *w = make();
        setParameters(w, QStringLiteral("1"), Option(option), ipi);
        const QString pdf = runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        QVERIFY(QFile::exists(pdf));

        karvo::report::Report *report = printed(w);
        QVERIFY(report);
        QCOMPARE(report->objectName(), layout);
        const QStringList t = texts(report);
        for (const QString &expected : {title, QStringLiteral("Alfa Cereais"), QStringLiteral("007"),
                                        QStringLiteral("002"), QStringLiteral("01/01/2025 a 31/01/2025"),
                                        QStringLiteral("Imposto Debitado"),
                                        QStringLiteral("Operações com débito de imposto")})
            QVERIFY2(t.contains(expected), qPrintable(expected + " in " + t.join(u'|')));
        // The exempt column's caption wraps after "Isentas ou não".
        QVERIFY2(t.contains(ipi && notes ? QStringLiteral("Tributáveis") : QStringLiteral("Tributadas")),
                 qPrintable(t.join(u'|')));
        QCOMPARE(t.contains(QStringLiteral("Substituição")), !ipi && notes);
        if (!notes) {
            QVERIFY(t.contains(QStringLiteral("Livro")) && t.contains(QStringLiteral("Folha")));
            QVERIFY(!t.contains(QStringLiteral("Livro:")));
        }
        // The register query is closed after the run; its total stays open.
        QVERIFY(!w->registerQuery(Option(option), ipi)->isActive());
        QVERIFY(w->totalQuery(Option(option), ipi)->isActive());
    }

    // Nature 5102: 5102, 5102.1 and 5102.2 on one line; 6102 left out.
    void natureGathersSubLevels()
    {
        insertAll(m_fx->db, {nota(1), valor(2, 300, {{"CFOP", 5102.1}}), valor(3, 50, {{"CFOP", 5102.2}}),
                             valor(4, 7, {{"CFOP", 6102}})});
        TF_Rel_Apuracao_Icms_Saida *w = make();
        setParameters(w, QStringLiteral("1"), Option::Geral, false);
        w->Edit_Natureza->setValue(5102);
        runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        const QStringList t = texts(w->RB_Geral);
        QCOMPARE(t.count(QStringLiteral("5102")), 1);
        QVERIFY(!t.contains(QStringLiteral("6102")));
        QVERIFY2(t.contains(QStringLiteral("1.350,00")), qPrintable(t.join(u'|')));
    }

    // Two companies: a line each for the same CFOP, under one subtotal; the
    // header names the last company of the memo.
    void twoCompaniesOneSubtotal()
    {
        insertAll(m_fx->db, {nota(1), valor(2, 300, {{"CODIGO_EMPRESA", 2}})});
        TF_Rel_Apuracao_Icms_Saida *w = make();
        setParameters(w, QStringLiteral("1\n2"), Option::Geral, false);
        runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        const QStringList t = texts(w->RB_Geral);
        QCOMPARE(t.count(QStringLiteral("5102")), 2);
        QCOMPARE(t.count(QStringLiteral("Subtotal")), 1);
        QVERIFY(t.contains(QStringLiteral("1.000,00")) && t.contains(QStringLiteral("300,00")));
        QCOMPARE(t.count(QStringLiteral("1.300,00")), 2);   // subtotal and total
        QVERIFY(t.contains(QStringLiteral("Beta Insumos")) && !t.contains(QStringLiteral("Alfa Cereais")));
    }

    // By state: a note emitted in the period but leaving after it is in the
    // total (emission date), not in the register (exit date); with a poverty
    // fund on the register (Diferença total not 0) the divergence line shows the gap.
    void divergenceLineShowsTheGap()
    {
        insertAll(m_fx->db, {nota(1), valor(2, 300, {{"DATA_EMISSAO", "2025-01-20 00:00:00"},
                                                     {"DATA_SAIDA_ENTRADA", "2025-02-03 00:00:00"}})});
        TF_Rel_Apuracao_Icms_Saida *w = make();
        setParameters(w, QStringLiteral("1"), Option::Estado, false, true);
        runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        const QStringList t = texts(w->RB_Estado);
        for (const char *expected : {"Divergência no Valor Contábil =>", "Registro saída:", "1.300,00", "Diferença:", "300,00"})
            QVERIFY2(t.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + " in " + t.join(u'|')));

        // Unchecked: neither the line nor the list.
        w->CheckBox3->setChecked(false);
        runBatch(w);
        const QStringList hidden = texts(w->RB_Estado);
        QVERIFY(!hidden.contains(QStringLiteral("Registro saída:")));
        QVERIFY(!hidden.contains(QStringLiteral("DOCUMENTOS COM DIFERENÇA DE VALORES")));
    }

    // The category list restricts the register and the total, not the
    // divergence list; a second run with another list filters by the new one.
    void categoriesRestrictRegisterNotDivergences()
    {
        insertAll(m_fx->db, {nota(1), nota(2, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 2}, {"VALOR_CONTABIL", 400}})});
        TF_Rel_Apuracao_Icms_Saida *w = make();
        setParameters(w, QStringLiteral("1"), Option::Geral, false, true);
        w->MemoCategorias->setPlainText(QStringLiteral(" 2 "));
        runBatch(w);
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(w->Q_Total_Geral->fieldByName(QStringLiteral("VALOR_TOTAL")).asFloat(), 400.0);
        QCOMPARE(w->Q_Divergencias->recordCount(), 2);
        QVERIFY(!w->Q_Divergencias->sqlText().contains(QLatin1String("SEQUENCIAL_CATEGORIA_PEDIDO IN")));

        w->MemoCategorias->setPlainText(QStringLiteral("1, 3"));
        runBatch(w);
        QCOMPARE(w->Q_Total_Geral->fieldByName(QStringLiteral("VALOR_TOTAL")).asFloat(), 1000.0);
        w->MemoCategorias->clear();
        runBatch(w);
        QCOMPARE(w->Q_Total_Geral->fieldByName(QStringLiteral("VALOR_TOTAL")).asFloat(), 1400.0);
    }

    // The IPI layouts never print the divergence line; their list of divergent
    // documents does, with each document's origin.
    void ipiLayoutsListButNoLine_data()
    {
        QTest::addColumn<int>("option");
        QTest::newRow("Geral") << int(Option::Geral);
        QTest::newRow("Estado") << int(Option::Estado);
        QTest::newRow("Alíquota") << int(Option::Aliquota);
    }

    void ipiLayoutsListButNoLine()
    {
        QFETCH(int, option);
        insertAll(m_fx->db, {nota(1, {{"_trib", "1:5102,2:5102"}, {"ORIGEM_NOTA_SAIDA", "D"}})});
        TF_Rel_Apuracao_Icms_Saida *w = make();
        setParameters(w, QStringLiteral("1"), Option(option), true, true);
        const QString rows = m_dir.filePath(QStringLiteral("rows"));
        QDir(rows).removeRecursively();
        runBatch(w, rows);
        QCOMPARE(m_fx->errors, QStringList{});
        karvo::report::Report *report = printed(w);
        QVERIFY(report);
        const QStringList t = texts(report);
        QVERIFY(!t.contains(QStringLiteral("Divergência no Valor Contábil =>")));
        for (const char *expected : {"DOCUMENTOS COM DIFERENÇA DE VALORES", "Origem", "Nota Saída", "Data Emissão",
                                     "DEVOLUÇÃO", "15/01/2025", "800,00"})
            QVERIFY2(t.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + " in " + t.join(u'|')));

        // The open queries of the run, named after their components.
        const QString suffix = option == int(Option::Geral) ? QStringLiteral("Geral")
                               : option == int(Option::Estado) ? QStringLiteral("Estado")
                                                                : QStringLiteral("Aliquota");
        QStringList files = QDir(rows).entryList(QDir::Files, QDir::Name);
        QStringList expected{QStringLiteral("Q_Divergencias.csv"), QStringLiteral("Q_Empresa.csv"),
                             QStringLiteral("Q_%1_IPI.csv").arg(suffix), QStringLiteral("Q_Total_%1_IPI.csv").arg(suffix)};
        expected.sort();
        QCOMPARE(files, expected);
    }
};

QTEST_MAIN(TestApuracaoSaidaWindow)
#include "tst_apuracao_saida_window.moc"
