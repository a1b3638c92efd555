// The accounting inconsistency list: its grid, its footer, the company and
// period lines, and the printed report read through the query pipeline.

#include "errors/processarcontabilizacaoinconsistencia.h"
#include "errors/querypipeline.h"
#include "errorsfixture.h"

#include "platform/db/querymodel.h"
#include "platform/report/report.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QtTest>

using Window = TF_ProcessarContabilizacaoInconsistencia;

namespace {

// One row as a test describes it. The company and the document are missing here because insert()
// supplies them.
struct Row {
    QString data;      // 'YYYY-MM-DD'
    int chave;
    QString especie;
    QString descricao;
};

// A description of `length` characters made of numbered words, so that a
// wrapped printout can be compared without its line breaks.
QString longDescription(int length)
{
    QString text;
    // Each word is nine characters long ("termo001 "), so for 300 the loop stops after 34 words,
    // at 306 characters, and the text is then cut back to size.
    for (int i = 1; text.size() < length; ++i)
        text += QStringLiteral("termo%1 ").arg(i, 3, 10, QLatin1Char('0'));
    // The last three characters are the marker FIM: for 300, 297 characters of words plus 3. A
    // printout that loses its end loses the marker too. The length must be at least 3, since
    // left() returns the whole text for a negative count.
    return text.left(length - 3) + QStringLiteral("FIM");
}

// Works on its own copy, so the caller's text keeps its spaces.
QString withoutSpaces(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Reads the display text from the model by field name, so these checks do not depend on the order
// of the columns.
QString gridText(Window *w, int row, const QString &field)
{
    const int column = w->DS_Inconsistencia->columnOfField(field);
    return w->DS_Inconsistencia->index(row, column).data().toString();
}

} // namespace

class TestInconsistencia : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ErrorsFixture> fx;

    void insert(const Row &r)
    {
        // The company is fixed at 7 and the document is built from the key, so key 3 gives DOC3.
        // The date travels as text with an explicit mask, which is why Row::data has to be written
        // year first.
        fx->exec(QStringLiteral("INSERT INTO KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO "
                                "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                                "VALUES (7, TO_DATE(:data, 'YYYY-MM-DD'), :chave, :especie, 'DOC' || :chave, :descricao)"),
                 {{QStringLiteral("data"), r.data},
                  {QStringLiteral("chave"), r.chave},
                  {QStringLiteral("especie"), r.especie},
                  {QStringLiteral("descricao"), r.descricao}});
    }

    // The caller owns the window. A test that expects rows at once inserts them before calling
    // this, because the window already shows the query's result when it is returned.
    std::unique_ptr<Window> create()
    {
        return std::unique_ptr<Window>(karvo::Form::create<Window>());
    }

private Q_SLOTS:
    void initTestCase() { fx = std::make_unique<ErrorsFixture>(); }
    // This is the fixture's own reset(), called through the pointer before each test. The one in
    // cleanupTestCase(), with a dot, belongs to the smart pointer and destroys the fixture.
    void init() { fx->reset(); }
    void cleanupTestCase() { fx.reset(); }

    // Six columns with their titles; rows by date, then by species.
    void grid()
    {
        // The insertion order is wrong for both sort keys: the latest date goes in first, and on 1
        // March NFS goes in before CTE. A grid that merely kept the order of insertion would fail.
        insert({QStringLiteral("2024-03-02"), 1, QStringLiteral("NFE"), QStringLiteral("a")});
        insert({QStringLiteral("2024-03-01"), 2, QStringLiteral("NFS"), QStringLiteral("b")});
        insert({QStringLiteral("2024-03-01"), 3, QStringLiteral("CTE"), QStringLiteral("c")});
        auto w = create();

        QStringList headers;
        for (int c = 0; c < w->DS_Inconsistencia->columnCount(); ++c)
            headers << w->DS_Inconsistencia->headerData(c, Qt::Horizontal).toString();
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE(headers, (QStringList{QStringLiteral("Empresa"), QStringLiteral("Data"), QStringLiteral("Chave"),
                                       QStringLiteral("Espécie"), QStringLiteral("Documento"),
                                       QStringLiteral("Descrição")}));
        QCOMPARE(w->cxGrid1DBTableView1->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);

        // Joining date and species lets one comparison check both sort keys and the day/month/year
        // display.
        QStringList order;
        for (int r = 0; r < w->DS_Inconsistencia->rowCount(); ++r)
            order << gridText(w.get(), r, QStringLiteral("DATA")) + QLatin1Char(' ')
                         + gridText(w.get(), r, QStringLiteral("ESPECIE"));
        QCOMPARE(order, (QStringList{QStringLiteral("01/03/2024 CTE"), QStringLiteral("01/03/2024 NFS"),
                                     QStringLiteral("02/03/2024 NFE")}));
        QCOMPARE(w->windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    }

    // The footer counts the rows with thousands separators, also after the
    // query is reopened as the message window does.
    void footer_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << QStringLiteral("Total:0");
        QTest::newRow("one") << 1 << QStringLiteral("Total:1");
        // The first separator appears at four digits, so this row is the one that tests it.
        QTest::newRow("thousands") << 1234 << QStringLiteral("Total:1.234");
    }

    void footer()
    {
        QFETCH(int, rows);
        QFETCH(QString, expected);
        auto w = create();
        // The table is still empty here, so every data row starts from Total:0 and a changed
        // footer can only come from the reopening below.
        QCOMPARE(w->cxGrid1DBTableView1Footer->text(), QStringLiteral("Total:0"));
        QSqlDatabase db = fx->session->database();
        // One transaction around the loop avoids a commit for each of up to 1234 rows. It ends
        // before the query is reopened, so the rows are there to be read.
        db.transaction();
        for (int i = 0; i < rows; ++i)
            insert({QStringLiteral("2024-01-01"), i, QStringLiteral("NFE"), QStringLiteral("x")});
        db.commit();
        w->Q_Inconsistencia->close();
        w->Q_Inconsistencia->open();
        QCOMPARE(w->cxGrid1DBTableView1Footer->text(), expected);
        QCOMPARE(w->DS_Inconsistencia->rowCount(), rows);
    }

    // The grid shows the first 250 characters of a description; the report
    // prints it whole, with the company and period lines in its header on
    // every page.
    void longDescriptionGridAndReport()
    {
        // 300 characters go 50 past what the grid shows, so the cut in the grid and the full text
        // on paper can be told apart.
        const QString description = longDescription(300);
        QCOMPARE(description.size(), 300);
        // The date is one day earlier than that of the other rows, which puts this description in
        // grid row 0 and on the first page.
        insert({QStringLiteral("2024-06-01"), 1, QStringLiteral("NFE"), description});
        // Enough rows to need a second page.
        for (int i = 2; i <= 70; ++i)
            insert({QStringLiteral("2024-06-02"), i, QStringLiteral("NFS"), longDescription(120)});
        auto w = create();

        // The cut falls inside a word: 27 words take 243 characters, and the remaining 7 are
        // "termo02" from word 28.
        QCOMPARE(gridText(w.get(), 0, QStringLiteral("DESCRICAO")), description.left(250));

        // A fixed print time, set before generating, makes the date expected on each page known in
        // advance.
        w->Relatorio->setPrintDateTime(QDateTime(QDate(2024, 12, 13), QTime(10, 0)));
        w->Relatorio->generate();
        QVERIFY(w->Relatorio->pageCount() >= 2);
        const karvo::report::Page &first = w->Relatorio->pages().first();
        QVERIFY2(withoutSpaces(first.plainText()).contains(withoutSpaces(description)), qPrintable(first.plainText()));

        for (const karvo::report::Page &page : w->Relatorio->pages()) {
            const QStringList texts = page.texts();
            QVERIFY(texts.contains(QStringLiteral("Relação Inconsistências Contabilização")));
            QVERIFY(texts.contains(QStringLiteral("COOPERATIVA SERRANA")));
            // The clock is not fixed in this test, so the expected period is taken from the
            // window; companyAndPeriod() checks its wording.
            QVERIFY(texts.contains(w->sPeriodoContabil));
            QVERIFY(texts.contains(QStringLiteral("Karvo - Sistemas Corporativos - RB")));
            QVERIFY(texts.contains(QStringLiteral("13/12/2024")));
            const int pag = texts.indexOf(QStringLiteral("Pag.:"));
            QVERIFY(pag >= 0);
            // The number is the text that follows the label. value() gives an empty string if
            // nothing follows, so the comparison fails instead of reading past the end.
            QCOMPARE(texts.value(pag + 1), QString::number(page.number));
        }
        // The report read every row once.
        int rowsPrinted = 0;
        // Counts the items printed by the key's element, one per row: 1 long description and 69
        // others. A row repeated at a page break would give 71, a lost one 69.
        for (const karvo::report::Page &page : w->Relatorio->pages())
            for (const karvo::report::PageItem &item : page.items)
                rowsPrinted += item.element == QLatin1String("ppDBTextChave");
        QCOMPARE(rowsPrinted, 70);
    }

    // Company line and period line from the server's clock.
    void companyAndPeriod()
    {
        // One second before midnight, so a period that rounded the time up would show the 14th. It
        // must be set before the window is created.
        fx->exec(QStringLiteral("INSERT INTO SYS.SETTINGS (NAME, VALUE) VALUES ('CLOCK_FIXED', '2024-12-13 23:59:59')"));
        auto w = create();
        // Removed ahead of the checks, because a failing QCOMPARE leaves the function at once and
        // would skip this line.
        fx->exec(QStringLiteral("DELETE FROM SYS.SETTINGS WHERE NAME = 'CLOCK_FIXED'"));
        QCOMPARE(w->sPeriodoContabil, QStringLiteral("13/12/2024 a 13/12/2024"));
        QCOMPARE(w->sEmpresaContabil, QStringLiteral("COOPERATIVA SERRANA"));
    }

    // The pipeline over a query: a closed query reads as empty; an open one
    // from its first row to its last, fields without regard to case.
    void queryPipeline()
    {
        insert({QStringLiteral("2024-01-02"), 2, QStringLiteral("B"), QStringLiteral("dois")});
        insert({QStringLiteral("2024-01-01"), 1, QStringLiteral("A"), QStringLiteral("um")});
        karvo::Query q(QStringLiteral("Data_Base"));
        q.setSqlText(QStringLiteral("select chave, descricao_erro from karvo_fis.inconsistencia_contabilizacao order by chave"));
        // The pipeline receives the query's address, so the query is declared first and outlives
        // it.
        karvo::report::QueryPipeline pipeline(&q);

        pipeline.first();
        QVERIFY(pipeline.eof());
        QVERIFY(pipeline.fieldNames().isEmpty());
        QVERIFY(!pipeline.value(QStringLiteral("CHAVE")).isValid());

        q.open();
        // Leaves the query on its last row: first() has to go back, or the loop would miss "1=um".
        q.last();
        QStringList read;
        for (pipeline.first(); !pipeline.eof(); pipeline.next())
            read << pipeline.value(QStringLiteral("Chave")).toString() + QLatin1Char('=')
                        + pipeline.value(QStringLiteral("DESCRICAO_ERRO")).toString();
        QCOMPARE(read, (QStringList{QStringLiteral("1=um"), QStringLiteral("2=dois")}));
        QVERIFY(!pipeline.value(QStringLiteral("NAO_EXISTE")).isValid());

        fx->exec(QStringLiteral("DELETE FROM KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO"));
        // The deleted rows are noticed only when the query runs again. This gives an open query
        // without rows, a different case from the closed one at the top.
        q.close();
        q.open();
        pipeline.first();
        QVERIFY(pipeline.eof());
        QVERIFY(!pipeline.value(QStringLiteral("CHAVE")).isValid());
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the generated moc code has to be included
// below it.
QTEST_MAIN(TestInconsistencia)
#include "tst_inconsistencia.moc"
