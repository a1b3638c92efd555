/*
 * Forms the common base of the report windows: a tool bar frame with view, print, export, send and
 * close buttons, translated captions, a print dialog and a way to open the preview. The
 * constructor builds the widgets and the caption table; FormCreate then puts guardedRun around the
 * click handlers of the view and print buttons. That guard and FormCreate share BotaoClicado,
 * which marks a click still being processed. Preview runs a TF_Preview modally and releases it
 * afterwards.
 */
#include "frame/printform/printform5.h"

#include "frame/bases/toolbarframe.h"
#include "frame/preview/preview.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/office/workbook.h"

#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>

#include "ui_tf_print_form5.h"

namespace {

// FormCreate also compares the window title with this text to tell whether a report window has set
// a caption of its own.
const QString kBaseCaption = QStringLiteral("Relatorio");

// The base's entries of the caption translator (the caption itself is added
// at creation, see FormCreate).
void fillTable(karvo::Translator *t)
{
    // Each key is an object name and a property; the strings follow in the order Portuguese,
    // Spanish, English, which must be the same in every entry. The ampersand marks the shortcut
    // letter, as the x in "E&xit".
    t->setItem(QStringLiteral("B_Visualiza.text"), {QStringLiteral("&Visualiza"), QStringLiteral("&Ver"),
                                                    QStringLiteral("&View")});
    t->setItem(QStringLiteral("B_Imprime.text"), {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"),
                                                  QStringLiteral("&Print")});
    t->setItem(QStringLiteral("B_Envia.text"), {QStringLiteral("&Envia"), QStringLiteral("&Envia"),
                                                QStringLiteral("&Send")});
    t->setItem(QStringLiteral("B_Sair.text"), {QStringLiteral("&Sair"), QStringLiteral("&Salir"),
                                               QStringLiteral("E&xit")});
    t->setItem(QStringLiteral("B_Visualiza.toolTip"),
               {QStringLiteral("Exibir o relatório em vídeo"), QStringLiteral("Vea el informe en video"),
                QStringLiteral("View the report on video")});
    t->setItem(QStringLiteral("B_Imprime.toolTip"), {QStringLiteral("Imprimir o relatório"),
                                                     QStringLiteral("Imprimir el informe"),
                                                     QStringLiteral("Print the report")});
    t->setItem(QStringLiteral("B_Envia.toolTip"), {QStringLiteral("Enviar E-mail"), QStringLiteral("Enviar correo"),
                                                   QStringLiteral("Send E-mail")});
    t->setItem(QStringLiteral("B_Sair.toolTip"), {QStringLiteral("Fechar a janela"),
                                                  QStringLiteral("Cierre la ventana"),
                                                  QStringLiteral("Close the window")});
    // Titles and buttons of the message boxes (language 1 keeps the English ones).
    t->addMessageStrings();
}

} // namespace

TF_Print_Form5::TF_Print_Form5(QWidget *parent)
    : karvo::Form(parent), XLS(std::make_unique<karvo::office::Workbook>())
{
    karvo::frame::applyWindowFrame(this);

    Panel_ToolBar = karvo::frame::buildToolBarFrame(this);
    Panel_TopToolBar = Panel_ToolBar->findChild<QWidget *>(QStringLiteral("Panel_TopToolBar"));
    ToolBar1 = Panel_ToolBar->findChild<QWidget *>(QStringLiteral("ToolBar1"));
    Bevel_Panel = Panel_ToolBar->findChild<QWidget *>(QStringLiteral("Bevel_Panel"));

    // The buttons are created inside a temporary widget and then merged into the frame built
    // above. Their pointers are copied to members because the local ui structure ends with the
    // constructor, while the widgets live on.
    auto *fragment = new QWidget;
    Ui::TF_Print_Form5 ui;
    ui.setupUi(fragment);
    B_Visualiza = ui.B_Visualiza;
    B_Imprime = ui.B_Imprime;
    B_Exportar = ui.B_Exportar;
    B_Envia = ui.B_Envia;
    B_Sair = ui.B_Sair;
    ToolButton1 = ui.ToolButton1;
    karvo::frame::mergeFragment(this, fragment);

    siLang_F_Print_Form5 = new karvo::Translator(this);
    siLang_F_Print_Form5->setObjectName(QStringLiteral("siLang_F_Print_Form5"));
    fillTable(siLang_F_Print_Form5);
}

TF_Print_Form5::~TF_Print_Form5()
{
    // The dialog goes first because it was built on the printer and refers to it. Both pointers
    // are null when PrintDialog1 was not called, and deleting null does nothing.
    delete m_printDialog;
    delete m_printer;
}

void TF_Print_Form5::arrangeFrame()
{
    karvo::frame::arrangeFrame(this);
}

void TF_Print_Form5::addToToolBar(QWidget *control)
{
    karvo::frame::addToToolBar(this, control);
}

bool TF_Print_Form5::event(QEvent *event)
{
    karvo::frame::frameEvent(this, event, true);
    return karvo::Form::event(event);
}

void TF_Print_Form5::FormCreate(QObject *)
{
    karvo::app()->processMessages();
    // The wrapping may happen only once. A second pass would store the guard itself as the
    // original handler; a click would then set BotaoClicado, enter guardedRun again and end in
    // Abort.
    if (!m_guardInstalled) {
        m_guardInstalled = true;
        EventoVisualizaFilho = eventHandler(B_Visualiza, QStringLiteral("OnClick"));
        EventoImprimeFilho = eventHandler(B_Imprime, QStringLiteral("OnClick"));
        // The lambda reads the stored handler at the time of the click, so the member must keep
        // the original for as long as the button is in use.
        setEventHandler(B_Visualiza, QStringLiteral("OnClick"),
                        [this](QObject *Sender) { guardedRun(Sender, EventoVisualizaFilho); });
        setEventHandler(B_Imprime, QStringLiteral("OnClick"),
                        [this](QObject *Sender) { guardedRun(Sender, EventoImprimeFilho); });
    }
    BotaoClicado = false;

    // A report window that replaced the caption and brought no entry of its
    // own keeps its caption in every language.
    karvo::Translator *t = siLang_F_Print_Form5;
    const QString ownCaption = objectName() + QStringLiteral(".windowTitle");
    // Both key forms are checked, with and without the object name, so an entry made under either
    // one is kept.
    if (!t->hasItem(QStringLiteral(".windowTitle")) && !t->hasItem(ownCaption) && windowTitle() == kBaseCaption)
        t->setItem(QStringLiteral(".windowTitle"),
                   {kBaseCaption, QStringLiteral("Reporte"), QStringLiteral("Report")});
    t->setDispatcher(karvo::LanguageDispatcher::current());
}

void TF_Print_Form5::FormShow(QObject *) {}

void TF_Print_Form5::FormKeyPress(QObject *, QChar &Key)
{
    karvo::frame::enterKeyPress(this, Key);
}

void TF_Print_Form5::B_VisualizaClick(QObject *) {}

void TF_Print_Form5::B_ImprimeClick(QObject *) {}

void TF_Print_Form5::B_SairClick(QObject *)
{
    close();
}

void TF_Print_Form5::ToolButton6Click(QObject *)
{
    close();
}

QPrintDialog *TF_Print_Form5::PrintDialog1()
{
    // Printer and dialog are created on first use and kept, so later calls return the same dialog
    // with the settings chosen before. The window keeps ownership; callers must not delete the
    // result.
    if (!m_printDialog) {
        m_printer = new QPrinter;
        m_printDialog = new QPrintDialog(m_printer, this);
        m_printDialog->setObjectName(QStringLiteral("PrintDialog1"));
        m_printDialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    }
    return m_printDialog;
}

void TF_Print_Form5::B_ConfiguraClick(QObject *)
{
    // The result of the dialog is not needed here: accepted settings are stored in the printer the
    // dialog was built on.
    PrintDialog1()->exec();
}

void TF_Print_Form5::guardedRun(QObject *Sender, const karvo::NotifyEvent &handler)
{
    // The focused control's exit handler runs first; its error stops the click.
    setActiveControl(nullptr);
    // A click arriving while an earlier one is still running, for instance from a nested event
    // loop, stops here. Reset does not exist yet at this point, so the refused click leaves the
    // flag of the running one set.
    if (BotaoClicado)
        karvo::Abort();
    BotaoClicado = true;
    // The handler may destroy the window. The guarded pointer is then null, and Reset does not
    // write to a deleted object; otherwise it clears the flag on normal return and on exceptions
    // alike.
    QPointer<TF_Print_Form5> self(this);
    struct Reset {
        QPointer<TF_Print_Form5> &window;
        ~Reset()
        {
            if (window)
                window->BotaoClicado = false;
        }
    } reset{self};
    if (handler)
        handler(Sender);
}

void TF_Print_Form5::Preview(QObject *, karvo::report::Report *Report)
{
    auto *preview = karvo::Form::create<TF_Preview>();
    preview->setOwner(karvo::app());
    // Set before Execute so that code running while the preview is open can reach it; the
    // destructor of TF_Preview clears it again.
    F_Preview = preview;
    try {
        preview->Execute(Report);
    } catch (...) {
        // The window is released on failure too, and the exception goes on to the caller.
        preview->release();
        throw;
    }
    preview->release();
}
