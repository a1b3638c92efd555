#pragma once
// The design texts (queries, .sql) and layouts (.xml) of the report windows,
// compiled in as Qt resources under ":/reports/<folder>/".

#include <QString>
#include <QStringList>

namespace karvo::reports {

// The text of ":/reports/<folder>/<name>.sql" as lines (line ends "\n" or
// "\r\n", trailing empty lines dropped). Throws karvo::Exception for an
// unknown resource.
QStringList designSql(const QString &folder, const QString &name);

// The path of ":/reports/<folder>/<name>.xml" (for Report::load); throws
// karvo::Exception for an unknown resource.
QString layoutPath(const QString &folder, const QString &name);

} // namespace karvo::reports
