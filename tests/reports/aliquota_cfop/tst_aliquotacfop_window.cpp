// The rate-by-CFOP window driven as a user or the batch export drives it: the
// controls and keys, the run with its CFOP list and state, the refused CFOP
// entry, the period's checks, the company of the header, the logo
// loaded once per window, the preview, the CFOP picker and the launcher.

#include "reports/common/reportfixture.h"

#include "common/formtest.h"
#include "frame/datebox/datebox.h"
#include "frame/preview/preview.h"
#include "lookup/consultacfops/consultacfops.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "reports/aliquota_cfop/aliquotacfopdesign.h"
#include "reports/aliquota_cfop/aliquotacfopentradasaida.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

using karvo::Form;
using bystatetest::Doc;

namespace {

Doc ent(int nota, const Doc &over = {})
{
    Doc d = bystatetest::entrada(nota, {{"ALIQUOTA_ICMS", 12}});
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

Doc sai(int nota, const Doc &over = {})
{
    Doc d = bystatetest::saida(nota, {{"ALIQUOTA_ICMS", 12}});
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "REGISTRO CFOP" of every line of a rows file.
QStringList registerAndCfop(const QString &csvPath)
{
    QFile csv(csvPath);
    if (!csv.open(QIODevice::ReadOnly))
        return {QStringLiteral("no rows file")};
    QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    for (QString &l : lines)
        l = l.section(u',', 0, 0) + u' ' + l.section(u',', 1, 1);
    return lines;
}

QByteArray png(const QColor &color)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestAliquotaCfopWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<reporttest::ReportFixture> m_fx;
    QTemporaryDir m_dir;

    TF_AliquotaCFOPEntradaSaida *make()
    {
        auto *w = Form::create<TF_AliquotaCFOPEntradaSaida>();
        m_fx->windows << w;
        formtest::showActive(w);
        return w;
    }

    static void setParameters(TF_AliquotaCFOPEntradaSaida *w, const QString &memo, const QString &cfops = {},
                              const QString &uf = {}, const QDate &from = QDate(2025, 1, 1),
                              const QDate &to = QDate(2025, 1, 31))
    {
        w->MemoEmpresa->setPlainText(memo);
        w->AdrockDateTimeEdit1->setDate(from);
        w->AdrockDateTimeEdit2->setDate(to);
        w->Edit2->setText(cfops);
        w->Edit1->setText(uf);
    }

    // A run as the batch export starts it: "&Imprime" with the batch output
    // set. Returns the PDF path; the rows file is <name>.csv beside it.
    QString runBatch(TF_AliquotaCFOPEntradaSaida *w, const QString &name)
    {
        const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
        const QString csv = m_dir.filePath(name + QStringLiteral(".csv"));
        QFile::remove(pdf);
        QFile::remove(csv);
        w->batchOutput.pdfPath = pdf;
        w->batchOutput.rowsPath = csv;
        Form::dispatch(w->B_Imprime, [w] { w->clickControl(w->B_Imprime); });
        return pdf;
    }
    QString rowsOf(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".csv")); }

    void setLogo(const QVariant &bytes)
    {
        m_fx->exec(QStringLiteral("UPDATE KARVO_FIS.EMPRESA SET LOGOTIPO = :L WHERE CODIGO_EMPRESA = 7"), {{"L", bytes}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fx = std::make_unique<reporttest::ReportFixture>();
        // January: company 1 buys in PR (1102) and SC (2102) and sells in PR
        // (5102, a negative other value) and SC (6102); company 2 sells at 18 %.
        m_fx->db.insertDocs({ent(1), ent(2, {{"CFOP", 2102}, {"UF", "SC"}}),
                             sai(11, {{"VALOR_ICMS_OUTRAS", -30}}), sai(12, {{"CFOP", 6102}, {"UF", "SC"}}),
                             sai(13, {{"CODIGO_EMPRESA", 2}, {"ALIQUOTA_ICMS", 18}})});
    }

    void cleanup()
    {
        Form::setModalDriver({});
        m_fx->cleanUp();
        setLogo(QVariant());
    }

    void cleanupTestCase() { m_fx.reset(); }

    void controls()
    {
        TF_AliquotaCFOPEntradaSaida *w = make();
        QCOMPARE(w->windowTitle(), QStringLiteral("Alíquota CFOP (Entrada/Saida)"));
        // Shown with the current company and today in both dates.
        QCOMPARE(w->MemoEmpresa->toPlainText(), QStringLiteral("7"));
        QCOMPARE(w->AdrockDateTimeEdit1->date(), QDate::currentDate());
        QCOMPARE(w->AdrockDateTimeEdit2->date(), QDate::currentDate());
        QVERIFY(w->Edit2->text().isEmpty() && w->Edit1->text().isEmpty());
        QCOMPARE(w->Label6->text(), QString());   // blank until the state box is first left
        // Created with the design text kept and the company check open, without a row.
        QCOMPARE(w->SQL_Relatorio, karvo::aliquotacfop::designSql(QStringLiteral("q_relatorio")).join(u'\n'));
        QVERIFY(w->Q_Empresa->isActive());
        QVERIFY(w->Q_Empresa->isEmpty());
        QVERIFY(!w->Q_Relatorio->isActive());

        w->setActiveControl(w->MemoEmpresa);
        QStringList order;
        for (int i = 0; i < 4 && w->selectNextControl(true); ++i)
            order << w->activeControl()->objectName();
        QCOMPARE(order, (QStringList{"AdrockDateTimeEdit1", "AdrockDateTimeEdit2", "Edit2", "Edit1"}));
    }

    // The state box as the user types and leaves it.
    void stateBox()
    {
        TF_AliquotaCFOPEntradaSaida *w = make();
        w->setActiveControl(w->Edit1);
        formtest::press(w, Qt::Key_Enter);   // left empty
        QCOMPARE(w->Label6->text(), QStringLiteral("< Todas >"));
        w->setActiveControl(w->Edit1);
        QTest::keyClicks(w->Edit1, QStringLiteral("pr"));
        QCOMPARE(w->Edit1->text(), QStringLiteral("PR"));
        QCOMPARE(w->Label6->text(), QStringLiteral("< Todas >"));   // follows on leaving
        formtest::press(w, Qt::Key_Tab);
        QCOMPARE(w->Label6->text(), QString());
    }

    void filters_data()
    {
        QTest::addColumn<QString>("cfops");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("every CFOP and state") << "" << ""
                                              << QStringList{"ENTRADA 1102", "ENTRADA 2102", "SAIDA 5102", "SAIDA 6102"};
        QTest::newRow("CFOP list in both registers") << " 5102 , 1102 " << ""
                                                     << QStringList{"ENTRADA 1102", "SAIDA 5102"};
        QTest::newRow("state") << "" << "SC" << QStringList{"ENTRADA 2102", "SAIDA 6102"};
        QTest::newRow("CFOP list and state") << "5102,2102" << "SC" << QStringList{"ENTRADA 2102"};
    }

    void filters()
    {
        QFETCH(QString, cfops);
        QFETCH(QString, uf);
        QFETCH(QStringList, lines);
        TF_AliquotaCFOPEntradaSaida *w = make();
        setParameters(w, QStringLiteral("1"), cfops, uf);
        const QString pdf = runBatch(w, QStringLiteral("filters"));
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        QCOMPARE(m_fx->staged(), QStringList{"1"});
        QCOMPARE(registerAndCfop(rowsOf(QStringLiteral("filters"))), lines);
        QVERIFY(QFile::exists(pdf));
        QVERIFY(!w->Q_Relatorio->isActive());   // closed once printed
    }

    // The page as printed: header, groups, rates with a percent sign, a
    // negative amount in parentheses, subtotals and totals.
    void page()
    {
        TF_AliquotaCFOPEntradaSaida *w = make();
        setParameters(w, QStringLiteral("1"));
        const QString text = pdfText(runBatch(w, QStringLiteral("page")));
        QVERIFY2(!text.isEmpty(), "no PDF text");
        for (const QString &expected :
             {QStringLiteral("Resumo de Entrada e Saida"), QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"),
              QStringLiteral("Alíquota"), QStringLiteral("Valor Contábil"), QStringLiteral("Base Calculo"),
              QStringLiteral("Imposto"), QStringLiteral("Isenta"), QStringLiteral("Subst."),
              QStringLiteral("KARVO - Sistemas Corporativos"), QStringLiteral("Página 1")})
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
        const QStringList lines = text.split(u'\n');
        const auto lineWith = [&](const QString &pattern) {
            const QRegularExpression re(pattern);
            for (const QString &l : lines)
                if (re.match(l).hasMatch())
                    return true;
            return false;
        };
        QVERIFY2(lineWith(QStringLiteral("Empresa:\\s+1\\s*$")), qPrintable(text));
        QVERIFY2(lineWith(QStringLiteral("Registro\\s+ENTRADA")), qPrintable(text));
        QVERIFY2(lineWith(QStringLiteral("CFOPs\\s+5102")), qPrintable(text));
        // The exit 5102: rate, value, base, ICMS, exempt, other in parentheses, substitution.
        QVERIFY2(lineWith(QStringLiteral("12,00 %\\s+1\\.000,00\\s+100,00\\s+12,00\\s+20,00\\s+\\(30,00\\)\\s+0,00")),
                 qPrintable(text));
        QVERIFY2(lineWith(QStringLiteral("Sub Total\\s+1\\.000,00\\s+100,00\\s+12,00\\s+20,00\\s+\\(30,00\\)")),
                 qPrintable(text));
        // Exits: 5102 and 6102 (other values -30 and 30).
        QVERIFY2(lineWith(QStringLiteral("^Total\\s+2\\.000,00\\s+200,00\\s+24,00\\s+40,00\\s+0,00\\s+0,00")),
                 qPrintable(text));
        QVERIFY(text.indexOf(QStringLiteral("Registro     ENTRADA")) < text.indexOf(QStringLiteral("SAIDA")));
    }

    // A CFOP entry that is no whole number and a state the host does not know
    // are refused before the query text changes.
    void refusedEntry_data()
    {
        QTest::addColumn<QString>("cfops");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("not a number")
            << "5102,51a2" << "" << QStringLiteral("Lista de CFOPs inválida: \"51a2\" não é um número inteiro.")
            << "Edit2";
        QTest::newRow("SQL") << "5102) OR (1=1" << ""
                             << QStringLiteral("Lista de CFOPs inválida: \"5102) OR (1=1\" não é um número inteiro.")
                             << "Edit2";
        QTest::newRow("empty entry")
            << "5102,,1102" << "" << QStringLiteral("Lista de CFOPs inválida: há um código vazio entre as vírgulas.")
            << "Edit2";
        QTest::newRow("unknown state") << "5102" << "PRX" << QStringLiteral("UF (PRX) não cadastrada!") << "Edit1";
        QTest::newRow("state with a quote") << "" << "P'" << QStringLiteral("UF (P') não cadastrada!") << "Edit1";
    }

    void refusedEntry()
    {
        QFETCH(QString, cfops);
        QFETCH(QString, uf);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TF_AliquotaCFOPEntradaSaida *w = make();
        setParameters(w, QStringLiteral("1"), cfops, uf);
        const QString pdf = runBatch(w, QStringLiteral("refused"));
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{message});
        QCOMPARE(m_fx->errors, QStringList{});
        QVERIFY(w->activeControl());
        QCOMPARE(w->activeControl()->objectName(), focus);
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!w->Q_Relatorio->isActive());
        QCOMPARE(w->Q_Relatorio->sqlText(), w->SQL_Relatorio);   // the entry never reached the text
        QCOMPARE(w->Edit2->text(), cfops);
        QCOMPARE(w->Edit1->text(), uf);
    }

    // A run starts from the design text: the list of one run does not stay.
    void secondRunWithoutList()
    {
        TF_AliquotaCFOPEntradaSaida *w = make();
        setParameters(w, QStringLiteral("1"), QStringLiteral("5102"));
        runBatch(w, QStringLiteral("first"));
        QCOMPARE(registerAndCfop(rowsOf(QStringLiteral("first"))), QStringList{"SAIDA 5102"});
        setParameters(w, QStringLiteral("1"));
        runBatch(w, QStringLiteral("second"));
        QCOMPARE(registerAndCfop(rowsOf(QStringLiteral("second"))),
                 (QStringList{"ENTRADA 1102", "ENTRADA 2102", "SAIDA 5102", "SAIDA 6102"}));
        QCOMPARE(m_fx->errors, QStringList{});
    }

    // An empty or half-typed date box is refused as in the other report
    // windows; a reversed period is not checked and gives a book without rows.
    void period_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");   // empty: the book is written
        const QString invalid = QStringLiteral("Período inicial e/ou final inválido");
        QTest::newRow("reversed") << "31/01/2025" << "01/01/2025" << QString();
        QTest::newRow("empty first date") << "" << "31/01/2025" << invalid;
        QTest::newRow("half-typed last date") << "01/01/2025" << "31/01/20" << invalid;
    }

    void period()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        TF_AliquotaCFOPEntradaSaida *w = make();
        setParameters(w, QStringLiteral("1"));
        w->AdrockDateTimeEdit1->setText(from);
        w->AdrockDateTimeEdit2->setText(to);
        const QString pdf = runBatch(w, QStringLiteral("period"));
        QCOMPARE(m_fx->errors, QStringList{});
        if (message.isEmpty()) {
            QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
            QVERIFY(QFile::exists(pdf));
            QCOMPARE(registerAndCfop(rowsOf(QStringLiteral("period"))), QStringList{});
        } else {
            QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{message});
            QCOMPARE(w->activeControl(), static_cast<QWidget *>(w->AdrockDateTimeEdit1));
            QVERIFY(!QFile::exists(pdf));
            QVERIFY(!w->Q_Relatorio->isActive());
        }
    }

    void companyChecks()
    {
        TF_AliquotaCFOPEntradaSaida *w = make();
        setParameters(w, QStringLiteral("1\n99"));
        runBatch(w, QStringLiteral("company"));
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{"Empresa (99) não cadastrada!"});
        QCOMPARE(w->activeControl(), static_cast<QWidget *>(w->MemoEmpresa));
        setParameters(w, QString());
        runBatch(w, QStringLiteral("company"));
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{"É necessário informar a empresa!"});
    }

    // With two companies the header shows the code of the last one.
    void headerShowsTheLastCompany()
    {
        TF_AliquotaCFOPEntradaSaida *w = make();
        setParameters(w, QStringLiteral("1\n2"));
        runBatch(w, QStringLiteral("companies"));
        QCOMPARE(m_fx->staged(), (QStringList{"1", "2"}));
        const QStringList texts = w->ppReport1->pages().at(0).texts();
        QCOMPARE(texts.value(texts.indexOf(QStringLiteral("Empresa:")) + 1), QStringLiteral("2"));
        QVERIFY(registerAndCfop(rowsOf(QStringLiteral("companies"))).contains(QStringLiteral("SAIDA 5102")));
        QCOMPARE(registerAndCfop(rowsOf(QStringLiteral("companies"))).count(QStringLiteral("SAIDA 5102")), 2);
    }

    // The logo of the current company (7): loaded on the window's first
    // header and kept; a window whose first load found none keeps none.
    void logoLoadedOncePerWindow()
    {
        const auto logoColor = [](TF_AliquotaCFOPEntradaSaida *w) {
            const QList<karvo::report::PageItem> &items = w->ppReport1->pages().at(0).items;
            for (const karvo::report::PageItem &item : items)
                if (item.element == QLatin1String("ppImage1") && !item.image.isNull())
                    return item.image.pixelColor(0, 0);
            return QColor();
        };

        setLogo(png(Qt::red));
        TF_AliquotaCFOPEntradaSaida *withLogo = make();
        setParameters(withLogo, QStringLiteral("1"));
        runBatch(withLogo, QStringLiteral("logo1"));
        QCOMPARE(logoColor(withLogo), QColor(Qt::red));
        setLogo(png(Qt::blue));
        runBatch(withLogo, QStringLiteral("logo2"));
        QCOMPARE(logoColor(withLogo), QColor(Qt::red));   // not loaded again

        setLogo(QVariant());
        TF_AliquotaCFOPEntradaSaida *withoutLogo = make();
        setParameters(withoutLogo, QStringLiteral("1"));
        runBatch(withoutLogo, QStringLiteral("logo3"));
        QCOMPARE(logoColor(withoutLogo), QColor());
        setLogo(png(Qt::blue));
        runBatch(withoutLogo, QStringLiteral("logo4"));
        QCOMPARE(logoColor(withoutLogo), QColor());   // a failed load is not tried again
        QCOMPARE(m_fx->errors, QStringList{});
    }

    void preview()
    {
        TF_AliquotaCFOPEntradaSaida *w = make();
        setParameters(w, QStringLiteral("1"));
        QPointer<TF_Preview> shown;
        QString device;
        bool openWhileShown = false;
        Form::setModalDriver([&](Form *form) {
            shown = qobject_cast<TF_Preview *>(form);
            device = w->ppReport1->deviceType();
            openWhileShown = w->Q_Relatorio->isActive();
        });
        Form::dispatch(w->B_Visualiza, [w] { w->clickControl(w->B_Visualiza); });
        QCOMPARE(m_fx->errors, QStringList{});
        QVERIFY(shown);
        QCOMPARE(device, QStringLiteral("Screen"));
        QVERIFY(openWhileShown);
        QVERIFY(!w->Q_Relatorio->isActive());   // closed with the preview
        QVERIFY(w->ppReport1->pages().at(0).texts().contains(QStringLiteral("SAIDA")));
        QTRY_VERIFY(!shown);   // released after the showing
    }

    // The CFOP picker from the button and from F3 in the CFOP box.
    void picker()
    {
        TF_AliquotaCFOPEntradaSaida *w = make();
        QString picked;
        int shown = 0;
        bool confirm = true;
        Form::setModalDriver([&](Form *form) {
            auto *dialog = qobject_cast<TF_ConsultaCFOPs *>(form);
            QVERIFY(dialog);
            ++shown;
            if (!confirm)
                return;   // closed without "&Ok"
            dialog->clickControl(dialog->SpeedButton1);   // every row
            picked = dialog->selectedCodes();
            dialog->clickControl(dialog->SpeedButton2);   // "&Ok"
        });
        Form::dispatch(w->SpeedButton3, [w] { w->clickControl(w->SpeedButton3); });
        QCOMPARE(shown, 1);
        QVERIFY(picked.split(u',').contains(QStringLiteral("5102")));
        QCOMPARE(w->Edit2->text(), picked);

        // F3 in the box opens it too; leaving it without "&Ok" keeps the box.
        confirm = false;
        w->setActiveControl(w->Edit2);
        formtest::press(w, Qt::Key_F3);
        QCOMPARE(shown, 2);
        QCOMPARE(w->Edit2->text(), picked);
        // The key goes on after the picker.
        int key = karvo::vk::F3;
        w->Edit2KeyDown(w->Edit2, key, Qt::NoModifier);
        QCOMPARE(shown, 3);
        QCOMPARE(key, karvo::vk::F3);

        // The picked list runs: the fixture's natures hold the exit codes only.
        setParameters(w, QStringLiteral("1"), w->Edit2->text());
        runBatch(w, QStringLiteral("picked"));
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        QCOMPARE(registerAndCfop(rowsOf(QStringLiteral("picked"))), (QStringList{"SAIDA 5102", "SAIDA 6102"}));
        QCOMPARE(m_fx->errors, QStringList{});
    }

    // Last: the library's start-up brings its own "Data_Base" component.
    void launcher()
    {
        m_fx->startLibrary();
        QVERIFY(karvo::isReportWindowAvailable(QStringLiteral("Ex_F_AliquotaCFOPEntradaSaida")));
        karvo::launchReportWindow(QStringLiteral("Ex_F_AliquotaCFOPEntradaSaida"), false);
        QPointer<TF_AliquotaCFOPEntradaSaida> window = F_AliquotaCFOPEntradaSaida;
        QVERIFY(window);
        m_fx->windows << window.data();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Alíquota CFOP (Entrada/Saida)"));
        QCOMPARE(window->MemoEmpresa->toPlainText(), QStringLiteral("7"));
        delete window.data();
        QVERIFY(F_AliquotaCFOPEntradaSaida == nullptr);
        m_fx->stopLibrary();
    }
};

QTEST_MAIN(TestAliquotaCfopWindow)
#include "tst_aliquotacfop_window.moc"
