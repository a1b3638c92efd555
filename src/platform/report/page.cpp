/*
 * Measures text and paints produced pages. Measuring runs against a fixed 1200 dpi reference and
 * gives millimetres, so widths, line heights and line breaks do not depend on the device a page is
 * painted on later. resolveFont supplies the fonts for the cached metrics, for wrap and for
 * Page::paint, which rescales them to the painter. Page::texts and Page::plainText both take their
 * order from readingLines. The metrics cache is shared state: metricsFor creates it on demand, and
 * releaseFontMetrics or the application's post routine frees it.
 */
#include "page.h"
#include "textmetrics_p.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <cmath>

namespace karvo::report {

namespace {

void registerSubstitutions()
{
    // A static local runs the lambda once per process. resolveFont calls this before it builds a
    // font, so the substitutes are known at the first lookup.
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        return true;
    }();
    (void)done;
}

constexpr double ReferenceDpi = 1200.0;

const QPaintDevice *referenceDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dpm = int(std::lround(ReferenceDpi / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &image;
}

// 1200 px are one inch, so 600 px give 12.7 mm.
constexpr double pxToMm(double px) { return px * 25.4 / ReferenceDpi; }

// Bold Arial at 8 points gives "Arial|8|b-". A field added to FontSpec must go into the key too,
// or two different fonts would share one cache entry.
QString fontKey(const FontSpec &f)
{
    return f.family + QLatin1Char('|') + QString::number(f.size) + QLatin1Char('|') + QLatin1Char(f.bold ? 'b' : '-')
        + QLatin1Char(f.italic ? 'i' : '-');
}

// Measured fonts by key. The metrics hold font engines, which must go while the
// GUI application still exists: the cache is freed by a post routine of the
// application (and by releaseFontMetrics when the library is unloaded). The
// map's nodes do not move, so the references handed out stay valid until then.
std::map<QString, QFontMetricsF> *&metricsCache()
{
    static std::map<QString, QFontMetricsF> *cache = nullptr;
    return cache;
}

// The pointer goes back to null so that a later metricsFor builds a new map, and registers the
// post routine again, instead of using freed memory.
void freeMetricsCache()
{
    delete metricsCache();
    metricsCache() = nullptr;
}

const QFontMetricsF &metricsFor(const FontSpec &spec)
{
    auto *&cache = metricsCache();
    if (!cache) {
        cache = new std::map<QString, QFontMetricsF>;
        qAddPostRoutine(freeMetricsCache);
    }
    const QString key = fontKey(spec);
    auto it = cache->find(key);
    if (it == cache->end())
        it = cache->emplace(key, QFontMetricsF(resolveFont(spec), referenceDevice())).first;
    return it->second;
}

} // namespace

void releaseFontMetrics()
{
    if (!metricsCache())
        return;
    // The routine comes off the application's list first; otherwise it would be called at exit,
    // when the library's code may already be unloaded.
    qRemovePostRoutine(freeMetricsCache);
    freeMetricsCache();
}

// A size of zero or less falls back to 10 points. Hinting and kerning are off so that glyph
// advances grow evenly with the size and text measured at 1200 dpi keeps its proportions at other
// scales.
QFont resolveFont(const FontSpec &spec)
{
    registerSubstitutions();
    QFont font(spec.family);
    font.setPointSizeF(spec.size > 0 ? spec.size : 10.0);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

namespace metrics {

double textWidth(const FontSpec &font, const QString &text)
{
    return pxToMm(metricsFor(font).horizontalAdvance(text));
}

double lineHeight(const FontSpec &font)
{
    return pxToMm(metricsFor(font).lineSpacing());
}

// Each paragraph is laid out by itself. An empty one stays as one empty line, so an empty text
// gives one line and "a\n\nb" gives three.
QStringList wrap(const FontSpec &font, const QString &text, double widthMm)
{
    QStringList lines;
    const QFont qfont = resolveFont(font);
    const double widthPx = widthMm * ReferenceDpi / 25.4;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        if (para.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(para, qfont, referenceDevice());
        QTextOption option;
        // A word wider than the line is broken inside the word rather than left to run past the
        // width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width must be set before textStart and textLength are read, because it decides
            // how much text the line takes.
            line.setLineWidth(widthPx);
            // The blanks at a break belong to the line that ends there; they are cut so that they
            // do not count when the piece is measured again.
            QString piece = para.mid(line.textStart(), line.textLength());
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace metrics

namespace {

// Text items in reading order, one list per line: items whose tops lie within
// half a millimetre of the first item of a line belong to that line.
QList<QStringList> readingLines(const QList<PageItem> &items)
{
    struct T { double top; double left; QString text; };
    QList<T> all;
    for (const PageItem &item : items)
        if (item.kind == PageItem::Kind::Text && !item.text.isEmpty())
            all.append({item.rect.top(), item.rect.left(), item.text});
    std::stable_sort(all.begin(), all.end(), [](const T &a, const T &b) { return a.top < b.top; });
    QList<QStringList> lines;
    qsizetype i = 0;
    while (i < all.size()) {
        // Tops are compared with the first item of the line, not with the neighbour, so a line
        // cannot drift downwards: tops 10.0, 10.4 and 10.6 give one line of two items and one of a
        // single item.
        qsizetype j = i + 1;
        while (j < all.size() && all[j].top - all[i].top < 0.5)
            ++j;
        std::stable_sort(all.begin() + i, all.begin() + j, [](const T &a, const T &b) { return a.left < b.left; });
        QStringList line;
        for (qsizetype k = i; k < j; ++k)
            line << all[k].text;
        lines << line;
        i = j;
    }
    return lines;
}

} // namespace

QStringList Page::texts() const
{
    QStringList out;
    for (const QStringList &line : readingLines(items))
        out << line;
    return out;
}

QString Page::plainText() const
{
    QStringList out;
    for (const QStringList &line : readingLines(items))
        out << line.join(QLatin1Char(' '));
    return out.join(QLatin1Char('\n'));
}

double pixelsPerMm(const QPaintDevice *device)
{
    return device->logicalDpiX() / 25.4;
}

void Page::paint(QPainter &painter, const QPointF &origin, double unitsPerMm) const
{
    const double s = unitsPerMm;
    // Qt turns points into pixels with the device's vertical resolution, so the font size below is
    // divided by it. At 96 dpi and 96 / 25.4 units per millimetre an 8 point font stays at 8; at
    // twice that scale it becomes 16.
    const double dpiY = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    auto map = [&](const QRectF &r) {
        return QRectF(origin.x() + r.left() * s, origin.y() + r.top() * s, r.width() * s, r.height() * s);
    };
    // Kept for this call alone, since the point sizes depend on unitsPerMm and on the device.
    QHash<QString, QFont> fonts;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PageItem &item : items) {
        switch (item.kind) {
        case PageItem::Kind::Text: {
            const QString key = fontKey(item.font);
            auto it = fonts.find(key);
            if (it == fonts.end()) {
                QFont f = resolveFont(item.font);
                // Point size such that the text has its size in millimetres at
                // this scale, whatever the device's resolution.
                f.setPointSizeF(std::max(0.01, item.font.size * 25.4 * s / dpiY));
                it = fonts.insert(key, f);
            }
            painter.setFont(*it);
            painter.setPen(item.color);
            painter.drawText(map(item.rect), int(item.alignment | Qt::AlignTop) | Qt::TextDontClip | Qt::TextSingleLine,
                             item.text);
            break;
        }
        case PageItem::Kind::Line: {
            QPen pen(item.color);
            // Width 0 is Qt's cosmetic pen, one pixel at any scale, so a line without a pen width
            // still shows.
            pen.setWidthF(std::max(item.penWidth * s, 0.0));
            // A flat cap ends the line exactly at its end points; Qt's default square cap would
            // add half the pen width at both ends.
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            const QRectF r = map(item.rect);
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case PageItem::Kind::Box: {
            QPen pen(item.color);
            pen.setWidthF(item.penWidth * s);
            // Unlike a line, a box with pen width 0 gets no outline at all, which allows a box
            // that is only filled.
            painter.setPen(item.penWidth > 0 ? pen : QPen(Qt::NoPen));
            painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(map(item.rect));
            painter.setBrush(Qt::NoBrush);
            break;
        }
        case PageItem::Kind::Image:
            if (!item.image.isNull())
                painter.drawImage(map(item.rect), item.image);
            break;
        }
    }
    painter.restore();
}

} // namespace karvo::report
