// The report window base driven through a small report window: the tool bar
// it inherits, the run guard, the Enter rules, leaving, the languages and the
// preview.

#include "common/formtest.h"
#include "testreport.h"

#include "frame/preview/preview.h"
#include "platform/app/language.h"
#include "platform/app/messages.h"

#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

using karvo::Form;

// Reads the names in layout order, so the result also proves the order of the buttons. Spacers
// have no widget and are skipped; hidden buttons still belong to the layout and are listed.
static QStringList toolBarNames(QWidget *toolBar)
{
    QStringList names;
    QLayout *layout = toolBar->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            names << w->objectName();
    return names;
}

class TestPrintForm : public QObject {
    Q_OBJECT

    QStringList m_log;
    QStringList m_errors;
    // Guarded pointers, because a test may leave a window that is already gone; cleanup() then
    // deletes null, which does nothing.
    QList<QPointer<Form>> m_forms;
    karvo::LanguageDispatcher *m_dispatcher = nullptr;

    // Windows made here are deleted by cleanup(), so a test that fails halfway leaves none behind.
    // Pass false when the test shows the window itself, as for showModal(), or does not need it on
    // screen.
    TF_TestReport *make(bool shown = true)
    {
        auto *form = Form::create<TF_TestReport>(&m_log);
        m_forms.append(form);
        if (shown)
            formtest::showActive(form);
        return form;
    }

    static void press(Form *form, Qt::Key key) { formtest::press(form, key); }

private Q_SLOTS:
    void initTestCase()
    {
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            m_errors << (known ? known->message() : QString::fromUtf8(error.what()));
        });
        // Installed once and kept for the run; init() sets language 1 before each test, so the
        // language chosen by one test does not reach the next.
        m_dispatcher = new karvo::LanguageDispatcher(this);
        karvo::LanguageDispatcher::setCurrent(m_dispatcher);
    }

    void init()
    {
        m_log.clear();
        m_errors.clear();
        m_dispatcher->setActiveLanguage(1);
        karvo::MessageService::clearLog();
    }

    void cleanup()
    {
        for (const QPointer<Form> &form : std::as_const(m_forms))
            delete form.data();
        m_forms.clear();
        Form::setModalDriver({});
        karvo::MessageService::setResponder({});
    }

    void toolBar()
    {
        auto *form = make();
        QCOMPARE(form->windowTitle(), QStringLiteral("Relatório de Teste"));
        QCOMPARE(toolBarNames(form->ToolBar1), (QStringList{"Panel_Separator_1", "B_Visualiza", "B_Imprime",
                                                            "B_Exportar", "B_Envia", "B_Sair", "ToolButton1"}));
        QCOMPARE(form->B_Visualiza->text(), QStringLiteral("&Visualiza"));
        QCOMPARE(form->B_Visualiza->toolTip(), QStringLiteral("Exibir o relatório em vídeo"));
        QCOMPARE(form->B_Sair->toolTip(), QStringLiteral("Fechar a janela"));
        QVERIFY(form->B_Visualiza->isVisible());
        QVERIFY(form->B_Imprime->isVisible());
        QVERIFY(!form->B_Exportar->isVisible());
        QVERIFY(!form->B_Envia->isVisible());
        // The window's own fields end up in the client panel of the inherited base, not beside it.
        QCOMPARE(form->ui.MemoEmpresa->parentWidget()->objectName(), QStringLiteral("Panel_Client"));
        QVERIFY(form->keyPreview());
        // Fixed border: the window cannot be resized.
        QCOMPARE(form->minimumSize(), form->maximumSize());
    }

    void guardedRun_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("focusOnBook");   // the book field (with an exit handler) has the focus
        QTest::addColumn<bool>("failExit");
        QTest::addColumn<bool>("secondClick");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("errors");

        // The last part of a run entry is BotaoClicado at the time of the run: 1 shows that the
        // guard was already set when the handler started.
        QTest::newRow("view") << "B_Visualiza" << false << false << false << QStringList{"run:B_Visualiza:1"}
                              << QStringList{};
        QTest::newRow("print") << "B_Imprime" << false << false << false << QStringList{"run:B_Imprime:1"}
                               << QStringList{};
        QTest::newRow("exit handler first") << "B_Visualiza" << true << false << false
                                            << QStringList{"Edit_LivroExit", "run:B_Visualiza:1"} << QStringList{};
        // The exception of the exit handler stops the click before the run, so the log has no run
        // entry and the one error is the handler's.
        QTest::newRow("exit handler fails: no run") << "B_Imprime" << true << true << false
                                                    << QStringList{"Edit_LivroExit"} << QStringList{"exit failed"};
        // The second click is delivered while the first run processes messages. The entry "after"
        // proves that the run got past that point, and the missing second run entry that the click
        // was ignored.
        QTest::newRow("second click during a run ignored")
            << "B_Visualiza" << false << false << true << QStringList{"run:B_Visualiza:1", "after"} << QStringList{};
    }

    void guardedRun()
    {
        QFETCH(QString, button);
        QFETCH(bool, focusOnBook);
        QFETCH(bool, failExit);
        QFETCH(bool, secondClick);
        QFETCH(QStringList, log);
        QFETCH(QStringList, errors);

        auto *form = make();
        if (focusOnBook)
            form->setActiveControl(form->ui.Edit_Livro);
        form->failExit = failExit;
        form->secondClickDuringRun = secondClick;
        // Drops what showing the window and moving the focus may have logged, so that the
        // comparison covers the click alone.
        m_log.clear();

        QTest::mouseClick(form->findChild<QToolButton *>(button), Qt::LeftButton);

        QCOMPARE(m_log, log);
        QCOMPARE(m_errors, errors);
        // The guard is released in every row, also when the exit handler threw; otherwise the
        // buttons would stay dead.
        QVERIFY(!form->BotaoClicado);
        QVERIFY(karvo::MessageService::log().isEmpty());
        // A run first takes the focus away from the active control, which is what fires its exit
        // handler. If that handler fails, the focus stays on the field.
        if (failExit)
            QCOMPARE(form->activeControl(), form->ui.Edit_Livro);
        else
            QCOMPARE(form->activeControl(), nullptr);
    }

    // A run that fails reports its error once and leaves both buttons working.
    void failedRunLeavesButtonsWorking()
    {
        auto *form = make();
        form->failRun = true;
        QTest::mouseClick(form->B_Visualiza, Qt::LeftButton);
        QCOMPARE(m_errors, QStringList{"run failed"});
        QVERIFY(!form->BotaoClicado);

        form->failRun = false;
        QTest::mouseClick(form->B_Visualiza, Qt::LeftButton);
        QTest::mouseClick(form->B_Imprime, Qt::LeftButton);
        // The failed run is logged too, as the handler notes itself before it throws, so the three
        // entries stand for one failed and two good runs.
        QCOMPARE(m_log, (QStringList{"run:B_Visualiza:1", "run:B_Visualiza:1", "run:B_Imprime:1"}));
        QCOMPARE(m_errors.size(), 1);
    }

    // The taken-over handlers are the ones the report window bound.
    void takesOverTheWindowsHandlers()
    {
        auto *form = make(false);
        QVERIFY(form->EventoVisualizaFilho);
        QVERIFY(form->EventoImprimeFilho);
        // Called directly, past the button, so the guard is not set and the entry ends in 0, where
        // a click gives 1.
        form->EventoImprimeFilho(form->B_Imprime);
        QCOMPARE(m_log, QStringList{"run:B_Imprime:0"});
        // The button no longer names the window's handler for OnClick: the base holds it and calls
        // it from its own guarded click.
        QCOMPARE(form->boundHandler(form->B_Visualiza, QStringLiteral("OnClick")), QString());
    }

    void leaving_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::newRow("modal") << true;
        QTest::newRow("modeless") << false;
    }

    void leaving()
    {
        QFETCH(bool, modal);
        if (!modal) {
            auto *form = make();
            QTest::mouseClick(form->B_Sair, Qt::LeftButton);
            QVERIFY(!form->isVisible());
            return;
        }
        // Not shown by make(), since showModal() does the showing; the driver notes whether the
        // window was visible by then.
        auto *form = make(false);
        bool shown = false;
        Form::setModalDriver([&](Form *window) {
            shown = window->isVisible();
            QTest::mouseClick(form->B_Sair, Qt::LeftButton);
            // The log serves as a failure mark here: it must still be empty after the modal call
            // returns.
            if (window->isVisible())
                m_log << QStringLiteral("still open");
        });
        QCOMPARE(form->showModal(), int(karvo::mrCancel));
        QVERIFY(shown);
        QVERIFY(m_log.isEmpty());
    }

    void enterKey_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("focusAfter");
        QTest::addColumn<QString>("memo");
        QTest::newRow("date box moves on") << "Edit_DataInicial" << "Edit_DataFinal" << "1";
        QTest::newRow("book field moves on") << "Edit_Livro" << "Edit_Folha" << "1";
        QTest::newRow("company memo takes a new line") << "MemoEmpresa" << "MemoEmpresa" << "1\n";
    }

    void enterKey()
    {
        QFETCH(QString, from);
        QFETCH(QString, focusAfter);
        QFETCH(QString, memo);
        auto *form = make();
        form->ui.MemoEmpresa->setPlainText(QStringLiteral("1"));
        // With the cursor at the end, the new line follows the text, as the table expects; at the
        // start it would come before the 1.
        form->ui.MemoEmpresa->moveCursor(QTextCursor::End);
        form->setActiveControl(form->findChild<QWidget *>(from));
        press(form, Qt::Key_Return);
        QCOMPARE(form->activeControl()->objectName(), focusAfter);
        QCOMPARE(form->ui.MemoEmpresa->toPlainText(), memo);
    }

    void language_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("captions");   // B_Visualiza, B_Imprime, B_Sair, caption of a bare window
        QTest::addColumn<QString>("hint");           // B_Sair
        QTest::addColumn<QString>("warningTitle");
        QTest::addColumn<QStringList>("buttons");    // Yes, No

        QTest::newRow("Portuguese") << 1 << QStringList{"&Visualiza", "&Imprime", "&Sair", "Relatorio"}
                                    << "Fechar a janela" << "Warning" << QStringList{"&Yes", "&No"};
        QTest::newRow("Spanish") << 2 << QStringList{"&Ver", "&Imprime", "&Salir", "Reporte"} << "Cierre la ventana"
                                 << "Advertencia" << QStringList{"&Sí", "&No"};
        QTest::newRow("English") << 3 << QStringList{"&View", "&Print", "E&xit", "Report"} << "Close the window"
                                 << "Warning" << QStringList{"&Yes", "&No"};
    }

    void language()
    {
        QFETCH(int, language);
        QFETCH(QStringList, captions);
        QFETCH(QString, hint);
        QFETCH(QString, warningTitle);
        QFETCH(QStringList, buttons);

        // Another language first, so that every text below has been switched.
        m_dispatcher->setActiveLanguage(language == 3 ? 2 : 3);
        auto *form = make(false);
        // A window of the base class with no caption of its own; its title follows the language,
        // while the derived window keeps its title. It is added to m_forms by hand because make()
        // builds just TF_TestReport.
        auto *bare = Form::create<TF_Print_Form5>();
        m_forms.append(bare);
        // The Spanish row shows why the starting language matters: its &Imprime equals the
        // Portuguese caption, so coming from English the text must change from &Print.
        m_dispatcher->setActiveLanguage(language);

        QCOMPARE(form->B_Visualiza->text(), captions[0]);
        QCOMPARE(form->B_Imprime->text(), captions[1]);
        QCOMPARE(form->B_Sair->text(), captions[2]);
        QCOMPARE(form->B_Sair->toolTip(), hint);
        QCOMPARE(bare->windowTitle(), captions[3]);
        // The report window's own caption stays.
        QCOMPARE(form->windowTitle(), QStringLiteral("Relatório de Teste"));

        karvo::MessageRecord shown;
        // Keeps the record of the message and answers Yes at once, so messageDlg() does not wait
        // for a user.
        karvo::MessageService::setResponder([&](const karvo::MessageRecord &record) {
            shown = record;
            return int(karvo::mrYes);
        });
        karvo::messageDlg(QStringLiteral("Continuar?"), karvo::MsgType::Warning, karvo::ButtonsYesNo);
        QCOMPARE(shown.title, warningTitle);
        QCOMPARE(shown.captions, buttons);
    }

    // Preview shows the report in a new preview window and releases it.
    void preview()
    {
        auto *form = make();
        form->preview = true;
        QString shownClass;
        bool referenced = false;
        // Turns null when the window is destroyed, which lets the end of the test see the release.
        QPointer<Form> previewWindow;
        Form::setModalDriver([&](Form *window) {
            shownClass = QString::fromLatin1(window->metaObject()->className());
            previewWindow = window;
            referenced = F_Preview == window;
            // Ends the modal showing, so that the click below returns.
            window->setModalResult(karvo::mrCancel);
        });
        QTest::mouseClick(form->B_Visualiza, Qt::LeftButton);
        QCOMPARE(m_errors, QStringList{});
        QCOMPARE(shownClass, QStringLiteral("TF_Preview"));
        QVERIFY(referenced);   // the library-wide reference names the shown window
        QVERIFY(previewWindow);
        // The window is released by a deferred delete, which waits for an event loop; the test
        // function has none running, so the event is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!previewWindow);
        QVERIFY(!form->BotaoClicado);
    }
};

QTEST_MAIN(TestPrintForm)
#include "tst_printform.moc"
