// The divergence list of the twelve assessment-register layouts (entries and
// exits, ICMS and IPI, general, by state, by rate), produced from the layout
// files with rows of its own: a list that runs past a page carries its own
// column captions at the top of every page it runs onto, above its rows.

#include "platform/report/report.h"

#include <QtTest>

using namespace karvo::report;

namespace {

QString layoutPath(const QString &layout)
{
    return qEnvironmentVariable("KARVO_SOURCE_DIR") + QStringLiteral("/src/reports/") + layout;
}

// The fields a report reads from its own pipeline (its sub-reports excluded).
QStringList fieldsOf(const Report &report)
{
    QStringList fields;
    auto add = [&](const QString &field) {
        if (!field.isEmpty() && !fields.contains(field.toUpper()))
            fields << field.toUpper();
    };
    for (Group *g : report.groups())
        add(g->breakField());
    for (DBText *t : report.findChildren<DBText *>())
        if (t->report() == &report && t->pipeline().isEmpty())
            add(t->field());
    for (DBCalc *c : report.findChildren<DBCalc *>())
        if (c->report() == &report)
            add(c->field());
    return fields;
}

} // namespace

class TestApuracaoLayouts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void divergenceListHeadsEveryPage_data()
    {
        QTest::addColumn<QString>("layout");
        for (const char *folder : {"apuracao_entrada", "apuracao_saida"})
            for (const char *name : {"rb_geral", "rb_geralipi", "rb_estado", "rb_estadoipi", "rb_aliquota", "rb_aliquotaipi"}) {
                const QString layout = QStringLiteral("%1/%2.xml").arg(QLatin1String(folder), QLatin1String(name));
                QTest::newRow(qPrintable(layout)) << layout;
            }
    }

    void divergenceListHeadsEveryPage()
    {
        QFETCH(QString, layout);
        std::unique_ptr<Report> report = Report::fromFile(layoutPath(layout));
        const QList<SubReport *> lists = report->findChildren<SubReport *>();
        QCOMPARE(lists.size(), 1);
        Report *list = lists.first()->childReport();

        // The register prints no line; every other pipeline stands on no row.
        MemoryPipeline registerRows(fieldsOf(*report));
        report->setPipeline(report->pipelineName(), &registerRows);
        std::vector<std::unique_ptr<MemoryPipeline>> empty;
        for (DBText *t : report->findChildren<DBText *>())
            if (t->report() == report.get() && !t->pipeline().isEmpty() && !report->pipeline(t->pipeline())) {
                empty.push_back(std::make_unique<MemoryPipeline>());
                report->setPipeline(t->pipeline(), empty.back().get());
            }

        // 150 divergent documents of one kind: three pages of the list.
        const QStringList fields = fieldsOf(*list);
        QVERIFY(fields.contains(QStringLiteral("ORIGEM")));
        MemoryPipeline rows(fields);
        constexpr int kRows = 150;
        for (int i = 1; i <= kRows; ++i) {
            QVariantList values;
            for (const QString &f : fields) {
                if (f.startsWith(QLatin1String("DATA")))
                    values << QDate(2025, 1, 1 + i % 28);
                else if (f == QLatin1String("VALOR_TOTAL") || f == QLatin1String("BASE_CALCULO") || f == QLatin1String("DIFERENCA"))
                    values << double(i);
                else if (f == QLatin1String("HISTORICO"))
                    values << QStringLiteral("Notas com diferença na base");
                else
                    values << QStringLiteral("%1 %2").arg(f).arg(i);
            }
            rows.addRow(values);
        }
        report->setPipeline(list->pipelineName(), &rows);
        report->generate();

        int rowsSeen = 0;
        int pagesWithRows = 0;
        for (const Page &page : report->pages()) {
            double firstRow = std::numeric_limits<double>::max();
            double caption = std::numeric_limits<double>::max();
            for (const PageItem &item : page.items) {
                if (item.text.startsWith(QLatin1String("ORIGEM "))) {
                    ++rowsSeen;
                    firstRow = std::min(firstRow, item.rect.top());
                } else if (item.text == QLatin1String("Origem")) {
                    caption = std::min(caption, item.rect.top());
                }
            }
            if (firstRow == std::numeric_limits<double>::max())
                continue;
            ++pagesWithRows;
            QVERIFY2(caption < firstRow, qPrintable(QStringLiteral("page %1: no captions above the list's rows").arg(page.number)));
        }
        QCOMPARE(rowsSeen, kRows);
        QVERIFY(pagesWithRows >= 3);
    }
};

QTEST_MAIN(TestApuracaoLayouts)
#include "tst_apuracao_layouts.moc"
