#pragma once
// The banded report engine.
//
// A Report is a layout (page setup, bands, groups, elements; see
// layoutreader.h for the file format) plus the machinery that produces pages
// from its data pipeline and sends them to a device:
//
//   layout (data) -> production (pages as display lists) -> painting
//
// Production, in order: the report's BeforePrint; page 1 with its page header;
// the title band; for every row the group headers of the groups that start
// there, the detail band, and the group footers of the groups that end there;
// the summary band; the last page footer; the report's AfterPrint. Every page
// starts with its page header (page number already set) and ends with its page
// footer at the bottom margin. A group marked keep-together that does not fit
// in the rest of a page starts on the next page; one that a whole page could
// not hold either starts where it is and breaks across pages. A title or group
// header marked reprint prints again below the page header of every further
// page its report or group runs onto. A report whose pipeline has no
// rows prints its title, page header, summary and page footer.
//
// Events: the report and every band have BeforePrint and AfterPrint. The
// layout names a handler for each (e.g. beforePrint="ppHeaderBand_GeralBeforePrint");
// when the event fires the report calls its dispatcher with the handler name
// and the sender (the band or the report), then any hook set from code. A band
// that is not visible prints nothing and raises no event; a handler may hide
// its own band in BeforePrint. Sub-reports use the dispatcher of their
// top-level report. A handler without a dispatcher is not called. A band of
// fixed height that does not fit in the rest of the page moves to the next
// page before its BeforePrint runs, so its handlers see the page it prints on
// (pageNo()); a band that grows at print time moves after them. Exceptions
// thrown by a handler leave generate() / print(); the report then holds no
// pages and can be produced again.

#include "elements.h"
#include "page.h"
#include "pdfdocument.h"
#include "pipeline.h"

#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QSizeF>

#include <functional>
#include <memory>

class QPrinter;

namespace karvo::report {

// Base of everything that raises BeforePrint and AfterPrint.
class ReportComponent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using Hook = std::function<void(QObject *sender)>;

    QString beforePrintHandler() const { return m_beforeHandler; }
    void setBeforePrintHandler(const QString &name) { m_beforeHandler = name; }
    QString afterPrintHandler() const { return m_afterHandler; }
    void setAfterPrintHandler(const QString &name) { m_afterHandler = name; }

    // Hooks called after the named handler (tests, code-built reports).
    void setBeforePrintHook(Hook hook) { m_beforeHook = std::move(hook); }
    void setAfterPrintHook(Hook hook) { m_afterHook = std::move(hook); }

    // Engine use.
    void fireBeforePrint();
    void fireAfterPrint();

private:
    void fire(const QString &handler, const Hook &hook);
    QString m_beforeHandler;
    QString m_afterHandler;
    Hook m_beforeHook;
    Hook m_afterHook;
};

enum class BandType { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

class Band : public ReportComponent {
    Q_OBJECT
public:
    Band(BandType type, QObject *parent);

    BandType type() const { return m_type; }
    Report *report() const;

    double height() const { return m_height; }            // design height, mm
    void setHeight(double mm) { m_height = mm; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    // Dynamic height: elements that are not visible give their rows back (the
    // rows below move up), so the band's height follows its content.
    bool dynamicHeight() const { return m_dynamic; }
    void setDynamicHeight(bool on) { m_dynamic = on; }
    // Title and group header: printed again at the top of every further page
    // that their report (a sub-report's rows and summary) or group runs onto,
    // below the page header (the captions of a list that breaks across pages).
    bool reprint() const { return m_reprint; }
    void setReprint(bool on) { m_reprint = on; }

    QList<Element *> elements() const { return m_elements; }
    template <class T> T *add(const QString &name)
    {
        auto *e = new T(this);
        e->setObjectName(name);
        return e;
    }

    // Engine use (Element's constructor registers itself).
    void registerElement(Element *e) { m_elements.append(e); }

private:
    BandType m_type;
    double m_height = 0;
    bool m_visible = true;
    bool m_dynamic = false;
    bool m_reprint = false;
    QList<Element *> m_elements;
};

// A group: breaks whenever the value of its break field changes from one row
// to the next. Groups nest in the order they were added (outermost first).
class Group : public QObject {
    Q_OBJECT
public:
    Group(const QString &breakField, QObject *parent);

    QString breakField() const { return m_field; }
    void setBreakField(const QString &field) { m_field = field; }
    bool keepTogether() const { return m_keepTogether; }
    void setKeepTogether(bool on) { m_keepTogether = on; }
    Band *header() const { return m_header; }   // height 0 by default (takes no room)
    Band *footer() const { return m_footer; }

private:
    QString m_field;
    bool m_keepTogether = false;
    Band *m_header;
    Band *m_footer;
};

struct PageSetup {
    QSizeF paperSize{210.0, 297.0};   // mm, portrait (A4)
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{6.35, 6.35, 6.35, 6.35};   // mm: left, top, right, bottom

    QSizeF pageSize() const;   // paper size with the orientation applied
};

class Report : public ReportComponent {
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Layout files (see layoutreader.h). Both throw karvo::Exception on a
    // malformed layout, naming the source and line.
    static std::unique_ptr<Report> fromFile(const QString &path);   // also ":/..." resources
    static std::unique_ptr<Report> fromXml(const QByteArray &xml, const QString &source = QString());
    // Same as fromFile, the report owned by `parent` (a window keeps its layouts so).
    static Report *load(const QString &path, QObject *parent);

    // --- structure -------------------------------------------------------
    // The report's title (layout attribute "title"): the title of its PDF
    // documents; empty when the layout gives none.
    QString title() const { return m_titleText; }
    void setTitle(const QString &title) { m_titleText = title; }

    PageSetup pageSetup() const { return m_pageSetup; }
    void setPageSetup(const PageSetup &setup) { m_pageSetup = setup; }

    // Name of the report's data pipeline (empty: the detail prints once).
    QString pipelineName() const { return m_pipelineName; }
    void setPipelineName(const QString &name) { m_pipelineName = name; }

    Band *titleBand() const { return m_title; }
    Band *pageHeaderBand() const { return m_pageHeader; }
    Band *detailBand() const { return m_detail; }
    Band *summaryBand() const { return m_summary; }
    Band *pageFooterBand() const { return m_pageFooter; }
    // Creates the band of a type on first use (Title, PageHeader, Detail,
    // Summary, PageFooter).
    Band *ensureBand(BandType type);
    QList<Group *> groups() const { return m_groups; }
    Group *addGroup(const QString &name, const QString &breakField);

    bool isSubReport() const;
    Report *topLevelReport() const;

    // Lookup by name in this report and its sub-reports; throw karvo::Exception
    // when there is none (find... return nullptr instead).
    template <class T = Element> T *element(const QString &name) const
    {
        T *e = findChild<T *>(name);
        if (!e)
            missing(QStringLiteral("element"), name);
        return e;
    }
    template <class T = Element> T *findElement(const QString &name) const { return findChild<T *>(name); }
    Band *band(const QString &name) const;
    Group *group(const QString &name) const;
    Band *findBand(const QString &name) const { return findChild<Band *>(name); }

    // --- data ------------------------------------------------------------
    // Pipelines by name, registered on the top-level report (sub-reports and
    // elements find them there). The report does not own them.
    void setPipeline(const QString &name, DataPipeline *pipeline);
    DataPipeline *pipeline(const QString &name) const;
    // Every registered pipeline once: the report's own first, then the others
    // in the order of their names.
    QList<DataPipeline *> pipelines() const;

    // During production: a field of the row the report stands on.
    QVariant fieldValue(const QString &field) const;

    // --- events ----------------------------------------------------------
    using Dispatcher = std::function<void(const QString &handlerName, QObject *sender)>;
    void setDispatcher(Dispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }
    const Dispatcher &dispatcher() const;   // the top-level report's

    // --- production ------------------------------------------------------
    // Produces the pages (every call produces them again, running the events).
    void generate();
    bool isGenerating() const;
    const QList<Page> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    // The current page number during production (1-based); after it, the last.
    int pageNo() const { return m_pageNo; }
    // Printing date and time: fixed by setPrintDateTime, otherwise the moment
    // each production starts.
    QDateTime printDateTime() const { return m_printDateTime; }
    void setPrintDateTime(const QDateTime &fixed) { m_fixedPrintDateTime = fixed; }

    // Progress: called with the number of pages produced so far, each time a
    // page is finished (also emitted as pageProduced).
    void setProgressCallback(std::function<void(int pages)> callback) { m_progress = std::move(callback); }

    // --- devices ---------------------------------------------------------
    // "Screen" (pages for a viewer), "Printer", "PDFFile".
    QString deviceType() const { return m_deviceType; }
    void setDeviceType(const QString &type);
    QString textFileName() const { return m_textFileName; }   // output file of file devices
    void setTextFileName(const QString &path) { m_textFileName = path; }
    bool showPrintDialog() const { return m_showPrintDialog; }
    void setShowPrintDialog(bool on) { m_showPrintDialog = on; }
    bool allowPrintToFile() const { return m_allowPrintToFile; }
    void setAllowPrintToFile(bool on) { m_allowPrintToFile = on; }
    QPrinter *printer();   // the report's printer (created on first use)

    // Prints to the device type: Printer asks with the print dialog first when
    // ShowPrintDialog is set (cancel: returns false, nothing produced); PDFFile
    // writes TextFileName; Screen produces the pages for a viewer. Throws
    // karvo::Exception when the output cannot be written.
    bool print();
    // Produces the pages and sends them to the device without any dialog.
    void printToDevices();
    // Paints produced pages onto a printer or a PDF writer (whole pages, the
    // paper's top-left corner at the origin).
    void paintPages(QPrinter &printer) const;
    // Writes the produced pages to a PDF file (writePdfPages, pdfdocument.h)
    // with the report's PDF metadata; an empty title there becomes title(),
    // or the report's name when it has no title.
    void writePdf(const QString &path) const;
    PdfMetadata pdfMetadata() const { return m_pdfMetadata; }
    void setPdfMetadata(const PdfMetadata &metadata) { m_pdfMetadata = metadata; }

Q_SIGNALS:
    void pageProduced(int pages);
    // A production ended: pages() holds its pages, none when it failed (the
    // signal comes before the exception leaves generate()).
    void generated();

private:
    friend class Production;
    [[noreturn]] void missing(const QString &what, const QString &name) const;
    void pageFinished(int pages);

    PageSetup m_pageSetup;
    QString m_titleText;
    PdfMetadata m_pdfMetadata;
    QString m_pipelineName;
    Band *m_title = nullptr;
    Band *m_pageHeader = nullptr;
    Band *m_detail = nullptr;
    Band *m_summary = nullptr;
    Band *m_pageFooter = nullptr;
    QList<Group *> m_groups;
    QHash<QString, DataPipeline *> m_pipelines;   // key: upper-case name
    Dispatcher m_dispatcher;
    QList<Page> m_pages;
    int m_pageNo = 0;
    QDateTime m_printDateTime;
    QDateTime m_fixedPrintDateTime;
    std::function<void(int)> m_progress;
    QString m_deviceType = QStringLiteral("Screen");
    QString m_textFileName;
    bool m_showPrintDialog = true;
    bool m_allowPrintToFile = false;
    std::unique_ptr<QPrinter> m_printer;
    class Production *m_production = nullptr;   // set while producing
};

} // namespace karvo::report
