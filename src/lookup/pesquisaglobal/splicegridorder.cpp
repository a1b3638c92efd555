/*
 * Reorders a grid by cutting the text of its query at the words "where" and "order by" and joining
 * the pieces with a new order clause. Parameter values are saved before the text is replaced and
 * put back before each opening, and the old lines are kept so that a statement that fails to open
 * can be undone.
 */
#include "lookup/pesquisaglobal/splicegridorder.h"

#include "lookup/pesquisaglobal5/searchtext.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/messages.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"

#include <QAbstractItemView>
#include <QList>
#include <QPair>

namespace {

using KeptParams = QList<QPair<QString, QVariant>>;

KeptParams keepParams(karvo::Query &query)
{
    KeptParams kept;
    for (int i = 0; i < query.paramCount(); ++i)
        kept << qMakePair(query.param(i).name(), query.param(i).value());
    return kept;
}

// Goes by name and skips a parameter that the query's present text no longer has.
void putBack(karvo::Query &query, const KeptParams &kept)
{
    for (const auto &p : kept) {
        if (karvo::Param *param = query.findParam(p.first))
            param->setValue(p.second);
    }
}

// The text from `from` up to the end of `text` less its final line break.
QString toEndLessBreak(const QString &text, qsizetype from)
{
    // In "a order by NOME" plus its line break (16 characters) the order part starts at 11, so 16
    // - 1 - 11 = 4 characters, "NOME", remain. The check for a positive length matters because
    // QString::mid takes -1 as "up to the end".
    const qsizetype length = text.size() - 1 - from;
    return length > 0 ? text.mid(from, length) : QString();
}

} // namespace

void SpliceGridOrder(QAbstractItemView *grid, int column)
{
    karvo::HourglassCursor hourglass;

    // Starts as the grid's column and is passed by address, so that it can come back as the column
    // of the model behind any proxies.
    int sourceColumn = column;
    karvo::QueryModel *model = grid ? karvo::QueryModel::behind(grid->model(), &sourceColumn) : nullptr;
    karvo::Query *query = model ? model->query() : nullptr;
    if (!query || !query->isActive())
        return;
    const int fieldIndex = model->fieldIndex(sourceColumn);
    if (fieldIndex < 0)
        return;
    const QString quoted = karvo::lookup::quotedIdentifier(query->field(fieldIndex).fieldName());

    const QStringList oldLines = query->sql();
    QString text;
    for (const QString &line : oldLines)
        text += line + QLatin1Char('\n');
    const KeptParams kept = keepParams(*query);

    static const QString kWhere = QStringLiteral("where");
    static const QString kOrderBy = QStringLiteral("order by");
    const QString lower = text.toLower();
    const qsizetype w = lower.indexOf(kWhere);     // 0-based; -1 when absent
    const qsizetype o = lower.indexOf(kOrderBy);
    QString base = text;
    QString filter;
    QString order;
    if (w >= 0) {
        base = text.left(w);
        // The extra 1 skips the character after the keyword. In "SELECT * FROM P where X = 1 order
        // by X" the word "where" is at 16 and "order by" at 28, so the filter starts at 22 and is
        // 6 long: "X = 1 ", trimmed later.
        const qsizetype from = w + kWhere.size() + 1;
        if (o >= 0) {
            const qsizetype length = o - from;
            filter = length > 0 ? text.mid(from, length) : QString();
        } else {
            filter = toEndLessBreak(text, from);
        }
    } else if (o >= 0) {
        base = text.left(o);
    }
    if (o >= 0)
        order = toEndLessBreak(text, o + kOrderBy.size() + 1);

    QString spliced = base;
    if (!filter.isEmpty())
        spliced += QStringLiteral(" where ") + filter.trimmed();
    // The trailing SQL comment serves as the memory of the last click: a first click on a title
    // writes ASC, a second finds that text and writes DESC, a third no longer finds it and writes
    // ASC again.
    const bool ascending = text.contains(QStringLiteral(" order by ") + quoted + QStringLiteral(" ASC /* ORDER ASC */"));
    const QString direction = ascending ? QStringLiteral(" DESC /* ORDER DESC */") : QStringLiteral(" ASC /* ORDER ASC */");
    if (order != quoted)
        spliced += QStringLiteral(" order by ") + quoted + direction;

    query->setSql({spliced});
    putBack(*query, kept);
    try {
        query->close();
        query->open();
    } catch (const karvo::EAbort &) {
        throw;
    } catch (const karvo::Exception &) {
        karvo::messageDlg(QStringLiteral("Erro no filtro!"), karvo::MsgType::Error, karvo::ButtonsOK);
        query->setSql(oldLines);
        putBack(*query, kept);
        query->close();
        query->open();
        karvo::Abort();
    }
}
