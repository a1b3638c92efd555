/*
 * Maps grid cells onto a Query's in-memory rows through m_columns, the list of visible field
 * indexes that reset() rebuilds and the other methods read. Query signals drive it: opening,
 * closing, field changes and destruction lead to reset(), and a row change leads to
 * queryRowChanged(). Row moves travel in a circle between the query and the tracked selection,
 * which ends because setCurrentRow() and syncSelection() both do nothing when the row already
 * matches.
 */
#include "platform/db/querymodel.h"

#include <QAbstractProxyModel>
#include <QItemSelectionModel>

namespace karvo {

QueryModel::QueryModel(Query *query, QObject *parent)
    : QAbstractTableModel(parent)
{
    setQuery(query);
}

void QueryModel::setQuery(Query *query)
{
    // The earlier query may live on, so its signals must be cut here, or it would go on resetting
    // this model.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_query = query;
    if (query) {
        // By the time destroyed is emitted, QPointers to the query are already null, so that
        // reset() sees no query and leaves an empty table.
        m_connections << connect(query, &Query::opened, this, &QueryModel::reset)
                      << connect(query, &Query::closed, this, &QueryModel::reset)
                      << connect(query, &Query::fieldsChanged, this, &QueryModel::reset)
                      << connect(query, &Query::currentRowChanged, this, &QueryModel::queryRowChanged)
                      << connect(query, &QObject::destroyed, this, &QueryModel::reset);
    }
    reset();
}

void QueryModel::setDisplayText(DisplayText displayText)
{
    beginResetModel();
    m_displayText = std::move(displayText);
    endResetModel();
}

// Field indexes are collected between begin and end, so views never see columns of the old layout
// with the new query state. With fields 0, 1, 2 and field 1 hidden, m_columns becomes {0, 2}, and
// column 1 shows field 2.
void QueryModel::reset()
{
    beginResetModel();
    m_columns.clear();
    if (m_query && m_query->isActive()) {
        for (int i = 0; i < m_query->fieldCount(); ++i) {
            if (m_query->field(i).isVisible())
                m_columns << i;
        }
    }
    endResetModel();
    // Has to follow endResetModel(), because a model reset makes the selection model drop its
    // current index; this puts the query's row back.
    syncSelection(currentRow());
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    if (parent.isValid() || !m_query || !m_query->isActive())
        return 0;
    return m_query->recordCount();
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_query || !m_query->isActive() || index.column() >= m_columns.size())
        return {};
    const int fieldIndex = m_columns.at(index.column());
    const QVariant &value = m_query->value(index.row(), fieldIndex);
    switch (role) {
    case Qt::DisplayRole:
        // The custom text function replaces Field::textOf() for every value, nulls included.
        if (m_displayText)
            return m_displayText(m_query->field(fieldIndex), value);
        return Field::textOf(value);
    case Qt::EditRole:
        return value;
    case Qt::TextAlignmentRole: {
        const FieldType type = m_query->field(fieldIndex).dataType();
        if (type == FieldType::Integer || type == FieldType::Float)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row numbers start at 1 and need no open query.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!m_query || !m_query->isActive() || section < 0 || section >= m_columns.size())
        return {};
    return m_query->field(m_columns.at(section)).displayLabel();
}

int QueryModel::fieldIndex(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column) : -1;
}

int QueryModel::columnOfField(const QString &name) const
{
    if (!m_query || !m_query->isActive())
        return -1;
    const Field *field = m_query->findField(name);
    // A hidden field is found in the query but is absent from m_columns, where indexOf() gives -1.
    return field ? int(m_columns.indexOf(field->index())) : -1;
}

int QueryModel::currentRow() const
{
    return m_query && m_query->isActive() ? m_query->currentRow() : -1;
}

void QueryModel::setCurrentRow(int row)
{
    // The comparison stops the echo when the selection reports a row that the query itself has
    // just moved to.
    if (m_query && m_query->isActive() && row != m_query->currentRow())
        m_query->setCurrentRow(row);
}

void QueryModel::trackSelection(QItemSelectionModel *selection)
{
    // Only connections from the old selection to this model are cut. Passing null therefore just
    // ends the tracking.
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (!selection)
        return;
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // An invalid index comes when the current cell is cleared; the query then keeps
                // its row.
                if (current.isValid())
                    setCurrentRow(current.row());
            });
    // On attaching, the query's row wins over whatever the selection held.
    syncSelection(currentRow());
}

void QueryModel::queryRowChanged(int row)
{
    syncSelection(row);
    Q_EMIT currentRowChanged(row);
}

// Walks down one proxy at a time, translating the column at each level before stepping to its
// source. The translation goes through row 0, so where a proxy has no such cell, for instance when
// it has no rows, the column number is carried on unchanged.
QueryModel *QueryModel::behind(QAbstractItemModel *model, int *column)
{
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(model)) {
        if (column) {
            const QModelIndex source = proxy->mapToSource(proxy->index(0, *column));
            if (source.isValid())
                *column = source.column();
        }
        model = proxy->sourceModel();
    }
    return qobject_cast<QueryModel *>(model);
}

void QueryModel::syncSelection(int row)
{
    // Indexes made here are valid only for a selection directly over this model; one over a proxy
    // is left alone.
    if (!m_selection || m_selection->model() != this)
        return;
    const QModelIndex current = m_selection->currentIndex();
    if (row < 0 || row >= rowCount() || columnCount() == 0) {
        if (current.isValid())
            m_selection->clearCurrentIndex();
        return;
    }
    // Already on the row: returning here keeps the user's column and ends the circle of row
    // changes.
    if (current.isValid() && current.row() == row)
        return;
    // The column is kept across a row move, limited to the last one: current column 5 in a table
    // of 3 columns becomes 2.
    const int column = current.isValid() ? current.column() : 0;
    m_selection->setCurrentIndex(index(row, qMin(column, columnCount() - 1)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace karvo
