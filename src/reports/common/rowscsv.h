#pragma once
// The rows of an open query as a CSV file (UTF-8, comma separated, one line per
// row ending in "\n", RFC 4180 quoting):
//   - the first line holds the field names;
//   - numbers are written with "." and the shortest text that reads back as the
//     same value, never in exponent notation (1234.5, 0.1, 1000000, -7);
//   - dates are ISO "yyyy-MM-dd", date-times not at midnight "yyyy-MM-dd HH:mm:ss";
//   - texts are quoted when they hold a comma, a quote (doubled), a line break
//     or leading or trailing blanks; null is an empty cell.
// The query's current row does not move.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace karvo {
class Query;
}

namespace karvo::reports {

// One value as a CSV cell.
QString csvCell(const QVariant &value);

// The whole text (header and rows).
QString rowsCsv(karvo::Query &query);

// Writes rowsCsv(query) to `path`, replacing it only once every byte is written
// (writeFileWhole). Throws karvo::Exception naming the file and the cause when
// it cannot be written.
void writeRowsCsv(karvo::Query &query, const QString &path);

// Writes every query of `owner` (its children at any depth) that is open and
// has a component name to "<dir>/<name>.csv", creating dir when needed; returns
// the files written, sorted by name. Throws karvo::Exception when a file cannot
// be written, or when two open queries share a name.
QStringList writeOpenQueries(const QObject *owner, const QString &dir);

} // namespace karvo::reports
