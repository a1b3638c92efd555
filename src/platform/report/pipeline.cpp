/*
 * Keeps rows in memory and walks them with one cursor: first() rewinds, next() steps on until
 * eof(), and value() reads the current row by field name.
 */
#include "pipeline.h"

namespace karvo::report {

MemoryPipeline::MemoryPipeline(QStringList fields, QList<QVariantList> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows))
{
}

void MemoryPipeline::setFields(const QStringList &fields)
{
    m_fields = fields;
}

void MemoryPipeline::addRow(const QVariantList &row)
{
    m_rows.append(row);
}

void MemoryPipeline::clear()
{
    m_rows.clear();
    m_pos = 0;
}

void MemoryPipeline::first()
{
    m_pos = 0;
}

void MemoryPipeline::next()
{
    if (m_pos < m_rows.size())
        ++m_pos;
}

bool MemoryPipeline::eof() const
{
    return m_pos >= m_rows.size();
}

// Field names match in any letter case, and the first match wins. Past the end, for an unknown
// field or for a row too short, the result is an invalid QVariant.
QVariant MemoryPipeline::value(const QString &field) const
{
    if (eof())
        return {};
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i < m_rows[m_pos].size() ? m_rows[m_pos][i] : QVariant();
    return {};
}

} // namespace karvo::report
