#pragma once
// Oracle error texts that more than one phase gives (the front end refuses
// what a runtime would refuse too), and how every phase refuses a statement.

#include "platform/app/exception.h"

#include <QString>

namespace karvo::sql::detail {

// Refuses the statement with the database error `text`, as the host sees it.
[[noreturn]] inline void fail(const QString &text)
{
    throw EDatabaseError(text);
}

// A statement nested deeper than the parser takes (frontend/sqlast.h), or
// than the database's own parser does.
inline const char *const kTooDeep = "ORA-00907: missing right parenthesis (statement nested too deeply)";

// The host holds dates of the years 1 to 9999: a date computed or written
// past them is this error, never a date of another form.
inline constexpr const char *kYearOutOfRange = "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";

} // namespace karvo::sql::detail
