// The metadata browser on real databases: the DDL commands with their
// exact statements, questions, repositioning and failure paths, the table
// views, the debug boxes, Refresh PK/FK, the BLOB memo, the templates, the
// incremental search and the data page.
#include "WorkbenchFixture.h"
#include "engine/ScrollingQuery.h"
#include "engine/StatementLog.h"
#include "support/GuiTestMain.h"
#include "workbench/fNewCol.h"
#include "workbench/mysimplere.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using platform::Prompter;
using namespace wbtest;

namespace {

// A window on a prepared database, on its browser page, with the statements
// it sends from then on recorded.
struct Browser : WindowBench {
    // Records every statement the window sends. It is cleared after setup and again by page(), so
    // each test sees only its own statements.
    engine::StatementRecorder log;
    // The dialect defaults to 1, in which double-quoted text is a string literal. The catalogue
    // queries in these tests depend on that.
    Browser(const QStringList &ddl, bool repository = false, int dialect = 1) : WindowBench(false, dialect)
    {
        prepare(ddl, repository);
        // Without a repository the workbench asks about one when it starts, so the answer No is
        // scripted before start() to keep that question from blocking.
        if (!repository)
            p.answer(Prompter::Answer::No); // the question about the repository
        start();
        // The browser page is opened before the log is cleared, so the selects that load it do not
        // count.
        b().SBGoBrowserClick();
        log.clear();
    }
    TDM &dm() { return *w->dm; }
    // index picks the browser tab. columnsTab picks a tab of the table details, but only when it
    // is not negative. The log is cleared after switching so that the reloads this causes are
    // dropped.
    void page(int index, int columnsTab = -1)
    {
        b().PCBrowser->setCurrentIndex(index);
        if (columnsTab >= 0)
            b().PCColumns->setCurrentIndex(columnsTab);
        log.clear();
    }
    // What changed the database: every statement but the selects.
    QStringList changes() const
    {
        // A statement counts as a change unless it begins with "select" in any letter case. The
        // list keeps the order in which statements were sent.
        QStringList out;
        for (const QString &s : log.statements())
            if (!s.startsWith("select", Qt::CaseInsensitive) && !s.startsWith("SELECT"))
                out << s;
        return out;
    }
    bool readyAndClean()
    {
        // Ready means: no failure flag, the ready flag set, the window enabled again and no
        // transaction left open.
        return !b().StatusFailed && b().StatusReady && b().isEnabled() && !dm().Database.inTransaction();
    }
    // The failure state asks for the same enabled window and closed transaction, but not for the
    // ready flag.
    bool failedAndClean() { return b().StatusFailed && b().isEnabled() && !dm().Database.inTransaction(); }
    // Handlers are called by name through the meta-object system, so each must be a slot or
    // invokable. An unknown name fails the test at this point.
    void run(const char *handler) { QVERIFY(QMetaObject::invokeMethod(&b(), handler)); }
};

QString nameAt(engine::DataSet &ds, const QString &field)
{
    // An empty list gives an empty name instead of a field read.
    return ds.isEmpty() ? QString() : ds.fieldByName(field).asString();
}

engine::Query &listNamed(TDM &dm, const QString &name)
{
    // Maps the list names used in the data rows to the data module's queries. QDepend is not in
    // this table, which is why debugBoxes reaches it directly.
    const QHash<QString, engine::Query *> lists{
        {"QDomain", &dm.QDomain},   {"QTables", &dm.QTables}, {"QGenerator", &dm.QGenerator},
        {"QView", &dm.QView},       {"QException", &dm.QException}, {"QProc", &dm.QProc},
        {"QIndex", &dm.QIndex},     {"QTableTrigger", &dm.QTableTrigger}, {"QConstraints", &dm.QConstraints},
        {"QColumns", &dm.QColumns}};
    return *lists.value(name);
}

// Three tables, so that a drop can be tried at the start, the middle and the end of the list.
const QStringList kThreeTables{"create table A1 (ID integer)", "create table B1 (ID integer)",
                               "create table C1 (ID integer)"};

} // namespace

class TestMetaBrowser : public QObject {
    Q_OBJECT
private slots:
    void dropsReposition_data();
    void dropsReposition();
    void refusedDropChangesNothing();
    void noAnswerNoDrop();
    void tableCommands_data();
    void tableCommands();
    void setGeneratorValue_data();
    void setGeneratorValue();
    void copyColumn_data();
    void copyColumn();
    void newColumn();
    void indexStatisticsShown();
    void userAndSystemTables();
    void debugBoxes_data();
    void debugBoxes();
    void refreshPkFk_data();
    void refreshPkFk();
    void blobAsMemo_data();
    void blobAsMemo();
    void templates();
    void incrementalSearch();
    void dataPageFetchesAsItScrolls();
    void twinNames_data();
    void twinNames();
    void indexCommandsWithoutIndex_data();
    void indexCommandsWithoutIndex();
    void dataPageBetweenTablesWithAndWithoutBlobs();
    void failingFetchTellsOnceAndKeepsTheGrid();
};

// ---------------------------------------------------------------- drops

void TestMetaBrowser::dropsReposition_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("ddl");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("gone"); // counts the dropped object afterwards

    // Double quotes make a string literal in dialect 1. %1 is filled with the dropped name.
    const QString tables = "select count(*) from rdb$relations where rdb$relation_name = \"%1\"";
    // After a drop the list moves to the next row, or to the previous one when the last row goes.
    // Dropping C1 from A1, B1, C1 therefore leaves B1 current.
    QTest::newRow("first table") << 1 << kThreeTables << "QTables" << "RDB$RELATION_NAME" << "SBDropTableClick"
                                 << "A1" << "drop table A1" << "B1" << tables;
    QTest::newRow("middle table") << 1 << kThreeTables << "QTables" << "RDB$RELATION_NAME" << "SBDropTableClick"
                                  << "B1" << "drop table B1" << "C1" << tables;
    QTest::newRow("last table") << 1 << kThreeTables << "QTables" << "RDB$RELATION_NAME" << "SBDropTableClick"
                                << "C1" << "drop table C1" << "B1" << tables;
    QTest::newRow("domain") << 0 << QStringList{"create domain D_A as integer", "create domain D_B as integer",
                                                "create domain D_C as integer"}
                            << "QDomain" << "RDB$FIELD_NAME" << "SBDropDomainClick" << "D_B" << "drop domain D_B"
                            << "D_C" << "select count(*) from rdb$fields where rdb$field_name = \"%1\"";
    // Firebird refuses writes to its system tables: a generator goes by its own statement.
    QTest::newRow("generator") << 3 << QStringList{"create generator G_A", "create generator G_B", "create generator G_C"}
                               << "QGenerator" << "RDB$GENERATOR_NAME" << "SBDropGenClick" << "G_B"
                               << "drop generator G_B" << "G_C"
                               << "select count(*) from rdb$generators where rdb$generator_name = \"%1\"";
    // T0 gives the views something to select from. The relations query serves here because views
    // are rows of rdb$relations.
    QTest::newRow("view") << 5 << QStringList{"create table T0 (ID integer)", "create view V_A as select * from T0",
                                              "create view V_B as select * from T0", "create view V_C as select * from T0"}
                          << "QView" << "RDB$VIEW_NAME" << "SBDropViewClick" << "V_B" << "drop view V_B" << "V_C"
                          << tables;
    QTest::newRow("exception") << 6 << QStringList{"create exception E_A \"a\"", "create exception E_B \"b\"",
                                                   "create exception E_C \"c\""}
                               << "QException" << "RDB$EXCEPTION_NAME" << "SBDropExceptionClick" << "E_B"
                               << "drop exception E_B" << "E_C"
                               << "select count(*) from rdb$exceptions where rdb$exception_name = \"%1\"";
    // The drop takes the procedure's dependency rows with it.
    QTest::newRow("procedure") << 7 << QStringList{"create table T0 (ID integer)", "create procedure P_A as begin end",
                                                   "create procedure P_B returns (N integer) as begin "
                                                   "select count(*) from T0 into :N; end",
                                                   "create procedure P_C as begin end"}
                               << "QProc" << "RDB$PROCEDURE_NAME" << "SBDropProcClick" << "P_B"
                               << "drop procedure P_B" << "P_C"
                               << "select count(*) from rdb$procedures where rdb$procedure_name = \"%1\" or exists "
                                  "(select 1 from rdb$dependencies where rdb$dependent_name = \"%1\")";
}

void TestMetaBrowser::dropsReposition()
{
    QFETCH(int, page);
    QFETCH(QStringList, ddl);
    QFETCH(QString, list);
    QFETCH(QString, field);
    QFETCH(QString, handler);
    QFETCH(QString, dropped);
    QFETCH(QString, sent);
    QFETCH(QString, current);
    QFETCH(QString, gone);
    Browser t(ddl);
    t.page(page);
    engine::Query &q = listNamed(t.dm(), list);
    // The row to drop is made current, since the drop handlers act on the current row.
    QVERIFY(q.locate(field, dropped));
    t.p.answer(Prompter::Answer::Yes);
    t.run(handler.toLatin1());
    // Exactly one prompt, the drop question, and below it exactly one statement that is not a
    // select.
    QCOMPARE(t.p.texts(), QStringList{"Drop now?"});
    QCOMPARE(t.changes(), QStringList{sent});
    QCOMPARE(nameAt(q, field), current);
    QVERIFY(t.readyAndClean());
    // The gone query is filled with the dropped name and must count nothing.
    QCOMPARE(t.value(gone.arg(dropped)).toInt(), 0);
}

void TestMetaBrowser::refusedDropChangesNothing()
{
    // A table a view reads cannot go: the server's text, the error state,
    // the transaction rolled back, the list neither reloaded nor moved.
    Browser t({"create table A1 (ID integer)", "create table B1 (ID integer)", "create view V1 as select * from A1"});
    t.page(1);
    QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", "A1"));
    t.p.answer(Prompter::Answer::Yes);
    t.b().SBDropTableClick();
    // The log, selects included, holds only the drop, which shows that the list was not reloaded.
    QCOMPARE(t.log.statements(), QStringList{"drop table A1"});
    // Two prompts: the drop question and the server's error.
    QCOMPARE(t.p.calls().size(), 2);
    // The server's message names the view column that depends on A1.
    QVERIFY2(t.p.calls().last().text.contains("COLUMN A1.ID"), qPrintable(t.p.calls().last().text));
    QVERIFY(t.failedAndClean());
    // The list is still on A1.
    QCOMPARE(nameAt(t.dm().QTables, "RDB$RELATION_NAME"), QString("A1"));
    QCOMPARE(t.value("select count(*) from rdb$relations where rdb$relation_name = \"A1\"").toInt(), 1);
}

void TestMetaBrowser::noAnswerNoDrop()
{
    Browser t({"create domain D_A as integer"});
    t.page(0);
    // Answering No to the drop question sends nothing and raises no error state.
    t.p.answer(Prompter::Answer::No);
    t.b().SBDropDomainClick();
    QVERIFY(t.changes().isEmpty());
    QVERIFY(!t.b().StatusFailed);
}

// ---------------------------------------------------------------- the table's details

void TestMetaBrowser::tableCommands_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("check"); // a value afterwards
    QTest::addColumn<int>("expected"); // -1: the command fails with the server's text

    const QString inactive = "select rdb$index_inactive from rdb$indices where rdb$index_name = \"%1\"";
    // Switching an index off sets rdb$index_inactive to 1. Switching it on sets 0.
    QTest::newRow("index off") << 1 << "QIndex" << "RDB$INDEX_NAME" << "IX_N" << "SBIndexInactiveClick" << false
                               << QStringList{"alter index IX_N InActive"} << inactive << 1;
    QTest::newRow("index on") << 1 << "QIndex" << "RDB$INDEX_NAME" << "IX_OFF" << "SBIndexActiveClick" << false
                              << QStringList{"alter index IX_OFF Active"} << inactive << 0;
    // Rebuilt and left on, where it used to end switched off.
    QTest::newRow("balance") << 1 << "QIndex" << "RDB$INDEX_NAME" << "IX_N" << "SBIndexBalanceClick" << false
                             << QStringList{"alter index IX_N InActive", "alter index IX_N Active"} << inactive << 0;
    // The server refuses to switch off the index of a primary key. Only the first statement of the
    // pair is sent, and the index stays active, with inactive 0.
    QTest::newRow("balance of a key's index") << 1 << "QIndex" << "RDB$INDEX_NAME" << "PK_T" << "SBIndexBalanceClick"
                                              << false << QStringList{"alter index PK_T InActive"} << inactive << -1;
    QTest::newRow("statistics") << 1 << "QIndex" << "RDB$INDEX_NAME" << "IX_N" << "SBIndexStatisticsClick" << false
                                << QStringList{"set statistics index IX_N"}
                                << "select count(*) from rdb$indices where rdb$index_name = \"%1\"" << 1;
    // Drops ask first, so only these rows set asks.
    QTest::newRow("drop index") << 1 << "QIndex" << "RDB$INDEX_NAME" << "IX_N" << "SBDropIndexClick" << true
                                << QStringList{"drop index IX_N"}
                                << "select count(*) from rdb$indices where rdb$index_name = \"%1\"" << 0;
    const QString trigger = "select rdb$trigger_inactive from rdb$triggers where rdb$trigger_name = \"%1\"";
    QTest::newRow("trigger off") << 2 << "QTableTrigger" << "RDB$TRIGGER_NAME" << "TR_T" << "SBTriggerInactiveClick"
                                 << false << QStringList{"alter trigger TR_T InActive"} << trigger << 1;
    QTest::newRow("trigger on") << 2 << "QTableTrigger" << "RDB$TRIGGER_NAME" << "TR_OFF" << "SBTriggerActiveClick"
                                << false << QStringList{"alter trigger TR_OFF Active"} << trigger << 0;
    QTest::newRow("drop trigger") << 2 << "QTableTrigger" << "RDB$TRIGGER_NAME" << "TR_T" << "SBDropTriggerClick"
                                  << true << QStringList{"drop trigger TR_T"}
                                  << "select count(*) from rdb$triggers where rdb$trigger_name = \"%1\"" << 0;
    QTest::newRow("drop constraint") << 4 << "QConstraints" << "RDB$CONSTRAINT_NAME" << "UQ_T" << "SBDropConstraintClick"
                                     << true << QStringList{"alter table T drop constraint UQ_T"}
                                     << "select count(*) from rdb$relation_constraints where rdb$constraint_name = \"%1\""
                                     << 0;
    QTest::newRow("drop column") << 0 << "QColumns" << "RDB$FIELD_NAME" << "X" << "SBDropColClick" << true
                                 << QStringList{"alter table T drop X"}
                                 << "select count(*) from rdb$relation_fields where rdb$field_name = \"%1\"" << 0;
}

void TestMetaBrowser::tableCommands()
{
    QFETCH(int, tab);
    QFETCH(QString, list);
    QFETCH(QString, field);
    QFETCH(QString, row);
    QFETCH(QString, handler);
    QFETCH(bool, asks);
    QFETCH(QStringList, sent);
    QFETCH(QString, check);
    QFETCH(int, expected);
    // T carries the key PK_T and the unique constraint UQ_T on U. IX_N is active and IX_OFF is
    // made and then switched off. TR_T is active and TR_OFF is created inactive.
    Browser t({"create table T (ID integer not null, N integer, U integer, X integer, constraint PK_T primary key (ID), "
               "constraint UQ_T unique (U))",
               "create index IX_N on T (N)", "create index IX_OFF on T (U)", "alter index IX_OFF inactive",
               "create trigger TR_T for T before insert as begin end",
               "create trigger TR_OFF for T inactive before update as begin end"});
    // T is the only user table, so it is already the current table for the detail tabs.
    t.page(1, tab);
    QVERIFY(listNamed(t.dm(), list).locate(field, row));
    // Only drops ask. The other commands run without a question, so a scripted answer there would
    // stay unused.
    if (asks)
        t.p.answer(Prompter::Answer::Yes);
    t.run(handler.toLatin1());
    QCOMPARE(t.changes(), sent);
    // Failure path: the single prompt is the server's message, since no question came before it.
    if (expected < 0) {
        QVERIFY(t.failedAndClean());
        QCOMPARE(t.p.calls().size(), 1);
        QCOMPARE(t.value(check.arg(row)).toInt(), 0); // still on
        return;
    }
    // The joined texts hold the drop question alone for drops, and are empty for every other
    // command.
    QCOMPARE(t.p.texts().join('|'), asks ? QString("Drop now?") : QString());
    QVERIFY(t.readyAndClean());
    QCOMPARE(t.value(check.arg(row)).toInt(), expected);
    // For on/off commands the list is read again; it must stay on the same row and show the new
    // flag.
    if (check.contains("_inactive")) { // the list shows the state just set, on the same row
        engine::Query &l = listNamed(t.dm(), list);
        QCOMPARE(nameAt(l, field), row);
        QCOMPARE(l.fieldByName(list == "QIndex" ? "RDB$INDEX_INACTIVE" : "RDB$TRIGGER_INACTIVE").asInteger(), expected);
    }
    // T still has other indexes after IX_N is dropped, so the index buttons remain enabled.
    if (handler == "SBDropIndexClick") // the five buttons follow the list's rows
        QVERIFY(t.b().button("SBIndexBalance")->isEnabled());
}

void TestMetaBrowser::setGeneratorValue_data()
{
    QTest::addColumn<bool>("generators");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<qlonglong>("value");
    // With no generators, the empty-list message appears but is not a failure. An empty edit sends
    // nothing and shows nothing. Text that is not an integer is quoted in the message and sets the
    // failure flag. A value beyond 32 bits is sent as typed.
    QTest::newRow("no generators") << false << "5" << QStringList() << "List is empty!" << false << 0LL;
    QTest::newRow("empty edit") << true << "" << QStringList() << "" << false << 0LL;
    QTest::newRow("not an integer") << true << "5 + 1" << QStringList() << "\"5 + 1\" is not an integer" << true << 0LL;
    QTest::newRow("integer") << true << "42" << QStringList{"set generator G1 to 42"} << "" << false << 42LL;
    QTest::newRow("64-bit") << true << "5000000000" << QStringList{"set generator G1 to 5000000000"} << "" << false
                            << 5000000000LL;
}

void TestMetaBrowser::setGeneratorValue()
{
    QFETCH(bool, generators);
    QFETCH(QString, typed);
    QFETCH(QStringList, sent);
    QFETCH(QString, message);
    QFETCH(bool, failed);
    QFETCH(qlonglong, value);
    // E_CHECK exists only for checking the value below.
    Browser t(generators ? QStringList{"create generator G1", "create exception E_CHECK \"wrong value\""}
                         : QStringList());
    // Page 3 holds the generators.
    t.page(3);
    t.b().EditGenValue->setText(typed);
    t.b().SBSetGenValueClick();
    QCOMPARE(t.changes(), sent);
    // Only as much of the joined texts as the message is long is compared, so the prompt may go on
    // past it. When no message is expected, up to 1000 characters must be empty, which means no
    // prompt at all.
    QCOMPARE(t.p.texts().join('|').left(message.isEmpty() ? 1000 : message.size()), message);
    if (!message.isEmpty())
        QVERIFY2(t.p.calls().first().text.startsWith(message), qPrintable(t.p.calls().first().text));
    QCOMPARE(t.b().StatusFailed, failed);
    QVERIFY(t.b().isEnabled());
    if (!generators)
        return;
    // Read in dialect 3: a dialect-1 gen_id gives only the low 32 bits.
    auto db = t.t.connect();
    db->executeImmediate(
        QString("execute block as begin if (gen_id(G1, 0) <> %1) then exception E_CHECK; end").arg(value), 3);
}

void TestMetaBrowser::copyColumn_data()
{
    QTest::addColumn<bool>("targetSet");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("copied");
    // With both columns set, A is copied into B in both rows, so two rows have B = A. Without a
    // target, B stays null, and a comparison with null is never true, so no row counts.
    QTest::newRow("both set") << true << "update T set B = A" << 2;
    // A statement without its target is never sent; the refusal is shown.
    QTest::newRow("no target") << false << "" << 0;
}

void TestMetaBrowser::copyColumn()
{
    QFETCH(bool, targetSet);
    QFETCH(QString, sent);
    QFETCH(int, copied);
    Browser t({"create table T (A integer, B integer)", "insert into T values (1, null)", "insert into T values (2, null)"});
    t.page(1, 0);
    // A is marked as the source with the from button; B then becomes current.
    QVERIFY(t.dm().QColumns.locate("RDB$FIELD_NAME", "A"));
    t.b().SBFromColClick();
    QVERIFY(t.dm().QColumns.locate("RDB$FIELD_NAME", "B"));
    if (targetSet)
        t.b().SBToColClick();
    // Only the copy command's own statements should count.
    t.log.clear();
    t.b().SBCopyColClick();
    QCOMPARE(t.changes(), sent.isEmpty() ? QStringList() : QStringList{sent});
    QCOMPARE(t.b().StatusFailed, !targetSet);
    // The refusal shows up as exactly one prompt.
    QCOMPARE(t.p.calls().size(), targetSet ? 0 : 1);
    QVERIFY(t.b().isEnabled() && !t.dm().Database.inTransaction());
    QCOMPARE(t.value("select count(*) from T where B = A").toInt(), copied);
}

void TestMetaBrowser::newColumn()
{
    Browser t({"create table T (A integer)"});
    t.page(1, 0);
    int tries = 0;
    QString failure, kept;
    // The hook drives the new-column dialog as a user would, and returns the dialog's result to
    // the code that showed it.
    platform::ModalHook previous = platform::setModalHook([&](QDialog &d) {
        auto *dialog = qobject_cast<TfmNewCol *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        // FormShow is called here in place of the dialog showing itself.
        dialog->FormShow();
        // A refused type keeps the dialog open with its text for a correction.
        dialog->EditColName->setText("c2"); // taken as the server takes it
        dialog->EditColType->setText("intgr");
        // Submits the dialog. The server refuses the type, so the dialog is not accepted.
        dialog->BitBtn1Click();
        ++tries;
        if (dialog->result() == QDialog::Accepted)
            return dialog->result();
        // The last prompt holds the server's error for the refused type.
        failure = t.p.calls().isEmpty() ? QString() : t.p.calls().last().text;
        // The dialog keeps the typed type so that it can be corrected.
        kept = dialog->EditColType->text();
        dialog->EditColType->setText("varchar(10)");
        dialog->BitBtn1Click();
        ++tries;
        return dialog->result();
    });
    t.b().SBNewColClick();
    // The previous hook is restored before the checks, so a failed check cannot leave this hook
    // installed.
    platform::setModalHook(previous);
    QCOMPARE(tries, 2);
    QCOMPARE(kept, QString("intgr"));
    QVERIFY2(failure.contains("INTGR", Qt::CaseInsensitive), qPrintable(failure));
    // Both attempts reached the server with the name upper-cased, and only the second succeeded.
    QCOMPARE(t.changes(), (QStringList{"alter table T add C2 intgr", "alter table T add C2 varchar(10)"}));
    QVERIFY(t.readyAndClean());
    QVERIFY(t.dm().QColumns.locate("RDB$FIELD_NAME", "C2"));
    // T now has its original column plus C2.
    QCOMPARE(t.value("select count(*) from rdb$relation_fields where rdb$relation_name = \"T\"").toInt(), 2);
}

void TestMetaBrowser::indexStatisticsShown()
{
    // One over the distinct keys: at most seven decimals, no trailing zeros.
    QStringList ddl{"create table T (A integer, B integer, C integer)", "create index IX_A on T (A)",
                    "create index IX_B on T (B)", "create index IX_C on T (C)"};
    for (int i = 1; i <= 12; ++i)
        ddl << QString("insert into T values (%1, %2, 7)").arg(i).arg(i % 2);
    Browser t(ddl);
    t.page(1, 1);
    const QAbstractItemModel *m = t.b().DBGIndex->model();
    // The statistics are the last column of the index grid.
    const int statistics = m->columnCount() - 1;
    // The index statistics have not been recomputed yet, and the indexes were created on an empty
    // table, so the value reads 0.
    QCOMPARE(m->index(0, statistics).data().toString(), QString("0")); // made on the empty table
    const QStringList expected{"0.0833333", "0.5", "1"};
    for (int row = 0; row < 3; ++row) {
        // IX_A, IX_B and IX_C are located in turn, and grid rows 0 to 2 are expected to hold them
        // in that order.
        QVERIFY(t.dm().QIndex.locate("RDB$INDEX_NAME", QString("IX_") + QChar('A' + row)));
        t.b().button("SBIndexStatistics")->click();
        QCOMPARE(m->index(row, statistics).data().toString(), expected[row]);
    }
}

// ---------------------------------------------------------------- views, boxes, refresh

void TestMetaBrowser::userAndSystemTables()
{
    // With the repository present, META$ tables exist to show among the system tables.
    Browser t({"create table A1 (ID integer)"}, true);
    t.page(1);
    auto names = [&t] {
        QStringList out;
        for (int i = 0; i < t.dm().QTables.recordCount(); ++i)
            out << t.dm().QTables.textAt(i, 0);
        return out;
    };
    // SpeedButton2 switches the list to system tables, with a three-line query. Repository tables
    // count as system tables because their names contain META$.
    t.b().SpeedButton2->click();
    QCOMPARE(t.dm().QTables.sql(),
             (QStringList{"select distinct RDB$Relation_Name, RDB$External_File from RDB$Relations",
                          "where RDB$SYSTEM_FLAG = 1 or (RDB$Relation_Name containing \"META$\")",
                          "order by RDB$Relation_Name"}));
    QVERIFY(names().contains("RDB$RELATIONS"));
    QVERIFY(names().contains("META$POINTS"));
    QVERIFY(!names().contains("A1"));
    // SpeedButton1 switches back to user tables, with a four-line query, so only A1 is listed.
    t.b().SpeedButton1->click();
    QCOMPARE(t.dm().QTables.sql().size(), 4);
    QCOMPARE(names(), QStringList{"A1"});
    QVERIFY(t.b().SpeedButton1->isChecked());
}

void TestMetaBrowser::debugBoxes_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("name");
    // Each row names a page, its check box, the list it filters and a repository object that shows
    // only when the box is ticked.
    QTest::newRow("generators") << 3 << "CBDebGen" << "QGenerator" << "META$CODEGEN";
    QTest::newRow("procedures") << 7 << "CBDebProc" << "QProc" << "META$RENEW";
    QTest::newRow("dependencies") << 2 << "CBDebDep" << "QDepend" << "META$RENEW";
}

void TestMetaBrowser::debugBoxes()
{
    QFETCH(int, page);
    QFETCH(QString, box);
    QFETCH(QString, list);
    QFETCH(QString, name);
    // There is no DDL of its own; the repository alone supplies the objects.
    Browser t({}, true);
    t.page(page);
    engine::Query &q = list == "QDepend" ? t.dm().QDepend : listNamed(t.dm(), list);
    // The name is searched in the list's first field.
    const QString field = q.fields().first().name;
    auto *check = t.b().findChild<QCheckBox *>(box);
    // Unticked by default, which hides the repository objects. Ticking shows them, and unticking
    // hides them again.
    QVERIFY(!check->isChecked());
    QVERIFY(!q.locate(field, name));
    check->click();
    QVERIFY(q.locate(field, name));
    check->click();
    QVERIFY(!q.locate(field, name));
}

void TestMetaBrowser::refreshPkFk_data()
{
    QTest::addColumn<bool>("repository");
    QTest::addColumn<QStringList>("texts");
    // The run is confirmed by a question. Without the repository, a second message follows it.
    QTest::newRow("with the repository")
        << true << QStringList{"Now META$RENEW will be started. It may take some time (3-15 min). Run now?"};
    QTest::newRow("without") << false
                             << QStringList{"Now META$RENEW will be started. It may take some time (3-15 min). Run now?",
                                            "There are no META$ structures in this DB"};
}

void TestMetaBrowser::refreshPkFk()
{
    QFETCH(bool, repository);
    QFETCH(QStringList, texts);
    // D references M, which gives the refresh one dependency to record.
    Browser t({"create table M (ID integer not null primary key)",
               "create table D (ID integer not null primary key, M_ID integer references M)"},
              repository);
    t.page(1, 0);
    t.p.answer(Prompter::Answer::Yes);
    t.b().SBRefreshAllClick();
    QCOMPARE(t.p.texts(), texts);
    QVERIFY(t.readyAndClean());
    // The status panel is empty afterwards.
    QVERIFY(t.b().StatusPanel1->text().isEmpty());
    if (!repository)
        return;
    QVERIFY(t.b().SBRefreshAll->isEnabled());
    // The dependency is recorded with D as T1 and M as T2.
    QCOMPARE(t.value("select count(*) from meta$dep where T1 = \"D\" and T2 = \"M\"").toInt(), 1);
    // Verbose: the key columns show once the box is ticked.
    QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", "D"));
    // Ticking the verbose box shows the key columns. For M_ID, RefTo names the referenced table M.
    t.b().CBVerboseCol->click();
    QVERIFY(t.b().VerboseColumns);
    QVERIFY(t.dm().QColumns.locate("RDB$FIELD_NAME", "M_ID"));
    QCOMPARE(t.dm().QColumns.fieldByName("RefTo").asString(), QString("M"));
}

// ---------------------------------------------------------------- BLOB as memo

void TestMetaBrowser::blobAsMemo_data()
{
    QTest::addColumn<QStringList>("ddl");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("message");
    // In this row every row of T has a key value of its own.
    QTest::newRow("one-column key") << QStringList{"create table T (K integer not null primary key, X integer, "
                                                   "B blob sub_type 1)",
                                                   "insert into T values (1, 1, \"first\")",
                                                   "insert into T values (2, 1, \"second\")"}
                                    << "B" << "";
    // The second row shares its first key value with the first.
    QTest::newRow("two-column key") << QStringList{"create table T (K integer not null, X integer not null, "
                                                   "B blob sub_type 1, primary key (K, X))",
                                                   "insert into T values (1, 1, \"first\")",
                                                   "insert into T values (1, 2, \"second\")"}
                                    << "B" << "";
    // Its index takes the constraint's name, with no PRIMARY in it.
    QTest::newRow("named key") << QStringList{"create table T (K integer not null, X integer, B blob sub_type 1, "
                                              "constraint T_KEY primary key (K))",
                                              "insert into T values (1, 1, \"first\")",
                                              "insert into T values (2, 1, \"second\")"}
                               << "B" << "";
    // With no primary key, the row cannot be found, and the message says so.
    QTest::newRow("no key") << QStringList{"create table T (K integer, X integer, B blob sub_type 1)",
                                           "insert into T values (1, 1, \"first\")",
                                           "insert into T values (2, 1, \"second\")"}
                            << "B" << "Unable to find record due to absence of PK";
    // A key column is no BLOB: nothing is shown, and the table list stays usable.
    QTest::newRow("not a BLOB") << QStringList{"create table T (K integer not null primary key, X integer, "
                                               "B blob sub_type 1)",
                                               "insert into T values (1, 1, \"first\")",
                                               "insert into T values (2, 1, \"second\")"}
                                << "K" << "K is not a BLOB column";
}

void TestMetaBrowser::blobAsMemo()
{
    QFETCH(QStringList, ddl);
    QFETCH(QString, column);
    QFETCH(QString, message);
    Browser t(ddl);
    TfmBrowser &b = t.b();
    b.SBHideBlobClick(); // nothing shown: nothing happens
    QVERIFY(!b.BlobShown);
    // Tab 3 of the details is the data grid, which shows T's two rows.
    t.page(1, 3);
    QCOMPARE(b.DataGridModel->rowCount(), 2);
    // Row 1 is the second row inserted, the one holding "second".
    b.DBGrid4->selectRow(1);
    // The current column decides which value the memo shows.
    QVERIFY(t.dm().QColumns.locate("RDB$FIELD_NAME", column));
    b.SBShowBlobClick();
    // Failure path: the message, an empty read-only memo, the hide button checked and the table
    // list still usable.
    if (!message.isEmpty()) {
        QCOMPARE(t.p.texts(), QStringList{message});
        QVERIFY(b.DBDataMemo->isReadOnly());
        QVERIFY(b.DBDataMemo->toPlainText().isEmpty());
        QVERIFY(!b.BlobShown);
        QVERIFY(b.button("SBHideBlob")->isChecked());
        QVERIFY(b.DBGTables->isEnabled());
        return;
    }
    QVERIFY(t.p.calls().isEmpty());
    QVERIFY(b.BlobShown);
    QCOMPARE(b.DBDataMemo->toPlainText(), QString("second"));
    // The table list is disabled while the memo is shown, so the table cannot change under it.
    QVERIFY(!b.DBGTables->isEnabled());
    QCOMPARE(b.StatusPanel1->text(), QString("   Hint: Press \"Hide BLOB\" button to table change."));
    // Post writes the memo back. Exactly one row changes and "first" stays. In the two-column key
    // case both rows share K = 1, so the write must use both key columns to reach only the second
    // row.
    b.DBDataMemo->setPlainText("changed");
    b.DBNavigator2->findChild<QToolButton *>("Post")->click();
    QCOMPARE(t.value("select count(*) from T where B = \"changed\"").toInt(), 1);
    QCOMPARE(t.value("select count(*) from T where B = \"first\"").toInt(), 1);
    // Moves the column list off B. Hiding brings it back to B and keeps the data grid on row 1.
    t.dm().QColumns.first();
    b.SBHideBlobClick();
    QVERIFY(!b.BlobShown);
    QVERIFY(b.DBGTables->isEnabled());
    QCOMPARE(nameAt(t.dm().QColumns, "RDB$FIELD_NAME"), QString("B"));
    QCOMPARE(b.DBGrid4->currentIndex().row(), 1);
    QVERIFY(!b.button("SBCutMemo")->isEnabled());
}

// ---------------------------------------------------------------- templates

void TestMetaBrowser::templates()
{
    Browser t({"create table T1 (ID integer)"});
    TfmBrowser &b = t.b();
    // For each template: the handler, the expected first line, the caret position (-1 means it is
    // not checked), and whether the SQL text page ends up current.
    const struct {
        const char *handler;
        QString first;
        int caret;
        bool textPage;
    } cases[] = {{"SBNewDomainClick", "create domain MyDomain as ", 14, false},
                 {"SBNewIndexClick", "create index MyIndex on T1", 13, true},
                 {"SBNewConstraintClick", "alter table T1", -1, true}};
    for (const auto &c : cases) {
        // Each pass restores the same starting point: the tables page, the records page and old
        // text with the caret at its end.
        b.SBGoBrowserClick();
        b.PCBrowser->setCurrentIndex(1);
        b.PCSQL->setCurrentWidget(b.TSSQLRecords);
        b.SQLBody->setPlainText("old text");
        QTextCursor end = b.SQLBody->textCursor();
        end.movePosition(QTextCursor::End);
        b.SQLBody->setTextCursor(end);
        t.run(c.handler);
        // A template switches the window to the SQL master page.
        QVERIFY(b.SBGoMaster->isChecked());
        QCOMPARE(b.PCMain->currentWidget(), b.TSSQLMaster);
        QCOMPARE(lines(b.SQLBody).first(), c.first);
        // The old text is replaced, not appended to.
        QVERIFY(!lines(b.SQLBody).contains("old text"));
        if (c.caret >= 0)
            QCOMPARE(b.SQLBody->textCursor().position(), c.caret);
        QCOMPARE(b.PCSQL->currentWidget(), c.textPage ? b.TSSQLText : b.TSSQLRecords);
    }
    // Templates only fill the editor; nothing is run.
    QVERIFY(t.changes().isEmpty()); // nothing is run
}

// ---------------------------------------------------------------- search and data

void TestMetaBrowser::incrementalSearch()
{
    Browser t({"create table AA (ID integer)", "create table ABA (ID integer)", "create table ABB (ID integer)",
               "create table B1 (ID integer)", "create domain D_A as integer", "create domain D_B as integer"});
    TfmBrowser &b = t.b();
    t.page(1);
    engine::Query &tables = t.dm().QTables;
    auto current = [](engine::Query &q) { return q.fields().isEmpty() ? QString() : q.text(0); };
    // Typing into the grid builds the prefix, and "a" finds AA.
    QTest::keyClick(b.DBGTables, Qt::Key_A, Qt::NoModifier);
    QCOMPARE(current(tables), QString("AA"));
    QTest::keyClicks(b.DBGTables, "b");
    // The prefix is kept in upper case.
    QCOMPARE(b.IncrementalSearchPrefix, QString("AB"));
    QCOMPARE(current(tables), QString("ABA"));
    QTest::keyClicks(b.DBGTables, "b");
    QCOMPARE(current(tables), QString("ABB"));
    // Never backwards: ABBA is searched from ABB on.
    QTest::keyClicks(b.DBGTables, "a");
    // No name starts with ABBA. The search goes on from ABB and lands on B1.
    QCOMPARE(current(tables), QString("B1"));
    // One prefix for every list: the domains start from it.
    b.PCBrowser->setCurrentIndex(0);
    // The domain grid extends the same prefix to ABBAD, and the list lands on D_A.
    QTest::keyClicks(b.DBGDomain, "d");
    QCOMPARE(b.IncrementalSearchPrefix, QString("ABBAD"));
    QCOMPARE(current(t.dm().QDomain), QString("D_A"));
    // Escape empties the prefix. On the tables grid, Escape returns to the first row, AA.
    QTest::keyClick(b.DBGDomain, Qt::Key_Escape);
    QVERIFY(b.IncrementalSearchPrefix.isEmpty());
    b.PCBrowser->setCurrentIndex(1);
    QTest::keyClick(b.DBGTables, Qt::Key_Escape);
    QCOMPARE(current(tables), QString("AA"));
}

void TestMetaBrowser::dataPageFetchesAsItScrolls()
{
    Browser t({"create table BIG (ID integer)", "create table SMALL (ID integer)"});
    {
        auto db = t.t.connect();
        // The procedure inserts the 1000 rows in a single call and is dropped afterwards, so it
        // never appears in the lists.
        testsupport::exec(*db, "create procedure FILL as declare variable I integer = 0; begin "
                               "while (I < 1000) do begin insert into BIG values (:I); I = I + 1; end end");
        testsupport::exec(*db, "execute procedure FILL");
        testsupport::exec(*db, "drop procedure FILL");
        testsupport::exec(*db, "insert into SMALL values (7)");
    }
    TfmBrowser &b = t.b();
    t.page(1);
    QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", "BIG"));
    b.PCColumns->setCurrentIndex(3);
    // Only the first batch is fetched, and the cursor stays open while more rows remain.
    QCOMPARE(b.DataGridModel->rowCount(), engine::ScrollingModel::kBatch);
    QVERIFY(t.dm().TCurrentRows.isOpen());
    QVERIFY(b.DataGridModel->canFetchMore(QModelIndex()));
    // Last fetches every remaining row and makes the final row current.
    b.DBNavigator1->findChild<QToolButton *>("Last")->click();
    QCOMPARE(b.DataGridModel->rowCount(), 1000);
    QCOMPARE(b.DBGrid4->currentIndex().row(), 999);
    // The cursor is closed once it is exhausted.
    QVERIFY(!t.dm().TCurrentRows.isOpen()); // let go at the end
    // The data follows the current table.
    QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", "SMALL"));
    // Selecting another table reloads the grid.
    QCOMPARE(b.DataGridModel->rowCount(), 1);
    QCOMPARE(b.DataGridModel->data(b.DataGridModel->index(0, 0)).toString(), QString("7"));
    // A table shown on the data page can still be dropped.
    QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", "BIG"));
    t.p.answer(Prompter::Answer::Yes);
    // BIG drops even though its data was shown, and the list moves on to SMALL, the next name.
    b.SBDropTableClick();
    QCOMPARE(t.p.texts().join('|'), QString("Drop now?"));
    QVERIFY(t.readyAndClean());
    QCOMPARE(nameAt(t.dm().QTables, "RDB$RELATION_NAME"), QString("SMALL"));
}


// ---------------------------------------------------------------- twin names

void TestMetaBrowser::twinNames_data()
{
    // On a dialect-3 database, the quoted twin is refused with nothing sent
    // and read back unchanged; the plain upper-case object beside it works.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("table"); // the current table for the detail tabs
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("twin");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QStringList>("sent"); // for the plain one
    QTest::addColumn<QString>("check");    // a value of the object named %1
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after"); // of the plain one
    // In dialect 3 only single quotes make string literals; double quotes would name identifiers.
    const QString relation = "select count(*) from rdb$relations where rdb$relation_name = '%1'";
    // Counts only active indexes, with a null inactive flag read as 0.
    const QString index = "select count(*) from rdb$indices where rdb$index_name = '%1' and coalesce(rdb$index_inactive, 0) = 0";
    const QString trigger = "select count(*) from rdb$triggers where rdb$trigger_name = '%1' and rdb$trigger_inactive = 0";
    // The twin is spelt with lower-case letters. The plain object beside it bears the same name in
    // upper case, and its statement uses that upper-case name.
    QTest::newRow("drop table") << 1 << -1 << "" << "QTables" << "RDB$RELATION_NAME" << "lowr" << "SBDropTableClick"
                                << QStringList{"drop table LOWR"} << relation << 1 << 0;
    QTest::newRow("drop view") << 5 << -1 << "" << "QView" << "RDB$VIEW_NAME" << "ViewM" << "SBDropViewClick"
                               << QStringList{"drop view VIEWM"} << relation << 1 << 0;
    QTest::newRow("drop procedure") << 7 << -1 << "" << "QProc" << "RDB$PROCEDURE_NAME" << "ProcM" << "SBDropProcClick"
                                    << QStringList{"drop procedure PROCM"}
                                    << "select count(*) from rdb$procedures where rdb$procedure_name = '%1'" << 1 << 0;
    QTest::newRow("drop generator") << 3 << -1 << "" << "QGenerator" << "RDB$GENERATOR_NAME" << "GenM" << "SBDropGenClick"
                                    << QStringList{"drop generator GENM"}
                                    << "select count(*) from rdb$generators where rdb$generator_name = '%1'" << 1 << 0;
    // Setting a value removes nothing, so both counts stay 1.
    QTest::newRow("set generator") << 3 << -1 << "" << "QGenerator" << "RDB$GENERATOR_NAME" << "GenM"
                                   << "SBSetGenValueClick" << QStringList{"set generator GENM to 7"}
                                   << "select count(*) from rdb$generators where rdb$generator_name = '%1'" << 1 << 1;
    QTest::newRow("drop exception") << 6 << -1 << "" << "QException" << "RDB$EXCEPTION_NAME" << "ExcM"
                                    << "SBDropExceptionClick" << QStringList{"drop exception EXCM"}
                                    << "select count(*) from rdb$exceptions where rdb$exception_name = '%1'" << 1 << 0;
    QTest::newRow("drop domain") << 0 << -1 << "" << "QDomain" << "RDB$FIELD_NAME" << "DomM" << "SBDropDomainClick"
                                 << QStringList{"drop domain DOMM"}
                                 << "select count(*) from rdb$fields where rdb$field_name = '%1'" << 1 << 0;
    // The index and trigger rows need MIXEDCASE as the current table and their own detail tab.
    QTest::newRow("index inactive") << 1 << 1 << "MIXEDCASE" << "QIndex" << "RDB$INDEX_NAME" << "IxMixed"
                                    << "SBIndexInactiveClick" << QStringList{"alter index IXMIXED InActive"} << index << 1 << 0;
    QTest::newRow("index active") << 1 << 1 << "MIXEDCASE" << "QIndex" << "RDB$INDEX_NAME" << "IxMixed"
                                  << "SBIndexActiveClick" << QStringList{"alter index IXMIXED Active"} << index << 1 << 1;
    QTest::newRow("index balance") << 1 << 1 << "MIXEDCASE" << "QIndex" << "RDB$INDEX_NAME" << "IxMixed"
                                   << "SBIndexBalanceClick"
                                   << QStringList{"alter index IXMIXED InActive", "alter index IXMIXED Active"} << index
                                   << 1 << 1;
    QTest::newRow("index statistics") << 1 << 1 << "MIXEDCASE" << "QIndex" << "RDB$INDEX_NAME" << "IxMixed"
                                      << "SBIndexStatisticsClick" << QStringList{"set statistics index IXMIXED"} << index
                                      << 1 << 1;
    QTest::newRow("drop index") << 1 << 1 << "MIXEDCASE" << "QIndex" << "RDB$INDEX_NAME" << "IxMixed" << "SBDropIndexClick"
                                << QStringList{"drop index IXMIXED"} << index << 1 << 0;
    QTest::newRow("trigger inactive") << 1 << 2 << "MIXEDCASE" << "QTableTrigger" << "RDB$TRIGGER_NAME" << "TrgM"
                                      << "SBTriggerInactiveClick" << QStringList{"alter trigger TRGM InActive"} << trigger
                                      << 1 << 0;
    QTest::newRow("trigger active") << 1 << 2 << "MIXEDCASE" << "QTableTrigger" << "RDB$TRIGGER_NAME" << "TrgM"
                                    << "SBTriggerActiveClick" << QStringList{"alter trigger TRGM Active"} << trigger << 1 << 1;
    QTest::newRow("drop trigger") << 1 << 2 << "MIXEDCASE" << "QTableTrigger" << "RDB$TRIGGER_NAME" << "TrgM"
                                  << "SBDropTriggerClick" << QStringList{"drop trigger TRGM"} << trigger << 1 << 0;
    // The column and the constraint belong to COLS.
    QTest::newRow("drop column") << 1 << 0 << "COLS" << "QColumns" << "RDB$FIELD_NAME" << "Col" << "SBDropColClick"
                                 << QStringList{"alter table COLS drop COL"}
                                 << "select count(*) from rdb$relation_fields where rdb$field_name = '%1'" << 1 << 0;
    QTest::newRow("drop constraint") << 1 << 4 << "COLS" << "QConstraints" << "RDB$CONSTRAINT_NAME" << "UqM"
                                     << "SBDropConstraintClick" << QStringList{"alter table COLS drop constraint UQM"}
                                     << "select count(*) from rdb$relation_constraints where rdb$constraint_name = '%1'"
                                     << 1 << 0;
}

void TestMetaBrowser::twinNames()
{
    QFETCH(int, page);
    QFETCH(int, tab);
    QFETCH(QString, table);
    QFETCH(QString, list);
    QFETCH(QString, field);
    QFETCH(QString, twin);
    QFETCH(QString, handler);
    QFETCH(QStringList, sent);
    QFETCH(QString, check);
    QFETCH(int, before);
    QFETCH(int, after);
    // The twin schema is built on a dialect-3 database.
    Browser t(testsupport::twinSchema(), false, 3);
    // Only the set-generator row uses this value; the other handlers ignore the edit.
    t.b().EditGenValue->setText("7");
    // For example, the twin "ViewM" gives the plain name "VIEWM".
    const QString plain = twin.toUpper();
    t.page(page);
    // The detail tabs follow the current table, so the table is chosen before the tab is switched.
    if (!table.isEmpty())
        QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", table));
    // Switching to the tab also clears the log.
    if (tab >= 0)
        t.page(page, tab);
    engine::Query &q = listNamed(t.dm(), list);
    QVERIFY(q.locate(field, twin));
    if (list == "QGenerator") // the twin's value is never read as the plain one's
        QCOMPARE(q.fieldByName("GenValue").asString(), QString());
    t.log.clear();
    t.run(handler.toLatin1());
    // The refusal names both the twin and the upper-case name a dialect-1 statement would reach.
    QCOMPARE(t.p.texts(), QStringList{QString("The name \"%1\" differs from its upper case: a dialect-1 statement would "
                                              "name %2 instead, so it can only be named quoted, in dialect 3. "
                                              "Nothing was sent.")
                                          .arg(twin, plain)});
    QCOMPARE(t.changes(), QStringList());
    QVERIFY(t.failedAndClean());
    // Trimmed because catalogue names are stored in blank-padded CHAR columns.
    QCOMPARE(nameAt(q, field).trimmed(), twin); // still listed as the catalogue holds it
    // Neither object changed.
    QCOMPARE(t.value(check.arg(twin)).toInt(), before);
    QCOMPARE(t.value(check.arg(plain)).toInt(), before);

    t.p.clear();
    QVERIFY(q.locate(field, plain));
    t.p.answer(Prompter::Answer::Yes); // where it asks "Drop now?"
    // The same handler, now on the plain object, goes through.
    t.run(handler.toLatin1());
    QCOMPARE(t.changes(), sent);
    QVERIFY(t.readyAndClean());
    QCOMPARE(t.value(check.arg(plain)).toInt(), after);
    // The twin is still untouched.
    QCOMPARE(t.value(check.arg(twin)).toInt(), before);
}

void TestMetaBrowser::indexCommandsWithoutIndex_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("handler");
    // Row names are the handler names. Tab 1 holds the index commands, tab 2 the trigger commands.
    for (const char *h : {"SBIndexActiveClick", "SBIndexInactiveClick", "SBIndexBalanceClick", "SBIndexStatisticsClick",
                          "SBDropIndexClick"})
        QTest::newRow(h) << 1 << h;
    for (const char *h : {"SBTriggerActiveClick", "SBTriggerInactiveClick", "SBDropTriggerClick"})
        QTest::newRow(h) << 2 << h;
}

void TestMetaBrowser::indexCommandsWithoutIndex()
{
    // A command with no object sends nothing.
    QFETCH(int, tab);
    QFETCH(QString, handler);
    // T has no index and no trigger, so both lists are empty.
    Browser t({"create table T (ID integer)"});
    t.page(1, tab);
    t.run(handler.toLatin1());
    // Each command shows the empty-list message and neither fails nor leaves a transaction open.
    QCOMPARE(t.p.texts(), QStringList{"List is empty!"});
    QCOMPARE(t.changes(), QStringList());
    QVERIFY(t.b().isEnabled() && !t.b().StatusFailed && !t.dm().Database.inTransaction());
}

void TestMetaBrowser::dataPageBetweenTablesWithAndWithoutBlobs()
{
    // BLOB columns in different places, and a table with more columns than
    // the other has BLOBs and the reverse: one data page serves them all.
    Browser t({"create table PROJECT (ID integer, NAME varchar(20), DESCR blob sub_type 1, PIC blob, X integer)",
               "create table COUNTRY (NAME varchar(15), CURRENCY varchar(10))",
               "create table NOTES (BODY blob sub_type 1, ID integer)"});
    // fillRows numbers the rows from 1, so PROJECT's row 230 holds DESCR "text 230" and X = 230 *
    // 2 = 460.
    fillRows(t, "PROJECT", 230, ":I, 'p' || :I, 'text ' || :I, 'bin', :I * 2");
    fillRows(t, "COUNTRY", 14, "'c' || :I, 'cur'");
    fillRows(t, "NOTES", 120, "'note ' || :I, :I");
    TfmBrowser &b = t.b();
    t.page(1, 3);
    // The visits alternate between the tables and between BLOB and plain columns at different
    // positions.
    const struct {
        const char *table;
        int rows;
        const char *column;
        const char *lastValue;
    } visits[] = {{"PROJECT", 230, "DESCR", "text 230"}, {"COUNTRY", 14, "NAME", "c14"},
                  {"PROJECT", 230, "X", "460"},         {"NOTES", 120, "BODY", "note 120"},
                  {"COUNTRY", 14, "CURRENCY", "cur"},   {"NOTES", 120, "ID", "120"},
                  {"PROJECT", 230, "PIC", "bin"},       {"COUNTRY", 14, "NAME", "c14"}};
    // Two rounds, so that each table is visited again after each of the others.
    for (int round = 0; round < 2; ++round) {
        for (const auto &v : visits) {
            QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", v.table));
            // At most one batch is shown before Last is pressed.
            QCOMPARE(b.DataGridModel->rowCount(), qMin(v.rows, int(engine::ScrollingModel::kBatch)));
            b.DBNavigator1->findChild<QToolButton *>("Last")->click();
            QCOMPARE(b.DataGridModel->rowCount(), v.rows);
            QCOMPARE(b.DataGridModel->value(v.rows - 1, v.column).toString(), QString(v.lastValue));
            // No prompt may appear on any visit.
            QVERIFY2(t.p.calls().isEmpty(), qPrintable(t.p.texts().join('|')));
        }
    }
}

void TestMetaBrowser::failingFetchTellsOnceAndKeepsTheGrid()
{
    // Row 150 cannot be computed: the server refuses that fetch, well after
    // the first screen.
    Browser t({"create table BAD (ID integer, Q computed by (1000 / (ID - 150)))",
               "create table GOOD (ID integer)"});
    // With IDs 1 to 300, the row with ID 150 divides by zero.
    fillRows(t, "BAD", 300, ":I");
    fillRows(t, "GOOD", 3, ":I");
    TfmBrowser &b = t.b();
    t.page(1);
    QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", "BAD"));
    b.PCColumns->setCurrentIndex(3);
    // The first batch is fetched before that row is reached.
    QCOMPARE(b.DataGridModel->rowCount(), engine::ScrollingModel::kBatch);
    b.DBNavigator1->findChild<QToolButton *>("Last")->click();
    // The refused fetch is reported exactly once.
    QCOMPARE(t.p.calls().size(), 1);
    QVERIFY2(t.p.texts().first().contains("divide by zero"), qPrintable(t.p.texts().first()));
    // The rows before the refused one stay, and nothing more is asked for.
    QCOMPARE(b.DataGridModel->rowCount(), 149);
    // The rows with IDs 1 to 149 stay, the last of them current at zero-based row 148, and no
    // further fetch is attempted.
    QVERIFY(!b.DataGridModel->canFetchMore(QModelIndex()));
    QCOMPARE(b.DBGrid4->currentIndex().row(), 148);
    QVERIFY(b.isEnabled() && b.DBGrid4->isEnabled());
    // The grid goes on serving the next table.
    QVERIFY(t.dm().QTables.locate("RDB$RELATION_NAME", "GOOD"));
    // GOOD loads its three rows, and no second message appears.
    QCOMPARE(b.DataGridModel->rowCount(), 3);
    QCOMPARE(t.p.calls().size(), 1);
}

DUNMOOR_GUI_TEST_MAIN(TestMetaBrowser)
#include "tst_metabrowser.moc"
