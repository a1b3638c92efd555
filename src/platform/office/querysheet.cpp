/*
 * Copies an open query into a worksheet in one forward pass. Number styles are settled per column
 * first, then the query is rewound, the labels go to row 0 and each record takes the next row. The
 * query's cursor is moved and not put back.
 */
#include "platform/office/querysheet.h"

#include "platform/app/exception.h"
#include "platform/db/query.h"
#include "platform/office/workbook.h"

#include <vector>

namespace karvo::office {

void writeQuerySheet(Worksheet &sheet, Query &query, const QuerySheetOptions &options)
{
    if (!query.isActive())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("The query %1 is not open.").arg(query.objectName()));
    CellStyle header;
    header.bold = options.boldFrozenHeader;
    const int fields = query.fieldCount();
    // One style per column, decided once from its field.
    std::vector<CellStyle> numbers(static_cast<size_t>(fields));
    for (int c = 0; c < fields; ++c) {
        const Field &field = query.field(c);
        const bool number = field.dataType() == FieldType::Float || field.dataType() == FieldType::Integer;
        // The callback takes precedence over floatFormat and also covers integer fields; without
        // it integers keep the General format.
        if (options.numberFormat && number)
            numbers[size_t(c)].numberFormat = options.numberFormat(field);
        else if (field.dataType() == FieldType::Float)
            numbers[size_t(c)].numberFormat = options.floatFormat;
    }

    query.first();
    for (int c = 0; c < fields; ++c) {
        sheet.writeText(0, c, query.field(c).displayLabel(), header);
        sheet.addColumn(c);
    }
    if (options.boldFrozenHeader)
        sheet.freezePanes(1, 0);

    // Starts at 1 because row 0 is the header; a query without rows leaves just the header.
    for (int r = 1; !query.eof(); ++r, query.next()) {
        for (int c = 0; c < fields; ++c) {
            const Field &field = query.field(c);
            // Skipping the write leaves a gap at this position, while the other columns keep their
            // places because c still advances.
            if (field.isNull() && options.nulls == QuerySheetOptions::Nulls::Blank)
                continue;
            switch (field.dataType()) {
            case FieldType::Float:
                sheet.writeNumber(r, c, field.asFloat(), numbers[size_t(c)]);
                break;
            case FieldType::Integer:
                // Cells hold numbers as double, hence the conversion; the column style decides how
                // they look.
                sheet.writeNumber(r, c, double(field.asInteger()), numbers[size_t(c)]);
                break;
            case FieldType::DateTime:
                sheet.writeDateTime(r, c, field.asDateTime());
                break;
            default:
                sheet.writeText(r, c, field.asString());
                break;
            }
        }
    }
}

} // namespace karvo::office
