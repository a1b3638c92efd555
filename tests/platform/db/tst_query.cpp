// Queries: statement lines and parameters, running through the engine, rows
// and fields read from memory.

#include "hostfixture.h"

#include "platform/app/exception.h"
#include "platform/app/runclock.h"
#include "platform/db/database.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <ctime>
#include <memory>

using namespace karvo;

// Runs Query through the engine on a Database attached to the session that a HostFixture backs.
// QtTest calls init before and cleanup after each test function and each data row, so the four
// objects are rebuilt every time. The tests rely on that: one of them deletes rows, while others
// expect ITEM to hold exactly IDs 1, 2 and 3. Functions ending in _data fill the table that the
// function of the same name then reads row by row with QFETCH.
class TestQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void parameterNames_data();
    void parameterNames();
    void unknownParameterIsRefused();
    void parameterValuesSurviveTextChanges();
    void anyStatementChangeClosesTheQuery_data();
    void anyStatementChangeClosesTheQuery();
    void setSqlTextSplitsLines();
    void navigation();
    void emptyResult();
    void fieldTypesAndValues();
    void fieldConversions_data();
    void fieldConversions();
    void parametersBindTheirTypes_data();
    void parametersBindTheirTypes();
    void execSqlInsertAndDelete();
    void datesInDaylightSavingGap();
    void errorsReachTheCaller();
    void afterOpenRunsAndMayHideFields();
    void runClockHearsEachStatement();

private:
    // The reference stays good while more queries are added, because the vector may move its
    // pointers but not the Query objects they own. It ends with cleanup.
    Query &newQuery(const QString &text);

    // Declared in the order of dependence, so that even without cleanup the members are destroyed
    // from the queries back to the fixture.
    std::unique_ptr<HostFixture> m_fixture;
    std::unique_ptr<HostSession> m_host;
    std::unique_ptr<Database> m_db;
    std::vector<std::unique_ptr<Query>> m_queries;
};

void TestQuery::init()
{
    m_fixture = std::make_unique<HostFixture>();
    m_host = HostSession::open(m_fixture->path);
    // The name is the only link between the two sides: newQuery gives each Query the same alias,
    // and opening under a name no database carries fails.
    m_db = std::make_unique<Database>(QStringLiteral("Data_Base"));
    // The handle still belongs to m_host, so the session has to outlive the database.
    m_db->attach(m_host->handle());
}

void TestQuery::cleanup()
{
    // The reverse of init: queries go before the database they run on, the database before the
    // session whose handle it uses, and the fixture last, once nothing has its path open.
    m_queries.clear();
    m_db.reset();
    m_host.reset();
    m_fixture.reset();
}

Query &TestQuery::newQuery(const QString &text)
{
    m_queries.push_back(std::make_unique<Query>(QStringLiteral("Data_Base")));
    m_queries.back()->setSqlText(text);
    return *m_queries.back();
}

// The expected names are in upper case, one for each distinct name, in the order in which the text
// first uses them.
void TestQuery::parameterNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one name twice is one value")
        << "select * from ITEM where ID = :id or ID + 1 = :ID" << QStringList{"ID"};
    // B is used twice but listed once, at its first place, so the list is B, A and not sorted.
    QTest::newRow("order of first use")
        << "select * from ITEM where NOME = :b and ID = :a and VALOR = :b" << QStringList{"B", "A"};
    QTest::newRow("number as a name") << "select ID from ITEM where ID = :1" << QStringList{"1"};
    QTest::newRow("string literal") << "select ':x' from ITEM where ID = :y" << QStringList{"Y"};
    // The line comment hides :d only up to the line break; the scan has to resume there, or :e
    // would be lost.
    QTest::newRow("comments")
        << "select ID /* :c */ from ITEM -- :d\nwhere ID = :e" << QStringList{"E"};
    QTest::newRow("none") << "select ID from ITEM" << QStringList{};
}

void TestQuery::parameterNames()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    Query &q = newQuery(text);
    QCOMPARE(q.paramNames(), names);
    QCOMPARE(q.paramCount(), names.size());
}

void TestQuery::unknownParameterIsRefused()
{
    Query &q = newQuery(QStringLiteral("select ID from ITEM where ID = :ID /* :HIDDEN */"));
    // Compares addresses, so both spellings must lead to the same parameter object and not just to
    // equal ones.
    QCOMPARE(&q.paramByName(QStringLiteral(":id")), &q.paramByName(QStringLiteral("ID")));
    try {
        q.paramByName(QStringLiteral("Hidden"));
        QFAIL("a parameter inside a comment was found");
    } catch (const EDatabaseError &e) {
        // The message repeats the spelling the caller passed, not the upper-case form used for the
        // names.
        QCOMPARE(e.message(), QStringLiteral("Parameter 'Hidden' not found"));
    }
    // findParam is the lookup for callers that can do without the parameter: it gives null where
    // paramByName throws.
    QCOMPARE(q.findParam(QStringLiteral("other")), nullptr);
}

void TestQuery::parameterValuesSurviveTextChanges()
{
    Query &q = newQuery(QStringLiteral("select ID from ITEM where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setAsInteger(2);
    // Adding a line brings in a second parameter after the first already has its value. The open
    // below finds row 2 only if ID still holds 2 next to the new NOME.
    q.addSqlLine(QStringLiteral("and NOME = :NOME"));
    q.paramByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Dois"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldByName(QStringLiteral("ID")).asInteger(), 2);

    // Replacing the whole statement drops NOME, which the new text no longer uses, but ID appears
    // in both texts and keeps its 2.
    q.setSql({QStringLiteral("select ID from ITEM where ID = :ID")});
    QCOMPARE(q.paramNames(), QStringList{QStringLiteral("ID")});
    QCOMPARE(q.paramByName(QStringLiteral("ID")).value().toInt(), 2);
}

void TestQuery::anyStatementChangeClosesTheQuery_data()
{
    // The numbers select the cases of the switch in the test. A number without a case would change
    // nothing, and the test would fail because the query is still active.
    QTest::addColumn<int>("change");
    QTest::newRow("setSqlLine") << 0;
    QTest::newRow("setSqlLine, same text") << 1;
    QTest::newRow("insertSqlLine") << 2;
    QTest::newRow("removeSqlLine") << 3;
    QTest::newRow("addSqlLine") << 4;
    QTest::newRow("clearSql") << 5;
    QTest::newRow("setSql") << 6;
    QTest::newRow("setSqlText") << 7;
}

void TestQuery::anyStatementChangeClosesTheQuery()
{
    QFETCH(int, change);
    // Three lines, so index 2 is the comment line, which the cases below replace, push down or
    // remove.
    Query &q = newQuery(QStringLiteral("select ID\nfrom ITEM\n/*FILTRO*/"));
    q.open();
    QVERIFY(q.isActive());
    // Attached after the open, so it counts only what the change itself causes.
    QSignalSpy closed(&q, &Query::closed);
    switch (change) {
    case 0: q.setSqlLine(2, QStringLiteral("where ID > 1")); break;
    // Writing back identical text counts as a change too: the setter is expected to close without
    // comparing.
    case 1: q.setSqlLine(0, q.sqlLine(0)); break;
    case 2: q.insertSqlLine(2, QStringLiteral("where ID > 1")); break;
    case 3: q.removeSqlLine(2); break;
    case 4: q.addSqlLine(QStringLiteral("order by ID")); break;
    case 5: q.clearSql(); break;
    case 6: q.setSql({QStringLiteral("select NOME from ITEM")}); break;
    case 7: q.setSqlText(QStringLiteral("select NOME from ITEM")); break;
    }
    QVERIFY(!q.isActive());
    // Exactly one signal, also for the calls that replace the whole statement.
    QCOMPARE(closed.count(), 1);
    // A database lists its open queries, and closing takes this one off the list.
    QCOMPARE(m_db->queries().size(), 0);
    // A closed query refuses to give a count; returning 0 would look like an empty result.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.recordCount());
}

void TestQuery::setSqlTextSplitsLines()
{
    // Both kinds of line break split the text, and the one at the end does not add an empty fourth
    // line.
    Query &q = newQuery(QStringLiteral("a\r\nb\nc\r\n"));
    QCOMPARE(q.sql(), (QStringList{"a", "b", "c"}));
    QCOMPARE(q.sqlText(), QStringLiteral("a\nb\nc"));
    // With three lines, index 3 is one past the end: setSqlLine refuses it, while insertSqlLine
    // accepts it and appends.
    QVERIFY_THROWS_EXCEPTION(Exception, q.setSqlLine(3, QStringLiteral("d")));
    q.insertSqlLine(3, QStringLiteral("d"));
    QCOMPARE(q.sqlLine(3), QStringLiteral("d"));
}

void TestQuery::navigation()
{
    Query &q = newQuery(QStringLiteral("select ID from ITEM order by ID"));
    q.open();
    QCOMPARE(q.recordCount(), 3);
    QVERIFY(!q.isEmpty());
    QVERIFY(q.bof());
    // recNo counts from 1 and currentRow from 0, so the last of three rows is recNo 3 but
    // currentRow 2.
    QCOMPARE(q.recNo(), 1);

    QList<qint64> seen;
    for (q.first(); !q.eof(); q.next())
        seen << q.fieldByName(QStringLiteral("ID")).asInteger();
    QCOMPARE(seen, (QList<qint64>{1, 2, 3}));
    // Past the end the last row stays current.
    QCOMPARE(q.recNo(), 3);
    QCOMPARE(q.field(0).asInteger(), 3);

    // Steps back from the last row and not from a place behind it: after the loop the current row
    // is 3, so prior lands on 2 and clears eof.
    q.prior();
    QCOMPARE(q.field(0).asInteger(), 2);
    QVERIFY(!q.eof());
    q.last();
    // last sets eof at once, whereas a loop with next reaches the last row first and sees eof only
    // after one more step.
    QVERIFY(q.eof());
    QCOMPARE(q.currentRow(), 2);
    q.setRecNo(1);
    QCOMPARE(q.field(0).asInteger(), 1);
    // Already on the first row, so the position stays and only bof is set.
    q.prior();
    QVERIFY(q.bof());
    QCOMPARE(q.recNo(), 1);
    // Valid rows are 0 to 2.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.setCurrentRow(3));

    // Opening an open query changes nothing.
    q.next();
    // A second run of the statement would have gone back to the first row; recNo 2 shows that it
    // did not happen.
    q.open();
    QCOMPARE(q.recNo(), 2);
}

void TestQuery::emptyResult()
{
    Query &q = newQuery(QStringLiteral("select ID, NOME from ITEM where ID = 99"));
    q.open();
    // Without rows both ends are true at once and recNo is 0, a value no real row has.
    QVERIFY(q.isEmpty());
    QCOMPARE(q.recordCount(), 0);
    QVERIFY(q.bof());
    QVERIFY(q.eof());
    QCOMPARE(q.recNo(), 0);
    // The columns are known even when no row came back, so fields can be looked up; they read as
    // null.
    QCOMPARE(q.fieldNames(), (QStringList{"ID", "NOME"}));
    QVERIFY(q.fieldByName(QStringLiteral("NOME")).isNull());
    QCOMPARE(q.fieldByName(QStringLiteral("NOME")).asString(), QString());
    q.next();
    QVERIFY(q.eof());
}

void TestQuery::fieldTypesAndValues()
{
    // The order matters: the checks below walk rows 1, 2 and 3 by position.
    Query &q = newQuery(QStringLiteral("select ID, NOME, VALOR, DATA from ITEM order by ID"));
    q.open();
    QCOMPARE(q.fieldCount(), 4);
    QCOMPARE(q.field(0).dataType(), FieldType::Integer);
    QCOMPARE(q.field(1).dataType(), FieldType::String);
    QCOMPARE(q.field(2).dataType(), FieldType::Float);
    QCOMPARE(q.field(3).dataType(), FieldType::DateTime);

    // Field names are found in any case, as parameter names are.
    QCOMPARE(q.fieldByName(QStringLiteral("data")).asDateTime(),
             QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
    QCOMPARE(q.fieldByName(QStringLiteral("Valor")).asFloat(), 10.5);
    QCOMPARE(q.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Um"));
    q.next();
    QCOMPARE(q.fieldByName(QStringLiteral("DATA")).asVariant(),
             QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10))));
    QCOMPARE(q.fieldByName(QStringLiteral("DATA")).asString(), QStringLiteral("2024-02-29 13:45:10"));
    // Row 2 has no VALOR and row 3 no DATA, so null is seen in a number and in a date.
    QVERIFY(q.fieldByName(QStringLiteral("VALOR")).isNull());
    q.next();
    QVERIFY(q.fieldByName(QStringLiteral("DATA")).isNull());
    // A null date becomes an invalid QDateTime, so callers can tell it from a real one.
    QVERIFY(!q.fieldByName(QStringLiteral("DATA")).asDateTime().isValid());
    QCOMPARE(q.fieldByName(QStringLiteral("VALOR")).asFloat(), -2.25);

    try {
        q.fieldByName(QStringLiteral("MISSING"));
        QFAIL("an unknown field was found");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("Field 'MISSING' not found"));
    }
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.field(4));
    q.close();
    // The fields go with the result: after close even a name that was there is refused.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.fieldByName(QStringLiteral("ID")));
}

void TestQuery::fieldConversions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<qint64>("integer");
    QTest::newRow("integer") << "42" << "42" << 42.0 << qint64(42);
    QTest::newRow("float") << "2.25" << "2.25" << 2.25 << qint64(2);
    // asString keeps the blanks, while the number conversions ignore them.
    QTest::newRow("numeric text") << "' 17 '" << " 17 " << 17.0 << qint64(17);
    // Rules out cutting off the fraction, which would give 0. Together with 2.25 becoming 2, it
    // also rules out rounding away from zero.
    QTest::newRow("negative float") << "-0.75" << "-0.75" << -0.75 << qint64(-1);
}

void TestQuery::fieldConversions()
{
    QFETCH(QString, expression);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(qint64, integer);
    // The condition keeps it to one row, so the expression is read once.
    Query &q = newQuery(QStringLiteral("select ") + expression + QStringLiteral(" V from ITEM where ID = 1"));
    q.open();
    Field &f = q.fieldByName(QStringLiteral("V"));
    QCOMPARE(f.asString(), text);
    QCOMPARE(f.asFloat(), number);
    QCOMPARE(f.asInteger(), integer);

    // Changing the text closes the query, so the field is looked up again from here on and f is
    // not used any more.
    q.setSqlText(QStringLiteral("select 'abc' V from ITEM where ID = 1"));
    q.open();
    // Text that is no number or date must throw; a quiet 0 would pass for a value.
    QVERIFY_THROWS_EXCEPTION(Exception, q.fieldByName(QStringLiteral("V")).asInteger());
    QVERIFY_THROWS_EXCEPTION(Exception, q.fieldByName(QStringLiteral("V")).asFloat());
    QVERIFY_THROWS_EXCEPTION(Exception, q.fieldByName(QStringLiteral("V")).asDateTime());
}

void TestQuery::parametersBindTheirTypes_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("integer") << "ID = :P" << QVariant(2) << QList<qint64>{2};
    // VALOR is 10.5, null and -2.25. Only -2.25 is below 0.5, and a comparison with null is not
    // true, so row 2 stays out.
    QTest::newRow("float") << "VALOR < :P" << QVariant(0.5) << QList<qint64>{3};
    QTest::newRow("text") << "NOME = :P" << QVariant(QStringLiteral("Tres")) << QList<qint64>{3};
    // Bound as a value, the quotes are part of the name looked for and no row matches. Pasted into
    // the statement, the same text would make the condition true for every row.
    QTest::newRow("text with a quote") << "NOME = :P" << QVariant(QStringLiteral("Um' or '1'='1")) << QList<qint64>{};
    QTest::newRow("date") << "DATA = :P" << QVariant(QDate(2024, 1, 31)) << QList<qint64>{1};
    QTest::newRow("date-time") << "DATA = :P"
                               << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10))) << QList<qint64>{2};
    // In SQL nothing equals null, so not even row 3, whose DATA is null, comes back.
    QTest::newRow("null") << "DATA = :P" << QVariant() << QList<qint64>{};
    // With P = 1 the condition reads ID = 1 or ID = 2, so one value has to reach both places.
    QTest::newRow("one value, two uses") << "ID = :P or ID = :P + 1" << QVariant(1) << QList<qint64>{1, 2};
}

void TestQuery::parametersBindTheirTypes()
{
    QFETCH(QString, condition);
    QFETCH(QVariant, value);
    QFETCH(QList<qint64>, ids);
    Query &q = newQuery(QStringLiteral("select ID from ITEM where ") + condition + QStringLiteral(" order by ID"));
    q.paramByName(QStringLiteral("P")).setValue(value);
    q.open();
    QList<qint64> seen;
    for (q.first(); !q.eof(); q.next())
        seen << q.field(0).asInteger();
    QCOMPARE(seen, ids);
}

void TestQuery::execSqlInsertAndDelete()
{
    Query &ins = newQuery(QStringLiteral("insert into ITEM (ID, NOME, VALOR, DATA) values (:ID, :NOME, :VALOR, :DATA)"));
    ins.paramByName(QStringLiteral("ID")).setAsInteger(4);
    ins.paramByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Quatro"));
    ins.paramByName(QStringLiteral("VALOR")).setAsFloat(1.25);
    ins.paramByName(QStringLiteral("DATA")).setAsDate(QDate(2023, 12, 1));
    // execSql returns the number of rows changed and leaves no result open, hence the inactive
    // query.
    QCOMPARE(ins.execSql(), 1);
    QVERIFY(!ins.isActive());

    Query &check = newQuery(QStringLiteral("select NOME, VALOR, DATA from ITEM where ID = 4"));
    check.open();
    QCOMPARE(check.recordCount(), 1);
    QCOMPARE(check.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Quatro"));
    QCOMPARE(check.fieldByName(QStringLiteral("VALOR")).asFloat(), 1.25);
    QCOMPARE(check.fieldByName(QStringLiteral("DATA")).asDateTime(), QDate(2023, 12, 1).startOfDay());

    Query &del = newQuery(QStringLiteral("delete from ITEM where ID >= :ID"));
    del.paramByName(QStringLiteral("ID")).setAsInteger(3);
    // Two rows: ID 3 from the fixture and the ID 4 inserted above.
    QCOMPARE(del.execSql(), 2);
    // Open does nothing on an open query, so without the close the row read before the delete
    // would still be there.
    check.close();
    check.open();
    QVERIFY(check.isEmpty());
}

void TestQuery::datesInDaylightSavingGap()
{
    // Brazil's daylight saving used to start at midnight: 2018-11-04 00:00 does
    // not exist in local time there, yet it is a fiscal date like any other.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    // Makes the C library take up the changed variable.
    tzset();
    // A guard, because a failing QCOMPARE or the QSKIP returns from the middle of the function,
    // and the zone would otherwise stay in force for later tests.
    auto restore = qScopeGuard([&] {
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    });
    if (QDateTime(QDate(2018, 11, 4), QTime(0, 0)).isValid())
        QSKIP("the time zone database has no gap at that midnight here");

    Query &ins = newQuery(QStringLiteral("insert into ITEM (ID, DATA) values (5, :D)"));
    ins.paramByName(QStringLiteral("D")).setAsDate(QDate(2018, 11, 4));
    ins.execSql();

    Query &q = newQuery(QStringLiteral("select DATA from ITEM where DATA = :D"));
    // Past the skip above, this QDateTime is known to be invalid, yet it still carries its date
    // and time. Binding it as null would match no row, so the one record found proves that the
    // fields were used.
    q.paramByName(QStringLiteral("D")).setAsDateTime(QDateTime(QDate(2018, 11, 4), QTime(0, 0)));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.field(0).dataType(), FieldType::DateTime);
    const QDateTime value = q.field(0).asDateTime();
    // The value read back must be valid and still show midnight, so it cannot be built as plain
    // local time in this zone.
    QVERIFY(value.isValid());
    QCOMPARE(value.date(), QDate(2018, 11, 4));
    QCOMPARE(value.time(), QTime(0, 0));
    QCOMPARE(q.field(0).asString(), QStringLiteral("2018-11-04 00:00:00"));
}

void TestQuery::errorsReachTheCaller()
{
    Query &bad = newQuery(QStringLiteral("select * from NO_SUCH_TABLE"));
    try {
        bad.open();
        QFAIL("a missing table did not fail");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("ORA-")), qPrintable(e.message()));
    }
    // A failed open leaves nothing behind: the query is inactive and the database does not list
    // it.
    QVERIFY(!bad.isActive());
    QVERIFY(m_db->queries().isEmpty());

    // A failure on a later row must not pass for the end of the rows.
    Query &late = newQuery(QStringLiteral("select TO_NUMBER(DECODE(ID, 1, '5', NOME)) N from ITEM"));
    try {
        late.open();
        QFAIL("a row that cannot be read ended the result quietly");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("ORA-")), qPrintable(e.message()));
    }
    QVERIFY(!late.isActive());

    // Built directly, since newQuery always uses the alias that init attached.
    Query lost(QStringLiteral("No_Such_Alias"));
    lost.setSqlText(QStringLiteral("select ID from ITEM"));
    try {
        lost.open();
        QFAIL("an unknown alias did not fail");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.message().contains(QStringLiteral("No_Such_Alias")));
    }

    Query &empty = newQuery(QString());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, empty.open());
}

void TestQuery::afterOpenRunsAndMayHideFields()
{
    Query &q = newQuery(QStringLiteral("select ROWID, ID, NOME from ITEM"));
    int calls = 0;
    // The handler receives the query already open, so it can count and change the fields.
    q.setAfterOpen([&](Query &sender) {
        ++calls;
        for (int i = 0; i < sender.fieldCount(); ++i) {
            if (sender.field(i).fieldName().toUpper() == QLatin1String("ROWID"))
                sender.field(i).setVisible(false);
        }
    });
    q.open();
    QCOMPARE(calls, 1);
    // Hiding affects display only; the field can still be found by name.
    QVERIFY(!q.fieldByName(QStringLiteral("rowid")).isVisible());
    QVERIFY(q.fieldByName(QStringLiteral("ID")).isVisible());

    // A failing handler reaches the caller; the query stays open.
    q.close();
    q.setAfterOpen([](Query &) { throw Exception(QStringLiteral("handler failed")); });
    QVERIFY_THROWS_EXCEPTION(Exception, q.open());
    QVERIFY(q.isActive());
    QCOMPARE(q.recordCount(), 3);
}

void TestQuery::runClockHearsEachStatement()
{
    Query &items = newQuery(QStringLiteral("select ID, NOME from ITEM order by ID"));
    items.setObjectName(QStringLiteral("Q_Items"));
    Query &one = newQuery(QStringLiteral("select ID from ITEM where ID = :ID"));
    one.setObjectName(QStringLiteral("Q_One"));
    // Set once; the value serves every later opening of this query.
    one.paramByName(QStringLiteral("ID")).setAsInteger(2);
    Query &bad = newQuery(QStringLiteral("select * from NO_SUCH_TABLE"));
    bad.setObjectName(QStringLiteral("Q_Bad"));
    // What the handler after an open runs is not the statement's time: a query
    // it opens is a phase of its own.
    items.setAfterOpen([&one](Query &) { one.open(); });

    RunClock clock;
    items.open();   // before the clock: not heard
    // The first opening also opened Q_One through the handler. Both are closed here, because an
    // open Q_One would make the handler's call do nothing and its entry would be missing below.
    items.close();
    one.close();
    clock.install();
    items.open();
    items.open();   // open already: no statement runs
    // A statement that fails is still recorded, with -1 in place of a row count.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, bad.open());
    QObject report;
    report.setObjectName(QStringLiteral("RB_Report"));
    {
        // A query opened while pages are produced counts in its own time only.
        RunPhase pages(RunClock::Phase::Pages, &report);
        // Closed first so that the next line really runs a statement, this time inside the pages
        // phase and so at depth 1.
        one.close();
        one.open();
    }
    clock.uninstall();
    one.close();
    one.open();   // after the clock: not heard

    struct Heard {
        RunClock::Phase phase;
        QString name;
        qint64 count;
        int depth;
    };
    // In order of start. Q_One comes second at depth 0, as the time of Q_Items has ended before
    // its handler runs; the last one lies within the pages phase. Pages have no rows to count,
    // hence -1.
    const std::vector<Heard> expected = {
        {RunClock::Phase::Query, "Q_Items", 3, 0}, {RunClock::Phase::Query, "Q_One", 1, 0},
        {RunClock::Phase::Query, "Q_Bad", -1, 0},  {RunClock::Phase::Pages, "RB_Report", -1, 0},
        {RunClock::Phase::Query, "Q_One", 1, 1},
    };
    const std::vector<RunClock::Entry> &entries = clock.entries();
    // Also protects the loop, which uses the same index for both lists.
    QCOMPARE(entries.size(), expected.size());
    qint64 topLevel = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const RunClock::Entry &e = entries[i];
        const QByteArray where = QByteArray::number(qulonglong(i)) + ' ' + e.name.toUtf8();
        QVERIFY2(e.phase == expected[i].phase, where.constData());
        QCOMPARE(e.name, expected[i].name);
        QCOMPARE(e.count, expected[i].count);
        QCOMPARE(e.depth, expected[i].depth);
        QVERIFY2(e.ended && e.elapsedNs > 0, where.constData());
        // Only the outermost entries are added up; the time of a nested one is already part of the
        // entry around it.
        if (e.depth == 0)
            topLevel += e.elapsedNs;
        if (i > 0)
            QVERIFY2(e.startNs >= entries[i - 1].startNs, where.constData());
    }
    const RunClock::Entry &pages = entries[3], &inner = entries[4];
    // Own time leaves out what ran inside: if pages took 10 ms and the inner query 4, pages own 6.
    QCOMPARE(pages.ownNs, pages.elapsedNs - inner.elapsedNs);
    QCOMPARE(inner.ownNs, inner.elapsedNs);
    QCOMPARE(clock.ownNs(RunClock::Phase::Pages), pages.ownNs);
    // The inner query counts here and not under Pages, so the phase totals overlap nowhere.
    QCOMPARE(clock.ownNs(RunClock::Phase::Query),
             entries[0].ownNs + entries[1].ownNs + entries[2].ownNs + inner.ownNs);
    // The rest is wall time outside any entry: with 100 ms on the wall and 70 in top-level
    // entries, 30 remain.
    QCOMPARE(clock.restNs(), clock.wallNs() - topLevel);
    QVERIFY(clock.restNs() >= 0);
    QVERIFY(RunClock::current() == nullptr);
}

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
