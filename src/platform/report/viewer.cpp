/*
 * Paints one page of a report in a scroll area, computing its geometry afresh whenever it is
 * needed. Paper size and viewport size give the zoom, the zoom gives the page's size in pixels,
 * and from that come the scroll ranges and the rectangle that painting fills. Navigation, a change
 * of report and the end of a production all meet in showPage, which sets the page number, ranges
 * and status text together. The report's signals drive the viewer during a production, including
 * one that print() starts itself.
 */
#include "viewer.h"

#include "page.h"
#include "report.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace karvo::report {

namespace {

const QString kScreen = QStringLiteral("Screen");
const QString kPrinter = QStringLiteral("Printer");

// A print from the viewer always asks where to print (an earlier run may have
// left the report printing silently, to a file), and offers a file (PDF)
// beside the printers, so a machine without a printer still gets its pages.
// Restores the screen device, the report's own dialog settings and the
// viewer's state when printing ends, also by an exception.
class PrintScope {
public:
    // The initializers read the dialog settings before the body overwrites them, so the destructor
    // has the report's own values to put back.
    PrintScope(Report *report, bool &printing)
        : m_report(report), m_printing(printing), m_asked(report->showPrintDialog()),
          m_toFile(report->allowPrintToFile())
    {
        m_printing = true;
        report->setShowPrintDialog(true);
        report->setAllowPrintToFile(true);
    }
    ~PrintScope()
    {
        m_printing = false;
        if (m_report) {
            m_report->setDeviceType(kScreen);
            m_report->setShowPrintDialog(m_asked);
            m_report->setAllowPrintToFile(m_toFile);
        }
    }
    PrintScope(const PrintScope &) = delete;
    PrintScope &operator=(const PrintScope &) = delete;

private:
    // A QPointer, so the destructor skips the restoring when the report was deleted while it
    // printed.
    QPointer<Report> m_report;
    bool &m_printing;
    bool m_asked;
    bool m_toFile;
};

} // namespace

Viewer::Viewer(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // With this bar always shown the client width does not depend on the page height, so the
    // page-width zoom cannot make the bar come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Dark);   // the button shadow colour around the page
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(kScrollIncrement);
    verticalScrollBar()->setSingleStep(kScrollIncrement);
    m_status = pageStatus();
    updateScrollBars();
}

Viewer::~Viewer()
{
    // Leave the report alone: it belongs to its window.
    if (m_report) {
        disconnect(m_producedConnection);
        disconnect(m_generatedConnection);
    }
}

void Viewer::setReport(Report *report)
{
    if (report == m_report)
        return;
    if (m_report) {
        disconnect(m_producedConnection);
        disconnect(m_generatedConnection);
        // Without this, the end of a former report would run reportDestroyed and drop the report
        // that took its place.
        disconnect(m_report, &QObject::destroyed, this, nullptr);
    }
    m_report = report;
    if (report) {
        m_producedConnection = connect(report, &Report::pageProduced, this, &Viewer::pageProduced);
        m_generatedConnection = connect(report, &Report::generated, this, &Viewer::reportGenerated);
        connect(report, &QObject::destroyed, this, &Viewer::reportDestroyed);
    }
    // showPage keeps the scroll positions, so a new report has to be sent to its top-left corner
    // here.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    showPage(1);
}

void Viewer::reportDestroyed()
{
    m_report = nullptr;
    showPage(1);
}

// --- zoom --------------------------------------------------------------------

void Viewer::setZoomSetting(ZoomSetting setting)
{
    m_zoomSetting = setting;
    updateScrollBars();
    viewport()->update();
}

void Viewer::setZoomPercentage(int percentage)
{
    // Out-of-range values are pulled to the nearest limit: 0 becomes 1 and 5000 becomes 1000.
    m_zoomPercentage = std::clamp(percentage, kMinZoom, kMaxZoom);
    m_zoomSetting = zsPercentage;
    updateScrollBars();
    viewport()->update();
}

void Viewer::setDeadSpace(int pixels)
{
    m_deadSpace = std::max(0, pixels);
    updateScrollBars();
    viewport()->update();
}

// The shown page's own size wins over the report's setup, since the setup may have changed after
// the page was produced. With no report the default setup still gives a sheet to draw.
QSizeF Viewer::paperSize() const
{
    if (const Page *page = currentPage(); page && page->size.isValid())
        return page->size;
    if (m_report)
        return m_report->pageSetup().pageSize();
    return PageSetup().pageSize();
}

double Viewer::pixelsPerMm() const
{
    // The qualified name is needed: the member of the same name hides the free function.
    return karvo::report::pixelsPerMm(viewport());
}

// Example for page width: a client 860 pixels wide less 2 * 30 of dead space leaves 800; paper 210
// mm wide at 4 pixels per mm takes 840, so the zoom is about 95.2 percent.
double Viewer::calculatedZoom() const
{
    const QSizeF paper = paperSize();
    const double ppm = pixelsPerMm();
    if (paper.isEmpty() || ppm <= 0)
        return m_zoomPercentage;
    // At least one pixel, so the zoom stays positive when the area is smaller than its dead space.
    const double availWidth = std::max(1, clientWidth() - 2 * m_deadSpace);
    const double availHeight = std::max(1, clientHeight() - 2 * m_deadSpace);
    switch (m_zoomSetting) {
    case zsPageWidth:
        return 100.0 * availWidth / (paper.width() * ppm);
    case zsWholePage:
        return 100.0 * std::min(availWidth / (paper.width() * ppm), availHeight / (paper.height() * ppm));
    case zsPercentage:
        break;
    }
    return m_zoomPercentage;
}

QSize Viewer::pageSizePx() const
{
    const QSizeF paper = paperSize();
    const double scale = pixelsPerMm() * calculatedZoom() / 100.0;
    // Rounding down keeps a fitted page from exceeding its space by a pixel and calling up a
    // scroll bar.
    return QSize(std::max(1, int(std::floor(paper.width() * scale))),
                 std::max(1, int(std::floor(paper.height() * scale))));
}

// --- pages -------------------------------------------------------------------

int Viewer::pageCount() const
{
    return m_report ? m_report->pageCount() : 0;
}

// The pointer leads into the report's own page list, so it must not be kept across a production.
// The upper check matters because m_pageNo is only brought into line by showPage and can lag
// behind that list.
const Page *Viewer::currentPage() const
{
    if (!m_report || m_pageNo < 1 || m_pageNo > m_report->pageCount())
        return nullptr;
    return &m_report->pages().at(m_pageNo - 1);
}

void Viewer::firstPage()
{
    showPage(1);
}

void Viewer::priorPage()
{
    showPage(m_pageNo - 1);
}

void Viewer::nextPage()
{
    showPage(m_pageNo + 1);
}

void Viewer::lastPage()
{
    showPage(pageCount());
}

void Viewer::gotoPage(int absolutePageNo)
{
    showPage(absolutePageNo);
}

void Viewer::showPage(int pageNo)
{
    const int count = pageCount();
    // Zero pages need their own case, as std::clamp requires its lower bound not to exceed the
    // upper one.
    m_pageNo = count == 0 ? 0 : std::clamp(pageNo, 1, count);
    updateScrollBars();
    viewport()->update();
    // Emitted before the status changes, so a slot that reads status() here may still get the
    // previous text.
    Q_EMIT pageChanged();
    setStatus(pageStatus());
}

QString Viewer::pageStatus() const
{
    const int count = pageCount();
    if (count == 0)
        return tr("Nenhuma página");
    return tr("Página %1 de %2").arg(m_pageNo).arg(count);
}

void Viewer::setStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT statusChanged();
}

void Viewer::pageProduced(int pages)
{
    setStatus(m_printing ? tr("Imprimindo: gerando página %1").arg(pages) : tr("Gerando página %1").arg(pages));
}

void Viewer::reportGenerated()
{
    // Printing, or writing the report to a file, keeps the page the user is on.
    if (m_printing || (m_report && m_report->deviceType().compare(kScreen, Qt::CaseInsensitive) != 0)) {
        // The same number goes through the clamp again: page 5 becomes page 3 if the new
        // production has only three.
        showPage(m_pageNo);
        return;
    }
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    showPage(1);
}

// --- printing ----------------------------------------------------------------

bool Viewer::print()
{
    if (!m_report)
        return false;
    bool printed = false;
    {
        // The inner block ends the scope before the final status is set. The report's signals
        // arrive during print(), while m_printing is still true.
        PrintScope scope(m_report, m_printing);
        m_report->setDeviceType(kPrinter);

        setStatus(tr("Imprimindo ..."));
        try {
            printed = m_report->print();
        } catch (...) {
            setStatus(pageStatus());
            throw;
        }
    }
    setStatus(pageStatus());
    return printed;
}

// --- scrolling ---------------------------------------------------------------

int Viewer::clientWidth() const
{
    return viewport()->width();
}

int Viewer::clientHeight() const
{
    return viewport()->height();
}

int Viewer::horizontalRange() const
{
    return std::max(pageSizePx().width() + 2 * m_deadSpace, clientWidth());
}

int Viewer::verticalRange() const
{
    return std::max(pageSizePx().height() + 2 * m_deadSpace, clientHeight());
}

// Example: a page 1131 pixels high with 30 of dead space on both sides needs 1191; in a client 600
// high the bar runs from 0 to 591.
void Viewer::updateScrollBars()
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    h->setPageStep(std::max(1, clientWidth()));
    h->setRange(0, horizontalRange() - clientWidth());
    v->setPageStep(std::max(1, clientHeight()));
    v->setRange(0, verticalRange() - clientHeight());
}

QRect Viewer::pageRect() const
{
    const QSize size = pageSizePx();
    const int contentWidth = size.width() + 2 * m_deadSpace;
    const int contentHeight = size.height() + 2 * m_deadSpace;
    // Content smaller than the client is centred; otherwise the bar moves it. At position 591 of
    // the example above, y is 30 - 591 = -561 and the page ends at 570, leaving its 30 pixels of
    // dead space.
    const int x = contentWidth < clientWidth() ? (clientWidth() - size.width()) / 2
                                               : m_deadSpace - horizontalScrollBar()->value();
    const int y = contentHeight < clientHeight() ? (clientHeight() - size.height()) / 2
                                                 : m_deadSpace - verticalScrollBar()->value();
    return QRect(QPoint(x, y), size);
}

void Viewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The client size feeds the fitted zooms as well as the ranges, so both bars are set anew.
    updateScrollBars();
}

void Viewer::scrollContentsBy(int, int)
{
    // Nothing is shifted here: the repaint reads the new bar positions through pageRect.
    viewport()->update();
}

void Viewer::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // The viewport does not fill its own background, so the exposed area is cleared here.
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    const QRect rect = pageRect();
    painter.fillRect(rect.translated(3, 3), palette().color(QPalette::Shadow));
    painter.fillRect(rect, palette().color(QPalette::Base));   // the window colour
    painter.setPen(palette().color(QPalette::Shadow));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the -1.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    const Page *page = currentPage();
    if (!page)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect);
    const QSizeF paper = paperSize();
    // The scale comes from the rounded pixel width, not from the zoom, so the contents match the
    // sheet just drawn: 800 pixels for 210 mm gives about 3.81 per mm.
    const double unitsPerMm = paper.width() > 0 ? rect.width() / paper.width() : pixelsPerMm();
    page->paint(painter, rect.topLeft(), unitsPerMm);
}

} // namespace karvo::report
