// Connections, transactions and statements against real embedded databases.
#include "engine/Error.h"
#include "engine/Runtime.h"
#include "engine/SampleDatabase.h"
#include "engine/Session.h"
#include "engine/Statement.h"
#include "engine/StatementLog.h"
#include "engine/Transaction.h"
#include "support/TestMain.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <functional>

using engine::Database;
using engine::Error;
using engine::ErrorCategory;
using engine::Statement;
using testsupport::exec;
using testsupport::scalar;
using testsupport::TestDatabase;

class TestDatabaseOps : public QObject {
    Q_OBJECT
private slots:
    void dialectOneTextsRun();
    void procedureBodyWithColonsAndEmptyStringCompiles();
    void parametersBindByNameWithoutCase();
    void missingParameterValueIsRefused();
    void failedCommitRaisesAndDatabaseGoesOn();
    void failedStatementThenRollbackLeavesNothing();
    void rowsOpenedInTransactionSurviveCommit();
    void closedStatementDoesNotBlockDrop();
    void dropOfTableInUseFailsAtCommit();
    void autocommitOutsideTransaction();
    void noAutocommitKeepsWorkUntilCommit();
    void keyViolationCategory();
    void noPermissionCategory();
    void grantRefusalsAreNoPermission_data();
    void grantRefusalsAreNoPermission();
    void statementLogRecordsServerTexts();
    void preparedStatementRunsAgainWithNewValues();
    void openEachHandsOnEveryRowHoldingFew();
    void failuresAroundRepeatedStatementsLeaveTheConnectionUsable();
    void cancelFromAnotherThread();
    void aliasConnectionOverridesUser();
    void unknownAliasIsAConfigurationError();
    void workOnAClosedConnectionNamesTheAlias_data();
    void workOnAClosedConnectionNamesTheAlias();
    void sampleAliasCreatesSampleDatabase();
};

void TestDatabaseOps::dialectOneTextsRun()
{
    TestDatabase t;
    auto db = t.connect();
    // Double quotes are string literals in dialect 1, so "RDB$DATABASE" is compared as text.
    QCOMPARE(scalar(*db, "select count(*) from rdb$relations where rdb$relation_name = \"RDB$DATABASE\"").toInt(), 1);
    QCOMPARE(scalar(*db, "select mon$sql_dialect from mon$database").toInt(), 1);
}

void TestDatabaseOps::procedureBodyWithColonsAndEmptyStringCompiles()
{
    TestDatabase t;
    auto db = t.connect();
    Statement s(db.get());
    // Parameter parsing on: `::` must reach the server as one colon.
    s.setSql(QStringList{"create procedure P1 returns (N integer, S varchar(10)) as",
                         "begin",
                         "  select count(*) from rdb$relations where rdb$relation_name = \"RDB$DATABASE\" into ::N;",
                         "  S = \"\";",
                         "  suspend;",
                         "end"});
    s.execute();
    s.setSql("select N, S from P1");
    s.open();
    QCOMPARE(s.rows().rowCount(), 1);
    QCOMPARE(s.rows().value(0, 0).toInt(), 1);
    QCOMPARE(s.rows().value(0, 1), QVariant(QString("")));
}

void TestDatabaseOps::parametersBindByNameWithoutCase()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (ID integer not null primary key, NAME varchar(20), AMOUNT numeric(9,2), D date)");
    Statement ins(db.get());
    // The SQL spells the names in mixed case, and setParam finds each one whatever case it is
    // given.
    ins.setSql("insert into T values (:ID, :Name, :amount, :D)");
    ins.setParam("id", 7);
    ins.setParam("NAME", "seven");
    ins.setParam("Amount", 12.34);
    ins.setParam("d", QDate(2024, 2, 29));
    ins.execute();
    QCOMPARE(ins.rowsAffected(), 1);
    // Text for a number column is converted by the server.
    ins.setParam("id", "8");
    ins.setParam("amount", "0.5");
    ins.execute();

    Statement sel(db.get());
    sel.setSql("select NAME, AMOUNT, D from T where ID = :id and NAME = :id2");
    // Names come back as written in the SQL, and "id" is not confused with its longer neighbour
    // "id2".
    QCOMPARE(sel.paramNames(), (QStringList{"id", "id2"}));
    sel.setParam("ID", 7);
    sel.setParam("ID2", "seven");
    sel.open();
    QCOMPARE(sel.rows().rowCount(), 1);
    QCOMPARE(sel.rows().value(0, 1).toDouble(), 12.34);
    QCOMPARE(sel.rows().value(0, 2).toDateTime().date(), QDate(2024, 2, 29));
    QCOMPARE(scalar(*db, "select AMOUNT from T where ID = 8").toDouble(), 0.5);
}

void TestDatabaseOps::missingParameterValueIsRefused()
{
    TestDatabase t;
    auto db = t.connect();
    Statement s(db.get());
    s.setSql("select * from rdb$database where 1 = :one");
    try {
        s.open();
        QFAIL("no error for a parameter without value");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QString("No value for parameter 'one'"));
    }
    // A refused open leaves the statement closed.
    QVERIFY(!s.isOpen());
}

void TestDatabaseOps::failedCommitRaisesAndDatabaseGoesOn()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (A integer)");
    exec(*db, "insert into T values (1)");
    exec(*db, "insert into T values (1)");

    // The server builds the index only at commit, so the duplicates are
    // found there.
    db->startTransaction();
    exec(*db, "create unique index T_A on T (A)");
    try {
        db->commit();
        QFAIL("commit succeeded over duplicate keys");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains("T_A"), qPrintable(e.message()));
        QCOMPARE(e.category(), ErrorCategory::KeyViolation);
    }
    // A failed commit ends the transaction, so the later rollback has nothing to undo.
    QVERIFY(!db->inTransaction());
    db->rollback(); // what a caller's error path does: harmless now
    db->startTransaction();
    // Both rows are still there and T_A is absent, so the failed commit undid the index creation
    // and nothing else.
    QCOMPARE(scalar(*db, "select count(*) from T").toInt(), 2);
    QCOMPARE(scalar(*db, "select count(*) from rdb$indices where rdb$index_name = \"T_A\"").toInt(), 0);
    db->commit();
}

void TestDatabaseOps::failedStatementThenRollbackLeavesNothing()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (A integer not null primary key, B varchar(5))");
    db->startTransaction();
    exec(*db, "insert into T values (1, \"one\")");
    // The value too long for B fails alone; the transaction stays open and the rollback also
    // removes the first insert.
    QVERIFY_THROWS_EXCEPTION(Error, exec(*db, "insert into T values (2, \"too long text\")"));
    QVERIFY(db->inTransaction());
    db->rollback();
    QCOMPARE(scalar(*db, "select count(*) from T").toInt(), 0);
}

void TestDatabaseOps::rowsOpenedInTransactionSurviveCommit()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (A integer, B varchar(20), C blob sub_type 1)");
    // 1500 rows with text blobs, so the rows held after commit include blob values as well as
    // plain columns.
    exec(*db, "create procedure FILL as declare variable i integer; begin i = 0; "
              "while (i < 1500) do begin insert into T values (:i, \"row \" || :i, \"text \" || :i); i = i + 1; end end");
    exec(*db, "execute procedure FILL");
    db->startTransaction();
    Statement s(db.get());
    s.setSql("select A, B, C from T order by A");
    s.open();
    // The commit comes before any row is read, so the rows must already be held by the statement.
    db->commit();
    QCOMPARE(s.rows().rowCount(), 1500);
    QCOMPARE(s.rows().value(1499, 0).toInt(), 1499);
    QCOMPARE(s.rows().value(1499, 1).toString(), QString("row 1499"));
    QCOMPARE(s.rows().value(1000, 2).toString(), QString("text 1000"));
}

void TestDatabaseOps::closedStatementDoesNotBlockDrop()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (A integer)");
    exec(*db, "insert into T values (1)");
    Statement s(db.get());
    s.setSql("select A from T");
    s.open();
    QCOMPARE(s.rows().rowCount(), 1);
    // The rows are held, the server statement is gone: nothing holds T.
    exec(*db, "drop table T");
    QCOMPARE(scalar(*db, "select count(*) from rdb$relations where rdb$relation_name = \"T\"").toInt(), 0);
    QCOMPARE(s.rows().value(0, 0).toInt(), 1);
}

void TestDatabaseOps::dropOfTableInUseFailsAtCommit()
{
    TestDatabase t;
    auto db = t.connect();
    // The second connection reads T, so T is in use when the drop is committed.
    auto other = t.connect();
    exec(*db, "create table T (A integer)");
    QCOMPARE(scalar(*other, "select count(*) from T").toInt(), 0);
    db->startTransaction();
    exec(*db, "drop table T"); // accepted here, checked at commit
    try {
        db->commit();
        QFAIL("dropped a table another connection uses");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains("object TABLE \"T\" is in use"), qPrintable(e.message()));
    }
    // The failed commit ends the transaction and T stays, as the count below shows.
    QVERIFY(!db->inTransaction());
    db->startTransaction();
    QCOMPARE(scalar(*db, "select count(*) from T").toInt(), 0);
    db->commit();
    // With the other connection gone, the same drop succeeds outside a transaction.
    other->close();
    exec(*db, "drop table T");
}

void TestDatabaseOps::autocommitOutsideTransaction()
{
    TestDatabase t;
    auto a = t.connect();
    auto b = t.connect();
    exec(*a, "create table T (A integer)");
    exec(*a, "insert into T values (1)");
    // Outside a transaction each statement commits on its own, so b sees the row at once.
    QCOMPARE(scalar(*b, "select count(*) from T").toInt(), 1);
    a->startTransaction();
    exec(*a, "insert into T values (2)");
    // Inside a's transaction the insert stays invisible to b until commit.
    QCOMPARE(scalar(*b, "select count(*) from T").toInt(), 1);
    a->commit();
    QCOMPARE(scalar(*b, "select count(*) from T").toInt(), 2);
}

void TestDatabaseOps::noAutocommitKeepsWorkUntilCommit()
{
    TestDatabase t;
    auto a = t.connect();
    exec(*a, "create table T (A integer)");
    Database n;
    n.setDriverName("INTRBASE");
    // With NOAUTOCOMMIT, n keeps its work in an open transaction that a cannot see until n
    // commits.
    n.setParams({"SERVER NAME=" + t.path(), "USER NAME=SYSDBA", "SQLPASSTHRU MODE=SHARED NOAUTOCOMMIT"});
    n.open();
    exec(n, "insert into T values (1)");
    QCOMPARE(scalar(*a, "select count(*) from T").toInt(), 0);
    QCOMPARE(scalar(n, "select count(*) from T").toInt(), 1);
    n.commit();
    QCOMPARE(scalar(*a, "select count(*) from T").toInt(), 1);
    exec(n, "insert into T values (2)");
    n.rollback();
    exec(n, "insert into T values (3)");
    n.close(); // pending work is committed, never silently lost
    // 1 + 3 = 4: value 2 was rolled back, value 3 was committed by close.
    QCOMPARE(scalar(*a, "select sum(A) from T").toInt(), 4);
}

void TestDatabaseOps::keyViolationCategory()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (A integer not null primary key)");
    exec(*db, "insert into T values (1)");
    try {
        exec(*db, "insert into T values (1)");
        QFAIL("duplicate accepted");
    } catch (const Error &e) {
        QCOMPARE(e.category(), ErrorCategory::KeyViolation);
        QVERIFY2(e.message().contains("violation of PRIMARY or UNIQUE KEY constraint"), qPrintable(e.message()));
        QCOMPARE(e.sqlCode(), -803L);
        QVERIFY(!e.statusCodes().isEmpty());
    }
    exec(*db, "insert into T values (2)");
    QCOMPARE(scalar(*db, "select count(*) from T").toInt(), 2);
}

void TestDatabaseOps::noPermissionCategory()
{
    TestDatabase t;
    auto owner = t.connect();
    exec(*owner, "create table T (A integer)");
    auto joe = t.connect("JOE");
    try {
        scalar(*joe, "select count(*) from T");
        QFAIL("JOE read T without a grant");
    } catch (const Error &e) {
        QCOMPARE(e.category(), ErrorCategory::NoPermission);
        QVERIFY2(e.message().contains("no permission"), qPrintable(e.message()));
    }
    exec(*owner, "grant select on T to JOE");
    joe = t.connect("JOE"); // an attachment keeps the rights it loaded
    QCOMPARE(scalar(*joe, "select count(*) from T").toInt(), 0);
}

void TestDatabaseOps::grantRefusalsAreNoPermission_data()
{
    // JOE holds Select on T and Execute on P without the grant option,
    // nothing else.
    QTest::addColumn<QString>("grant");
    QTest::addColumn<long>("code");
    QTest::newRow("held without option") << "grant select on T to ANN" << 336068781L;
    QTest::newRow("not held") << "grant insert on T to ANN" << 336068782L;
    QTest::newRow("column not held") << "grant update(A) on T to ANN" << 336068779L;
    QTest::newRow("procedure held without option") << "grant execute on procedure P to ANN" << 336068908L;
    QTest::newRow("procedure not held") << "grant execute on procedure Q to ANN" << 336068908L;
}

void TestDatabaseOps::grantRefusalsAreNoPermission()
{
    QFETCH(QString, grant);
    QFETCH(long, code);
    TestDatabase t;
    auto owner = t.connect();
    // Objects and grants are made before JOE connects, since an attachment keeps the rights it
    // loaded.
    for (const char *sql : {"create table T (A integer)", "create procedure P as begin end", "create procedure Q as begin end",
                            "grant select on T to JOE", "grant execute on procedure P to JOE"})
        exec(*owner, sql);
    auto joe = t.connect("JOE");
    try {
        exec(*joe, grant);
        QFAIL("the grant went through");
    } catch (const Error &e) {
        QVERIFY2(e.statusCodes().contains(code), qPrintable(e.message()));
        QCOMPARE(e.category(), ErrorCategory::NoPermission);
    }
}

void TestDatabaseOps::statementLogRecordsServerTexts()
{
    TestDatabase t;
    auto db = t.connect();
    // Created before the first statement, so every text sent to the server while it exists is
    // recorded.
    engine::StatementRecorder log;
    exec(*db, "create table T (A integer)");
    Statement s(db.get());
    s.setSql("select A from T where A = :a and 1 = 1 -- :b");
    s.setParam("a", 1);
    s.open();
    db->executeImmediate("grant select on T to PUBLIC");
    // Named parameters become "?" in the server text, while ":b" inside the line comment stays as
    // written.
    QCOMPARE(log.statements(), (QStringList{"create table T (A integer)",
                                            "select A from T where A = ? and 1 = 1 -- :b",
                                            "grant select on T to PUBLIC"}));
}

namespace {
// Ready steps: 1 means connected and db set; 2 means the query ended and error and category are
// written; 3 means the main thread no longer uses db.
class LongQuery : public QThread {
public:
    explicit LongQuery(const QString &path) : m_path(path) {}
    Database *db = nullptr;
    QString error;
    ErrorCategory category = ErrorCategory::General;
    QAtomicInt ready;

protected:
    void run() override
    {
        // The connection belongs to this thread: opened, used and closed here.
        Database d(nullptr, "Worker");
        d.setDriverName("INTRBASE");
        d.setParams({"SERVER NAME=" + m_path, "USER NAME=SYSDBA"});
        d.open();
        db = &d;
        ready.storeRelease(1);
        try {
            // A four-way cross join of rdb$fields, so the query runs long enough to be cancelled.
            scalar(d, "select count(*) from rdb$fields a, rdb$fields b, rdb$fields c, rdb$fields e");
        } catch (const Error &e) {
            error = e.message();
            category = e.category();
        }
        ready.storeRelease(2);
        // The worker waits for step 3 before clearing db and closing the connection, so db stays
        // valid while the main thread calls cancel.
        while (ready.loadAcquire() != 3)
            QThread::msleep(5);
        db = nullptr;
    }

private:
    QString m_path;
};
} // namespace

void TestDatabaseOps::preparedStatementRunsAgainWithNewValues()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (ID integer, NAME varchar(4), NOTE varchar(10))");
    // Outside a transaction each run would commit on its own.
    QVERIFY_THROWS_EXCEPTION(Error, engine::PreparedStatement(*db, {"insert into T values(:id,:name,:note)"}));
    db->startTransaction();
    engine::StatementRecorder log;
    // The SQL is given as two lines and reaches the server joined by a line break, as the log
    // below shows.
    engine::PreparedStatement insert(*db, {"insert into T values(:id,", ":name,:note)"});
    QCOMPARE(insert.paramNames(), (QStringList{"id", "name", "note"}));
    insert.execute({1, "a'b", QVariant()});
    insert.execute({2, QVariant(), "longer one"});
    // Two values for three parameters fail before anything runs.
    QVERIFY_THROWS_EXCEPTION(Error, insert.execute({3, "x"}));
    // A value the column cannot hold fails its own run only.
    QVERIFY_THROWS_EXCEPTION(Error, insert.execute({4, "too long", "z"}));
    insert.execute({5, "x", "y"});
    db->commit();
    // The statement outlives the transaction it was prepared in.
    db->startTransaction();
    insert.execute({6, "z", QVariant()});
    db->commit();
    // A single log entry across six runs shows the text was sent to the server once.
    QCOMPARE(log.statements(), QStringList{"insert into T values(?,\n?,?)"});

    // Another connection reads only committed rows: ids 3 and 4 failed, and the quote in "a'b" is
    // stored as data.
    auto other = t.connect("SYSDBA", "Other");
    Statement s(other.get());
    s.setSql("select ID || '|' || coalesce(NAME, '<null>') || '|' || coalesce(NOTE, '<null>') from T order by ID");
    s.open();
    QStringList rows;
    for (qsizetype i = 0; i < s.rows().rowCount(); ++i)
        rows << s.rows().text(i, 0);
    QCOMPARE(rows, (QStringList{"1|a'b|<null>", "2|<null>|longer one", "5|x|y", "6|z|<null>"}));
}

void TestDatabaseOps::openEachHandsOnEveryRowHoldingFew()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (ID integer)");
    // Fills T with 1000 rows, 0 to 999, in one statement.
    exec(*db, "execute block as declare i integer = 0; begin while (i < 1000) do begin "
              "insert into T values(:i); i = i + 1; end end");
    Statement s(db.get());
    s.setSql("select ID from T order by ID");
    int next = 0;
    qsizetype most = 0;
    bool inOrder = true;
    // openEach passes the rows in batches to the callback and returns how many it passed in all.
    const qsizetype n = s.openEach([&](const engine::RowSet &rows) {
        most = std::max(most, rows.rowCount());
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            inOrder = inOrder && rows.value(i, 0).toInt() == next++;
    });
    QCOMPARE(n, 1000);
    QCOMPARE(next, 1000);
    QVERIFY(inOrder);
    // A largest batch below 1000 shows the rows arrived in more than one batch.
    QVERIFY(most > 0 && most < 1000);
    QVERIFY(!s.isOpen());
    s.setSql("update T set ID = ID");
    // An update returns no rows, and openEach refuses it.
    QVERIFY_THROWS_EXCEPTION(Error, s.openEach([](const engine::RowSet &) {}));
}

void TestDatabaseOps::failuresAroundRepeatedStatementsLeaveTheConnectionUsable()
{
    TestDatabase t;
    auto db = t.connect();
    exec(*db, "create table T (ID integer)");
    exec(*db, "insert into T values(1)");
    exec(*db, "insert into T values(2)");
    db->startTransaction();
    // A failure while the rows are handed on ends the fetch; the cursor
    // does not stay open behind it.
    Statement s(db.get());
    s.setSql("select ID from T");
    QVERIFY_THROWS_EXCEPTION(Error, s.openEach([](const engine::RowSet &) { throw Error("stop"); }));
    QVERIFY(!s.isOpen());
    // The connection and its transaction stay usable after the failed fetch.
    QCOMPARE(scalar(*db, "select count(*) from T").toInt(), 2);
    // A statement kept past its connection fails instead of running, and
    // goes away quietly.
    auto insert = std::make_unique<engine::PreparedStatement>(*db, QStringList{"insert into T values(:id)"});
    insert->execute({3});
    db->commit();
    db->close();
    // Once the connection closes, the prepared statement raises instead of running.
    QVERIFY_THROWS_EXCEPTION(Error, insert->execute({4}));
    insert.reset();
    db->open();
    // Only row 3, committed before close, is new.
    QCOMPARE(scalar(*db, "select count(*) from T").toInt(), 3);
}

void TestDatabaseOps::cancelFromAnotherThread()
{
    TestDatabase t;
    LongQuery q(t.path());
    q.start();
    // Step 1 shows the worker has set db, so the pointer can be used.
    QTRY_VERIFY(q.ready.loadAcquire() == 1);
    QThread::msleep(300); // let the query reach the server
    // Cancel is called from the main thread on the connection the worker is using.
    q.db->cancel();
    // A long timeout, since the server may take a while to stop the join.
    QTRY_VERIFY_WITH_TIMEOUT(q.ready.loadAcquire() == 2, 20000);
    // Lets the worker clear db and close its connection; wait() then joins the thread.
    q.ready.storeRelease(3);
    q.wait();
    QCOMPARE(q.category, ErrorCategory::Cancelled);
    QVERIFY2(q.error.contains("cancelled"), qPrintable(q.error));
}

void TestDatabaseOps::aliasConnectionOverridesUser()
{
    TestDatabase t;
    engine::Session &s = engine::Session::defaultSession();
    // The alias names NOBODY, so a connection as ANN can only come from the parameters set on the
    // Database.
    s.addAlias("Test Alias", "INTRBASE", {"SERVER NAME=" + t.path(), "USER NAME=NOBODY", "LANGDRIVER=", "PASSWORD="});
    Database db;
    db.setAliasName("Test Alias");
    // These lines replace the alias values of the same names, and current_user confirms the server
    // saw ANN.
    db.params() = QStringList{"USER NAME=ANN", "PASSWORD=x"};
    db.open();
    QCOMPARE(db.settings().userName, QString("ANN"));
    QCOMPARE(scalar(db, "select current_user from rdb$database").toString(), QString("ANN"));
    db.close();
    // Removes the alias from the default session again once the check is done.
    s.deleteAlias("Test Alias");
}

void TestDatabaseOps::unknownAliasIsAConfigurationError()
{
    Database db;
    db.setAliasName("NO SUCH ALIAS");
    try {
        db.open();
        QFAIL("opened an unknown alias");
    } catch (const Error &e) {
        QCOMPARE(e.category(), ErrorCategory::Configuration);
        QVERIFY2(e.message().contains("NO SUCH ALIAS"), qPrintable(e.message()));
    }
    // A failed open leaves the database unconnected.
    QVERIFY(!db.isConnected());
}

void TestDatabaseOps::workOnAClosedConnectionNamesTheAlias_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("text");
    QTest::newRow("the alias") << "TESTDB" << "Not connected to database TESTDB";
    QTest::newRow("no alias") << "" << "Not connected to a database";
}

void TestDatabaseOps::workOnAClosedConnectionNamesTheAlias()
{
    QFETCH(QString, alias);
    QFETCH(QString, text);
    Database db(nullptr, "UserDB");
    db.setAliasName(alias);
    QStringList told;
    // A transaction guard and a statement open on a database that was never opened must fail with
    // the same text, naming the alias when there is one.
    const std::function<void()> attempts[] = {
        [&] { engine::TransactionGuard t(db); },
        [&] { Statement s(&db); s.setSql("select 1 from rdb$database"); s.open(); },
    };
    for (const auto &attempt : attempts) {
        try {
            attempt();
        } catch (const Error &e) {
            told << e.message();
        }
    }
    QCOMPARE(told, QStringList({text, text}));
}

void TestDatabaseOps::sampleAliasCreatesSampleDatabase()
{
    // SAMPLE is in the default session before ensureSampleDatabase runs.
    QVERIFY(engine::Session::defaultSession().aliasNames().contains("SAMPLE"));
    engine::ensureSampleDatabase(); // as the programs do at start
    Database db;
    db.setAliasName("SAMPLE");
    db.params() = QStringList{"USER NAME=SYSDBA", "PASSWORD="};
    db.open();
    QVERIFY(QFile::exists(engine::Runtime::sampleDatabasePath()));
    QCOMPARE(scalar(db, "select count(*) from rdb$procedures where rdb$procedure_name in (\"CUSTOMER_TOTALS\", \"PLACE_ORDER\")").toInt(), 2);
    // Exactly one user view: view BLR is present and the system flag is 0.
    QCOMPARE(scalar(db, "select count(*) from rdb$relations where rdb$view_blr is not null and rdb$system_flag = 0").toInt(), 1);
    Statement s(&db);
    s.setSql("select NAME, ORDERS from CUSTOMER_TOTALS order by NAME");
    s.open();
    QCOMPARE(s.rows().rowCount(), 3);
    Statement p(&db);
    p.setSql("execute procedure PLACE_ORDER :c, :p, :q");
    p.setParam("c", 3);
    p.setParam("p", 12);
    p.setParam("q", 2);
    db.startTransaction(); // the sample stays as it was made
    p.execute();
    db.rollback();
    // The procedure's output row is still held after the rollback, and ORDER_NO is found by its
    // column name.
    QCOMPARE(p.rows().rowCount(), 1);
    QVERIFY(p.rows().value(0, p.rows().indexOf("ORDER_NO")).toInt() > 0);
}

DUNMOOR_TEST_MAIN(TestDatabaseOps)
#include "tst_database.moc"
