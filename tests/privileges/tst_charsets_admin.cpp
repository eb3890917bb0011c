// The administrative tables in databases whose default character set comes
// from the engine's character-set module: created, imported into, erased.
#include "PrivilegesFixture.h"
#include "support/TestMain.h"

using namespace privtest;
using privileges::AdminTables;
using testsupport::exec;
using testsupport::TestDatabase;

namespace {
// Counts the administrative tables by their META$ name prefix. A whole layer gives six and an
// erased one gives none, which are the two values checked below.
const QString kMetaTables = "select count(*) from rdb$relations where rdb$relation_name starting with 'META$'";
} // namespace

// The _data slot supplies one row per character set, and QtTest runs createImportAndErase once for
// each row, with QFETCH reading that row's values.
class TestCharsetsAdmin : public QObject {
    Q_OBJECT
private slots:
    void createImportAndErase_data();
    void createImportAndErase();
};

void TestCharsetsAdmin::createImportAndErase_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<int>("id"); // RDB$CHARACTER_SET_ID
    QTest::addColumn<QString>("name"); // a text of the set
    // Each row pairs a set with the id that rdb$fields should carry for the layer's text fields
    // (52 in the WIN1251 row). The name has letters outside ASCII, so the imported row also shows
    // the text survives the set.
    QTest::newRow("WIN1251") << "WIN1251" << 52 << QStringLiteral("Иванов Пётр");
    QTest::newRow("KOI8R") << "KOI8R" << 63 << QStringLiteral("Щукин Ёрш");
    QTest::newRow("ISO8859_1") << "ISO8859_1" << 21 << QStringLiteral("Müller Señor");
}

void TestCharsetsAdmin::createImportAndErase()
{
    QFETCH(QString, charset);
    QFETCH(int, id);
    QFETCH(QString, name);
    TestDatabase t(1, charset);
    {
        auto db = t.connect();
        for (const QString &sql : {QString("create table T1 (C1 integer, NAME varchar(20))"),
                                   QString("insert into T1 values (1, '%1')").arg(name),
                                   QString("create procedure P1 as begin end"),
                                   QString("grant select on T1 to U1 with grant option"),
                                   QString("grant update(NAME) on T1 to U1"),
                                   QString("grant execute on procedure P1 to U2")})
            exec(*db, sql);
    }
    auto d = connectGrantData(t);
    privileges::NoProgress quiet;
    // The layer is built and filled from the grants made above; create() is expected to hand back
    // an empty list.
    QCOMPARE(AdminTables(*d, quiet).create(), QStringList());

    // A separate attachment sees only committed work, so these checks show that create()
    // committed.
    auto second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 6);
    // The layer's texts are in the database's own set.
    QCOMPARE(count(*second, QString("select count(*) from rdb$relation_fields RF join rdb$fields F on "
                                    "F.rdb$field_name = RF.rdb$field_source where RF.rdb$relation_name = "
                                    "'META$GRANTLIST' and F.rdb$character_set_id = %1").arg(id)),
             5);
    // One row per grantee and privilege, under the group named after the user. The column appears
    // only for the column-level update, so the other two rows have an empty third part.
    QCOMPARE(rows(*second, "select gfname || ':' || tvname || ':' || coalesce(tvcols, '') || ':' || trim(ggtype) "
                           "from meta$grantlist order by 1"),
             (QStringList{"U1_Group:T1::Select", "U1_Group:T1:NAME:Update", "U2_Group:P1::Execute"}));
    QCOMPARE(committedDisagreements(t), QStringList());
    // The observer attachment is closed before the erase and opened again after it, so the counts
    // after the erase come from a fresh attachment.
    second.reset();

    // erase(true) drops the tables and also takes the grants to U1 and U2 off the server, as the
    // rdb$user_privileges count of 0 shows.
    AdminTables(*d, quiet).erase(true);
    second = t.connect("SYSDBA", "Second");
    QCOMPARE(count(*second, kMetaTables), 0);
    QCOMPARE(count(*second, "select count(*) from rdb$user_privileges where rdb$user in ('U1', 'U2')"), 0);
    // The user's own table and its non-ASCII text come through the erase unchanged.
    QCOMPARE(testsupport::scalar(*second, "select NAME from T1").toString(), name);
}

DUNMOOR_TEST_MAIN(TestCharsetsAdmin)

#include "tst_charsets_admin.moc"
