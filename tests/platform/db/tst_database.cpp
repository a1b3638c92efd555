// The database component: aliases, parameter list, login of its own with the
// connect handler, attaching to a host session, closing.

#include "hostfixture.h"

#include "platform/app/exception.h"
#include "platform/db/database.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace karvo;

namespace {

// Opening the query is enough to log the component in if it is not connected yet, so callers also
// use this to trigger a login. The table name is pasted into the SQL text, so pass fixed names
// only.
int countRows(const QString &alias, const QString &table)
{
    Query q(alias);
    q.setSqlText(QStringLiteral("select count(*) N from ") + table);
    q.open();
    return int(q.fieldByName(QStringLiteral("N")).asInteger());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. Aliases are registered process-wide, so the tests keep their Database
// objects local: the alias Data_Base is free again when the next test, or the next row, starts.
class TestDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aliasIsFoundWithoutRegardToCase_data();
    void aliasIsFoundWithoutRegardToCase();
    void aliasRegistryFollowsLifetimeAndRename();
    void paramValue_data();
    void paramValue();
    void paramsCannotChangeWhileConnected();
    void ownLoginRunsAfterConnectOnce();
    void failingAfterConnectKeepsTheLogin();
    void loginRefusesMissingFile();
    void attachRunsInHostSessionWithoutAfterConnect();
    void closeAndDetachCloseQueriesButNotTheHost_data();
    void closeAndDetachCloseQueriesButNotTheHost();
    void invalidHandleIsRefused_data();
    void invalidHandleIsRefused();
    void vanishedHostSessionIsReported();
    void attachWhileConnectedIsRefused();
};

void TestDatabase::aliasIsFoundWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<bool>("found");
    QTest::newRow("as written") << "Data_Base" << true;
    QTest::newRow("lower case") << "data_base" << true;
    QTest::newRow("upper case") << "DATA_BASE" << true;
    QTest::newRow("other name") << "Data_Base2" << false;
    // Only case is ignored. The trailing blank is significant and makes this a different alias.
    QTest::newRow("with blank") << "Data_Base " << false;
    QTest::newRow("empty") << "" << false;
}

void TestDatabase::aliasIsFoundWithoutRegardToCase()
{
    QFETCH(QString, lookup);
    QFETCH(bool, found);
    Database db(QStringLiteral("Data_Base"));
    // Compares addresses, so the lookup has to return this very object and not merely one with an
    // equal alias.
    QCOMPARE(Database::byName(lookup), found ? &db : nullptr);
}

void TestDatabase::aliasRegistryFollowsLifetimeAndRename()
{
    {
        Database db(QStringLiteral("Data_Base"));
        // The alias differs only in case and therefore counts as taken. The constructor throws,
        // and the next line checks that the failed attempt has not displaced the first
        // registration.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Database(QStringLiteral("DATA_BASE")));
        QCOMPARE(Database::byName(QStringLiteral("data_base")), &db);

        // Renaming has to move the registry entry: the old alias stops resolving at once and the
        // new one resolves, again in any case.
        db.setDatabaseName(QStringLiteral("Other"));
        QCOMPARE(Database::byName(QStringLiteral("data_base")), nullptr);
        QCOMPARE(Database::byName(QStringLiteral("OTHER")), &db);
        // The old alias is free again.
        Database second(QStringLiteral("data_base"));
        QCOMPARE(Database::byName(QStringLiteral("Data_Base")), &second);
    }
    // Both objects are gone after the block, so neither alias may still lead to a dangling
    // pointer.
    QCOMPARE(Database::byName(QStringLiteral("Data_Base")), nullptr);
    QCOMPARE(Database::byName(QStringLiteral("Other")), nullptr);
}

void TestDatabase::paramValue_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("present");
    // LANGUAGE occurs twice with different case and values, so the rows can tell which line wins:
    // looking up "Language" gives 3 from the first line, not 1 from the third. "SERVER NAME=a=b"
    // is split at the first equals sign only, which leaves a=b as the value.
    const QStringList lines = {"LANGUAGE=3", "Default Company=2", "language=1",
                               "SERVER NAME=a=b", "EMPTY=", "NOEQUALS"};
    QTest::newRow("exact") << lines << "LANGUAGE" << "3" << true;
    QTest::newRow("first of two, any case") << lines << "Language" << "3" << true;
    QTest::newRow("name with blank") << lines << "DEFAULT COMPANY" << "2" << true;
    QTest::newRow("value with equals sign") << lines << "server name" << "a=b" << true;
    QTest::newRow("empty value") << lines << "EMPTY" << "" << true;
    // A line with no equals sign still counts as a present parameter, so the fallback is not used
    // for it.
    QTest::newRow("line without value") << lines << "NOEQUALS" << "" << true;
    QTest::newRow("missing") << lines << "PASSWORD" << "fallback" << false;
}

void TestDatabase::paramValue()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(bool, present);
    Database db;
    db.setParams(lines);
    // The fallback is returned only when no line carries the name; hasParam must agree with that,
    // as in the PASSWORD row.
    QCOMPARE(db.paramValue(name, QStringLiteral("fallback")), expected);
    QCOMPARE(db.hasParam(name), present);
}

void TestDatabase::paramsCannotChangeWhileConnected()
{
    HostFixture fixture;
    auto host = HostSession::open(fixture.path);
    Database db(QStringLiteral("Data_Base"));
    db.setParams({QStringLiteral("A=1")});
    // Attaching to a host session counts as being connected, so the parameter lock applies here
    // without any login of the component's own.
    db.attach(host->handle());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.setParams({QStringLiteral("B=2")}));
    // The refused call must leave the old list whole, not half replaced.
    QCOMPARE(db.params(), QStringList{QStringLiteral("A=1")});
    db.detach();
    db.setParams({QStringLiteral("B=2")});
    QCOMPARE(db.params(), QStringList{QStringLiteral("B=2")});
}

void TestDatabase::ownLoginRunsAfterConnectOnce()
{
    HostFixture fixture;
    Database db(QStringLiteral("Data_Base"));
    db.setParams(fixture.loginParams());
    int calls = 0;
    // The handler captures by reference, so calls and db have to outlive every login that can fire
    // it.
    db.setAfterConnect([&](Database &sender) {
        ++calls;
        QCOMPARE(&sender, &db);
        QVERIFY(sender.isConnected());
        // The handler's own statements run on the same component without a
        // second login.
        Query q(QStringLiteral("data_base"));
        q.setSqlText(QStringLiteral("insert into LOG_CONNECT values (1)"));
        q.execSql();
    });

    // No explicit open comes first: the query finds the component by alias and makes it log in,
    // which runs the handler before the count is taken.
    QCOMPARE(countRows(QStringLiteral("Data_Base"), QStringLiteral("ITEM")), 3);
    QCOMPARE(calls, 1);
    QVERIFY(db.isConnected());
    QVERIFY(!db.isAttached());
    // The single row was inserted by the handler, and counting it reuses the open connection, so
    // calls stays at 1.
    QCOMPARE(countRows(QStringLiteral("Data_Base"), QStringLiteral("LOG_CONNECT")), 1);
    QCOMPARE(calls, 1);

    // A closed component logs in again on the next query.
    db.close();
    QVERIFY(!db.isConnected());
    // Asking for the connection directly does not log in on demand as a query does; it throws
    // while the component is closed.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.connection());
    // The new login inserts its row before the count runs, so the result is 2: one row per login.
    QCOMPARE(countRows(QStringLiteral("Data_Base"), QStringLiteral("LOG_CONNECT")), 2);
    QCOMPARE(calls, 2);
}

void TestDatabase::failingAfterConnectKeepsTheLogin()
{
    HostFixture fixture;
    Database db(QStringLiteral("Data_Base"));
    db.setParams(fixture.loginParams());
    db.setAfterConnect([](Database &) { throw EDatabaseError(QStringLiteral("ORA-01979: missing or invalid password for role 'KARVO_USER'")); });

    Query q(QStringLiteral("Data_Base"));
    q.setSqlText(QStringLiteral("select ID from ITEM"));
    // The handler's exception has to travel out through the query's open unchanged in its message.
    // The query stays inactive, yet the login itself is kept.
    try {
        q.open();
        QFAIL("the handler's error did not reach the query");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.message().startsWith(QStringLiteral("ORA-01979")));
    }
    QVERIFY(!q.isActive());
    QVERIFY(db.isConnected());
    q.open();   // no second login, so no second failure
    QCOMPARE(q.recordCount(), 3);
}

void TestDatabase::loginRefusesMissingFile()
{
    HostFixture fixture;
    const QString missing = fixture.dir.filePath(QStringLiteral("nothing.db"));
    Database db(QStringLiteral("Data_Base"));
    db.setParams({QStringLiteral("SERVER NAME=") + missing, QStringLiteral("PASSWORD=secret")});
    try {
        db.open();
        QFAIL("login on a missing file succeeded");
    } catch (const EDatabaseError &e) {
        // The message names the file that was not found but must not leak the password from the
        // parameters.
        QVERIFY(e.message().contains(missing));
        QVERIFY(!e.message().contains(QStringLiteral("secret")));
    }
    QVERIFY(!db.isConnected());
    // SQLite normally creates a missing file on opening. This checks that a refused login leaves
    // no empty database behind.
    QVERIFY(!QFileInfo::exists(missing));

    Database noServer(QStringLiteral("Other"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, noServer.open());
}

void TestDatabase::attachRunsInHostSessionWithoutAfterConnect()
{
    HostFixture fixture;
    auto host = HostSession::open(fixture.path);
    // Session state of the host's connection: a temporary table only it sees.
    QSqlQuery(host->database()).exec(QStringLiteral("CREATE TEMP TABLE HOST_ONLY(X INTEGER)"));
    QSqlQuery(host->database()).exec(QStringLiteral("INSERT INTO HOST_ONLY VALUES (7)"));

    Database db(QStringLiteral("Data_Base"));
    db.setParams(fixture.loginParams());
    int calls = 0;
    db.setAfterConnect([&](Database &) { ++calls; });
    // Created before attach, since a spy records only the signals emitted after its construction.
    QSignalSpy connected(&db, &Database::connectedChanged);
    db.attach(host->handle());
    QVERIFY(db.isConnected());
    QVERIFY(db.isAttached());
    QCOMPARE(db.handle(), host->handle());
    QCOMPARE(connected.count(), 1);

    Query q(QStringLiteral("DATA_BASE"));
    // HOST_ONLY is a temporary table, visible to the connection that created it and no other.
    // Reading 7 from it proves that the query runs on the host's own connection and not on a
    // second one to the same file.
    q.setSqlText(QStringLiteral("select X from HOST_ONLY"));
    q.open();
    QCOMPARE(q.fieldByName(QStringLiteral("x")).asInteger(), 7);
    QCOMPARE(calls, 0);
}

void TestDatabase::closeAndDetachCloseQueriesButNotTheHost_data()
{
    QTest::addColumn<bool>("detach");
    QTest::newRow("close") << false;
    QTest::newRow("detach") << true;
}

void TestDatabase::closeAndDetachCloseQueriesButNotTheHost()
{
    QFETCH(bool, detach);
    HostFixture fixture;
    auto host = HostSession::open(fixture.path);
    Database db(QStringLiteral("Data_Base"));
    db.attach(host->handle());

    // The query idle is never opened, so queries() reports 2 and not 3: it lists the open queries,
    // not every query that names the alias.
    Query a(QStringLiteral("Data_Base")), b(QStringLiteral("data_base")), idle(QStringLiteral("Data_Base"));
    a.setSqlText(QStringLiteral("select ID from ITEM"));
    b.setSqlText(QStringLiteral("select NOME from ITEM"));
    idle.setSqlText(QStringLiteral("select DATA from ITEM"));
    a.open();
    b.open();
    QCOMPARE(db.queries().size(), 2);

    // Both ways of ending the connection must give the same result on an attached component, so
    // the checks below are shared.
    detach ? db.detach() : db.close();
    QVERIFY(!a.isActive());
    QVERIFY(!b.isActive());
    QVERIFY(db.queries().isEmpty());
    QVERIFY(!db.isConnected());
    QCOMPARE(db.handle(), quintptr(0));

    // The host's connection is still open and usable.
    QVERIFY(host->database().isOpen());
    QSqlQuery check(host->database());
    QVERIFY(check.exec(QStringLiteral("select count(*) from ITEM")));
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toInt(), 3);

    // The component can be attached again; the queries open again.
    db.attach(host->handle());
    a.open();
    QCOMPARE(a.recordCount(), 3);
}

void TestDatabase::invalidHandleIsRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("zero") << 0;
    QTest::newRow("made-up value") << 1;
    QTest::newRow("session already freed") << 2;
    QTest::newRow("session with a closed connection") << 3;
}

void TestDatabase::invalidHandleIsRefused()
{
    QFETCH(int, kind);
    HostFixture fixture;
    quintptr handle = 0;
    std::unique_ptr<HostSession> keep;
    switch (kind) {
    case 1:
        handle = quintptr(0x12345678);
        break;
    case 2:
        // The returned owner is a temporary that dies at the end of this statement, so the handle
        // refers to a session that no longer exists.
        handle = HostSession::open(fixture.path)->handle();
        break;
    case 3: {
        const QString name = QStringLiteral("closed-host");
        // The connection is registered but never opened, so the session exists and its handle is
        // genuine, but there is nothing usable behind it.
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        keep = std::make_unique<HostSession>(name);
        handle = keep->handle();
        break;
    }
    default:
        break;
    }
    Database db(QStringLiteral("Data_Base"));
    try {
        db.attach(handle);
        QFAIL("an invalid handle was accepted");
    } catch (const EDatabaseError &e) {
        // The four kinds give the same message, so a caller cannot tell them apart by its text.
        QCOMPARE(e.message(), QStringLiteral("Invalid database handle"));
    }
    QVERIFY(!db.isConnected());
    // The session must let go of the connection before its name is removed from Qt's registry.
    keep.reset();
    if (kind == 3)
        QSqlDatabase::removeDatabase(QStringLiteral("closed-host"));
}

void TestDatabase::vanishedHostSessionIsReported()
{
    HostFixture fixture;
    auto host = HostSession::open(fixture.path);
    Database db(QStringLiteral("Data_Base"));
    db.attach(host->handle());
    // Frees the session while the component is still attached. The component holds only a handle,
    // so the loss shows up when a query is opened, as an exception and not as access to freed
    // memory.
    host.reset();

    Query q(QStringLiteral("Data_Base"));
    q.setSqlText(QStringLiteral("select ID from ITEM"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.open());
    QVERIFY(!q.isActive());
}

void TestDatabase::attachWhileConnectedIsRefused()
{
    HostFixture fixture;
    auto host = HostSession::open(fixture.path);
    auto other = HostSession::open(fixture.path);
    Database db(QStringLiteral("Data_Base"));
    db.attach(host->handle());
    // The second handle is valid in itself; it is refused because the component is already
    // attached. The first attachment stays in force, so switching hosts takes a detach first.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.attach(other->handle()));
    QCOMPARE(db.handle(), host->handle());
}

// Runs the tests with a core application object and no GUI. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
