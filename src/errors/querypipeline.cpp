/*
 * Lets a report walk the rows of a query, where a query that is destroyed, closed or empty reads
 * as already at its end, with no values and no movement.
 */
#include "errors/querypipeline.h"

#include "platform/db/query.h"

namespace karvo::report {

QueryPipeline::QueryPipeline(Query *query) : m_query(query) {}

bool QueryPipeline::hasRows() const
{
    return m_query && m_query->isActive() && !m_query->isEmpty();
}

void QueryPipeline::first()
{
    if (hasRows())
        m_query->first();
}

void QueryPipeline::next()
{
    if (hasRows())
        m_query->next();
}

bool QueryPipeline::eof() const
{
    return !hasRows() || m_query->eof();
}

QVariant QueryPipeline::value(const QString &field) const
{
    if (!hasRows())
        return {};
    const Field *f = m_query->findField(field);
    return f ? f->asVariant() : QVariant();
}

QStringList QueryPipeline::fieldNames() const
{
    // Does not go through hasRows: an open query without rows still lists its fields.
    return m_query && m_query->isActive() ? m_query->fieldNames() : QStringList();
}

} // namespace karvo::report
