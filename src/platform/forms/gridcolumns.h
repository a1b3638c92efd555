#pragma once
// Column widths of the windows' grids.
//
// Every visible column is as wide as its content (its title and the cells in
// view), and what is left of the grid's width goes to the widest text column,
// so a grid shows its texts whole instead of cutting them while part of it
// stays empty. When the content is wider than the grid, the widest text
// column gives up the excess, down to the width of its title, so the other
// columns stay in view; what is still too wide scrolls. Columns whose width the
// window fixed (QHeaderView::Fixed) keep it.
//
// Form::createForm fits every QTableView of a window; the widths follow the
// grid's model (reset, rows inserted or removed) and the grid's width.

#include <QVector>

class QTableView;

namespace karvo {

// The widths for columns of the given content widths: each column its content
// width, and what is left of `available` added to the widest of the columns
// marked in `text` (the first one of that width); when the content exceeds
// `available`, that column is narrowed by the excess, but not below its
// `title` width. A column whose content width is negative is not shown: it is
// returned unchanged and takes no share.
QVector<int> fitColumnWidths(const QVector<int> &content, const QVector<int> &title,
                             const QVector<bool> &text, int available);

// Keeps the columns of `grid` fitted (see the top comment). Calling it again
// for the same grid fits it once more.
void fitGridColumns(QTableView *grid);

} // namespace karvo
