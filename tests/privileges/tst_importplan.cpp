// The import's planning without a database: what of the catalogue becomes
// grant groups, the name checks and the values written.
#include "privileges/AdminTables.h"
#include "privileges/ImportPlan.h"

#include <QTest>

using namespace privileges;

namespace {

// "USER LETTER OPTION RELATION FIELD KIND OWNER", FIELD "-" for none, KIND
// one of other/table/view/proc.
CataloguePrivilege row(const QString &text)
{
    // The line is split on single spaces, so no part of it may hold a space.
    const QStringList f = text.split(QLatin1Char(' '));
    CataloguePrivilege p;
    p.user = f[0];
    p.letter = f[1].at(0);
    // The option is the number after the letter, 0 or 1 in these rows.
    p.grantOption = f[2].toInt();
    p.relation = f[3];
    // For "-" the field stays a null QString, which describe prints back as "-".
    if (f[4] != QLatin1String("-"))
        p.field = f[4];
    const QStringList kinds{"other", "table", "view", "proc"};
    // The kind's place in the list gives its value: other 0, table 1, view 2, proc 3.
    p.kind = ObjectKind(kinds.indexOf(f[5]));
    // value(6) gives an empty owner when the line has only six parts.
    p.owner = f.value(6);
    return p;
}

// "GROUP k RELATION TYPE FIELD WORD OPTION" per planned row.
QStringList describe(const QVector<UserImport> &plan)
{
    QStringList out;
    for (const UserImport &u : plan) {
        // k restarts for each user, so it numbers the privileges within one grant group.
        int k = 0;
        for (const GroupPrivilege &p : u.privileges)
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(groupName(u.user))
                       .arg(k++)
                       .arg(p.relation, p.type, p.field.isNull() ? QStringLiteral("-") : p.field, p.word)
                       .arg(p.option);
    }
    return out;
}

} // namespace

class TestImportPlan : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void nameProblems_data();
    void nameProblems();
    void insertedValues();
    void adminTableNames();
};

void TestImportPlan::plan_data()
{
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<QStringList>("expected");

    // What a new Firebird 3 database holds before anyone granted anything.
    QTest::newRow("system rows only") << QStringList{"PUBLIC S 0 RDB$RELATIONS - other", "SYSDBA G 1 RDB$1 - other",
                                                     "SYSDBA G 1 RDB$ADMIN - other", "SYSDBA C 1 SQL$TABLES - other"}
                                      << QStringList{};
    // A user's rows on objects it owns are left out.
    QTest::newRow("owner's own rows") << QStringList{"U1 S 1 T1 - table U1", "U1 X 1 P1 - proc U1"} << QStringList{};
    QTest::newRow("table, view, procedure")
        << QStringList{"U2 S 0 T1 - table SYSDBA", "U2 I 1 V1 - view SYSDBA", "U2 X 0 P1 - proc SYSDBA"}
        << QStringList{"U2_Group 0 P1 Procedure - Execute 0", "U2_Group 1 T1 Table - Select 0",
                       "U2_Group 2 V1 View - Insert 1"};
    QTest::newRow("two grantors, highest option")
        << QStringList{"U2 S 0 T1 - table SYSDBA", "U2 S 1 T1 - table SYSDBA", "U2 S 0 T1 - table SYSDBA"}
        << QStringList{"U2_Group 0 T1 Table - Select 1"};
    QTest::newRow("column and whole update")
        << QStringList{"U2 U 0 T1 C2 table SYSDBA", "U2 U 0 T1 - table SYSDBA", "U2 U 1 T1 C1 table SYSDBA"}
        << QStringList{"U2_Group 0 T1 Table - Update 0", "U2_Group 1 T1 Table C1 Update 1",
                       "U2_Group 2 T1 Table C2 Update 0"};
    QTest::newRow("letters the layer cannot hold")
        << QStringList{"U2 R 0 T1 - table SYSDBA", "U2 G 0 T1 - table SYSDBA", "U2 M 0 R1 - other", "U2 C 0 SQL$TABLES - other"}
        << QStringList{};
    // Execute on objects of kind other is dropped.
    QTest::newRow("functions and packages") << QStringList{"U2 X 0 F1 - other", "U2 X 0 PK1 - other"} << QStringList{};
    QTest::newRow("execute on a table, select on a procedure")
        << QStringList{"U2 X 0 T1 - table SYSDBA", "U2 S 0 P1 - proc SYSDBA"} << QStringList{};
    QTest::newRow("administrative tables") << QStringList{"U2 S 1 META$GRANTDEF - table SYSDBA",
                                                          "U2 S 1 meta$usersgrant - table SYSDBA"}
                                           << QStringList{};
    QTest::newRow("users in name order, PUBLIC as a user")
        << QStringList{"U3 D 0 T1 - table SYSDBA", "PUBLIC S 0 T1 - table SYSDBA", "U1 S 0 T1 - table SYSDBA"}
        << QStringList{"PUBLIC_Group 0 T1 Table - Select 0", "U1_Group 0 T1 Table - Select 0",
                       "U3_Group 0 T1 Table - Delete 0"};
}

void TestImportPlan::plan()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QStringList, expected);
    QVector<CataloguePrivilege> rows;
    for (const QString &r : catalogue)
        rows << row(r);
    QCOMPARE(describe(planImport(rows)), expected);
}

void TestImportPlan::nameProblems_data()
{
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("leftOut");
    const QString upper = "differs from its upper case: a dialect-1 statement would name %1 instead, so it can "
                          "only be named quoted, in dialect 3.";
    // 25 characters plus "_Group" make 31, which fits; 26 make 32, which is refused.
    QTest::newRow("25 characters fit") << QStringList{"U234567890123456789012345 S 0 T1 - table SYSDBA"}
                                       << QStringList{"U234567890123456789012345_Group 0 T1 Table - Select 0"}
                                       << QStringList{};
    QTest::newRow("26 characters do not")
        << QStringList{"U2345678901234567890123456 S 0 T1 - table SYSDBA"} << QStringList{}
        << QStringList{"Every privilege of U2345678901234567890123456: the GrantGroup name "
                       "U2345678901234567890123456_Group is longer than 31 characters."};
    QTest::newRow("quote in a user")
        << QStringList{"O'HARA S 0 T1 - table SYSDBA"} << QStringList{}
        << QStringList{"Every privilege of O'HARA: The name \"O'HARA\" is not a plain identifier (a letter, then "
                       "letters, digits, _ or $): it cannot be named in a dialect-1 statement."};
    // Only the bad column's privilege is left out, and U1's select is kept.
    QTest::newRow("semicolon in a column, the rest kept")
        << QStringList{"U1 U 0 T1 C;1 table SYSDBA", "U1 S 0 T1 - table SYSDBA"}
        << QStringList{"U1_Group 0 T1 Table - Select 0"}
        << QStringList{"Update(C;1) on T1 to U1: The name \"C;1\" is not a plain identifier (a letter, then "
                       "letters, digits, _ or $): it cannot be named in a dialect-1 statement."};
    QTest::newRow("twins: the quoted one left out")
        << QStringList{"U1 S 0 MixedCase - table SYSDBA", "U1 S 0 MIXEDCASE - table SYSDBA",
                       "lowr S 0 T1 - table SYSDBA", "U1 U 0 T1 Col table SYSDBA", "U1 X 0 ProcM - proc SYSDBA"}
        << QStringList{"U1_Group 0 MIXEDCASE Table - Select 0"}
        << QStringList{"Select on MixedCase to U1: The name \"MixedCase\" " + upper.arg("MIXEDCASE"),
                       "Execute on ProcM to U1: The name \"ProcM\" " + upper.arg("PROCM"),
                       "Update(Col) on T1 to U1: The name \"Col\" " + upper.arg("COL"),
                       "Every privilege of lowr: The name \"lowr\" " + upper.arg("LOWR")};
    QTest::newRow("kept rows after left-out ones")
        << QStringList{"A'B S 0 T1 - table SYSDBA", "U1 S 0 T1 - table SYSDBA", "U1 U 0 T1 C;1 table SYSDBA",
                       "U1 U 1 T1 C2 table SYSDBA", "U2 S 0 T2 - table SYSDBA"}
        << QStringList{"U1_Group 0 T1 Table - Select 0", "U1_Group 1 T1 Table C2 Update 1",
                       "U2_Group 0 T2 Table - Select 0"}
        << QStringList{"Every privilege of A'B: The name \"A'B\" is not a plain identifier (a letter, then letters, "
                       "digits, _ or $): it cannot be named in a dialect-1 statement.",
                       "Update(C;1) on T1 to U1: The name \"C;1\" is not a plain identifier (a letter, then "
                       "letters, digits, _ or $): it cannot be named in a dialect-1 statement."};
    QTest::newRow("reserved word")
        << QStringList{"U1 S 0 ORDER - table SYSDBA"} << QStringList{}
        << QStringList{"Select on ORDER to U1: The name \"ORDER\" is a reserved word: it can only be named quoted, "
                       "in dialect 3."};
}

void TestImportPlan::nameProblems()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, leftOut);
    QVector<CataloguePrivilege> rows;
    for (const QString &r : catalogue)
        rows << row(r);
    QVector<UserImport> plan = planImport(rows);
    // leaveOutUnnamable changes plan in place and returns one message per privilege or user left
    // out, so describe then sees only the rows kept.
    QCOMPARE(leaveOutUnnamable(plan), leftOut);
    QCOMPARE(describe(plan), kept);
}

void TestImportPlan::insertedValues()
{
    const QVector<QVector<QVariant>> user = userImportRows(3, "U1");
    // A user gives four rows: its name, its group's name, and twice the number with the group and
    // the user.
    QCOMPARE(user, (QVector<QVector<QVariant>>{{"U1"}, {"U1_Group"}, {3, "U1_Group", "U1"}, {3, "U1_Group", "U1"}}));
    // A null field becomes a null QVariant, and the option comes last.
    QCOMPARE(groupPrivilegeRow(0, "U1", GroupPrivilege{"T1", "Table", QString(), "Select", 1}),
             (QVector<QVariant>{0, "U1_Group", "T1", "Table", QVariant(), "Select", 1}));
    QCOMPARE(groupPrivilegeRow(2, "U1", GroupPrivilege{"T1", "Table", "C1", "Update", 0}),
             (QVector<QVariant>{2, "U1_Group", "T1", "Table", "C1", "Update", 0}));
    // Every value has its parameter, in order.
    const QVector<QVector<QVariant>> rows{user[0], user[1], user[2], user[3], groupPrivilegeRow(0, "U1", {})};
    for (int t = 0; t < 5; ++t) {
        const QString sql = importInsertSql(ImportTable(t)).join(QString());
        // Counting ':' over each table's joined statement must give exactly one parameter per
        // value of the matching row.
        QCOMPARE(sql.count(':'), rows[t].size());
    }
}

void TestImportPlan::adminTableNames()
{
    // The name is found in any case, but only when it matches whole, so a trailing 2 is refused.
    QVERIFY(isAdminTable("Meta$UsersGrant"));
    QVERIFY(!isAdminTable("META$GRANTDEF2"));
    QCOMPARE(adminTableDefinitions().size(), 6);
    // The third definition grants everything on Meta$usersdef to PUBLIC with grant option.
    QCOMPARE(adminTableDefinitions()[2].grant, QString("Grant all on Meta$usersdef to PUBLIC with grant option"));
}

QTEST_APPLESS_MAIN(TestImportPlan)
#include "tst_importplan.moc"
