/*
 * Builds and edits a wrapped statement as a list of lines, and prepares the grid and buttons
 * around it. wrappedStatement produces the lines with both markers, setSearchCondition later finds
 * the markers and rewrites what lies between them, and orderByColumn changes the order and reopens
 * the query. The query's own text is the only state: each edit starts from the lines it currently
 * holds. After setSearchCondition the caller has to open the query itself.
 */
#include "lookup/pesquisaglobal5/searchtext.h"

#include "frame/bases/toolbarframe.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"

#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

namespace karvo::lookup {

void setUpSearchGrid(QObject *owner, QTableView *grid, Query *&query, QueryModel *&dataSource)
{
    QFont titleFont = grid->horizontalHeader()->font();
    titleFont.setBold(true);
    grid->horizontalHeader()->setFont(titleFont);
    grid->horizontalHeader()->setSectionsClickable(true);

    query = new Query(karvo::kDataBase, owner);
    query->setObjectName(QStringLiteral("Query"));
    dataSource = new QueryModel(query, owner);
    dataSource->setObjectName(QStringLiteral("DataSource1"));
    grid->setModel(dataSource);
    // setModel gives the grid a new selection model, so tracking can only be connected after it.
    dataSource->trackSelection(grid->selectionModel());
}

void styleSearchButtons(QWidget *window)
{
    // A window without this tool bar, or without the button below, is simply passed over.
    if (QWidget *toolBar = window->findChild<QWidget *>(QStringLiteral("ToolBar2"))) {
        const QList<QToolButton *> buttons = toolBar->findChildren<QToolButton *>();
        for (QToolButton *button : buttons)
            frame::styleToolButton(button);
    }
    if (auto *search = window->findChild<QToolButton *>(QStringLiteral("B_Pesquisa")))
        frame::setToolBarLook(search);
}

QString whereMarker()
{
    return QStringLiteral("/* Clausula WHERE */");
}

QString orderByMarker()
{
    return QStringLiteral("/* Clausula ORDER BY */");
}

// Upper wins if both flags are set. The third radio button is not passed in: neither flag set
// means as typed.
LetterCase letterCaseOf(bool upper, bool lower)
{
    if (upper)
        return LetterCase::Upper;
    return lower ? LetterCase::Lower : LetterCase::AsTyped;
}

QString quotedIdentifier(const QString &name)
{
    QString inner = name;
    // Doubling keeps an embedded quote inside the identifier: a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString comparison(const QString &operador, const QString &valor)
{
    // Trimming comes before the wildcards are added; otherwise a trailing blank would become part
    // of the pattern.
    QString literal = valor.trimmed();
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (operador == QLatin1String("Contendo"))
        return QStringLiteral("LIKE '%") + literal + QStringLiteral("%' ");
    if (operador == QLatin1String("Iniciado"))
        return QStringLiteral("LIKE '") + literal + QStringLiteral("%' ");
    if (operador == QLatin1String("Finalizado"))
        return QStringLiteral("LIKE '%") + literal + QStringLiteral("' ");
    // The remaining operators stand before the literal as they are: "<=" with 10 gives <= '10', so
    // numbers are quoted too.
    return operador + QStringLiteral(" '") + literal + QStringLiteral("' ");
}

int lastLineContaining(const QStringList &lines, const QString &marker)
{
    // Searches from the end because the caller's statement stands above the markers and might
    // contain the same text.
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (lines.at(i).contains(marker))
            return i;
    }
    return -1;
}

QStringList wrappedStatement(const QString &sql)
{
    // In this list the WHERE marker has index 3 and the ORDER BY marker index 4.
    return {QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(")"), whereMarker(), orderByMarker()};
}

void setSearchCondition(Query &query, const QString &fieldName, LetterCase letterCase, const QString &word,
                        const QString &operador)
{
    const QStringList lines = query.sql();
    const int w = lastLineContaining(lines, whereMarker());
    const int o = lastLineContaining(lines, orderByMarker());
    // Checked before the first edit, so a failure leaves the query text untouched.
    if (w < 0 || o < 0)
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("The search markers are missing from the query text"));
    // Removes the WHERE marker and any earlier condition, always at index w because the following
    // lines move up. On a fresh statement w is 3 and o is 4, so one line goes; after a search o is
    // 5 and two go. Conditions therefore never pile up.
    for (int i = 0; i < o - w; ++i)
        query.removeSqlLine(w);

    const QString field = quotedIdentifier(fieldName);
    QString expression;
    QString value;
    switch (letterCase) {
    case LetterCase::Upper:
        value = word.toUpper();
        expression = QStringLiteral("Upper(") + field + QLatin1Char(')');
        break;
    case LetterCase::Lower:
        value = word.toLower();
        expression = QStringLiteral("Lower(") + field + QLatin1Char(')');
        break;
    case LetterCase::AsTyped:
        value = word;
        expression = field;
        break;
    }
    // The loop above took the marker out too; without putting it back the next search would throw.
    query.insertSqlLine(w, whereMarker());
    query.insertSqlLine(w + 1, QStringLiteral("WHERE ") + expression + QLatin1Char(' ') + comparison(operador, value));
}

void orderByColumn(QueryModel &model, int column)
{
    HourglassCursor hourglass;
    Query *query = model.query();
    const int fieldIndex = model.fieldIndex(column);
    // The query must be open, since the field name is read from it below.
    if (!query || fieldIndex < 0 || !query->isActive())
        return;
    frame::setOrderBy(*query, query->field(fieldIndex).fieldName());
    query->open();
}

} // namespace karvo::lookup
