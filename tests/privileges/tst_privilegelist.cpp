// The privilege list of the page: what it lists on a real database, its
// filters and sort order, the letter search, and every GRANT and REVOKE
// text the page builds.
#include "PrivilegesFixture.h"
#include "privileges/DirectGrants.h"
#include "privileges/MetaTrees.h"
#include "privileges/PrivilegeList.h"
#include "support/TestMain.h"

using namespace privtest;
using namespace privileges;
using testsupport::TestDatabase;

namespace {

// Every row of the list that passes its filter: object, grantee, privilege
// word, grant option, column, grantor and grantee type.
QStringList listed(engine::DataSet &list)
{
    // Moves the data set's current record through each row in turn, so the cursor is left on the
    // last row afterwards. Each row becomes its seven fields, trimmed and joined with '|', in the
    // same shape as the kAll entries, for example T1|U1|Update|false|C1|SYSDBA|8.
    QStringList out;
    for (int r = 0; r < list.recordCount(); ++r) {
        list.moveTo(r);
        QStringList v;
        for (const char *f : {"RDB$RELATION_NAME", "RDB$USER", "privilege", "GrantOption", "RDB$FIELD_NAME", "RDB$GRANTOR",
                              "RDB$USER_TYPE"})
            v << list.fieldByName(QLatin1String(f)).text().trimmed();
        out << v.join('|');
    }
    return out;
}

// Takes the list by value and sorts the copy, so comparisons do not depend on the order the data
// set returns rows in.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// The rows the list shows for the grants makeGrants creates, kept in sorted order because every
// comparison sorts the listed rows first. The last field is the grantee type number, which the
// revoke cases pair with grantee kinds: 8 with users, 1 with view V1, 2 with trigger TR1, 5 with
// procedure P1 and 13 with role R1.
const QStringList kAll{
    "P1|U2|Execute|false||SYSDBA|8",
    "T1|P1|Select|false||SYSDBA|5",
    "T1|R1|Select|false||SYSDBA|13",
    "T1|U1|Select|true||SYSDBA|8",
    "T1|U1|Update|false|C1|SYSDBA|8",
    "T1|U2|Select|false||SYSDBA|8",
    "T1|U2|Select|false||U1|8",
    "T1|V1|Select|false||SYSDBA|1",
    "T2|PUBLIC|Insert|false||SYSDBA|8",
    "T2|TR1|Select|false||SYSDBA|2",
    "T3|U2|Select|false||U1|8",
    "V1|U2|Select|false||SYSDBA|8",
};

Grantee user(const QString &name)
{
    return {GranteeType::User, name};
}

// Fills a PrivilegeRow in member order. The letter is the one the filter texts use for each
// privilege ('S', 'I', 'D', 'U', 'X'), and an objectType of 5 makes the revoke text name a
// procedure.
PrivilegeRow row(const QString &user, int type, const QString &grantor, char letter, int option, const QString &relation,
                 const QString &field = QString(), int objectType = 0)
{
    return {user, type, grantor, QLatin1Char(letter), option, relation, field, objectType};
}

} // namespace

// QTest::addColumn and QFETCH can only carry types known to the Qt meta-type system.
Q_DECLARE_METATYPE(privileges::GrantChoice)
Q_DECLARE_METATYPE(privileges::PrivilegeRow)
Q_DECLARE_METATYPE(privileges::Grantee)

class TestPrivilegeList : public QObject {
    Q_OBJECT
private slots:
    // The connection is released before the database, because the TestDatabase destructor drops
    // the database file and that fails while a connection is still attached.
    void cleanupTestCase()
    {
        m_data.reset();
        m_db.reset();
    }
    void listHoldsWhatThePageCanGrantAndRevoke();
    void filters_data();
    void filters();
    void sortAndLetterSearch();
    void grantTexts_data();
    void grantTexts();
    void revokeTexts_data();
    void revokeTexts();
    void namesThatAreNotPlainAreRefused_data();
    void namesThatAreNotPlainAreRefused();
    void groupModeCalls();

private:
    // One database for every filter case.
    std::unique_ptr<TestDatabase> m_db;
    // Built by the first filters row and shared by all later rows, so the grants are made only
    // once.
    std::unique_ptr<TGrantData> m_data;
};

// The empty database sits in its own scope, so it is dropped before the second database is
// created.
void TestPrivilegeList::listHoldsWhatThePageCanGrantAndRevoke()
{
    {
        // An empty database: nothing anyone granted, nothing listed.
        TestDatabase empty;
        auto d = connectGrantData(empty);
        d->TrigList.open();
        QCOMPARE(d->TrigList.recordCount(), 0);
    }
    TestDatabase t;
    makeGrants(t);
    auto d = connectWithLayer(t);
    d->TrigList.open();
    QCOMPARE(sorted(listed(d->TrigList)), kAll);
    // The list's statement ends with an ordering by grantee, which sortAndLetterSearch later
    // replaces.
    QCOMPARE(d->TrigList.sql().last(), QString("order by a.rdb$user"));
    // An owner's right on his table from another grantor, a second owner's procedure, a view's column.
    auto db = t.connect();
    // Of everything granted below, only the two rows added to the expectation appear. The
    // create-procedure right, U1's select on T3, the select on the system table RDB$RELATIONS and
    // any owner rows from creating P9 stay out of the list.
    for (const char *sql : {"grant create procedure to U1", "grant select on T3 to U1", "grant update(C1) on V1 to U3",
                            "grant select on RDB$RELATIONS to U2"})
        testsupport::exec(*db, QString::fromLatin1(sql));
    // P9 is created and granted while connected as U1, so its execute row shows U1 as the grantor.
    auto u1 = t.connect("U1", "U1");
    testsupport::exec(*u1, "create procedure P9 as begin end");
    testsupport::exec(*u1, "grant execute on procedure P9 to U2");
    // The list is closed and opened again so it runs its query again and sees the new grants.
    d->TrigList.close();
    d->TrigList.open();
    QCOMPARE(sorted(listed(d->TrigList)),
             sorted(kAll + QStringList{"P9|U2|Execute|false||U1|8", "V1|U3|Update|false|C1|SYSDBA|8"}));
}

// The privilege number picks the letter in the filter: 1 gives S, 2 gives I, 3 gives D, 4 gives U,
// 5 gives X, and 0 adds no privilege term. Terms come in the order column, relation, privilege, or
// grantee, grantor, privilege.
void TestPrivilegeList::filters_data()
{
    QTest::addColumn<QString>("metalbl");
    QTest::addColumn<QString>("userlbl");
    QTest::addColumn<QString>("grantor");
    QTest::addColumn<int>("privilege");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows");

    const QString allMeta = metaObjectLabel({}, {});
    const QString allUsers = userObjectLabel({}, {});
    QTest::newRow("everything") << allMeta << allUsers << QString() << 0 << QString() << kAll;
    QTest::newRow("table") << metaObjectLabel("Tables", "T2") << allUsers << QString() << 0
                           << "([rdb$relation_name]='T2')"
                           << QStringList{"T2|PUBLIC|Insert|false||SYSDBA|8", "T2|TR1|Select|false||SYSDBA|2"};
    // The filter keeps the typed 't1' and 'c1' unchanged, yet the row for T1 and C1 is still
    // expected, so the data set's filter must match them regardless of case.
    QTest::newRow("column, any case") << metaObjectLabel("Tables", "t1", "c1") << allUsers << QString() << 4
                                      << "([rdb$field_name]='c1') and ([rdb$relation_name]='t1') and ([rdb$privilege]='U')"
                                      << QStringList{"T1|U1|Update|false|C1|SYSDBA|8"};
    QTest::newRow("procedure") << metaObjectLabel("Stored Procedures", "P1") << allUsers << QString() << 5
                               << "([rdb$relation_name]='P1') and ([rdb$privilege]='X')"
                               << QStringList{"P1|U2|Execute|false||SYSDBA|8"};
    QTest::newRow("grantee and grantor") << allMeta << userObjectLabel("Users", "U2") << "U1" << 1
                                         << "([rdb$user]='U2') and ([rdb$grantor]='U1') and ([rdb$privilege]='S')"
                                         << QStringList{"T1|U2|Select|false||U1|8", "T3|U2|Select|false||U1|8"};
    QTest::newRow("procedure as grantee") << allMeta << userObjectLabel("Stored Procedures", "P1") << QString() << 0
                                          << "([rdb$user]='P1')" << QStringList{"T1|P1|Select|false||SYSDBA|5"};
    QTest::newRow("trigger as grantee, delete") << allMeta << userObjectLabel("Triggers", "TR1") << QString() << 3
                                                << "([rdb$user]='TR1') and ([rdb$privilege]='D')" << QStringList{};
    // A quote in the name is doubled in the filter, so O'X becomes 'O''X'.
    QTest::newRow("quote doubled") << allMeta << userObjectLabel("Users", "O'X") << QString() << 2
                                   << "([rdb$user]='O''X') and ([rdb$privilege]='I')" << QStringList{};
}

void TestPrivilegeList::filters()
{
    QFETCH(QString, metalbl);
    QFETCH(QString, userlbl);
    QFETCH(QString, grantor);
    QFETCH(int, privilege);
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    if (!m_data) {
        m_db = std::make_unique<TestDatabase>();
        makeGrants(*m_db);
        m_data = connectGrantData(*m_db);
        m_data->TrigList.open();
    }
    TGrantData *d = m_data.get();
    QCOMPARE(privilegeListFilter(metalbl, userlbl, grantor, privilege), filter);
    // The filter is set on the list while it is already open. Each row replaces the previous
    // filter, so the rows do not affect one another.
    d->TrigList.setFilter(filter);
    QCOMPARE(sorted(listed(d->TrigList)), rows);
}

void TestPrivilegeList::sortAndLetterSearch()
{
    TestDatabase t;
    makeGrants(t);
    auto d = connectGrantData(t);
    engine::Query &list = d->TrigList;
    list.open();
    // Records every statement executed from here on, so the next check sees the query that was run
    // again with the new ordering.
    engine::StatementRecorder log;
    applySortOrder(list, 1);
    QCOMPARE(list.sql().last(), QString(" order by a.rdb$relation_name"));
    QVERIFY(log.statements().last().endsWith("\n order by a.rdb$relation_name"));
    const int rows = list.recordCount();
    QCOMPARE(rows, kAll.size());
    const QString field = letterSearchField(1);
    const auto object = [&] { return list.fieldByName(field).asString().trimmed(); };
    // After re-sorting, the cursor is on the first row in relation-name order. P1 is the smallest
    // name, so it comes first.
    QCOMPARE(list.fieldByName("RDB$RELATION_NAME").asString().trimmed(), QString("P1"));

    // T: the first T row, then each next one, wrapping to the first again.
    LetterSearch search;
    // P1 is row 0, so the first 't' lands on row 1, the first T1 row.
    QVERIFY(search.keyPress(list, field, "t"));
    const int firstT = list.recNo();
    QCOMPARE(object(), QString("T1"));
    QCOMPARE(firstT, 1);
    int steps = 0;
    // There are 12 rows, 10 of them T rows (seven T1, two T2, one T3). Nine presses reach rows 2
    // to 10, and the tenth press wraps back to row 1 and ends the loop, so steps is 9, which is 12
    // - 3.
    while (search.keyPress(list, field, "t") && list.recNo() != firstT)
        ++steps;
    QCOMPARE(steps, rows - 3); // every T row but the first; P1 and V1 are no T rows
    // Another letter starts from the top.
    QVERIFY(search.keyPress(list, field, "v"));
    QCOMPARE(object(), QString("V1"));
    // A letter no row begins with leaves the row where it was.
    QVERIFY(!search.keyPress(list, field, "z"));
    QCOMPARE(object(), QString("V1"));
    // After a new order the same letter starts from the top again.
    applySortOrder(list, 0);
    // forget clears the search state, so 'u' searches from the top of the new order by grantee
    // rather than continuing from the earlier position.
    search.forget();
    QVERIFY(search.keyPress(list, letterSearchField(0), "u"));
    QCOMPARE(list.recNo(), list.locate("RDB$USER", "U1") ? list.recNo() : -1);
}

void TestPrivilegeList::grantTexts_data()
{
    QTest::addColumn<privileges::GrantChoice>("choice");
    QTest::addColumn<QStringList>("statements");
    // Each chosen privilege becomes its own statement. The grant option is added as a separate
    // line only where that privilege's option flag is set, so delete stays without it here.
    GrantChoice c;
    c.object = "T1";
    c.grantee = user("U1");
    c.select = c.selectOption = true;
    c.remove = true;
    QTest::newRow("select with option, delete") << c << QStringList{"grant select on T1 to U1\n with grant option",
                                                                     "grant delete on T1 to U1"};
    // Reset so that flags from the previous row do not carry over.
    c = GrantChoice{};
    c.object = "T1";
    c.grantee = user("U1");
    c.update = c.updateOption = true;
    c.updateColumns = QStringList{"C1", "C3"};
    QTest::newRow("update on two of three columns") << c << QStringList{"grant update\n(C1,C3)\n on T1 to U1\n with grant option"};
    // c still holds the previous row's update choice. With allColumns set, the column list is left
    // out even though all three columns are named.
    c.updateColumns = QStringList{"C1", "C2", "C3"};
    c.allColumns = true;
    c.updateOption = false;
    QTest::newRow("update on every column") << c << QStringList{"grant update\n on T1 to U1"};
    c = GrantChoice{};
    c.object = "V1";
    c.insert = c.insertOption = true;
    c.update = c.updateOption = true;
    c.updateColumns = QStringList{"C1"};
    // The grantee name is the second word of the label, and the expected text puts the type word
    // before it. Although insertOption and updateOption are set, neither statement for these
    // grantee kinds has a grant option line.
    for (auto [type, label] : {std::pair{GranteeType::View, "view V2"}, std::pair{GranteeType::Trigger, "trigger TR1"},
                               std::pair{GranteeType::Procedure, "procedure P1"}}) {
        c.grantee = {type, QString::fromLatin1(label).section(' ', 1)};
        QTest::newRow(label) << c << QStringList{QString("grant insert on V1 to %1").arg(label),
                                                 QString("grant update\n(C1)\n on V1 to %1").arg(label)};
    }
}

void TestPrivilegeList::grantTexts()
{
    QFETCH(privileges::GrantChoice, choice);
    QFETCH(QStringList, statements);
    QStringList texts;
    for (const GrantStatement &s : grantStatements(choice))
        texts << s.lines.join('\n');
    QCOMPARE(texts, statements);
}

void TestPrivilegeList::revokeTexts_data()
{
    QTest::addColumn<privileges::PrivilegeRow>("row");
    QTest::addColumn<bool>("optionOnly");
    QTest::addColumn<QString>("grantedBy");
    QTest::addColumn<QString>("statement");
    // optionOnly adds the "grant option for" line, and a non-empty grantedBy adds the "granted by"
    // line. A grantee type of 8 adds no type word before the name.
    QTest::newRow("column, grant option only") << row("U1", 8, "SYSDBA", 'U', 1, "T1", "C1") << true << QString()
                                               << "Revoke\ngrant option for \nUpdate(C1) on T1 from U1";
    QTest::newRow("procedure") << row("U2", 8, "SYSDBA", 'X', 0, "P1", {}, 5) << false << QString()
                               << "Revoke\nExecute on procedure P1 from U2";
    QTest::newRow("view") << row("V1", 1, "SYSDBA", 'S', 0, "T1") << false << QString() << "Revoke\nSelect on T1 from view V1";
    QTest::newRow("trigger") << row("TR1", 2, "SYSDBA", 'S', 0, "T2") << false << QString()
                             << "Revoke\nSelect on T2 from trigger TR1";
    QTest::newRow("procedure grantee") << row("P1", 5, "SYSDBA", 'S', 0, "T1") << false << QString()
                                       << "Revoke\nSelect on T1 from procedure P1";
    QTest::newRow("role") << row("R1", 13, "SYSDBA", 'S', 0, "T1") << false << QString() << "Revoke\nSelect on T1 from role R1";
    QTest::newRow("another grantor") << row("U2", 8, "U1", 'S', 0, "T1") << false << "U1"
                                     << "Revoke\nSelect on T1 from U2\n granted by U1";
}

void TestPrivilegeList::revokeTexts()
{
    QFETCH(privileges::PrivilegeRow, row);
    QFETCH(bool, optionOnly);
    QFETCH(QString, grantedBy);
    QFETCH(QString, statement);
    // granteeOfRow turns the stored type number and name into a Grantee. For type 15 it gives an
    // empty result, as the final check shows.
    QCOMPARE(revokeStatement(row, *granteeOfRow(row.userType, row.user), optionOnly, grantedBy).join('\n'), statement);
    // The grant option is kept for a user but dropped for a trigger, even though true is passed
    // both times. These checks do not depend on the row, so they run in every row.
    QCOMPARE(executeGrantStatement("P1", user("U1"), true).join('\n'), QString("Grant\nExecute on procedure P1 to U1\n with grant option"));
    QCOMPARE(executeGrantStatement("P1", {GranteeType::Trigger, "TR1"}, true).join('\n'),
             QString("Grant\nExecute on procedure P1 to trigger TR1"));
    // A grantee of any other type is refused rather than guessed.
    QVERIFY(!granteeOfRow(15, "F1"));
}

// Each row puts a comma, a blank or a closing parenthesis into exactly one of the three names.
void TestPrivilegeList::namesThatAreNotPlainAreRefused_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("grantee");
    QTest::addColumn<QString>("column");
    QTest::newRow("grantee list") << "T1" << "U6,PUBLIC" << "C1";
    QTest::newRow("object with blank") << "T1 to PUBLIC --" << "U1" << "C1";
    QTest::newRow("column") << "T1" << "U1" << "C1) on T2 to U1 --";
}

void TestPrivilegeList::namesThatAreNotPlainAreRefused()
{
    QFETCH(QString, object);
    QFETCH(QString, grantee);
    QFETCH(QString, column);
    GrantChoice c;
    c.object = object;
    c.grantee = user(grantee);
    c.select = c.update = true;
    c.updateColumns = QStringList{column};
    QVERIFY_THROWS_EXCEPTION(engine::Error, grantStatements(c));
    // executeGrantStatement takes no column, so in the "column" row both of its names are plain
    // and nothing would be refused.
    if (QTest::currentDataTag() != QLatin1String("column"))
        QVERIFY_THROWS_EXCEPTION(engine::Error, executeGrantStatement(object, user(grantee), false));
    QVERIFY_THROWS_EXCEPTION(engine::Error, revokeStatement(row(grantee, 8, "SYSDBA", 'U', 0, object, column), user(grantee), false));
}

// In groupGrantCalls, Select, Delete, Insert and Update always get a call, in that order. The
// first flag follows whether the privilege was chosen and the second its grant option. Update gets
// one call per chosen column, or a single call with no column when allColumns is set, which leaves
// four calls.
void TestPrivilegeList::groupModeCalls()
{
    GrantChoice c;
    c.object = "T1";
    c.select = c.selectOption = true;
    c.update = true;
    c.updateColumns = QStringList{"C1", "C3"};
    const QVector<GroupGrantCall> perColumn{{true, true, "Select", {}},  {false, false, "Delete", {}},
                                            {false, false, "Insert", {}}, {true, false, "Update", "C1"},
                                            {true, false, "Update", "C3"}};
    QCOMPARE(groupGrantCalls(c), perColumn);
    c.allColumns = true;
    QCOMPARE(groupGrantCalls(c).last(), (GroupGrantCall{true, false, "Update", {}}));
    QCOMPARE(groupGrantCalls(c).size(), 4);
}

DUNMOOR_TEST_MAIN(TestPrivilegeList)
#include "tst_privilegelist.moc"
