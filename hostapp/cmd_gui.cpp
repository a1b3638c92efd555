// karvo-host gui: the host's report menu. Opens the embedded host database as
// the ERP would, hands the session over to the library and offers the five
// reports, modal or modeless.

#include "commands.h"
#include "hostsession_loader.h"

#include "platform/app/exception.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace karvo::hostapp {

namespace {

using WindowExport = void (*)(int32_t, uint8_t);

struct MenuEntry {
    const char *exportName;
    const char *caption;
};

const MenuEntry kMenu[] = {
    {"Ex_F_Rel_Apuracao_ICMS", "Apuração ICMS/IPI - Entradas"},
    {"Ex_F_Rel_Apuracao_ICMS_Saida", "Apuração ICMS/IPI - Saídas"},
    {"Ex_F_Rel_Detalhamento_Entrada_UF", "Entradas por U.F."},
    {"Ex_F_Rel_Detalhamento_Saida_UF", "Saídas por U.F."},
    {"Ex_F_AliquotaCFOPEntradaSaida", "Alíquota CFOP (Entrada/Saída)"},
};

// Calls a window export; the exports catch nothing, so the host reports what
// escapes them.
bool callExport(const LoadedLibrary &library, const char *name, bool modal, QWidget *parent)
{
    try {
        library.function<WindowExport>(name)(0, modal ? 1 : 0);
        return true;
    } catch (const std::exception &e) {
        if (parent)
            QMessageBox::critical(parent, QStringLiteral("karvo-host"), QString::fromUtf8(e.what()));
        else
            std::fprintf(stderr, "karvo-host: %s\n", e.what());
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
            if (b->objectName().isEmpty() || b->objectName().startsWith(QLatin1String("qt_")) || !b->isVisibleTo(top))
                continue;
            std::printf("%s.%s=%s\n", qPrintable(top->objectName()), qPrintable(b->objectName()),
                        qPrintable(b->text()));
        }
    }
    std::fflush(stdout);
}

} // namespace

int cmdGui(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("karvo-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The host's report menu on the embedded host database."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("gui"), QStringLiteral("the subcommand"));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Embedded host database."), QStringLiteral("PATH"));
    const QCommandLineOption lib(QStringLiteral("lib"), QStringLiteral("The library (default: beside karvo-host)."),
                                 QStringLiteral("PATH"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("1 Portuguese, 2 Spanish, 3 English."), QStringLiteral("N"),
                                      QStringLiteral("1"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Current company of the session."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption open(QStringLiteral("open"),
                                  QStringLiteral("Open this report window (modeless) instead of the menu."),
                                  QStringLiteral("EXPORT"));
    const QCommandLineOption print(QStringLiteral("print-controls"),
                                   QStringLiteral("With --open: print the captions of the window's buttons and quit."));
    parser.addOptions({db, lib, language, company, open, print});
    parser.process(app);

    if (!parser.isSet(db)) {
        std::fprintf(stderr, "karvo-host gui: --db PATH is required\n");
        return 2;
    }

    LoaderOptions options;
    options.databasePath = parser.value(db);
    options.libraryPath = parser.value(lib);
    options.language = parser.value(language).toInt();
    options.company = parser.value(company).toDouble();

    std::unique_ptr<LoadedLibrary> library;
    try {
        library = std::make_unique<LoadedLibrary>(options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "karvo-host: %s\n", e.what());
        return 1;
    }

    if (parser.isSet(open)) {
        const QByteArray name = parser.value(open).toUtf8();
        if (!callExport(*library, name.constData(), false, nullptr))
            return 1;
        if (parser.isSet(print)) {
            QApplication::processEvents();
            printControls();
            return 0;
        }
        return app.exec();
    }

    QWidget menu;
    menu.setObjectName(QStringLiteral("karvo_host_menu"));
    menu.setWindowTitle(QStringLiteral("Karvo - Livros Fiscais"));
    auto *layout = new QVBoxLayout(&menu);
    layout->addWidget(new QLabel(QStringLiteral("Relatórios ICMS/IPI"), &menu));
    auto *modal = new QCheckBox(QStringLiteral("Abrir em modo modal"), &menu);
    modal->setChecked(true);
    for (const MenuEntry &entry : kMenu) {
        auto *button = new QPushButton(QString::fromUtf8(entry.caption), &menu);
        button->setObjectName(QString::fromLatin1(entry.exportName));
        QObject::connect(button, &QPushButton::clicked, &menu, [&, entry] {
            callExport(*library, entry.exportName, modal->isChecked(), &menu);
        });
        layout->addWidget(button);
    }
    layout->addWidget(modal);
    auto *quit = new QPushButton(QStringLiteral("Sair"), &menu);
    QObject::connect(quit, &QPushButton::clicked, &app, &QApplication::quit);
    layout->addWidget(quit);
    menu.show();
    const int status = app.exec();
    library->libExit();
    return status;
}

} // namespace karvo::hostapp
