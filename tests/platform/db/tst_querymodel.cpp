// The grid model over a query: rows, visible columns, headers, refresh on
// reopening, and the current row kept in step with a selection model.

#include "hostfixture.h"

#include "platform/db/database.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <memory>

using namespace karvo;

// Puts a QueryModel over a Query that init prepares but does not open, so each test decides when
// rows appear. The tests change the query and expect the model to follow by itself, and in the
// last one a selection model is tied in as a third party. As fixture, session, database and query
// build on each other, init creates them in that order and cleanup releases them in reverse.
class TestQueryModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rowsColumnsAndHeaders();
    void followsTheQuery();
    void currentRowFollowsSelectionBothWays();

private:
    std::unique_ptr<HostFixture> m_fixture;
    std::unique_ptr<HostSession> m_host;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Query> m_query;
};

void TestQueryModel::init()
{
    m_fixture = std::make_unique<HostFixture>();
    m_host = HostSession::open(m_fixture->path);
    m_db = std::make_unique<Database>(QStringLiteral("Data_Base"));
    m_db->attach(m_host->handle());
    m_query = std::make_unique<Query>(QStringLiteral("Data_Base"));
    m_query->setSqlText(QStringLiteral("select ID, NOME, VALOR from ITEM order by ID"));
}

void TestQueryModel::cleanup()
{
    m_query.reset();
    m_db.reset();
    m_host.reset();
    m_fixture.reset();
}

void TestQueryModel::rowsColumnsAndHeaders()
{
    // Hide the first column the way the search dialog hides ROWID columns.
    m_query->setAfterOpen([](Query &q) { q.field(0).setVisible(false); });
    QueryModel model(m_query.get());
    // Watches the model for the whole test and turns any breach of the item model rules, such as
    // rows changing without the proper signals, into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A closed query shows as an empty model, not as an error.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);

    m_query->open();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("NOME"));
    // Columns count visible fields only: with ID hidden, column 0 is field 1.
    QCOMPARE(model.fieldIndex(0), 1);
    QCOMPARE(model.columnOfField(QStringLiteral("valor")), 1);
    // A hidden field has no column, which is reported as -1.
    QCOMPARE(model.columnOfField(QStringLiteral("ID")), -1);
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Dois"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("10.5"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString());
    // The edit role gives the number itself, the display role above its text.
    QCOMPARE(model.data(model.index(2, 1), Qt::EditRole).toDouble(), -2.25);

    m_query->fieldByName(QStringLiteral("NOME")).setDisplayLabel(QStringLiteral("Nome do item"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nome do item"));
    // Takes effect while the query is open: ID is column 0 again and NOME moves to column 1, where
    // the last check looks for it.
    m_query->fieldByName(QStringLiteral("ID")).setVisible(true);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("3"));

    // The function gets the field as well as the value, so the text can depend on the column.
    model.setDisplayText([](const Field &f, const QVariant &v) {
        return f.fieldName() + QLatin1Char(':') + Field::textOf(v);
    });
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("NOME:Um"));
}

void TestQueryModel::followsTheQuery()
{
    QueryModel model(m_query.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_query->open();
    QCOMPARE(model.rowCount(), 3);

    m_query->setSqlLine(0, QStringLiteral("select ID from ITEM where ID < 3 order by ID"));
    QCOMPARE(model.rowCount(), 0);   // changing the text closed the query
    m_query->open();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 1);

    // Closing the database closes its open queries, and the model empties with them.
    m_db->close();
    QCOMPARE(model.rowCount(), 0);
    // The model outlives its query here and must go on answering, with no rows or columns.
    m_query.reset();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

void TestQueryModel::currentRowFollowsSelectionBothWays()
{
    QueryModel model(m_query.get());
    // Declared after the model it refers to, so it is destroyed first.
    QItemSelectionModel selection(&model);
    model.trackSelection(&selection);
    m_query->open();
    QCOMPARE(selection.currentIndex().row(), 0);

    m_query->next();
    m_query->next();
    // Two steps from row 0; the selection moves along and the row is selected, not just current.
    QCOMPARE(selection.currentIndex().row(), 2);
    QVERIFY(selection.isRowSelected(2, QModelIndex()));

    // Now the other way: the row of the chosen cell becomes the query's current row, whichever
    // column was picked.
    selection.setCurrentIndex(model.index(1, 1), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(m_query->currentRow(), 1);
    QCOMPARE(m_query->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Dois"));
    QCOMPARE(model.currentRow(), 1);

    // Reopening starts again on the first row.
    m_query->close();
    QVERIFY(!selection.currentIndex().isValid());
    m_query->open();
    QCOMPARE(selection.currentIndex().row(), 0);
}

QTEST_GUILESS_MAIN(TestQueryModel)
#include "tst_querymodel.moc"
