#pragma once
// The yardstick of the report engine's pages per second: the text items of
// produced pages drawn straight onto a QPdfWriter, each page at its own paper
// size, with no production, no lines or boxes and none of the finishing of the
// engine's PDF (metadata, identifier). What the engine does beyond this loop
// is its own cost.

#include "platform/report/page.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace benchpdf {

// Draws the texts of `pages` into a PDF file at `path`; the milliseconds it took.
inline double drawTextsRaw(const QList<karvo::report::Page> &pages, const QString &path)
{
    using karvo::report::Page;
    using karvo::report::PageItem;
    QElapsedTimer t;
    t.start();
    {
        QPdfWriter writer(path);
        const auto layoutOf = [](const Page &page) {
            const bool landscape = page.size.width() > page.size.height();
            return QPageLayout(QPageSize(landscape ? page.size.transposed() : page.size, QPageSize::Millimeter),
                               landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                               QPageLayout::Millimeter);
        };
        if (!pages.isEmpty())
            writer.setPageLayout(layoutOf(pages.first()));
        QPainter painter(&writer);
        const double s = writer.resolution() / 25.4;
        QHash<QString, QFont> fonts;
        bool first = true;
        for (const Page &page : pages) {
            if (!first) {
                writer.setPageLayout(layoutOf(page));
                writer.newPage();
            }
            first = false;
            for (const PageItem &item : page.items) {
                if (item.kind != PageItem::Kind::Text)
                    continue;
                const QString key = QStringLiteral("%1%2%3").arg(item.font.size).arg(item.font.bold).arg(item.font.italic);
                auto it = fonts.find(key);
                if (it == fonts.end()) {
                    QFont f(QStringLiteral("Liberation Sans"));
                    f.setPointSizeF(item.font.size);
                    f.setBold(item.font.bold);
                    f.setItalic(item.font.italic);
                    it = fonts.insert(key, f);
                }
                painter.setFont(*it);
                const QRectF r(item.rect.left() * s, item.rect.top() * s, item.rect.width() * s,
                               item.rect.height() * s);
                painter.drawText(r, int(item.alignment) | Qt::AlignTop | Qt::TextDontClip, item.text);
            }
        }
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace benchpdf
