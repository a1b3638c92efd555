#pragma once
// Elements of a report layout. Every element is a QObject child of its band,
// named as in the layout, so that handlers find it by name at print time and
// change its caption or visibility. Geometry is in millimetres, relative to the
// band's top edge and the page's left margin; font sizes are in points.

#include "page.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QVariant>

namespace karvo::report {

class Band;
class Report;

// What an element needs from the running production (implemented by the engine).
class RenderContext {
public:
    virtual ~RenderContext() = default;
    // Value of `field` in the row the element sees: the current row of its own
    // report's pipeline (empty `pipeline`) or of the named pipeline.
    virtual QVariant fieldValue(const Report *report, const QString &pipeline,
                                const QString &field) const = 0;
    virtual int pageNo() const = 0;
    virtual QDateTime printDateTime() const = 0;
};

class Element : public QObject {
    Q_OBJECT
public:
    explicit Element(Band *band);

    Band *band() const;
    Report *report() const;      // the report whose band holds the element

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &mm) { m_frame = mm; }
    double left() const { return m_frame.left(); }
    double top() const { return m_frame.top(); }
    double width() const { return m_frame.width(); }
    double height() const { return m_frame.height(); }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    // Engine use: appends the element's items, placed at its frame, and returns
    // the height the element takes (more than its frame when it stretches).
    virtual double render(const RenderContext &ctx, QList<PageItem> &out) const = 0;
    // Engine use: whether the element may grow (pushing what is below it down).
    virtual bool canStretch() const { return false; }

private:
    QRectF m_frame;
    bool m_visible = true;
};

// Common base of every element that prints text.
class TextElement : public Element {
    Q_OBJECT
public:
    using Element::Element;

    FontSpec font() const { return m_font; }
    void setFont(const FontSpec &font) { m_font = font; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a) { m_alignment = a; }   // AlignLeft, AlignRight or AlignHCenter
    // Auto-size: the width follows the text (anchored at the left edge for left
    // alignment, at the right edge for right alignment, at the centre otherwise).
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on) { m_autoSize = on; }
    // Word wrap: the text breaks into lines at the frame's width.
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on) { m_wordWrap = on; }
    // Stretch (with word wrap): the frame grows to hold every line.
    bool stretch() const { return m_stretch; }
    void setStretch(bool on) { m_stretch = on; }

    // The text as it prints in the current context.
    virtual QString text(const RenderContext &ctx) const = 0;

    double render(const RenderContext &ctx, QList<PageItem> &out) const override;
    bool canStretch() const override { return m_wordWrap && m_stretch; }

protected:
    double renderText(const QString &text, QList<PageItem> &out) const;

private:
    FontSpec m_font;
    QColor m_color = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_autoSize = false;
    bool m_wordWrap = false;
    bool m_stretch = false;
};

// Fixed text; handlers change the caption at print time.
class Label : public TextElement {
    Q_OBJECT
public:
    using TextElement::TextElement;
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    QString text(const RenderContext &) const override { return m_caption; }

private:
    QString m_caption;
};

// Multi-line text: a fixed text (lines joined by '\n') or a field of a
// pipeline. Word wrap and stretch are on by default.
class Memo : public TextElement {
    Q_OBJECT
public:
    explicit Memo(Band *band);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    QString pipeline() const { return m_pipeline; }
    QString field() const { return m_field; }
    void setDataField(const QString &pipeline, const QString &field);
    QString text(const RenderContext &ctx) const override;

private:
    QString m_caption;
    QString m_pipeline;
    QString m_field;
};

// Formats a field value for printing: numbers with formatFloat, dates and
// date-times with formatDateTime (when a display format is given), otherwise
// the default conversion of formats.h.
QString formatValue(const QVariant &value, const QString &displayFormat);

// A field of a pipeline (the report's own when `pipeline` is empty).
class DBText : public TextElement {
    Q_OBJECT
public:
    using TextElement::TextElement;
    QString pipeline() const { return m_pipeline; }
    QString field() const { return m_field; }
    void setDataField(const QString &pipeline, const QString &field);
    QString displayFormat() const { return m_format; }
    void setDisplayFormat(const QString &format) { m_format = format; }
    QString text(const RenderContext &ctx) const override;

private:
    QString m_pipeline;
    QString m_field;
    QString m_format;
};

class Group;

// A calculation over the rows of its report: the sum (or count) of a field.
// It adds every row of the report's pipeline as the row is reached (whatever
// band it sits in) and starts again at 0 when the report (or sub-report)
// starts, and, with a reset group, at each new group of that group. Sums are
// kept in long double and read rounded to 8 decimals, so a sum that is 0 in
// decimal reads exactly 0.
class DBCalc : public TextElement {
    Q_OBJECT
public:
    enum class Kind { Sum, Count };
    using TextElement::TextElement;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; }
    QString field() const { return m_field; }
    void setField(const QString &field) { m_field = field; }
    QString resetGroup() const { return m_resetGroup; }   // group name; empty = per report
    void setResetGroup(const QString &group) { m_resetGroup = group; }
    QString displayFormat() const { return m_format; }
    void setDisplayFormat(const QString &format) { m_format = format; }

    double value() const;
    QString text(const RenderContext &ctx) const override;

    // Engine use.
    void reset() { m_sum = 0; m_count = 0; }
    void accumulate(const QVariant &value);
    struct State { long double sum; qint64 count; };
    State state() const { return {m_sum, m_count}; }
    void restore(const State &s) { m_sum = s.sum; m_count = s.count; }

private:
    Kind m_kind = Kind::Sum;
    QString m_field;
    QString m_resetGroup;
    QString m_format;
    long double m_sum = 0;
    qint64 m_count = 0;
};

// Page numbers and the printing date and time.
//   PageNo         the page number (display format: a number format)
//   PageNoDesc     text with %1 = page number; default "Page %1"
//   PageSetDesc    text with %1 = page, %2 = page count; default "Page %1 of %2"
//   PageCount      the number of pages of the production
//   PrintDate      printing date; default format "dd/mm/yyyy"
//   PrintTime      printing time; default format "hh:nn:ss"
//   PrintDateTime  both; default format "dd/mm/yyyy hh:nn:ss"
class SystemVariable : public TextElement {
    Q_OBJECT
public:
    enum class Kind { PageNo, PageNoDesc, PageSetDesc, PageCount, PrintDate, PrintTime, PrintDateTime };
    using TextElement::TextElement;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; }
    QString displayFormat() const { return m_format; }
    void setDisplayFormat(const QString &format) { m_format = format; }
    QString descriptionText() const { return m_text; }
    void setDescriptionText(const QString &text) { m_text = text; }

    bool needsPageCount() const { return m_kind == Kind::PageSetDesc || m_kind == Kind::PageCount; }
    // Text, with the page count standing as the placeholder pageCountMarker()
    // until the production ends.
    QString text(const RenderContext &ctx) const override;
    static QString pageCountMarker();

private:
    Kind m_kind = Kind::PageNo;
    QString m_format;
    QString m_text;
};

// A straight rule at the top (horizontal) or left (vertical) edge of its frame.
class Line : public Element {
    Q_OBJECT
public:
    enum class Orientation { Horizontal, Vertical };
    using Element::Element;

    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation o) { m_orientation = o; }
    double penWidth() const { return m_penWidth; }   // mm
    void setPenWidth(double mm) { m_penWidth = mm; }
    // A vertical line that follows the height of its band when the band grows.
    bool stretchWithBand() const { return m_stretchWithBand; }
    void setStretchWithBand(bool on) { m_stretchWithBand = on; }
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; }

    double render(const RenderContext &ctx, QList<PageItem> &out) const override;

    static constexpr double Thin = 0.2;    // mm
    static constexpr double Thick = 0.6;   // mm

private:
    Orientation m_orientation = Orientation::Horizontal;
    double m_penWidth = Thin;
    bool m_stretchWithBand = false;
    QColor m_color = Qt::black;
};

// A framed box (optionally filled).
class Shape : public Element {
    Q_OBJECT
public:
    using Element::Element;
    double penWidth() const { return m_penWidth; }
    void setPenWidth(double mm) { m_penWidth = mm; }
    QColor fill() const { return m_fill; }
    void setFill(const QColor &c) { m_fill = c; }
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; }

    double render(const RenderContext &ctx, QList<PageItem> &out) const override;

private:
    double m_penWidth = Line::Thin;
    QColor m_fill;
    QColor m_color = Qt::black;
};

// A picture stretched to its frame; set from code (a null image prints nothing).
class Image : public Element {
    Q_OBJECT
public:
    using Element::Element;
    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    void clear() { m_image = QImage(); }

    double render(const RenderContext &ctx, QList<PageItem> &out) const override;

private:
    QImage m_image;
};

// A child report printed inside a band of its parent: the child's title,
// groups, details and summary flow from the sub-report's top edge onwards,
// across pages when needed (the parent's page header and footer print on each
// new page); what lies below the sub-report's frame in the band follows the
// child's last band. Child element positions are relative to the sub-report's
// left edge.
class SubReport : public Element {
    Q_OBJECT
public:
    explicit SubReport(Band *band);
    Report *childReport() const { return m_child; }

    double render(const RenderContext &ctx, QList<PageItem> &out) const override;

private:
    Report *m_child;
};

} // namespace karvo::report
