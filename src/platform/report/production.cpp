/*
 * Produces the pages of a report from a snapshot of its rows. Production::run starts
 * produceReport, which prints the title, walks the rows through printRange and printGroup down to
 * printDetail, and ends with the summary. Each of those bands goes through emitBand, which lays it
 * out and hands blocks to a Sink: real pages, or a tape that only adds up heights. Fields are read
 * from the open runs in m_runs, so a run's current row must be set before a band is emitted.
 * Reports nested in a band come back into produceReport and flow on the same pages.
 */
#include "production_p.h"

#include "platform/app/exception.h"

#include <algorithm>
#include <limits>

namespace karvo::report {

namespace {

// Tolerance for comparing sums of heights. Three bands of 0.1 add up to slightly more than 0.3 in
// floating point and would otherwise be refused by a space of exactly 0.3.
constexpr double Eps = 1e-6;

// Nulls are settled before the values are compared: two nulls are the same key, so adjacent rows
// without a key form one group, and a null never equals a real value.
bool sameKey(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

// A band that prints again on every page its report or group runs onto.
bool reprints(const Band *band)
{
    return band && band->reprint();
}

QString reportName(const Report *r)
{
    return r->objectName().isEmpty() ? QStringLiteral("(unnamed)") : r->objectName();
}

} // namespace

// Tells two empty results apart: known is false when the column does not exist, but stays true
// when the column exists and no row is current. Callers raise an error only for the first case.
QVariant RowSet::value(const QString &field, bool *known) const
{
    const int col = columns.value(field.toUpper(), -1);
    if (known)
        *known = col >= 0;
    if (col < 0 || current < 0 || current >= rows.size())
        return {};
    return rows[current][col];
}

// ---------------------------------------------------------------- sinks

class Production::PageSink : public Sink {
public:
    // The page setup is copied here, before any handler runs, so a change made to it by a handler
    // does not affect the pages of this run.
    PageSink(Production *production, Report *top)
        : m_prod(production), m_top(top), m_setup(top->pageSetup())
    {
    }

    bool dryRun() const override { return false; }
    double remaining() const override { return m_bodyBottom - m_y; }
    double bodyHeight() const override { return m_bodyBottom - m_bodyTop; }
    // The page header lies above m_bodyTop and does not count. Headers reprinted after a page
    // break do, since they are placed once m_bodyTop is fixed.
    bool pageHasBody() const override { return m_y > m_bodyTop + Eps; }
    void newPage() override
    {
        // The order matters: the footer closes the old page, startPage fixes the new body top
        // below the page header, and only then may open headers take up body space.
        finishPage();
        startPage();
        m_prod->reprintHeaders(*this);
    }
    // Moves items from block coordinates to page coordinates and advances m_y. With a left margin
    // of 10 and an offset of 5, an item at 2 lands at 17. There is no check for room here; that is
    // up to the caller.
    void place(const Block &block, double xOffset) override
    {
        const double x = m_setup.margins.left() + xOffset;
        for (PageItem item : block.items) {
            item.rect.translate(x, m_y);
            m_page.items.append(std::move(item));
        }
        m_y += block.height;
    }

    void startPage()
    {
        ++m_pageNo;
        // Set before the page header is printed, so its handlers and elements already see the new
        // number.
        m_top->m_pageNo = m_pageNo;
        m_page = Page();
        m_page.number = m_pageNo;
        m_page.size = m_setup.pageSize();
        m_y = m_setup.margins.top();
        Band *footer = m_top->pageFooterBand();
        const double footerHeight = footer && footer->isVisible() ? footer->height() : 0.0;
        // The footer's design height is reserved before the body starts. On a page 297 high with a
        // bottom margin of 10 and a footer of 15, the body ends at 272.
        m_bodyBottom = m_page.size.height() - m_setup.margins.bottom() - footerHeight;
        Band *header = m_top->pageHeaderBand();
        if (header && header->isVisible()) {
            header->fireBeforePrint();
            // Asked again because the handler may have hidden the band; then nothing is placed and
            // the after-print event does not fire.
            if (header->isVisible()) {
                const LaidBand lb = m_prod->layoutBand(header);
                place(Block{lb.height, lb.items}, 0);
                header->fireAfterPrint();
            }
        }
        // Taken from where the header really ended, so a header that grew leaves a shorter body.
        m_bodyTop = m_y;
    }

    void finishPage()
    {
        Band *footer = m_top->pageFooterBand();
        if (footer && footer->isVisible()) {
            footer->fireBeforePrint();
            if (footer->isVisible()) {
                const LaidBand lb = m_prod->layoutBand(footer);
                // Measured up from the bottom margin by the laid-out height, so the footer rests
                // on the margin however far the body got.
                m_y = m_page.size.height() - m_setup.margins.bottom() - lb.height;
                place(Block{lb.height, lb.items}, 0);
                footer->fireAfterPrint();
            }
        }
        pages.append(std::move(m_page));
        m_page = Page();
        m_top->pageFinished(int(pages.size()));
    }

    QList<Page> pages;

private:
    Production *m_prod;
    Report *m_top;
    PageSetup m_setup;
    Page m_page;
    int m_pageNo = 0;
    double m_y = 0;
    double m_bodyTop = 0;
    double m_bodyBottom = 0;
};

// Unlimited room and a body that is always empty keep the code from breaking pages, and dryRun
// keeps handlers silent, so height ends up as the plain sum of all blocks placed.
class Production::MeasureSink : public Sink {
public:
    bool dryRun() const override { return true; }
    double remaining() const override { return std::numeric_limits<double>::max(); }
    double bodyHeight() const override { return std::numeric_limits<double>::max(); }
    bool pageHasBody() const override { return false; }
    void newPage() override {}
    void place(const Block &block, double) override { height += block.height; }
    double height = 0;
};

// ---------------------------------------------------------------- production

Production::Production(Report *top)
    : m_top(top)
{
}

Production::~Production() = default;

void Production::run()
{
    // Taken once per run, so all pages show the same moment even when production takes long.
    m_printDateTime = m_top->m_fixedPrintDateTime.isValid() ? m_top->m_fixedPrintDateTime
                                                            : QDateTime::currentDateTime();
    m_top->m_printDateTime = m_printDateTime;
    m_top->m_pageNo = 0;
    PageSink sink(this, m_top);
    // produceReport opens and closes the top report's pages through this pointer. It refers to a
    // local object and is cleared as soon as production returns.
    m_pages = &sink;
    produceReport(m_top, sink, 0);
    m_pages = nullptr;

    // "Page N of M": the count is known only now.
    const QString marker = SystemVariable::pageCountMarker();
    // Only the text is exchanged; the item's rectangle stays as it was laid out with the marker in
    // it.
    const QString count = QString::number(sink.pages.size());
    for (Page &page : sink.pages)
        for (PageItem &item : page.items)
            if (item.kind == PageItem::Kind::Text && item.text.contains(marker))
                item.text.replace(marker, count);
    m_top->m_pages = std::move(sink.pages);
}

// The number lives in the top report, so elements of sub-reports see the same one. It is 0 until
// the first page starts, which includes the top report's own before-print handler.
int Production::pageNo() const
{
    return m_top->m_pageNo;
}

QDateTime Production::printDateTime() const
{
    return m_printDateTime;
}

// Copies all rows before anything prints, which lets groups look ahead and be measured without
// moving the pipeline. The pipeline is left at its end. A sub-report comes through here each time
// it is produced, also while measuring, so its pipeline must bear being restarted by first().
RowSet Production::readRows(Report *report)
{
    RowSet rs;
    const QString name = report->pipelineName();
    if (name.isEmpty()) {
        rs.rows.append(QVector<QVariant>());   // no pipeline: the detail prints once
        return rs;
    }
    DataPipeline *p = m_top->pipeline(name);
    if (!p)
        throw Exception(ErrorKind::ReportLayout,
                        QStringLiteral("Report '%1': no data pipeline named '%2'").arg(reportName(report), name),
                        {reportName(report), name});
    const QStringList fields = p->fieldNames();
    // Two field names that differ only in case share one key, and the later column wins.
    for (int i = 0; i < fields.size(); ++i)
        rs.columns.insert(fields[i].toUpper(), i);
    p->first();
    while (!p->eof()) {
        QVector<QVariant> row(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row[i] = p->value(fields[i]);
        rs.rows.append(std::move(row));
        p->next();
    }
    return rs;
}

// findChildren searches the whole tree and so also finds calculations of nested reports. They are
// filtered out here because they are reset and fed in their own report's run.
QList<DBCalc *> Production::calcsOf(Report *report) const
{
    QList<DBCalc *> out;
    const auto all = report->findChildren<DBCalc *>();
    for (DBCalc *c : all)
        if (c->report() == report)
            out.append(c);
    return out;
}

QVariant Production::currentValue(const Report *report, const QString &field) const
{
    // Searched from the innermost run outwards. A report that is not being produced yields an
    // invalid value, while an unknown field throws even if no row is current.
    for (auto it = m_runs.crbegin(); it != m_runs.crend(); ++it)
        if ((*it)->report == report) {
            bool known = false;
            QVariant v = (*it)->rows.value(field, &known);
            if (!known)
                throw Exception(ErrorKind::ReportLayout,
                                QStringLiteral("Report '%1': field '%2' is not in pipeline '%3'")
                                    .arg(reportName(report), field, report->pipelineName()),
                                {reportName(report), report->pipelineName(), field});
            return v;
        }
    return {};
}

// Snapshots are tried before the live pipeline: the report's own first, then those of the open
// runs from the innermost outwards. Their pipelines have already been read to the end, so asking
// them directly would find no current row.
QVariant Production::fieldValue(const Report *report, const QString &pipeline, const QString &field) const
{
    if (pipeline.isEmpty() || pipeline.compare(report->pipelineName(), Qt::CaseInsensitive) == 0)
        return currentValue(report, field);
    // A pipeline of an enclosing report being produced: its current row.
    for (auto it = m_runs.crbegin(); it != m_runs.crend(); ++it)
        if ((*it)->report->pipelineName().compare(pipeline, Qt::CaseInsensitive) == 0)
            return currentValue((*it)->report, field);
    // Any other pipeline: its current row as it stands.
    DataPipeline *p = m_top->pipeline(pipeline);
    if (!p)
        throw Exception(ErrorKind::ReportLayout,
                        QStringLiteral("Report '%1': no data pipeline named '%2'").arg(reportName(report), pipeline),
                        {reportName(report), pipeline});
    const QStringList names = p->fieldNames();
    // A pipeline whose data set was never opened knows no fields yet: its
    // fields print empty, as those of a pipeline standing on no row.
    if (names.isEmpty() && p->eof())
        return {};
    const bool known = std::any_of(names.begin(), names.end(), [&](const QString &n) {
        return n.compare(field, Qt::CaseInsensitive) == 0;
    });
    if (!known)
        throw Exception(
            ErrorKind::ReportLayout,
            QStringLiteral("Report '%1': field '%2' is not in pipeline '%3'").arg(reportName(report), field, pipeline),
            {reportName(report), pipeline, field});
    return p->eof() ? QVariant() : p->value(field);
}

// Prints one report from title to summary, for the top report as well as for a sub-report met in
// emitBand. Only the top report opens the first page and closes the last; a sub-report continues
// at the current height of its parent's page.
void Production::produceReport(Report *report, Sink &sink, double xOffset)
{
    Run run{report, readRows(report), calcsOf(report)};
    m_runs.append(&run);
    // Takes the run off the stack on every way out, exceptions included, since m_runs points to a
    // local object.
    struct Pop {
        QList<Run *> &runs;
        ~Pop() { runs.removeLast(); }
    } pop{m_runs};

    for (DBCalc *c : std::as_const(run.calcs))
        c->reset();
    const bool top = report == m_top;
    if (firing(sink))
        report->fireBeforePrint();
    // The first page header already stands on the first row.
    run.rows.current = run.rows.rows.isEmpty() ? -1 : 0;
    if (top)
        m_pages->startPage();
    emitBand(report->titleBand(), sink, xOffset);
    // The title joins the open headers only after it was printed, so a page break caused by the
    // title itself does not print it twice.
    const bool reprintTitle = reprints(report->titleBand());
    if (reprintTitle)
        m_openHeaders.append({report->titleBand(), xOffset});
    printRange(run, 0, 0, int(run.rows.rows.size()), sink, xOffset);
    // The summary stands on the last row. Without rows this gives -1, which means no row.
    run.rows.current = int(run.rows.rows.size()) - 1;
    emitBand(report->summaryBand(), sink, xOffset);
    // Closed after the summary, so a summary that moves to a new page still gets the title above
    // it.
    if (reprintTitle)
        m_openHeaders.removeLast();
    if (top)
        m_pages->finishPage();
    if (firing(sink))
        report->fireAfterPrint();
}

// Cuts the rows from begin up to, but not including, end into stretches of equal keys, one group
// level per recursion. Only neighbours are compared: keys A A B A give the groups 0-2, 2-3 and
// 3-4, so the rows must come sorted if each key is to print once. Below the last level the rows
// print as details.
void Production::printRange(Run &run, int level, int begin, int end, Sink &sink, double xOffset)
{
    const QList<Group *> groups = run.report->groups();
    if (level >= groups.size()) {
        for (int r = begin; r < end; ++r)
            printDetail(run, r, sink, xOffset);
        return;
    }
    const QString field = groups[level]->breakField();
    int j = begin;
    while (j < end) {
        run.rows.current = j;
        bool known = false;
        const QVariant key = run.rows.value(field, &known);
        // Also reached by a report that has groups but no pipeline: its single row has no columns.
        if (!known)
            throw Exception(ErrorKind::ReportLayout,
                            QStringLiteral("Report '%1': group field '%2' is not in pipeline '%3'")
                                .arg(reportName(run.report), field, run.report->pipelineName()),
                            {reportName(run.report), run.report->pipelineName(), field});
        int k = j + 1;
        for (; k < end; ++k) {
            // RowSet::value reads the current row, so looking ahead moves it; printGroup sets it
            // back to the group's first row.
            run.rows.current = k;
            if (!sameKey(run.rows.value(field), key))
                break;
        }
        printGroup(run, level, j, k, sink, xOffset);
        j = k;
    }
}

void Production::printGroup(Run &run, int level, int begin, int end, Sink &sink, double xOffset)
{
    Group *group = run.report->groups().at(level);
    // Reset at the start and not at the end, so the group's footer still shows the finished
    // totals.
    for (DBCalc *c : std::as_const(run.calcs))
        if (!c->resetGroup().isEmpty() && c->resetGroup().compare(group->objectName(), Qt::CaseInsensitive) == 0)
            c->reset();

    // Measuring pays only if the page already holds something, as a move from an empty body gains
    // no room. With 40 left of a body of 200, a group of 60 moves and one of 250 stays.
    if (group->keepTogether() && !sink.dryRun() && sink.pageHasBody()) {
        // Measure the whole group without printing it; calculations and the
        // row positions are put back afterwards.
        const auto calcs = m_top->findChildren<DBCalc *>();
        // Saved for the whole tree, because measuring also runs the sub-reports inside the group
        // and feeds their calculations.
        QList<DBCalc::State> states;
        for (DBCalc *c : calcs)
            states.append(c->state());
        QList<int> positions;
        for (Run *r : std::as_const(m_runs))
            positions.append(r->rows.current);
        // The same method runs again on the tape; dryRun stops it from measuring a second time.
        // Handlers stay silent, so the height does not reflect what they would hide or change.
        MeasureSink tape;
        printGroup(run, level, begin, end, tape, xOffset);
        for (int i = 0; i < calcs.size(); ++i)
            calcs[i]->restore(states[i]);
        for (int i = 0; i < m_runs.size(); ++i)
            m_runs[i]->rows.current = positions[i];
        // A group that a whole page could hold moves there; a longer one
        // starts where it is and breaks, as it would on any page.
        if (tape.height > sink.remaining() + Eps && tape.height <= sink.bodyHeight() + Eps)
            sink.newPage();
    }

    run.rows.current = begin;
    emitBand(group->header(), sink, xOffset);
    // Opened after the header has printed, so a break before the header does not print it twice,
    // and closed only after the footer, which may still move to a new page.
    const bool reprintHeader = reprints(group->header());
    if (reprintHeader)
        m_openHeaders.append({group->header(), xOffset});
    printRange(run, level + 1, begin, end, sink, xOffset);
    // The footer prints on the last row of this group, so its fields still show this group's key
    // and not the next one's.
    run.rows.current = end - 1;
    emitBand(group->footer(), sink, xOffset);
    if (reprintHeader)
        m_openHeaders.removeLast();
}

void Production::reprintHeaders(Sink &sink)
{
    // Placed as they are, without a page check: a header taller than the page
    // body would otherwise break pages without end.
    for (const OpenHeader &open : std::as_const(m_openHeaders)) {
        if (!open.band->isVisible())
            continue;
        // The events fire for each reprint, and the band is laid out anew, so its fields show the
        // row that is current at the page break.
        if (firing(sink))
            open.band->fireBeforePrint();
        if (!open.band->isVisible())
            continue;
        LaidBand lb = layoutBand(open.band);
        sink.place(Block{lb.height, std::move(lb.items)}, open.xOffset);
        if (firing(sink))
            open.band->fireAfterPrint();
    }
}

// Calculations are fed before the band prints, so a running count shows 1 on the first row. They
// are fed even when the detail band is hidden or absent.
void Production::printDetail(Run &run, int row, Sink &sink, double xOffset)
{
    run.rows.current = row;
    for (DBCalc *c : std::as_const(run.calcs)) {
        // Without a field only a count has something to do: it counts rows.
        if (c->field().isEmpty()) {
            if (c->kind() == DBCalc::Kind::Count)
                c->accumulate(1);
            continue;
        }
        bool known = false;
        const QVariant v = run.rows.value(c->field(), &known);
        if (!known && !run.report->pipelineName().isEmpty())
            throw Exception(ErrorKind::ReportLayout,
                            QStringLiteral("Report '%1': field '%2' of '%3' is not in pipeline '%4'")
                                .arg(reportName(run.report), c->field(), c->objectName(),
                                     run.report->pipelineName()),
                            {reportName(run.report), run.report->pipelineName(), c->objectName(), c->field()});
        c->accumulate(v);
    }
    emitBand(run.report->detailBand(), sink, xOffset);
}

// Breaks at most once: a block taller than a whole body is placed on the new page all the same and
// runs over its end.
void Production::placeBlock(const Block &block, Sink &sink, double xOffset)
{
    // An empty block must not cause a page break. One arises when a sub-report sits at the very
    // top of its band.
    if (block.height <= Eps && block.items.isEmpty())
        return;
    if (block.height > sink.remaining() + Eps && sink.pageHasBody())
        sink.newPage();
    sink.place(block, xOffset);
}

void Production::emitBand(Band *band, Sink &sink, double xOffset)
{
    if (!band || !band->isVisible())
        return;
    // A band whose design height does not fit moves to the next page before
    // its handlers run, so that they see the page it prints on (a page header
    // runs before a summary's handlers, never after them). A dynamic band only
    // shrinks when its handlers hide elements; it moves all the same.
    if (band->height() > sink.remaining() + Eps && sink.pageHasBody()) {
        const auto elements = band->elements();
        // A band with a sub-report may spread over several pages, so it is not moved as a whole;
        // its parts find their place in placeBlock.
        const bool hasSubReport = std::any_of(elements.begin(), elements.end(), [](Element *e) {
            return qobject_cast<SubReport *>(e) != nullptr;
        });
        if (!hasSubReport)
            sink.newPage();
    }
    if (firing(sink))
        band->fireBeforePrint();
    if (!band->isVisible())
        return;
    // Laid out after the handlers, so texts and visibility they changed count towards the height.
    LaidBand lb = layoutBand(band);
    if (lb.subReports.isEmpty()) {
        placeBlock(Block{lb.height, std::move(lb.items)}, sink, xOffset);
    } else {
        // The band is cut at each sub-report: the part above it, the child
        // report flowing across pages, then the rest of the band.
        double cut = 0;
        // For a band 50 high with a sub-report from 20 to 30, the first part is 20 high, the child
        // follows with its real length, and the rest is 20 high, an item at 35 moving to 5.
        QList<PageItem> rest = std::move(lb.items);
        for (const SubReportSlot &slot : std::as_const(lb.subReports)) {
            Block part;
            // Zero when sub-reports stand side by side, since the second one starts above the cut;
            // it then prints below the first.
            part.height = std::max(0.0, slot.top - cut);
            QList<PageItem> later;
            for (PageItem &item : rest) {
                // Items beside the sub-report go with the part above it and so print next to the
                // child's first lines.
                if (item.rect.top() < slot.bottom - Eps) {
                    item.rect.translate(0, -cut);
                    part.items.append(std::move(item));
                } else {
                    later.append(std::move(item));
                }
            }
            rest = std::move(later);
            placeBlock(part, sink, xOffset);
            produceReport(slot.sub->childReport(), sink, xOffset + slot.sub->left());
            cut = std::max(cut, slot.bottom);
        }
        Block last;
        last.height = std::max(0.0, lb.height - cut);
        for (PageItem &item : rest) {
            item.rect.translate(0, -cut);
            last.items.append(std::move(item));
        }
        placeBlock(last, sink, xOffset);
    }
    if (firing(sink))
        band->fireAfterPrint();
}

// Works out heights and positions relative to the band's top and places nothing. Elements are
// rendered at their design position first; then stretched elements push down what lies below them,
// and hidden rows of a dynamic band are taken out.
Production::LaidBand Production::layoutBand(Band *band)
{
    struct E {
        Element *e;
        bool visible;
        double top;
        double h;
        double newH;
        double grow = 0;   // shift caused by stretching elements above
        double dy = 0;
        QList<PageItem> items;
    };
    const QList<Element *> elements = band->elements();
    QList<E> es;
    es.reserve(elements.size());
    bool anyGrowth = false;
    for (Element *e : elements) {
        // A hidden element keeps its design height as newH, so it never counts as growth.
        E x{e, e->isVisible(), e->top(), e->height(), e->height(), 0, 0, {}};
        if (x.visible)
            x.newH = e->render(*this, x.items);
        if (x.newH > x.h + Eps)
            anyGrowth = true;
        es.append(std::move(x));
    }

    // Rows of a dynamic band held only by hidden elements are given back.
    QList<std::pair<double, double>> collapsed;
    if (band->dynamicHeight()) {
        QList<std::pair<double, double>> hidden, shown;
        for (const E &x : std::as_const(es))
            (x.visible ? shown : hidden).append({x.top, x.top + x.h});
        // Joins overlapping or touching stretches, so that two hidden elements in one row give
        // their space back once: 0-5 and 3-10 become 0-10.
        auto merge = [](QList<std::pair<double, double>> v) {
            std::sort(v.begin(), v.end());
            QList<std::pair<double, double>> out;
            for (auto iv : v) {
                if (!out.isEmpty() && iv.first <= out.back().second + Eps)
                    out.back().second = std::max(out.back().second, iv.second);
                else
                    out.append(iv);
            }
            return out;
        };
        const auto h = merge(hidden);
        const auto s = merge(shown);
        for (auto iv : h) {
            // iv minus every shown interval
            double a = iv.first;
            // Cuts the shown stretches out of the hidden one: hidden 10-20 with shown 15-30 leaves
            // 10-15. Space covered by no element at all is not given back.
            for (auto sv : s) {
                if (sv.second <= a + Eps || sv.first >= iv.second - Eps)
                    continue;
                if (sv.first > a + Eps)
                    collapsed.append({a, sv.first});
                a = std::max(a, sv.second);
            }
            if (a < iv.second - Eps)
                collapsed.append({a, iv.second});
        }
    }
    // Collapsed space above a design position. With 10-15 collapsed this is 0 at 5, 2 at 12 and 5
    // at 30.
    auto collapsedAbove = [&](double y) {
        double sum = 0;
        for (auto iv : collapsed)
            sum += std::max(0.0, std::min(iv.second, y) - iv.first);
        return sum;
    };

    double maxGrowth = 0;
    if (anyGrowth) {
        QList<int> order(es.size());
        for (int i = 0; i < es.size(); ++i)
            order[i] = i;
        // Sorted by top, so the shift of each element that can push is final before those below it
        // are looked at.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return es[a].top < es[b].top; });
        for (int oi = 0; oi < order.size(); ++oi) {
            E &x = es[order[oi]];
            // An element is pushed by visible ones that end above its top, whatever their
            // horizontal position, and by the largest push, not the sum. If A grows by 3 and B
            // below it by 2, B moves 3 and the band gains 5.
            for (int pj = 0; pj < oi; ++pj) {
                const E &s = es[order[pj]];
                if (s.visible && s.top + s.h <= x.top + Eps)
                    x.grow = std::max(x.grow, s.grow + (s.newH - s.h));
            }
            if (x.visible)
                maxGrowth = std::max(maxGrowth, x.grow + (x.newH - x.h));
        }
    }

    LaidBand lb;
    const double designHeight = band->height();
    lb.height = std::max(0.0, designHeight + maxGrowth - collapsedAbove(designHeight));
    for (E &x : es) {
        if (!x.visible)
            continue;
        x.dy = x.grow - collapsedAbove(x.top);
        // A sub-report leaves only a slot with its design height; its real output comes from
        // produceReport.
        if (auto *sub = qobject_cast<SubReport *>(x.e)) {
            lb.subReports.append({sub, x.top + x.dy, x.top + x.dy + x.h});
            continue;
        }
        auto *line = qobject_cast<Line *>(x.e);
        const bool follow = line && line->stretchWithBand() && line->orientation() == Line::Orientation::Vertical;
        for (PageItem &item : x.items) {
            item.rect.translate(0, x.dy);
            // Keeps the line's design distance to the bottom edge: ending at 28 in a band of 30,
            // it ends at 38 when the band is laid out 40 high. The top has already been shifted.
            if (follow)
                item.rect.setBottom(lb.height - (designHeight - (x.top + x.h)));
            lb.items.append(std::move(item));
        }
    }
    // emitBand cuts the band from top to bottom and relies on this order.
    std::sort(lb.subReports.begin(), lb.subReports.end(),
              [](const SubReportSlot &a, const SubReportSlot &b) { return a.top < b.top; });
    return lb;
}

} // namespace karvo::report
