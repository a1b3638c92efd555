#pragma once
// A read-only table model over an open Query, for grids.
//
// Columns are the query's visible fields in field order, headers their display
// labels, rows its records. The model resets whenever the query opens, closes
// or changes a field's label or visibility. trackSelection() keeps a view's
// current row and the query's current row in step, both ways.

#include "platform/db/query.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>
#include <functional>

class QItemSelectionModel;

namespace karvo {

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Text shown for one value of a field (Qt::DisplayRole).
    using DisplayText = std::function<QString(const Field &field, const QVariant &value)>;

    explicit QueryModel(Query *query = nullptr, QObject *parent = nullptr);

    Query *query() const { return m_query; }
    void setQuery(Query *query);

    // Defaults to Field::textOf(value).
    void setDisplayText(DisplayText displayText);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the text; EditRole: the stored value; TextAlignmentRole:
    // numbers to the right.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Position, among the query's fields, of the field shown in `column`; -1 if none.
    int fieldIndex(int column) const;
    // Column showing the field `name` (any case); -1 when hidden or unknown.
    int columnOfField(const QString &name) const;

    // The query's current row (-1 when closed or empty).
    int currentRow() const;
    void setCurrentRow(int row);

    // Keeps `selection` (over this model) and the query's current row in step.
    void trackSelection(QItemSelectionModel *selection);

    // The QueryModel behind a grid's model, through any proxy models; a
    // `column` of `model`, when given, is mapped to that model's column.
    // nullptr when the grid shows no query.
    static QueryModel *behind(QAbstractItemModel *model, int *column = nullptr);

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    void reset();
    void queryRowChanged(int row);
    void syncSelection(int row);

    QPointer<Query> m_query;
    QVector<int> m_columns;   // field index per column
    DisplayText m_displayText;
    QPointer<QItemSelectionModel> m_selection;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace karvo
