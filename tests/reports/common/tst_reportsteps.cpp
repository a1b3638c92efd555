// The run steps shared by the report windows, driven through a small report
// window on a host database: the parameter checks with their messages and
// focus, the staging of the companies under key 1, the company and nature
// searches, the printer dialog, the rows CSV and the company logo.

#include "reportfixture.h"

#include "common/filesizelimit.h"
#include "common/formtest.h"
#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "frame/printform/printform5.h"
#include "platform/db/query.h"
#include "platform/report/elements.h"
#include "platform/report/report.h"
#include "reports/common/reportsteps.h"
#include "reports/common/rowscsv.h"

#include <QBuffer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <optional>

using karvo::Form;
namespace steps = karvo::reports;

// A report window with the shared parameter controls and one run handler that
// stops after the printer dialog.
class TF_StepsWindow : public TF_Print_Form5 {
    Q_OBJECT
public:
    // Handlers are bound by slot name in string properties, so renaming a slot without its string
    // still compiles. The object names matter too: the tests compare them for the focused control
    // and for the sender in the log.
    TF_StepsWindow()
    {
        auto *layout = new QVBoxLayout(this);
        // addWidget gives the control to the window the layout sits on, so the plain `new` calls
        // below need no delete.
        const auto add = [&](QWidget *w, const char *name) {
            w->setObjectName(QLatin1String(name));
            layout->addWidget(w);
        };
        add(MemoEmpresa = new QPlainTextEdit, "MemoEmpresa");
        MemoEmpresa->setProperty("OnKeyDown", QStringLiteral("MemoEmpresaKeyDown"));
        add(b_empresa = new QToolButton, "b_empresa");
        // With Qt::NoFocus a click leaves the focus where it was, and companySearch() expects it
        // still in the memo after both searches.
        b_empresa->setFocusPolicy(Qt::NoFocus);
        b_empresa->setProperty("OnClick", QStringLiteral("b_empresaClick"));
        add(AdrockDateTimeEdit1 = new TcxDateEdit, "AdrockDateTimeEdit1");
        add(AdrockDateTimeEdit2 = new TcxDateEdit, "AdrockDateTimeEdit2");
        add(Edit_Folha_Inicial = new TNumEdit, "Edit_Folha_Inicial");
        Edit_Folha_Inicial->setDecimals(0);
        add(Edit_Natureza = new TNumEdit, "Edit_Natureza");
        // Three decimals leave room for sub-level codes such as 5102.1, which natureLabel() types
        // in.
        Edit_Natureza->setDecimals(3);
        Edit_Natureza->setProperty("OnExit", QStringLiteral("Edit_NaturezaExit"));
        Edit_Natureza->setProperty("OnKeyDown", QStringLiteral("Edit_NaturezaKeyDown"));
        add(b_natureza = new QToolButton, "b_natureza");
        // The button must not take the focus: leaving Edit_Natureza runs its exit handler, which
        // would add an entry to the log that natureSearch() compares whole.
        b_natureza->setFocusPolicy(Qt::NoFocus);
        b_natureza->setProperty("OnClick", QStringLiteral("b_naturezaClick"));
        add(lbNatureza = new QLabel, "lbNatureza");
        // Both buttons share one handler and the sender tells them apart: confirmPrinter lets
        // B_Visualiza through without a question, while B_Imprime brings up the printer dialog
        // unless the window is in batch mode.
        setProperty("B_Visualiza.OnClick", QStringLiteral("Run"));
        setProperty("B_Imprime.OnClick", QStringLiteral("Run"));
        setProperty("OnShow", QStringLiteral("FormShow"));

        Q_Empresa = new karvo::Query(QStringLiteral("Data_Base"), this);
        // StageCompanyList looks the memo's codes up through this query and leaves it open on the
        // last one, which checks() reads back as codigo_empresa.
        Q_Empresa->setSql(karvo::bystate::designSql(QStringLiteral("entrada_q_empresa")));
    }

    QPlainTextEdit *MemoEmpresa;
    QToolButton *b_empresa;
    TcxDateEdit *AdrockDateTimeEdit1;
    TcxDateEdit *AdrockDateTimeEdit2;
    TNumEdit *Edit_Folha_Inicial;
    TNumEdit *Edit_Natureza;
    QToolButton *b_natureza;
    QLabel *lbNatureza;
    karvo::Query *Q_Empresa;

    // Passed on to the company search, which puts it behind the `select` of its SQL; empty by
    // default, for a search without a comment.
    QString searchComment;
    // Read by both the search and the exit handler, so the list offered and the label shown belong
    // to the same register. Set it before either of them runs.
    steps::Register natureRegister = steps::Register::Entries;
    // What the handlers did, in order: "exit:" plus the sender's name, then "output" or
    // "cancelled". Tests compare the whole list, so a handler run once too often fails them as
    // well.
    QStringList log;

public Q_SLOTS:
    // Runs when the window is shown, so a window from window() already holds the current company
    // in its memo before a test touches it.
    void FormShow(QObject *Sender)
    {
        TF_Print_Form5::FormShow(Sender);
        steps::appendCurrentCompany(MemoEmpresa);
    }
    void b_empresaClick(QObject *) { steps::searchCompany(this, MemoEmpresa, searchComment); }
    void MemoEmpresaKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
    {
        steps::memoEmpresaKeyDown(this, b_empresa, Key);
    }
    void b_naturezaClick(QObject *) { steps::searchNature(this, Edit_Natureza, b_natureza, natureRegister); }
    void Edit_NaturezaKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
    {
        steps::naturezaKeyDown(this, b_natureza, Key);
    }
    // The sender goes in the log because the handler has two callers: the box itself when the
    // focus leaves it, and the nature search, which runs it with b_natureza as sender.
    void Edit_NaturezaExit(QObject *Sender)
    {
        log << QStringLiteral("exit:") + Sender->objectName();
        steps::naturezaExit(Edit_Natureza, lbNatureza, natureRegister);
    }
    // No result is tested between the steps, so a failed check has to leave by an exception. An
    // empty log therefore means the run stopped before the printer step.
    void Run(QObject *Sender)
    {
        // Comes before the staging so that a bad period or page leaves the companies of the
        // previous run in place; the cases in checks_data() that expect 123 rely on this order.
        steps::ValidatePeriodAndPage(this, AdrockDateTimeEdit1, AdrockDateTimeEdit2, Edit_Folha_Inicial);
        steps::StageCompanyList(this, MemoEmpresa, Q_Empresa);
        log << (steps::confirmPrinter(this, Sender) ? QStringLiteral("output") : QStringLiteral("cancelled"));
    }
};

// The database lives for the whole run while the window lasts for one test or data row. Rows
// changed by one test are seen by the next, so a test sets up the rows it depends on itself.
class TestReportSteps : public QObject {
    Q_OBJECT

    std::unique_ptr<reporttest::ReportFixture> m_fx;
    // Becomes null by itself when the window is deleted, which is how window() knows that it has
    // to build a new one.
    QPointer<TF_StepsWindow> m_window;

    // Builds the window on first use in a test and returns the same one until cleanup() deletes
    // it. It is shown active because the tests depend on focus changes and key presses.
    TF_StepsWindow *window()
    {
        if (!m_window) {
            m_window = Form::create<TF_StepsWindow>();
            formtest::showActive(m_window);
        }
        return m_window;
    }

    // Enters one set of parameters, replacing the company that FormShow put in the memo. The log,
    // messages and errors are cleared last, so nothing caused by creating the window or filling
    // the controls counts as a result of the run.
    void fill(const QString &from, const QString &to, double folha, const QString &memo)
    {
        TF_StepsWindow *w = window();
        w->AdrockDateTimeEdit1->setText(from);
        w->AdrockDateTimeEdit2->setText(to);
        w->Edit_Folha_Inicial->setValue(folha);
        w->MemoEmpresa->setPlainText(memo);
        w->log.clear();
        reporttest::ReportFixture::takeMessages();
        m_fx->errors.clear();
    }

    // Picks the row whose column `column` reads `value` in the search dialog.
    static Form::ModalDriver pick(const QString &column, const QString &value, QString *sql = nullptr)
    {
        // Captures by copy because the driver runs after pick() has returned. `sql` is copied as a
        // pointer, so the string behind it must live until the dialog has been answered.
        return [=](Form *form) {
            auto *dialog = qobject_cast<TF_PesquisaGlobal5 *>(form);
            QVERIFY(dialog);
            if (sql)
                *sql = dialog->Query->sqlText();
            karvo::Query *q = dialog->Query;
            // Leaves the dialog's query on the matching row, which is the one B_OK then takes.
            // Running off the end means that no row matched, and the check below reports the value
            // looked for.
            for (q->first(); !q->eof(); q->next())
                if (q->fieldByName(column).asString() == value)
                    break;
            QVERIFY2(!q->eof(), qPrintable(value));
            dialog->clickControl(QStringLiteral("B_OK"));
        };
    }

private Q_SLOTS:
    void initTestCase() { m_fx = std::make_unique<reporttest::ReportFixture>(); }

    // The driver goes first: it may hold a pointer to a local string of the test that just ended,
    // and no later dialog may reach it. Deleting the window then clears m_window.
    void cleanup()
    {
        Form::setModalDriver({});
        delete m_window.data();
    }

    void cleanupTestCase() { m_fx.reset(); }

    void checks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("folha");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("message");   // empty: the run reaches its output
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("staged");

        const QString invalid = QStringLiteral("Período inicial e/ou final inválido");
        // checks() stages 123 before the run, and no memo below contains it. Finding it afterwards
        // shows that the run stopped before clearing the list; an empty list shows that it was
        // cleared and nothing was added.
        const QStringList before{QStringLiteral("123")};   // staged by an earlier run
        QTest::newRow("empty first date") << "" << "31/01/2025" << 2.0 << "1" << invalid << "AdrockDateTimeEdit1" << before;
        // The fault is in the last date, yet the focus is expected on the first: the message
        // covers the period as a whole.
        QTest::newRow("half-typed last date")
            << "01/01/2025" << "31/01/20" << 2.0 << "1" << invalid << "AdrockDateTimeEdit1" << before;
        QTest::newRow("impossible day") << "31/02/2025" << "31/03/2025" << 2.0 << "1" << invalid << "AdrockDateTimeEdit1" << before;
        QTest::newRow("last day before first")
            << "02/01/2025" << "01/01/2025" << 2.0 << "1" << "Período inicial não pode ser maior que o final"
            << "AdrockDateTimeEdit1" << before;
        // Page 1 itself is refused, so 2, used in the other cases, is the lowest whole page
        // accepted.
        QTest::newRow("first page 1") << "01/01/2025" << "31/01/2025" << 1.0 << "1"
                                      << "Folha inicial deve ser maior que 1 !" << "Edit_Folha_Inicial" << before;
        QTest::newRow("empty memo") << "01/01/2025" << "31/01/2025" << 2.0 << ""
                                    << "É necessário informar a empresa!" << "MemoEmpresa" << before;
        // Nothing is left staged, not even 123: the old list is deleted before the first company
        // is looked up.
        QTest::newRow("unknown company") << "01/01/2025" << "31/01/2025" << 2.0 << "99"
                                         << "Empresa (99) não cadastrada!" << "MemoEmpresa" << QStringList{};
        // The message quotes the line as typed, blank included. The lookup reads it as a number,
        // as the " 7" case further down shows, so it is the missing permission and not the blank
        // that fails here.
        QTest::newRow("company not permitted, typed with a blank")
            << "01/01/2025" << "31/01/2025" << 2.0 << " 4" << "Empresa ( 4) não cadastrada!" << "MemoEmpresa"
            << QStringList{};
        // The lines are taken in order and staging stops at the first failure: 1 is in, 99 raises
        // the message and 2 is not reached.
        QTest::newRow("second line fails, first stays staged")
            << "01/01/2025" << "31/01/2025" << 2.0 << "1\n99\n2" << "Empresa (99) não cadastrada!" << "MemoEmpresa"
            << QStringList{"1"};
        // Also the lower edge of the period check: a first date equal to the last one passes.
        QTest::newRow("first page 2, one day, blank lines skipped")
            << "15/01/2025" << "15/01/2025" << 2.0 << "1\n\n   \n7\n" << "" << "" << QStringList{"1", "7"};
        QTest::newRow("blank and 7 looked up as typed")
            << "01/01/2025" << "31/01/2025" << 2.0 << " 7" << "" << "" << QStringList{"7"};
        // Counts as empty before the list is cleared, hence 123 is still there, unlike with an
        // unknown company.
        QTest::newRow("memo of blank lines is an empty memo")
            << "01/01/2025" << "31/01/2025" << 2.0 << "\n  \n" << "É necessário informar a empresa!" << "MemoEmpresa"
            << before;
    }

    void checks()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, folha);
        QFETCH(QString, memo);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QStringList, staged);

        // Puts key 1 into a known state, since earlier rows and tests leave their own companies
        // behind.
        m_fx->exec(QStringLiteral("DELETE FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1"));
        m_fx->exec(QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 123)"));
        fill(from, to, folha, memo);
        TF_StepsWindow *w = window();
        w->B_Visualiza->click();

        const QList<karvo::MessageRecord> shown = karvo::MessageService::log();
        QCOMPARE(m_fx->errors, QStringList{});   // the checks end silently
        if (message.isEmpty()) {
            QCOMPARE(shown.size(), 0);
            QCOMPARE(w->log, QStringList{"output"});
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, message);
            QCOMPARE(shown[0].type, karvo::MsgType::Error);
            QCOMPARE(shown[0].buttons, karvo::ButtonsOK);
            QVERIFY(w->activeControl());
            QCOMPARE(w->activeControl()->objectName(), focus);
            QCOMPARE(w->log, QStringList{});
            QCOMPARE(w->MemoEmpresa->toPlainText(), memo);   // entries unchanged
        }
        QCOMPARE(m_fx->staged(), staged);
        // Besides picking the successful runs, this keeps staged.last() from being called on an
        // empty list.
        if (message.isEmpty() && !staged.isEmpty()) {
            // Q_Empresa stays on the last company looked up.
            QVERIFY(w->Q_Empresa->isActive());
            QCOMPARE(w->Q_Empresa->fieldByName("codigo_empresa").asString(), staged.last());
        }
        reporttest::ReportFixture::takeMessages();
    }

    void unreadableLineGoesToTheExceptionHandler()
    {
        fill(QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"), 2, QStringLiteral("1\nabc"));
        window()->B_Visualiza->click();
        // The host refuses the text with ORA-01722: the error reaches the
        // exception handler, no message box, no output.
        QCOMPARE(m_fx->errors.size(), 1);
        QVERIFY(reporttest::ReportFixture::takeMessages().isEmpty());
        QCOMPARE(window()->log, QStringList{});
        // What was staged before the failing line is not taken back: 1 stays although "abc" ended
        // the run.
        QCOMPARE(m_fx->staged(), QStringList{"1"});
    }

    void printerDialog_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("cancelled") << false << QStringList{"cancelled"};
        QTest::newRow("batch asks nothing") << true << QStringList{"output"};
    }

    void printerDialog()
    {
        QFETCH(bool, batch);
        QFETCH(QStringList, log);
        fill(QStringLiteral("01/01/2025"), QStringLiteral("31/01/2025"), 2, QStringLiteral("2"));
        TF_StepsWindow *w = window();
        // A PDF path makes the run a batch one. The folder need not exist, because Run stops after
        // the printer step and writes no output.
        if (batch)
            w->batchOutput.pdfPath = QStringLiteral("/nonexistent/out.pdf");
        bool asked = false;
        // The timer may outlive this function (in batch mode nothing waits for
        // it): its context goes with the function, and the timer with it.
        QObject scope;
        // The click below blocks inside the dialog's own event loop, so the answer has to be
        // queued beforehand; a zero timer fires as soon as that loop runs.
        QTimer::singleShot(0, &scope, [&] {
            // Rejects just this window's printer dialog. If something else is modal, `asked` stays
            // false and the test fails instead of closing the wrong window.
            if (QWidget *modal = QApplication::activeModalWidget(); modal == static_cast<QWidget *>(w->PrintDialog1())) {
                asked = true;
                w->PrintDialog1()->reject();
            }
        });
        w->B_Imprime->click();
        if (!batch)
            QTRY_VERIFY(asked);
        QCOMPARE(w->log, log);
        // The companies are staged before the dialog.
        QCOMPARE(m_fx->staged(), QStringList{"2"});
    }

    // Does not use window(), which shows the form at once: the memo must hold a company before
    // FormShow runs, to prove that the current one goes on a line of its own below it.
    void formShowAppendsTheCurrentCompany()
    {
        auto *w = Form::create<TF_StepsWindow>();
        // Hands the window to cleanup(), which deletes it even when a comparison below fails.
        m_window = w;
        w->MemoEmpresa->setPlainText(QStringLiteral("1"));
        w->show();
        QCOMPARE(w->MemoEmpresa->toPlainText(), QStringLiteral("1\n7"));
    }

    // The blanks are part of the expected text: with a comment there are two after `select` and
    // one before the star, without one just a single blank.
    void companySearch_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("head");
        QTest::newRow("no comment") << "" << "select * from(";
        QTest::newRow("entries register") << "/*PRG #2127*/" << "select  /*PRG #2127*/ * from(";
        QTest::newRow("exits register") << "/*PRG# 2128*/" << "select  /*PRG# 2128*/ * from(";
    }

    void companySearch()
    {
        QFETCH(QString, comment);
        QFETCH(QString, head);
        TF_StepsWindow *w = window();   // FormShow put 7 in the memo
        w->searchComment = comment;
        QString sql;
        Form::setModalDriver(pick(QStringLiteral("Empresa"), QStringLiteral("123"), &sql));
        // F3 in the memo is a click on b_empresa; the repeated code is appended too.
        w->setActiveControl(w->MemoEmpresa);
        QTest::keyClick(w->MemoEmpresa, Qt::Key_F3);
        // This driver gets no string to fill, so `sql` keeps the text of the first search for the
        // check below.
        Form::setModalDriver(pick(QStringLiteral("Empresa"), QStringLiteral("7")));
        w->clickControl(w->b_empresa);
        QCOMPARE(w->MemoEmpresa->toPlainText(), QStringLiteral("7\n123\n7"));
        QVERIFY2(sql.contains(head), qPrintable(sql));
        QCOMPARE(w->activeControl(), static_cast<QWidget *>(w->MemoEmpresa));

        // The columns and the formatted name of a three-digit code.
        karvo::Query q(QStringLiteral("Data_Base"));
        q.setSqlText(steps::companySearchSql(comment));
        q.open();
        QCOMPARE(q.fieldNames(), (QStringList{"Empresa", "Razão Social", "UF"}));
        QStringList names;
        for (q.first(); !q.eof(); q.next())
            names << q.fieldByName("Razão Social").asString();
        // Sorted here so that the comparison does not hang on the order of the query's rows. The
        // blank sorts before '#', which puts 123 last.
        names.sort();
        // Companies 3 and 4 are absent because they are not permitted. Oracle's TO_CHAR fills the
        // width with '#' when a number has more digits than its mask, which is how 123 turns into
        // ### while 1 reads 01.
        QCOMPARE(names, (QStringList{"( 01) Alfa Cereais", "( 02) Beta Insumos", "( 07) Casa da Ação", "(###) Centena"}));

        // A cancelled search leaves the memo alone.
        Form::setModalDriver([](Form *form) { form->clickControl(QStringLiteral("B_Cancela")); });
        w->clickControl(w->b_empresa);
        QCOMPARE(w->MemoEmpresa->toPlainText(), QStringLiteral("7\n123\n7"));
        QCOMPARE(m_fx->errors, QStringList{});
    }

    void enterInTheMemoStartsANewLine()
    {
        TF_StepsWindow *w = window();
        w->MemoEmpresa->setPlainText(QStringLiteral("1"));
        w->setActiveControl(w->MemoEmpresa);
        // setPlainText leaves the cursor at the start, where Return would put the new line above
        // the 1 and not below it.
        w->MemoEmpresa->moveCursor(QTextCursor::End);
        QTest::keyClick(w->MemoEmpresa, Qt::Key_Return);
        QTest::keyClicks(w->MemoEmpresa, QStringLiteral("2"));
        QCOMPARE(w->MemoEmpresa->toPlainText(), QStringLiteral("1\n2"));
        QCOMPARE(w->activeControl(), static_cast<QWidget *>(w->MemoEmpresa));
    }

    void natureLabel_data()
    {
        // The register travels through the data table as an int and is cast back in the test.
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("code");
        QTest::addColumn<QString>("label");
        // The two registers word "all" differently, with and without a blank before '>'; the label
        // must match to the character.
        QTest::newRow("entries, all") << int(steps::Register::Entries) << 0.0 << "< Todas >";
        QTest::newRow("exits, all") << int(steps::Register::Exits) << 0.0 << "< Todas>";
        QTest::newRow("entries, a nature") << int(steps::Register::Entries) << 5949.0 << "Isenta";
        QTest::newRow("exits, a sub-level") << int(steps::Register::Exits) << 5102.1 << "5102.1";
        QTest::newRow("no such nature") << int(steps::Register::Entries) << 4444.0 << "";
    }

    void natureLabel()
    {
        QFETCH(int, which);
        QFETCH(double, code);
        QFETCH(QString, label);
        TF_StepsWindow *w = window();
        w->natureRegister = steps::Register(which);
        // A marker no case expects: without it the "no such nature" case would also pass if the
        // handler left the label untouched.
        w->lbNatureza->setText(QStringLiteral("-"));
        w->Edit_Natureza->setValue(code);
        // The box needs the focus before it can lose it; setting the value alone does not count as
        // leaving it.
        w->setActiveControl(w->Edit_Natureza);
        w->setActiveControl(w->MemoEmpresa);   // leaving the box runs its exit handler
        QCOMPARE(w->lbNatureza->text(), label);
        QCOMPARE(m_fx->errors, QStringList{});
    }

    // The comments and the blanks around them differ between the registers, so the two heads
    // cannot be built from one pattern.
    void natureSearch_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("head");
        QTest::newRow("entries") << int(steps::Register::Entries) << "select /*PRG #2127*/ nome";
        QTest::newRow("exits") << int(steps::Register::Exits) << "select /*PRG# 2128*/  nome";
    }

    void natureSearch()
    {
        QFETCH(int, which);
        QFETCH(QString, head);
        TF_StepsWindow *w = window();
        w->natureRegister = steps::Register(which);
        QString sql;
        Form::setModalDriver(pick(QStringLiteral("Descrição"), QStringLiteral("Isenta"), &sql));
        w->setActiveControl(w->Edit_Natureza);
        // Cleared after the focus has moved into the box, so that the log holds just what the
        // search itself causes.
        w->log.clear();
        QTest::keyClick(w->Edit_Natureza, Qt::Key_F3);   // F3: the nature search
        QCOMPARE(w->Edit_Natureza->value(), 5949.0);
        QCOMPARE(w->lbNatureza->text(), QStringLiteral("Isenta"));
        QCOMPARE(w->log, QStringList{"exit:b_natureza"});   // run at once, the button as sender
        // The missing blank between "Código" and FROM is expected: the text is compared as the
        // search builds it.
        QVERIFY2(sql.contains(head + QStringLiteral(" \"Descrição\", Codigo_natureza_operacao \"Código\"FROM ")),
                 qPrintable(sql));
        QCOMPARE(m_fx->errors, QStringList{});
    }

    void csvCell_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("decimal") << QVariant(1234.5) << "1234.5";
        QTest::newRow("tenth") << QVariant(0.1) << "0.1";
        // Numbers are written in plain decimal notation whatever their size, so 1e6 gets its zeros
        // and 1.5e-7 becomes 0.00000015.
        QTest::newRow("million, no exponent") << QVariant(1e6) << "1000000";
        QTest::newRow("tiny, no exponent") << QVariant(1.5e-7) << "0.00000015";
        QTest::newRow("negative zero") << QVariant(-0.0) << "0";
        QTest::newRow("negative") << QVariant(-7.25) << "-7.25";
        QTest::newRow("integer") << QVariant(qint64(42)) << "42";
        QTest::newRow("null") << QVariant() << "";
        // A time of exactly midnight is dropped and the cell holds the date alone; any other time
        // is written out, as in the next case.
        QTest::newRow("midnight") << QVariant(QDateTime(QDate(2025, 1, 31), QTime(0, 0))) << "2025-01-31";
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2025, 1, 31), QTime(10, 20, 30)))
                                       << "2025-01-31 10:20:30";
        QTest::newRow("plain text") << QVariant("PR") << "PR";
        QTest::newRow("comma") << QVariant("Silva, Ltda") << "\"Silva, Ltda\"";
        // A cell with a quote is wrapped in quotes and its inner ones doubled: a "b" becomes "a
        // ""b""".
        QTest::newRow("quote") << QVariant("a \"b\"") << "\"a \"\"b\"\"\"";
        QTest::newRow("line break") << QVariant("a\nb") << "\"a\nb\"";
        // A leading blank is enough to have the cell quoted, although it holds no comma, quote or
        // line break.
        QTest::newRow("leading blank kept") << QVariant(" 1102") << "\" 1102\"";
    }

    void csvCell()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, cell);
        QCOMPARE(steps::csvCell(value), cell);
    }

    void csvNumbersReadBack()
    {
        // Awkward doubles: fractions that need many digits, then the smallest and largest positive
        // values. Without an exponent the last two become very long texts, which must still read
        // back as the number.
        for (double v : {1.0 / 3.0, 0.1 + 0.2, 123456789.123456, 5e-324, 1.7976931348623157e308}) {
            const QString text = steps::csvCell(v);
            QVERIFY2(!text.contains(u'e'), qPrintable(text));
            QCOMPARE(text.toDouble(), v);
        }
    }

    // The rows as CSV, or, when the disk fills part way (a file size limit
    // stands for it), a failure naming the file and the cause, the earlier
    // file left as it was and nothing beside it.
    void rowsCsvOfAQuery_data()
    {
        QTest::addColumn<int>("fileSizeLimit");   // -1: none
        QTest::addColumn<QString>("failure");
        QTest::newRow("written whole") << -1 << "";
        // The heading line alone takes 30 bytes, so a limit of 16 stops the writing inside it.
        QTest::newRow("the disk fills part way")
            << 16 << "Não foi possível gravar \"%1\": o arquivo passa do tamanho permitido.";
    }

    void rowsCsvOfAQuery()
    {
        QFETCH(int, fileSizeLimit);
        QFETCH(QString, failure);
        karvo::Query q(QStringLiteral("Data_Base"));
        q.setSqlText(QStringLiteral("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, UF FROM KARVO_FIS.EMPRESA "
                                    "WHERE CODIGO_EMPRESA IN (1, 3, 7) ORDER BY CODIGO_EMPRESA"));
        q.open();
        // Parks the query on its second row. The writer goes through all the rows and must put it
        // back, which the check of currentRow near the end confirms.
        q.setCurrentRow(1);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows.csv"));
        {
            // The block closes the file, so its contents are on disk before the writer replaces or
            // keeps them.
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }

        QString message;
        {
            // The limit ends with this block, before the file is read back, so it covers the
            // writing alone.
            std::optional<testfiles::FileSizeLimit> limited;
            if (fileSizeLimit >= 0)
                limited.emplace(fileSizeLimit);
            try {
                steps::writeRowsCsv(q, path);
            } catch (const karvo::Exception &e) {
                message = e.message();
            }
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (failure.isEmpty()) {
            QCOMPARE(message, QString());
            // Company 3 has no state, and its null becomes an empty cell after the comma, so the
            // line still has three columns.
            QCOMPARE(QString::fromUtf8(file.readAll()),
                     QStringLiteral("CODIGO_EMPRESA,RAZAO_SOCIAL,UF\n1,Alfa Cereais,PR\n3,Gama Sem Estado,\n"
                                    "7,Casa da Ação,RS\n"));
        } else {
            QCOMPARE(message, failure.arg(path));
            QCOMPARE(file.readAll(), QByteArray("earlier"));
        }
        // Hidden entries are listed too, so that a temporary file left under a dotted name would
        // show up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"rows.csv"});
        QCOMPARE(q.currentRow(), 1);
        // A missing folder is an error and is not created on the way.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, steps::writeRowsCsv(q, dir.filePath("missing/rows.csv")));
    }

    void companyLogo()
    {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");

        karvo::report::Report report;
        auto *band = report.ensureBand(karvo::report::BandType::PageHeader);
        auto *shown = band->add<karvo::report::Image>(QStringLiteral("ppImage1"));
        auto *hidden = band->add<karvo::report::Image>(QStringLiteral("ppImage2"));
        hidden->setVisible(false);
        // Changes company 7 in the database, so the lambda is called again at the end to put the
        // empty logo back.
        const auto setLogo = [&](const QVariant &logo) {
            m_fx->db.session().exec(QStringLiteral("UPDATE KARVO_FIS.EMPRESA SET LOGOTIPO = :l WHERE CODIGO_EMPRESA = 7"),
                                    {{"L", logo}});
        };

        // The current company (7) has no logo: the image stays empty and is
        // not tried again once the logo exists.
        setLogo(QVariant(QMetaType(QMetaType::QByteArray)));
        steps::loadCompanyLogo(shown);
        QVERIFY(shown->image().isNull());
        // Tag marks an image whose logo was already looked for, found or not. That is why the
        // second call below loads nothing although the logo is there by then.
        QCOMPARE(shown->property("Tag").toInt(), 1);
        setLogo(png);
        steps::loadCompanyLogo(shown);
        QVERIFY(shown->image().isNull());

        // A fresh image loads it once; a hidden one never.
        auto *fresh = band->add<karvo::report::Image>(QStringLiteral("ppImage3"));
        steps::loadCompanyLogo(fresh);
        steps::loadCompanyLogo(hidden);
        QCOMPARE(fresh->image().size(), QSize(4, 3));
        QVERIFY(hidden->image().isNull());
        // A hidden image is not even marked as tried, so its Tag still reads 0.
        QCOMPARE(hidden->property("Tag").toInt(), 0);
        setLogo(QVariant(QMetaType(QMetaType::QByteArray)));
    }
};

// Runs the private slots in the order they are declared. The classes with Q_OBJECT are defined in
// a source file, so their generated code has to be included after them.
QTEST_MAIN(TestReportSteps)
#include "tst_reportsteps.moc"
