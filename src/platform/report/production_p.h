#pragma once
// The engine that turns a report and its rows into pages. Internal to the
// report module.

#include "report.h"

#include <QHash>
#include <QVector>

namespace karvo::report {

// The rows of one report, read from its pipeline when its production starts.
struct RowSet {
    QHash<QString, int> columns;   // upper-case field name -> column
    QVector<QVector<QVariant>> rows;
    int current = -1;
    QVariant value(const QString &field, bool *known = nullptr) const;
};

// A piece of output placed as one unit: its items are relative to its top.
struct Block {
    double height = 0;
    QList<PageItem> items;
};

// Where blocks go: real pages, or a measuring tape for keep-together.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool dryRun() const = 0;
    virtual double remaining() const = 0;   // room left in the body of the page
    virtual double bodyHeight() const = 0;  // room the body of a whole page gives
    virtual bool pageHasBody() const = 0;   // something printed below the page header
    virtual void newPage() = 0;
    virtual void place(const Block &block, double xOffset) = 0;
};

class Production : public RenderContext {
public:
    explicit Production(Report *top);
    ~Production() override;

    void run();   // produces the top-level report's pages into Report::m_pages

    // RenderContext
    QVariant fieldValue(const Report *report, const QString &pipeline, const QString &field) const override;
    int pageNo() const override;
    QDateTime printDateTime() const override;

    QVariant currentValue(const Report *report, const QString &field) const;

private:
    class PageSink;
    class MeasureSink;
    struct Run {
        Report *report;
        RowSet rows;
        QList<DBCalc *> calcs;   // the report's own calculations
    };

    void produceReport(Report *report, Sink &sink, double xOffset);
    void printRange(Run &run, int level, int begin, int end, Sink &sink, double xOffset);
    void printGroup(Run &run, int level, int begin, int end, Sink &sink, double xOffset);
    void printDetail(Run &run, int row, Sink &sink, double xOffset);
    void emitBand(Band *band, Sink &sink, double xOffset);
    void placeBlock(const Block &block, Sink &sink, double xOffset);
    // Prints the open headers marked reprint again, outermost first, at the
    // top of a page that their report or group runs onto.
    void reprintHeaders(Sink &sink);

    struct SubReportSlot {
        SubReport *sub;
        double top;
        double bottom;
    };
    struct LaidBand {
        double height = 0;
        QList<PageItem> items;
        QList<SubReportSlot> subReports;
    };
public:
    LaidBand layoutBand(Band *band);   // also used for the page header and footer
    bool firing(const Sink &sink) const { return !sink.dryRun(); }

private:
    RowSet readRows(Report *report);
    QList<DBCalc *> calcsOf(Report *report) const;

    Report *m_top;
    QList<Run *> m_runs;   // reports being produced, outermost first
    // Title and group-header bands marked reprint whose report or group is
    // still printing, outermost first.
    struct OpenHeader {
        Band *band;
        double xOffset;
    };
    QList<OpenHeader> m_openHeaders;
    PageSink *m_pages = nullptr;
    QDateTime m_printDateTime;
};

} // namespace karvo::report
