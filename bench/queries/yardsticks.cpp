// Statements written by hand for plain SQLite, one per report family, that
// return the same rows as the family's query. None yet.

#include "querycases.h"

namespace querycases {

QString yardstickSql(const QString &)
{
    return {};
}

} // namespace querycases
