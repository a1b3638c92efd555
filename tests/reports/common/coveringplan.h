#pragma once
// Reading the embedded engine's plan of a report query (OracleEngine::plan:
// the translation, a blank line, then SQLite's EXPLAIN QUERY PLAN): whether
// every step that reads the note lines goes through a covering index, and
// whether the period's indexes are among them. A month's lines lie all over
// their table, so a query that visits the table for one column reads pages
// for each line.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace coveringplan {

// Empty when every plan step matching `onLines` reads "USING COVERING INDEX"
// and each of `indexes` is the covering index of one of those steps;
// otherwise what is wrong, with the plan's steps.
inline QString fault(const QStringList &plan, const QRegularExpression &onLines, const QStringList &indexes)
{
    const QStringList steps = plan.mid(plan.indexOf(QString()) + 1);
    if (steps.isEmpty())
        return QStringLiteral("no plan:\n") + plan.join(u'\n');
    QStringList used;
    for (const QString &step : steps) {
        if (!onLines.match(step).hasMatch())
            continue;
        if (!step.contains(QLatin1String(" USING COVERING INDEX ")))
            return QStringLiteral("the lines read from the table: %1\n%2").arg(step, steps.join(u'\n'));
        for (const QString &index : indexes) {
            if (step.contains(QStringLiteral("COVERING INDEX %1 ").arg(index)))
                used << index;
        }
    }
    for (const QString &index : indexes) {
        if (!used.contains(index))
            return QStringLiteral("no step reads %1:\n%2").arg(index, steps.join(u'\n'));
    }
    return QString();
}

} // namespace coveringplan
