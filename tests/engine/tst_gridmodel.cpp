// The grid model over data sets: columns and headers from the field
// settings, BLOB cells, the current row across resets, edits through the
// table, and the disable/enable contract as a view sees it.
#include "engine/Error.h"
#include "engine/GridModel.h"
#include "engine/Query.h"
#include "engine/Table.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using engine::DataSet;
using engine::DataSetState;
using engine::GridModel;
using engine::Query;
using engine::Table;
using testsupport::exec;
using testsupport::scalar;
using testsupport::TestDatabase;

namespace {

void makeDocs(engine::Database &db)
{
    exec(db, "create table DOC (ID integer not null primary key, TITLE varchar(20), BODY blob sub_type 1, "
             "PIC blob sub_type 0, OWNER char(31))");
    exec(db, "insert into DOC values (1, 'one', 'text of one', null, 'ANN')");
    exec(db, "insert into DOC values (2, 'two', null, null, 'BOB')");
    exec(db, "insert into DOC values (3, 'three', 'text of three', null, 'ANN')");
}

QStringList headers(const GridModel &m)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal).toString();
    return out;
}

} // namespace

class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void headersHiddenFieldsAndCells();
    void blobCellsByChoice();
    void currentRowKeptOnReset();
    void editsPostThroughTable();
    void failedEditIsReported();
    void insertAndDeleteAsRows();
    void frozenDataSetFreezesModel();
    void numbersWithTheirDeclaredScale_data();
    void numbersWithTheirDeclaredScale();
    void cellTextIsTheDataSetsText();
};

// Checks that the columns follow the data set's visible fields, calculated ones included, with
// headers taken from display labels; while the query is closed the model has no rows and no
// columns at all.
void TestGridModel::headersHiddenFieldsAndCells()
{
    TestDatabase t;
    auto db = t.connect();
    makeDocs(*db);
    Query q(db.get());
    q.setSql("select ID, TITLE, OWNER from DOC order by ID");
    q.setFieldVisible("ID", false);
    q.setDisplayLabel("TITLE", "Title");
    q.addCalculatedField("Shout", engine::FieldType::VarChar, 20);
    // The handler fills Shout for each record from its TITLE, so row 1, whose TITLE is "two",
    // shows "TWO" in column 2.
    q.setCalcFieldsHandler([](engine::CalcRecord &r) { r.setValue("Shout", r.asString("TITLE").toUpper()); });
    GridModel m(&q);
    // The tester checks the model against Qt's item model rules on every change for as long as it
    // lives, so each later step is checked as well.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.columnCount(), 0);
    q.open();
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(headers(m), (QStringList{"Title", "OWNER", "Shout"}));
    // With ID hidden, grid column 0 is TITLE; fieldAt turns a grid column back into the data set's
    // field index, which is not the same number here.
    QCOMPARE(m.fieldAt(0), q.fieldIndex("TITLE"));
    QCOMPARE(m.columnOf("OWNER"), 1);
    // A hidden field has no column, so columnOf gives -1 rather than a position.
    QCOMPARE(m.columnOf("ID"), -1);
    QCOMPARE(m.data(m.index(2, 0)).toString(), QString("three"));
    QCOMPARE(m.data(m.index(0, 1)).toString(), QString("ANN")); // CHAR trimmed
    QCOMPARE(m.data(m.index(1, 2)).toString(), QString("TWO"));
    QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable)); // a plain query

    // Settings changed while open reach the header at once.
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    // Showing ID again moves every column one place to the right, and the model announces this
    // with exactly one reset instead of piecemeal column signals.
    q.setFieldVisible("ID", true);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(headers(m), (QStringList{"ID", "Title", "OWNER", "Shout"}));
    // A title of this grid only; another grid keeps the field's label.
    GridModel other(&q);
    // The field is named here in lower case, yet TITLE's header changes; the leading blank of the
    // title is kept as given.
    m.setTitle("title", " Docs");
    QCOMPARE(headers(m), (QStringList{"ID", " Docs", "OWNER", "Shout"}));
    QCOMPARE(headers(other), (QStringList{"ID", "Title", "OWNER", "Shout"}));
    // Closing the query empties the model of rows.
    q.close();
    QCOMPARE(m.rowCount(), 0);
}

// BLOB cells show a placeholder until setBlobsAsText is switched on; then text BLOBs show their
// contents and binary ones their bytes, while NULL stays an empty string in both modes.
void TestGridModel::blobCellsByChoice()
{
    TestDatabase t;
    auto db = t.connect();
    makeDocs(*db);
    // Only row 0 gets a binary PIC value; the other rows keep NULL.
    exec(*db, "update DOC set PIC = 'abc' where ID = 1");
    Query q(db.get());
    q.setSql("select ID, BODY, PIC from DOC order by ID");
    q.open();
    GridModel m(&q);
    QCOMPARE(m.data(m.index(0, 1)).toString(), QString("(BLOB)"));
    QCOMPARE(m.data(m.index(0, 2)).toString(), QString("(BLOB)"));
    QCOMPARE(m.data(m.index(1, 1)).toString(), QString()); // NULL
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // The whole switch is reported by a single dataChanged signal, not one per cell.
    m.setBlobsAsText(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.data(m.index(0, 1)).toString(), QString("text of one"));
    QCOMPARE(m.data(m.index(2, 1)).toString(), QString("text of three"));
    // Each byte becomes two hex digits: 'a', 'b', 'c' are 0x61, 0x62, 0x63, which gives "616263".
    QCOMPARE(m.data(m.index(0, 2)).toString(), QString("616263")); // binary as hex
}

// The current row follows the same record across a reset, even when that record's position
// changes.
void TestGridModel::currentRowKeptOnReset()
{
    TestDatabase t;
    auto db = t.connect();
    makeDocs(*db);
    Table doc(db.get());
    doc.setTableName("DOC");
    // Ordered by TITLE, the rows are one, three, two, so row 2 is the record with ID 2.
    doc.setIndexFieldNames("TITLE");
    doc.open();
    GridModel m(&doc);
    QSignalSpy current(&m, &GridModel::currentRowChanged);
    // setCurrentRow moves the table's cursor and emits currentRowChanged with the new row number.
    QVERIFY(m.setCurrentRow(2)); // "two"
    QCOMPARE(doc.fieldByName("ID").asInteger(), 2);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.last().at(0).toInt(), 2);

    // The row is inserted behind the table's back and stays invisible to the model until refresh.
    exec(*db, "insert into DOC (ID, TITLE) values (4, 'four')");
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    doc.refresh();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(m.rowCount(), 4);
    // "four" sorts first: the same row is now one further down, and the
    // model says so after its reset.
    QCOMPARE(m.currentRow(), 3);
    QCOMPARE(current.last().at(0).toInt(), 3);
    QCOMPARE(m.data(m.index(m.currentRow(), m.columnOf("TITLE"))).toString(), QString("two"));
    // A row past the end is refused and the current row is left as it was.
    QVERIFY(!m.setCurrentRow(9));
    QCOMPARE(m.currentRow(), 3);
}

// Edits made through setData are posted to the server at once, and the edited row is recalculated
// and repainted.
void TestGridModel::editsPostThroughTable()
{
    TestDatabase t;
    auto db = t.connect();
    makeDocs(*db);
    Table doc(db.get());
    doc.setTableName("DOC");
    doc.setIndexFieldNames("ID");
    doc.addCalculatedField("Upper");
    doc.setCalcFieldsHandler([](engine::CalcRecord &r) { r.setValue("Upper", r.asString("TITLE").toUpper()); });
    doc.open();
    GridModel m(&doc);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int title = m.columnOf("TITLE");
    // Only stored non-BLOB fields are editable: TITLE is, while the calculated Upper column and
    // the BODY BLOB are not.
    QVERIFY(m.flags(m.index(1, title)) & Qt::ItemIsEditable);
    QVERIFY(!(m.flags(m.index(1, m.columnOf("Upper"))) & Qt::ItemIsEditable));
    QVERIFY(!(m.flags(m.index(1, m.columnOf("BODY"))) & Qt::ItemIsEditable));
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // setData puts the table into edit mode, assigns the value and posts it, so afterwards the
    // table is back in Browse with its cursor still on row 1.
    QVERIFY(m.setData(m.index(1, title), "deux"));
    QCOMPARE(doc.state(), DataSetState::Browse);
    QCOMPARE(doc.recNo(), 1);
    QCOMPARE(scalar(*db, "select TITLE from DOC where ID = 2").toString(), QString("deux"));
    QCOMPARE(m.data(m.index(1, title)).toString(), QString("deux"));
    // The calculated field of the edited row is computed again.
    QCOMPARE(m.data(m.index(1, m.columnOf("Upper"))).toString(), QString("DEUX"));
    // The check only asks for at least one dataChanged; the last of them must name the edited row.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 1);
}

// A post that the server rejects is reported through editFailed and lastError, and the row stays
// in edit mode.
void TestGridModel::failedEditIsReported()
{
    TestDatabase t;
    auto db = t.connect();
    makeDocs(*db);
    Table doc(db.get());
    doc.setTableName("DOC");
    doc.setIndexFieldNames("ID");
    doc.open();
    GridModel m(&doc);
    QSignalSpy failed(&m, &GridModel::editFailed);
    // Giving row 0 the ID 2 collides with the existing record 2, so the post fails and setData
    // returns false.
    QVERIFY(!m.setData(m.index(0, m.columnOf("ID")), 2)); // key violation
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().at(0).toString().contains("violation of PRIMARY or UNIQUE KEY"));
    QCOMPARE(m.lastError(), failed.first().at(0).toString());
    // Still editing the row, showing what was typed; the user fixes it.
    QCOMPARE(doc.state(), DataSetState::Edit);
    QCOMPARE(m.data(m.index(0, m.columnOf("ID"))).toString(), QString("2"));
    // Moving away is refused while the edit cannot be posted.
    QVERIFY(!m.setCurrentRow(2));
    QCOMPARE(failed.count(), 2);
    QCOMPARE(doc.recNo(), 0);
    // ID 10 is free, so this post succeeds and leaves the row with that key.
    QVERIFY(m.setData(m.index(0, m.columnOf("ID")), 10));
    QCOMPARE(scalar(*db, "select count(*) from DOC where ID = 10").toInt(), 1);
}

// Inserts and deletes in the data set reach the model as rowsInserted and rowsRemoved rather than
// as a reset.
void TestGridModel::insertAndDeleteAsRows()
{
    TestDatabase t;
    auto db = t.connect();
    makeDocs(*db);
    Table doc(db.get());
    doc.setTableName("DOC");
    doc.setIndexFieldNames("ID");
    doc.open();
    GridModel m(&doc);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy current(&m, &GridModel::currentRowChanged);
    // The new row appears after the three existing ones, at row 3, which becomes current.
    doc.insert();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m.rowCount(), 4);
    QCOMPARE(current.last().at(0).toInt(), 3);
    // Posting ID 7, the highest key, keeps the row last in ID order.
    QVERIFY(m.setData(m.index(3, m.columnOf("ID")), 7));
    QCOMPARE(doc.state(), DataSetState::Browse);
    // Removing the current record (ID 7) takes the row count back to 3, and the current row falls
    // to the new last row, 2.
    doc.remove();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.currentRow(), 2);
    // An insert cancelled at once, as the privilege list does after insert.
    connect(&doc, &DataSet::afterInsert, &doc, &DataSet::cancel);
    doc.insert();
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(doc.state(), DataSetState::Browse);
    QCOMPARE(m.currentRow(), 2);
}

// Between disableControls and enableControls the model ignores every change to the data set, then
// catches up with a single reset.
void TestGridModel::frozenDataSetFreezesModel()
{
    TestDatabase t;
    auto db = t.connect();
    makeDocs(*db);
    Query q(db.get());
    q.setSql("select * from DOC order by ID");
    q.open();
    GridModel m(&q);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy current(&m, &GridModel::currentRowChanged);
    // While the data set is frozen, the refresh, the filter and the move to the last row below
    // produce no reset and no currentRowChanged.
    q.disableControls();
    exec(*db, "delete from DOC where ID = 1");
    q.refresh();
    q.setFilter("[OWNER]='ann'");
    q.setFiltered(true);
    q.last();
    // The model keeps what it showed; nothing it serves is out of range.
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(current.count(), 0);
    // The model still counts three rows, but the data set now holds fewer, so the cell of row 2
    // comes back as a null QVariant rather than reading past the data set's rows.
    QVERIFY(m.data(m.index(2, 0)).isNull());
    // ID 1 was deleted and BOB fails the filter, so only record 3 is left; the lower-case 'ann' in
    // the filter still matches the padded CHAR value 'ANN'.
    q.enableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.currentRow(), 0);
    QCOMPARE(m.data(m.index(0, m.columnOf("TITLE"))).toString(), QString("three"));
}

DUNMOOR_TEST_MAIN(TestGridModel)
// NUMERIC and DECIMAL cells show their declared digits, as the export
// writes them, whatever integer or floating type the server stores them in;
// an edited cell as well.
void TestGridModel::numbersWithTheirDeclaredScale_data()
{
    // Each row gives the dialect the database is created in, the column type, the literal that is
    // inserted and the text the cell must show.
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // 43.5 declared with scale 2 is padded to two decimals, 43.50.
    QTest::newRow("integer storage") << 1 << "numeric(9,2)" << "43.5" << "43.50";
    QTest::newRow("whole number") << 1 << "decimal(9,2)" << "32" << "32.00";
    QTest::newRow("smallint storage") << 1 << "numeric(4,1)" << "-12" << "-12.0";
    // The value has fifteen digits; with scale 2 it is shown as 1234567890123.40, without losing
    // the last digit.
    QTest::newRow("double storage") << 1 << "numeric(15,2)" << "1234567890123.4" << "1234567890123.40";
    QTest::newRow("bigint storage") << 3 << "decimal(18,4)" << "-7.5" << "-7.5000";
    // Columns without a declared scale show the number as it is stored, with no padding.
    QTest::newRow("no scale") << 1 << "integer" << "32" << "32";
    QTest::newRow("double precision") << 1 << "double precision" << "0.1" << "0.1";
}

void TestGridModel::numbersWithTheirDeclaredScale()
{
    QFETCH(int, dialect);
    QFETCH(QString, type);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    TestDatabase t(dialect);
    auto db = t.connect();
    for (const QString &sql : {"create table N (ID integer not null primary key, V " + type + ")",
                               "insert into N values (1, " + stored + ")"})
        db->executeImmediate(sql, dialect);
    Table n(db.get());
    n.setTableName("N");
    n.open();
    GridModel m(&n);
    // Column 1 is V, since ID comes first in the table.
    QCOMPARE(m.data(m.index(0, 1)).toString(), shown);
    n.edit(); // the cell now reads the edit buffer
    // Assigning the field its own value leaves the table in edit mode, so the cell is formatted
    // from the edit buffer, which must give the same text.
    n.fieldByName("V").setValue(n.fieldByName("V").value());
    QCOMPARE(n.state(), engine::DataSetState::Edit);
    QCOMPARE(m.data(m.index(0, 1)).toString(), shown);
    // Cancelling discards the edit buffer, so nothing is posted.
    n.cancel();
}

// The cells a view paints read the same text the data set gives, for every
// kind of value, NULL included, and on a filtered data set whose rows are a
// selection of those fetched.
void TestGridModel::cellTextIsTheDataSetsText()
{
    TestDatabase t;
    auto db = t.connect();
    // There is one column of each kind; B uses octets, so its cells show hex.
    exec(*db, "create table V (ID integer, C char(8), S varchar(10), B varchar(4) character set octets, "
              "D date, N numeric(9,3), F double precision)");
    exec(*db, "insert into V values (1, 'ab', 'x', 'AB', '2024-02-29 13:14:15', 1.5, 0.25)");
    // Row 2 is NULL in every column except ID.
    exec(*db, "insert into V values (2, null, null, null, null, null, null)");
    exec(*db, "insert into V values (3, 'cd', '', 'CD', '2024-03-01', -2, 1e10)");
    Query q(db.get());
    q.setSql("select * from V order by ID");
    q.open();
    GridModel m(&q);
    // Every cell must be a QString equal to q.textAt for the same row and field; NULL cells are
    // held to the same rule.
    const auto expectSameText = [&] {
        QCOMPARE(m.rowCount(), q.recordCount());
        for (int r = 0; r < m.rowCount(); ++r)
            for (int c = 0; c < m.columnCount(); ++c) {
                const QVariant cell = m.data(m.index(r, c));
                QCOMPARE(cell.typeId(), int(QMetaType::QString));
                QCOMPARE(cell.toString(), q.textAt(r, m.fieldAt(c)));
            }
    };
    expectSameText();
    QCOMPARE(m.data(m.index(0, m.columnOf("D"))).toString(), QString("2024-02-29 13:14:15"));
    // The octets value 'AB' is the bytes 0x41 and 0x42, so the cell shows "4142".
    QCOMPARE(m.data(m.index(0, m.columnOf("B"))).toString(), QString("4142"));
    // A NULL VARCHAR shows as an empty string.
    QCOMPARE(m.data(m.index(1, m.columnOf("S"))).toString(), QString());
    // The filter keeps only record 3, so model row 0 and q.textAt(0, ...) both refer to that
    // filtered row, not to the first row fetched.
    q.setFilter("[ID]='3'");
    q.setFiltered(true);
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.data(m.index(0, m.columnOf("C"))).toString(), QString("cd"));
    expectSameText();
    // A number format shows in the cells as in the data set's text.
    q.setFiltered(false);
    // Record 1 is now unfiltered again; N's 1.500 (scale 3) is shown under the format as 1.5.
    q.setDisplayFormat("N", "#.#######");
    QCOMPARE(m.data(m.index(0, m.columnOf("N"))).toString(), QString("1.5"));
    expectSameText();
}

#include "tst_gridmodel.moc"
