#pragma once
// Data pipelines: the rows a report prints.
//
// A report reads its pipeline once per production, from first() to eof(), and
// keeps the rows it read; elements that name another pipeline read that
// pipeline's current row as it stands (the report does not move it).
// Field names are matched without regard to case.

#include <QList>
#include <QStringList>
#include <QVariant>

namespace karvo::report {

class DataPipeline {
public:
    virtual ~DataPipeline() = default;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // Value of a field of the current row; an invalid QVariant when the
    // pipeline stands on no row or has no such field.
    virtual QVariant value(const QString &field) const = 0;
    virtual QStringList fieldNames() const = 0;
};

// Rows held in memory (tests, fixed lists).
class MemoryPipeline : public DataPipeline {
public:
    MemoryPipeline() = default;
    explicit MemoryPipeline(QStringList fields, QList<QVariantList> rows = {});

    void setFields(const QStringList &fields);
    void addRow(const QVariantList &row);   // one value per field, in field order
    void clear();                           // drops the rows, keeps the fields
    int rowCount() const { return int(m_rows.size()); }
    int position() const { return m_pos; }  // 0-based; rowCount() at eof

    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(const QString &field) const override;
    QStringList fieldNames() const override { return m_fields; }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    int m_pos = 0;
};

} // namespace karvo::report
