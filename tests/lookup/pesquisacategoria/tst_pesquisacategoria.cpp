// The category picker driven as a user would (check-box clicks, Space, the
// tool-bar buttons, Esc) through the registers' helper, over a small host
// database.

#include "lookup/pesquisacategoria/pesquisacategoria.h"

#include "lookup/lookupfixture.h"
#include "lookup/pickerdriving.h"
#include "platform/app/modalresult.h"
#include "platform/db/query.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using karvo::Form;

namespace {

// Entry-note categories: 1234 is shown cut to three digits but returned whole.
const QStringList kEntryRows = {QStringLiteral("003 - Compra para revenda"), QStringLiteral("005 - Bonificação"),
                                QStringLiteral("007 - Devolução de venda"), QStringLiteral("012 - Transferência"),
                                QStringLiteral("123 - Categoria longa")};
// The numbers are padded to three digits, so 1 shows as 001, and sorted; the rows are inserted the
// other way round.
const QStringList kOrderRows = {QStringLiteral("001 - Venda balcão"), QStringLiteral("025 - Remessa")};

} // namespace

// Tests install a modal driver, call pickCategories with a memo and a category kind, and compare
// the memo's text afterwards. The driver works on the open dialog through its grid and buttons.
// One test creates the dialog itself, to see its result code and its Sequenciais text, which the
// helper keeps to itself.
class TestPesquisaCategoria : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<lookuptest::LookupFixture> m_fx;
    std::unique_ptr<Form> m_caller;
    // A child of m_caller, deleted together with it.
    QPlainTextEdit *m_memo = nullptr;

    // Stops the run if some other form was opened, since the steps would then work on the wrong
    // widgets.
    static TF_PesquisaCategoria *dialogOf(Form *form)
    {
        auto *dialog = qobject_cast<TF_PesquisaCategoria *>(form);
        if (!dialog)
            qFatal("not the category picker");
        return dialog;
    }

    // One user step in the open dialog: "check:N" clicks the check box of row
    // N, "name:N" clicks its name, "space:N" makes row N current and presses
    // Space, "spacekey" presses Space where the grid stands, "all" clicks
    // "Se&lecionar Todos", "ok" "&Ok", "sair" "&Sair", "esc" presses Esc,
    // "enter" presses Enter in the grid.
    static void step(TF_PesquisaCategoria *dialog, const QString &action)
    {
        QTableView *grid = dialog->cxGrid1DBTableView1;
        const QString verb = action.section(QLatin1Char(':'), 0, 0);
        const int row = action.section(QLatin1Char(':'), 1, 1).toInt();
        if (verb == QLatin1String("check")) {
            // Column 0 holds the check box and column 1 the text, so "check" and "name" on one row
            // are different clicks.
            pickertest::clickCheckBox(grid, row, 0);
        } else if (verb == QLatin1String("name")) {
            pickertest::clickCell(grid, row, 1);
        } else if (verb == QLatin1String("spacekey")) {
            // Leaves the current row as the last click set it, which is what the "Space after a
            // click" rows depend on.
            dialog->setActiveControl(grid);
            QTest::keyClick(grid, Qt::Key_Space);
        } else if (verb == QLatin1String("space")) {
            dialog->setActiveControl(grid);
            // Sets the current row without a click, so the toggle comes from the key alone.
            grid->setCurrentIndex(grid->model()->index(row, 0));
            QTest::keyClick(grid, Qt::Key_Space);
        } else if (!pickertest::pickerStep(dialog, grid, dialog->SpeedButton1, dialog->SpeedButton2, dialog->B_Sair,
                                           verb)) {
            qFatal("unknown step %s", qPrintable(action));
        }
    }

    // Picks through the registers' helper, running `steps` in the dialog.
    void pick(double categoria, const QStringList &steps)
    {
        // Holds `steps` by reference. That is enough because the driver is removed again before
        // this method returns.
        Form::setModalDriver([&](Form *form) {
            for (const QString &s : steps)
                step(dialogOf(form), s);
        });
        karvo::pickCategories(m_caller.get(), m_memo, categoria);
        Form::setModalDriver({});
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<lookuptest::LookupFixture>();
        // Inserted out of order. The picker sorts by number, so rows 0 to 4 are 3, 5, 7, 12 and
        // 1234, and the row numbers in the steps below count on this.
        m_fx->host.exec(QStringLiteral("INSERT INTO KARVO_MAT.CATEGORIA_NOTA_ENTRADA (SEQUENCIAL_CATEGORIA_ENTRADA, DESCRICAO) "
                                  "SELECT 12, 'Transferência' FROM DUAL UNION ALL SELECT 3, 'Compra para revenda' FROM DUAL "
                                  "UNION ALL SELECT 1234, 'Categoria longa' FROM DUAL UNION ALL SELECT 7, 'Devolução de venda' "
                                  "FROM DUAL UNION ALL SELECT 5, 'Bonificação' FROM DUAL"));
        m_fx->host.exec(QStringLiteral("INSERT INTO KARVO_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO, DESCRICAO) "
                                  "SELECT 25, 'Remessa' FROM DUAL UNION ALL SELECT 1, 'Venda balcão' FROM DUAL"));
        m_caller.reset(new Form);
        m_memo = new QPlainTextEdit(m_caller.get());
    }

    // Each data row starts with no recorded errors and an empty memo, so the order of the rows
    // doesn't matter.
    void init()
    {
        m_fx->errors.clear();
        m_memo->clear();
    }

    // The caller and its memo go before the fixture, which holds the database and the exception
    // handler.
    void cleanupTestCase()
    {
        Form::setModalDriver({});
        m_caller.reset();
        m_fx.reset();
    }

    // Kind 0 lists the entry-note categories and kind 1 the sales-order ones, each from its own
    // table.
    void listPerKind_data()
    {
        QTest::addColumn<double>("categoria");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("0: entry-note categories") << 0.0 << kEntryRows;
        QTest::newRow("1: sales-order categories") << 1.0 << kOrderRows;
    }

    void listPerKind()
    {
        QFETCH(double, categoria);
        QFETCH(QStringList, rows);
        QStringList shown, titles;
        QString caption;
        // Stays at -1 if the driver never runs, so the comparison with 0 can't pass by accident.
        int checked = -1;
        Form::setModalDriver([&](Form *form) {
            TF_PesquisaCategoria *dialog = dialogOf(form);
            caption = dialog->windowTitle();
            const QAbstractItemModel *model = dialog->cxGrid1DBTableView1->model();
            // Reads the texts from the model, not from the screen, so column widths play no part.
            shown = pickertest::columnTexts(model, 1);
            titles << model->headerData(0, Qt::Horizontal).toString() << model->headerData(1, Qt::Horizontal).toString();
            checked = 0;
            for (int r = 0; r < model->rowCount(); ++r)
                checked += model->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
            // The driver has to close the dialog itself; Esc does so without touching the memo.
            step(dialog, QStringLiteral("esc"));
        });
        karvo::pickCategories(m_caller.get(), m_memo, categoria);
        QCOMPARE(caption, QStringLiteral("Pesquisa Categoria"));
        QCOMPARE(shown, rows);
        QCOMPARE(titles, (QStringList{QString(), QStringLiteral("Categoria")}));
        QCOMPARE(checked, 0);
        QVERIFY(m_fx->errors.isEmpty());
    }

    void onePick_data()
    {
        QTest::addColumn<double>("categoria");
        QTest::addColumn<QString>("memoBefore");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("memoAfter");
        const QString none;
        // Row 3 is 12 and row 0 is 3. Checked in that order they still come back as "3, 12", in
        // row order.
        QTest::newRow("two check boxes into an empty memo")
            << 0.0 << none << QStringList{"check:3", "check:0", "ok"} << QStringLiteral("3, 12");
        // The list shows this row as 123, so the result must come from the stored number and not
        // from the shown text.
        QTest::newRow("the long number is returned whole")
            << 0.0 << none << QStringList{"check:4", "ok"} << QStringLiteral("1234");
        // Row 1 goes on, row 2 goes on and row 1 goes off again, which leaves row 2, number 7.
        QTest::newRow("Space checks, Space again unchecks")
            << 0.0 << none << QStringList{"space:1", "space:2", "space:1", "ok"} << QStringLiteral("7");
        // Clicking a name only makes the row current. The first Space checks row 2, and the two on
        // row 0 cancel out.
        QTest::newRow("Space after a click on a name toggles that row")
            << 0.0 << none << QStringList{"name:2", "spacekey", "name:0", "spacekey", "spacekey", "ok"}
            << QStringLiteral("7");
        // The click checks row 1 and makes it current, so Space unchecks it. Only row 3, number
        // 12, is left.
        QTest::newRow("Space after a click on a box toggles that row")
            << 0.0 << none << QStringList{"check:1", "spacekey", "check:3", "ok"} << QStringLiteral("12");
        // "Select all" sets every mark and doesn't invert: row 1, checked beforehand, stays
        // checked. Unchecking row 2 then takes out 7.
        QTest::newRow("select all, then one unchecked")
            << 0.0 << none << QStringList{"check:1", "all", "check:2", "ok"} << QStringLiteral("3, 5, 12, 1234");
        QTest::newRow("sales orders")
            << 1.0 << none << QStringList{"check:1", "ok"} << QStringLiteral("25");
        // Outer blanks and the line break are removed before ", 7" is added; the text between them
        // stays as typed.
        QTest::newRow("memo text trimmed, then the list")
            << 0.0 << QStringLiteral("  40, 41 \n") << QStringList{"check:2", "ok"} << QStringLiteral("40, 41, 7");
        // After trimming nothing is left, so the pick comes without a leading comma.
        QTest::newRow("a memo of blanks counts as empty")
            << 0.0 << QStringLiteral(" \n ") << QStringList{"check:2", "ok"} << QStringLiteral("7");
        QTest::newRow("Enter in the grid neither confirms nor closes")
            << 0.0 << none << QStringList{"check:0", "enter", "ok"} << QStringLiteral("3");
        // An empty pick is not written back, so OK can't wipe a memo that already has text.
        QTest::newRow("OK with nothing checked leaves the memo")
            << 0.0 << QStringLiteral("40") << QStringList{"ok"} << QStringLiteral("40");
        QTest::newRow("OK with nothing checked leaves an empty memo empty")
            << 0.0 << none << QStringList{"ok"} << none;
        QTest::newRow("Esc after checking changes nothing")
            << 0.0 << QStringLiteral("40") << QStringList{"check:0", "esc"} << QStringLiteral("40");
        // Everything is checked when the dialog closes, so an unchanged memo shows that the way of
        // closing decides and not the marks.
        QTest::newRow("Sair after checking changes nothing")
            << 0.0 << none << QStringList{"all", "sair"} << none;
    }

    void onePick()
    {
        QFETCH(double, categoria);
        QFETCH(QString, memoBefore);
        QFETCH(QStringList, steps);
        QFETCH(QString, memoAfter);
        // Replaces the empty text that init() left, so the picker meets exactly the text of this
        // data row.
        m_memo->setPlainText(memoBefore);
        pick(categoria, steps);
        QCOMPARE(m_memo->toPlainText(), memoAfter);
        QVERIFY(m_fx->errors.isEmpty());
    }

    void picksAccumulate()
    {
        QPointer<Form> shown;
        int checkedAtStart = -1;
        pick(0, {"check:0", "check:1", "ok"});
        QCOMPARE(m_memo->toPlainText(), QStringLiteral("3, 5"));
        // A later pick is appended to the memo: "3, 5" and 7 make "3, 5, 7".
        pick(0, {"check:2", "ok"});
        QCOMPARE(m_memo->toPlainText(), QStringLiteral("3, 5, 7"));
        // A new showing starts with nothing checked; a repeated pick is listed again.
        Form::setModalDriver([&](Form *form) {
            shown = form;
            TF_PesquisaCategoria *dialog = dialogOf(form);
            checkedAtStart = 0;
            for (int r = 0; r < dialog->DS_Categoria->rowCount(); ++r)
                checkedAtStart += dialog->isChecked(r) ? 1 : 0;
            // Number 3 is in the memo already. It is picked again to show that duplicates are not
            // filtered, which gives "3, 5, 7, 3".
            step(dialog, QStringLiteral("check:0"));
            step(dialog, QStringLiteral("ok"));
        });
        karvo::pickCategories(m_caller.get(), m_memo, 0);
        QCOMPARE(checkedAtStart, 0);
        QCOMPARE(m_memo->toPlainText(), QStringLiteral("3, 5, 7, 3"));
        // The dialog belonged to the caller for one use and is released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown.isNull());
        // The check marks never reached the database.
        QCOMPARE(m_fx->host.value(QStringLiteral("SELECT COUNT(*) FROM KARVO_MAT.CATEGORIA_NOTA_ENTRADA")).toInt(), 5);
    }

    // Covers OK with no rows at all, first on the dialog itself and then through the helper.
    void okOnEmptyList()
    {
        m_fx->host.exec(QStringLiteral("DELETE FROM KARVO_VEN.CATEGORIA_PEDIDO"));
        auto *dialog = Form::create<TF_PesquisaCategoria>();
        dialog->categoria = 1;
        // A leftover value that OK must clear even though no row is there to be listed.
        dialog->Sequenciais = QStringLiteral("stale");
        int rows = -1;
        Form::setModalDriver([&](Form *) {
            rows = dialog->DS_Categoria->rowCount();
            // Selecting all in an empty list must do no harm and raise no error.
            step(dialog, QStringLiteral("all"));
            step(dialog, QStringLiteral("ok"));
        });
        const int result = dialog->showModal();
        QCOMPARE(rows, 0);
        // OK closes with mrOk even when nothing was picked, so a caller has to look at the text as
        // well as the result.
        QCOMPARE(result, int(karvo::mrOk));
        QVERIFY(dialog->Sequenciais.isEmpty());
        // Created here without the helper, so it has to be released here.
        dialog->free();

        m_memo->setPlainText(QStringLiteral("3"));
        // The helper gets the same empty result and must leave the "3" alone.
        pick(1, {"ok"});
        QCOMPARE(m_memo->toPlainText(), QStringLiteral("3"));
        // Puts the two categories back, because the fixture's database is shared by the whole
        // class.
        m_fx->host.exec(QStringLiteral("INSERT INTO KARVO_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO, DESCRICAO) "
                                  "SELECT 25, 'Remessa' FROM DUAL UNION ALL SELECT 1, 'Venda balcão' FROM DUAL"));
        QVERIFY(m_fx->errors.isEmpty());
    }

    void databaseErrorReachesTheHandler()
    {
        // The table goes away under the picker.
        m_fx->execRaw({QStringLiteral("ALTER TABLE \"KARVO_VEN.CATEGORIA_PEDIDO\" RENAME TO CATEGORIA_FORA")});
        bool shown = false;
        // Does nothing with the form; it only records that the dialog came up.
        Form::setModalDriver([&](Form *) { shown = true; });
        m_memo->setPlainText(QStringLiteral("3"));
        karvo::pickCategories(m_caller.get(), m_memo, 1);
        Form::setModalDriver({});
        // Renamed back before the checks, since a failed check returns at once and would leave the
        // table missing.
        m_fx->execRaw({QStringLiteral("ALTER TABLE CATEGORIA_FORA RENAME TO \"KARVO_VEN.CATEGORIA_PEDIDO\"")});
        // Exactly one: the failed query must be reported, and not a second time by a later step of
        // the same showing.
        QCOMPARE(m_fx->errors.size(), 1);
        // The code Oracle gives for a table or view that does not exist; the embedded database has
        // to report it the same way.
        QVERIFY2(m_fx->errors.first().contains(QStringLiteral("ORA-00942")), qPrintable(m_fx->errors.first()));
        // The error doesn't keep the dialog from opening, and the memo must come through
        // unchanged.
        QVERIFY(shown);
        QCOMPARE(m_memo->toPlainText(), QStringLiteral("3"));
    }
};

// Creates the QApplication that the form, grid and memo need.
QTEST_MAIN(TestPesquisaCategoria)
#include "tst_pesquisacategoria.moc"
