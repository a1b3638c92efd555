#pragma once
// Driving the lookup dialogs as a user would: clicks on rows (with Ctrl or
// Shift held), on check boxes of a checkable column and on column titles; the
// steps the pickers share; finding controls and reading the statement.

#include "platform/db/query.h"
#include "platform/forms/form.h"

#include <QAbstractButton>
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

namespace pickertest {

// A control of a window by name; the test stops when there is none.
template <class T>
T *control(const QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// The name of the window's focused control ("" when none).
inline QString focusName(const karvo::Form *window)
{
    QWidget *focused = window->activeControl();
    return focused ? focused->objectName() : QString();
}

// The lines of a query's statement that begin with `start`.
inline QStringList linesStartingWith(const karvo::Query &query, const QString &start)
{
    QStringList lines;
    for (const QString &line : query.sql()) {
        if (line.startsWith(start))
            lines << line;
    }
    return lines;
}

// The steps both pickers offer: "all" clicks the select-all button, "ok" the
// OK button, "sair" "&Sair"; "esc" and "enter" press the key in the grid.
// Returns false for any other step.
inline bool pickerStep(karvo::Form *dialog, QAbstractItemView *grid, QAbstractButton *all, QAbstractButton *ok,
                       QAbstractButton *sair, const QString &verb)
{
    if (verb == QLatin1String("all")) {
        QTest::mouseClick(all, Qt::LeftButton);
    } else if (verb == QLatin1String("ok")) {
        QTest::mouseClick(ok, Qt::LeftButton);
    } else if (verb == QLatin1String("sair")) {
        QTest::mouseClick(sair, Qt::LeftButton);
    } else if (verb == QLatin1String("esc") || verb == QLatin1String("enter")) {
        dialog->setActiveControl(grid);
        QTest::keyClick(grid, verb == QLatin1String("esc") ? Qt::Key_Escape : Qt::Key_Return);
    } else {
        return false;
    }
    return true;
}

} // namespace pickertest
