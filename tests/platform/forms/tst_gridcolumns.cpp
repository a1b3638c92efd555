// Column widths of the windows' grids: content widths, the rest (or the
// excess) on the widest text column, following the model and the grid's width.

#include "platform/forms/gridcolumns.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using Widths = QVector<int>;
using Flags = QVector<bool>;

class TestGridColumns : public QObject {
    Q_OBJECT

    // Sum of the visible columns' widths.
    static int used(const QTableView &grid)
    {
        int sum = 0;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            if (!grid.isColumnHidden(c))
                sum += grid.columnWidth(c);
        return sum;
    }

    // Whether every text of every visible column fits its column whole.
    static bool nothingCut(const QTableView &grid)
    {
        const QFontMetrics metrics(grid.font());
        for (int c = 0; c < grid.model()->columnCount(); ++c) {
            if (grid.isColumnHidden(c))
                continue;
            for (int r = 0; r < grid.model()->rowCount(); ++r) {
                const QString text = grid.model()->index(r, c).data().toString();
                if (metrics.horizontalAdvance(text) > grid.columnWidth(c))
                    return false;
            }
        }
        return true;
    }

    // Shows `grid` over `model`, `width` pixels wide, with its columns fitted.
    static bool showFitted(QTableView &grid, QAbstractItemModel &model, int width)
    {
        grid.setModel(&model);
        grid.resize(width, 200);
        karvo::fitGridColumns(&grid);
        grid.show();
        return QTest::qWaitForWindowExposed(&grid);
    }

    static QList<QStandardItem *> row(int code, const QString &state, const QString &name)
    {
        auto *number = new QStandardItem;
        number->setData(code, Qt::EditRole);
        return {number, new QStandardItem(state), new QStandardItem(name)};
    }

private Q_SLOTS:
    void widths_data()
    {
        QTest::addColumn<Widths>("content");
        QTest::addColumn<Widths>("title");
        QTest::addColumn<Flags>("text");
        QTest::addColumn<int>("available");
        QTest::addColumn<Widths>("expected");

        QTest::newRow("rest to the widest text column, not the last")
            << Widths{40, 120, 60} << Widths{30, 50, 20} << Flags{false, true, true} << 300 << Widths{40, 200, 60};
        QTest::newRow("a wider number column takes nothing")
            << Widths{150, 50, 60} << Widths{30, 20, 20} << Flags{false, true, true} << 300 << Widths{150, 50, 100};
        QTest::newRow("no text column: content widths only")
            << Widths{40, 60} << Widths{30, 30} << Flags{false, false} << 300 << Widths{40, 60};
        QTest::newRow("excess taken from the widest text column")
            << Widths{40, 400, 60} << Widths{30, 50, 20} << Flags{false, true, true} << 300 << Widths{40, 200, 60};
        QTest::newRow("never narrower than its title")
            << Widths{40, 400, 60} << Widths{30, 350, 20} << Flags{false, true, true} << 300 << Widths{40, 350, 60};
        QTest::newRow("a hidden column takes no share")
            << Widths{-1, 100, 50} << Widths{0, 20, 20} << Flags{true, true, true} << 200 << Widths{-1, 150, 50};
        QTest::newRow("of two equally wide, the first")
            << Widths{80, 80} << Widths{20, 20} << Flags{true, true} << 200 << Widths{120, 80};
        QTest::newRow("exactly full: unchanged")
            << Widths{100, 100} << Widths{20, 20} << Flags{true, true} << 200 << Widths{100, 100};
    }

    void widths()
    {
        QFETCH(Widths, content);
        QFETCH(Widths, title);
        QFETCH(Flags, text);
        QFETCH(int, available);
        QFETCH(Widths, expected);
        QCOMPARE(karvo::fitColumnWidths(content, title, text, available), expected);
    }

    // A grid over a model: the widths follow the rows and the grid's width.
    void gridFollowsItsModelAndWidth()
    {
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({QStringLiteral("Empresa"), QStringLiteral("UF"), QStringLiteral("Razão Social")});
        model.appendRow(row(1, QStringLiteral("PR"), QStringLiteral("( 01) Cooperativa Agroindustrial Karvo Ltda")));
        model.appendRow(row(101, QStringLiteral("MT"), QStringLiteral("(###) Karvo Exportação e Armazéns Ltda")));

        QTableView grid;
        QVERIFY(showFitted(grid, model, 600));

        const int viewport = grid.viewport()->width();
        QCOMPARE(used(grid), viewport);
        QVERIFY(nothingCut(grid));
        // The name column holds the rest; the others hold their content.
        QVERIFY(grid.columnWidth(2) > grid.columnWidth(0) + grid.columnWidth(1));
        QVERIFY(grid.columnWidth(1) < viewport / 4);

        // New rows whose state texts are the longest: the rest moves there.
        model.removeRows(0, model.rowCount());
        model.appendRow(row(7, QStringLiteral("Paraná, região metropolitana de Curitiba"), QStringLiteral("Karvo")));
        QCOMPARE(used(grid), grid.viewport()->width());
        QVERIFY(nothingCut(grid));
        QVERIFY(grid.columnWidth(1) > grid.columnWidth(2));

        // A wider grid is filled again.
        grid.resize(900, 200);
        QTRY_COMPARE(used(grid), grid.viewport()->width());
    }

    // More text than room: the other columns stay in view.
    void longTextGivesWayToTheOtherColumns()
    {
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("Operação")});
        model.appendRow(row(1102, QStringLiteral("E"), QString(80, QLatin1Char('W'))));
        QTableView grid;
        QVERIFY(showFitted(grid, model, 400));
        QTRY_COMPARE(used(grid), grid.viewport()->width());
        QVERIFY(grid.columnWidth(2) >= grid.horizontalHeader()->sectionSizeHint(2));
    }

    // A column the window fixed keeps its width and is not counted as room.
    void fixedColumnKeepsItsWidth()
    {
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("Nome")});
        model.appendRow(row(5102, QStringLiteral("Saida"), QStringLiteral("Venda")));
        QTableView grid;
        grid.setModel(&model);
        grid.horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
        grid.setColumnWidth(1, 73);
        QVERIFY(showFitted(grid, model, 400));
        QCOMPARE(grid.columnWidth(1), 73);
        QTRY_COMPARE(used(grid), grid.viewport()->width());
    }
};

QTEST_MAIN(TestGridColumns)
#include "tst_gridcolumns.moc"
