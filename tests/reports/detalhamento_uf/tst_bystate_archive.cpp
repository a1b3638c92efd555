// A by-state book written for the archive, as the batch export writes it
// with terms=1: the opening term as the sheet before the first register sheet,
// the closing term as the sheet after the last, both naming the book, its
// number (kept across runs as the window keeps it), the company and the
// period, in the active language; a signed book's closing term names its
// signer.

#include "reports/common/reportfixture.h"

#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "platform/app/language.h"
#include "platform/report/report.h"
#include "reports/common/bookterms.h"
#include "reports/detalhamento_uf/rel_detalhamento_entrada_uf.h"
#include "reports/detalhamento_uf/rel_detalhamento_saida_uf.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using karvo::Form;
using bystatetest::entrada;

namespace {

// The text of one page of a PDF (1-based), blanks and line breaks folded.
QString pdfPage(const QString &path, int page)
{
    // Folding joins phrases that the page breaks over several lines, so expected texts must be
    // written with single blanks: a heading and the book's name below it match as one string.
    return reporttest::pdfText(path, page, false).simplified();
}

// Asks the pdfinfo program for the page count. The result is -1 if it can't be run, takes over 60
// seconds, exits with an error or prints no "Pages:" line, so a comparison with a real count fails
// instead of passing by chance.
int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// QFAIL leaves only this helper, not the test that called it: the failure is recorded and the
// caller goes on to its next check, so one run can report several missing texts.
void verifyContains(const QString &text, const QString &expected)
{
    // The two-argument arg() replaces both markers in one pass, so a "%1" or "%2" inside the
    // expected text is not taken for a marker.
    if (!text.contains(expected))
        QFAIL(qPrintable(QStringLiteral("missing \"%1\" in: %2").arg(expected, text)));
}

} // namespace

// The tests share one database fixture, filled once, but make their own windows, since a window
// remembers the book number it first printed. Each test exports through runWithTerms() and then
// reads the PDF back page by page: page 1 is the opening term, the last page the closing term.
class TestByStateArchive : public QObject {
    Q_OBJECT

    std::unique_ptr<reporttest::ReportFixture> m_fx;
    // Holds the exported PDFs and is deleted with them when the test object goes. File names
    // repeat between data rows, so a PDF is only good until the next run of the same name.
    QTemporaryDir m_dir;

    // Creates an entries window and registers it with the fixture, whose cleanUp() runs after each
    // test. Callers get the base type, which has all the controls runWithTerms() sets.
    TByStateReportWindow *make()
    {
        auto *w = Form::create<TF_Rel_Detalhamento_Entrada_UF>();
        m_fx->windows << w;
        return w;
    }

    // The report by CFOP of one month of company `memo`, written as the batch
    // export writes it with the terms.
    QString runWithTerms(TByStateReportWindow *w, const QString &memo, int month, double folha, double livro,
                         const QString &name)
    {
        // One company code per line, as in "1\n2" for companies 1 and 2.
        w->MemoEmpresa->setPlainText(memo);
        const QDate first(2025, month, 1);
        w->AdrockDateTimeEdit1->setDate(first);
        // The last day is found by going back one day from the first of the next month, so month
        // lengths need no table: month 2 gives 1 March less a day, 28/02/2025.
        w->AdrockDateTimeEdit2->setDate(first.addMonths(1).addDays(-1));
        w->Edit_Folha_Inicial->setValue(folha);
        w->Edit_Livro_Inicial->setValue(livro);
        w->RadioButton4->setChecked(true);
        const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
        // Without this, an export that wrote nothing would leave the PDF of an earlier data row in
        // place, and the checks would read that one.
        QFile::remove(pdf);
        // The output settings must be in place before the click, which does the export. They stay
        // set on the window afterwards, and a second run on it overwrites the path.
        w->batchOutput.pdfPath = pdf;
        w->batchOutput.terms = true;
        Form::dispatch(w->B_Imprime, [w] { w->clickControl(w->B_Imprime); });
        // The path is returned whether or not the export succeeded, so callers compare the
        // fixture's errors with an empty list before relying on the PDF.
        return pdf;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fx = std::make_unique<reporttest::ReportFixture>();
        // January: one entry (one register page); February and March: enough
        // CFOPs for two and three pages of the report by CFOP.
        bystatetest::Docs docs{entrada(1)};
        // One entry for each of the 70 codes 1200 to 1269. The codes must differ, as the page
        // count comes from the number of CFOPs, and the dates keep these entries out of the
        // January and March books.
        for (int i = 0; i < 70; ++i)
            docs << entrada(100 + i, {{"CFOP", 1200 + i}, {"DATA_SAIDA_ENTRADA", "2025-02-10 00:00:00"},
                                      {"DATA_EMISSAO", "2025-02-10 00:00:00"}});
        // Codes 2200 to 2329, 130 in all. The first arguments 1, 100 to 169 and 300 to 429 don't
        // overlap between the three months.
        for (int i = 0; i < 130; ++i)
            docs << entrada(300 + i, {{"CFOP", 2200 + i}, {"DATA_SAIDA_ENTRADA", "2025-03-10 00:00:00"},
                                      {"DATA_EMISSAO", "2025-03-10 00:00:00"}});
        m_fx->db.insertDocs(docs);
        // Company 2 has an address: its postal code's street, district and city.
        m_fx->exec(QStringLiteral("INSERT INTO KARVO_FIN.CEP (CEP, LOGRADOURO, BAIRRO, CODIGO_CIDADE) "
                                  "VALUES ('80010000', 'Rua XV de Novembro, 100', 'Centro', 1)"));
        // Company 1 must stay without a postal code: sheets() checks that its terms have no
        // address row.
        m_fx->exec(QStringLiteral("UPDATE KARVO_FIS.EMPRESA SET CEP = '80010000' WHERE CODIGO_EMPRESA = 2"));
    }

    void cleanup() { m_fx->cleanUp(); }

    void cleanupTestCase() { m_fx.reset(); }

    // "folha" is the number of the first register page. The opening term takes the number before
    // it and the closing term the one after the last register page: three pages from 1250 give
    // 1249, then 1250 to 1252, then 1253. Numbers are padded to three digits, and longer ones are
    // printed whole.
    void sheets_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<double>("folha");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("sheets");   // opening term, register sheets, closing term

        QTest::newRow("one page from 002") << 1 << 2.0 << 1 << QStringList{"001", "002", "003"};
        QTest::newRow("two pages from 002") << 2 << 2.0 << 2 << QStringList{"001", "002", "003", "004"};
        QTest::newRow("three pages from 002") << 3 << 2.0 << 3 << QStringList{"001", "002", "003", "004", "005"};
        QTest::newRow("one page from 1250") << 1 << 1250.0 << 1 << QStringList{"1249", "1250", "1251"};
        QTest::newRow("two pages from 1250") << 2 << 1250.0 << 2 << QStringList{"1249", "1250", "1251", "1252"};
        QTest::newRow("three pages from 1250")
            << 3 << 1250.0 << 3 << QStringList{"1249", "1250", "1251", "1252", "1253"};
    }

    void sheets()
    {
        QFETCH(int, month);
        QFETCH(double, folha);
        QFETCH(int, pages);
        QFETCH(QStringList, sheets);

        TByStateReportWindow *w = make();
        const QString pdf = runWithTerms(w, QStringLiteral("1"), month, folha, 7, QStringLiteral("sheets"));
        QCOMPARE(m_fx->errors, QStringList{});
        QCOMPARE(reporttest::ReportFixture::takeMessages(), QStringList{});
        // The window's report counts register pages only; the two terms exist just in the PDF,
        // hence the 2 added below.
        QCOMPARE(w->RB_Natureza->pageCount(), pages);
        QCOMPARE(pdfPages(pdf), pages + 2);

        // Every sheet of the book carries its number: the terms theirs, the
        // register pages theirs as before.
        for (int sheet = 0; sheet < sheets.size(); ++sheet) {
            // The loop counts from 0 and PDF pages from 1.
            const QString text = pdfPage(pdf, sheet + 1);
            const bool term = sheet == 0 || sheet == sheets.size() - 1;
            verifyContains(text, QStringLiteral("FOLHA: ") + sheets[sheet]);
            verifyContains(text, QStringLiteral("LIVRO: 007"));
            // Checked both ways: the first and last sheets must be terms, and no register page may
            // contain one.
            QCOMPARE(text.contains(QStringLiteral("TERMO DE")), term);
        }

        // The count in the wording includes both terms: two register pages from 002 make a book of
        // 4 sheets, from 001 to 004.
        const QString count = QString::number(pages + 2);
        const QString range = QStringLiteral(" folhas numeradas tipograficamente, do nº %1 ao nº %2, ")
                                  .arg(sheets.first(), sheets.last());
        const QString period = month == 1 ? QStringLiteral("01/01/2025 a 31/01/2025")
                               : month == 2 ? QStringLiteral("01/02/2025 a 28/02/2025")
                                            : QStringLiteral("01/03/2025 a 31/03/2025");
        const QString opening = pdfPage(pdf, 1);
        const QString closing = pdfPage(pdf, pages + 2);
        verifyContains(opening, QStringLiteral("TERMO DE ABERTURA Entradas por Unidade da Federação"));
        verifyContains(opening, QStringLiteral("Contém este livro ") + count + range
                                    + QStringLiteral("incluídos este termo e o de encerramento, e servirá para"));
        verifyContains(closing, QStringLiteral("TERMO DE ENCERRAMENTO Entradas por Unidade da Federação"));
        verifyContains(closing, QStringLiteral("Contém este livro ") + count + range
                                    + QStringLiteral("incluídos este termo e o de abertura, e serviu para"));
        // The identifying rows and the signature captions must be the same on both terms.
        for (const QString &term : {opening, closing}) {
            for (const QString &expected :
                 {QStringLiteral("Número do livro: 007"), QStringLiteral("Período: ") + period,
                  QStringLiteral("Contribuinte: Alfa Cereais"), QStringLiteral("CNPJ: 11.111.111/0001-11"),
                  QStringLiteral("Inscrição Estadual: 101.111"), QStringLiteral("Local e data:"),
                  QStringLiteral("Representante legal da empresa"), QStringLiteral("Contabilista responsável")})
                verifyContains(term, expected);
            // Company 1 has no postal code: no address row.
            QVERIFY2(!term.contains(QStringLiteral("Endereço")), qPrintable(term));
        }
    }

    // Both runs must use the same window, as the kept number belongs to it.
    void bookNumberKeptAcrossRuns()
    {
        // The window keeps the number its first printed page took; the terms
        // follow the pages, not a changed "Livro Inicial".
        TByStateReportWindow *w = make();
        const QString first = runWithTerms(w, QStringLiteral("1"), 1, 2, 7, QStringLiteral("book1"));
        const QString second = runWithTerms(w, QStringLiteral("1"), 1, 2, 9, QStringLiteral("book2"));
        QCOMPARE(m_fx->errors, QStringList{});
        for (const QString &pdf : {first, second}) {
            for (int page : {1, 2, 3}) {
                const QString text = pdfPage(pdf, page);
                verifyContains(text, QStringLiteral("LIVRO: 007"));
                // The sheets run from 001 to 003, so a sheet number can't be the source of a "009"
                // here.
                QVERIFY2(!text.contains(QStringLiteral("009")), qPrintable(text));
            }
        }
        // A new window takes the new number.
        const QString fresh = runWithTerms(make(), QStringLiteral("1"), 1, 2, 9, QStringLiteral("book3"));
        verifyContains(pdfPage(fresh, 1), QStringLiteral("Número do livro: 009"));
        verifyContains(pdfPage(fresh, 3), QStringLiteral("LIVRO: 009"));
    }

    // Pages 1 and 3 are the terms, which holds while the register fills a single page. The address
    // is put together from the postal code's row, and 80010000 is printed as 80010-000.
    void companyOfTheBook()
    {
        // With two companies the book is the headers' company: the last one,
        // here with its address.
        TByStateReportWindow *w = make();
        const QString pdf = runWithTerms(w, QStringLiteral("1\n2"), 1, 2, 1, QStringLiteral("company"));
        QCOMPARE(m_fx->errors, QStringList{});
        for (int page : {1, 3}) {
            const QString text = pdfPage(pdf, page);
            verifyContains(text, QStringLiteral("Contribuinte: Beta Insumos"));
            verifyContains(text, QStringLiteral("Endereço: Rua XV de Novembro, 100, Centro, Curitiba - PR, CEP 80010-000"));
            verifyContains(text, QStringLiteral("CNPJ: 22.222.222/0001-22"));
        }
    }

    // The first column is the number given to setActiveLanguage(). Dates keep the day/month/year
    // order in all three languages; only the words around them change, such as "a" and "to".
    void languages_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("opening");
        QTest::addColumn<QStringList>("closing");
        QTest::newRow("Portuguese")
            << 1 << QStringList{"TERMO DE ABERTURA", "Contém este livro 3 folhas", "FOLHA: 001", "Contribuinte:"}
            << QStringList{"TERMO DE ENCERRAMENTO", "e serviu para", "FOLHA: 003", "Período: 01/01/2025 a 31/01/2025"};
        QTest::newRow("Spanish")
            << 2 << QStringList{"ACTA DE APERTURA", "Este libro contiene 3 hojas", "HOJA: 001", "Contribuyente:"}
            << QStringList{"ACTA DE CIERRE", "y sirvió para", "HOJA: 003", "Período: 01/01/2025 a 31/01/2025"};
        QTest::newRow("English")
            << 3 << QStringList{"OPENING TERM", "This book contains 3 sheets", "SHEET: 001", "Taxpayer:"}
            << QStringList{"CLOSING TERM", "and served to record", "SHEET: 003", "Period: 01/01/2025 to 31/01/2025"};
    }

    void languages()
    {
        QFETCH(int, language);
        QFETCH(QStringList, opening);
        QFETCH(QStringList, closing);
        // The current dispatcher is a plain pointer, here set to a local object, so the former one
        // is kept to be put back.
        karvo::LanguageDispatcher *before = karvo::LanguageDispatcher::current();
        karvo::LanguageDispatcher dispatcher;
        karvo::LanguageDispatcher::setCurrent(&dispatcher);
        QVERIFY(dispatcher.setActiveLanguage(language));
        const QString pdf = runWithTerms(make(), QStringLiteral("1"), 1, 2, 7, QStringLiteral("language"));
        // Put back as soon as the PDF is written: the checks below leave the function on failure,
        // and the local dispatcher ends with it.
        karvo::LanguageDispatcher::setCurrent(before);
        QCOMPARE(m_fx->errors, QStringList{});
        for (const QString &expected : opening)
            verifyContains(pdfPage(pdf, 1), expected);
        for (const QString &expected : closing)
            verifyContains(pdfPage(pdf, 3), expected);
        // The register page in between is the report as the window prints it.
        verifyContains(pdfPage(pdf, 2), QStringLiteral("FOLHA: 002"));
    }

    // The document kind doubles as the row's label, so a CNPJ signer must leave no "CPF:" on the
    // closing term. An unsigned book still prints the name and CPF labels, for filling in.
    void signer_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("signer");   // name, document kind, document; empty: unsigned
        QTest::addColumn<QStringList>("closing");
        QTest::addColumn<QStringList>("absent");    // on the closing term
        QTest::newRow("a person's certificate")
            << 1 << QStringList{"FULANO DE TAL", "CPF", "123.456.789-09"}
            << QStringList{"Assinado digitalmente por FULANO DE TAL", "Nome: FULANO DE TAL", "CPF: 123.456.789-09"}
            << QStringList{};
        QTest::newRow("a company's certificate, English")
            << 3 << QStringList{"ALFA COMERCIO LTDA", "CNPJ", "44.555.666/0001-77"}
            << QStringList{"Digitally signed by ALFA COMERCIO LTDA", "Name: ALFA COMERCIO LTDA", "CNPJ: 44.555.666/0001-77"}
            << QStringList{"CPF:"};
        QTest::newRow("unsigned") << 1 << QStringList{} << QStringList{"Nome: ", "CPF:"}
                                  << QStringList{"Assinado digitalmente"};
    }

    void signer()
    {
        // The signer goes on the closing term only: the opening term is
        // written before the book is complete.
        QFETCH(int, language);
        QFETCH(QStringList, signer);
        QFETCH(QStringList, closing);
        QFETCH(QStringList, absent);
        karvo::LanguageDispatcher *before = karvo::LanguageDispatcher::current();
        karvo::LanguageDispatcher dispatcher;
        karvo::LanguageDispatcher::setCurrent(&dispatcher);
        QVERIFY(dispatcher.setActiveLanguage(language));
        TByStateReportWindow *w = make();
        // The signer has to be set before the export, which writes the closing term. An empty list
        // leaves the window without one.
        if (!signer.isEmpty())
            karvo::reports::setBookSigner(w, {signer[0], signer[1], signer[2]});
        const QString pdf = runWithTerms(w, QStringLiteral("1"), 1, 2, 7, QStringLiteral("signer"));
        karvo::LanguageDispatcher::setCurrent(before);
        QCOMPARE(m_fx->errors, QStringList{});
        const QString closingText = pdfPage(pdf, 3);
        for (const QString &expected : closing)
            verifyContains(closingText, expected);
        for (const QString &unexpected : absent)
            QVERIFY2(!closingText.contains(unexpected), qPrintable(closingText));
        const QString openingText = pdfPage(pdf, 1);
        // Both the English and the Portuguese word are looked for, so the check doesn't depend on
        // the row's language.
        QVERIFY2(!openingText.contains(QStringLiteral("signed")) && !openingText.contains(QStringLiteral("Assinado")),
                 qPrintable(openingText));
        // The unsigned row has no signer[0] to read.
        if (!signer.isEmpty())
            QVERIFY2(!openingText.contains(signer[0]), qPrintable(openingText));
    }
};

// Supplies main() with the application object that the windows need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestByStateArchive)
#include "tst_bystate_archive.moc"
