// The form runtime driven through real windows built from .ui files.

#include "common/formtest.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/messages.h"
#include "platform/forms/form.h"
#include "ui_tf_badform.h"
#include "ui_tf_testform.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using karvo::Form;

// A window like the library's dialogs: tool-bar buttons, a search word with its
// own context menu, a memo, a grid and the window's context menu. Every handler
// writes one line to the log; a test may make one of them fail.
class TF_TestForm : public Form {
    Q_OBJECT
public:
    // The form keeps the pointer to the log without owning it. The log must outlive the window,
    // because FormDestroy still writes to it while the window goes away. Constructing alone does
    // not run FormCreate; that waits for createForm().
    explicit TF_TestForm(QStringList *log, QWidget *parent = nullptr) : Form(parent), m_log(log)
    {
        ui.setupUi(this);
        // Three columns and no rows: the header has sections a test can click, while the body
        // stays empty for the double click that hits no cell. The form is the model's parent and
        // deletes it.
        ui.DBGrid1->setModel(new QStandardItemModel(0, 3, this));
    }

    Ui::TF_TestForm ui;
    // Compared in note() with the name each handler passes. Empty means that none fails, as no
    // handler passes an empty name.
    QString failIn;              // name of the handler that raises
    bool failSilently = false;   // ... the silent abort instead of an error
    // With the default 0 the handler changes nothing, since a key equal to 0 would only be set to
    // 0 again.
    int consumeKey = 0;          // FormKeyDown consumes this key code
    bool upperCase = false;      // FormKeyPress types letters in upper case

public Q_SLOTS:
    void FormCreate(QObject *) { note(QStringLiteral("FormCreate")); }
    void FormShow(QObject *) { note(QStringLiteral("FormShow")); }
    void FormDestroy(QObject *) { note(QStringLiteral("FormDestroy")); }
    void FormKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
    {
        // Logged before the key is cleared, so a consumed key still shows the code that came in,
        // such as FormKeyDown:88 for X.
        note(QStringLiteral("FormKeyDown"), QString::number(Key));
        if (Key == consumeKey)
            Key = 0;
    }
    // Enter moves to the next control, except in the memo and in the grid.
    void FormKeyPress(QObject *, QChar &Key)
    {
        // Logged before the change to upper case: typing x gives FormKeyPress:120 here, while the
        // memo's handler, which runs later, logs 88 for X.
        note(QStringLiteral("FormKeyPress"), QString::number(Key.unicode()));
        if (upperCase)
            Key = Key.toUpper();
        if (Key == QChar(13)) {
            QWidget *control = activeControl();
            // The memo needs Enter for its line break, and the grid keeps it too. With no active
            // control both casts give null, so the key is cleared and the focus moves on.
            if (!qobject_cast<QPlainTextEdit *>(control) && !qobject_cast<QTableView *>(control)) {
                // Key is a reference, so the caller sees the cleared character and the control
                // left behind does not get the Enter as well.
                Key = QChar();
                selectNextControl();
            }
        }
    }
    void B_OKClick(QObject *Sender)
    {
        // note() comes first in each handler on purpose: when it throws, the rest of the handler
        // is skipped, so a failing B_OKClick sets no modal result.
        note(QStringLiteral("B_OKClick"), Sender->objectName());
        setModalResult(karvo::mrOk);
    }
    void B_LocalizaClick(QObject *Sender) { note(QStringLiteral("B_LocalizaClick"), Sender->objectName()); }
    void B_SairClick(QObject *Sender)
    {
        note(QStringLiteral("B_SairClick"), Sender->objectName());
        // What closing means depends on how the window is shown: a modal showing ends with
        // mrCancel, a modeless window follows its close action.
        close();
    }
    void Edit1Enter(QObject *Sender) { note(QStringLiteral("Edit1Enter"), Sender->objectName()); }
    void Edit1Exit(QObject *Sender) { note(QStringLiteral("Edit1Exit"), Sender->objectName()); }
    void Word_SearchChange(QObject *Sender) { note(QStringLiteral("Word_SearchChange"), Sender->objectName()); }
    void Word_SearchKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
    {
        note(QStringLiteral("Word_SearchKeyDown"), QString::number(Key));
    }
    void Memo1KeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
    {
        note(QStringLiteral("Memo1KeyDown"), QString::number(Key));
    }
    void Memo1KeyPress(QObject *, QChar &Key)
    {
        note(QStringLiteral("Memo1KeyPress"), QString::number(Key.unicode()));
    }
    void DBGrid1TitleClick(QObject *Sender, int Column)
    {
        // The column counts from 0: a click on the second title is logged as
        // DBGrid1TitleClick:DBGrid1:1.
        note(QStringLiteral("DBGrid1TitleClick"), Sender->objectName() + QLatin1Char(':') + QString::number(Column));
    }
    void DBGrid1DblClick(QObject *Sender) { note(QStringLiteral("DBGrid1DblClick"), Sender->objectName()); }
    void Pesquisar1Click(QObject *Sender)
    {
        note(QStringLiteral("Pesquisar1Click"), Sender->objectName());
        // Runs the button's own handler with the button as Sender, even though B_Localiza is
        // disabled. An exception from that handler passes through this call and ends this handler
        // too.
        clickControl(ui.B_Localiza);
    }
    void OK1Click(QObject *Sender)
    {
        note(QStringLiteral("OK1Click"), Sender->objectName());
        clickControl(ui.B_OK);
    }
    void Cancela1Click(QObject *Sender)
    {
        note(QStringLiteral("Cancela1Click"), Sender->objectName());
        // Uses the overload that takes the control's name, where the two handlers above pass the
        // control itself, so the tests run through both.
        clickControl(QStringLiteral("B_Sair"));
    }
    // Searches, then moves to the grid; a silent end of the search skips the move.
    void Localizar1Click(QObject *Sender)
    {
        note(QStringLiteral("Localizar1Click"), Sender->objectName());
        clickControl(ui.B_Localiza);
        // Reached only when the search handler returned normally. After an error or a silent abort
        // the focus stays where it was and "moved" is missing from the log.
        setActiveControl(ui.DBGrid1);
        note(QStringLiteral("moved"));
    }

private:
    // Appends "handler:detail", or the bare name when the detail is empty, and then raises if this
    // handler is the one chosen to fail. A new handler must pass its exact name, as both failIn
    // and the expected logs compare text.
    void note(const QString &handler, const QString &detail = QString())
    {
        // Written before any failure, so the log shows that the failing handler was reached.
        m_log->append(detail.isEmpty() ? handler : handler + QLatin1Char(':') + detail);
        if (handler != failIn)
            return;
        // Abort() has to leave by an exception of its own. If it returned, the throw below would
        // run and the error would be reported, which the silent rows rule out.
        if (failSilently)
            karvo::Abort();
        throw karvo::Exception(QStringLiteral("Falha em ") + handler);
    }

    QStringList *m_log;
};

// A window whose one binding is set by the test before creation.
class TF_BadForm : public Form {
    Q_OBJECT
public:
    // The binding is set after setupUi(), which creates the object, and before createForm()
    // resolves the names. The object must exist in the .ui file, since the result of findChild()
    // is used directly.
    TF_BadForm(const QString &object, const QByteArray &property, const QString &value)
    {
        ui.setupUi(this);
        findChild<QObject *>(object)->setProperty(property.constData(), value);
    }
    Ui::TF_BadForm ui;

public Q_SLOTS:
    // Has the parameters of a key event, so binding it to OnClick fails on the signature and not
    // on a missing name.
    void WrongParameters(QObject *, int &, Qt::KeyboardModifiers) {}
    void NotifyOnly(QObject *) {}
    // Fits OnTitleClick exactly. When it is bound to Edit1, the only thing left to fail is that
    // the control has no such event.
    void TitleClick(QObject *, int) {}
};

// Each test builds a fresh window, acts on it as a user or a caller would, and compares two
// records: m_log, which the window's handlers fill, and m_errors, which the application's
// exception handler fills. Together they show the order of the calls and whether a failure was
// reported, kept silent or thrown to the caller.
class TestForm : public QObject {
    Q_OBJECT

private:
    QStringList m_log;
    QStringList m_errors;   // what reached the application's exception handler
    // Guarded pointers, because some windows delete themselves during a test. Such an entry turns
    // null and cleanup() skips it.
    QList<QPointer<Form>> m_forms;

    // Creates a window and registers it for cleanup(). On return the log already holds FormCreate,
    // and a shown window has run its show handler too, so tests that compare the whole log clear
    // it first, mostly through focusOn().
    TF_TestForm *makeForm(bool shown = true)
    {
        auto *form = Form::create<TF_TestForm>(&m_log);
        m_forms.append(form);
        if (shown)
            formtest::showActive(form);
        return form;
    }

    // Puts the focus on a control (running its enter handler) and clears the log.
    void focusOn(TF_TestForm *form, const QString &control)
    {
        form->setActiveControl(form->findChild<QWidget *>(control));
        m_log.clear();
    }

    static void press(Form *form, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the focused widget, as a real one would, and to the window itself when
        // nothing has the focus.
        QWidget *target = form->focusWidget() ? form->focusWidget() : form;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    static QString focusName(Form *form)
    {
        // An empty name stands for no active control, which the guarded run expects after it has
        // taken the focus away.
        QWidget *control = form->activeControl();
        return control ? control->objectName() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole run. It records errors where an application might show
        // them, so a failing handler does not stop the test. The sender's name is put in front:
        // "B_OK:Falha em B_OKClick".
        karvo::app()->setOnException([this](QObject *sender, const std::exception &error) {
            // The application's own exceptions carry their text as a QString. Other exceptions
            // only have what(), which is read as UTF-8.
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            m_errors.append((sender ? sender->objectName() : QString()) + QLatin1Char(':')
                            + (known ? known->message() : QString::fromUtf8(error.what())));
        });
    }

    void init()
    {
        // Runs before each data row as well, so no row sees the entries of the one before,
        // including the FormDestroy lines written during cleanup().
        m_log.clear();
        m_errors.clear();
    }

    void cleanup()
    {
        // The driver set in showModal() captures local variables by reference. A check that fails
        // leaves the test early, so the driver is removed here before a later showing could call
        // it.
        Form::setModalDriver({});
        for (const QPointer<Form> &form : std::as_const(m_forms))
            if (form)
                form->free();
        m_forms.clear();
    }

    void creationBindsThenRunsOnCreateOnce()
    {
        // Not shown, so FormCreate is the only handler that has run. The second createForm() below
        // must not run it again, while each show() runs FormShow.
        TF_TestForm *form = makeForm(false);
        QCOMPARE(m_log, QStringList{QStringLiteral("FormCreate")});
        form->createForm();
        form->show();
        form->hide();
        form->show();
        QCOMPARE(m_log, (QStringList{QStringLiteral("FormCreate"), QStringLiteral("FormShow"),
                                     QStringLiteral("FormShow")}));
    }

    void eventsReachHandlersByName_data()
    {
        // The number selects the case in the switch of the test: 0 button, 1 text, 2 grid title, 3
        // grid body.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("button click") << 0 << "B_OKClick:B_OK";
        QTest::newRow("text change") << 1 << "Word_SearchChange:Word_Search";
        QTest::newRow("grid title click") << 2 << "DBGrid1TitleClick:DBGrid1:1";
        QTest::newRow("double click on an empty grid") << 3 << "DBGrid1DblClick:DBGrid1";
    }

    void eventsReachHandlersByName()
    {
        QFETCH(int, action);
        QFETCH(QString, expected);
        TF_TestForm *form = makeForm();
        focusOn(form, QStringLiteral("Word_Search"));   // a control without exit handler
        QHeaderView *header = form->ui.DBGrid1->horizontalHeader();
        switch (action) {
        case 0:
            QTest::mouseClick(form->ui.B_OK, Qt::LeftButton);
            break;
        case 1:
            form->ui.Word_Search->setText(QStringLiteral("abc"));
            break;
        case 2:
            // Header and grid are scroll areas, whose mouse events arrive at the viewport. The
            // point lies 5 pixels inside section 1 and halfway down, clear of the border where a
            // press would start resizing the column.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
            break;
        case 3:
            QTest::mouseDClick(form->ui.DBGrid1->viewport(), Qt::LeftButton);
            break;
        }
        // Joined into one text, a mismatch prints the whole sequence of calls. As the row expects
        // a single entry, it also proves that no other handler ran.
        QCOMPARE(m_log.join(" | "), expected);
        QVERIFY(m_errors.isEmpty());
    }

    // Each row gives one faulty binding and the parts its message must contain. The parts let a
    // maintainer find the fault in the .ui file: the object, the name it asked for, and what was
    // wrong or expected.
    void bindingErrorsFailCreation_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("fragments");
        QTest::newRow("missing handler")
            << "B_Visualiza" << QByteArray("OnClick") << "B_VisualizaClick"
            << QStringList{"TF_BadForm", "B_Visualiza", "B_VisualizaClick", "no such handler"};
        QTest::newRow("wrong parameters")
            << "B_Visualiza" << QByteArray("OnClick") << "WrongParameters"
            << QStringList{"B_Visualiza", "WrongParameters", "(QObject *Sender)"};
        QTest::newRow("key handler without the key")
            << "Edit1" << QByteArray("OnKeyDown") << "NotifyOnly"
            << QStringList{"Edit1", "NotifyOnly", "int &Key"};
        QTest::newRow("missing context menu")
            << "Edit1" << QByteArray("PopupMenu") << "PopupMenu9" << QStringList{"Edit1", "PopupMenu9"};
        QTest::newRow("event the control does not have")
            << "Edit1" << QByteArray("OnTitleClick") << "TitleClick" << QStringList{"Edit1", "not supported"};
    }

    void bindingErrorsFailCreation()
    {
        QFETCH(QString, object);
        QFETCH(QByteArray, property);
        QFETCH(QString, value);
        QFETCH(QStringList, fragments);
        QString message;
        try {
            // The result is not kept, since each row expects create() to throw.
            Form::create<TF_BadForm>(object, property, value);
        } catch (const karvo::Exception &error) {
            message = error.message();
        }
        // An empty message covers two failures at once: nothing was thrown, or the exception had
        // no text.
        QVERIFY2(!message.isEmpty(), "creation did not fail");
        for (const QString &fragment : std::as_const(fragments))
            QVERIFY2(message.contains(fragment), qPrintable(message));
    }

    void handlerFailures_data()
    {
        QTest::addColumn<bool>("byKey");   // Enter in the search word, else a click on B_OK
        QTest::addColumn<QString>("failIn");
        QTest::addColumn<bool>("silently");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("silent abort in a click")
            << false << "B_OKClick" << true << QStringList{"B_OKClick:B_OK"} << QStringList{};
        // The failure is reported once, under the control whose event started the handler.
        QTest::newRow("error in a click")
            << false << "B_OKClick" << false << QStringList{"B_OKClick:B_OK"}
            << QStringList{"B_OK:Falha em B_OKClick"};
        // Enter runs Localizar1Click, which clicks B_Localiza. The abort there unwinds both
        // handlers, so the log stops before "moved" and no error is recorded.
        QTest::newRow("silent abort skips the rest of the calling handler")
            << true << "B_LocalizaClick" << true
            << QStringList{"Localizar1Click:Localizar1", "B_LocalizaClick:B_Localiza"} << QStringList{};
        // The text names the inner handler, but the sender is Localizar1: the exception passes
        // through the nested click and is reported where the event entered.
        QTest::newRow("error in a handler clicked by a short-cut")
            << true << "B_LocalizaClick" << false
            << QStringList{"Localizar1Click:Localizar1", "B_LocalizaClick:B_Localiza"}
            << QStringList{"Localizar1:Falha em B_LocalizaClick"};
    }

    void handlerFailures()
    {
        QFETCH(bool, byKey);
        QFETCH(QString, failIn);
        QFETCH(bool, silently);
        QFETCH(QStringList, log);
        QFETCH(QStringList, errors);
        // The message log is shared by the whole process. Entries left by an earlier test would
        // spoil the check below that a failure shows no message.
        karvo::MessageService::clearLog();
        TF_TestForm *form = makeForm();
        form->failIn = failIn;
        form->failSilently = silently;
        focusOn(form, QStringLiteral("Word_Search"));
        if (byKey)
            press(form, Qt::Key_Return);
        else
            QTest::mouseClick(form->ui.B_OK, Qt::LeftButton);
        QCOMPARE(m_log.join(" | "), log.join(" | "));
        QCOMPARE(m_errors, errors);
        // Holds for both ways in: the mouse click on B_OK does not take the focus, and the failed
        // search never reaches its move to the grid.
        QCOMPARE(focusName(form), QStringLiteral("Word_Search"));
        QVERIFY(karvo::MessageService::log().isEmpty());
        // The window keeps working after the failure.
        form->failIn.clear();
        m_log.clear();
        QTest::mouseClick(form->ui.B_OK, Qt::LeftButton);
        QCOMPARE(m_log, QStringList{"B_OKClick:B_OK"});
    }

    void enterKey_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("focusAfter");
        QTest::addColumn<QString>("memoAfter");
        QTest::addColumn<QString>("editAfter");
        // Edit1 has no menu item for Enter here, so the key reaches FormKeyPress, which moves on
        // to Word_Search and leaves both texts unchanged.
        QTest::newRow("single-line edit: next control")
            << "Edit1" << "Word_Search" << "ab" << "xy";
        QTest::newRow("multi-line edit: line break") << "Memo1" << "Memo1" << "ab\n" << "xy";
        // The short-cut runs Localizar1Click, so the focus lands in the grid and not in the next
        // control of the tab order.
        QTest::newRow("search word: its own menu's short-cut first") << "Word_Search" << "DBGrid1" << "ab" << "xy";
    }

    void enterKey()
    {
        QFETCH(QString, start);
        QFETCH(QString, focusAfter);
        QFETCH(QString, memoAfter);
        QFETCH(QString, editAfter);
        TF_TestForm *form = makeForm();
        // As in the windows that move on with Enter, the window's menu has no
        // Enter short-cut (it would take the key first).
        form->ui.OK1->setShortcut(QKeySequence());
        form->ui.Edit1->setText(QStringLiteral("xy"));
        form->ui.Memo1->setPlainText(QStringLiteral("ab"));
        // setPlainText() leaves the cursor at the start, where Enter would give "\nab" and not the
        // expected "ab\n".
        form->ui.Memo1->moveCursor(QTextCursor::End);
        focusOn(form, start);
        press(form, Qt::Key_Return);
        QCOMPARE(focusName(form), focusAfter);
        QCOMPARE(form->ui.Memo1->toPlainText(), memoAfter);
        QCOMPARE(form->ui.Edit1->text(), editAfter);
        QVERIFY(m_errors.isEmpty());
    }

    // A short-cut is looked up before the key handlers run: rows that hit a menu item show no
    // FormKeyDown, although the last row shows that the window does preview keys.
    void shortcutLookupOrder_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("disabledAction");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("control's menu before the window's")
            << "Word_Search" << int(Qt::Key_Return) << 0 << ""
            << QStringList{"Localizar1Click:Localizar1", "B_LocalizaClick:B_Localiza", "moved"};
        QTest::newRow("window's menu from another control")
            << "Edit1" << int(Qt::Key_Return) << 0 << "" << QStringList{"OK1Click:OK1", "B_OKClick:B_OK"};
        QTest::newRow("key pad Enter is Enter")
            << "Edit1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << ""
            << QStringList{"OK1Click:OK1", "B_OKClick:B_OK"};
        // B_Localiza is disabled, yet the menu item Pesquisar1 is not. A click made by code does
        // not ask whether the button is enabled.
        QTest::newRow("disabled button is still clicked")
            << "Edit1" << int(Qt::Key_F3) << 0 << ""
            << QStringList{"Pesquisar1Click:Pesquisar1", "B_LocalizaClick:B_Localiza"};
        QTest::newRow("from the memo")
            << "Memo1" << int(Qt::Key_Escape) << 0 << ""
            << QStringList{"Cancela1Click:Cancela1", "B_SairClick:B_Sair"};
        // The empty log says two things: the item did not run, and the key did not go on to
        // FormKeyDown either.
        QTest::newRow("disabled menu item swallows its key")
            << "Edit1" << int(Qt::Key_F3) << 0 << "Pesquisar1" << QStringList{};
        // Shift is pressed as a key of its own, code 16, and makes no character. Enter then passes
        // through the normal handlers with 13, since the short-cuts are for Enter without
        // modifiers.
        QTest::newRow("Shift+Enter is no short-cut")
            << "Word_Search" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << ""
            << QStringList{"FormKeyDown:16", "Word_SearchKeyDown:16",   // Shift itself
                           "FormKeyDown:13", "Word_SearchKeyDown:13", "FormKeyPress:13"};
    }

    void shortcutLookupOrder()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, disabledAction);
        QFETCH(QStringList, log);
        TF_TestForm *form = makeForm();
        if (!disabledAction.isEmpty())
            form->findChild<QAction *>(disabledAction)->setEnabled(false);
        focusOn(form, focus);
        press(form, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_log.join(" | "), log.join(" | "));
        QVERIFY(m_errors.isEmpty());
    }

    // The menu is searched from the clicked control outwards: Word_Search has PopupMenu2, while
    // DBGrid1 has none and falls back to the window's PopupMenu1.
    void rightClickShowsNearestMenu_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("menu");
        QTest::newRow("control's own menu") << "Word_Search" << "PopupMenu2";
        QTest::newRow("the window's menu for a grid without one") << "DBGrid1" << "PopupMenu1";
    }

    void rightClickShowsNearestMenu()
    {
        QFETCH(QString, control);
        QFETCH(QString, menu);
        TF_TestForm *form = makeForm();
        // The grid is a scroll area and receives the event on its viewport. Word_Search is not
        // one, so this search gives null and the widget itself is the target.
        auto *widget = form->findChild<QAbstractScrollArea *>(control);
        QWidget *target = widget ? widget->viewport() : form->findChild<QWidget *>(control);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        // sendEvent() returns only after the event is handled, and the checks follow at once. The
        // menu therefore has to open without blocking; one run with exec() would hang the test
        // here.
        QCoreApplication::sendEvent(target, &event);
        auto *shown = form->findChild<QMenu *>(menu);
        QVERIFY(shown->isVisible());
        const QList<QMenu *> menus = form->findChildren<QMenu *>();
        for (QMenu *other : menus) {
            // Exactly one menu may be open. All are hidden again, as an open popup would catch the
            // input of what follows.
            QCOMPARE(other->isVisible(), other == shown);
            other->hide();
        }
    }

    // The guarded run of the report windows: the click handler bound in the
    // definition is taken over, and the new one first takes the focus away.
    void guardedRunExitsFocusedControlFirst_data()
    {
        QTest::addColumn<bool>("exitFails");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("exit handler runs before the run")
            << false << QStringList{"Edit1Exit:Edit1", "B_OKClick:B_OK"} << QStringList{} << "";
        QTest::newRow("failing exit handler stops the click")
            << true << QStringList{"Edit1Exit:Edit1"} << QStringList{"B_OK:Falha em Edit1Exit"} << "Edit1";
    }

    void guardedRunExitsFocusedControlFirst()
    {
        QFETCH(bool, exitFails);
        QFETCH(QStringList, log);
        QFETCH(QStringList, errors);
        QFETCH(QString, focusAfter);
        TF_TestForm *form = makeForm();
        // The name from the definition can be read until code replaces the handler. After that the
        // check below expects an empty name, because a lambda has none.
        QCOMPARE(form->boundHandler(form->ui.B_OK, "OnClick"), QStringLiteral("B_OKClick"));
        // Fetched before the replacement, as afterwards the event would lead to the new handler.
        // The lambda holds its own copy, so the original can still be called.
        const karvo::NotifyEvent stored = form->eventHandler(form->ui.B_OK, "OnClick");
        form->setEventHandler(form->ui.B_OK, "OnClick", [form, stored](QObject *sender) {
            // Runs the exit handler of the focused control within the click. If that throws,
            // stored() is not reached: the log ends at Edit1Exit, the error is reported under
            // B_OK, and the focus stays on Edit1.
            form->setActiveControl(nullptr);
            stored(sender);
        });
        QVERIFY(form->boundHandler(form->ui.B_OK, "OnClick").isEmpty());
        focusOn(form, QStringLiteral("Edit1"));
        if (exitFails)
            form->failIn = QStringLiteral("Edit1Exit");
        QTest::mouseClick(form->ui.B_OK, Qt::LeftButton);
        QCOMPARE(m_log.join(" | "), log.join(" | "));
        QCOMPARE(m_errors, errors);
        QCOMPARE(focusName(form), focusAfter);
    }

    void focusMovesRunExitAndEnter()
    {
        TF_TestForm *form = makeForm();
        focusOn(form, QStringLiteral("Word_Search"));
        // Word_Search has no exit handler, so the first entry of the log is Edit1Enter. Only then
        // is Edit1Exit made to fail.
        form->ui.Edit1->setFocus(Qt::MouseFocusReason);
        form->failIn = QStringLiteral("Edit1Exit");
        form->ui.Memo1->setFocus(Qt::MouseFocusReason);   // the failure is reported, not thrown
        QCOMPARE(m_log, (QStringList{"Edit1Enter:Edit1", "Edit1Exit:Edit1"}));
        QCOMPARE(m_errors, QStringList{"Edit1:Falha em Edit1Exit"});
        // A move made by Qt goes through although the exit handler failed. With
        // setActiveControl(), as in the guarded run, the same failure keeps the focus on Edit1.
        QCOMPARE(focusName(form), QStringLiteral("Memo1"));
    }

    void keyPreviewOrder_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("consumeKey");
        QTest::addColumn<bool>("upperCase");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("memo");
        // Key handlers get the key's code and press handlers the character: X is 88 in both key
        // downs, and the typed x is 120 in both presses. For each of the two, the window comes
        // before the control.
        QTest::newRow("window first")
            << true << 0 << false
            << QStringList{"FormKeyDown:88", "Memo1KeyDown:88", "FormKeyPress:120", "Memo1KeyPress:120"} << "x";
        QTest::newRow("no preview") << false << 0 << false
                                    << QStringList{"Memo1KeyDown:88", "Memo1KeyPress:120"} << "x";
        // Setting the code to 0 in the window's handler stops everything after it: the memo's key
        // handler, both press handlers and the text itself.
        QTest::newRow("window consumes the key") << true << 88 << false << QStringList{"FormKeyDown:88"} << "";
        QTest::newRow("window changes the character")
            << true << 0 << true
            << QStringList{"FormKeyDown:88", "Memo1KeyDown:88", "FormKeyPress:120", "Memo1KeyPress:88"} << "X";
    }

    void keyPreviewOrder()
    {
        QFETCH(bool, preview);
        QFETCH(int, consumeKey);
        QFETCH(bool, upperCase);
        QFETCH(QStringList, log);
        QFETCH(QString, memo);
        TF_TestForm *form = makeForm();
        form->setKeyPreview(preview);
        form->consumeKey = consumeKey;
        form->upperCase = upperCase;
        focusOn(form, QStringLiteral("Memo1"));
        press(form, Qt::Key_X);
        QCOMPARE(m_log.join(" | "), log.join(" | "));
        QCOMPARE(form->ui.Memo1->toPlainText(), memo);
    }

    void failingCreateHandlerStillCreates()
    {
        // Built by hand, because Form::create() runs FormCreate before it returns, too late to set
        // failIn. It is registered at once so that cleanup() frees it even if a check below fails.
        auto *form = new TF_TestForm(&m_log);
        m_forms.append(form);
        form->failIn = QStringLiteral("FormCreate");
        form->createForm();
        // The failure is reported and not thrown. The window counts as created and its bindings
        // work, which the click below proves.
        QVERIFY(form->isCreated());
        QCOMPARE(m_errors, QStringList{"TF_TestForm:Falha em FormCreate"});
        form->ui.B_OK->click();
        QCOMPARE(m_log.join(" | "), QStringLiteral("FormCreate | B_OKClick:B_OK"));
    }

    void clickAndInvokeByName()
    {
        TF_TestForm *form = makeForm(false);
        m_log.clear();
        form->clickControl(QStringLiteral("B_Localiza"));   // disabled at design
        // The handler gets the Sender passed here and not the button it is bound to, hence
        // "B_OKClick:Edit1" in the log.
        form->invokeHandler(QStringLiteral("B_OKClick"), form->ui.Edit1);
        QCOMPARE(m_log, (QStringList{"B_LocalizaClick:B_Localiza", "B_OKClick:Edit1"}));
        // An unknown name is an error for the caller and not a click that does nothing. The same
        // holds for handlers on the next line.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, form->clickControl(QStringLiteral("B_Nada")));
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, form->invokeHandler(QStringLiteral("B_NadaClick"), form));
        QVERIFY(form->hasHandler(QStringLiteral("B_SairClick")));
        QVERIFY(!form->hasHandler(QStringLiteral("FormKeyDown")));   // not a notify handler
    }

    void showModal_data()
    {
        QTest::addColumn<int>("drive");
        QTest::addColumn<int>("result");
        QTest::newRow("OK button") << 0 << int(karvo::mrOk);
        QTest::newRow("Escape") << 1 << int(karvo::mrCancel);
        QTest::newRow("closed by its frame") << 2 << int(karvo::mrCancel);
        QTest::newRow("result set by code") << 3 << int(karvo::mrYes);
        // The driver does nothing and returns with the window open. The showing must still end,
        // with mrCancel, so a test cannot hang in it.
        QTest::newRow("left open by the driver") << 4 << int(karvo::mrCancel);
    }

    void showModal()
    {
        QFETCH(int, drive);
        QFETCH(int, result);
        TF_TestForm *form = makeForm(false);
        bool wasModal = false;
        bool leftOpen = false;
        // The driver is called once the window is up and takes the place of the user. It captures
        // the test's locals by reference, so it may only run while this test is active.
        Form::setModalDriver([&](Form *shown) {
            QCOMPARE(shown, form);
            wasModal = shown->isVisible() && shown->isShownModal();
            // Runs when the driver is left, after the switch, and so records whether the chosen
            // action had already hidden the window.
            const auto check = qScopeGuard([&] { leftOpen = shown->isVisible(); });
            switch (drive) {
            case 0:
                QTest::mouseClick(form->ui.B_OK, Qt::LeftButton);
                break;
            case 1:
                // Escape needs a focused control to start from. It then finds Cancela1 in the
                // window's menu, which clicks B_Sair, whose close() gives mrCancel.
                form->setActiveControl(form->ui.Edit1);
                press(form, Qt::Key_Escape);
                break;
            case 2:
                form->close();
                break;
            case 3:
                form->setModalResult(karvo::mrYes);
                break;
            }
        });
        QCOMPARE(form->showModal(), result);
        QVERIFY(wasModal);
        QCOMPARE(leftOpen, drive == 4);   // else the driver's action ended the showing
        QVERIFY(!form->isVisible());
        QVERIFY(!form->isShownModal());
        // A second showing starts without a result.
        Form::setModalDriver([](Form *shown) { shown->setModalResult(karvo::mrNo); });
        // The same window has just ended with another result, such as mrOk. Getting mrNo shows
        // that the old result neither ended this showing at once nor was returned again.
        QCOMPARE(form->showModal(), int(karvo::mrNo));
        QCOMPARE(m_log.count(QStringLiteral("FormShow")), 2);
    }

    void modelessClose_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("alive");
        QTest::newRow("hide") << int(karvo::caHide) << false << true;
        QTest::newRow("free") << int(karvo::caFree) << false << false;
        QTest::newRow("none") << int(karvo::caNone) << true << true;
    }

    void modelessClose()
    {
        QFETCH(int, action);
        QFETCH(bool, visible);
        QFETCH(bool, alive);
        // A guarded pointer, since with caFree the window is deleted within the test and a plain
        // pointer would dangle.
        QPointer<TF_TestForm> form = makeForm();
        form->setCloseAction(karvo::CloseAction(action));
        QTest::mouseClick(form->ui.B_Sair, Qt::LeftButton);
        // Deferred deletes wait for the event loop, which does not run between these lines.
        // Sending them by hand makes the deletion happen before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(!form.isNull(), alive);
        if (form)
            QCOMPARE(form->isVisible(), visible);
        // FormDestroy belongs to the deletion and not to the closing: a hidden window has not run
        // it.
        QCOMPARE(m_log.contains(QStringLiteral("FormDestroy")), !alive);
    }

    void releaseDeletesLater()
    {
        QPointer<TF_TestForm> form = makeForm();
        // Only asks for the deletion, so a handler can release its own window and still finish.
        // The window is alive until the deferred delete is sent below.
        form->release();
        QVERIFY(form);
        QVERIFY(!m_log.contains(QStringLiteral("FormDestroy")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form);
        QCOMPARE(m_log.count(QStringLiteral("FormDestroy")), 1);
    }

    void destroyedWithItsParent()
    {
        auto *parent = new QWidget;
        // Not registered in m_forms, as the parent owns the window. Deleting the parent must run
        // FormDestroy exactly once, just as release() does.
        QPointer<TF_TestForm> form = Form::create<TF_TestForm>(&m_log, parent);
        delete parent;
        QVERIFY(!form);
        QCOMPARE(m_log.count(QStringLiteral("FormDestroy")), 1);
    }

    void virtualKeys_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("code");
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << 13;
        QTest::newRow("key pad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 13;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << 27;
        QTest::newRow("F3") << int(Qt::Key_F3) << 0 << 114;
        // A modifier does not change the code: Ctrl+P gives 80, the code of P alone.
        QTest::newRow("letter") << int(Qt::Key_P) << int(Qt::ControlModifier) << int('P');
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << int('7');
        // The same Qt key as the row above. Only the key pad modifier tells them apart, giving 103
        // and not 55.
        QTest::newRow("key pad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 103;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << 34;
        QTest::newRow("no code") << int(Qt::Key_VolumeUp) << 0 << 0;
    }

    void virtualKeys()
    {
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(int, code);
        QCOMPARE(karvo::virtualKey(qtKey, Qt::KeyboardModifiers(modifiers)), code);
        // Checks the way back: code to Qt key to code, with the same modifiers. The Qt keys are
        // not compared, since Return and Enter share code 13 and only one can come back. Code 0
        // stands for no key and has no way back.
        if (code != 0)
            QCOMPARE(karvo::virtualKey(karvo::qtKey(code), Qt::KeyboardModifiers(modifiers)), code);
    }
};

// The windows need an application object with widgets, which QTEST_MAIN creates before the tests
// run.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
