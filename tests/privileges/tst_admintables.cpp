// The six administrative tables on real databases: creation, the import of
// the privileges already granted, and the erase, each checked against the
// five agreement conditions in the open transaction and, after its commit,
// from a second connection.
#include "PrivilegesFixture.h"
#include "privileges/ImportPlan.h"
#include "privileges/RevokeRights.h"
#include "support/TestMain.h"

using namespace privtest;
using privileges::AdminTables;
using testsupport::exec;
using testsupport::TestDatabase;

namespace {

// Counts relations whose names start with META$. The layer has six, so 6 means it exists and 0
// means it was dropped.
const QString kMetaTables = "select count(*) from rdb$relations where rdb$relation_name starting with 'META$'";

// Reads five of the six administrative tables into one list, one tagged row each, so a whole layer
// can be compared in one step. A null utype shows as -1 and a null tvcols as <null>, so nulls
// compare as text; the ordering keeps the list stable.
QStringList layer(engine::Database &db)
{
    return rows(db, "select 'def', ugname, usertype from meta$usersdef union all "
                    "select 'grp', ggname, 0 from meta$grantdef union all "
                    "select 'gu', gfname, ufname || ':' || id || ':' || coalesce(utype, -1) from meta$grantusers union all "
                    "select 'ug', gfname, ufname || ':' || id from meta$usersgrant union all "
                    "select 'gl', gfname, id || ':' || tvname || ':' || tvtype || ':' || coalesce(tvcols, '<null>') || ':' "
                    "|| trim(ggtype) || ':' || ggoption from meta$grantlist "
                    "order by 1, 2, 3");
}

// Everything granted by SYSDBA, so SYSDBA may revoke all of it.
void makeOwnGrants(const TestDatabase &t)
{
    auto db = t.connect();
    // Four grants on T1 and P1 to U1, U2 and PUBLIC; the erase tests expect exactly these four
    // revokes.
    for (const char *sql : {"create table T1 (C1 integer, C2 integer)", "create procedure P1 as begin end",
                            "grant select on T1 to U1 with grant option", "grant update(C2) on T1 to U1",
                            "grant execute on procedure P1 to U2", "grant delete on T1 to PUBLIC"})
        exec(*db, QString::fromLatin1(sql));
}

// Counts every catalogue privilege row of the user on any object, so counts taken before and after
// an erase can be compared.
int privilegesOf(engine::Database &db, const QString &user)
{
    return count(db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user = '%1'").arg(user));
}

} // namespace

class TestAdminTables : public QObject {
    Q_OBJECT
private slots:
    void createOnNewDatabase();
    void importOfExistingPrivileges();
    void importOfManyUsers();
    void tooLongGroupNameIsLeftOut();
    void failedImportDropsTablesAgain();
    void eraseRevokingAndDropping();
    void eraseDroppingOnly();
    void eraseRefusedRevokeKeepsEverything();
    void eraseWithoutDropRights();
    void eraseWhileAnotherConnectionReadATable();
    void failuresInsideEraseLeaveNothingPending_data();
    void failuresInsideEraseLeaveNothingPending();
    void textsCutToWhatTheColumnHolds_data();
    void textsCutToWhatTheColumnHolds();
    void layerInAWin1251Database();
};

void TestAdminTables::createOnNewDatabase()
{
    TestDatabase t;
    auto d = connectGrantData(t);
    RecordingProgress progress;
    engine::StatementRecorder log;
    // The recorder captures the statements sent while it lives, so it is created before create()
    // runs.
    AdminTables(*d, progress).create();

    // The catalogue privilege statements appear as one entry. After them come each table's create
    // and grant, then the PUBLIC check and insert; on an empty database nothing else is imported.
    QStringList expected{privileges::cataloguePrivilegesSql().join('\n')};
    for (const auto &def : privileges::adminTableDefinitions())
        expected << def.create << def.grant;
    expected << "select ugName from meta$usersdef where ugname=\"PUBLIC\""
             << "insert into meta$usersdef values('PUBLIC',null,2)";
    QCOMPARE(log.statements(), expected);
    QCOMPARE(progress.statuses, (QStringList{"Creating GrantGroups", ""}));
    // Steps equal the maximum, so the progress runs to its end.
    QCOMPARE(progress.maximum, 7);
    QCOMPARE(progress.steps, 7);
    // The second connection below sees the rows, so create() has committed, yet this connection is
    // still inside a transaction afterwards.
    QVERIFY(d->grantdb.inTransaction());

    auto &db = d->grantdb;
    QCOMPARE(count(db, kMetaTables), 6);
    // Each of the six tables must hold all five privileges S, I, U, D and R for PUBLIC, with grant
    // option.
    for (const QString &table : privileges::adminTableNames())
        QVERIFY2(count(db, QString("select count(*) from rdb$user_privileges where rdb$user = 'PUBLIC' and "
                                   "rdb$relation_name = '%1' and rdb$grant_option = 1 and rdb$privilege in "
                                   "('S','I','U','D','R')").arg(table)) == 5,
                 qPrintable(table));
    // On a new database, the layer holds only PUBLIC, as type 2.
    QCOMPARE(layer(db), QStringList{"def|PUBLIC|2"});
    QCOMPARE(disagreements(db), QStringList());
    QCOMPARE(committedDisagreements(t), QStringList());
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(layer(*second), QStringList{"def|PUBLIC|2"});
}

void TestAdminTables::importOfExistingPrivileges()
{
    TestDatabase t;
    makeGrants(t);
    auto d = connectGrantData(t);
    RecordingProgress progress;
    engine::StatementRecorder log;
    AdminTables(*d, progress).create();

    // Only what the layer can carry out: no role, view, trigger, procedure
    // or function rows, no system tables, no owner's own rows, U2's select
    // on T1 once although two users granted it.
    const QStringList expected{
        "def|PUBLIC|2", "def|U1|0", "def|U2|0",
        "gl|PUBLIC_Group|0:T2:Table:<null>:Insert:0",
        "gl|U1_Group|0:T1:Table:<null>:Select:1",
        "gl|U1_Group|1:T1:Table:C1:Update:0",
        "gl|U2_Group|0:P1:Procedure:<null>:Execute:0",
        "gl|U2_Group|1:T1:Table:<null>:Select:0",
        "gl|U2_Group|2:T3:Table:<null>:Select:0",
        "gl|U2_Group|3:V1:View:<null>:Select:0",
        "grp|PUBLIC_Group|0", "grp|U1_Group|0", "grp|U2_Group|0",
        "gu|PUBLIC_Group|PUBLIC:0:2", "gu|U1_Group|U1:1:0", "gu|U2_Group|U2:2:0",
        "ug|PUBLIC_Group|PUBLIC:0", "ug|U1_Group|U1:1", "ug|U2_Group|U2:2",
    };
    // Within a group the gl ids count from 0. The gu and ug rows carry the group's position: 0 for
    // PUBLIC, 1 for U1, 2 for U2.
    QCOMPARE(layer(d->grantdb), expected);
    QCOMPARE(progress.maximum, 10);
    QCOMPARE(progress.steps, 10);
    const QStringList sent = log.statements();
    // Every table's rows through one insert, prepared once.
    QStringList inserts;
    for (const QString &s : sent)
        if (s.startsWith("insert"))
            inserts << s;
    QCOMPARE(inserts, (QStringList{"insert into meta$usersdef values(?,null,0)", "insert into meta$grantdef values(?,null)",
                                   "insert into meta$grantusers values(?,?,?,0)",
                                   "insert into meta$usersgrant values(?,?,?)",
                                   "insert into meta$grantlist values(?,?,\n?,?,?,?,?)"}));
    // PUBLIC is inserted as type 0 like any user and then set to 2 in both tables by these
    // updates.
    QVERIFY(sent.contains("update meta$usersdef set usertype=2 where ugname=\"PUBLIC\""));
    QVERIFY(sent.contains("update meta$grantusers set utype=2 where ufname=\"PUBLIC\""));
    QCOMPARE(disagreements(d->grantdb), QStringList());
    QCOMPARE(committedDisagreements(t), QStringList());
    QCOMPARE(committedDisagreements(t, "U1"), QStringList());
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(layer(*second), expected);
}

void TestAdminTables::importOfManyUsers()
{
    // More rows than the catalogue is read at a time: each user holds
    // select on one table (every fifth with grant option), update of one or
    // two columns of the next, and every second execute on P1.
    constexpr int kUsers = 400;
    TestDatabase t;
    {
        auto db = t.connect();
        for (const char *sql : {"create table T1 (C1 integer, C2 integer)", "create table T2 (C1 integer, C2 integer)",
                                "create table T3 (C1 integer, C2 integer)", "create procedure P1 as begin end"})
            exec(*db, QString::fromLatin1(sql));
        // For example, user 0 gets select on T1 with grant option, update(C1,C2) on T2 and execute
        // on P1. User 7 gets select on T2 without grant option (7 mod 3 is 1) and update(C1,C2) on
        // T3, but no execute because 7 is odd.
        exec(*db, QStringLiteral("execute block as declare i integer = 0; declare a integer; declare b integer;"
                                 " begin while (i < %1) do begin a = mod(i, 3) + 1; b = mod(i + 1, 3) + 1;"
                                 " execute statement 'grant select on T' || a || ' to U' || i"
                                 "  || iif(mod(i, 5) = 0, ' with grant option', '');"
                                 " execute statement 'grant update(C1' || iif(mod(i, 7) = 0, ',C2', '') || ') on T'"
                                 "  || b || ' to U' || i;"
                                 " if (mod(i, 2) = 0) then execute statement 'grant execute on procedure P1 to U' || i;"
                                 " i = i + 1; end end")
                      .arg(kUsers));
    }
    QStringList users;
    for (int i = 0; i < kUsers; ++i)
        users << QStringLiteral("U%1").arg(i);
    // Names sort as text (U0, U1, U10, U100, and so on), and n, the group's position in the
    // expected rows, follows that order, not i.
    users.sort();
    QStringList expected{"def|PUBLIC|2"};
    for (int n = 0; n < kUsers; ++n) {
        const QString u = users[n], g = u + "_Group";
        // The number is taken back from the name to rebuild that user's grants.
        const int i = u.mid(1).toInt();
        expected << QStringLiteral("def|%1|0").arg(u) << QStringLiteral("grp|%1|0").arg(g)
                 << QStringLiteral("gu|%1|%2:%3:0").arg(g, u).arg(n) << QStringLiteral("ug|%1|%2:%3").arg(g, u).arg(n);
        QStringList own;
        // The expected ids run P1 first, then the lower-numbered table. For user 2: execute on P1
        // is id 0, the C1 update on T1 is id 1, and the select on T3 is id 2.
        if (i % 2 == 0)
            own << "P1:Procedure:<null>:Execute:0";
        const QString select = QStringLiteral("T%1:Table:<null>:Select:%2").arg(i % 3 + 1).arg(i % 5 == 0 ? 1 : 0);
        QStringList updates{QStringLiteral("T%1:Table:C1:Update:0").arg((i + 1) % 3 + 1)};
        if (i % 7 == 0)
            updates << QStringLiteral("T%1:Table:C2:Update:0").arg((i + 1) % 3 + 1);
        own << (i % 3 < (i + 1) % 3 ? QStringList{select} + updates : updates + QStringList{select});
        for (int k = 0; k < own.size(); ++k)
            expected << QStringLiteral("gl|%1|%2:%3").arg(g).arg(k).arg(own[k]);
    }
    // Both sides are sorted the same way here, so the comparison does not depend on the order the
    // SQL returns.
    expected.sort();
    auto d = connectGrantData(t);
    privileges::NoProgress quiet;
    // No progress is checked in this test.
    AdminTables(*d, quiet).create();
    auto second = t.connect("SYSDBA", "Second");
    QStringList written = layer(*second);
    written.sort();
    QCOMPARE(written, expected);
    QCOMPARE(committedDisagreements(t), QStringList());
}

void TestAdminTables::tooLongGroupNameIsLeftOut()
{
    TestDatabase t;
    {
        auto db = t.connect();
        exec(*db, "create table T1 (C1 integer)");
        // The name has 26 characters; with "_Group" added it reaches 32, one over the limit.
        exec(*db, "grant select on T1 to U2345678901234567890123456");
        exec(*db, "grant select on T1 to U1");
    }
    auto d = connectGrantData(t);
    RecordingProgress progress;
    // create() returns the skipped privileges as messages instead of failing, and U1's group is
    // still written.
    QCOMPARE(AdminTables(*d, progress).create(),
             QStringList{"Every privilege of U2345678901234567890123456: the GrantGroup name "
                         "U2345678901234567890123456_Group is longer than 31 characters."});
    QCOMPARE(progress.statuses, (QStringList{"Creating GrantGroups", ""}));
    QVERIFY(d->grantdb.inTransaction());
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 6);
    QCOMPARE(rows(*second, "select ggname from meta$grantdef order by 1"), (QStringList{"U1_Group"}));
}

void TestAdminTables::failedImportDropsTablesAgain()
{
    TestDatabase t;
    makeOwnGrants(t);
    auto d = connectGrantData(t);
    RecordingProgress progress;
    {
        // After every row is written: the last statement of the import.
        FailingStatement fail("update meta$grantusers");
        // The failure is injected after every row has been written, and create() must pass the
        // error on.
        QVERIFY_THROWS_EXCEPTION(engine::Error, AdminTables(*d, progress).create());
    }
    QVERIFY(d->grantdb.inTransaction());
    // The tables created earlier in the same call are gone, both here and from another connection,
    // so no half-filled layer is left.
    QCOMPARE(count(d->grantdb, kMetaTables), 0);
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 0);
    second.reset();
    // The next connect asks again, and this time the import goes through.
    AdminTables(*d, progress).create();
    // Four rows, one for each of makeOwnGrants' four grants.
    QCOMPARE(count(d->grantdb, "select count(*) from meta$grantlist"), 4);
    QCOMPARE(committedDisagreements(t), QStringList());
}

void TestAdminTables::eraseRevokingAndDropping()
{
    TestDatabase t;
    makeOwnGrants(t);
    auto d = connectWithLayer(t);
    RecordingProgress progress;
    d->TrigList.open();
    engine::StatementRecorder log;
    AdminTables(*d, progress).erase(true);

    const QStringList sent = log.statements();
    // The revoke texts are compared exactly as sent, line breaks included. A column update names
    // its column in parentheses, and a procedure carries the word procedure.
    for (const char *revoke : {"revoke Select\n on \nT1\nfrom U1", "revoke Update\n(C2)\n on \nT1\nfrom U1",
                               "revoke Execute\n on \nprocedure \nP1\nfrom U2", "revoke Delete\n on \nT1\nfrom PUBLIC"})
        QVERIFY2(sent.contains(QString::fromLatin1(revoke)), revoke);
    QStringList drops;
    for (const QString &s : sent)
        if (s.startsWith("drop table"))
            drops << s;
    // All six tables are dropped, in exactly this order, with META$USERSDEF last.
    QCOMPARE(drops, (QStringList{"drop table \nMETA$USERSGRANT", "drop table \nMETA$GRANTUSERS",
                                 "drop table \nMETA$GRANTLIST", "drop table \nMETA$GRANTDEF",
                                 "drop table \nMETA$USERSLIST", "drop table \nMETA$USERSDEF"}));
    QCOMPARE(progress.statuses, (QStringList{"Erase", ""}));
    QVERIFY(d->grantdb.inTransaction());
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 0);
    // After a revoking erase, none of the three grantees holds anything on T1 or P1.
    for (const char *user : {"U1", "U2", "PUBLIC"})
        QCOMPARE(count(*second, QString("select count(*) from rdb$user_privileges where rdb$user = '%1' and "
                                        "rdb$relation_name in ('T1','P1')").arg(user)), 0);
}

void TestAdminTables::eraseDroppingOnly()
{
    TestDatabase t;
    makeOwnGrants(t);
    auto d = connectWithLayer(t);
    // Counted before the erase. Dropping alone must leave the catalogue privileges as they were,
    // so U2 still holds its one execute.
    const int u1 = privilegesOf(d->grantdb, "U1");
    privileges::NoProgress quiet;
    AdminTables(*d, quiet).erase(false);
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 0);
    QCOMPARE(privilegesOf(*second, "U1"), u1);
    QCOMPARE(privilegesOf(*second, "U2"), 1);
}

void TestAdminTables::eraseRefusedRevokeKeepsEverything()
{
    // U2's select on T3 was granted by U1 only: SYSDBA may not revoke it.
    TestDatabase t;
    makeGrants(t);
    auto d = connectWithLayer(t);
    privileges::NoProgress quiet;
    const int u1 = privilegesOf(d->grantdb, "U1");
    engine::StatementRecorder log;
    try {
        // makeGrants includes a privilege that U1 granted, and the erase must fail on it with the
        // refusal text.
        AdminTables(*d, quiet).erase(true);
        QFAIL("the erase revoked another grantor's privilege");
    } catch (const engine::Error &e) {
        QCOMPARE(e.message(), privileges::revokeRefusalText());
    }
    QVERIFY(d->grantdb.inTransaction());
    // The refused erase leaves TrigList with no filter.
    QCOMPARE(d->TrigList.filter(), QString());
    // Committing after the failure must persist nothing from the erase: all six tables and U1's
    // privileges remain.
    d->transaction.commit();
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 6);
    QCOMPARE(privilegesOf(*second, "U1"), u1);
    QCOMPARE(committedDisagreements(t), QStringList());
}

void TestAdminTables::eraseWithoutDropRights()
{
    TestDatabase t;
    makeOwnGrants(t);
    connectWithLayer(t);
    // SYSDBA builds the layer first, then U3, who holds nothing here, tries to erase it.
    auto d = connectGrantData(t, "U3");
    privileges::NoProgress quiet;
    // Both modes fail with NoPermission, but with different texts. Each pass commits and checks
    // that nothing changed, so the second pass starts from the same state.
    for (bool revoke : {false, true}) {
        try {
            AdminTables(*d, quiet).erase(revoke);
            QFAIL("a user without rights erased the tables");
        } catch (const engine::Error &e) {
            QCOMPARE(e.message(), revoke ? privileges::revokeRefusalText() : AdminTables::eraseRightsText());
            QCOMPARE(e.category(), engine::ErrorCategory::NoPermission);
        }
        QVERIFY(d->grantdb.inTransaction());
        d->transaction.commit();
        auto second = t.connect("SYSDBA", "Second");
        QCOMPARE(count(*second, kMetaTables), 6);
        QCOMPARE(privilegesOf(*second, "U2"), 1);
    }
    QCOMPARE(committedDisagreements(t), QStringList());
}

void TestAdminTables::eraseWhileAnotherConnectionReadATable()
{
    TestDatabase t;
    makeOwnGrants(t);
    auto d = connectWithLayer(t);
    privileges::NoProgress quiet;
    auto reader = t.connect("U2", "Reader");
    // Three groups: PUBLIC, U1 and U2. U2 may read the table because PUBLIC holds select on it.
    QCOMPARE(count(*reader, "select count(*) from meta$grantdef"), 3);

    try {
        AdminTables(*d, quiet).erase(true);
        QFAIL("the erase committed while another connection used a table");
    } catch (const engine::Error &e) {
        // The erase must fail with an "in use" message while the reader's connection is still
        // open.
        QVERIFY2(e.message().contains("in use"), qPrintable(e.message()));
    }
    QVERIFY(d->grantdb.inTransaction());
    // The reader is closed before the layer is checked from a fresh connection.
    reader.reset();
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 6);
    QCOMPARE(privilegesOf(*second, "U2"), 1);
    QCOMPARE(committedDisagreements(t), QStringList());
}

void TestAdminTables::failuresInsideEraseLeaveNothingPending_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("occurrence");
    // The failure hits once the first revoke or the first two drops have already run.
    QTest::newRow("second revoke") << "revoke " << 2;
    QTest::newRow("third drop") << "drop table" << 3;
}

void TestAdminTables::failuresInsideEraseLeaveNothingPending()
{
    QFETCH(QString, needle);
    QFETCH(int, occurrence);
    TestDatabase t;
    makeOwnGrants(t);
    auto d = connectWithLayer(t);
    privileges::NoProgress quiet;
    {
        FailingStatement fail(needle, occurrence);
        try {
            AdminTables(*d, quiet).erase(true);
            QFAIL("the injected failure went unnoticed");
        } catch (const engine::Error &e) {
            QCOMPARE(e.message(), QString("injected failure"));
        }
    }
    QVERIFY(d->grantdb.inTransaction());
    // Whatever ran before the failure was rolled back, not left for the
    // next commit.
    d->transaction.commit();
    // After the commit all six tables are still there and still agree, so the statements that ran
    // before the failure were undone.
    QCOMPARE(count(d->grantdb, kMetaTables), 6);
    QCOMPARE(disagreements(d->grantdb), QStringList());
    QCOMPARE(committedDisagreements(t), QStringList());
}

void TestAdminTables::textsCutToWhatTheColumnHolds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("kept");
    const QString face = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units, four bytes
    QTest::newRow("fits") << "abc" << 3 << "abc";
    QTest::newRow("ascii cut") << "abcdef" << 4 << "abcd";
    // The letter 0xFC takes two bytes in UTF-8, so five bytes of room hold two letters (four
    // bytes), not two and a half.
    QTest::newRow("two-byte letters") << QString(5, QChar(0xFC)) << 5 << QString(2, QChar(0xFC));
    // "a" takes one byte and the face four, so a room of 4 keeps only "a", while a room of 5 keeps
    // "a" and the face.
    QTest::newRow("never half a letter") << "a" + face + "b" << 4 << "a";
    QTest::newRow("a four-byte letter whole") << "a" + face + "b" << 5 << "a" + face;
}

void TestAdminTables::textsCutToWhatTheColumnHolds()
{
    QFETCH(QString, text);
    QFETCH(int, room);
    QFETCH(QString, kept);
    // The measure returns the UTF-8 length, so cutToRoom counts bytes, not characters.
    QCOMPARE(privileges::cutToRoom(text, room, [](const QString &t) { return t.toUtf8().size(); }), kept);
}

void TestAdminTables::layerInAWin1251Database()
{
    TestDatabase t(1, "WIN1251");
    makeOwnGrants(t);
    auto d = connectGrantData(t);
    privileges::NoProgress quiet;
    QCOMPARE(AdminTables(*d, quiet).create(), QStringList());
    auto second = t.connect("SYSDBA", "Second");
    // Of the seven values a grantlist insert takes, five columns are expected to carry this
    // character set id.
    QCOMPARE(count(*second, "select count(*) from rdb$relation_fields R join rdb$fields F on F.rdb$field_name = "
                            "R.rdb$field_source where R.rdb$relation_name = 'META$GRANTLIST' and F.rdb$character_set_id = 52"),
             5);
    QCOMPARE(count(*second, "select count(*) from meta$grantlist"), 4);
    QCOMPARE(committedDisagreements(t), QStringList());
    second.reset();
    // Erasing with revoke in the same database must remove the tables and the grants on T1 and P1
    // for all three grantees.
    AdminTables(*d, quiet).erase(true);
    second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 0);
    QCOMPARE(count(*second, "select count(*) from rdb$user_privileges where rdb$user in ('U1', 'U2', 'PUBLIC') "
                            "and rdb$relation_name in ('T1', 'P1')"), 0);
}

DUNMOOR_TEST_MAIN(TestAdminTables)
#include "tst_admintables.moc"
