/*
 * Shows a report in a modal window and lets the user page, scroll, zoom, print and export it.
 * Execute hands the report to the viewer, and the later handlers fetch it from there, so the
 * viewer is the shared state. The first focus entry of the page field produces the pages, guarded
 * by the Executed flag that FormShow clears. Page changes flow back from the viewer into the page
 * field, while leaving that field or pressing Return sends its number to the viewer.
 */
#include "preview.h"
#include "ui_preview.h"

#include "errors/querypipeline.h"
#include "frame/bases/toolbarframe.h"
#include "frame/relatorioexportar/relatorioexportar.h"

#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/forms/keys.h"
#include "platform/report/report.h"
#include "platform/report/viewer.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

using karvo::report::Viewer;

TF_Preview *F_Preview = nullptr;

namespace {

// Binds a notification of the viewer to the handler named by a dynamic
// property of the viewer (OnPageChange, OnStatusChange), through the window's
// dispatch point.
template <class Signal>
void bindViewerEvent(TF_Preview *form, Viewer *viewer, const char *event, Signal signal)
{
    // The handler name is read once and captured by value, so changing the property later does not
    // rebind anything. An empty or blank property leaves the notification unconnected, while a
    // name the window does not know throws out of the constructor.
    const QString handler = viewer->property(event).toString().trimmed();
    if (handler.isEmpty())
        return;
    if (!form->hasHandler(handler))
        throw karvo::Exception(karvo::ErrorKind::ProgramFault, QStringLiteral("TF_Preview: %1 of %2 is bound to \"%3\", which does not exist")
                                   .arg(QString::fromLatin1(event), viewer->objectName(), handler));
    // The form is the connection's context object, so Qt drops the connection when the form is
    // destroyed and the captured pointer is not used afterwards.
    QObject::connect(viewer, signal, form, [form, viewer, handler] {
        karvo::Form::dispatch(viewer, [&] { form->invokeHandler(handler, viewer); });
    });
}

} // namespace

TF_Preview::TF_Preview(QWidget *parent)
    : Form(parent)
    , ui(std::make_unique<Ui::TF_Preview>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    // The pictures and caption look of every window's tool bar.
    for (QToolButton *button : {ui->B_Sair, ui->B_Imprime, ui->B_Exportar, ui->SpeedButton3, ui->SpeedButton4, ui->SpeedButton5,
                                ui->SpeedButton6})
        karvo::frame::setToolBarLook(button);

    // Centred on the screen when restored; shown maximised.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A rectangle of the window's size is centred on the available area: 800 x 600 on 1920 x
        // 1040 at the origin gives a top left of 560, 220.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    setWindowState(windowState() | Qt::WindowMaximized);

    // These bindings must follow setupUi, which creates the viewer whose properties they read.
    bindViewerEvent(this, ui->ppViewer1, "OnPageChange", &Viewer::pageChanged);
    bindViewerEvent(this, ui->ppViewer1, "OnStatusChange", &Viewer::statusChanged);
}

TF_Preview::~TF_Preview()
{
    // A newer preview may already have taken over the global pointer, so it is cleared only when
    // it still refers to this window.
    if (F_Preview == this)
        F_Preview = nullptr;
}

Viewer *TF_Preview::viewer() const
{
    return ui->ppViewer1;
}

void TF_Preview::Execute(karvo::report::Report *Report)
{
    // The report must be set before the window is shown, because NumEdit1Enter takes it from the
    // viewer and does nothing when there is none.
    ui->ppViewer1->setReport(Report);
    showModal();
}

void TF_Preview::FormShow(QObject *)
{
    Executed = false;
    // Signals are blocked while the list goes back to its first entry, so the reset neither
    // changes the zoom nor moves the focus, as AdrockComboBox1Change would.
    const QSignalBlocker quiet(ui->AdrockComboBox1);
    ui->AdrockComboBox1->setCurrentIndex(0);
}

// --- tool bar -------------------------------------------------------------------

void TF_Preview::B_SairClick(QObject *)
{
    close();
}

void TF_Preview::B_ImprimeClick(QObject *)
{
    ui->ppViewer1->print();
}

void TF_Preview::B_ExportarClick(QObject *)
{
    karvo::report::Report *report = ui->ppViewer1->report();
    if (!report)
        return;
    // A workbook takes the rows of the report's own query.
    karvo::Query *rows = nullptr;
    // The cast yields null when the pipeline is missing or of another kind; the dialog then gets
    // the report with null rows.
    if (const auto *onQuery = dynamic_cast<karvo::report::QueryPipeline *>(report->pipeline(report->pipelineName())))
        rows = onQuery->query();

    // The PDF export leaves the report on the file device: the preview hands
    // it back to its window as it got it.
    struct Keep {
        // The destructor puts the three settings back on every way out, exceptions included. The
        // guarded pointer turns null if the report is deleted while the dialog is open, and
        // nothing is restored then. The initialiser below relies on the order of these members.
        QPointer<karvo::report::Report> report;
        QString device;
        QString file;
        bool dialog;
        ~Keep()
        {
            if (!report)
                return;
            report->setDeviceType(device);
            report->setTextFileName(file);
            report->setShowPrintDialog(dialog);
        }
    } keep{report, report->deviceType(), report->textFileName(), report->showPrintDialog()};
    TF_RelatorioExportar::showFor(rows, report, 0);
}

// --- page navigation ------------------------------------------------------------

void TF_Preview::SpeedButton3Click(QObject *)
{
    ui->ppViewer1->firstPage();
}

void TF_Preview::SpeedButton4Click(QObject *)
{
    ui->ppViewer1->priorPage();
}

void TF_Preview::SpeedButton5Click(QObject *)
{
    ui->ppViewer1->nextPage();
}

void TF_Preview::SpeedButton6Click(QObject *)
{
    ui->ppViewer1->lastPage();
}

void TF_Preview::NumEdit1Enter(QObject *)
{
    // The first entry of a showing produces the report onto the viewer.
    if (Executed)
        return;
    karvo::report::Report *report = ui->ppViewer1->report();
    if (!report)
        return;
    karvo::HourglassCursor wait;
    report->printToDevices();
    // The flag is set only after production has returned, so an exception leaves it false and the
    // next focus entry tries again.
    Executed = true;
}

void TF_Preview::NumEdit1Exit(QObject *)
{
    // The number goes through text so that a fraction is refused instead of truncated: 3 becomes
    // "3" and is accepted, while 2.5 keeps its decimal part and fails in toInt, as does a number
    // too large for an int.
    const QString text = karvo::floatToStrF(ui->NumEdit1->value(), karvo::FloatFormat::General, 15, 0);
    bool ok = false;
    const int page = text.toInt(&ok);
    if (!ok)
        throw karvo::Exception(karvo::ErrorKind::InvalidValue,
                               QStringLiteral("'%1' is not a valid integer value").arg(text));
    ui->ppViewer1->gotoPage(page);
}

void TF_Preview::NumEdit1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    Viewer *viewer = ui->ppViewer1;
    QScrollBar *vert = viewer->verticalScrollBar();
    QScrollBar *horz = viewer->horizontalScrollBar();
    // The comparison is exact, so Ctrl together with Shift does not count as Ctrl here.
    const bool ctrl = Shift == Qt::ControlModifier;
    // The scroll position that shows the end of the page: a range of 1200 with a client height of
    // 800 gives 400.
    const int bottom = viewer->verticalRange() - viewer->clientHeight();

    switch (Key) {
    case karvo::vk::Return:
        // Return jumps to the page while the focus stays in the field.
        NumEdit1Exit(Sender);
        break;
    case karvo::vk::Prior:
        if (vert->value() == 0) {
            viewer->priorPage();
            // Paging up from the top lands at the end of the previous page. The position is
            // computed again, since bottom was taken before the page changed.
            vert->setValue(viewer->verticalRange() - viewer->clientHeight());
        } else {
            // Ten single steps make one key press; with a step of 20, position 300 becomes 100.
            // The scroll bar itself limits a result beyond its ends.
            vert->setValue(vert->value() - 10 * vert->singleStep());
        }
        break;
    case karvo::vk::Next:
        if (vert->value() == bottom) {
            viewer->nextPage();
            vert->setValue(0);
        } else {
            vert->setValue(vert->value() + 10 * vert->singleStep());
        }
        break;
    case karvo::vk::End:
        if (ctrl)
            viewer->lastPage();
        else
            vert->setValue(bottom);
        break;
    case karvo::vk::Home:
        if (ctrl)
            viewer->firstPage();
        else
            vert->setValue(0);
        break;
    case karvo::vk::Left:
        horz->setValue(horz->value() - horz->singleStep());
        break;
    case karvo::vk::Up:
        vert->setValue(vert->value() - vert->singleStep());
        break;
    case karvo::vk::Right:
        horz->setValue(horz->value() + horz->singleStep());
        break;
    case karvo::vk::Down:
        vert->setValue(vert->value() + vert->singleStep());
        break;
    default:
        break;
    }
}

// --- zoom -------------------------------------------------------------------------

void TF_Preview::AdrockComboBox1Change(QObject *)
{
    Viewer *viewer = ui->ppViewer1;
    const QString text = ui->AdrockComboBox1->currentText();
    struct Choice {
        const char16_t *text;
        Viewer::ZoomSetting setting;
        int percentage;
    };
    // The texts must match the entries of the list exactly. The percentage is read only for
    // zsPercentage, so the zeros of the first two rows are not used.
    static const Choice choices[] = {
        {u"Largura da Página", Viewer::zsPageWidth, 0},
        {u"Página Inteira", Viewer::zsWholePage, 0},
        {u"Tamanho Normal", Viewer::zsPercentage, 100},
        {u"10%", Viewer::zsPercentage, 10},
        {u"25%", Viewer::zsPercentage, 25},
        {u"50%", Viewer::zsPercentage, 50},
        {u"75%", Viewer::zsPercentage, 75},
        {u"100%", Viewer::zsPercentage, 100},
        {u"150%", Viewer::zsPercentage, 150},
    };
    for (const Choice &choice : choices) {
        if (text != QStringView(choice.text))
            continue;
        if (choice.setting == Viewer::zsPercentage)
            viewer->setZoomPercentage(choice.percentage);
        else
            viewer->setZoomSetting(choice.setting);
        break;
    }
    // The focus returns to the page field even when no text matched, so the scrolling keys handled
    // by NumEdit1KeyDown work again right after a zoom choice.
    setActiveControl(ui->NumEdit1);
}

// --- viewer notifications ---------------------------------------------------------

void TF_Preview::ppViewer1PageChange(QObject *)
{
    // Keeps the field in step with the viewer whichever way the page was changed, so a later exit
    // sends the current page number, not an old one.
    ui->NumEdit1->setValue(ui->ppViewer1->absolutePageNo());
}

void TF_Preview::ppViewer1StatusChange(QObject *)
{
    ui->L_Status->setText(ui->ppViewer1->status());
}

// --- context menu -----------------------------------------------------------------

void TF_Preview::Imprime1Click(QObject *)
{
    // The menu entry clicks the button instead of calling the viewer, so printing has one path for
    // both.
    clickControl(ui->B_Imprime);
}

void TF_Preview::Irparapgina1Click(QObject *)
{
    // Moving the focus is all that is needed here; the number typed takes effect in NumEdit1Exit.
    setActiveControl(ui->NumEdit1);
}

void TF_Preview::Zoom1Click(QObject *)
{
    setActiveControl(ui->AdrockComboBox1);
}

void TF_Preview::Sair1Click(QObject *)
{
    clickControl(ui->B_Sair);
}
