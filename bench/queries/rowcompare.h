#pragma once
// Comparing the rows of two runs of "the same" query (through the engine and
// by hand on plain SQLite; on SQLite and on PostgreSQL): each value in one
// canonical text, numbers by value (exactly, or rounded to cents), dates in
// the engine's text form, then the two lists of rows as multisets and in
// order.

#include "../common/benchdb.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace rowcompare {

enum class Numbers { Exact, Cents };

inline QString numberText(double d, Numbers mode)
{
    if (mode == Numbers::Cents)
        d = std::round(d * 100.0) / 100.0;
    if (d == 0.0)
        d = 0.0; // no "-0"
    return mode == Numbers::Cents ? QString::number(d, 'f', 2) : QString::number(d, 'g', 15);
}

inline QString canonical(const QVariant &v, Numbers mode)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return numberText(v.toDouble(), mode);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        break;
    }
    const QString text = v.toString();
    // A number the driver hands over as text (PostgreSQL's NUMERIC).
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (number.match(text).hasMatch())
        return numberText(text.toDouble(), mode);
    return text;
}

inline QStringList canonicalRows(const std::vector<benchdb::Row> &rows, Numbers mode)
{
    QStringList out;
    out.reserve(qsizetype(rows.size()));
    for (const benchdb::Row &row : rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << canonical(v, mode);
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

struct Verdict {
    bool same = false;      // the same rows (as multisets)
    bool sameOrder = false; // and in the same order
    QString detail;         // where they differ
};

inline Verdict compare(const std::vector<benchdb::Row> &a, const std::vector<benchdb::Row> &b, Numbers mode)
{
    Verdict v;
    const QStringList ra = canonicalRows(a, mode);
    const QStringList rb = canonicalRows(b, mode);
    v.sameOrder = ra == rb;
    QStringList sa = ra, sb = rb;
    sa.sort();
    sb.sort();
    v.same = sa == sb;
    if (v.same)
        return v;
    if (sa.size() != sb.size())
        v.detail = QStringLiteral("%1 rows against %2").arg(sa.size()).arg(sb.size());
    // The first row of each side that the other lacks.
    QStringList onlyA, onlyB;
    std::set_difference(sa.cbegin(), sa.cend(), sb.cbegin(), sb.cend(), std::back_inserter(onlyA));
    std::set_difference(sb.cbegin(), sb.cend(), sa.cbegin(), sa.cend(), std::back_inserter(onlyB));
    if (!onlyA.isEmpty())
        v.detail += (v.detail.isEmpty() ? QString() : QStringLiteral("; "))
                    + QStringLiteral("%1 rows only in the first, e.g. [%2]").arg(onlyA.size()).arg(onlyA.first());
    if (!onlyB.isEmpty())
        v.detail += (v.detail.isEmpty() ? QString() : QStringLiteral("; "))
                    + QStringLiteral("%1 rows only in the second, e.g. [%2]").arg(onlyB.size()).arg(onlyB.first());
    return v;
}

} // namespace rowcompare
