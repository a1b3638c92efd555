/*
 * Shares out the width of a table view among its visible columns that the user may resize.
 * fitGridColumns attaches one GridColumns helper to the grid as a child object and runs a first
 * fit; after that the helper refits when the viewport is resized, the grid is shown or the model
 * signals a change. A fit measures the columns, lets fitColumnWidths compute the widths and
 * applies those that differ. It begins by moving the signal connections to the grid's current
 * model, so a replaced model is picked up at the next fit.
 */
#include "gridcolumns.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace karvo {

QVector<int> fitColumnWidths(const QVector<int> &content, const QVector<int> &title,
                             const QVector<bool> &text, int available)
{
    QVector<int> widths = content;
    int used = 0;
    int widest = -1;
    for (int c = 0; c < content.size(); ++c) {
        if (content[c] < 0)
            continue;
        used += content[c];
        if (c < text.size() && text[c] && (widest < 0 || content[c] > content[widest]))
            widest = c;
    }
    // Without a text column nothing absorbs spare width or gives up excess, so the content widths
    // stand.
    if (widest < 0)
        return widths;
    // Content 50 and 120 with the second column as text (title 60) uses 170. With 200 available
    // that column grows to 150; with 100 it would shrink to 50 but stops at 60, and the remaining
    // 10 scroll. The inner min keeps a title wider than the content from widening the column here.
    if (used < available)
        widths[widest] += available - used;
    else
        widths[widest] = std::max(widths[widest] - (used - available),
                                  std::min(widest < title.size() ? title[widest] : 0, widths[widest]));
    return widths;
}

namespace {

const char kFitterName[] = "qt_karvo_grid_columns";

// Rows looked at to tell a text column (values held as text) from others.
constexpr int kSampleRows = 20;

// The first non-null value among the sampled rows decides for the whole column.
bool holdsText(const QAbstractItemModel *model, int column)
{
    const int rows = std::min(model->rowCount(), kSampleRows);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, column);
        QVariant value = model->data(index, Qt::EditRole);
        if (!value.isValid())
            value = model->data(index, Qt::DisplayRole);
        if (value.isNull())
            continue;
        return value.typeId() == QMetaType::QString;
    }
    // No rows (or only empty values): the title decides, every column alike.
    return model->rowCount() == 0;
}

class GridColumns : public QObject {
public:
    explicit GridColumns(QTableView *grid) : QObject(grid), m_grid(grid), m_viewport(grid->viewport())
    {
        setObjectName(QString::fromLatin1(kFitterName));
        // A stretched last section would take the spare width itself and override the size set for
        // it in fit().
        grid->horizontalHeader()->setStretchLastSection(false);
        grid->viewport()->installEventFilter(this);
        grid->installEventFilter(this);
    }

    void fit()
    {
        follow(m_grid->model());
        QAbstractItemModel *model = m_grid->model();
        // Resizing sections can show or hide a scroll bar, which resizes the viewport and leads
        // back here; the flag stops that recursion.
        if (!model || m_fitting)
            return;
        m_fitting = true;
        QHeaderView *header = m_grid->horizontalHeader();
        const int count = model->columnCount();
        // Columns left at -1, the hidden and the non-interactive ones, are skipped by
        // fitColumnWidths and by the resize loop below. The latter still occupy room, so their
        // sizes are subtracted from the viewport width.
        QVector<int> content(count, -1);
        QVector<int> title(count, 0);
        QVector<bool> text(count, false);
        int fixed = 0;
        for (int c = 0; c < count; ++c) {
            if (header->isSectionHidden(c))
                continue;
            if (header->sectionResizeMode(c) != QHeaderView::Interactive) {
                fixed += header->sectionSize(c);
                continue;
            }
            // (QTableView narrows the access of this public QAbstractItemView function.)
            title[c] = header->sectionSizeHint(c);
            content[c] = std::max(title[c], static_cast<const QAbstractItemView *>(m_grid)->sizeHintForColumn(c));
            text[c] = holdsText(model, c);
        }
        const QVector<int> widths = fitColumnWidths(content, title, text, m_grid->viewport()->width() - fixed);
        for (int c = 0; c < count; ++c)
            if (widths[c] >= 0 && header->sectionSize(c) != widths[c])
                header->resizeSection(c, widths[c]);
        m_fitting = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Compares addresses only: the grid may be half destroyed when its
        // children's last events arrive.
        if ((watched == m_viewport && event->type() == QEvent::Resize)
            || (watched == m_grid && event->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    // Follows the grid's current model (a window may set it late or replace it).
    void follow(QAbstractItemModel *model)
    {
        if (model == m_model)
            return;
        for (const QMetaObject::Connection &c : std::as_const(m_connections))
            disconnect(c);
        m_connections.clear();
        m_model = model;
        if (!model)
            return;
        const auto refit = [this] { fit(); };
        m_connections << connect(model, &QAbstractItemModel::modelReset, this, refit)
                      << connect(model, &QAbstractItemModel::layoutChanged, this, refit)
                      << connect(model, &QAbstractItemModel::rowsInserted, this, refit)
                      << connect(model, &QAbstractItemModel::rowsRemoved, this, refit)
                      << connect(model, &QAbstractItemModel::columnsInserted, this, refit)
                      << connect(model, &QAbstractItemModel::headerDataChanged, this, refit);
    }

    QTableView *m_grid;
    QObject *m_viewport;   // the grid's viewport when this was set up
    // Becomes null when the model is destroyed, so a new model at the same address is not mistaken
    // for the old one and does get connected.
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    bool m_fitting = false;
};

} // namespace

void fitGridColumns(QTableView *grid)
{
    // GridColumns has no Q_OBJECT, so the cast relies on the object name alone: no other direct
    // child of the grid may carry it.
    auto *fitter = static_cast<GridColumns *>(
        grid->findChild<QObject *>(QString::fromLatin1(kFitterName), Qt::FindDirectChildrenOnly));
    if (!fitter)
        fitter = new GridColumns(grid);
    fitter->fit();
}

} // namespace karvo
