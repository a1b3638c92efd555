#pragma once
// The report viewer: shows the produced pages of a Report, one page at a time,
// in a scroll area.
//
// The viewer watches its report: whenever the report finishes a production
// (on any device) the viewer shows the new pages, from page 1 after a
// production for the screen, on the same page after printing or writing a
// file; a production that fails leaves it with no page. While pages are produced its status text
// counts them.
//
// Zoom: page width (the page fills the width of the area, less the dead space
// on both sides), whole page (the whole page fits in the area) or a percentage
// (100 is the paper's real size at the screen's logical resolution; values are
// kept within 1..1000). Setting a percentage switches the zoom setting to
// zsPercentage.
//
// Navigation: firstPage, priorPage, nextPage, lastPage, gotoPage. A page number
// outside 1..pageCount() goes to the nearest page. Every navigation call
// signals pageChanged() (also when the page stays the same, so that a page
// field that asked for page 99 of 3 reads 3 again); changing pages keeps the
// scroll positions, clamped to the new page.
//
// Scrolling: the scroll bars are Qt's (verticalScrollBar() ...): position,
// single step (the increment, kScrollIncrement pixels) and page step. The
// range of a direction is the scrollable extent in pixels - the page plus the
// dead space, never less than the client area - so the position that shows
// the bottom of a page is always verticalRange() - clientHeight(), also when
// the whole page fits.
//
// print(): prints the report on the printer (device type "Printer": the
// report's print dialog, which also offers printing to a PDF file, then the
// pages on its printer) and returns the report to the device type "Screen",
// also when printing fails.
//
// Usable in Qt Designer forms as a custom widget with the header
// "platform/report/viewer.h"; design properties DeadSpace, ZoomPercentage and
// ZoomSetting (set ZoomPercentage before ZoomSetting, since a percentage
// selects zsPercentage).

#include <QAbstractScrollArea>
#include <QPointer>
#include <QRect>
#include <QString>

namespace karvo::report {

class Page;
class Report;

class Viewer : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(int DeadSpace READ deadSpace WRITE setDeadSpace)
    Q_PROPERTY(int ZoomPercentage READ zoomPercentage WRITE setZoomPercentage)
    Q_PROPERTY(ZoomSetting ZoomSetting READ zoomSetting WRITE setZoomSetting)

public:
    enum ZoomSetting { zsWholePage, zsPageWidth, zsPercentage };
    Q_ENUM(ZoomSetting)

    static constexpr int kScrollIncrement = 16;   // pixels per arrow step
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 1000;

    explicit Viewer(QWidget *parent = nullptr);
    ~Viewer() override;

    // The report shown; the viewer does not own it. Setting a report shows the
    // pages it holds already (none until it is produced).
    Report *report() const { return m_report; }
    void setReport(Report *report);

    // --- zoom ----------------------------------------------------------------
    ZoomSetting zoomSetting() const { return m_zoomSetting; }
    void setZoomSetting(ZoomSetting setting);
    int zoomPercentage() const { return m_zoomPercentage; }
    void setZoomPercentage(int percentage);
    // The zoom in effect, in percent of the real size.
    double calculatedZoom() const;

    // Pixels of background around the page.
    int deadSpace() const { return m_deadSpace; }
    void setDeadSpace(int pixels);

    // --- pages ---------------------------------------------------------------
    int pageCount() const;
    // The page shown (1-based); 0 when there is none.
    int absolutePageNo() const { return m_pageNo; }
    const Page *currentPage() const;

    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void gotoPage(int absolutePageNo);

    // The status text: what the viewer is doing or which page it shows.
    QString status() const { return m_status; }

    // --- printing ------------------------------------------------------------
    // Prints the report on the printer, then returns it to the screen device.
    // Returns false when the user cancelled the print dialog. Exceptions of the
    // report reach the caller.
    bool print();

    // --- scrolling -----------------------------------------------------------
    int clientWidth() const;
    int clientHeight() const;
    int horizontalRange() const;
    int verticalRange() const;
    // Where the page is painted, in viewport coordinates.
    QRect pageRect() const;

Q_SIGNALS:
    void pageChanged();
    void statusChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void reportDestroyed();
    void pageProduced(int pages);
    void reportGenerated();
    void setStatus(const QString &text);
    void showPage(int pageNo);
    void updateScrollBars();
    QSizeF paperSize() const;   // mm
    double pixelsPerMm() const;
    QSize pageSizePx() const;
    QString pageStatus() const;

    QPointer<Report> m_report;
    QMetaObject::Connection m_producedConnection;
    QMetaObject::Connection m_generatedConnection;
    ZoomSetting m_zoomSetting = zsPageWidth;
    int m_zoomPercentage = 100;
    int m_deadSpace = 30;
    int m_pageNo = 0;
    bool m_printing = false;
    QString m_status;
};

} // namespace karvo::report
