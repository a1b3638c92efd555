/*
 * Renders query rows as CSV text and stores them in files. writeOpenQueries selects the queries
 * and passes each to writeRowsCsv, which has rowsCsv build the whole text in memory before
 * anything goes to disk. Field names pass through quoted directly, while values pass through
 * csvCell, which picks a form by type and leaves quoting to the types without a form of their own.
 */
#include "reports/common/rowscsv.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/db/query.h"
#include "platform/files/stagedfile.h"

#include <QDateTime>
#include <QDir>
#include <QMap>

#include <charconv>
#include <cmath>

namespace karvo::reports {

namespace {

QString numberText(double value)
{
    // NaN and the infinities have no plain decimal form and become an empty cell, the same as
    // null.
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0");   // also -0
    // Fixed notation with the fewest digits that read back as the same double.
    char buffer[400];
    // Room for any double in fixed notation: the largest has 309 digits before the point, the
    // smallest over 320 after it. 1e-7 comes out as 0.0000001.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString quoted(const QString &text)
{
    // Blanks at either end are quoted too, since a reader that trims bare cells would drop them.
    const bool needsQuotes = text.contains(u',') || text.contains(u'"') || text.contains(u'\n')
                             || text.contains(u'\r') || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    QString out = text;
    // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would be
    // doubled as well: a"b becomes "a""b".
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

} // namespace

QString csvCell(const QVariant &value)
{
    // Tested before the type, because a null variant can still carry one: a null Int would
    // otherwise be written as 0.
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight counts as a date without a time, so 2024-03-05 00:00:00 is written as
        // 2024-03-05.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(Qt::ISODate);
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QByteArray:
        // Two hex digits per byte, which never need quoting.
        return QString::fromLatin1(value.toByteArray().toHex());
    default:
        return quoted(value.toString());
    }
}

QString rowsCsv(karvo::Query &query)
{
    QString out;
    QStringList header;
    for (int c = 0; c < query.fieldCount(); ++c)
        header << quoted(query.field(c).fieldName());
    // Written before the row loop, so a query without rows still yields its header line.
    out += header.join(u',') + u'\n';
    for (int r = 0; r < query.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < query.fieldCount(); ++c)
            cells << csvCell(query.value(r, c));
        out += cells.join(u',') + u'\n';
    }
    return out;
}

void writeRowsCsv(karvo::Query &query, const QString &path)
{
    karvo::writeFileWhole(path, rowsCsv(query).toUtf8());
}

QStringList writeOpenQueries(const QObject *owner, const QString &dir)
{
    QMap<QString, karvo::Query *> open;   // sorted by name
    for (karvo::Query *query : owner->findChildren<karvo::Query *>()) {
        const QString name = query->objectName();
        if (!query->isActive() || name.isEmpty())
            continue;
        // Checked before the insert, which would silently replace the first query under that name.
        // Closed and unnamed queries were skipped above and cannot clash.
        if (open.contains(name))
            throw Exception(ErrorKind::ProgramFault, QStringLiteral("Two open queries are named %1.").arg(name));
        open.insert(name, query);
    }
    // An existing folder counts as success. With no open query the folder is still created and the
    // returned list is empty.
    if (!QDir().mkpath(dir))
        throw Exception(ErrorKind::ReportOutput,
                        sessionText("Não foi possível criar a pasta de linhas %1.",
                                    "No fue posible crear la carpeta de líneas %1.",
                                    "Cannot create the rows folder %1.")
                            .arg(dir));
    QStringList files;
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        const QString path = QDir(dir).filePath(it.key() + QStringLiteral(".csv"));
        // A failure here ends the run, and the files written before it stay in the folder.
        writeRowsCsv(*it.value(), path);
        files << path;
    }
    return files;
}

} // namespace karvo::reports
