// The CFOP picker driven as a user would (clicks with Ctrl and Shift, Shift
// with the arrow keys, the tool-bar buttons, Esc) through the rate-by-CFOP
// window's helper, over a small host database.

#include "lookup/consultacfops/consultacfops.h"

#include "lookup/lookupfixture.h"
#include "lookup/pickerdriving.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using karvo::Form;

namespace {

// What the list shows for the fixture's natures: sub-levels collapsed,
// inactive natures and codes up to 1000 left out, an operation other than
// "E" or "S" (or none) with an empty description.
const QStringList kCodes = {QStringLiteral("1102"), QStringLiteral("5101"), QStringLiteral("5102"),
                            QStringLiteral("5949"), QStringLiteral("7101")};
// Parallel to kCodes, index by index: 1102 has "E", 5101 and 5102 have "S", 5949 has "X" and 7101
// has none, so the last two are empty.
const QStringList kOperations = {QStringLiteral("Entrada"), QStringLiteral("Saida"), QStringLiteral("Saida"),
                                 QString(), QString()};

} // namespace

// The picker is modal, so a test first installs a driver with Form::setModalDriver and then calls
// pickCFOPs. The driver receives the open form and plays the user's steps on it. Results are
// checked after the call, in the edit box and in the fixture's error list.
class TestConsultaCFOPs : public QObject {
    Q_OBJECT

private:
    // Declared before the caller, so it is destroyed after it; cleanupTestCase keeps the same
    // order.
    std::unique_ptr<lookuptest::LookupFixture> m_fx;
    std::unique_ptr<Form> m_caller;
    // Owned by m_caller as its child, so it is invalid once the caller is reset.
    QLineEdit *m_box = nullptr;

    // Ends the program on a wrong form. It is called from inside drivers, where a failed QVERIFY
    // would only leave the lambda.
    static TF_ConsultaCFOPs *dialogOf(Form *form)
    {
        auto *dialog = qobject_cast<TF_ConsultaCFOPs *>(form);
        if (!dialog)
            qFatal("not the CFOP picker");
        return dialog;
    }

    // One user step in the open dialog: "click:N", "ctrl:N", "shift:N" click
    // row N (with Ctrl or Shift held); "shiftdown" presses Shift+Down in the
    // grid; "all" clicks "Selecionar &Tudo", "ok" "&Ok", "sair" "&Sair"; "esc"
    // and "enter" press Esc and Enter in the grid.
    static void step(TF_ConsultaCFOPs *dialog, const QString &action)
    {
        QTableView *grid = dialog->DBGrid1;
        const QString verb = action.section(QLatin1Char(':'), 0, 0);
        // "shift:3" gives verb "shift" and row 3. A step without a colon gives row 0, which its
        // branch doesn't use.
        const int row = action.section(QLatin1Char(':'), 1, 1).toInt();
        if (verb == QLatin1String("click")) {
            pickertest::clickCell(grid, row, 0);
        } else if (verb == QLatin1String("ctrl")) {
            pickertest::clickCell(grid, row, 0, Qt::ControlModifier);
        } else if (verb == QLatin1String("shift")) {
            pickertest::clickCell(grid, row, 0, Qt::ShiftModifier);
        } else if (verb == QLatin1String("shiftdown")) {
            // The key extends the selection from the current row, so "click:0" and two of these
            // cover rows 0 to 2.
            dialog->setActiveControl(grid);
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        } else if (!pickertest::pickerStep(dialog, grid, dialog->SpeedButton1, dialog->SpeedButton2, dialog->B_Sair,
                                           verb)) {
            qFatal("unknown step %s", qPrintable(action));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<lookuptest::LookupFixture>();
        struct Nature {
            const char *code;
            const char *operation;   // nullptr: none
            int active;
        };
        // Ten natures give five list rows: 1102.01 and 5101.5 fold into 1102 and 5101, 6101 is
        // inactive, and 1000 and 999 are not above 1000. They are out of order here, so the
        // ascending list shows that the picker sorts.
        const Nature natures[] = {
            {"5102", "S", 1}, {"1102", "E", 1}, {"1102.01", "E", 1}, {"5101", "S", 1}, {"5101.5", "S", 1},
            {"5949", "X", 1}, {"7101", nullptr, 1}, {"6101", "S", 0}, {"1000", "E", 1}, {"999", "E", 1},
        };
        for (const Nature &n : natures) {
            // The code is bound as a number, and a missing operation as an empty QVariant, which
            // is stored as null.
            m_fx->host.exec(QStringLiteral("INSERT INTO KARVO_MAT.NATUREZA_OPERACAO (CODIGO_NATUREZA_OPERACAO, NOME, OPERACAO, ATIVO) "
                                      "VALUES (:C, 'Natureza', :O, :A)"),
                       {{QStringLiteral("C"), QString::fromLatin1(n.code).toDouble()},
                        {QStringLiteral("O"), n.operation ? QVariant(QString::fromLatin1(n.operation)) : QVariant()},
                        {QStringLiteral("A"), n.active}});
        }
        m_caller.reset(new Form);
        m_box = new QLineEdit(m_caller.get());
    }

    // Runs before each test function and data row, so an error left by one is not blamed on the
    // next.
    void init() { m_fx->errors.clear(); }

    // The driver goes first, then the caller with its edit box, and the database last.
    void cleanupTestCase()
    {
        Form::setModalDriver({});
        m_caller.reset();
        m_fx.reset();
    }

    void listOfActiveCodes()
    {
        QStringList codes, operations, titles;
        QString caption;
        // Starts at -1, so a driver that never ran fails the comparison with 0 below.
        int selectedAtStart = -1;
        bool rowIndicator = false;
        // A QPointer turns null when its form is destroyed, which is how the release is checked at
        // the end.
        QPointer<Form> first;
        m_box->clear();
        // Two showings on an empty box: each starts with nothing selected.
        for (int showing = 0; showing < 2; ++showing) {
            // The driver only copies values out. Comparing here would leave the lambda on a
            // failure, not the test.
            Form::setModalDriver([&](Form *form) {
                TF_ConsultaCFOPs *dialog = dialogOf(form);
                if (!first)
                    first = form;
                caption = dialog->windowTitle();
                const QAbstractItemModel *model = dialog->DBGrid1->model();
                codes = pickertest::columnTexts(model, 0);
                operations = pickertest::columnTexts(model, 1);
                titles = {model->headerData(0, Qt::Horizontal).toString(),
                          model->headerData(1, Qt::Horizontal).toString()};
                rowIndicator = dialog->DBGrid1->verticalHeader()->isVisible();
                selectedAtStart = int(dialog->DBGrid1->selectionModel()->selectedRows().size());
                // Selects everything and then cancels: the second showing must not inherit the
                // selection, and the box stays empty for it.
                step(dialog, QStringLiteral("all"));
                step(dialog, QStringLiteral("esc"));
            });
            karvo::pickCFOPs(m_caller.get(), m_box);
            QCOMPARE(selectedAtStart, 0);
        }
        QCOMPARE(caption, QStringLiteral("Movimentaçao Porduto Linha"));
        QCOMPARE(codes, kCodes);
        QCOMPARE(operations, kOperations);
        QCOMPARE(titles, (QStringList{QStringLiteral("CFOPs"), QStringLiteral("Decrição")}));
        QVERIFY(rowIndicator);
        // An object given to deleteLater() waits for the event loop. Sending the deferred
        // deletions here destroys it before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());   // released after its use
        QVERIFY(m_fx->errors.isEmpty());
    }

    void picks_data()
    {
        QTest::addColumn<QString>("boxBefore");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("boxAfter");
        // A code that is not in the list, so it selects nothing at the start, and its survival or
        // loss shows whether the box was rewritten.
        const QString before = QStringLiteral("9999");
        QTest::newRow("OK with no selection empties the box") << before << QStringList{"ok"} << QString();
        QTest::newRow("one row") << before << QStringList{"click:2", "ok"} << QStringLiteral("5102");
        QTest::newRow("a click replaces the selection")
            << before << QStringList{"click:0", "click:3", "ok"} << QStringLiteral("5949");
        // Rows are 0 1102, 1 5101, 2 5102, 3 5949, 4 7101. Clicked in the order 3, 0, 1, they come
        // back as rows 0, 1, 3.
        QTest::newRow("Ctrl+clicks, listed in row order")
            << before << QStringList{"click:3", "ctrl:0", "ctrl:1", "ok"} << QStringLiteral("1102,5101,5949");
        // Row 1 is selected, row 2 added and row 1 removed, which leaves 5102.
        QTest::newRow("Ctrl+click takes a row out")
            << before << QStringList{"click:1", "ctrl:2", "ctrl:1", "ok"} << QStringLiteral("5102");
        QTest::newRow("Shift+click selects a range")
            << before << QStringList{"click:1", "shift:3", "ok"} << QStringLiteral("5101,5102,5949");
        QTest::newRow("Shift+Down from the first row")
            << before << QStringList{"click:0", "shiftdown", "shiftdown", "ok"} << QStringLiteral("1102,5101,5102");
        QTest::newRow("select all keeps the rows selected before")
            << before << QStringList{"click:4", "all", "ok"} << QStringLiteral("1102,5101,5102,5949,7101");
        QTest::newRow("Enter in the grid does not confirm")
            << before << QStringList{"click:1", "enter", "ok"} << QStringLiteral("5101");
        // Codes are matched as numbers after trimming, so 01102 finds 1102. 9999 and x match no
        // row and are lost on OK, and the rest is listed in row order.
        QTest::newRow("the box's codes start selected")
            << QStringLiteral(" 5949, 01102,9999,x") << QStringList{"ok"} << QStringLiteral("1102,5949");
        QTest::newRow("Ctrl+click adds to the box's codes")
            << QStringLiteral("5102") << QStringList{"ctrl:0", "ok"} << QStringLiteral("1102,5102");
        QTest::newRow("a click replaces the box's codes")
            << QStringLiteral("5102,7101") << QStringList{"click:0", "ok"} << QStringLiteral("1102");
        QTest::newRow("Esc leaves the box") << before << QStringList{"click:1", "esc"} << before;
        QTest::newRow("Sair leaves the box") << before << QStringList{"all", "sair"} << before;
    }

    void picks()
    {
        QFETCH(QString, boxBefore);
        QFETCH(QStringList, steps);
        QFETCH(QString, boxAfter);
        m_box->setText(boxBefore);
        bool closed = false;
        QPointer<Form> shown;
        Form::setModalDriver([&](Form *form) {
            shown = form;
            for (const QString &s : steps)
                step(dialogOf(form), s);
            // Read after the last step while the driver still runs, so it tells whether that step
            // itself closed the form.
            closed = !form->isVisible();
        });
        karvo::pickCFOPs(m_caller.get(), m_box);
        // The driver refers to this function's locals, so it must not outlive them.
        Form::setModalDriver({});
        QVERIFY(closed);   // by the user's last step, not by the driver's end
        QCOMPARE(m_box->text(), boxAfter);
        QVERIFY(m_fx->errors.isEmpty());
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestConsultaCFOPs)
#include "tst_consultacfops.moc"
