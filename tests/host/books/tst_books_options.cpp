// The named options of the report windows (the settings each option gives,
// and what is refused), the books' numbering rules, and the manifest's sums.

#include "namedoptions.h"
#include "books/bookledger.h"
#include "books/manifest.h"

#include "platform/app/exception.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace karvo::hostapp;

using Given = QList<std::pair<QString, QString>>;
Q_DECLARE_METATYPE(Given)

class TestBooksOptions : public QObject {
    Q_OBJECT

private slots:
    void settings_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<Given>("given");
        QTest::addColumn<QStringList>("settings");   // empty: refused
        const QString apuracao = QStringLiteral("Ex_F_Rel_Apuracao_ICMS");
        QTest::newRow("companies and period")
            << apuracao << Given{{"to", "30/06/2025"}, {"companies", "1, 2,4"}, {"from", "2025-01-01"}}
            << QStringList{"MemoEmpresa=1\\n2\\n4", "AdrockDateTimeEdit1=2025-01-01", "AdrockDateTimeEdit2=30/06/2025"};
        QTest::newRow("all companies") << apuracao << Given{{"companies", "all"}} << QStringList{"MemoEmpresa=1\\n3"};
        // The tax before the layout: the layout's radio buttons follow the tax.
        QTest::newRow("register choices")
            << apuracao << Given{{"layout", "aliquota"}, {"tax", "IPI"}, {"divergences", ""}, {"first-sheet", "40"}, {"book", "3"}}
            << QStringList{"cxRadioGroup1=Ipi", "RadioButton5=1", "Edit_Folha_Inicial=40", "Edit_Livro_Inicial=3", "CheckBox3=1"};
        QTest::newRow("exits register filters")
            << "Ex_F_Rel_Apuracao_ICMS_Saida" << Given{{"categories", "1,2"}, {"nature", "5102"}, {"layout", "estado"}}
            << QStringList{"RadioButton4=1", "MemoCategorias=1,2", "Edit_Natureza=5102"};
        QTest::newRow("by state: cfop") << "Ex_F_Rel_Detalhamento_Saida_UF" << Given{{"layout", "cfop"}}
                                        << QStringList{"RadioButton4=1"};
        QTest::newRow("short name") << "entradas-uf" << Given{{"layout", "geral"}} << QStringList{"RadioButton3=1"};
        QTest::newRow("rate by CFOP") << "Ex_F_AliquotaCFOPEntradaSaida" << Given{{"state", "PR"}, {"cfops", "5102,1102"}}
                                      << QStringList{"Edit2=5102,1102", "Edit1=PR"};
        QTest::newRow("a layout the report lacks") << "Ex_F_Rel_Detalhamento_Entrada_UF" << Given{{"layout", "estado"}}
                                                   << QStringList();
        QTest::newRow("an option the report lacks") << "Ex_F_AliquotaCFOPEntradaSaida" << Given{{"first-sheet", "2"}}
                                                    << QStringList();
        QTest::newRow("a tax that is none") << apuracao << Given{{"tax", "iss"}} << QStringList();
    }

    void settings()
    {
        QFETCH(QString, exportName);
        QFETCH(Given, given);
        QFETCH(QStringList, settings);
        const ReportOptions *report = reportOptions(exportName);
        QVERIFY(report);
        const auto all = [] { return QStringList{"1", "3"}; };
        if (settings.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(karvo::Exception, settingsFor(*report, given, all));
            return;
        }
        QCOMPARE(settingsFor(*report, given, all), settings);
    }

    // Every control an option names is one of the window's: checked against
    // the .ui files the windows are made from.
    void controlsExist()
    {
        const QString source = qEnvironmentVariable("KARVO_SOURCE_DIR");
        const QHash<QString, QString> uiFiles{
            {"Ex_F_Rel_Apuracao_ICMS", "src/reports/apuracao_entrada/tf_rel_apuracao_icms.ui"},
            {"Ex_F_Rel_Apuracao_ICMS_Saida", "src/reports/apuracao_saida/tf_rel_apuracao_icms_saida.ui"},
            {"Ex_F_Rel_Detalhamento_Entrada_UF", "src/reports/detalhamento_uf/tf_rel_detalhamento_entrada_uf.ui"},
            {"Ex_F_Rel_Detalhamento_Saida_UF", "src/reports/detalhamento_uf/tf_rel_detalhamento_saida_uf.ui"},
            {"Ex_F_AliquotaCFOPEntradaSaida", "src/reports/aliquota_cfop/tf_aliquotacfopentradasaida.ui"},
        };
        QCOMPARE(reportOptionTables().size(), uiFiles.size());
        for (const ReportOptions &r : reportOptionTables()) {
            QFile ui(QDir(source).filePath(uiFiles.value(r.exportName)));
            QVERIFY2(ui.open(QIODevice::ReadOnly), qPrintable(r.exportName));
            const QString text = QString::fromUtf8(ui.readAll());
            for (const NamedOption &o : r.options) {
                QStringList controls{o.control};
                for (const OptionChoice &c : o.choices)
                    controls << c.control;
                controls.removeAll(QString());
                for (const QString &c : controls)
                    QVERIFY2(text.contains(QStringLiteral("name=\"%1\"").arg(c)), qPrintable(r.exportName + u' ' + c));
            }
        }
    }

    void numbering_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<qint64>("lastSheet");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("terms");
        QTest::addColumn<qint64>("nextNumber");
        QTest::addColumn<qint64>("nextSheet");
        QTest::newRow("first book") << false << 0LL << 0LL << false << false << 1LL << 2LL;
        QTest::newRow("goes on") << true << 3LL << 41LL << false << false << 3LL << 42LL;
        QTest::newRow("after its closing") << true << 3LL << 42LL << true << false << 4LL << 2LL;
        QTest::newRow("closed with terms again") << true << 3LL << 42LL << true << true << 4LL << 2LL;
        QTest::newRow("terms after open sheets") << true << 3LL << 41LL << false << true << 4LL << 2LL;
        QTest::newRow("first book with terms") << false << 0LL << 0LL << false << true << 1LL << 2LL;
    }

    void numbering()
    {
        QFETCH(bool, known);
        QFETCH(qint64, number);
        QFETCH(qint64, lastSheet);
        QFETCH(bool, closed);
        QFETCH(bool, terms);
        std::optional<books::BookState> state;
        if (known) {
            state.emplace();
            state->number = number;
            state->lastSheet = lastSheet;
            state->closed = closed;
        }
        const books::BookStart start = books::nextStart(state, terms);
        QTEST(start.number, "nextNumber");
        QTEST(start.firstSheet, "nextSheet");
    }

    // Five register pages from sheet 42: the last is 46, or 47 (the closing
    // term) with the terms.
    void afterRun_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<qint64>("lastSheet");
        QTest::newRow("without terms") << false << 46LL;
        QTest::newRow("with terms") << true << 47LL;
    }

    void afterRun()
    {
        QFETCH(bool, terms);
        const books::BookState s = books::afterRun(1, "saidas-uf", {3, 42}, 5, terms, {}, {}, {});
        QTEST(s.lastSheet, "lastSheet");
        QCOMPARE(s.closed, terms);
        QCOMPARE(s.number, 3LL);
    }

    void columnTotal_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("total");
        // 0.1 + 0.2 is not 0.3 in binary fractions.
        QTest::newRow("exact") << QByteArray("UF,VALOR_TOTAL\nPR,0.1\nSC,0.2\n") << "0.30";
        QTest::newRow("places kept") << QByteArray("VALOR_TOTAL,X\n1.2345,a\n-0.0045,\"b,c\"\n") << "1.2300";
        QTest::newRow("negative") << QByteArray("VALOR_TOTAL\n-5\n2.5\n") << "-2.50";
        QTest::newRow("no such column") << QByteArray("UF,ICMS\nPR,1\n") << "";
    }

    void columnTotal()
    {
        QFETCH(QByteArray, csv);
        QTemporaryDir dir;
        QFile f(dir.filePath("rows.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv);
        f.close();
        QTEST(books::columnTotal(f.fileName(), "VALOR_TOTAL"), "total");
    }
};

QTEST_GUILESS_MAIN(TestBooksOptions)
#include "tst_books_options.moc"
