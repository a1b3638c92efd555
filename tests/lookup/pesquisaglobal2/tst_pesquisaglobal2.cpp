// The older search dialog over the caller's statement, driven as a user would:
// what Open preselects, which key searches and which confirms, a search that
// finds one row, the title click, over a small product table.

#include "lookup/pesquisaglobal2/pesquisaglobal2.h"

#include "lookup/pickerdriving.h"
#include "lookup/lookupfixture.h"
#include "platform/db/query.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using karvo::Form;

namespace {

// The quoted titles are what the field list, the grid and the generated clauses use. The statement
// has no WHERE or ORDER BY of its own, so any line found with those words was added by the dialog.
const QString kProductSql =
    QStringLiteral("select CODIGO \"Código\", NOME \"Nome\", GRUPO \"Grupo\" from produto");

} // namespace

// All tests drive one shared dialog through open(), whose driver runs while the dialog is modal
// and copies what it sees into locals for checking after the return. The word and the radio choice
// stay in the dialog from one call to the next, so init resets them before each test and data row.
class TestPesquisaGlobal2 : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<lookuptest::ProductFixture> m_fx;
    QObject m_owner;   // stands in for the application object
    QPointer<TF_PesquisaGlobal2> m_dialog;

    template <class T>
    T *control(const char *name) const
    {
        return pickertest::control<T>(m_dialog, name);
    }
    QTableView *grid() const { return control<QTableView>("DBGrid1"); }
    QString focusName() const { return pickertest::focusName(m_dialog); }
    void press(const QString &controlName, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The temporary byte array lives until the end of the whole expression, so the pointer is
        // valid for the length of the call.
        QWidget *target = control<QWidget>(controlName.toLatin1().constData());
        m_dialog->setActiveControl(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    QStringList linesStartingWith(const QString &start) const
    {
        // Looks at the query's statement line by line, which lets a test count the WHERE and ORDER
        // BY lines as well as read them.
        return pickertest::linesStartingWith(*m_dialog->Query, start);
    }
    QStringList names() const { return pickertest::columnTexts(grid()->model(), QStringLiteral("Nome")); }

    // The result field is fixed at 1, so the value returned is the product code. The default field
    // and comparison also count from 1: 2 picks Nome and 1 picks Contendo.
    QVariant open(const std::function<void()> &drive, TF_PesquisaGlobal2::pgStyle style = TF_PesquisaGlobal2::pgWordSearch,
                  const QString &sql = kProductSql, int defaultField = 2, int defaultOperator = 1)
    {
        Form::setModalDriver([drive](Form *) { drive(); });
        const QVariant result = m_dialog->Open(sql, 1, defaultField, defaultOperator, style);
        Form::setModalDriver({});
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<lookuptest::ProductFixture>();
        F_PesquisaGlobal2 = createPesquisaGlobal2(&m_owner);
        m_dialog = F_PesquisaGlobal2;
    }

    void init()
    {
        m_fx->errors.clear();
        // Open keeps the word of an earlier call, so it has to be emptied here.
        control<QLineEdit>("Word_Search")->clear();
        // Undoes the choice of searchAndOrder, which checks RadioIdentico, and gives each test the
        // upper-case comparison to start from.
        control<QRadioButton>("RadioMaiuscula")->setChecked(true);
    }

    void cleanup() { QVERIFY(!QGuiApplication::overrideCursor()); }

    void cleanupTestCase()
    {
        // The dialog goes before the fixture that provides its data.
        delete m_dialog.data();
        m_fx.reset();
    }

    void openPreselects_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("defaultField");
        QTest::addColumn<int>("defaultOperator");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QString>("focus");
        QTest::newRow("word search: the comparisons start with Contendo")
            << int(TF_PesquisaGlobal2::pgWordSearch) << kProductSql << 2 << 1
            << QStringList{"Código", "Nome", "Grupo"} << "Nome" << "Contendo" << "Word_Search";
        // ROWID counts as the second field, so default field 3 is NOME; were it left out of the
        // list, 3 would point past the end. Comparison 3 is Finalizado.
        QTest::newRow("word search: a ROWID column stays in the list")
            << int(TF_PesquisaGlobal2::pgWordSearch) << QStringLiteral("SELECT CODIGO, ROWID, NOME FROM PRODUTO") << 3 << 3
            << QStringList{"CODIGO", "ROWID", "NOME"} << "NOME" << "Finalizado" << "Word_Search";
        // The empty values are not compared: in this style the test checks only that the search
        // controls are off, the rows are there and F3 does nothing.
        QTest::newRow("single: no search row") << int(TF_PesquisaGlobal2::pgSingle) << kProductSql << 1 << 1
                                               << QStringList{} << QString() << QString() << QString();
    }

    void openPreselects()
    {
        QFETCH(int, style);
        QFETCH(QString, sql);
        QFETCH(int, defaultField);
        QFETCH(int, defaultOperator);
        QFETCH(QStringList, fields);
        QFETCH(QString, field);
        QFETCH(QString, comparison);
        QFETCH(QString, focus);
        const bool search = style == TF_PesquisaGlobal2::pgWordSearch;
        // A word left from an earlier call stays, not selected.
        control<QLineEdit>("Word_Search")->setText(QStringLiteral("anterior"));
        QStringList shownFields, titles;
        QString shownField, shownComparison, focused, selected;
        // The flags start at the opposite of what is expected and rows at -1, so the test fails if
        // the driver never runs.
        bool searchRow = !search, searchButton = !search, searchKey = !search, searchedByF3 = true;
        int rows = -1;
        open(
            [&] {
                auto *list = control<QComboBox>("ComboBox1");
                for (int i = 0; i < list->count(); ++i)
                    shownFields << list->itemText(i);
                shownField = list->currentText();
                shownComparison = control<QComboBox>("ComboBox2")->currentText();
                searchRow = control<QWidget>("Panel1")->isVisible();
                searchButton = control<QWidget>("B_Pesquisa")->isVisible();
                searchKey = control<QAction>("Pesquisar1")->isEnabled();
                focused = focusName();
                selected = control<QLineEdit>("Word_Search")->selectedText();
                rows = grid()->model()->rowCount();
                for (int c = 0; c < grid()->model()->columnCount(); ++c) {
                    // Hidden columns are skipped, so titles holds what the user can see.
                    if (!grid()->isColumnHidden(c))
                        titles << grid()->model()->headerData(c, Qt::Horizontal).toString();
                }
                if (!search) {
                    press(QStringLiteral("DBGrid1"), Qt::Key_F3);   // the disabled item swallows it
                    // A search would have added a WHERE line, so finding none shows that F3 did
                    // nothing.
                    searchedByF3 = !linesStartingWith(QStringLiteral("WHERE")).isEmpty();
                }
            },
            TF_PesquisaGlobal2::pgStyle(style), sql, defaultField, defaultOperator);
        QCOMPARE(searchRow, search);
        QCOMPARE(searchButton, search);
        QCOMPARE(searchKey, search);
        // All four products show on opening in both styles, before any search; the leftover word
        // does not filter them.
        QCOMPARE(rows, 4);
        if (search) {
            QCOMPARE(shownFields, fields);
            QCOMPARE(titles, fields);   // ROWID shown like any column
            QCOMPARE(shownField, field);
            QCOMPARE(shownComparison, comparison);
            QCOMPARE(focused, focus);
            QVERIFY(selected.isEmpty());
        } else {
            QVERIFY(focused != QLatin1String("Word_Search"));
            QVERIFY(!searchedByF3);
        }
        QVERIFY(m_fx->errors.isEmpty());
    }

    // One key in one control, after the search row is set to find "ca" in
    // Nome (Caneta alone).
    void keys_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("searched");
        QTest::addColumn<QString>("focusAfter");   // empty: the dialog closed
        QTest::addColumn<QVariant>("result");
        const QVariant none;
        // Enter in any control of the search row starts the search and moves on to the grid, where
        // the next Enter would confirm.
        QTest::newRow("Enter in the comparison list searches")
            << "ComboBox2" << int(Qt::Key_Return) << 0 << true << "DBGrid1" << none;
        QTest::newRow("Enter in the field list searches") << "ComboBox1" << int(Qt::Key_Return) << 0 << true << "DBGrid1" << none;
        QTest::newRow("Enter in the word searches") << "Word_Search" << int(Qt::Key_Return) << 0 << true << "DBGrid1" << none;
        QTest::newRow("Enter on a radio button searches")
            << "RadioMinuscula" << int(Qt::Key_Return) << 0 << true << "DBGrid1" << none;
        // Shift makes Enter search without leaving the word box. F3 likewise leaves the focus
        // where it was.
        QTest::newRow("Shift+Enter in the word searches in place")
            << "Word_Search" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << "Word_Search" << none;
        QTest::newRow("F3 in the grid searches") << "DBGrid1" << int(Qt::Key_F3) << 0 << true << "DBGrid1" << none;
        QTest::newRow("F3 in a list searches") << "ComboBox1" << int(Qt::Key_F3) << 0 << true << "ComboBox1" << none;
        // The word is filled in but not searched, so the grid still has every row in code order
        // and the first, Caneta, gives code 1.
        QTest::newRow("Enter in the grid confirms")
            << "DBGrid1" << int(Qt::Key_Return) << 0 << false << "" << QVariant(qint64(1));
        QTest::newRow("Ctrl+Enter in the grid confirms")
            << "DBGrid1" << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << "" << QVariant(qint64(1));
        QTest::newRow("Esc in the word cancels") << "Word_Search" << int(Qt::Key_Escape) << 0 << false << "" << none;
    }

    void keys()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, searched);
        QFETCH(QString, focusAfter);
        QFETCH(QVariant, result);
        QStringList where, rows;
        QString focused;
        bool open = false;
        // The local flag named open hides the method, hence the explicit this.
        const QVariant value = this->open([&] {
            control<QLineEdit>("Word_Search")->setText(QStringLiteral("ca"));
            press(from, key, Qt::KeyboardModifiers(modifiers));
            where = linesStartingWith(QStringLiteral("WHERE"));
            rows = names();
            open = m_dialog->isVisible();
            focused = open ? focusName() : QString();
        });
        // The radio button is read rather than assumed, because the row that presses Enter on
        // RadioMinuscula can leave it checked. The pattern then stays %ca% under Lower; otherwise
        // it is %CA% under Upper. The trailing blank is part of the line.
        const QString ca = m_dialog->findChild<QRadioButton *>(QStringLiteral("RadioMinuscula"))->isChecked()
                               ? QStringLiteral("WHERE Lower(\"Nome\") LIKE '%ca%' ")
                               : QStringLiteral("WHERE Upper(\"Nome\") LIKE '%CA%' ");
        if (searched) {
            QCOMPARE(where, QStringList{ca});
            // One match: the row is shown, nothing is confirmed.
            QCOMPARE(rows, QStringList{QStringLiteral("Caneta")});
            QVERIFY(open);
        } else {
            QVERIFY(where.isEmpty());
            QVERIFY(!open);
        }
        QCOMPARE(focused, focusAfter);
        // Null is compared first, so that a cancelled call is not mistaken for code 0 by the
        // number conversion.
        QCOMPARE(value.isNull(), result.isNull());
        if (!result.isNull())
            QCOMPARE(value.toLongLong(), result.toLongLong());
        QVERIFY(m_fx->errors.isEmpty());
    }

    void searchAndOrder()
    {
        QStringList afterClick, afterSearch, afterSecondSearch, orderLines, whereLines;
        const QVariant value = open([&] {
            // Orders by name before searching, to see whether the order outlives a new WHERE line.
            pickertest::clickTitle(grid(), QStringLiteral("Nome"));
            afterClick = names();
            control<QComboBox>("ComboBox2")->setCurrentText(QStringLiteral("="));
            control<QComboBox>("ComboBox1")->setCurrentText(QStringLiteral("Grupo"));
            // With RadioIdentico and "=" the line compares the bare column with the word as typed,
            // with no Upper or Lower and no % signs.
            control<QRadioButton>("RadioIdentico")->setChecked(true);
            control<QLineEdit>("Word_Search")->setText(QStringLiteral("B"));
            QTest::mouseClick(control<QToolButton>("B_Pesquisa"), Qt::LeftButton);
            afterSearch = names();
            control<QLineEdit>("Word_Search")->setText(QStringLiteral("A"));
            // The second search is started by Enter, which also moves the focus to the grid.
            press(QStringLiteral("Word_Search"), Qt::Key_Return);
            afterSecondSearch = names();
            orderLines = linesStartingWith(QStringLiteral("ORDER BY"));
            whereLines = linesStartingWith(QStringLiteral("WHERE"));
            // Down goes from the first row, Apagador, to Lapis, so Enter returns code 4.
            press(QStringLiteral("DBGrid1"), Qt::Key_Down);
            press(QStringLiteral("DBGrid1"), Qt::Key_Return);
        });
        QCOMPARE(afterClick, (QStringList{"Apagador", "Borracha", "Caneta", "Lapis"}));
        // This is the search that proves the order was kept: in code order Caneta 1 would come
        // before Borracha 3. For group A the name order and the code order are the same.
        QCOMPARE(afterSearch, (QStringList{"Borracha", "Caneta"}));
        QCOMPARE(afterSecondSearch, (QStringList{"Apagador", "Lapis"}));
        QCOMPARE(orderLines, QStringList{QStringLiteral("ORDER BY \"Nome\"")});
        // One line after two searches: the second condition replaces the first and is not added to
        // it.
        QCOMPARE(whereLines, QStringList{QStringLiteral("WHERE \"Grupo\" = 'A' ")});
        QCOMPARE(value.toLongLong(), 4);   // Lapis, the second row
        QVERIFY(m_fx->errors.isEmpty());
    }
};

QTEST_MAIN(TestPesquisaGlobal2)
#include "tst_pesquisaglobal2.moc"
