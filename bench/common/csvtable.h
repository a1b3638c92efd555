#pragma once
// The benches' CSV files: written as the figures come, read back, and two runs
// set side by side (each time column of A next to B's, with B/A).

#include "platform/app/exception.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace benchcsv {

inline QString fixed(double v, int decimals = 1)
{
    return QString::number(v, 'f', decimals);
}

// A CSV file of one header and rows of fields, written as the rows come (a
// run that stops half-way keeps what it measured). An empty path writes
// nothing.
class CsvFile {
public:
    explicit CsvFile(const QString &path, const QStringList &header)
    {
        if (path.isEmpty())
            return;
        m_file = std::make_unique<QFile>(path);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw karvo::Exception(QStringLiteral("cannot write %1: %2").arg(path, m_file->errorString()));
        write(header);
    }
    void write(const QStringList &fields)
    {
        if (!m_file)
            return;
        QStringList quoted;
        for (QString f : fields) {
            if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')))
                f = QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            quoted << f;
        }
        m_file->write((quoted.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
        m_file->flush();
    }

private:
    std::unique_ptr<QFile> m_file;
};

// The fields of one line of a CSV file (quotes as CsvFile writes them).
inline QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            if (ch == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += ch;
                ++i;
            } else if (ch == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    fields << field;
    return fields;
}

struct CsvTable {
    QStringList header;
    QStringList keys; // in file order
    QHash<QString, QStringList> rows;
};

// A CSV file of a bench, each row under the key its key columns make
// (joined by blanks, the first two by "/").
inline CsvTable readCsv(const QString &path, const QStringList &keyColumns, const char *bench)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw karvo::Exception(QStringLiteral("cannot read %1").arg(path));
    CsvTable t;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        throw karvo::Exception(QStringLiteral("%1 is empty").arg(path));
    t.header = csvFields(lines.first());
    QList<qsizetype> keyIndexes;
    for (const QString &k : keyColumns) {
        keyIndexes << t.header.indexOf(k);
        if (keyIndexes.last() < 0)
            throw karvo::Exception(QStringLiteral("%1 is not a CSV of %2").arg(path, QLatin1String(bench)));
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = csvFields(lines[i]);
        if (fields.size() != t.header.size())
            continue;
        QString key;
        for (qsizetype k = 0; k < keyIndexes.size(); ++k)
            key += (k == 0 ? QString() : k == 1 ? QStringLiteral("/") : QStringLiteral(" ")) + fields[keyIndexes[k]];
        t.keys << key;
        t.rows.insert(key, fields);
    }
    return t;
}

// The time columns (named "..._ms") both files have, A next to B with B/A,
// one line per key both have; then the keys only one of them has.
inline int compareCsv(const QString &a, const QString &b, const QStringList &keyColumns, const char *bench,
                      const char *keyTitle, int keyWidth = 55)
{
    const CsvTable ta = readCsv(a, keyColumns, bench), tb = readCsv(b, keyColumns, bench);
    QStringList columns;
    for (const QString &h : ta.header)
        if (h.endsWith(QLatin1String("_ms")) && tb.header.contains(h))
            columns << h;
    if (columns.isEmpty())
        throw karvo::Exception(QStringLiteral("%1 and %2 have no time column in common").arg(a, b));
    std::printf("A: %s\nB: %s\n\n%-*s", qPrintable(a), qPrintable(b), keyWidth, keyTitle);
    for (const QString &c : columns)
        std::printf(" %27s", qPrintable(c + QStringLiteral(" A / B (B/A)")));
    std::printf("\n");
    for (const QString &key : ta.keys) {
        if (!tb.rows.contains(key))
            continue;
        std::printf("%-*s", keyWidth, qPrintable(key));
        for (const QString &c : columns) {
            const QString va = ta.rows[key][ta.header.indexOf(c)], vb = tb.rows[key][tb.header.indexOf(c)];
            bool okA = false, okB = false;
            const double da = va.toDouble(&okA), db = vb.toDouble(&okB);
            const QString r = okA && okB && da > 0 ? fixed(db / da, 2) : QStringLiteral("-");
            std::printf(" %27s", qPrintable(QStringLiteral("%1 / %2 (%3)").arg(va, vb, r)));
        }
        std::printf("\n");
    }
    for (const QString &key : ta.keys)
        if (!tb.rows.contains(key))
            std::printf("only in A: %s\n", qPrintable(key));
    for (const QString &key : tb.keys)
        if (!ta.rows.contains(key))
            std::printf("only in B: %s\n", qPrintable(key));
    return 0;
}

} // namespace benchcsv
