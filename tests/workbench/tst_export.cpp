// Text export: the separator dialog, the shared save dialog, the overwrite
// question, the file format and the value texts, against real databases.
#include "WorkbenchFixture.h"
#include "engine/Error.h"
#include "engine/Query.h"
#include "engine/ScrollingQuery.h"
#include "engine/Table.h"
#include "support/GuiTestMain.h"
#include "support/RealClicks.h"
#include "workbench/Export.h"
#include "workbench/fdivider.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <QTime>
#include <cmath>
#include <limits>

using platform::Prompter;
using platform::ScriptedPrompter;
using testsupport::exec;
using testsupport::TestDatabase;
using namespace wbtest;

// Registers ExportFieldFormat with Qt's metatype system so that QTest::addColumn and QFETCH can
// carry it as a column of the valueText data rows.
Q_DECLARE_METATYPE(ExportFieldFormat)

namespace {

// The exact question text the export puts to the prompter before replacing an existing file;
// overwriteQuestion expects it in the recorded texts after each save-dialog entry.
const QString kOverwrite = "File exists. Owerwrite?";

// Reads the whole file; a file that cannot be opened yields the marker text "<missing>", so a
// never-written file does not compare equal to any expected content, the empty one included.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// Creates or truncates the file and fills it with the given bytes; the checks fail the test when
// the file cannot be opened or fewer bytes than given were written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Answers the separator dialog: types a text (a null text types nothing)
// and presses OK, or presses Cancel.
class DividerAnswer {
public:
    // Installs a modal hook for as long as this object lives; only a TfmDivider dialog is
    // answered, and any other dialog comes back Rejected. The hook it replaces is kept and put
    // back by the destructor, so answers set in nested scopes undo in reverse order.
    explicit DividerAnswer(const QString &typed = QString(), bool cancel = false)
    {
        // typed and cancel are captured by value because the hook runs long after this constructor
        // has returned.
        m_previous = platform::setModalHook([typed, cancel](QDialog &d) {
            auto *div = qobject_cast<TfmDivider *>(&d);
            if (!div)
                return int(QDialog::Rejected);
            // The result is cleared first, so the value handed back reflects only what the button
            // or OK handler sets below.
            d.setResult(0);
            if (cancel) {
                div->BitBtn2->click();
                return d.result();
            }
            // A null text leaves the edit as the dialog offered it, which is how
            // separatorAndFileNameRemembered reuses the remembered separator; an empty but
            // non-null text would clear the edit instead.
            if (!typed.isNull())
                div->EditDivider->setText(typed);
            // The OK handler is called directly, so any check it makes on the typed text runs just
            // as it would for a real click.
            div->BitBtn1Click();
            return d.result();
        });
    }
    // Puts back the hook that was active before this answer, so a later test step sees the dialog
    // unhooked again.
    ~DividerAnswer() { platform::setModalHook(m_previous); }

private:
    platform::ModalHook m_previous;
};

// Everything one test needs: a database, the forms, a scripted prompter.
struct Fixture {
    // Members initialise in declaration order: t must exist before db connects to it, prompter
    // before installed makes it current, and forms before window binds to its browser; destruction
    // runs in reverse, so the prompter is uninstalled before it is destroyed.
    TestDatabase t;
    std::unique_ptr<engine::Database> db = t.connect();
    ScriptedPrompter prompter;
    platform::ScopedPrompter installed{prompter};
    Workbench forms{{}};
    // A reference into the forms object, valid only while forms lives.
    TfmBrowser &window = *forms.browser;
    // Each test writes its files here; the folder and everything in it go when the fixture is
    // destroyed.
    QTemporaryDir dir;

    QString file(const QString &name) const { return dir.filePath(name); }
    // Builds, prepares and opens a query on the fixture's connection; any error from open
    // propagates to the test.
    std::unique_ptr<engine::Query> query(const QString &sql)
    {
        auto q = std::make_unique<engine::Query>(db.get());
        q->setSql(sql);
        q->open();
        return q;
    }
};

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each test slot once per row added by the _data slot of the same name, with
    // QFETCH reading that row.
    void valueText_data();
    void valueText();

    void exampleByteForByte();
    void hiddenFieldsAndLabels();
    void valuesAsTheServerHoldsThem();
    void nonAsciiSurvives();
    void separatorAndFileNameRemembered();
    void emptySeparatorRefused();
    void refusalsEndTheExport();
    void overwriteQuestion();
    void emptyResultLeavesTheOldFile();
    void unwritableTargetsEndInError_data();
    void unwritableTargetsEndInError();
    void failureMidwayKeepsTheOldFile();
    void filledUpMidwayNamesTheReason();
    void dataPageHeldRowsThenTheRest_data();
    void dataPageHeldRowsThenTheRest();
};

// -------------------------------------------------------------- value texts

void TestExport::valueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<ExportFieldFormat>("format");
    QTest::addColumn<QString>("text");
    // The value rows show what the two members do: two gives two decimals, four gives four, and
    // single marks a value widened from a single-precision float.
    const ExportFieldFormat plain;
    const ExportFieldFormat two{2, false};
    const ExportFieldFormat four{4, false};
    const ExportFieldFormat single{0, true};

    QTest::newRow("null") << QVariant() << plain << "";
    // The minimum 64-bit value is built as -9223372036854775807 - 1 because the literal
    // 9223372036854775808 does not fit in a signed long long.
    QTest::newRow("bigint") << QVariant(qint64(-9223372036854775807LL) - 1) << plain << "-9223372036854775808";
    QTest::newRow("numeric keeps its digits") << QVariant(12.5) << two << "12.50";
    // 7 / 10 / 10 as the engine divides: 0.06999999999999999
    QTest::newRow("numeric division noise") << QVariant(7.0 / 10.0 / 10.0) << two << "0.07";
    // -7 divided by 10 four times is -0.0007, which four decimals show in full with its sign.
    QTest::newRow("numeric negative") << QVariant(-7.0 / 10.0 / 10.0 / 10.0 / 10.0) << four << "-0.0007";
    // A numeric value is written in fixed notation whatever its size: 1e15 with two decimals is
    // 1000000000000000.00, not an exponent form.
    QTest::newRow("numeric no exponent") << QVariant(1e15) << two << "1000000000000000.00";
    QTest::newRow("numeric 15 digits") << QVariant(1234567890123.45) << two << "1234567890123.45";
    // -0.001 rounded to two decimals is zero, and the expected text has no minus sign.
    QTest::newRow("numeric tiny negative") << QVariant(-0.001) << two << "0.00";
    // Without decimals, a double gets its shortest form, switching to an exponent with at least
    // two exponent digits for very large or very small magnitudes, as the next two rows show.
    QTest::newRow("double") << QVariant(0.1) << plain << "0.1";
    QTest::newRow("double large") << QVariant(1e20) << plain << "1e+20";
    QTest::newRow("double small") << QVariant(1.5e-7) << plain << "1.5e-07";
    // double(0.1f) is about 0.100000001490116; the single flag makes it print as the 0.1 that was
    // stored.
    QTest::newRow("float widened") << QVariant(double(0.1f)) << single << "0.1";
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << plain << "2024-02-29";
    // The year is zero-padded to four digits: year 33 gives 0033.
    QTest::newRow("date early") << QVariant(QDate(33, 1, 5)) << plain << "0033-01-05";
    QTest::newRow("time") << QVariant(QTime(7, 5, 3)) << plain << "07:05:03";
    // Milliseconds appear only when they are not zero, as three digits after a dot.
    QTest::newRow("time with ms") << QVariant(QTime(23, 59, 59, 120)) << plain << "23:59:59.120";
    QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7), Qt::UTC)) << plain
                               << "2024-02-29 13:45:07";
    QTest::newRow("timestamp with ms") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, 5), Qt::UTC))
                                       << plain << "2024-02-29 13:45:07.005";
    // A timestamp exactly at midnight is written as the date alone.
    QTest::newRow("timestamp at midnight") << QVariant(QDateTime(QDate(2024, 1, 31), QTime(0, 0), Qt::UTC))
                                           << plain << "2024-01-31";
    QTest::newRow("boolean") << QVariant(true) << plain << "true";
    // Text is written as it stands: a separator, a CR LF or a trailing blank inside a value is
    // neither quoted nor escaped.
    QTest::newRow("text unchanged") << QVariant("a;b\r\nc ") << plain << "a;b\r\nc ";
    QTest::newRow("text not ASCII") << QVariant("Grüße, Ωμέγα, 日本") << plain << "Grüße, Ωμέγα, 日本";
    // Bytes become two lowercase hex digits each; the explicit length 4 keeps the leading NUL
    // byte, and "A" is a separate literal because \xffA would otherwise parse as one hex escape.
    QTest::newRow("bytes as hex") << QVariant(QByteArray("\x00\x7f\xff" "A", 4)) << plain << "007fff41";
}

void TestExport::valueText()
{
    QFETCH(QVariant, value);
    QFETCH(ExportFieldFormat, format);
    QFETCH(QString, text);
    // The whole check is exportValueText for the row's value and format against the expected text.
    QCOMPARE(exportValueText(value, format), text);
}

// ------------------------------------------------------------------ files

void TestExport::exampleByteForByte()
{
    // The file format in one example: a title line, a header of field names, then one line per
    // record, every field followed by the separator and every line ended by CR LF.
    Fixture f;
    exec(*f.db, "CREATE TABLE T (A INTEGER, B VARCHAR(10))");
    exec(*f.db, "INSERT INTO T VALUES (1, 'x')");
    auto q = f.query("select A, B from T");
    const QString path = f.file("t.txt");
    // Queues the path as the answer the save dialog will give.
    f.prompter.answerFile(path);
    // The divider answer must outlive ExportDataSet, since the hook is in place only while this
    // object exists.
    DividerAnswer divider(";");

    ExportDataSet(f.window, "T.Data", *q);

    QCOMPARE(fileBytes(path), QByteArray("T.Data\r\nA;B;\r\n1;x;\r\n"));
    // The save dialog is the only prompter call: the file did not exist, so no overwrite question
    // was asked.
    QCOMPARE(f.prompter.calls().size(), 1);
    const ScriptedPrompter::Call save = f.prompter.calls().first();
    QCOMPARE(save.kind, ScriptedPrompter::Kind::SaveFile);
    // On the first export the save dialog offers unknown.txt as the default name.
    QCOMPARE(save.defaultValue, QString("unknown.txt"));
    // The filter pairs each description with its pattern, separated by vertical bars.
    QCOMPARE(save.filter, QString("Text|*.txt|All|*.*"));
    QVERIFY(f.prompter.problems().isEmpty());
    // After success the status is ready and not failed, the window is enabled again and the status
    // panel reads OK.
    QVERIFY(f.window.StatusReady);
    QVERIFY(!f.window.StatusFailed);
    QVERIFY(f.window.isEnabled());
    QCOMPARE(f.window.StatusPanel0->text(), QString("   Status: OK."));
    // Read to its end: left after its last record.
    QVERIFY(q->eof());
    QCOMPARE(q->recNo(), 0);
}

// Calls WriteDataSetToFile directly, with no dialogs: an invisible field is left out of both
// header and rows, and a display label replaces the field name in the header.
void TestExport::hiddenFieldsAndLabels()
{
    Fixture f;
    exec(*f.db, "CREATE TABLE D (ID INTEGER, SECRET VARCHAR(10), VAL VARCHAR(10))");
    exec(*f.db, "INSERT INTO D VALUES (1, 's1', 'a')");
    exec(*f.db, "INSERT INTO D VALUES (2, 's2', NULL)");
    exec(*f.db, "INSERT INTO D VALUES (3, 's3', 'c')");
    engine::Query q(f.db.get());
    q.setSql("select ID, SECRET, VAL from D order by ID");
    q.setFieldVisible("SECRET", false);
    q.setDisplayLabel("VAL", "Watched value");
    q.open();
    // The cursor is moved off the first record; the expected file still starts at ID 1, so the
    // export writes from the first record.
    q.moveTo(1);
    const QString path = f.file("dump.txt");

    // Arguments are the title line, the dataset, the target path and the separator.
    WriteDataSetToFile("BP Dump", q, path, "!");

    // The NULL VAL of row 2 becomes an empty field between separators: "2!!".
    QCOMPARE(fileBytes(path), QByteArray("BP Dump\r\nID!Watched value!\r\n1!a!\r\n2!!\r\n3!c!\r\n"));
    QVERIFY(q.eof());
    QCOMPARE(q.recNo(), 2);
}

// Each column's text follows the server's type: NUMERIC keeps its scale (12.5 in NUMERIC(9,2)
// gives 12.50, 0 in NUMERIC(4,1) gives 0.0), CHAR(6) 'ab' loses its padding, a text blob is
// written raw and a binary blob as hex.
void TestExport::valuesAsTheServerHoldsThem()
{
    Fixture f;
    exec(*f.db, "CREATE TABLE V (ID INTEGER, N92 NUMERIC(9,2), N152 NUMERIC(15,2), N41 NUMERIC(4,1), "
                "D DOUBLE PRECISION, F FLOAT, DT DATE, C CHAR(6), TB BLOB SUB_TYPE 1, BB BLOB SUB_TYPE 0, "
                "S SMALLINT)");
    exec(*f.db, "INSERT INTO V VALUES (1, 12.5, 1234567890123.45, -0.7, 0.1, 0.1, '2024-02-29 13:45:07', 'ab', "
                "NULL, 'abc', -5)");
    // A line break inside a value goes as a parameter: statement texts are split into lines.
    engine::Query update(f.db.get());
    update.setSql("UPDATE V SET TB = :TB WHERE ID = 1");
    update.setParam("TB", QString("line1\r\nline2;x"));
    update.execSql();
    // Row 2 has only ID set, so every other field is written empty: "2;;;;;;;;;;;".
    exec(*f.db, "INSERT INTO V (ID) VALUES (2)");
    // Row 3 gives the edge cases: 100000000000000 with scale 2, 1e20 in exponent form, and empty
    // text and binary blobs that come out empty.
    exec(*f.db, "INSERT INTO V VALUES (3, 0.07, 100000000000000, 0, 1e20, 1.5, '2024-01-31', 'abcdef', '', '', 0)");
    // As the browser's data page holds a table.
    engine::Table table(f.db.get());
    table.setTableName("V");
    // Ordering by ID makes the rows come out as 1, 2, 3, matching the expected text.
    table.setIndexFieldNames("ID");
    table.open();
    const QString path = f.file("v.txt");

    WriteDataSetToFile("V", table, path, ";");

    // Comparing as decoded text makes a mismatch readable in the failure output.
    QCOMPARE(QString::fromUtf8(fileBytes(path)),
             QString("V\r\nID;N92;N152;N41;D;F;DT;C;TB;BB;S;\r\n"
                     "1;12.50;1234567890123.45;-0.7;0.1;0.1;2024-02-29 13:45:07;ab;line1\r\nline2;x;616263;-5;\r\n"
                     "2;;;;;;;;;;;\r\n"
                     "3;0.07;100000000000000.00;0.0;1e+20;1.5;2024-01-31;abcdef;;;0;\r\n"));
}

// Title, label, separator and value are all non-ASCII; the whole file is expected as UTF-8, and
// "§" shows a separator can be more than one byte long.
void TestExport::nonAsciiSurvives()
{
    Fixture f;
    // The column is declared with the UTF8 character set so the server keeps every character of
    // the name.
    exec(*f.db, "CREATE TABLE N (NAME VARCHAR(40) CHARACTER SET UTF8)");
    const QString name = "Grüße – Ωμέγα 日本語";
    exec(*f.db, "INSERT INTO N VALUES ('" + name + "')");
    engine::Query q(f.db.get());
    q.setSql("select NAME from N");
    q.setDisplayLabel("NAME", "Näme");
    q.open();
    const QString path = f.file("n.txt");
    f.prompter.answerFile(path);
    DividerAnswer divider("§");

    ExportDataSet(f.window, "Tést", q);

    QCOMPARE(fileBytes(path), ("Tést\r\nNäme§\r\n" + name + "§\r\n").toUtf8());
}

// The first export stores the separator on the divider form and the chosen file on the window; the
// second export takes both as offered.
void TestExport::separatorAndFileNameRemembered()
{
    Fixture f;
    exec(*f.db, "CREATE TABLE T (A INTEGER, B INTEGER)");
    exec(*f.db, "INSERT INTO T VALUES (1, 2)");
    auto q = f.query("select A, B from T");
    const QString first = f.file("first.txt");
    const QString second = f.file("second.txt");
    {
        DividerAnswer typed("|x"); // only the first character counts
        f.prompter.answerFile(first);
        ExportDataSet(f.window, "one", *q);
    }
    // Of "|x" only the first character is kept as the separator.
    QCOMPARE(f.forms.divider->Separator, QString("|"));
    {
        DividerAnswer untouched; // OK on what the dialog offers
        f.prompter.answerFile(second);
        ExportDataSet(f.window, "two", *q);
    }
    // The untouched dialog offered "|", so the second file uses it.
    QCOMPARE(fileBytes(second), QByteArray("two\r\nA|B|\r\n1|2|\r\n"));
    QCOMPARE(f.prompter.calls().size(), 2);
    // The second save dialog offers the first export's full path as its default.
    QCOMPARE(f.prompter.calls().at(1).defaultValue, first);
    QCOMPARE(f.window.SaveDialog1FileName, second);
}

// Checks the dialog's texts and its "!" default, then drives the real dialog through an export
// with clicks.
void TestExport::emptySeparatorRefused()
{
    Fixture f;
    TfmDivider &d = *f.forms.divider;
    QCOMPARE(d.windowTitle(), QString("Column divider setting"));
    QCOMPARE(d.Label1->text(), QString("Column separator symbol:"));
    QCOMPARE(d.EditDivider->text(), QString("!"));
    exec(*f.db, "CREATE TABLE T (A INTEGER)");
    exec(*f.db, "INSERT INTO T VALUES (1)");
    auto q = f.query("select A from T");
    // During an export, over a window a command has disabled, the real
    // dialog is answered by clicks: OK with nothing typed is refused with a
    // reason and the dialog stays; OK with ";" goes on to the file.
    const platform::ModalHook hook = platform::setModalHook({});
    // Disables the window first, so the dialog must still take clicks over a window a command has
    // disabled.
    f.window.SetBusy();
    testsupport::RealClicks clicks;
    // Each step runs its action on the open dialog and then clicks the named button: first OK on
    // an empty edit, then OK on ";".
    clicks.then("BitBtn1", [](QDialog &d) { static_cast<TfmDivider &>(d).EditDivider->clear(); })
        .then("BitBtn1", [](QDialog &d) { static_cast<TfmDivider &>(d).EditDivider->setText(";"); });
    f.prompter.answerFile(f.file("t.txt"));
    ExportDataSet(f.window, "T", *q);
    platform::setModalHook(hook);
    // The dialog appeared twice, once per click step, so the refused OK left it open.
    QCOMPARE(clicks.met, QStringList({"Column divider setting", "Column divider setting"}));
    QCOMPARE(clicks.answersLeft(), 0);
    QCOMPARE(f.prompter.calls().first().icon, Prompter::Icon::Warning);
    // The prompter saw the warning, then the save dialog, whose call carries an empty text.
    QCOMPARE(f.prompter.texts(), QStringList({TfmDivider::kEmptySeparator, ""}));
    QCOMPARE(d.Separator, QString(";"));
    QCOMPARE(fileBytes(f.file("t.txt")), QByteArray("T\r\nA;\r\n1;\r\n"));
}

// Cancelling the divider stops before the save dialog; cancelling the save dialog stops before any
// file is written.
void TestExport::refusalsEndTheExport()
{
    Fixture f;
    exec(*f.db, "CREATE TABLE T (A INTEGER)");
    exec(*f.db, "INSERT INTO T VALUES (1)");
    auto q = f.query("select A from T");
    {
        DividerAnswer cancelled(QString(), true);
        ExportDataSet(f.window, "T", *q);
        QVERIFY(f.prompter.calls().isEmpty());
    }
    DividerAnswer ok(";");
    f.prompter.cancelFile();
    ExportDataSet(f.window, "T", *q);
    QCOMPARE(f.prompter.calls().size(), 1);
    // The cancelled save leaves the remembered file name at its default.
    QCOMPARE(f.window.SaveDialog1FileName, QString("unknown.txt"));
    QVERIFY(QDir(f.dir.path()).isEmpty());
    QVERIFY(f.prompter.problems().isEmpty());
    // StatusReady stays unset because neither export reached the writing step.
    QVERIFY(!f.window.StatusReady); // no action ran
}

// Answering No to the question keeps the old file; answering Yes replaces it entirely.
void TestExport::overwriteQuestion()
{
    Fixture f;
    exec(*f.db, "CREATE TABLE T (A INTEGER)");
    exec(*f.db, "INSERT INTO T VALUES (1)");
    auto q = f.query("select A from T");
    const QString path = f.file("old.txt");
    // The old file is longer than the new text, so any leftover old tail after the overwrite would
    // show in the comparison.
    const QByteArray old = "an old file, longer than the new one\r\n";
    writeFile(path, old);
    DividerAnswer divider(";");

    // The two answers are consumed in order: the path by the save dialog, then No by the overwrite
    // question.
    f.prompter.answerFile(path).answer(Prompter::Answer::No);
    ExportDataSet(f.window, "T", *q);
    QCOMPARE(fileBytes(path), old);
    QVERIFY(!f.window.StatusReady);

    f.prompter.answerFile(path).answer(Prompter::Answer::Yes);
    ExportDataSet(f.window, "T", *q);
    QCOMPARE(fileBytes(path), QByteArray("T\r\nA;\r\n1;\r\n"));
    // Each export recorded the save dialog's empty text followed by the overwrite question.
    QCOMPARE(f.prompter.texts(), (QStringList{"", kOverwrite, "", kOverwrite}));
    QVERIFY(f.prompter.problems().isEmpty());
    QVERIFY(f.window.StatusReady && !f.window.StatusFailed);
}

// A query with no rows writes nothing: an existing file keeps its content even after Yes, and a
// new name is not created.
void TestExport::emptyResultLeavesTheOldFile()
{
    Fixture f;
    exec(*f.db, "CREATE TABLE T (A INTEGER)");
    auto q = f.query("select A from T");
    const QString path = f.file("old.txt");
    const QByteArray old = "keep me\r\n";
    writeFile(path, old);
    DividerAnswer divider(";");
    f.prompter.answerFile(path).answer(Prompter::Answer::Yes);
    ExportDataSet(f.window, "T", *q);
    QCOMPARE(fileBytes(path), old);

    // Nor is a new file created.
    const QString fresh = f.file("fresh.txt");
    f.prompter.answerFile(fresh);
    ExportDataSet(f.window, "T", *q);
    QVERIFY(!QFile::exists(fresh));
    // Three calls in all: save, question, save; an empty result shows no message.
    QCOMPARE(f.prompter.calls().size(), 3); // no message
    QVERIFY(f.window.StatusReady && !f.window.StatusFailed);
    QVERIFY(f.window.isEnabled());
}

// The "~/" prefix is replaced by the test's folder; exists decides whether the overwrite question
// comes up, and reason is the system text the message must contain.
void TestExport::unwritableTargetsEndInError_data()
{
    QTest::addColumn<QString>("target"); // "~/" stands for the test's folder
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("reason");
    // Every write to /dev/full fails with ENOSPC, whose system text is "No space left on device".
    QTest::newRow("always-full device") << "/dev/full" << true << "No space left on device";
    // An empty reason makes the second text check pass for any message, so only the target name is
    // checked for these two rows.
    QTest::newRow("a folder") << "~/folder" << true << "";
    QTest::newRow("a missing folder") << "~/missing/x.txt" << false << "";
}

void TestExport::unwritableTargetsEndInError()
{
    QFETCH(QString, target);
    QFETCH(bool, exists);
    QFETCH(QString, reason);
    Fixture f;
    // The folder is made for every row: it is the target of the second row, and the last checks
    // confirm no row removed it.
    QVERIFY(QDir(f.dir.path()).mkdir("folder"));
    target.replace("~/", f.dir.path() + "/");
    exec(*f.db, "CREATE TABLE T (A INTEGER)");
    exec(*f.db, "INSERT INTO T VALUES (1)");
    auto q = f.query("select A from T");
    DividerAnswer divider(";");
    f.prompter.answerFile(target);
    // Yes is queued only when the target exists, since the question is asked only then.
    if (exists)
        f.prompter.answer(Prompter::Answer::Yes);

    ExportDataSet(f.window, "T", *q);

    // A failed write ends with the failed status, the error text in the panel and the window
    // enabled again.
    QVERIFY(f.window.StatusFailed);
    QCOMPARE(f.window.StatusPanel0->text(), QString("   Status: Error!"));
    QVERIFY(f.window.isEnabled());
    // The last prompter call is the error message, and it must name the target path.
    const ScriptedPrompter::Call shown = f.prompter.calls().last();
    QCOMPARE(shown.kind, ScriptedPrompter::Kind::Message);
    QVERIFY2(shown.text.contains(target), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(reason), qPrintable(shown.text));
    QVERIFY(f.prompter.problems().isEmpty());
    QVERIFY(QFileInfo(f.dir.filePath("folder")).isDir());
    // The missing folder of the third row was not created by the attempt.
    QVERIFY(!QFile::exists(f.dir.filePath("missing")));
}

// A failure near the end of a long export leaves the old file as it was and no other file in the
// folder.
void TestExport::failureMidwayKeepsTheOldFile()
{
    Fixture f;
    // Tens of thousands of rows, so part of the file has gone to the disk
    // when the last row fails.
    engine::Query q(f.db.get());
    // A cross join of RDB$TYPES with itself gives the tens of thousands of rows the check below
    // requires.
    q.setSql("select a.RDB$TYPE_NAME as A, b.RDB$TYPE_NAME as B from RDB$TYPES a cross join RDB$TYPES b");
    q.addCalculatedField("C", engine::FieldType::VarChar, 20);
    int rows = 0;
    int total = 0;
    // While total is 0, during open and recordCount, the handler never throws; once total is set
    // it counts calls and throws at the (total − 2)th, e.g. the 49998th when total is 50000.
    q.setCalcFieldsHandler([&](engine::CalcRecord &r) {
        if (total > 0 && ++rows >= total - 2)
            throw engine::Error("the last row cannot be read");
        r.setValue("C", "calculated");
    });
    q.open();
    QVERIFY2(q.recordCount() > 40000, qPrintable(QString::number(q.recordCount())));
    total = q.recordCount();
    const QString path = f.file("old.txt");
    const QByteArray old = "the previous export\r\n";
    writeFile(path, old);
    DividerAnswer divider(";");
    f.prompter.answerFile(path).answer(Prompter::Answer::Yes);

    ExportDataSet(f.window, "T", q);

    QCOMPARE(fileBytes(path), old);
    // Hidden files are listed too, so no temporary or partial file may be left beside the old one.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});
    QVERIFY(f.window.StatusFailed);
    // The thrown error's text is shown unchanged as the last message.
    QCOMPARE(f.prompter.texts().last(), QString("the last row cannot be read"));
    QVERIFY(f.window.isEnabled());
    // The export gave the query back with its controls enabled.
    QVERIFY(!q.controlsDisabled());
}

void TestExport::filledUpMidwayNamesTheReason()
{
    // A file that can grow no further part-way through a write (as on a disk
    // that fills up): the system's reason is shown, not "Unknown error". The
    // process's file size limit stands in for the full disk.
    Fixture f;
    engine::Query q(f.db.get());
    q.setSql("select a.RDB$TYPE_NAME as A, b.RDB$TYPE_NAME as B from RDB$TYPES a cross join RDB$TYPES b");
    q.open();
    const QString path = f.file("big.txt");
    const QByteArray old = "old content\r\n";
    writeFile(path, old);
    DividerAnswer divider(";");
    f.prompter.answerFile(path).answer(Prompter::Answer::Yes);
    {
        // Lowers the process's file size limit for the length of this block and restores it on
        // leaving, before the checks below.
        struct Limit {
            rlimit old{};
            Limit()
            {
                ::signal(SIGXFSZ, SIG_IGN);
                getrlimit(RLIMIT_FSIZE, &old);
                rlimit small = old;
                // Only the soft limit is lowered to 100 KiB; the hard limit stays, so the
                // destructor can raise the soft limit back without privileges.
                small.rlim_cur = 100 * 1024;
                setrlimit(RLIMIT_FSIZE, &small);
            }
            ~Limit() { setrlimit(RLIMIT_FSIZE, &old); }
        } limit;
        ExportDataSet(f.window, "T", q);
    }
    QVERIFY(f.window.StatusFailed);
    const QString shown = f.prompter.calls().last().text;
    // The message names the path in native separators followed by the system's reason.
    QCOMPARE(shown, "Cannot write the file " + QDir::toNativeSeparators(path) + ": File too large");
    QCOMPARE(fileBytes(path), old);
    QVERIFY(f.window.isEnabled());
}

// ------------------------------------------------------------- data page

void TestExport::dataPageHeldRowsThenTheRest_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("scrolledTo"); // -1: Last
    QTest::addColumn<int>("heldBefore");
    QTest::addColumn<QString>("failure");
    QTest::newRow("first screen held, the rest streamed") << "T" << 0 << 100 << "";
    // Selecting row 150 makes the grid hold 200 rows, per the expected count.
    QTest::newRow("two screens held") << "T" << 150 << 200 << "";
    QTest::newRow("every row held") << "T" << -1 << 600 << "";
    QTest::newRow("no rows") << "E" << 0 << 0 << "";
    // Row 150 cannot be computed: the export fails while streaming.
    QTest::newRow("refused midway") << "BAD" << 0 << 100 << "divide by zero";
}

// Exports from the browser's data page after the grid has fetched some rows, and checks the file
// equals a whole-result export of the same select while the grid keeps its rows and its current
// row.
void TestExport::dataPageHeldRowsThenTheRest()
{
    QFETCH(QString, table);
    QFETCH(int, scrolledTo);
    QFETCH(int, heldBefore);
    QFETCH(QString, failure);
    WindowBench t;
    t.prepare({"create table T (ID integer, N numeric(9, 2), F float, B blob sub_type 1, S varchar(10))",
               "create table E (ID integer)", "create table BAD (ID integer, Q computed by (1000 / (ID - 150)))"},
              false);
    fillRows(t, "T", 600, ":I, :I / 4.0, :I / 8.0, 'text ' || :I, iif(mod(:I, 7) = 0, null, 'v' || :I)");
    // BAD's computed column divides by ID − 150, so reading the row with ID 150 fails.
    fillRows(t, "BAD", 300, ":I");
    // Queued before start, so the first question the repository asks is answered No.
    t.p.answer(Prompter::Answer::No); // the repository's question
    t.start();
    TfmBrowser &b = t.b();
    b.SBGoBrowserClick();
    b.PCBrowser->setCurrentIndex(1);
    b.PCColumns->setCurrentIndex(3);
    // Picking the table in the list of relations is what loads its rows into the data grid.
    QVERIFY(t.w->dm->QTables.locate("RDB$RELATION_NAME", table));
    // Last fetches every row; otherwise ensureRow fetches until the asked row is held and only
    // then is it selected.
    if (scrolledTo < 0)
        b.DBNavigator1->findChild<QToolButton *>("Last")->click();
    else if (b.DataGridModel->ensureRow(scrolledTo))
        b.DBGrid4->selectRow(scrolledTo);
    QCOMPARE(b.DataGridModel->rowCount(), heldBefore);
    // Kept to check the export did not move the grid's current row.
    const int current = b.DBGrid4->currentIndex().row();

    // What the whole-result export writes of the same select.
    QTemporaryDir dir;
    const QString expected = dir.filePath("expected.txt");
    {
        // A separate connection gives the reference file; for the failing table nothing is
        // written, and for E the writer leaves no file.
        auto db = t.t.connect();
        engine::Query q(db.get());
        q.setSql("select * from " + table);
        if (failure.isEmpty()) {
            q.open();
            WriteDataSetToFile(table + ".Data", q, expected, ";");
        }
    }
    const QString path = dir.filePath("data.txt");
    const QByteArray old = "the previous export\r\n";
    writeFile(path, old);
    DividerAnswer divider(";");
    t.p.answerFile(path).answer(Prompter::Answer::Yes);
    // Exports from the data page through the same divider, save and question answers as the direct
    // exports.
    b.SBExportDataClick();

    if (!failure.isEmpty()) {
        QCOMPARE(fileBytes(path), old);
        QVERIFY(b.StatusFailed);
        QVERIFY2(t.p.texts().last().contains(failure), qPrintable(t.p.texts().last()));
    } else if (table == "E") {
        // An empty table keeps the old file and is not a failure.
        QCOMPARE(fileBytes(path), old);
        QVERIFY(!b.StatusFailed);
    } else {
        QVERIFY(!b.StatusFailed);
        const QByteArray written = fileBytes(path);
        QCOMPARE(written, fileBytes(expected));
        QVERIFY(written.startsWith("T.Data\r\nID;N;F;B;S;\r\n1;0.25;0.125;text 1;v1;\r\n"));
        QVERIFY(written.contains("\r\n7;1.75;0.875;text 7;;\r\n"));
        // Row 600 has N = 150.00 with its two decimals and F = 75 with none.
        QVERIFY(written.endsWith("\r\n600;150.00;75;text 600;v600;\r\n"));
    }
    // data.txt is always there; expected.txt exists only when the table is T and the export
    // succeeded.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), failure.isEmpty() && table != "E" ? 2 : 1);
    QVERIFY(b.isEnabled());
    // The grid holds what it held, on the same row, and scrolls on.
    QCOMPARE(b.DataGridModel->rowCount(), heldBefore);
    QCOMPARE(b.DBGrid4->currentIndex().row(), current);
    b.DBNavigator1->findChild<QToolButton *>("Last")->click();
    // After Last, T holds all 600 rows, BAD stops at 149 before the failing row 150, and E holds
    // none.
    QCOMPARE(b.DataGridModel->rowCount(), table == "T" ? 600 : table == "BAD" ? 149 : 0);
}

DUNMOOR_GUI_TEST_MAIN(TestExport)
#include "tst_export.moc"
