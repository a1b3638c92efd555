#pragma once
// The rows of a query as a worksheet, each cell typed by its field:
//   float fields     numbers
//   integer fields   numbers without decimals
//   date-time fields date cells ("dd/mm/yyyy", with the time when it is not
//                    midnight)
//   other fields     the field's text (a text of digits stays text)
// Row 0 holds the fields' display labels; the query's rows follow from row 1,
// read from its first row, and the query is left after its last row.

#include <QString>

#include <functional>

namespace karvo {
class Field;
class Query;
}

namespace karvo::office {

class Worksheet;

struct QuerySheetOptions {
    enum class Nulls {
        AsRead,   // as the field reads a null: 0 for numbers and date-times, empty text otherwise
        Blank,    // no cell
    };
    Nulls nulls = Nulls::AsRead;
    // The header row bold and kept in view when scrolling.
    bool boldFrozenHeader = false;
    // Number format of the float fields (empty: General), e.g. "#,##0.00".
    QString floatFormat;
    // When set, the number format of each number field, integer or float
    // (empty: General), decided by the field instead of floatFormat: one
    // format for a column whatever values a run gives it.
    std::function<QString(const Field &field)> numberFormat;
};

// Writes the header and the rows of an open query into `sheet`, adding the
// columns to the sheet's column list. Throws karvo::Exception for a closed query.
void writeQuerySheet(Worksheet &sheet, Query &query, const QuerySheetOptions &options = {});

} // namespace karvo::office
