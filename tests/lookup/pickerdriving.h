#pragma once
// Driving the pickers' grids as a user would: clicks on rows (with Ctrl or
// Shift held) and on check boxes of a checkable column.

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace pickertest {

// A click on the middle of a cell.
inline void clickCell(QAbstractItemView *view, int row, int column,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// A click on the check box of a checkable cell, where the view's style draws it.
inline void clickCheckBox(QAbstractItemView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

// The display texts of one column, top to bottom.
inline QStringList columnTexts(const QAbstractItemModel *model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

} // namespace pickertest

#include <QHeaderView>
#include <QTableView>

namespace pickertest {

// A click on the title of a grid's column (by its title text).
inline void clickTitle(QTableView *grid, const QString &title)
{
    QHeaderView *header = grid->horizontalHeader();
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == title) {
            const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            return;
        }
    }
    qFatal("no column titled %s", qPrintable(title));
}

// The texts of the grid's column with that title, top to bottom.
inline QStringList columnTexts(const QAbstractItemModel *model, const QString &title)
{
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == title)
            return columnTexts(model, c);
    }
    return {};
}

} // namespace pickertest
