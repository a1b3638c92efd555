#pragma once
// A produced page: a display list of text, line, box and image items placed in
// millimetres from the top-left corner of the paper. Pages are produced once
// by Report and painted as often as needed on any paint device at any scale.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;
class QFont;

namespace karvo::report {

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double size = 10.0;   // points
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec &) const = default;
};

// The QFont for a font description, at its point size. "Arial", "Courier New" and
// "Times New Roman" are served by the metric-compatible Liberation fonts.
QFont resolveFont(const FontSpec &spec);
// Frees the measured fonts now (they are also freed with the GUI application);
// for a library about to be unloaded. Fonts are measured again on demand.
void releaseFontMetrics();

struct PageItem {
    enum class Kind { Text, Line, Box, Image };
    Kind kind = Kind::Text;
    // Text: the frame the text is aligned in (one line of text, never clipped).
    // Line: from rect.topLeft() to rect.bottomRight() (width or height is 0).
    // Box: the frame. Image: the frame the image is stretched to.
    QRectF rect;
    QString text;
    FontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft;
    QColor color = Qt::black;
    double penWidth = 0.0;   // mm, lines and boxes
    QColor fill;             // boxes; invalid = not filled
    QImage image;
    QString element;         // name of the layout element that produced the item
};

class Page {
public:
    int number = 0;          // 1-based
    QSizeF size;             // paper size in mm (orientation applied)
    QList<PageItem> items;

    // Texts of the page in reading order: top to bottom, items whose tops lie
    // within half a millimetre read as one line, left to right.
    QStringList texts() const;
    // The page as plain text: one line per text line, items of a line joined by
    // a blank.
    QString plainText() const;

    // Paints the page with its top-left corner at `origin` (painter units) and
    // `unitsPerMm` painter units per millimetre. Use pixelsPerMm() of the
    // device for a 1:1 rendering and multiply by a zoom factor for a viewer.
    void paint(QPainter &painter, const QPointF &origin, double unitsPerMm) const;
};

// Device pixels per millimetre (from the device's logical resolution).
double pixelsPerMm(const QPaintDevice *device);

} // namespace karvo::report
