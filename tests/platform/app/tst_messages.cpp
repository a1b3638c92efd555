// Message boxes and language switching: titles and captions per language,
// answering boxes without a user, re-captioning linked windows.

#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/app/messages.h"
#include "platform/app/usermessage.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace karvo;

namespace {

// The report window base's own table, as a window would carry it.
const char *const kWindowTable =
    "# item\tPortuguese\tSpanish\tEnglish\n"
    ".windowTitle\tRelatorio\tReporte\tReport\n"
    "B_Visualiza.text\t&Visualiza\t&Ver\t&View\n"
    "B_Sair.text\t&Sair\t&Salir\tE&xit\n"
    "B_Visualiza.toolTip\tExibir o relatório em vídeo\tVea el informe en video\tView the report on video\n";

// Only widget is owned. The two buttons are children of that widget and die with it, so the raw
// pointers must not be used once the Window is gone. Returning a Window by value is fine, because
// moving the unique_ptr leaves the widget at the same heap address.
struct Window {
    std::unique_ptr<QWidget> widget;
    QPushButton *view = nullptr;
    QPushButton *exit = nullptr;
    Translator *translator = nullptr;
};

// A window with two tool-bar buttons and its translator (not linked yet).
Window makeWindow()
{
    Window w;
    w.widget = std::make_unique<QWidget>();
    w.widget->setObjectName(QStringLiteral("TF_Print_Form5"));
    // "design" stands in no language column of kWindowTable, so a caption that still reads
    // "design" shows that no translation has been applied yet.
    w.widget->setWindowTitle(QStringLiteral("design"));
    w.view = new QPushButton(QStringLiteral("design"), w.widget.get());
    // The object name has to equal the part before the dot in the table: the row
    // "B_Visualiza.text" finds its button through it. The ".windowTitle" row has nothing before
    // its dot and sets the title of the window itself.
    w.view->setObjectName(QStringLiteral("B_Visualiza"));
    w.exit = new QPushButton(QStringLiteral("design"), w.widget.get());
    w.exit->setObjectName(QStringLiteral("B_Sair"));
    w.translator = new Translator(w.widget.get());
    QString error;
    // A bad row stops the whole run through qFatal, since QVERIFY returns without a value and
    // cannot be used in a function that returns a Window.
    if (!w.translator->loadTable(QString::fromUtf8(kWindowTable), &error))
        qFatal("bad table line: %s", qPrintable(error));
    // kWindowTable has no rows for box titles or button captions, yet the tests expect both to
    // change language once this translator is linked.
    w.translator->addMessageStrings();
    return w;
}

// Collects what a scripted run writes on stderr.
class StderrCapture {
public:
    // The redirection works on the file descriptor, so it also catches output that does not pass
    // through C stdio. The flush comes first so that text buffered earlier still reaches the real
    // stderr, and the file must be open before handle() gives a usable descriptor.
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(fileno(stderr));
        dup2(m_file.handle(), fileno(stderr));
    }
    // A capture that is dropped without a call to text() still gives stderr back. The destructor
    // body runs before m_file is destroyed, so stderr never points at a closed file.
    ~StderrCapture() { restore(); }
    // Reading ends the capture: what is written to stderr afterwards is not collected. The
    // duplicated descriptor shares its file offset with m_file, so the captured writes have moved
    // it to the end and the seek to 0 is needed before reading.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    // Runs twice when text() is followed by the destructor. m_saved serves as the flag: it goes
    // back to -1 after the first run, so the second neither redirects again nor closes a
    // descriptor number that may since belong to another file.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Text still sitting in the stdio buffer belongs to the capture, so it is pushed into the
        // file before the descriptor is switched back.
        std::fflush(stderr);
        dup2(m_saved, fileno(stderr));
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class TestMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before and cleanup() after each test function, and once per row for
    // those with a _data partner. No test may therefore rely on a language, log entry or responder
    // left by the one before.
    void init();
    void cleanup();

    void responderSeesBoxAndAnswers();
    void defaultButtonWhenNoneGiven();
    void titlesAndButtonsFollowLanguage_data();
    void titlesAndButtonsFollowLanguage();
    void ownTitleAndPlainBox();
    void batchModeWritesOneLineAndAnswersDefault();
    void realBoxShowsCaptionsAndReturnsClickedButton();
    void realBoxIsAsWideAsItsTitle_data();
    void realBoxIsAsWideAsItsTitle();

    void switchReCaptionsEveryLinkedWindow();
    void linkingAppliesActiveLanguage();
    void unknownLanguageIsRefused();
    void missingTextLeavesCaption();
    void destroyedWindowLeavesDispatcher();
    void currentDispatcher();
    void badTableLineIsReported();
    void qtTextsFollowCurrentDispatcher_data();
    void qtTextsFollowCurrentDispatcher();

private:
    // Held by pointer so that init() can replace it for each test and
    // destroyedWindowLeavesDispatcher() can destroy it early. It is not made the current
    // dispatcher.
    std::unique_ptr<LanguageDispatcher> m_dispatcher;
};

// MessageService keeps its state in statics that outlive a test, so strings, log, batch mode and
// responder are all put back here. The log must start empty because tests read it by index, as in
// log()[0] and log()[3].
void TestMessages::init()
{
    m_dispatcher = std::make_unique<LanguageDispatcher>();
    MessageService::setStrings(MessageStrings());
    MessageService::clearLog();
    MessageService::setBatchMode(false);
    // With this responder no box waits for a click: the answer is the modal result of the record's
    // default button. Tests that need a real box or batch mode remove it with setResponder({}).
    MessageService::setResponder([](const MessageRecord &r) { return modalResultOf(r.defaultButton); });
}

// Removing the responder matters beyond tidiness: one installed by a test may hold references to
// that test's local variables, which are gone by now.
void TestMessages::cleanup()
{
    m_dispatcher.reset();
    MessageService::setResponder({});
    MessageService::setBatchMode(false);
}

void TestMessages::responderSeesBoxAndAnswers()
{
    QList<MessageRecord> seen;
    // Answers mrNo although a Yes/No box without a given default would yield mrYes, so the result
    // can only have come from this function.
    MessageService::setResponder([&](const MessageRecord &r) {
        seen << r;
        return mrNo;
    });
    const int result = messageDlg(QStringLiteral("Deseja sobrescrever?"), MsgType::Warning, ButtonsYesNo);
    QCOMPARE(result, int(mrNo));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].type, MsgType::Warning);
    QCOMPARE(seen[0].title, QStringLiteral("Warning"));
    QCOMPARE(seen[0].text, QStringLiteral("Deseja sobrescrever?"));
    QCOMPARE(seen[0].buttons, ButtonsYesNo);
    QCOMPARE(seen[0].captions, QStringList({QStringLiteral("&Yes"), QStringLiteral("&No")}));

    // A box answered by the responder is logged like any other, and the entry carries the final
    // result next to the text.
    QCOMPARE(MessageService::log().size(), 1);
    QCOMPARE(MessageService::log()[0].text, seen[0].text);
    QCOMPARE(MessageService::log()[0].result, int(mrNo));
}

// The answers come from the responder set in init(), which turns the record's default button into
// a result. The test thus checks how messageDlg fills in that field: Yes for a Yes/No box, OK for
// the two kinds that have an OK button.
void TestMessages::defaultButtonWhenNoneGiven()
{
    QCOMPARE(messageDlg(QStringLiteral("a"), MsgType::Confirmation, ButtonsYesNo), int(mrYes));
    QCOMPARE(messageDlg(QStringLiteral("b"), MsgType::Information, ButtonsOKCancel), int(mrOk));
    QCOMPARE(messageDlg(QStringLiteral("c"), MsgType::Error, ButtonsOK), int(mrOk));
    QCOMPARE(messageDlg(QStringLiteral("d"), MsgType::Confirmation, ButtonsYesNo, MsgButton::No), int(mrNo));
    // A default that the box does not have falls back to the natural one.
    QCOMPARE(messageDlg(QStringLiteral("e"), MsgType::Error, ButtonsOK, MsgButton::No), int(mrOk));
    // Index 3 is the fourth call, the one with text "d". It shows that a requested default which
    // the box does have is recorded unchanged.
    QCOMPARE(MessageService::log()[3].defaultButton, MsgButton::No);
}

void TestMessages::titlesAndButtonsFollowLanguage_data()
{
    // Languages are numbered 1 Portuguese, 2 Spanish, 3 English. Type and buttons travel as plain
    // ints and are turned back with MsgType(type) and Buttons::fromInt in the test. For Portuguese
    // the expected box texts are the English ones, even though window captions are translated.
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("captions");

    const int yesNo = int(ButtonsYesNo.toInt()), okCancel = int(ButtonsOKCancel.toInt()),
              ok = int(ButtonsOK.toInt());
    QTest::newRow("pt warning keeps English") << 1 << int(MsgType::Warning) << yesNo << "Warning"
                                              << QStringList{"&Yes", "&No"};
    QTest::newRow("es warning") << 2 << int(MsgType::Warning) << yesNo << "Advertencia"
                                << QStringList{"&Sí", "&No"};
    QTest::newRow("en warning") << 3 << int(MsgType::Warning) << yesNo << "Warning" << QStringList{"&Yes", "&No"};
    QTest::newRow("es error") << 2 << int(MsgType::Error) << ok << "Error" << QStringList{"OK"};
    QTest::newRow("es information") << 2 << int(MsgType::Information) << okCancel << "Información"
                                    << QStringList{"OK", "Cancelar"};
    QTest::newRow("es confirmation") << 2 << int(MsgType::Confirmation) << yesNo << "Confirmar"
                                     << QStringList{"&Sí", "&No"};
    QTest::newRow("pt confirmation") << 1 << int(MsgType::Confirmation) << okCancel << "Confirm"
                                     << QStringList{"OK", "Cancel"};
    QTest::newRow("en information") << 3 << int(MsgType::Information) << okCancel << "Information"
                                    << QStringList{"OK", "Cancel"};
}

void TestMessages::titlesAndButtonsFollowLanguage()
{
    QFETCH(int, language);
    QFETCH(int, type);
    QFETCH(int, buttons);
    QFETCH(QString, title);
    QFETCH(QStringList, captions);

    Window w = makeWindow();
    w.translator->setDispatcher(m_dispatcher.get());
    // Pass through another language first, so that a stale table would show.
    QVERIFY(m_dispatcher->setActiveLanguage(language == 2 ? 3 : 2));
    // Rows for languages 1 and 3 arrive here from Spanish, the one language whose box texts
    // differ. In "pt warning", for instance, the title has to go from "Advertencia" back to
    // "Warning".
    QVERIFY(m_dispatcher->setActiveLanguage(language));

    messageDlg(QStringLiteral("texto"), MsgType(type), Buttons::fromInt(unsigned(buttons)));
    const MessageRecord &r = MessageService::log().last();
    QCOMPARE(r.title, title);
    QCOMPARE(r.captions, captions);
}

void TestMessages::ownTitleAndPlainBox()
{
    Window w = makeWindow();
    w.translator->setDispatcher(m_dispatcher.get());
    m_dispatcher->setActiveLanguage(2);

    // Spanish is active, so a title derived from the type would read "Advertencia". A title given
    // by the caller is kept word for word, and the type is still recorded.
    messageBox(QStringLiteral("Não foi possível"), QStringLiteral(".:: Advertência ::."), MsgType::Warning);
    QCOMPARE(MessageService::log().last().title, QStringLiteral(".:: Advertência ::."));
    QCOMPARE(MessageService::log().last().type, MsgType::Warning);

    // showMessage takes no title of its own. It uses this plain title, the type Plain and a single
    // OK button, whatever language is active.
    MessageService::setPlainTitle(QStringLiteral("karvo"));
    showMessage(QStringLiteral("ORA-00942: table or view does not exist"));
    const MessageRecord &plain = MessageService::log().last();
    QCOMPARE(plain.type, MsgType::Plain);
    QCOMPARE(plain.title, QStringLiteral("karvo"));
    QCOMPARE(plain.text, QStringLiteral("ORA-00942: table or view does not exist"));
    QCOMPARE(plain.buttons, ButtonsOK);
}

void TestMessages::batchModeWritesOneLineAndAnswersDefault()
{
    // The responder from init() is removed first, so that the answers below can come from batch
    // mode alone.
    MessageService::setResponder({});
    MessageService::setBatchMode(true);
    StderrCapture capture;
    // The text holds a line break and the default is No instead of the natural Yes. The first
    // shows whether a break inside a message is kept out of the output, the second whether the
    // requested default is honoured.
    const int first = messageDlg(QStringLiteral("Exportação concluída! \r\nDeseja visualizar?"),
                                 MsgType::Confirmation, ButtonsYesNo, MsgButton::No);
    const int second = messageDlg(QStringLiteral("Periodo inválido"), MsgType::Error);
    const QString text = capture.text();

    QCOMPARE(first, int(mrNo));
    QCOMPARE(second, int(mrOk));
    // Two boxes must give exactly two lines. If the "\r\n" inside the first message were written
    // through, the split would give three. SkipEmptyParts drops the empty piece after the last
    // newline.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The line names the type as "Confirmation", which differs from the English box title
    // "Confirm". The two halves of the message are looked for separately, so what stands in place
    // of the break is left open.
    QVERIFY2(lines[0].contains(QStringLiteral("Confirmation")), qPrintable(lines[0]));
    QVERIFY2(lines[0].contains(QStringLiteral("Exportação concluída!")) && lines[0].contains(QStringLiteral("Deseja visualizar?")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(QStringLiteral("Error")) && lines[1].contains(QStringLiteral("Periodo inválido")),
             qPrintable(lines[1]));
}

void TestMessages::realBoxShowsCaptionsAndReturnsClickedButton()
{
    Window w = makeWindow();
    w.translator->setDispatcher(m_dispatcher.get());
    m_dispatcher->setActiveLanguage(2);
    MessageService::setResponder({});

    QString title;
    QStringList shown;
    // messageDlg blocks in its own event loop, so nothing after the call can reach the box. The
    // timer is set before the call and fires inside that loop, where the box is the active modal
    // widget.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        QAbstractButton *no = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            shown << b->text();
            if (b->text() == QStringLiteral("&No"))
                no = b;
        }
        // The click ends the modal loop and lets messageDlg return. No is chosen because the
        // natural default of this box is Yes, so mrNo proves that the clicked button decides the
        // result.
        if (no)
            no->click();
    });
    const int result = messageDlg(QStringLiteral("¿Seguro?"), MsgType::Confirmation, ButtonsYesNo);
    QCOMPARE(title, QStringLiteral("Confirmar"));
    // QMessageBox lays out its buttons in an order that depends on the platform style. Sorting
    // makes the comparison independent of it.
    shown.sort();
    QCOMPARE(shown, QStringList({QStringLiteral("&No"), QStringLiteral("&Sí")}));
    QCOMPARE(result, int(mrNo));
    QCOMPARE(MessageService::log().last().result, int(mrNo));
}

// A title bar cuts a title wider than its window: a box is at least as wide as
// its title in a bold face with room for an icon and three title-bar buttons.
void TestMessages::realBoxIsAsWideAsItsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("export question") << QStringLiteral(".:: Processo Concluído ::.")
                                     << QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?");
    // The text is far shorter than the title here, so it cannot be what makes the box wide enough.
    QTest::newRow("short text") << QStringLiteral(".:: Processo Concluído ::.") << QStringLiteral("Ok?");
    QTest::newRow("short title") << QStringLiteral("Error") << QStringLiteral("Ok?");
}

void TestMessages::realBoxIsAsWideAsItsTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    MessageService::setResponder({});
    // Both values stay 0 if the timer finds no message box, and 0 >= 0 would then pass. The check
    // needed > 0 further down rules that out.
    int width = 0;
    int needed = 0;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QFont bold = box->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // Six line heights stand for the icon and the buttons. If the bold title took 180 pixels
        // at a line height of 17, the box would have to be at least 180 + 102 = 282 pixels wide.
        needed = metrics.horizontalAdvance(title) + 6 * metrics.height();
        // The width is read while the box is on screen, before the click closes it. Either button
        // will do, since the result is not checked.
        width = box->width();
        box->buttons().constFirst()->click();
    });
    messageBox(text, title, MsgType::Confirmation, ButtonsYesNo);
    QVERIFY(needed > 0);
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

// Both windows carry the same object names and the same table, so the loop shows that a switch
// reaches each linked translator and that equal names in different windows do not get in each
// other's way.
void TestMessages::switchReCaptionsEveryLinkedWindow()
{
    Window a = makeWindow();
    Window b = makeWindow();
    a.translator->setDispatcher(m_dispatcher.get());
    b.translator->setDispatcher(m_dispatcher.get());
    QCOMPARE(m_dispatcher->translators().size(), 2);

    QVERIFY(m_dispatcher->setActiveLanguage(3));
    for (Window *w : {&a, &b}) {
        QCOMPARE(w->widget->windowTitle(), QStringLiteral("Report"));
        QCOMPARE(w->view->text(), QStringLiteral("&View"));
        QCOMPARE(w->view->toolTip(), QStringLiteral("View the report on video"));
        QCOMPARE(w->exit->text(), QStringLiteral("E&xit"));
        QCOMPARE(w->translator->language(), 3);
    }
    QVERIFY(m_dispatcher->setActiveLanguage(2));
    QCOMPARE(a.view->text(), QStringLiteral("&Ver"));
    QCOMPARE(b.exit->text(), QStringLiteral("&Salir"));
    // A switch also replaces the strings that MessageService holds for all boxes, not just the
    // captions of the linked windows.
    QCOMPARE(MessageService::strings().title(MsgType::Warning), QStringLiteral("Advertencia"));

    QVERIFY(m_dispatcher->setActiveLanguage(1));
    QCOMPARE(a.widget->windowTitle(), QStringLiteral("Relatorio"));
    QCOMPARE(b.view->text(), QStringLiteral("&Visualiza"));
    QCOMPARE(b.view->toolTip(), QStringLiteral("Exibir o relatório em vídeo"));
    QCOMPARE(MessageService::strings().title(MsgType::Warning), QStringLiteral("Warning"));
    // translate() takes the item key of the table and gives its text in the active language, here
    // Portuguese.
    QCOMPARE(a.translator->translate(QStringLiteral("B_Sair.text")), QStringLiteral("&Sair"));
}

void TestMessages::linkingAppliesActiveLanguage()
{
    QVERIFY(m_dispatcher->setActiveLanguage(3));
    Window w = makeWindow();
    // Creating a translator and loading its table changes no caption. The texts are applied when
    // it is linked, in the language already active at that moment.
    QCOMPARE(w.view->text(), QStringLiteral("design"));
    w.translator->setDispatcher(m_dispatcher.get());
    QCOMPARE(w.view->text(), QStringLiteral("&View"));
    QCOMPARE(w.widget->windowTitle(), QStringLiteral("Report"));

    // Unlinked, a switch no longer reaches it.
    w.translator->setDispatcher(nullptr);
    // Unlinking does not put the old captions back: the button keeps its English text and does not
    // return to "design".
    m_dispatcher->setActiveLanguage(2);
    QCOMPARE(w.view->text(), QStringLiteral("&View"));
    QVERIFY(m_dispatcher->translators().isEmpty());
}

void TestMessages::unknownLanguageIsRefused()
{
    Window w = makeWindow();
    w.translator->setDispatcher(m_dispatcher.get());
    QVERIFY(m_dispatcher->setActiveLanguage(2));
    // The spy is created after the valid switch to 2, so its count covers the refused calls only.
    // 0 and 4 are the two values just outside the range 1 to 3.
    QSignalSpy spy(m_dispatcher.get(), &LanguageDispatcher::activeLanguageChanged);
    QVERIFY(!m_dispatcher->setActiveLanguage(4));
    QVERIFY(!m_dispatcher->setActiveLanguage(0));
    QCOMPARE(m_dispatcher->activeLanguage(), 2);
    QCOMPARE(w.view->text(), QStringLiteral("&Ver"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_dispatcher->languageNames(),
             QStringList({QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")}));
    QCOMPARE(m_dispatcher->languageName(3), QStringLiteral("English"));
    QVERIFY(m_dispatcher->languageName(4).isEmpty());
}

void TestMessages::missingTextLeavesCaption()
{
    Window w = makeWindow();
    // This item gets a text for English alone. The next entry names a button that the window does
    // not have; it must be passed over without stopping the other items from being applied.
    w.translator->setText(QStringLiteral("B_Sair.toolTip"), 3, QStringLiteral("Close the window"));
    w.exit->setToolTip(QStringLiteral("Fechar a janela"));
    w.translator->setText(QStringLiteral("NoSuchButton.text"), 3, QStringLiteral("x"));
    w.translator->setDispatcher(m_dispatcher.get());
    m_dispatcher->setActiveLanguage(3);
    QCOMPARE(w.exit->toolTip(), QStringLiteral("Close the window"));
    // Without a Spanish text the tool tip keeps what the last switch wrote, the English one, and
    // not the "Fechar a janela" set by hand at the start. The button's text has a Spanish entry
    // and does change.
    m_dispatcher->setActiveLanguage(2);
    QCOMPARE(w.exit->toolTip(), QStringLiteral("Close the window")); // no Spanish text: unchanged
    QCOMPARE(w.exit->text(), QStringLiteral("&Salir"));
}

void TestMessages::destroyedWindowLeavesDispatcher()
{
    Window a = makeWindow();
    {
        // b is linked before a, so its destruction takes out the first entry of the list and not
        // the last. The later switch has to work on what remains.
        Window b = makeWindow();
        b.translator->setDispatcher(m_dispatcher.get());
        a.translator->setDispatcher(m_dispatcher.get());
    }
    QCOMPARE(m_dispatcher->translators().size(), 1);
    QVERIFY(m_dispatcher->setActiveLanguage(3));
    QCOMPARE(a.view->text(), QStringLiteral("&View"));

    // The dispatcher going first leaves the translator unlinked, not dangling.
    m_dispatcher.reset();
    QCOMPARE(a.translator->dispatcher(), nullptr);
}

void TestMessages::currentDispatcher()
{
    QCOMPARE(LanguageDispatcher::current(), nullptr);
    {
        // The dispatcher lives in this inner block and setCurrent(nullptr) is not called. The
        // check after the block therefore shows that a dispatcher clears itself as the current one
        // when destroyed.
        LanguageDispatcher main;
        LanguageDispatcher::setCurrent(&main);
        QCOMPARE(LanguageDispatcher::current(), &main);
        Window w = makeWindow();
        w.translator->setDispatcher(LanguageDispatcher::current());
        main.setActiveLanguage(3);
        QCOMPARE(w.view->text(), QStringLiteral("&View"));
    }
    QCOMPARE(LanguageDispatcher::current(), nullptr);
}

void TestMessages::badTableLineIsReported()
{
    QWidget window;
    Translator t(&window);
    QString error;
    // The second line has no tab and so no text in any language. loadTable returns false and hands
    // that line back through error, while the good line before it stays loaded.
    QVERIFY(!t.loadTable(QStringLiteral("A.text\tum\tuno\tone\nonlyitem\n"), &error));
    QCOMPARE(error, QStringLiteral("onlyitem"));
    QCOMPARE(t.text(QStringLiteral("A.text"), 3), QStringLiteral("one"));
    // The table contains a backslash followed by n, which becomes a real line break in the text,
    // and the "\r" at the line's end is dropped. A row may stop after the first language, and the
    // error argument may be left out.
    QVERIFY(t.loadTable(QStringLiteral("B.toolTip\tlinha 1\\nlinha 2\r\n")));
    QCOMPARE(t.text(QStringLiteral("B.toolTip"), 1), QStringLiteral("linha 1\nlinha 2"));
}

void TestMessages::qtTextsFollowCurrentDispatcher_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("save");      // Qt's standard button
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("errorTitle");   // the library's own message box
    QTest::addColumn<QString>("boxCancel");    // its Cancel button (Portuguese keeps English)
    QTest::addColumn<QString>("failure");      // start of a database failure's wording
    QTest::addColumn<QString>("support");      // start of its second line
    QTest::newRow("pt") << 1 << "Salvar" << "Cancelar" << "Error" << "Cancel"
                        << "Não foi possível obter os dados" << "Para o suporte técnico: ";
    QTest::newRow("es") << 2 << "Guardar" << "Cancelar" << "Error" << "Cancelar"
                        << "No fue posible obtener los datos" << "Para el soporte técnico: ";
    QTest::newRow("en") << 3 << "Save" << "Cancel" << "Error" << "Cancel"
                        << "The data could not be read" << "For support: ";
}

void TestMessages::qtTextsFollowCurrentDispatcher()
{
    QFETCH(int, language);
    QFETCH(QString, save);
    QFETCH(QString, cancel);
    QFETCH(QString, errorTitle);
    QFETCH(QString, boxCancel);
    QFETCH(QString, failure);
    QFETCH(QString, support);

    LanguageDispatcher main;
    LanguageDispatcher::setCurrent(&main);
    Window w = makeWindow();
    w.translator->setDispatcher(&main);
    // Through another language first, so that a stale catalogue would show.
    QVERIFY(main.setActiveLanguage(language == 3 ? 2 : 3));
    // The detour goes through English for languages 1 and 2 and through Spanish for 3, so the
    // "Save" text differs between the two steps in each row.
    QVERIFY(main.setActiveLanguage(language));

    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    // The ampersand that marks the shortcut key is removed, because where it stands is not part of
    // what is tested.
    QCOMPARE(box.button(QDialogButtonBox::Save)->text().remove(u'&'), save);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), cancel);
    messageDlg(QStringLiteral("texto"), MsgType::Error, ButtonsOKCancel);
    QCOMPARE(MessageService::log().last().title, errorTitle);
    QCOMPARE(MessageService::log().last().captions, (QStringList{QStringLiteral("OK"), boxCancel}));

    // A failure of the database engine reaching the plain box: what to do in
    // the session's language, then the Oracle text for support, intact.
    const QString ora = QStringLiteral("ORA-00942: table or view does not exist");
    // The exception ends up in a message box, which the responder from init() answers, so the call
    // does not block and its text can be read from the log.
    app()->handleException(nullptr, EDatabaseError(ora));
    const QStringList lines = MessageService::log().last().text.split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(failure), qPrintable(lines[0]));
    QCOMPARE(lines[1], support + ora);

    // A dispatcher that is not the library's own leaves Qt's texts alone.
    LanguageDispatcher other;
    // The language is picked so that its Cancel text differs from the expected one: English
    // "Cancel" against "Cancelar" in rows 1 and 2, Portuguese "Cancelar" against "Cancel" in row
    // 3. If this dispatcher did affect Qt, the next check would notice.
    QVERIFY(other.setActiveLanguage(language == 3 ? 1 : 3));
    QDialogButtonBox again(QDialogButtonBox::Cancel);
    QCOMPARE(again.button(QDialogButtonBox::Cancel)->text().remove(u'&'), cancel);

    // main still exists with its language active, yet Qt falls back to its built-in English as
    // soon as no dispatcher is current.
    LanguageDispatcher::setCurrent(nullptr);
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    QCOMPARE(english.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancel"));
}

// The tests create widgets and therefore need the QApplication that this macro sets up. The moc
// file is included below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
