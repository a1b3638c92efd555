// karvo-host gui: the host's report menu. Opens the embedded host database as
// the ERP would, hands the session over to the library and offers the five
// reports, modal or modeless, and a "Diálogos" window where a person can try
// the library's lookup dialogs on the same session.

#include "commands.h"
#include "companycode.h"
#include "hostsession_loader.h"
#include "hosttexts.h"

#include "lookup/consultacfops/consultacfops.h"
#include "lookup/pesquisacategoria/pesquisacategoria.h"
#include "lookup/pesquisaglobal/pesquisaglobal.h"
#include "lookup/pesquisaglobal2/pesquisaglobal2.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/app/usermessage.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/forms/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace karvo::hostapp {

namespace {

using WindowExport = void (*)(int32_t, uint8_t);

// Holds plain pointers and owns nothing, so the texts must outlive the entry. The tables use
// literals; cmdGui also builds one over a local QByteArray for --open. Captions are kept in
// Portuguese and pass through hostText where they are shown.
struct MenuEntry {
    const char *exportName;
    const char *caption;
};

// The order here is the order of the buttons on the menu. exportName serves twice: as the function
// looked up in the library and as the button's object name, which printControls() writes out, so
// renaming one changes both.
const MenuEntry kMenu[] = {
    {"Ex_F_Rel_Apuracao_ICMS", "Apuração ICMS/IPI - Entradas"},
    {"Ex_F_Rel_Apuracao_ICMS_Saida", "Apuração ICMS/IPI - Saídas"},
    {"Ex_F_Rel_Detalhamento_Entrada_UF", "Entradas por U.F."},
    {"Ex_F_Rel_Detalhamento_Saida_UF", "Saídas por U.F."},
    {"Ex_F_AliquotaCFOPEntradaSaida", "Alíquota CFOP (Entrada/Saída)"},
};

// Calls a window export; the exports catch nothing, so the host reports what
// escapes them: what the user can do, and the library's text for support.
bool callExport(const LoadedLibrary &library, const MenuEntry &entry, bool modal, QWidget *parent)
{
    const char *name = entry.exportName;
    try {
        // Looking up the function and calling it share one try, so an exception from either is
        // reported the same way. The second argument is the modal flag as a byte, 1 or 0.
        library.function<WindowExport>(name)(0, modal ? 1 : 0);
        return true;
    } catch (const std::exception &e) {
        // A null parent means there is no menu behind the call, as with --open. The error then
        // goes to stderr, where whoever started the command sees it, and not into a box that waits
        // for a click.
        if (parent)
            QMessageBox::critical(parent, QStringLiteral("karvo-host"),
                                  hostText("O relatório \"%1\" não pôde ser aberto. Confira se a instalação do "
                                           "módulo fiscal está completa; se o erro persistir, informe o suporte técnico.")
                                          .arg(hostText(entry.caption))
                                      + u'\n' + karvo::forSupport(QString::fromUtf8(e.what())));
        else
            std::fprintf(stderr, "karvo-host: %s\n", e.what());
        // The menu ignores this result, since the user has seen the box and can go on. For --open,
        // cmdGui turns it into exit code 1.
        return false;
    }
}

// The captions of the buttons of every visible window, "Window.Button=Caption".
void printControls()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QAbstractButton *b : top->findChildren<QAbstractButton *>()) {
            // Skips buttons without an object name, those named qt_ by Qt itself, and hidden ones.
            // On the menu this leaves out the check box and the Sair button, which have no name.
            if (b->objectName().isEmpty() || b->objectName().startsWith(QLatin1String("qt_")) || !b->isVisibleTo(top))
                continue;
            // In Portuguese the first report gives the line
            // karvo_host_menu.Ex_F_Rel_Apuracao_ICMS=Apuração ICMS/IPI - Entradas.
            std::printf("%s.%s=%s\n", qPrintable(top->objectName()), qPrintable(b->objectName()),
                        qPrintable(b->text()));
        }
    }
    std::fflush(stdout);
}

// The lookup dialogs to try, by the name --dialog takes.
const MenuEntry kDialogs[] = {
    {"categoria", "Pesquisa Categoria"},
    {"cfops", "CFOPs"},
    {"pesquisaglobal2", "Pesquisa (empresas)"},
    {"pesquisaglobal", "Pesquisa (naturezas)"},
};

// A window of the host where the lookup dialogs can be tried. The dialogs are
// the host's own copies of the library's code, reaching the same session
// through their own "Data_Base" component (the library exports only the
// report functions).
class DialogsWindow : public karvo::Form {
public:
    DialogsWindow(quintptr sessionHandle) : m_dataBase(QStringLiteral("Data_Base"), this)
    {
        setObjectName(QStringLiteral("F_Dialogos"));
        setWindowTitle(hostText("Diálogos"));
        // Joins the session the library already uses instead of logging in again. The window
        // therefore depends on that session, and cmdGui destroys it before it calls libExit().
        m_dataBase.attach(sessionHandle);
        // The host's own exception handler: the failure in a box, worded for
        // the user as the library words it.
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            QMessageBox::critical(this, QStringLiteral("karvo-host"), karvo::userMessage(error));
        });

        auto *grid = new QGridLayout(this);
        int row = 0;
        m_categoria = new QComboBox(this);
        // The position of an item is its meaning: openDialog passes currentIndex() to
        // pickCategories, 0 for the first and 1 for the second. Reordering or translating by
        // position would change what is asked for.
        m_categoria->addItems({hostText("0 - Nota de entrada"), hostText("1 - Pedido de venda")});
        MemoCategorias = new QPlainTextEdit(this);
        MemoCategorias->setObjectName(QStringLiteral("MemoCategorias"));
        MemoCategorias->setFixedHeight(60);
        grid->addWidget(new QLabel(hostText("Categorias:"), this), row, 0);
        grid->addWidget(m_categoria, row, 1);
        // The increment comes with the last widget of a line: label, combo box and button share
        // row 0, the memo spans columns 1 and 2 of row 1, and the CFOPs line starts at row 2.
        grid->addWidget(button(0), row++, 2);
        grid->addWidget(MemoCategorias, row++, 1, 1, 2);

        Edit2 = new QLineEdit(this);
        Edit2->setObjectName(QStringLiteral("Edit2"));
        grid->addWidget(new QLabel(QStringLiteral("CFOPs:"), this), row, 0);
        grid->addWidget(Edit2, row, 1);
        grid->addWidget(button(1), row++, 2);

        m_pesquisa2 = new QLabel(this);
        grid->addWidget(new QLabel(hostText("Empresa:"), this), row, 0);
        grid->addWidget(m_pesquisa2, row, 1);
        grid->addWidget(button(2), row++, 2);

        m_pesquisa = new QLabel(this);
        grid->addWidget(new QLabel(hostText("Natureza:"), this), row, 0);
        grid->addWidget(m_pesquisa, row, 1);
        grid->addWidget(button(3), row++, 2);

        // Both search forms are created once and used again at each opening, so openDialog has to
        // set up what an earlier use may have left behind.
        m_older2 = createPesquisaGlobal2(this);
        m_older = createPesquisaGlobal(this);
    }

    // Opens one dialog, by its --dialog name.
    void openDialog(const QString &name)
    {
        karvo::Form::dispatch(this, [&] {
            // Compares with the names in kDialogs, which come from a button or from --dialog. A
            // name that matches none of the four opens nothing and gives no message.
            if (name == QLatin1String("categoria")) {
                karvo::pickCategories(this, MemoCategorias, m_categoria->currentIndex());
            } else if (name == QLatin1String("cfops")) {
                karvo::pickCFOPs(this, Edit2);
            } else if (name == QLatin1String("pesquisaglobal2")) {
                const QVariant code = m_older2->Open(
                    QStringLiteral("select codigo_empresa \"Empresa\", razao_social \"Razão Social\", uf \"UF\" "
                                   "from karvo_fis.empresa"),
                    1, 2, 1, TF_PesquisaGlobal2::pgWordSearch);
                // A null result means that nothing was chosen. It replaces an earlier choice in
                // the label with "(nenhuma)".
                m_pesquisa2->setText(code.isNull() ? hostText("(nenhuma)") : code.toString());
            } else if (name == QLatin1String("pesquisaglobal")) {
                // The form is reused, so its query may still be open from the last search; it is
                // closed before the text is changed.
                m_older->Query->close();
                m_older->Query->setSqlText(QStringLiteral(
                    "SELECT CODIGO_NATUREZA_OPERACAO \"Código\", NOME \"Descrição\", OPERACAO \"Operação\" "
                    "FROM KARVO_MAT.NATUREZA_OPERACAO WHERE UPPER(NOME) LIKE :WordSearch"));
                m_older->ResultField = 1;
                m_older->WordSearch = true;
                // Open() works with the query, result field and word search set just above, so
                // these must be in place first.
                const QVariant code = m_older->Open();
                // GetResults is asked only when a code came back; after a cancelled search the
                // label gets "(nenhuma)" alone.
                m_pesquisa->setText(code.isNull() ? hostText("(nenhuma)")
                                                  : code.toString() + QStringLiteral(" - ")
                                                        + m_older->GetResults(2).toString());
            }
        });
    }

    QPlainTextEdit *MemoCategorias = nullptr;
    QLineEdit *Edit2 = nullptr;

private:
    QPushButton *button(int dialog)
    {
        // The index must match the order of kDialogs: the constructor asks for 0 to 3 beside the
        // fields that those dialogs fill. Inserting an entry in the middle of the table would put
        // the wrong button next to a field.
        const MenuEntry &entry = kDialogs[dialog];
        auto *b = new QPushButton(hostText(entry.caption), this);
        b->setObjectName(QString::fromLatin1(entry.exportName));
        // A copy of the name for the click handler, which runs long after this function has
        // returned. The click takes the same way as --dialog, through openDialog.
        const QString name = QString::fromLatin1(entry.exportName);
        QObject::connect(b, &QPushButton::clicked, this, [this, name] { openDialog(name); });
        return b;
    }

    karvo::Database m_dataBase;
    QComboBox *m_categoria = nullptr;
    QLabel *m_pesquisa2 = nullptr;
    QLabel *m_pesquisa = nullptr;
    TF_PesquisaGlobal2 *m_older2 = nullptr;
    TF_PesquisaGlobal *m_older = nullptr;
};

// The options of gui, on a parser of their own.
struct GuiOptions {
    // The initialisers call hostText, so a HostLanguage has to exist before a GuiOptions is built.
    // Both places that build one, checkGuiArguments and cmdGui, do it in that order.
    QCommandLineOption db{QStringLiteral("db"), hostText("O banco de dados do host embutido."), QStringLiteral("PATH")};
    QCommandLineOption lib{QStringLiteral("lib"), hostText("A biblioteca (padrão: ao lado do karvo-host)."),
                           QStringLiteral("PATH")};
    QCommandLineOption language{QStringLiteral("language"),
                                hostText("1 português, 2 espanhol, 3 inglês (padrão: o do ambiente, senão português)."),
                                QStringLiteral("N")};
    QCommandLineOption company{QStringLiteral("company"), hostText("Empresa atual da sessão (padrão 1)."),
                               QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption open{QStringLiteral("open"), hostText("Abre esta janela de relatório (não modal) em vez do menu."),
                            QStringLiteral("EXPORT")};
    QCommandLineOption print{QStringLiteral("print-controls"),
                             hostText("Imprime as legendas dos botões do menu, ou da janela de --open, e sai.")};
    QCommandLineOption dialog{
        QStringLiteral("dialog"),
        hostText("Abre a janela Diálogos e nela este diálogo: categoria, cfops, pesquisaglobal2, pesquisaglobal."),
        QStringLiteral("NAME")};

    explicit GuiOptions(QCommandLineParser &parser)
    {
        parser.setApplicationDescription(hostText("O menu de relatórios do host sobre o banco de dados do host embutido."));
        parser.addHelpOption();
        // Declared because the gui command parses the full command line, in which the subcommand
        // itself is the first positional argument. The database commands cut it off beforehand.
        parser.addPositionalArgument(QStringLiteral("gui"), hostText("o subcomando"));
        // An option that is a member but missing from this list would be unknown to the parser,
        // and using it on the command line would be an error.
        parser.addOptions({db, lib, language, company, open, print, dialog});
    }
};

// The command line of gui read before any window system is touched, so that
// its help and its errors need no display. Returns -1 to go on, or the exit
// code when the command must stop.
int checkGuiArguments(int argc, char **argv)
{
    // Qt takes the count by reference, keeps that reference and may change the value. The copy
    // leaves argc as it was for hostLanguage below.
    int count = argc;
    // A core application needs no display. It lives only as long as this function, because Qt
    // allows one application object at a time and cmdGui creates its QApplication next.
    QCoreApplication core(count, argv);
    const HostLanguage session(hostLanguage(argc, argv));
    QCommandLineParser parser;
    const GuiOptions options(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "karvo-host gui: %s\n", parser.errorText().toLocal8Bit().constData());
        return 2;
    }
    // Help is answered before --db is demanded, so `gui --help` works alone.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!parser.isSet(options.db)) {
        std::fprintf(stderr, "karvo-host gui: %s\n", hostText("--db PATH é obrigatório").toLocal8Bit().constData());
        return 2;
    }
    // Without the option the default "1" is what gets checked. cmdGui relies on this test when it
    // later takes the parsed code without looking whether there is one.
    if (!parseCompanyCode(parser.value(options.company))) {
        std::fprintf(stderr, "karvo-host gui: %s\n", companyCodeRefused().toLocal8Bit().constData());
        return 2;
    }
    // Qt would abort without a window system to talk to.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "karvo-host gui: %s\n",
                     hostText("gui precisa de uma tela (DISPLAY ou WAYLAND_DISPLAY); sem tela, render grava um "
                              "relatório em PDF")
                         .toLocal8Bit()
                         .constData());
        return 2;
    }
    return -1;
}

} // namespace

int cmdGui(int argc, char **argv)
{
    // Has to stay ahead of QApplication: that constructor is what needs the window system whose
    // absence is reported here.
    if (const int rc = checkGuiArguments(argc, argv); rc >= 0)
        return rc;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("karvo-host"));
    // The host's windows and boxes in the library's one font.
    QApplication::setFont(karvo::uiFont());
    // The host's texts (help and messages included), and Qt's own in its
    // dialogs, follow the language it hands over to the library.
    const HostLanguage session(hostLanguage(argc, argv));

    QCommandLineParser parser;
    const GuiOptions guiOptions(parser);
    const QCommandLineOption &db = guiOptions.db, &lib = guiOptions.lib, &company = guiOptions.company,
                             &open = guiOptions.open, &print = guiOptions.print, &dialog = guiOptions.dialog;
    // process() ends the program itself on a bad option or on --help. Both were dealt with in
    // checkGuiArguments, so here it mainly fills the parser for the values read below.
    parser.process(app);

    LoaderOptions options;
    options.databasePath = parser.value(db);
    options.libraryPath = parser.value(lib);
    options.language = session.language();
    // Taking the value directly is valid because checkGuiArguments has refused codes that do not
    // parse, with the same option and the same default.
    options.company = *parseCompanyCode(parser.value(company));

    // Declared outside the try so that the library stays loaded until cmdGui returns; the windows
    // and the click handlers below use it. If loading throws, the command ends with 1 before a
    // window is made.
    std::unique_ptr<LoadedLibrary> library;
    try {
        library = std::make_unique<LoadedLibrary>(options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "karvo-host: %s\n", e.what());
        return 1;
    }

    if (parser.isSet(open)) {
        // Kept in a variable because the MenuEntry below just points into it; a temporary would be
        // gone before callExport reads the name.
        const QByteArray name = parser.value(open).toUtf8();
        // Opened non-modal, so the call returns and the event loop below can serve the window. The
        // name also stands in for the caption, which is not shown when there is no parent.
        if (!callExport(*library, MenuEntry{name.constData(), name.constData()}, false, nullptr))
            return 1;
        if (parser.isSet(print)) {
            // Lets the window finish showing before its buttons are read, because printControls()
            // passes over what is not visible.
            QApplication::processEvents();
            printControls();
            return 0;
        }
        // This path builds neither the menu nor the Diálogos window, so --dialog has no effect
        // together with --open.
        return app.exec();
    }

    QWidget menu;
    menu.setObjectName(QStringLiteral("karvo_host_menu"));
    menu.setWindowTitle(hostText("Karvo - Livros Fiscais"));
    auto *layout = new QVBoxLayout(&menu);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(6);
    auto *title = new QLabel(hostText("Relatórios ICMS/IPI"), &menu);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    auto *modal = new QCheckBox(hostText("Abrir em modo modal"), &menu);
    modal->setChecked(true);
    // Every button as wide as the widest caption with room on both sides.
    QList<QPushButton *> buttons;
    for (const MenuEntry &entry : kMenu) {
        auto *button = new QPushButton(hostText(entry.caption), &menu);
        button->setObjectName(QString::fromLatin1(entry.exportName));
        // entry is copied because the loop variable ends with its round. The rest is captured by
        // reference and must live as long as clicks can arrive, that is until app.exec() returns
        // further down.
        QObject::connect(button, &QPushButton::clicked, &menu, [&, entry] {
            callExport(*library, entry, modal->isChecked(), &menu);
        });
        layout->addWidget(button);
        buttons << button;
    }
    layout->addSpacing(4);
    layout->addWidget(modal, 0, Qt::AlignHCenter);
    auto *line = new QFrame(&menu);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    // Built with the menu but not shown until asked for. A unique_ptr rather than a plain local,
    // so that it can be destroyed at a chosen moment, before libExit().
    auto dialogs = std::make_unique<DialogsWindow>(library->session().handle());
    auto *tryDialogs = new QPushButton(hostText("Diálogos..."), &menu);
    tryDialogs->setObjectName(QStringLiteral("Dialogos"));
    QObject::connect(tryDialogs, &QPushButton::clicked, &menu, [&] {
        // The same window serves each click: show() does nothing more if it is already open, and
        // raise() brings it out from behind others.
        dialogs->show();
        dialogs->raise();
    });
    layout->addWidget(tryDialogs);
    auto *quit = new QPushButton(hostText("Sair"), &menu);
    QObject::connect(quit, &QPushButton::clicked, &app, &QApplication::quit);
    layout->addWidget(quit);
    buttons << tryDialogs << quit;
    // Begins with the title's width plus room, so the window title has a chance to fit too. With a
    // title of 150 pixels and a widest button of 200, the larger of 150 + 120 = 270 and 200 + 48 =
    // 248 wins, and the buttons become 270 wide.
    int width = menu.fontMetrics().horizontalAdvance(menu.windowTitle()) + 120;
    for (QPushButton *button : std::as_const(buttons))
        width = std::max(width, button->sizeHint().width() + 48);
    for (QPushButton *button : std::as_const(buttons))
        button->setMinimumSize(width, 28);
    // Fixes the final size first, as the centring below calculates with it.
    menu.adjustSize();
    // In the middle of the screen, whatever the window manager does.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), menu.size());
        // availableGeometry leaves out panels and docks, so the menu is centred in the area that
        // windows can use.
        frame.moveCenter(screen->availableGeometry().center());
        menu.move(frame.topLeft());
    }
    menu.show();
    // Here too the events are processed before the buttons are read. The command then closes down
    // in the same order as at the normal end, without entering the event loop.
    if (parser.isSet(print)) {
        QApplication::processEvents();
        printControls();
        dialogs.reset();
        library->libExit();
        return 0;
    }
    if (parser.isSet(dialog)) {
        const QString name = parser.value(dialog);
        dialogs->show();
        // Waits for the event loop to start: the dialog then opens from inside app.exec(), as it
        // would after a click. Naming the window as context cancels the call if the window is
        // destroyed first.
        QTimer::singleShot(0, dialogs.get(), [&dialogs, name] { dialogs->openDialog(name); });
    }
    const int status = app.exec();
    // The window holds on to the library's session, so it has to go before libExit() is called.
    // The exit status was stored beforehand, because it is returned after both steps.
    dialogs.reset();
    library->libExit();
    return status;
}

} // namespace karvo::hostapp
