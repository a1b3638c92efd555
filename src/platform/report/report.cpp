/*
 * Builds a report's tree of bands and groups, runs its production and sends the pages to a device.
 * Pipelines, the event dispatcher and the running production are looked up on the top-level
 * report, so nested reports share them. generate() lets a Production fill m_pages; print() and
 * printToDevices() call it first and then paint those pages on a printer or write them as PDF.
 */
#include "report.h"
#include "layoutreader.h"
#include "production_p.h"

#include "platform/app/exception.h"
#include "platform/app/runclock.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace karvo::report {

// ---------------------------------------------------------------- events

void ReportComponent::fireBeforePrint()
{
    fire(m_beforeHandler, m_beforeHook);
}

void ReportComponent::fireAfterPrint()
{
    fire(m_afterHandler, m_afterHook);
}

// A named handler goes to the dispatcher of the owning report first, then the hook runs; both may
// be set. Without a report or a dispatcher the name is passed over silently.
void ReportComponent::fire(const QString &handler, const Hook &hook)
{
    if (!handler.isEmpty()) {
        Report *r = qobject_cast<Report *>(this);
        if (!r)
            if (auto *b = qobject_cast<Band *>(this))
                r = b->report();
        if (r && r->dispatcher())
            r->dispatcher()(handler, this);
    }
    if (hook)
        hook(this);
}

// ---------------------------------------------------------------- bands

Band::Band(BandType type, QObject *parent)
    : ReportComponent(parent), m_type(type)
{
}

// Climbs to the nearest report, past the group that owns a group band, so a band of a sub-report
// finds that sub-report and not the top one.
Report *Band::report() const
{
    for (QObject *p = parent(); p; p = p->parent())
        if (auto *r = qobject_cast<Report *>(p))
            return r;
    return nullptr;
}

// Both bands exist from the start and are children of the group, so they are deleted with it.
Group::Group(const QString &breakField, QObject *parent)
    : QObject(parent),
      m_field(breakField),
      m_header(new Band(BandType::GroupHeader, this)),
      m_footer(new Band(BandType::GroupFooter, this))
{
}

QSizeF PageSetup::pageSize() const
{
    if (orientation == QPageLayout::Landscape)
        return paperSize.transposed();
    return paperSize;
}

// ---------------------------------------------------------------- report

Report::Report(QObject *parent)
    : ReportComponent(parent)
{
}

Report::~Report() = default;

std::unique_ptr<Report> Report::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(ErrorKind::ReportLayout,
                        QStringLiteral("Cannot read the report layout '%1': %2").arg(path, file.errorString()), {path});
    return fromXml(file.readAll(), path);
}

Report *Report::load(const QString &path, QObject *parent)
{
    // Ownership passes from the unique_ptr to the parent. With a null parent the caller has to
    // delete the report.
    Report *report = fromFile(path).release();
    report->setParent(parent);
    return report;
}

// The report is held by a unique_ptr while the layout is read, so a layout that throws leaves no
// half-built report behind.
std::unique_ptr<Report> Report::fromXml(const QByteArray &xml, const QString &source)
{
    auto report = std::make_unique<Report>();
    readLayout(*report, xml, source.isEmpty() ? QStringLiteral("(layout)") : source);
    return report;
}

Band *Report::ensureBand(BandType type)
{
    // Points to the member that holds the band, so the band is created on the first request and
    // returned again on later ones. The group types throw, which keeps slot from being null below.
    Band **slot = nullptr;
    switch (type) {
    case BandType::Title: slot = &m_title; break;
    case BandType::PageHeader: slot = &m_pageHeader; break;
    case BandType::Detail: slot = &m_detail; break;
    case BandType::Summary: slot = &m_summary; break;
    case BandType::PageFooter: slot = &m_pageFooter; break;
    case BandType::GroupHeader:
    case BandType::GroupFooter:
        throw Exception(QStringLiteral("Group bands belong to a group"));
    }
    if (!*slot)
        *slot = new Band(type, this);
    return *slot;
}

Group *Report::addGroup(const QString &name, const QString &breakField)
{
    auto *g = new Group(breakField, this);
    g->setObjectName(name);
    // The order of the calls sets the nesting: the first group added is the outermost.
    m_groups.append(g);
    return g;
}

bool Report::isSubReport() const
{
    return qobject_cast<SubReport *>(parent()) != nullptr;
}

// Climbs from a report to the sub-report element that holds it and on to that element's report. It
// stops at a report with no such parent, or at an element that belongs to no report.
Report *Report::topLevelReport() const
{
    const Report *r = this;
    while (auto *sub = qobject_cast<SubReport *>(r->parent())) {
        Report *up = sub->report();
        if (!up)
            break;
        r = up;
    }
    return const_cast<Report *>(r);
}

// Always throws, so band() and group() never return null.
void Report::missing(const QString &what, const QString &name) const
{
    throw Exception(ErrorKind::ReportLayout,
                    QStringLiteral("Report '%1' has no %2 named '%3'").arg(objectName(), what, name),
                    {objectName(), name});
}

Band *Report::band(const QString &name) const
{
    // Searches all descendants, so bands inside nested reports are found too.
    Band *b = findChild<Band *>(name);
    if (!b)
        missing(QStringLiteral("band"), name);
    return b;
}

Group *Report::group(const QString &name) const
{
    Group *g = findChild<Group *>(name);
    if (!g)
        missing(QStringLiteral("group"), name);
    return g;
}

// Registers on the top-level report under the upper-case name, whichever report is asked. A second
// pipeline of the same name replaces the first, and null removes the entry. Only the pointer is
// kept, so the pipeline must stay alive while registered.
void Report::setPipeline(const QString &name, DataPipeline *pipeline)
{
    Report *top = topLevelReport();
    if (pipeline)
        top->m_pipelines.insert(name.toUpper(), pipeline);
    else
        top->m_pipelines.remove(name.toUpper());
}

DataPipeline *Report::pipeline(const QString &name) const
{
    return topLevelReport()->m_pipelines.value(name.toUpper(), nullptr);
}

// The top report's own pipeline comes first and the others follow by name, so the order does not
// vary. A pipeline registered under two names is listed once.
QList<DataPipeline *> Report::pipelines() const
{
    const Report *top = topLevelReport();
    QList<DataPipeline *> list;
    if (DataPipeline *own = top->pipeline(top->pipelineName()))
        list << own;
    QStringList names = top->m_pipelines.keys();
    names.sort();
    for (const QString &name : names) {
        DataPipeline *p = top->m_pipelines.value(name);
        if (!list.contains(p))
            list << p;
    }
    return list;
}

// Has a value only while pages are being produced. The production is found on the top report, but
// this report is passed on so that a sub-report reads its own rows.
QVariant Report::fieldValue(const QString &field) const
{
    const Report *top = topLevelReport();
    if (!top->m_production)
        return {};
    return top->m_production->currentValue(this, field);
}

const Report::Dispatcher &Report::dispatcher() const
{
    return topLevelReport()->m_dispatcher;
}

bool Report::isGenerating() const
{
    return topLevelReport()->m_production != nullptr;
}

void Report::generate()
{
    if (isSubReport())
        throw Exception(QStringLiteral("Sub-report '%1' prints only inside its parent").arg(objectName()));
    // Catches a handler that calls generate() during production, which would overwrite the pages
    // being made.
    if (m_production)
        throw Exception(QStringLiteral("Report '%1' is already being produced").arg(objectName()));
    Production production(this);
    // Points to a local object, so both ways out must clear it. That happens before generated() is
    // emitted, so listeners no longer find the report generating.
    m_production = &production;
    try {
        RunPhase phase(RunClock::Phase::Pages, this);
        production.run();
        phase.setCount(m_pages.size());
    } catch (...) {
        m_production = nullptr;
        // A failed run keeps no pages, but generated() is still emitted so that listeners learn
        // that it ended.
        m_pages.clear();
        Q_EMIT generated();
        throw;
    }
    m_production = nullptr;
    Q_EMIT generated();
}

void Report::pageFinished(int pages)
{
    if (m_progress)
        m_progress(pages);
    Q_EMIT pageProduced(pages);
}

// ---------------------------------------------------------------- devices

namespace {

enum class Device { Screen, Printer, PdfFile };

Device parseDevice(const QString &type)
{
    if (type.compare(QLatin1String("Screen"), Qt::CaseInsensitive) == 0)
        return Device::Screen;
    if (type.compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0)
        return Device::Printer;
    if (type.compare(QLatin1String("PDFFile"), Qt::CaseInsensitive) == 0)
        return Device::PdfFile;
    throw Exception(ErrorKind::ReportOutput, QStringLiteral("Unknown report device type '%1'").arg(type));
}

// The paper size is passed unturned, because QPageLayout applies the orientation itself;
// PageSetup::pageSize() turns 210 x 297 into 297 x 210 for the engine.
QPageLayout pageLayoutOf(const PageSetup &setup)
{
    return QPageLayout(QPageSize(setup.paperSize, QPageSize::Millimeter), setup.orientation,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

void Report::setDeviceType(const QString &type)
{
    parseDevice(type);   // refuses unknown types at once
    m_deviceType = type;
}

// The returned pointer stays owned by the report and is valid only until a later call replaces the
// printer, so it should not be kept between jobs.
QPrinter *Report::printer()
{
    // A printer whose last job failed can stay active and then refuses every
    // change (printer name, output file): the next job starts on a new one.
    if (m_printer && m_printer->printerState() != QPrinter::Idle)
        m_printer.reset();
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

// Returns false when the user cancels the print dialog; other failures throw.
bool Report::print()
{
    switch (parseDevice(m_deviceType)) {
    case Device::Screen:
        generate();
        return true;
    case Device::Printer: {
        QPrinter *p = printer();
        // Set before the dialog opens, so that it starts out with the report's paper.
        p->setFullPage(true);
        p->setPageLayout(pageLayoutOf(m_pageSetup));
        if (m_showPrintDialog) {
            QPrintDialog dialog(p);
            dialog.setOption(QAbstractPrintDialog::PrintToFile, m_allowPrintToFile);
            // Asked before generating, so cancelling costs no production and leaves earlier pages
            // as they were.
            if (dialog.exec() != QDialog::Accepted)
                return false;
        }
        generate();
        paintPages(*p);
        return true;
    }
    case Device::PdfFile:
        // Checked first, so that an absent file name fails before a possibly long production.
        if (m_textFileName.isEmpty())
            throw Exception(ErrorKind::ReportOutput,
                            QStringLiteral("Report '%1': no file name for the PDF file device").arg(objectName()),
                            {objectName()});
        generate();
        writePdf(m_textFileName);
        return true;
    }
    return false;
}

// Does the same work as print() but never opens the print dialog and reports no result.
void Report::printToDevices()
{
    switch (parseDevice(m_deviceType)) {
    case Device::Screen:
        generate();
        break;
    case Device::Printer:
        printer()->setFullPage(true);
        printer()->setPageLayout(pageLayoutOf(m_pageSetup));
        generate();
        paintPages(*printer());
        break;
    case Device::PdfFile:
        if (m_textFileName.isEmpty())
            throw Exception(ErrorKind::ReportOutput,
                            QStringLiteral("Report '%1': no file name for the PDF file device").arg(objectName()),
                            {objectName()});
        generate();
        writePdf(m_textFileName);
        break;
    }
}

void Report::paintPages(QPrinter &printer) const
{
    // Set again because the dialog may have changed the layout, while the pages were produced for
    // the report's own setup.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(m_pageSetup));
    if (printer.docName().isEmpty())
        printer.setDocName(objectName());
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot print the report '%1'").arg(objectName()),
                        {objectName()});
    int from = 1;
    int to = pageCount();
    // The chosen range is cut to the pages that exist: 3 to 10 of a five-page report prints 3 to
    // 5. An end of 0 means up to the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    bool first = true;
    for (int n = from; n <= to; ++n) {
        // begin() already opened the first sheet, so a new one is requested only between pages.
        if (!first && !printer.newPage()) {
            painter.end();
            throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot print the report '%1'").arg(objectName()),
                            {objectName()});
        }
        first = false;
        // Page numbers start at 1 and the list at 0. Positions are in millimetres and are scaled
        // to the printer's resolution.
        m_pages[n - 1].paint(painter, QPointF(0, 0), pixelsPerMm(&printer));
    }
    painter.end();
}

void Report::writePdf(const QString &path) const
{
    // Works on a copy, so a title filled in from the title text or the object name does not stick
    // to the report.
    PdfMetadata metadata = m_pdfMetadata;
    if (metadata.title.isEmpty())
        metadata.title = m_titleText.isEmpty() ? objectName() : m_titleText;
    writePdfPages(path, m_pages, metadata);
}

} // namespace karvo::report
