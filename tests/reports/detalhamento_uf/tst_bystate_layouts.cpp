// The four by-state layouts: each reads exactly the fields its query returns,
// names the handlers the windows implement, and produces pages with the page
// header, amounts in "#,0.00;-#,0.00", the state subtotals and the total.

#include "bystatefixture.h"

#include "platform/report/report.h"

#include <QtTest>

using namespace bystatetest;
using namespace karvo::report;

namespace {

// Gathers the lines of all pages in print order, so the checks don't depend on which page a line
// falls on.
QStringList allLines(const Report &report)
{
    QStringList out;
    for (const Page &page : report.pages())
        out << page.plainText().split(u'\n');
    return out;
}

// Keeps the order of the lines, so results can be compared with an ordered list. The match is at
// the start and case-sensitive: "Total " doesn't pick up the "SubTotal" lines.
QStringList linesStartingWith(const QStringList &lines, const QString &head)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(head))
            out << l;
    return out;
}

} // namespace

// Tests the layout files without opening a window. The real queries are run only for their column
// names; the pages are then generated from three rows in memory, so the expected sums don't depend
// on the database.
class TestByStateLayouts : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> m_fx;

    // Returns the names of the columns the query yields, not its rows. The names are compared with
    // upper-cased layout fields, so they are expected in upper case.
    QStringList queryColumns(const QString &query, const karvo::sql::Params &params)
    {
        QSqlQuery q = m_fx->session().exec(karvo::bystate::designSql(query).join(u'\n'), params);
        return Fixture::columns(q);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<Fixture>();
        m_fx->createReferenceRows();
    }
    void cleanupTestCase() { m_fx.reset(); }

    // The four rows differ in more than their titles: the exits hook the summary's AfterPrint
    // where the entries use BeforePrint, and only the entries by CFOP break on NATUREZA inside UF.
    // Captions are compared as whole texts, so the trailing blank in "Inscr. Est.: " matters.
    void layout_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("empresaQuery");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("handlers");   // report, page header, summary
        QTest::addColumn<QStringList>("labels");     // book, page, period
        QTest::addColumn<QStringList>("groups");     // break fields, outermost first
        QTest::addColumn<QStringList>("captions");

        const QString entradas = QStringLiteral("Entradas por Unidade da Federação");
        const QString saidas = QStringLiteral("Saídas por Unidade da Federação");
        QTest::newRow("entries, general")
            << "entrada_rb_geral" << "entrada_q_geral" << "entrada_q_empresa" << entradas
            << QStringList{"RB_GeralBeforePrint", "ppHeaderBand_GeralBeforePrint", "ppSummaryBand_GeralBeforePrint"}
            << QStringList{"ppLabel19", "ppLabel20", "ppLabel21"} << QStringList{}
            << QStringList{"UF", "Vr. Contábil", "Tributadas", "ICMS", "Isentas", "Outras", "IPI", "Diferença",
                           "Substituição", "Inscr. Est.:"};
        QTest::newRow("entries, by CFOP")
            << "entrada_rb_natureza" << "entrada_q_natureza" << "entrada_q_empresa" << entradas
            << QStringList{"RB_NaturezaBeforePrint", "ppHeaderBand1BeforePrint", "ppSummaryBand_GeralBeforePrint"}
            << QStringList{"ppLabel47", "ppLabel48", "ppLabel49"} << QStringList{"UF", "NATUREZA"}
            << QStringList{"Fiscal", "Vr. Contábil", "Tributadas", "ICMS", "Isentas", "Outras", "IPI", "Substituição",
                           "Inscr. Est.: "};
        QTest::newRow("exits, general")
            << "saida_rb_geral" << "saida_q_geral" << "saida_q_empresa" << saidas
            << QStringList{"RB_GeralBeforePrint", "ppHeaderBand_GeralBeforePrint", "ppSummaryBand_GeralAfterPrint"}
            << QStringList{"ppLabel19", "ppLabel20", "ppLabel21"} << QStringList{}
            << QStringList{"UF", "Vr. Contábil", "Tributadas", "ICMS", "Isentas", "Outras", "IPI", "Inscr. Est.: "};
        QTest::newRow("exits, by CFOP")
            << "saida_rb_natureza" << "saida_q_natureza" << "saida_q_empresa" << saidas
            << QStringList{"RB_NaturezaBeforePrint", "ppHeaderBand1BeforePrint", "ppSummaryBand_GeralAfterPrint"}
            << QStringList{"ppLabel47", "ppLabel48", "ppLabel49"} << QStringList{"UF"}
            << QStringList{"Fiscal", "Vr. Contábil", "Tributadas", "ICMS", "Isentas", "Outras", "IPI", "Inscr. Est.: "};
    }

    void layout()
    {
        QFETCH(QString, layout);
        QFETCH(QString, query);
        QFETCH(QString, empresaQuery);
        QFETCH(QString, title);
        QFETCH(QStringList, handlers);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, captions);

        std::unique_ptr<Report> report = Report::fromFile(karvo::bystate::layoutPath(layout));
        const QStringList fields = queryColumns(query, {{"DATA_INICIAL", QDate(2025, 1, 1)}, {"DATA_FINAL", QDate(2025, 1, 31)}});
        const QStringList empresaFields = queryColumns(empresaQuery, {{"CODIGO_EMPRESA", "1"}});

        // Every field the layout reads is a column of its query.
        QStringList read;
        // An element without a pipeline name reads the report's main query; the only other one
        // allowed is the company's.
        for (DBText *t : report->findChildren<DBText *>()) {
            const QStringList &cols = t->pipeline().isEmpty() ? fields : empresaFields;
            QVERIFY2(t->pipeline().isEmpty() || t->pipeline() == QLatin1String("Q_Empresa"), qPrintable(t->objectName()));
            QVERIFY2(cols.contains(t->field().toUpper()), qPrintable(t->objectName() + " " + t->field()));
            if (t->pipeline().isEmpty())
                read << t->field().toUpper();
        }
        // Totals are checked against the main query only. The format has a section of its own for
        // negative amounts, which the -7.5 values below exercise.
        for (DBCalc *c : report->findChildren<DBCalc *>()) {
            QVERIFY2(fields.contains(c->field().toUpper()), qPrintable(c->objectName() + " " + c->field()));
            QCOMPARE(c->displayFormat(), QStringLiteral("#,0.00;-#,0.00"));
        }
        // ... and every column but the CFOP family is printed.
        for (const QString &f : fields)
            QVERIFY2(read.contains(f) || f == QLatin1String("NATUREZA"), qPrintable(f));
        QStringList breaks;
        for (Group *g : report->groups()) {
            breaks << g->breakField();
            QVERIFY(g->keepTogether());
            // A header of no height means that a group adds nothing above its rows, only the
            // subtotal below them.
            QCOMPARE(g->header()->height(), 0.0);
        }
        QCOMPARE(breaks, groups);
        for (const QString &name : labels)
            QVERIFY2(report->findElement<Label>(name), qPrintable(name));
        QCOMPARE(report->pageSetup().margins, QMarginsF(6.35, 6.35, 6.35, 6.35));

        // Rows with the query's field names: two in PR, one in SC.
        MemoryPipeline rows(fields);
        // Only VALOR_TOTAL takes these amounts. Other numeric columns get -7.5 in the first row
        // and 1 in the rest, so they add up to -6.5 for PR, 1 for SC and -5.5 overall.
        const QList<double> totals{1234.56, 100, 10};
        const QList<QString> states{"PR", "PR", "SC"};
        const QList<QString> codes{" 1102", " 2102", " 1102"};
        for (int i = 0; i < 3; ++i) {
            QVariantList values;
            // Values are built in the order of the query's columns, whatever it is. The codes
            // start with a blank, so mid(1, 2) takes the first two digits: " 1102" gives "11" and
            // " 2102" gives "21", which makes NATUREZA change within PR.
            for (const QString &f : fields) {
                if (f == QLatin1String("UF"))
                    values << states[i];
                else if (f == QLatin1String("NATUREZA"))
                    values << codes[i].mid(1, 2);
                else if (f == QLatin1String("CODIGO_NATUREZA_OPERACAO") || f == QLatin1String("CFOP"))
                    values << codes[i];
                else if (f == QLatin1String("VALOR_TOTAL"))
                    values << totals[i];
                else
                    values << (i == 0 ? -7.5 : 1.0);
            }
            rows.addRow(values);
        }
        MemoryPipeline empresa(empresaFields);
        QVariantList company;
        // Company columns the page isn't checked for just get a 1.
        for (const QString &f : empresaFields)
            company << (f == QLatin1String("RAZAO_SOCIAL")         ? QVariant("( 01) Alfa Cereais")
                        : f == QLatin1String("INSCRICAO_ESTADUAL") ? QVariant("101.111")
                        : f == QLatin1String("CGC")                ? QVariant("11.111.111/0001-11")
                                                                   : QVariant(1));
        empresa.addRow(company);
        // The report is given the addresses of these local pipelines, so they must stay alive
        // until generate() is done.
        report->setPipeline(report->pipelineName(), &rows);
        report->setPipeline(QStringLiteral("Q_Empresa"), &empresa);

        // The window's handlers, as far as the layout depends on them.
        QStringList called;
        // Stands in for the window: it records each handler name in call order and fills the
        // labels the real handlers would fill. The page number is a constant "002", so it doesn't
        // advance from page to page.
        report->setDispatcher([&](const QString &handler, QObject *) {
            called << handler;
            if (handler == handlers[1]) {
                report->element<Label>(labels[0])->setCaption(QStringLiteral("007"));
                report->element<Label>(labels[1])->setCaption(QStringLiteral("002"));
            } else if (handler == handlers[0]) {
                report->element<Label>(labels[2])->setCaption(QStringLiteral("01/01/2025 a 31/01/2025"));
            }
        });
        report->generate();
        QVERIFY(report->pageCount() >= 1);
        // The report's handler must come before all others, as it sets the period that the first
        // page shows. The page header's runs once for each page and the summary's once in all.
        QCOMPARE(called.first(), handlers[0]);
        QCOMPARE(called.count(handlers[1]), report->pageCount());
        QCOMPARE(called.count(handlers[2]), 1);

        const QStringList page1 = report->pages().first().texts();
        for (const QString &text : QStringList{title, "Empresa:", "( 01) Alfa Cereais", "CNPJ:", "11.111.111/0001-11",
                                               "101.111", "LIVRO:", "007", "FOLHA:", "002", "Data:",
                                               "01/01/2025 a 31/01/2025"} + captions)
            QVERIFY2(page1.contains(text), qPrintable(text));

        const QStringList lines = allLines(*report);
        // The number of amount columns is taken from the summary band, so one set of checks serves
        // layouts of different widths.
        const int amounts = int(report->summaryBand()->elements().size()) - 2;   // the line and "Total"
        // Builds the amounts of one line: the first differs, the others are alike. With three
        // amounts, the first row gives "1.234,56 -7,50 -7,50".
        const auto repeated = [&](const QString &first, const QString &rest) {
            QStringList parts{first};
            for (int i = 1; i < amounts; ++i)
                parts << rest;
            return parts.join(u' ');
        };
        // The layouts by CFOP print the code after the state, and its leading blank makes two
        // blanks in a row; the general ones print the state alone. Either form is accepted.
        QVERIFY2(lines.contains(QStringLiteral("PR  1102 ") + repeated("1.234,56", "-7,50"))
                     || lines.contains(QStringLiteral("PR ") + repeated("1.234,56", "-7,50")),
                 qPrintable(lines.join(u'\n')));
        // Comparing the whole list also proves that there is just one total line. 1234.56 + 100 +
        // 10 gives 1.344,56.
        QCOMPARE(linesStartingWith(lines, QStringLiteral("Total ")),
                 QStringList{QStringLiteral("Total ") + repeated("1.344,56", "-5,50")});
        if (groups.isEmpty()) {
            QVERIFY(linesStartingWith(lines, QStringLiteral("SubTotal")).isEmpty());
        } else {
            // Exactly two subtotals, PR with 1234.56 + 100 = 1.334,56 and then SC with 10,00. The
            // entries by CFOP also break on NATUREZA, but that group must print no "SubTotal"
            // line.
            QCOMPARE(linesStartingWith(lines, QStringLiteral("SubTotal")),
                     (QStringList{QStringLiteral("SubTotal ") + repeated("1.334,56", "-6,50"),
                                  QStringLiteral("SubTotal ") + repeated("10,00", "1,00")}));
        }
    }
};

QTEST_MAIN(TestByStateLayouts)
#include "tst_bystate_layouts.moc"
