#pragma once
// A report pipeline over a karvo::Query: the report reads the query's rows
// from first() to eof() and its fields by name (without regard to case).
//
// The pipeline moves the query's current row, as a data pipeline on a data
// source does; it neither opens nor closes the query. A closed query reads as
// an empty pipeline without fields.

#include "platform/report/pipeline.h"

#include "platform/db/query.h"

#include <QPointer>

namespace karvo::report {

class QueryPipeline : public DataPipeline {
public:
    explicit QueryPipeline(Query *query = nullptr);

    Query *query() const { return m_query; }
    void setQuery(Query *query) { m_query = query; }

    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(const QString &field) const override;
    QStringList fieldNames() const override;

private:
    bool hasRows() const;
    QPointer<Query> m_query;
};

} // namespace karvo::report
