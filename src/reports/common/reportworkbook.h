#pragma once
// The data of a produced report as a workbook: one worksheet per open query
// behind the report's pipelines (its own first, then the others by pipeline
// name), named after the query. Cells are typed by field as
// karvo::office::writeQuerySheet types them; nulls stay empty, the header row
// is bold and frozen, and float columns show "#,##0.00".

#include <QString>
#include <QStringList>

namespace karvo::report {
class Report;
}

namespace karvo::reports {

// Writes the workbook to `path` (see office::Workbook::save) and returns the
// worksheet names. Throws karvo::Exception when no query is open or the file
// cannot be written.
QStringList writeReportWorkbook(karvo::report::Report &report, const QString &path);

} // namespace karvo::reports
