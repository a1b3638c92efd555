// The dialog window bases driven through descendants built from their own .ui
// files: the inherited tool bar, the Enter rules, Escape and B_Sair, the
// search button and sorting a grid by its column titles.

#include "common/formtest.h"
#include "../../platform/db/hostfixture.h"

#include "frame/bases/consult_form5.h"
#include "frame/bases/single_form5.h"
#include "frame/bases/toolbarframe.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/db/database.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"
#include "ui_tf_testconsult.h"
#include "ui_tf_testsingle.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using karvo::Form;

// A minimal descendant of the single-record base. Its handlers write their own names into a log
// that the test owns, which shows which handlers ran and in what order. The log must outlive the
// form.
class TF_TestSingle : public TF_Single_Form5 {
    Q_OBJECT
public:
    // The base constructor has finished by the time setupUi() adds the descendant's controls.
    explicit TF_TestSingle(QStringList *log) : m_log(log) { ui.setupUi(this); }
    Ui::TF_TestSingle ui;

public Q_SLOTS:
    void B_ImprimeClick(QObject *) { m_log->append(QStringLiteral("B_ImprimeClick")); }
    void Edit1Exit(QObject *) { m_log->append(QStringLiteral("Edit1Exit")); }

private:
    QStringList *m_log;
};

// The same arrangement for the search base, whose bar also holds B_Localiza and the detail, print
// and chart buttons.
class TF_TestConsult : public TF_Consult_Form5 {
    Q_OBJECT
public:
    explicit TF_TestConsult(QStringList *log) : m_log(log)
    {
        ui.setupUi(this);
        // Comes after setupUi(), when the descendant's own controls already exist.
        arrangeFrame();
    }
    Ui::TF_TestConsult ui;

public Q_SLOTS:
    // localizaLeavesTheField() relies on this entry to see that the field was really left.
    void Edit1Exit(QObject *) { m_log->append(QStringLiteral("Edit1Exit")); }

private:
    QStringList *m_log;
};

// Names of the widgets laid out in a box layout, in order.
static QStringList layoutNames(QWidget *owner)
{
    QStringList names;
    QLayout *layout = owner->layout();
    // An owner without a layout gives an empty list, and layout items that are not widgets, such
    // as spacers, are skipped. Hidden widgets are still listed.
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            names << w->objectName();
    return names;
}

// Counts lines, not occurrences, and respects case: a line that holds the text twice counts once.
static int countLines(const QStringList &lines, const QString &text)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

class TestBases : public QObject {
    Q_OBJECT

    QStringList m_log;
    // Messages of the exceptions that reached the application's handler. A test that expects none
    // checks that this is empty.
    QStringList m_errors;
    // The pointers turn null when a form is destroyed, so a test may delete its form itself and
    // cleanup() then deletes nothing.
    QList<QPointer<Form>> m_forms;

    // Creates a form that logs into m_log and registers it for cleanup(), which also covers a test
    // that stops at a failed check. Pass false when the test shows the form itself or needs it
    // hidden. T must be constructible from a pointer to the log.
    template <class T>
    T *make(bool shown = true)
    {
        T *form = Form::create<T>(&m_log);
        m_forms.append(form);
        if (shown)
            formtest::showActive(form);
        return form;
    }

    static void press(Form *form, Qt::Key key) { formtest::press(form, key); }

private Q_SLOTS:
    void initTestCase()
    {
        // Set once for the whole run. The handler collects the text of each error instead of
        // letting a dialog or the test's end report it.
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            // The cast gives null for an exception of another type, and what() is then read as
            // UTF-8.
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            m_errors << (known ? known->message() : QString::fromUtf8(error.what()));
        });
    }

    void init()
    {
        // Runs before each data row as well as each test, so entries from one row never count in
        // the next.
        m_log.clear();
        m_errors.clear();
    }

    void cleanup()
    {
        for (const QPointer<Form> &form : std::as_const(m_forms))
            delete form.data();
        m_forms.clear();
        // The driver set by closing() captures that function's locals by reference. They are gone
        // once it returns, so the driver must not stay installed.
        Form::setModalDriver({});
    }

    // The descendant's .ui holds only its own controls; the base's tool bar,
    // buttons and menu are there, in order, above the descendant's content.
    void inheritedFrame()
    {
        auto *single = make<TF_TestSingle>();
        QCOMPARE(single->windowTitle(), QStringLiteral("Janela de Teste"));
        QCOMPARE(layoutNames(single), (QStringList{"Panel_ToolBar", "Panel_Client"}));
        QCOMPARE(layoutNames(single->ToolBar1),
                 (QStringList{"Panel_Separator_1", "B_Sair", "ToolButton1", "B_Imprime"}));
        // The search covers every level below the form, so no widget of this name may remain
        // anywhere in it.
        QVERIFY(!single->findChild<QWidget *>(QStringLiteral("ToolBar1_Buttons")));
        QCOMPARE(single->ui.Edit1->parentWidget()->objectName(), QStringLiteral("Panel_Client"));
        QCOMPARE(single->Panel_ToolBar->height(), karvo::frame::kToolBarHeight);
        QCOMPARE(single->B_Sair->text(), QStringLiteral("&Sair"));
        QCOMPARE(single->B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
        // A button that takes no focus leaves the field in use active when it is clicked.
        QCOMPARE(single->B_Sair->focusPolicy(), Qt::NoFocus);
        QVERIFY(!single->B_Sair->icon().isNull());
        QVERIFY(single->keyPreview());
        QCOMPARE(single->popupMenuOf(single), single->PopupMenu3);
        QCOMPARE(single->ui.B_Imprime->focusPolicy(), Qt::NoFocus);
        // The descendant's own tool-bar button keeps its binding.
        single->ui.B_Imprime->click();
        // The whole log is compared, so the click must run this handler once and must not set off
        // Edit1Exit on the way.
        QCOMPARE(m_log, QStringList{"B_ImprimeClick"});

        auto *consult = make<TF_TestConsult>();
        QCOMPARE(layoutNames(consult->ToolBar1),
                 (QStringList{"Panel_Separator_1", "B_Sair", "ToolButton1", "B_Localiza", "b_detalhe",
                              "b_imprime", "b_grafico"}));
        QCOMPARE(consult->B_Sair->toolTip(), QStringLiteral("Fechar a janela"));
        // isVisible() is true only when every parent is shown too, so this check needs the form on
        // screen, as make() leaves it. b_grafico is in the layout list above and yet hidden.
        QVERIFY(consult->B_Localiza->isVisible());
        QVERIFY(!consult->b_grafico->isVisible());
    }

    // Every tool-bar button of the bases carries a picture of the one set and
    // size; a disabled button is greyed out instead of keeping its navy caption.
    void toolBarPicturesAndDisabledLook()
    {
        auto *consult = make<TF_TestConsult>();
        const QList<QAbstractButton *> buttons = consult->ToolBar1->findChildren<QAbstractButton *>();
        // Keeps the loop below from passing on an empty or nearly empty list.
        QVERIFY(buttons.size() >= 5);
        const QSize size(karvo::frame::kIconSize, karvo::frame::kIconSize);
        for (QAbstractButton *button : buttons) {
            // The icon must hold a picture of exactly this size, not merely one that could be
            // scaled to it.
            QVERIFY2(button->icon().availableSizes().contains(size), qPrintable(button->objectName()));
            QCOMPARE(button->iconSize(), size);
        }

        QAbstractButton *find = consult->B_Localiza;
        const QPalette palette = find->palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::ButtonText), QColor(0, 0, 128));
        // A palette keeps separate colours for active and disabled widgets, so a navy set for all
        // groups would fail here.
        QVERIFY(palette.color(QPalette::Disabled, QPalette::ButtonText) != QColor(0, 0, 128));
        // The palette alone does not prove what is painted, so the button is drawn to an image
        // before and after it is disabled.
        const QImage enabled = find->grab().toImage();
        find->setEnabled(false);
        QVERIFY(find->grab().toImage() != enabled);
    }

    // FormCreate lets the messages that are waiting be processed.
    void createProcessesWaitingMessages()
    {
        bool ran = false;
        // A zero timer fires only when events are processed. Nothing in this test does that, and
        // the form is not shown, so the flag can only be set while the form is being created.
        QTimer::singleShot(0, this, [&] { ran = true; });
        make<TF_TestSingle>(false);
        QVERIFY(ran);
    }

    // Each row names the control that has the focus when Enter is pressed and the state expected
    // afterwards. The column values count only for grids; -1 fills them in elsewhere.
    void enterKey_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("column");          // current grid column before (-1: none)
        QTest::addColumn<QString>("focusAfter");
        QTest::addColumn<int>("columnAfter");
        QTest::addColumn<bool>("returnPressed");  // the line edit saw the key
        QTest::addColumn<QString>("memoText");

        // The focus moves to Edit2 and returnPressed stays silent, so the key must be handled
        // before the line edit sees it.
        QTest::newRow("line edit moves on") << "Edit1" << -1 << "Edit2" << -1 << false << "ab";
        QTest::newRow("memo takes a line break") << "Memo1" << -1 << "Memo1" << -1 << false << "ab\n";
        QTest::newRow("grid moves right") << "DBGrid1" << 0 << "DBGrid1" << 1 << false << "ab";
        // The models have three columns, so 2 is the last one and the next step leads back to 0 in
        // the same row.
        QTest::newRow("grid wraps to first") << "DBGrid1" << 2 << "DBGrid1" << 0 << false << "ab";
        // Starts on the last column as well, where DBGrid1 would wrap, to show that this view's
        // current cell does not move.
        QTest::newRow("grid data area left alone") << "cxGrid1DBTableView1" << 2 << "cxGrid1DBTableView1" << 2
                                                   << false << "ab";
    }

    void enterKey()
    {
        QFETCH(QString, from);
        QFETCH(int, column);
        QFETCH(QString, focusAfter);
        QFETCH(int, columnAfter);
        QFETCH(bool, returnPressed);
        QFETCH(QString, memoText);

        auto *form = make<TF_TestSingle>();
        for (QTableView *grid : {form->ui.DBGrid1, form->ui.cxGrid1DBTableView1}) {
            // The form is the model's parent, so the model is destroyed with it.
            auto *model = new QStandardItemModel(2, 3, form);
            grid->setModel(model);
        }
        form->ui.Memo1->setPlainText(QStringLiteral("ab"));
        // Puts the cursor behind "ab"; at the start of the text the line break would give "\nab"
        // instead.
        form->ui.Memo1->moveCursor(QTextCursor::End);
        QSignalSpy lineEnter(form->ui.Edit1, &QLineEdit::returnPressed);
        // Null when the starting control is Edit1 or Memo1, which switches off the grid steps here
        // and at the end.
        auto *grid = form->findChild<QTableView *>(from);
        // Row 1 is the second of two rows. The check at the end expects it unchanged, so a wrap
        // that also changed the row would be noticed.
        if (grid && column >= 0)
            grid->setCurrentIndex(grid->model()->index(1, column));
        form->setActiveControl(form->findChild<QWidget *>(from));

        press(form, Qt::Key_Return);

        QCOMPARE(form->activeControl()->objectName(), focusAfter);
        // Only whether the signal came matters, not how often.
        QCOMPARE(lineEnter.size() > 0, returnPressed);
        QCOMPARE(form->ui.Memo1->toPlainText(), memoText);
        if (grid) {
            QCOMPARE(grid->currentIndex().column(), columnAfter);
            QCOMPARE(grid->currentIndex().row(), 1);
        }
    }

    // A grid with a hidden column skips it; an empty grid stays as it is.
    void enterKeyGridEdges()
    {
        auto *form = make<TF_TestSingle>();
        auto *grid = form->ui.DBGrid1;
        // Columns without rows: there is no cell that could become current, so Enter must neither
        // leave the grid nor create a current index.
        grid->setModel(new QStandardItemModel(0, 3, form));
        form->setActiveControl(grid);
        press(form, Qt::Key_Return);
        QCOMPARE(form->activeControl(), grid);
        QVERIFY(!grid->currentIndex().isValid());

        grid->setModel(new QStandardItemModel(1, 3, form));
        // Hidden after setModel(), because it applies to the columns of the model in place. From
        // column 0 the next visible one is then 2.
        grid->setColumnHidden(1, true);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        press(form, Qt::Key_Return);
        QCOMPARE(grid->currentIndex().column(), 2);
    }

    // The strings choose the branch in closing(): "button" and "escapeMemo" are compared by name,
    // and "escape" takes what remains, the field Edit2.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape in a field") << "escape";
        QTest::newRow("Escape in the memo") << "escapeMemo";
        QTest::newRow("B_Sair") << "button";
    }

    // Modal: Escape anywhere and B_Sair end the showing with Cancel.
    void closing()
    {
        QFETCH(QString, how);
        // Not shown here, because showModal() does the showing.
        auto *form = make<TF_TestSingle>(false);
        // Installed before showModal(), the driver plays the user while the form is up. Its
        // captures by reference hold because showModal() returns inside this function.
        Form::setModalDriver([&](Form *shown) {
            if (how == QLatin1String("button")) {
                form->B_Sair->click();
                return;
            }
            // The two controls have different classes, and the conditional operator needs a common
            // pointer type, hence the cast.
            shown->setActiveControl(how == QLatin1String("escapeMemo") ? static_cast<QWidget *>(form->ui.Memo1)
                                                                        : form->ui.Edit2);
            press(shown, Qt::Key_Escape);
            // Still open here means the key did nothing: say so.
            if (shown->isVisible())
                m_log << QStringLiteral("still open");
        });
        // A form closed with another result fails here, even if it disappeared as it should.
        QCOMPARE(form->showModal(), int(karvo::mrCancel));
        QVERIFY(!m_log.contains(QStringLiteral("still open")));
        QVERIFY(!form->isVisible());
    }

    void sairModelessHides()
    {
        auto *form = make<TF_TestSingle>();
        form->B_Sair->click();
        // The form is still used after the click, so B_Sair may hide it but must not delete it.
        QVERIFY(!form->isVisible());
        QVERIFY(!form->isShownModal());
    }

    // B_Localiza takes the focus away: the field's exit handler runs.
    void localizaLeavesTheField()
    {
        auto *form = make<TF_TestConsult>();
        form->setActiveControl(form->ui.Edit1);
        // Showing the form and moving the focus may already have logged something; from here on
        // only the button's effect counts.
        m_log.clear();
        // click() does not move the focus by itself, so the field can only be left through what
        // the button's handler does.
        form->B_Localiza->click();
        QCOMPARE(m_log, QStringList{"Edit1Exit"});
        QCOMPARE(form->activeControl(), nullptr);
    }

    void setOrderBy_data()
    {
        QTest::addColumn<QStringList>("statement");
        QTest::addColumn<QStringList>("expected");
        const QString select = QStringLiteral("SELECT ID, NOME FROM ITEM");
        // Without a marker, both marker lines are added before the new clause.
        QTest::newRow("no marker") << QStringList{select}
                                   << QStringList{select, "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                                                  "ORDER BY \"NOME\""};
        // All that follows the ORDER BY marker is dropped, including a clause spread over two
        // lines with DESC on its own, while the WHERE line before it stays.
        QTest::newRow("search dialog's statement")
            << QStringList{select, "/* Clausula WHERE */", "WHERE ID > 0", "/* Clausula ORDER BY */", "ORDER BY ID",
                           "DESC"}
            << QStringList{select, "/* Clausula WHERE */", "WHERE ID > 0", "/* Clausula ORDER BY */",
                           "ORDER BY \"NOME\""};
        // The cut is made at the last line with the marker. Cutting at the first would lose the
        // second marker line from the expected result.
        QTest::newRow("last marker counts")
            << QStringList{select, "/* Clausula ORDER BY */ -- old", "/* Clausula ORDER BY */", "ORDER BY ID"}
            << QStringList{select, "/* Clausula ORDER BY */ -- old", "/* Clausula ORDER BY */", "ORDER BY \"NOME\""};
    }

    void setOrderBy()
    {
        QFETCH(QStringList, statement);
        QFETCH(QStringList, expected);
        // The query is never opened and names no database, since only its text is changed.
        karvo::Query query;
        query.setSql(statement);
        karvo::frame::setOrderBy(query, QStringLiteral("NOME"));
        QCOMPARE(query.sql(), expected);

        // A second call on the same query replaces the first clause. A quote inside the name is
        // doubled, so A"B is written as "A""B".
        karvo::frame::setOrderBy(query, QStringLiteral("A\"B"));
        QCOMPARE(query.sql().last(), QStringLiteral("ORDER BY \"A\"\"B\""));
    }

    // Title clicks on a real grid over a query on "Data_Base".
    void cliqueTitulo_data()
    {
        QTest::addColumn<QStringList>("statement");
        QTest::newRow("no marker") << QStringList{"SELECT ID, NOME, VALOR FROM ITEM"};
        QTest::newRow("with markers") << QStringList{"SELECT ID, NOME, VALOR FROM ITEM", "/* Clausula WHERE */",
                                                     "/* Clausula ORDER BY */", "ORDER BY ID"};
    }

    void cliqueTitulo()
    {
        QFETCH(QStringList, statement);
        HostFixture fixture;
        auto session = karvo::HostSession::open(fixture.path);
        karvo::Database database(QStringLiteral("Data_Base"));
        database.attach(session->handle());
        {
            // The inner block makes the query and the model go away before the database is
            // detached.
            karvo::Query query(QStringLiteral("Data_Base"));
            query.setSql(statement);
            query.open();
            auto *form = make<TF_TestConsult>();
            karvo::QueryModel model(&query);
            form->ui.DBGrid1->setModel(&model);

            // Clicks the middle of a title. The position is relative to the header's viewport, the
            // widget that receives the mouse: a column starting at 100 and 80 wide is clicked at
            // 140.
            auto clickTitle = [&](int column) {
                QHeaderView *header = form->ui.DBGrid1->horizontalHeader();
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                  QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                         header->height() / 2));
            };
            // Two clicks in a row show that the second ordering replaces the first instead of
            // being added behind it.
            clickTitle(2);   // VALOR
            clickTitle(1);   // NOME

            const QStringList lines = query.sql();
            QCOMPARE(countLines(lines, QStringLiteral("/* Clausula WHERE */")), 1);
            QCOMPARE(countLines(lines, QStringLiteral("/* Clausula ORDER BY */")), 1);
            QCOMPARE(countLines(lines, QStringLiteral("ORDER BY")), 2);   // the marker and the clause
            QCOMPARE(lines.mid(lines.size() - 2),
                     (QStringList{"/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));
            // The SELECT line must come through both rewrites unchanged.
            QCOMPARE(lines.first(), statement.first());
            QVERIFY(query.isActive());
            // Column 1 is NOME. The names are read through the model, so this checks the rows
            // delivered after sorting and not only the text of the statement.
            QStringList names;
            for (int row = 0; row < model.rowCount(); ++row)
                names << model.data(model.index(row, 1)).toString();
            QCOMPARE(names, (QStringList{"Dois", "Tres", "Um"}));
            QVERIFY(m_errors.isEmpty());
            // Override cursors are stacked, so a null here means that each one set during the
            // clicks was taken back.
            QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
            // The grid uses a model that lives in this block, so the form is deleted before the
            // model and the query are.
            delete form;
        }
        database.detach();
    }

    // An error while the sorted query opens reaches the exception handler;
    // the cursor is back to normal and the statement keeps the new ordering.
    void cliqueTituloFailure()
    {
        HostFixture fixture;
        auto session = karvo::HostSession::open(fixture.path);
        karvo::Database database(QStringLiteral("Data_Base"));
        database.attach(session->handle());
        {
            karvo::Query query(QStringLiteral("Data_Base"));
            query.setSqlText(QStringLiteral("SELECT ID, NOME FROM ITEM"));
            query.open();
            auto *form = make<TF_TestConsult>();
            karvo::QueryModel model(&query);
            form->ui.DBGrid1->setModel(&model);
            // The table is dropped only after the query has opened once, so the failure comes from
            // the reopening that the title click causes.
            QSqlQuery(session->database()).exec(QStringLiteral("DROP TABLE ITEM"));

            QHeaderView *header = form->ui.DBGrid1->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));

            // Exactly one message: the error has to reach the handler, and only once.
            QCOMPARE(m_errors.size(), 1);
            QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
            // After the failed opening the query stays closed, although its text already has the
            // new clause.
            QVERIFY(!query.isActive());
            QCOMPARE(query.sql().last(), QStringLiteral("ORDER BY \"NOME\""));
            delete form;
        }
        database.detach();
    }
};

QTEST_MAIN(TestBases)
#include "tst_bases.moc"
