#pragma once
// The data of a produced report as a workbook: one worksheet per open query
// behind the report's pipelines (its own first, then the others by pipeline
// name), named after the query. Cells are typed by field as
// karvo::office::writeQuerySheet types them; nulls stay empty and the header row
// is bold and frozen. A number column's format follows what it holds, by its
// name (reportNumberFormat), whatever values a run gives it.

#include <QString>
#include <QStringList>

namespace karvo::report {
class Report;
}

namespace karvo::reports {

inline const QString kAmountFormat = QStringLiteral("#,##0.00");
inline const QString kRateFormat = QStringLiteral("0.00");

// The number format of a report query's number column: codes (CFOP, company,
// note and series numbers, sequences: names beginning CFOP, CODIGO, NUMERO,
// NOTA, SERIE, SEQUENCIAL, ID_, TIPO ...) General, whole numbers without
// separators; rates (ALIQ..., PERC...) kRateFormat; any other number, an
// amount, kAmountFormat.
QString reportNumberFormat(const QString &fieldName);

// Writes the workbook to `path` (see office::Workbook::save) and returns the
// worksheet names. Throws karvo::Exception when no query is open or the file
// cannot be written.
QStringList writeReportWorkbook(karvo::report::Report &report, const QString &path);

} // namespace karvo::reports
