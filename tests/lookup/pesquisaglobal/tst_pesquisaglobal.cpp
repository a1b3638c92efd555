// The oldest search dialog driven as a user would (search modes, keys, the
// modal showing) and the title-click ordering of a grid over a query, over a
// small product table.

#include "lookup/pesquisaglobal/pesquisaglobal.h"
#include "lookup/pesquisaglobal/splicegridorder.h"

#include "lookup/pickerdriving.h"
#include "lookup/lookupfixture.h"
#include "platform/app/messages.h"
#include "platform/app/modalresult.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"

#include <QAction>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QStandardItemModel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using karvo::Form;

namespace {

// The column side is upper-cased, so a lower-case word could not match; the dialog has to bind
// WordSearch in upper case with its % signs already placed. ORDER BY NOME fixes the row positions
// the tests index: Apagador 0, Borracha 1, Caneta 2, Lapis 3.
const QString kSearchSql = QStringLiteral(
    "SELECT CODIGO, NOME, GRUPO FROM PRODUTO WHERE UPPER(NOME) LIKE :WordSearch ORDER BY NOME");
// With neither parameter nor order, the rows are expected in code order: Caneta 1, Apagador 2,
// Borracha 3, Lapis 4. The title click tests build their expected text by appending to this
// string, so a change here shifts those too.
const QString kPlainSql = QStringLiteral("SELECT CODIGO, NOME, GRUPO FROM PRODUTO");

} // namespace

// One dialog is shared by all the tests. Each test installs a driver that runs while the dialog is
// modal, copies what it sees into locals, and checks them after Open has returned. The checks stay
// out of the drivers because a failing QVERIFY or QCOMPARE only returns from the function it
// stands in, which there would be the lambda and not the test.
class TestPesquisaGlobal : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<lookuptest::ProductFixture> m_fx;
    QObject m_owner;   // stands in for the application object
    // Becomes null by itself if the dialog is destroyed elsewhere, so the delete in
    // cleanupTestCase cannot hit a dead object.
    QPointer<TF_PesquisaGlobal> m_dialog;

    template <class T>
    T *control(const char *name) const
    {
        return pickertest::control<T>(m_dialog, name);
    }
    QTableView *grid() const { return control<QTableView>("DBGrid1"); }
    QString focusName() const { return pickertest::focusName(m_dialog); }
    void press(const char *controlName, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The control is made active before the key is sent, so the dialog's active control and
        // the receiver of the key are the same widget.
        QWidget *target = control<QWidget>(controlName);
        m_dialog->setActiveControl(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // Reads through the grid's model, so the names come in the order the user sees. The statement
    // must yield a column called NOME.
    QStringList names() const { return pickertest::columnTexts(grid()->model(), QStringLiteral("NOME")); }

    // Prepares the query as a caller does and opens the dialog with `drive`.
    QVariant open(const QString &sql, bool wordSearch, int resultField, const std::function<void()> &drive)
    {
        // The dialog is shared, so the statement, the search flag and the result field of the
        // previous test are all replaced before Open. Result fields count from 1: 1 is CODIGO, 2
        // is NOME.
        m_dialog->Query->close();
        m_dialog->Query->setSqlText(sql);
        m_dialog->WordSearch = wordSearch;
        m_dialog->ResultField = resultField;
        // The driver is copied into the lambda, but its own captures refer to the caller's locals.
        // That holds because Open returns before the caller goes on, and the driver is removed
        // straight after.
        Form::setModalDriver([drive](Form *) { drive(); });
        const QVariant result = m_dialog->Open();
        Form::setModalDriver({});
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fixture comes first and goes last, so the dialog and its query exist only while the
        // product table does.
        m_fx = std::make_unique<lookuptest::ProductFixture>();
        F_PesquisaGlobal = createPesquisaGlobal(&m_owner);
        m_dialog = F_PesquisaGlobal;
        // Every message box is answered with OK, so the error message expected by titleClicks does
        // not wait for a user.
        karvo::MessageService::setResponder([](const karvo::MessageRecord &) { return karvo::mrOk; });
    }

    void init()
    {
        // Both logs outlive a test, and init runs before each data row. Clearing them here lets a
        // row count only its own errors and messages.
        m_fx->errors.clear();
        karvo::MessageService::clearLog();
    }

    void cleanup()
    {
        // titleClicks installs a driver of its own that captures locals by reference and does not
        // remove it. Without this reset it would stay installed after those locals are gone.
        Form::setModalDriver({});
        // overrideCursor is null only when every override has been restored, so a wait cursor left
        // behind fails the row that left it.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cleanupTestCase()
    {
        karvo::MessageService::setResponder({});
        // The dialog is deleted before the fixture whose data its query reads.
        delete m_dialog.data();
        m_fx.reset();
    }

    void searchModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("start");   // "enter" in the word, "f3" in the grid, "button"
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<qint64>("code");     // of the first row, confirmed by Enter in the grid
        // The word becomes %RA%, which only BORRACHA contains.
        QTest::newRow("Conteúdo") << "RadioButton1" << "ra" << "enter" << QStringList{"Borracha"} << qint64(3);
        // Trimmed, the word becomes %A% and all four names match; with its blanks kept, no name
        // would. The first row by name is Apagador, hence code 2.
        QTest::newRow("Conteúdo, word trimmed") << "RadioButton1" << " a " << "enter"
                                                << QStringList{"Apagador", "Borracha", "Caneta", "Lapis"} << qint64(2);
        QTest::newRow("Iniciado por") << "RadioButton2" << "ca" << "f3" << QStringList{"Caneta"} << qint64(1);
        QTest::newRow("Finalizado por") << "RadioButton3" << "dor" << "button" << QStringList{"Apagador"} << qint64(2);
        // Code 0 is no product: it tells the test to expect a null result, since there is no row
        // to confirm.
        QTest::newRow("nothing found") << "RadioButton2" << "zz" << "enter" << QStringList{} << qint64(0);
    }

    void searchModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, word);
        QFETCH(QString, start);
        QFETCH(QStringList, found);
        QFETCH(qint64, code);
        // The text stands for a word from an earlier use; wordAtStart checks that Open has cleared
        // it.
        control<QLineEdit>("Word_Search")->setText(QStringLiteral("left over"));
        QStringList atStart, rows;
        QString wordAtStart, focusAtStart, focusAfter;
        bool searchRow = false, searchKey = false;
        QVariant param;
        const QVariant result = open(kSearchSql, true, 1, [&] {
            searchRow = control<QWidget>("Panel1")->isVisible();
            searchKey = control<QAction>("Pesquisar1")->isEnabled();
            wordAtStart = control<QLineEdit>("Word_Search")->text();
            focusAtStart = focusName();
            atStart = names();
            QTest::mouseClick(control<QRadioButton>(mode.toLatin1().constData()), Qt::LeftButton);
            // The click on the radio button may take the focus, so the word box is made active
            // again before typing.
            m_dialog->setActiveControl(control<QLineEdit>("Word_Search"));
            QTest::keyClicks(control<QLineEdit>("Word_Search"), word);
            if (start == QLatin1String("enter"))
                press("Word_Search", Qt::Key_Return);
            else if (start == QLatin1String("f3"))
                press("DBGrid1", Qt::Key_F3);
            else
                QTest::mouseClick(control<QToolButton>("B_Pesquisa"), Qt::LeftButton);
            rows = names();
            focusAfter = focusName();
            // Taken while the dialog is still open, just before Enter confirms the first row.
            param = m_dialog->Query->paramByName(QStringLiteral("WordSearch")).value();
            press("DBGrid1", Qt::Key_Return);
        });
        QVERIFY(searchRow);
        QVERIFY(searchKey);
        QVERIFY(wordAtStart.isEmpty());
        QCOMPARE(focusAtStart, QStringLiteral("Word_Search"));
        // The empty word lets every row through.
        QCOMPARE(atStart, (QStringList{"Apagador", "Borracha", "Caneta", "Lapis"}));
        QCOMPARE(rows, found);
        // Enter moves the focus from the word to the grid and F3 was pressed in the grid, so both
        // end there. A click on the button leaves the focus in the word box.
        QCOMPARE(focusAfter, start == QLatin1String("enter") || start == QLatin1String("f3") ? QStringLiteral("DBGrid1")
                                                                                           : QStringLiteral("Word_Search"));
        // Rebuilds the value the dialog should have bound: trimmed, upper-cased, then wrapped by
        // mode. For example " a " gives %A% for RadioButton1, "ca" gives CA% for RadioButton2 and
        // "dor" gives %DOR for RadioButton3.
        const QString w = word.trimmed().toUpper();
        const QString expected = mode == QLatin1String("RadioButton1") ? "%" + w + "%"
                                 : mode == QLatin1String("RadioButton2") ? w + "%" : "%" + w;
        QCOMPARE(param.toString(), expected);
        if (code) {
            QCOMPARE(result.toLongLong(), code);
            // GetResults must still answer after Open has returned, although the query is closed
            // by then, as the check further down shows.
            QCOMPARE(m_dialog->GetResults(1).toLongLong(), code);
            QCOMPARE(m_dialog->GetResults(2).toString(), found.first());
        } else {
            QVERIFY(result.isNull());
        }
        QVERIFY(!m_dialog->Query->isActive());
        QVERIFY(m_fx->errors.isEmpty());
    }

    void resultsKeptAfterCancel_data()
    {
        QTest::addColumn<int>("cancel");
        QTest::newRow("Esc in the grid") << 0;
        QTest::newRow("Cancela button") << 1;
        QTest::newRow("closed by its frame") << 2;
    }

    void resultsKeptAfterCancel()
    {
        QFETCH(int, cancel);
        // A row confirmed by a double click: Lapis, the last one.
        const QVariant first = open(kSearchSql, true, 2, [&] {
            // Row 3 is Lapis because the statement sorts by name. visualRect gives viewport
            // coordinates, which is why the clicks go to the viewport and not to the grid itself.
            const QRect cell = grid()->visualRect(grid()->model()->index(3, 0));
            QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
        });
        QCOMPARE(first.toString(), QStringLiteral("Lapis"));

        bool openAfterEsc = false, closed = false;
        const QVariant second = open(kSearchSql, true, 2, [&] {
            // Moves the current row to Apagador. If cancelling stored the current row, the checks
            // below would find code 2 instead of the 4 confirmed in the first call.
            grid()->setCurrentIndex(grid()->model()->index(0, 0));
            // Esc in the search row does nothing.
            press("Word_Search", Qt::Key_Escape);
            openAfterEsc = m_dialog->isVisible();
            if (cancel == 0)
                press("DBGrid1", Qt::Key_Escape);
            else if (cancel == 1)
                QTest::mouseClick(control<QToolButton>("B_Cancela"), Qt::LeftButton);
            else
                m_dialog->close();
            closed = !m_dialog->isVisible();
        });
        QVERIFY(openAfterEsc);
        QVERIFY(closed);
        QVERIFY(second.isNull());
        // These values come from the first call: Open returned null for the cancelled one, but the
        // confirmed row is kept.
        QCOMPARE(m_dialog->GetResults(1).toLongLong(), 4);
        QCOMPARE(m_dialog->GetResults(2).toString(), QStringLiteral("Lapis"));
        QCOMPARE(m_dialog->GetResults(3).toString(), QStringLiteral("A"));
        // The statement has three columns, so position 4 lies past the end and must raise an
        // exception.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, m_dialog->GetResults(4));
        QVERIFY(m_fx->errors.isEmpty());
    }

    void withoutWordSearch_data()
    {
        QTest::addColumn<bool>("wordSearch");
        QTest::addColumn<QStringList>("errors");
        // On showing, and again for the search started by F3.
        QTest::newRow("search row offered: the missing parameter is reported")
            << true << QStringList{QStringLiteral("Parameter 'WordSearch' not found"),
                                   QStringLiteral("Parameter 'WordSearch' not found")};
        QTest::newRow("search row not offered: every row") << false << QStringList{};
    }

    void withoutWordSearch()
    {
        QFETCH(bool, wordSearch);
        QFETCH(QStringList, errors);
        bool searchRow = true, searchKey = true;
        QStringList rows;
        open(kPlainSql, wordSearch, 1, [&] {
            searchRow = control<QWidget>("Panel1")->isVisible();
            searchKey = control<QAction>("Pesquisar1")->isEnabled();
            rows = names();
            press("DBGrid1", Qt::Key_F3);   // searches only when the row is offered
        });
        QCOMPARE(searchRow, wordSearch);
        QCOMPARE(searchKey, wordSearch);
        // When the search row is offered, the missing parameter keeps the query from showing
        // anything; otherwise the rows come in code order. The extra parentheses keep the commas
        // of the brace lists from splitting the macro's arguments.
        QCOMPARE(rows, (wordSearch ? QStringList{} : QStringList{"Caneta", "Apagador", "Borracha", "Lapis"}));
        QCOMPARE(m_fx->errors, errors);
    }

    // Title clicks in the dialog's grid: the statement's text and the rows after
    // each sequence of clicks.
    void titleClicks_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("grupo");   // value of :GRUPO, when the statement has it
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("error");
        const QString s = kPlainSql;
        const QStringList byName = {"Apagador", "Borracha", "Caneta", "Lapis"};
        const QStringList byNameDesc = {"Lapis", "Caneta", "Borracha", "Apagador"};
        const QStringList natural = {"Caneta", "Apagador", "Borracha", "Lapis"};
        // The texts are compared character by character, blanks included. Each further click
        // replaces the order clause and leaves one more blank before it: one after the first
        // click, two after the second, three after the third. The direction also stands in the
        // trailing comment.
        QTest::newRow("one click: ascending")
            << s << "" << QStringList{"NOME"} << s + "\n order by \"NOME\" ASC /* ORDER ASC */" << byName << false;
        QTest::newRow("two clicks: descending")
            << s << "" << QStringList{"NOME", "NOME"} << s + "\n  order by \"NOME\" DESC /* ORDER DESC */" << byNameDesc
            << false;
        QTest::newRow("three clicks: ascending again")
            << s << "" << QStringList{"NOME", "NOME", "NOME"} << s + "\n   order by \"NOME\" ASC /* ORDER ASC */"
            << byName << false;
        // The descending order on NOME does not carry over to the new column. Ordered by code, the
        // rows equal the natural order.
        QTest::newRow("another title starts ascending")
            << s << "" << QStringList{"NOME", "NOME", "CODIGO"} << s + "\n   order by \"CODIGO\" ASC /* ORDER ASC */"
            << natural << false;
        // The filter is put back with its keyword in lower case and an extra blank. Of the two
        // rows in group B, Caneta comes before Borracha when descending.
        QTest::newRow("the filter survives")
            << s + "\nWHERE GRUPO = 'B'" << "" << QStringList{"NOME", "NOME"}
            << s + "\n  where GRUPO = 'B' order by \"NOME\" DESC /* ORDER DESC */"
            << QStringList{"Caneta", "Borracha"} << false;
        // The rows prove the value survived the change of text: only Apagador and Lapis are in
        // group A.
        QTest::newRow("a parameter keeps its value")
            << s + " WHERE GRUPO = :GRUPO" << "A" << QStringList{"NOME"}
            << s + "  where GRUPO = :GRUPO order by \"NOME\" ASC /* ORDER ASC */" << QStringList{"Apagador", "Lapis"}
            << false;
        // The existing clause has no direction comment, and clicking the same column removes it.
        // One blank stays behind and the rows return to code order.
        QTest::newRow("an order equal to the clicked column is dropped")
            << s + " ORDER BY \"NOME\"" << "" << QStringList{"NOME"} << s + " " << natural << false;
        const QString subSelect = QStringLiteral(
            "SELECT * FROM (SELECT CODIGO, NOME, GRUPO FROM PRODUTO WHERE GRUPO = 'A' ORDER BY CODIGO DESC) V");
        // The click is expected to fail: the text stays as it was and the rows still follow the
        // inner order, Lapis 4 before Apagador 2.
        QTest::newRow("where inside a sub-select")
            << subSelect << "" << QStringList{"NOME"} << subSelect << QStringList{"Lapis", "Apagador"} << true;
        // The column title contains the letters "where" but the statement has no filter. An
        // unchanged text is expected, with the rows by descending code from 4 to 1. NOME keeps its
        // own title so that names() can read it.
        const QString longerWord = QStringLiteral("SELECT CODIGO \"Somewhere\", NOME FROM PRODUTO ORDER BY CODIGO DESC");
        QTest::newRow("where inside a longer word")
            << longerWord << "" << QStringList{"NOME"} << longerWord << QStringList{"Lapis", "Borracha", "Apagador", "Caneta"}
            << true;
    }

    void titleClicks()
    {
        QFETCH(QString, sql);
        QFETCH(QString, grupo);
        QFETCH(QStringList, clicks);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QFETCH(bool, error);
        m_dialog->Query->close();
        m_dialog->Query->setSqlText(sql);
        if (!grupo.isEmpty())
            m_dialog->Query->paramByName(QStringLiteral("GRUPO")).setAsString(grupo);
        // Keeps Open from asking for a WordSearch parameter these statements lack, which would be
        // reported as an error.
        m_dialog->WordSearch = false;
        QString textAfter;
        QStringList rowsAfter;
        bool cursorBack = false;
        Form::setModalDriver([&](Form *) {
            for (const QString &title : clicks)
                pickertest::clickTitle(grid(), title);
            textAfter = m_dialog->Query->sqlText();
            rowsAfter = names();
            // Checked inside the driver, so a cursor restored only on closing the dialog would not
            // pass.
            cursorBack = !QGuiApplication::overrideCursor();
        });
        m_dialog->Open();
        QCOMPARE(textAfter, text);
        QCOMPARE(rowsAfter, rows);
        QVERIFY(cursorBack);
        // A click that cannot be carried out shows exactly one error message; the others show
        // none.
        if (error) {
            QCOMPARE(karvo::MessageService::log().size(), 1);
            QCOMPARE(karvo::MessageService::log().first().text, QStringLiteral("Erro no filtro!"));
            QCOMPARE(karvo::MessageService::log().first().type, karvo::MsgType::Error);
        } else {
            QVERIFY(karvo::MessageService::log().isEmpty());
        }
        QVERIFY(m_fx->errors.isEmpty());   // the recovery ends silently
    }

    void spliceServesAnyGrid()
    {
        // A grid of another window, behind a proxy model; and a grid with no query.
        karvo::Query query(QStringLiteral("Data_Base"));
        query.setSqlText(kPlainSql);
        query.open();
        // The query, model, proxy and view are declared in this order so that they are destroyed
        // in reverse, each before the one it reads from.
        karvo::QueryModel model(&query);
        QIdentityProxyModel proxy;
        proxy.setSourceModel(&model);
        QTableView view;
        view.setModel(&proxy);
        // The identity proxy keeps the column numbers, so the model's number for GRUPO is valid in
        // the view too.
        SpliceGridOrder(&view, model.columnOfField(QStringLiteral("GRUPO")));
        QCOMPARE(query.sqlText(), kPlainSql + "\n order by \"GRUPO\" ASC /* ORDER ASC */");
        // The query was open before the order was spliced in and must be open again afterwards.
        QVERIFY(query.isActive());

        QStandardItemModel plain(2, 2);
        QTableView other;
        other.setModel(&plain);
        // A model without a query and a null grid must both be accepted without effect, leaving no
        // override cursor set.
        SpliceGridOrder(&other, 0);
        SpliceGridOrder(nullptr, 0);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestPesquisaGlobal)
#include "tst_pesquisaglobal.moc"
