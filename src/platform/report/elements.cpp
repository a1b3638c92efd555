/*
 * Turns the elements of a report band into page items. Each render() appends what is to be drawn
 * to the output list and returns the height the element takes, even when it draws nothing. Text
 * elements differ only in how text() obtains its string from the render context; wrapping,
 * alignment and stretching are shared in renderText. DBCalc instead gathers values through
 * accumulate() before its text is asked for.
 */
#include "elements.h"
#include "report.h"
#include "textmetrics_p.h"

#include "platform/app/formats.h"

#include <cmath>

namespace karvo::report {

// ---------------------------------------------------------------- Element

Element::Element(Band *band)
    : QObject(band)
{
    // The band is also the QObject parent, so it deletes the element; without a band the element
    // is unregistered and report() returns null.
    if (band)
        band->registerElement(this);
}

Band *Element::band() const
{
    return qobject_cast<Band *>(parent());
}

Report *Element::report() const
{
    Band *b = band();
    return b ? b->report() : nullptr;
}

// ---------------------------------------------------------------- text

double TextElement::render(const RenderContext &ctx, QList<PageItem> &out) const
{
    return renderText(text(ctx), out);
}

double TextElement::renderText(const QString &text, QList<PageItem> &out) const
{
    const QRectF f = frame();
    PageItem item;
    item.kind = PageItem::Kind::Text;
    item.font = m_font;
    item.color = m_color;
    item.alignment = m_alignment;
    item.element = objectName();

    if (!m_wordWrap) {
        // Empty text adds no item but still takes up the frame's height.
        if (text.isEmpty())
            return f.height();
        QRectF r = f;
        // The rectangle is fitted to the text while the aligned edge or centre stays put. In a
        // frame from 0 to 100, text 30 wide spans 70 to 100 when right-aligned, 35 to 65 when
        // centred and 0 to 30 otherwise. Wider text extends past the frame.
        if (m_autoSize) {
            const double w = metrics::textWidth(m_font, text);
            if (m_alignment & Qt::AlignRight)
                r.setLeft(f.right() - w);
            else if (m_alignment & Qt::AlignHCenter)
                r = QRectF(f.center().x() - w / 2, f.top(), w, f.height());
            else
                r.setWidth(w);
        }
        item.rect = r;
        item.text = text;
        out.append(item);
        return f.height();
    }

    const QStringList lines = metrics::wrap(m_font, text, f.width());
    const double lh = metrics::lineHeight(m_font);
    double y = f.top();
    int printed = 0;
    for (const QString &line : lines) {
        // Without stretch only the lines that fit in the frame print (at least one).
        if (!m_stretch && printed > 0 && y + lh > f.bottom() + 0.01)
            break;
        // Blank lines produce no item, yet y still advances so the lines below keep their
        // position.
        if (!line.isEmpty()) {
            item.rect = QRectF(f.left(), y, f.width(), lh);
            item.text = line;
            out.append(item);
        }
        y += lh;
        ++printed;
    }
    if (!m_stretch)
        return f.height();
    // Stretching only grows the element: three lines of 4 in a frame of 10 give 12, while one line
    // still gives 10.
    return std::max(f.height(), lines.size() * lh);
}

Memo::Memo(Band *band)
    : TextElement(band)
{
    // Together these make a memo break its text at the frame's width and grow downwards to hold
    // all of it.
    setWordWrap(true);
    setStretch(true);
}

void Memo::setDataField(const QString &pipeline, const QString &field)
{
    m_pipeline = pipeline;
    m_field = field;
}

QString Memo::text(const RenderContext &ctx) const
{
    // A bound field takes precedence; the caption is printed only when no field name is set.
    if (m_field.isEmpty())
        return m_caption;
    return variantToText(ctx.fieldValue(report(), m_pipeline, m_field));
}

QString formatValue(const QVariant &value, const QString &displayFormat)
{
    // Handled before any conversion, since a null number would otherwise be formatted as 0.
    if (!value.isValid() || value.isNull())
        return QString();
    if (displayFormat.isEmpty())
        return variantToText(value);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return formatFloat(displayFormat, value.toDouble());
    case QMetaType::QDate:
        // The formatter takes a date-time, so a plain date is given midnight.
        return formatDateTime(displayFormat, QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime:
        return formatDateTime(displayFormat, value.toDateTime());
    case QMetaType::QString: {
        // Numbers that reach us as text (some drivers return decimals so).
        bool ok = false;
        // Parsed with a point as decimal separator: " 12.50 " becomes 12.5, while "12,50" does not
        // parse and is returned unchanged.
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return formatFloat(displayFormat, d);
        return value.toString();
    }
    default:
        return variantToText(value);
    }
}

void DBText::setDataField(const QString &pipeline, const QString &field)
{
    m_pipeline = pipeline;
    m_field = field;
}

QString DBText::text(const RenderContext &ctx) const
{
    return formatValue(ctx.fieldValue(report(), m_pipeline, m_field), m_format);
}

// ---------------------------------------------------------------- DBCalc

double DBCalc::value() const
{
    if (m_kind == Kind::Count)
        return double(m_count);
    const double v = double(m_sum);
    // Rounds to 8 decimals to drop binary residue: 0.30000000000000004 becomes 0.3. A sum of
    // -0.000000001 rounds to -0, which adding 0.0 turns into 0. Larger sums are returned as they
    // are.
    if (std::fabs(v) < 1e10)
        return std::round(v * 1e8) / 1e8 + 0.0;   // + 0.0: never -0
    return v;
}

void DBCalc::accumulate(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return;   // a null counts as nothing, as in SQL sums and counts
    // Counts each non-null value, including text that is not a number and so adds nothing to the
    // sum.
    ++m_count;
    if (m_kind == Kind::Sum) {
        bool ok = false;
        const double d = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                               : value.toDouble(&ok);
        if (ok)
            m_sum += static_cast<long double>(d);
    }
}

QString DBCalc::text(const RenderContext &) const
{
    const double v = value();
    if (m_format.isEmpty())
        return variantToText(QVariant(v));
    return formatFloat(m_format, v);
}

// ---------------------------------------------------------------- system variables

QString SystemVariable::pageCountMarker()
{
    // Stands in the text where the total belongs; the control characters at both ends keep it from
    // matching ordinary printed text.
    return QStringLiteral("\x01PAGECOUNT\x01");
}

QString SystemVariable::text(const RenderContext &ctx) const
{
    const int page = ctx.pageNo();
    auto number = [&](int n) {
        // m_format applies to the page number only; the page count leaves here as a marker and is
        // not formatted.
        return m_format.isEmpty() ? QString::number(n) : formatFloat(m_format, n);
    };
    switch (m_kind) {
    case Kind::PageNo:
        return number(page);
    case Kind::PageNoDesc:
        return (m_text.isEmpty() ? QStringLiteral("Page %1") : m_text).arg(number(page));
    case Kind::PageSetDesc:
        // Both arguments are passed in one arg() call, so the inserted values are not searched
        // again for placeholders.
        return (m_text.isEmpty() ? QStringLiteral("Page %1 of %2") : m_text).arg(number(page), pageCountMarker());
    case Kind::PageCount:
        return pageCountMarker();
    case Kind::PrintDate:
        return formatDateTime(m_format.isEmpty() ? QStringLiteral("dd/mm/yyyy") : m_format, ctx.printDateTime());
    case Kind::PrintTime:
        return formatDateTime(m_format.isEmpty() ? QStringLiteral("hh:nn:ss") : m_format, ctx.printDateTime());
    case Kind::PrintDateTime:
        return formatDateTime(m_format.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : m_format,
                              ctx.printDateTime());
    }
    return QString();
}

// ---------------------------------------------------------------- graphics

double Line::render(const RenderContext &, QList<PageItem> &out) const
{
    PageItem item;
    item.kind = PageItem::Kind::Line;
    item.color = m_color;
    item.penWidth = m_penWidth;
    item.element = objectName();
    const QRectF f = frame();
    // The line runs along the frame's top or left edge as a rectangle without thickness; the
    // visible width comes from penWidth.
    if (m_orientation == Orientation::Horizontal)
        item.rect = QRectF(f.left(), f.top(), f.width(), 0);
    else
        item.rect = QRectF(f.left(), f.top(), 0, f.height());
    out.append(item);
    return f.height();
}

double Shape::render(const RenderContext &, QList<PageItem> &out) const
{
    PageItem item;
    item.kind = PageItem::Kind::Box;
    item.color = m_color;
    item.penWidth = m_penWidth;
    item.fill = m_fill;
    item.rect = frame();
    item.element = objectName();
    out.append(item);
    return frame().height();
}

double Image::render(const RenderContext &, QList<PageItem> &out) const
{
    // Without a picture nothing is drawn, but the frame's height is still returned, so the layout
    // does not shift.
    if (!m_image.isNull()) {
        PageItem item;
        item.kind = PageItem::Kind::Image;
        item.rect = frame();
        item.image = m_image;
        item.element = objectName();
        out.append(item);
    }
    return frame().height();
}

SubReport::SubReport(Band *band)
    : Element(band), m_child(new Report(this))
{
}

double SubReport::render(const RenderContext &, QList<PageItem> &) const
{
    return frame().height();   // the engine prints the child report itself
}

} // namespace karvo::report
