// The catalogue data module on a schema holding every kind of object: the
// lists, their master-detail links, calculated texts and keep-position reopens.
#include "WorkbenchFixture.h"
#include "support/GuiTestMain.h"
#include "workbench/CatalogueText.h"
#include "workbench/DM1.h"
#include "workbench/Repository.h"
#include "engine/SqlParams.h"
#include "engine/StatementLog.h"

#include <QSignalSpy>

using testsupport::exec;
using testsupport::TestDatabase;

namespace {

// Schema run in order by init. Between them these objects fill every list: three domains, tables
// with single, composite and foreign keys, a unique column and a check, an inactive index, a view,
// generators, an exception, six triggers on A (one inactive), procedures and a UDF. The META$
// names exercise the filters.
const char *const kSchema[] = {
    "create domain D_MONEY as numeric(15,2)",
    "create domain D_NAME as varchar(20)",
    "create domain D_CODE as char(4)",
    "create table A (ID integer not null primary key, NAME D_NAME, AMOUNT D_MONEY, CODE char(3))",
    "create table B (K1 integer not null, K2 integer not null, NOTE blob sub_type 1, primary key (K1, K2))",
    "create table C (ID integer not null primary key, A_ID integer references A, B1 integer, B2 integer, "
    "U varchar(10) unique, constraint C_CHK check (ID > 0), foreign key (B1, B2) references B)",
    "create index A_NAME on A (NAME)",
    "alter index A_NAME inactive",
    "create table X1 (I integer)",
    "create table X2 (I integer)",
    "create view V_A (ID, NAME) as select ID, NAME from A",
    "create generator G_ONE",
    "set generator G_ONE to 42",
    "create generator G_TWO",
    "create generator META$TEST",
    "create exception E_ONE \"Message one\"",
    "create trigger A_BI for A before insert as begin end",
    "create trigger A_AI for A after insert as begin end",
    "create trigger A_BU for A before update as begin end",
    "create trigger A_AU for A after update as begin end",
    "create trigger A_BD for A before delete as begin end",
    "create trigger A_AD for A inactive after delete as begin end",
    "create procedure P_IN_OUT (X integer, S varchar(10)) returns (Y numeric(15,2), T char(5)) as begin Y = X; T = S; suspend; end",
    // Reads X2, so the dependency list has a META$ row to show or hide.
    "create procedure META$HIDDEN as declare variable N integer; begin select count(*) from X2 into :N; end",
    "declare external function F_ABS double precision returns double precision by value "
    "entry_point 'IB_UDF_abs' module_name 'ib_udf'",
};

// Collects one field's text over every record, so calculated fields such as DomainType are
// compared exactly as displayed.
QStringList column(engine::DataSet &ds, const QString &field)
{
    QStringList out;
    const int f = ds.fieldIndex(field);
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.textAt(i, f);
    return out;
}

// QVERIFY2 returns only from this helper when it fails. The caller keeps running, so its later
// checks fail in turn.
void moveTo(engine::DataSet &ds, const QString &field, const QString &name)
{
    QVERIFY2(ds.locate(field, name), qPrintable(name));
}

} // namespace

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void paramTypes_data();
    void paramTypes();
    void codeTexts();
    void listsShowTheSchema();
    void afterConnectSendsEachListOnce();
    void tablesAndProceduresPagesReadEachListOnce();
    void workbenchTablesLeftOutOfTheTableList();
    void tableDetailsFollowTheTable();
    void proceduresAndTheirParameterTexts();
    void reopenKeepsPosition();
    void generatorListStopsOnEqualName();
    void checkBoxesChangeTheText();
    void verboseColumnsFromKeyMap();
    void reconnectReadsTheNewDatabase();
    void dialectThreeTimestamps();

private:
    void open();
    // Owns the test database for one test. cleanup resets m_dm first, so the data module's
    // connections close before the database goes away.
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<TDM> m_dm;
};

// Builds the schema through a separate connection, then opens both connections of a new data
// module on the same file as SYSDBA. No list is opened here; each test calls open() itself.
void TestDataModule::init()
{
    m_t = std::make_unique<TestDatabase>();
    auto db = m_t->connect();
    for (const char *sql : kSchema)
        exec(*db, sql);
    m_dm = std::make_unique<TDM>();
    for (engine::Database *d : {&m_dm->Database, &m_dm->DatabaseN}) {
        d->setDriverName("INTRBASE");
        d->setParams({"SERVER NAME=" + m_t->path(), "USER NAME=SYSDBA"});
        d->open();
    }
}

void TestDataModule::cleanup()
{
    m_dm.reset();
    m_t.reset();
}

// Opens the user lists inside a transaction that is committed afterwards, then opens the national
// lists outside it.
void TestDataModule::open()
{
    m_dm->Database.startTransaction();
    m_dm->OpenUserLists();
    m_dm->Database.commit();
    m_dm->OpenNationalLists();
}

// Each row feeds GetParamType a catalogue type code, subtype, byte length, scale, character
// length, precision and dialect, and expects the declaration text. A negative scale such as -2
// gives two decimals, as in "NUMERIC(15, 2)".
void TestDataModule::paramTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subType");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("charLength");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("text");
    QTest::newRow("smallint") << 7 << 0 << 2 << 0 << 0 << 0 << 1 << "SMALLINT";
    QTest::newRow("numeric(4,2)") << 7 << 1 << 2 << -2 << 0 << 4 << 1 << "NUMERIC(4, 2)";
    QTest::newRow("integer") << 8 << 0 << 4 << 0 << 0 << 0 << 1 << "INTEGER";
    QTest::newRow("numeric(9,3)") << 8 << 1 << 4 << -3 << 0 << 9 << 1 << "NUMERIC(9, 3)";
    QTest::newRow("double precision") << 27 << 0 << 8 << 0 << 0 << 0 << 1 << "DOUBLE PRECISION";
    QTest::newRow("float") << 10 << 0 << 4 << 0 << 0 << 0 << 1 << "FLOAT";
    // The code of the double precision row, given scale -2 and precision 15, gives NUMERIC rather
    // than DOUBLE PRECISION.
    QTest::newRow("dialect 1 numeric(15,2)") << 27 << 0 << 8 << -2 << 0 << 15 << 1 << "NUMERIC(15, 2)";
    QTest::newRow("bigint") << 16 << 0 << 8 << 0 << 0 << 0 << 3 << "BIGINT";
    QTest::newRow("numeric(18,4)") << 16 << 1 << 8 << -4 << 0 << 18 << 3 << "NUMERIC(18, 4)";
    QTest::newRow("numeric(12,2)") << 16 << 1 << 8 << -2 << 0 << 12 << 3 << "NUMERIC(12, 2)";
    QTest::newRow("char") << 14 << 0 << 10 << 0 << 0 << 0 << 1 << "CHAR(10)";
    // A 40-byte char with character length 10 reads CHAR(10), so the character length wins when it
    // is set.
    QTest::newRow("char utf8 by characters") << 14 << 0 << 40 << 0 << 10 << 0 << 1 << "CHAR(10)";
    QTest::newRow("varchar") << 37 << 0 << 20 << 0 << 20 << 0 << 1 << "VARCHAR(20)";
    QTest::newRow("dialect 1 date") << 35 << 0 << 8 << 0 << 0 << 0 << 1 << "DATE";
    // This uses the same code as the dialect 1 date row; only the dialect turns it into TIMESTAMP.
    QTest::newRow("dialect 3 timestamp") << 35 << 0 << 8 << 0 << 0 << 0 << 3 << "TIMESTAMP";
    QTest::newRow("sql date") << 12 << 0 << 4 << 0 << 0 << 0 << 3 << "DATE";
    QTest::newRow("time") << 13 << 0 << 4 << 0 << 0 << 0 << 3 << "TIME";
    QTest::newRow("boolean") << 23 << 0 << 1 << 0 << 0 << 0 << 3 << "BOOLEAN";
    QTest::newRow("blob text") << 261 << 1 << 8 << 0 << 0 << 0 << 1 << "BLOB/TEXT";
    QTest::newRow("blob binary") << 261 << 0 << 8 << 0 << 0 << 0 << 1 << "BLOB/BINARY";
    QTest::newRow("blob user defined") << 261 << -1 << 8 << 0 << 0 << 0 << 1 << "BLOB/USER DEFINED";
    // A subtype with no name falls back to the number, e.g. "SubType = 999".
    QTest::newRow("blob unknown subtype") << 261 << 999 << 8 << 0 << 0 << 0 << 1 << "BLOB/SubType = 999";
}

void TestDataModule::paramTypes()
{
    QFETCH(int, type);
    QFETCH(int, subType);
    QFETCH(int, length);
    QFETCH(int, scale);
    QFETCH(int, charLength);
    QFETCH(int, precision);
    QFETCH(int, dialect);
    QFETCH(QString, text);
    QCOMPARE(catalogue::GetParamType(type, subType, length, scale, charLength, precision, dialect), text);
}

// Codes out of range, 17 for triggers and 11 for objects, give an empty string rather than an
// error.
void TestDataModule::codeTexts()
{
    QCOMPARE(catalogue::triggerTypeText(1), QString("BEFORE INSERT"));
    QCOMPARE(catalogue::triggerTypeText(6), QString("AFTER DELETE"));
    QCOMPARE(catalogue::triggerTypeText(17), QString());
    QCOMPARE(catalogue::objectTypeName(0), QString("Table"));
    QCOMPARE(catalogue::objectTypeName(6), QString("Expression index"));
    QCOMPARE(catalogue::objectTypeName(10), QString("Index"));
    QCOMPARE(catalogue::objectTypeName(11), QString());
}

// Masters open before their details, so no detail runs first with no
// master row and again once its master opens.
void TestDataModule::afterConnectSendsEachListOnce()
{
    // The recorder captures every statement sent while it lives. Each list's text must then appear
    // exactly once.
    engine::StatementRecorder rec;
    open();
    const QStringList sent = rec.statements();
    TDM &dm = *m_dm;
    const QList<QPair<const char *, engine::Query *>> lists{
        {"QDomain", &dm.QDomain},     {"QTables", &dm.QTables},         {"QColumns", &dm.QColumns},
        {"QIndex", &dm.QIndex},       {"QIndexFields", &dm.QIndexFields}, {"QTableTrigger", &dm.QTableTrigger},
        {"QConstraints", &dm.QConstraints}, {"QUDF", &dm.QUDF},         {"QFArg", &dm.QFArg},
        {"QView", &dm.QView},         {"QDepend", &dm.QDepend},         {"QDepend2", &dm.QDepend2},
        {"QException", &dm.QException}, {"QProc", &dm.QProc}};
    for (const auto &[name, q] : lists)
        QVERIFY2(sent.count(engine::parseSqlParams(q->statement().text()).serverText) == 1, name);

    // A page change reads its lists once too, at the remembered row.
    dm.DependentName = "V_A";
    // Starting a second recorder after DependentName is set counts only page 2's reads. recNo
    // above 0 confirms QDepend stands on a row, the one for V_A.
    engine::StatementRecorder page;
    dm.ReopenBrowserPage(2);
    for (engine::Query *q : {&dm.QDepend, &dm.QDepend2})
        QCOMPARE(page.statements().count(engine::parseSqlParams(q->statement().text()).serverText), 1);
    QCOMPARE(dm.QDepend.fieldByName("RDB$DEPENDENT_NAME").asString(), QString("V_A"));
    QVERIFY(dm.QDepend.recNo() > 0);
}

// The tables page reads its list and each detail of the table it lands on
// once, back on the rows the user left; the procedures page its list and
// the rows of both parameter memos.
void TestDataModule::tablesAndProceduresPagesReadEachListOnce()
{
    open();
    TDM &dm = *m_dm;
    // The test moves off each list's first row first, so restoring by name is visible: A, NAME,
    // A_NAME, A_BU.
    const QList<QPair<engine::Query *, QString>> rows{{&dm.QTables, "A"}, {&dm.QColumns, "NAME"},
                                                      {&dm.QIndex, "A_NAME"}, {&dm.QTableTrigger, "A_BU"}};
    for (const auto &[q, name] : rows)
        moveTo(*q, q->fields().first().name, name);
    for (const auto &[page, lists] : QList<QPair<int, QList<engine::Query *>>>{
             {1, {&dm.QTables, &dm.QColumns, &dm.QIndex, &dm.QIndexFields, &dm.QTableTrigger, &dm.QConstraints}},
             {7, {&dm.QProc, &dm.QProcParams}}}) {
        engine::StatementRecorder log;
        dm.ReopenBrowserPage(page);
        // A statement count equal to the number of lists means no detail was read twice.
        QCOMPARE(log.statements().size(), lists.size());
        for (engine::Query *q : lists)
            QCOMPARE(log.statements().count(engine::parseSqlParams(q->statement().text()).serverText), 1);
    }
    // text(0) reads the first field of the current row, which must be the row that was left.
    for (const auto &[q, name] : rows)
        QCOMPARE(q->text(0), name);
    // The text keeps two spaces after RETURNS and a trailing space.
    QCOMPARE(dm.OutParamsText, QString("RETURNS  (Y NUMERIC(15, 2), T CHAR(5)) "));
}

void TestDataModule::listsShowTheSchema()
{
    open();
    TDM &dm = *m_dm;
    // Domains come ordered by name, and the calculated DomainType column is labelled "Type".
    QCOMPARE(column(dm.QDomain, "RDB$FIELD_NAME"), (QStringList{"D_CODE", "D_MONEY", "D_NAME"}));
    QCOMPARE(column(dm.QDomain, "DomainType"), (QStringList{"CHAR(4)", "NUMERIC(15, 2)", "VARCHAR(20)"}));
    QCOMPARE(dm.QDomain.fieldDef(dm.QDomain.fieldIndex("DomainType")).displayLabel, QString("Type"));
    QCOMPARE(column(dm.QTables, "RDB$RELATION_NAME"), (QStringList{"A", "B", "C", "X1", "X2"}));
    // META$TEST is filtered out by default. GenValue shows 42 from the set generator statement and
    // 0 for G_TWO.
    QCOMPARE(column(dm.QGenerator, "RDB$GENERATOR_NAME"), (QStringList{"G_ONE", "G_TWO"}));
    QCOMPARE(column(dm.QGenerator, "GenValue"), (QStringList{"42", "0"}));
    QCOMPARE(column(dm.QUDF, "RDB$FUNCTION_NAME"), QStringList{"F_ABS"});
    QCOMPARE(column(dm.QFArg, "Type"), (QStringList{"DOUBLE PRECISION", "DOUBLE PRECISION"}));
    // F_ABS declares one argument and one return value, and the list shows two rows with differing
    // mechanisms.
    QCOMPARE(column(dm.QFArg, "Mechanism"), (QStringList{"by value", "by refer."}));
    QCOMPARE(column(dm.QView, "RDB$VIEW_NAME"), QStringList{"V_A"});
    QCOMPARE(column(dm.QView, "RDB$RELATION_NAME"), QStringList{"A"});
    QCOMPARE(column(dm.QException, "RDB$EXCEPTION_NAME"), QStringList{"E_ONE"});
    QCOMPARE(column(dm.QException, "RDB$MESSAGE"), QStringList{"Message one"});
    QCOMPARE(column(dm.QProc, "RDB$PROCEDURE_NAME"), QStringList{"P_IN_OUT"});

    // Locates on two fields at once, names joined by ';' and values given as a list, to find V_A's
    // dependency on table A. QDepend2 then lists the fields used: ID and NAME.
    QVERIFY(dm.QDepend.locate("RDB$DEPENDENT_NAME;RDB$DEPENDED_ON_NAME", QVariantList{"V_A", "A"}));
    QCOMPARE(dm.QDepend.fieldByName("WhatType").asString(), QString("View"));
    QCOMPARE(dm.QDepend.fieldByName("FromType").asString(), QString("Table"));
    QCOMPARE(column(dm.QDepend2, "RDB$FIELD_NAME"), (QStringList{"ID", "NAME"}));
    QVERIFY(!column(dm.QDepend, "RDB$DEPENDENT_NAME").contains("META$HIDDEN"));
}

void TestDataModule::workbenchTablesLeftOutOfTheTableList()
{
    // Both tables are created before open. MY_META$ROWS is left out too, so the filter matches
    // META$ anywhere in a name, not only at its start.
    auto db = m_t->connect();
    exec(*db, "create table META$OWN (A integer)");
    exec(*db, "create table MY_META$ROWS (A integer)");
    open();
    QCOMPARE(column(m_dm->QTables, "RDB$RELATION_NAME"), (QStringList{"A", "B", "C", "X1", "X2"}));
}

void TestDataModule::tableDetailsFollowTheTable()
{
    open();
    TDM &dm = *m_dm;
    // Two moves give two signals, and TableName follows the current table.
    QSignalSpy tableChanged(&dm, &TDM::tableRowChanged);
    moveTo(dm.QTables, "RDB$RELATION_NAME", "B");
    moveTo(dm.QTables, "RDB$RELATION_NAME", "A");
    QCOMPARE(tableChanged.count(), 2);
    QCOMPARE(dm.TableName, QString("A"));
    QCOMPARE(column(dm.QColumns, "RDB$FIELD_NAME"), (QStringList{"ID", "NAME", "AMOUNT", "CODE"}));
    // A column based on a domain shows the domain name; otherwise it shows the type text.
    QCOMPARE(column(dm.QColumns, "FieldType"), (QStringList{"INTEGER", "D_NAME", "D_MONEY", "CHAR(3)"}));
    // Triggers are ordered by name, and A_AD was created inactive.
    QCOMPARE(column(dm.QTableTrigger, "RDB$TRIGGER_NAME"), (QStringList{"A_AD", "A_AI", "A_AU", "A_BD", "A_BI", "A_BU"}));
    QCOMPARE(column(dm.QTableTrigger, "TriggerType"),
             (QStringList{"AFTER DELETE", "AFTER INSERT", "AFTER UPDATE", "BEFORE DELETE", "BEFORE INSERT", "BEFORE UPDATE"}));
    QCOMPARE(column(dm.QTableTrigger, "TriggerState"), (QStringList{"Inactive", "Active", "Active", "Active", "Active", "Active"}));
    moveTo(dm.QIndex, "RDB$INDEX_NAME", "A_NAME");
    QCOMPARE(dm.QIndex.fieldByName("State").asString(), QString("Inactive"));
    QCOMPARE(dm.QIndex.fieldByName("IsUnique").asString(), QString("No"));
    QCOMPARE(column(dm.QIndexFields, "RDB$FIELD_NAME"), QStringList{"NAME"});

    moveTo(dm.QTables, "RDB$RELATION_NAME", "C");
    QCOMPARE(column(dm.QColumns, "RDB$FIELD_NAME"), (QStringList{"ID", "A_ID", "B1", "B2", "U"}));
    QCOMPARE(column(dm.QColumns, "FieldType"), (QStringList{"INTEGER", "INTEGER", "INTEGER", "INTEGER", "VARCHAR(10)"}));
    // The check constraint's own system triggers stay out of the list.
    QVERIFY(dm.QTableTrigger.isEmpty());
    const QStringList types = column(dm.QConstraints, "RDB$CONSTRAINT_TYPE");
    // The ID column's not null declaration also appears in the constraint list as NOT NULL.
    for (const char *t : {"PRIMARY KEY", "FOREIGN KEY", "UNIQUE", "CHECK", "NOT NULL"})
        QVERIFY2(types.contains(t), t);
    QVERIFY(column(dm.QConstraints, "RDB$CONSTRAINT_NAME").contains("C_CHK"));
    // Two unique indexes, from the primary key and from U's unique constraint; the foreign key
    // indexes are not unique.
    QCOMPARE(column(dm.QIndex, "IsUnique").count("Yes"), 2);

    moveTo(dm.QTables, "RDB$RELATION_NAME", "B");
    // A blob with sub_type 1 reads BLOB/TEXT.
    QCOMPARE(column(dm.QColumns, "FieldType"), (QStringList{"INTEGER", "INTEGER", "BLOB/TEXT"}));
    // Closing the master table list leaves its detail columns empty.
    dm.QTables.close();
    QVERIFY(dm.QColumns.isEmpty());
}

void TestDataModule::proceduresAndTheirParameterTexts()
{
    open();
    TDM &dm = *m_dm;
    QSignalSpy memos(&dm, &TDM::procParamsChanged);
    dm.QProc.first();
    // Emitting dataChanged by hand makes the data module rebuild both parameter texts.
    emit dm.QProc.dataChanged();
    QVERIFY(memos.count() > 0);
    QCOMPARE(dm.InParamsText, QString("  (X INTEGER, S VARCHAR(10)) "));
    QCOMPARE(dm.OutParamsText, QString("RETURNS  (Y NUMERIC(15, 2), T CHAR(5)) "));
    // META$HIDDEN sorts before P_IN_OUT and has no parameters, so both texts become empty once it
    // is current.
    dm.ShowDebugProcedures = true;
    dm.ReopenProcedure();
    QCOMPARE(column(dm.QProc, "RDB$PROCEDURE_NAME"), (QStringList{"META$HIDDEN", "P_IN_OUT"}));
    dm.QProc.first();
    QCOMPARE(dm.InParamsText, QString());
    QCOMPARE(dm.OutParamsText, QString());
}

void TestDataModule::reopenKeepsPosition()
{
    open();
    TDM &dm = *m_dm;
    // Each listButtons signal carries a list of button names and an enabled flag.
    QSignalSpy buttons(&dm, &TDM::listButtons);
    moveTo(dm.QTables, "RDB$RELATION_NAME", "X1");
    // X1 is dropped without the data module knowing. ReopenTablesSave then lands on X2 and leaves
    // no transaction open.
    exec(dm.Database, "drop table X1");
    dm.ReopenTablesSave();
    QCOMPARE(dm.QTables.fieldByName("RDB$RELATION_NAME").asString(), QString("X2"));
    QVERIFY(!dm.Database.inTransaction());
    // The table's own button, then those of its detail lists.
    QCOMPARE(buttons.at(0).at(0).toStringList(), QStringList{"SBDropTable"});
    QVERIFY(buttons.at(0).at(1).toBool());
    QCOMPARE(buttons.last().at(0).toStringList(), QStringList{"SBDropConstraint"});

    // No table name reaches ZZZ, so the walk runs past the last row to eof.
    dm.TableName = "ZZZ";
    dm.ReopenTablesSave();
    QVERIFY(dm.QTables.eof());

    dm.DomainName = "D_MONEY";
    dm.ReopenDomainSave();
    QCOMPARE(dm.QDomain.fieldByName("RDB$FIELD_NAME").asString(), QString("D_MONEY"));
    // A plain ReopenDomain does not restore the saved row: recNo reads 0.
    dm.ReopenDomain();
    QCOMPARE(dm.QDomain.recNo(), 0);

    // A column list reopened while the table stands still walks to its
    // column by name: the columns stand in position order (ID, NAME, AMOUNT,
    // CODE), so NAME is found and AMOUNT stops at ID, the first name not below it.
    moveTo(dm.QTables, "RDB$RELATION_NAME", "A");
    moveTo(dm.QColumns, "RDB$FIELD_NAME", "NAME");
    // ColumnName tracks the current column.
    QCOMPARE(dm.ColumnName, QString("NAME"));
    dm.ReopenColumns();
    QCOMPARE(dm.QColumns.fieldByName("RDB$FIELD_NAME").asString(), QString("NAME"));
    moveTo(dm.QColumns, "RDB$FIELD_NAME", "AMOUNT");
    dm.ReopenColumns();
    QCOMPARE(dm.QColumns.fieldByName("RDB$FIELD_NAME").asString(), QString("ID"));
}

void TestDataModule::generatorListStopsOnEqualName()
{
    open();
    TDM &dm = *m_dm;
    dm.GeneratorName = "G_ONE";
    dm.ReopenGenerator();
    QCOMPARE(dm.QGenerator.fieldByName("RDB$GENERATOR_NAME").asString(), QString("G_ONE"));
    // No name equals G_GONE, so the walk ends on the last row, G_TWO, even though G_ONE sorts
    // after G_GONE.
    dm.GeneratorName = "G_GONE"; // vanished: the last row
    dm.ReopenGenerator();
    QCOMPARE(dm.QGenerator.fieldByName("RDB$GENERATOR_NAME").asString(), QString("G_TWO"));
}

void TestDataModule::checkBoxesChangeTheText()
{
    open();
    TDM &dm = *m_dm;
    dm.ShowDebugGenerators = true;
    dm.ReopenGenerator();
    // With debug generators on, the query text has no META$ filter and META$TEST shows. Switched
    // off, the filter line returns ahead of the closing order line.
    QVERIFY(!dm.QGenerator.sql().join(' ').contains("META$"));
    QCOMPARE(column(dm.QGenerator, "RDB$GENERATOR_NAME"), (QStringList{"G_ONE", "G_TWO", "META$TEST"}));
    dm.ShowDebugGenerators = false;
    dm.ReopenGenerator();
    QCOMPARE(dm.QGenerator.sql().last(), QString("order by RDB$Generator_Name"));
    QVERIFY(dm.QGenerator.sql().contains("and (not RDB$Generator_Name containing \"META$\")"));

    // Dependencies work the same way: debug on drops the filter and shows META$HIDDEN, and debug
    // off puts the where line back.
    dm.ShowDebugDependencies = true;
    dm.ReopenDependencies();
    QVERIFY(!dm.QDepend.sql().join(' ').contains("META$"));
    QVERIFY(column(dm.QDepend, "RDB$DEPENDENT_NAME").contains("META$HIDDEN"));
    dm.ShowDebugDependencies = false;
    dm.ReopenDependencies();
    QVERIFY(dm.QDepend.sql().contains("where not RDB$Dependent_Name containing \"META$\""));
    QVERIFY(!column(dm.QDepend, "RDB$DEPENDENT_NAME").contains("META$HIDDEN"));
}

void TestDataModule::verboseColumnsFromKeyMap()
{
    {
        // The scripted Yes answers the repository's prompt. The block ends the prompter and both
        // statements before meta$Renew runs.
        engine::Statement q6(&m_dm->Database), q7(&m_dm->Database);
        platform::ScriptedPrompter p;
        platform::ScopedPrompter sp(p);
        p.answer(platform::Prompter::Answer::Yes);
        Repository(m_dm->Database, q6, q7).ensure([](int) {});
    }
    exec(m_dm->Database, "execute procedure meta$Renew");
    TDM &dm = *m_dm;
    // Both flags are set before open, so the column list is built with the PK, FK and RefTo
    // values.
    dm.MetaPresent = true;
    dm.VerboseColumns = true;
    open();
    moveTo(dm.QTables, "RDB$RELATION_NAME", "C");
    // On table C, ID is the primary key, A_ID refers to A, and B1 and B2 together refer to B; U
    // has no key mark.
    QCOMPARE(column(dm.QColumns, "PK"), (QStringList{"PK", "", "", "", ""}));
    QCOMPARE(column(dm.QColumns, "FK"), (QStringList{"", "FK", "FK", "FK", ""}));
    QCOMPARE(column(dm.QColumns, "RefTo"), (QStringList{"", "A", "B", "B", ""}));
    // After turning the flag off and refreshing, the PK field still exists but every value is
    // empty.
    dm.VerboseColumns = false;
    dm.QColumns.refresh();
    QCOMPARE(column(dm.QColumns, "PK"), (QStringList{"", "", "", "", ""}));
}

void TestDataModule::reconnectReadsTheNewDatabase()
{
    TestDatabase other;
    exec(*other.connect(), "create table ONLY_HERE (I integer)");
    wbtest::ScopedAlias first("FIRST", m_t->path());
    wbtest::ScopedAlias second("SECOND", other.path());
    m_dm.reset(); // the window makes its own data module
    platform::ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    // Two No answers are queued because two connects follow.
    p.answer(platform::Prompter::Answer::No).answer(platform::Prompter::Answer::No);
    wbtest::ScriptedDialogs d;
    d.user = "SYSDBA";
    Workbench w({});
    d.alias = "FIRST";
    w.browser->SBConnectClick();
    QCOMPARE(column(w.dm->QTables, "RDB$RELATION_NAME"), (QStringList{"A", "B", "C", "X1", "X2"}));
    d.alias = "SECOND";
    w.browser->SBConnectClick();
    // The second connect rereads every list: only ONLY_HERE shows and the procedure list is empty.
    QCOMPARE(column(w.dm->QTables, "RDB$RELATION_NAME"), QStringList{"ONLY_HERE"});
    QVERIFY(w.dm->QProc.isEmpty());
}

void TestDataModule::dialectThreeTimestamps()
{
    // Type code 35 is a TIMESTAMP in a dialect-3 database and the DATE of a
    // dialect-1 one (the schema's tables of this fixture).
    TestDatabase three(3);
    {
        auto db = three.connect();
        QCOMPARE(db->databaseDialect(), 3);
        exec(*db, "create domain D_STAMP as timestamp");
        exec(*db, "create table T3 (TS timestamp, D D_STAMP)");
        exec(*db, "create procedure P3 (A timestamp) returns (B timestamp) as begin B = A; suspend; end");
        exec(*db, "create generator G_PLAIN");
        exec(*db, "set generator G_PLAIN to 5");
        // Run with dialect 3, the quoted name keeps its space and dashes as a single identifier.
        db->executeImmediate("create generator \"G --X\"", 3);
    }
    // The recorder is started before the data module opens, so every statement it sends is logged
    // and checked below.
    engine::StatementRecorder log;
    m_dm = std::make_unique<TDM>();
    for (engine::Database *d : {&m_dm->Database, &m_dm->DatabaseN}) {
        d->setDriverName("INTRBASE");
        d->setParams({"SERVER NAME=" + three.path(), "USER NAME=SYSDBA"});
        d->open();
    }
    open();
    TDM &dm = *m_dm;
    // T3 is the only table, so QColumns shows its columns without moving: TIMESTAMP for TS, and
    // the domain name for D.
    QCOMPARE(column(dm.QColumns, "FieldType"), (QStringList{"TIMESTAMP", "D_STAMP"}));
    QCOMPARE(column(dm.QDomain, "DomainType"), QStringList{"TIMESTAMP"});
    dm.QProc.first();
    emit dm.QProc.dataChanged();
    QCOMPARE(dm.InParamsText, QString("  (A TIMESTAMP) "));
    QCOMPARE(dm.OutParamsText, QString("RETURNS  (B TIMESTAMP) "));
    // A generator name that cannot stand bare is not put into gen_id: its
    // value stays empty instead of another generator's being read.
    QCOMPARE(column(dm.QGenerator, "RDB$GENERATOR_NAME"), (QStringList{"G --X", "G_PLAIN"}));
    QCOMPARE(column(dm.QGenerator, "GenValue"), (QStringList{"", "5"}));
    for (const QString &sent : log.statements())
        QVERIFY2(!sent.contains("G --X"), qPrintable(sent));
    // The data module is reset before the fixture's database is checked, which must still report
    // dialect 1.
    m_dm.reset();

    auto one = m_t->connect();
    QCOMPARE(one->databaseDialect(), 1);
}

DUNMOOR_GUI_TEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
