#include "reports/apuracao/elidedlabel.h"

#include <QPainter>
#include <QStyle>

QSize ElidedLabel::sizeHint() const
{
    // One line of the label's font, as wide as the label is made at least.
    const QMargins m = contentsMargins();
    return {minimumWidth() + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()).toInt(), palette(),
                          isEnabled(), shown, foregroundRole());
}
