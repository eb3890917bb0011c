// The procedure and trigger pages against real databases: opening objects
// from the catalogue and saving them back unchanged, server errors put on
// their editor line, drop, files, the chooser dialogs' search and lookup.
#include "WorkbenchFixture.h"
#include "engine/Query.h"
#include "engine/StatementLog.h"
#include "support/GuiTestMain.h"
#include "workbench/Foproc.h"
#include "workbench/Foptrg.h"
#include "workbench/mysimplere.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using platform::Prompter;
using platform::ScopedPrompter;
using platform::ScriptedPrompter;
using testsupport::exec;
using testsupport::scalar;
using testsupport::TestDatabase;
using namespace wbtest;

namespace {

// Chooses a name in whichever chooser dialog is shown, as a user would:
// the list is read on show, the row is clicked, then "Choose".
class ChooserAnswer {
public:
    // The name to pick. Each test sets it before the open command that shows the chooser, and the
    // hook reads it only when a dialog comes up.
    QString name;
    // Replaces how modal dialogs run for as long as the object lives; the previous hook is kept
    // and put back by the destructor, so one test's answers do not reach the next.
    ChooserAnswer()
    {
        // The hook runs instead of the dialog's own modal loop, and its return value is taken as
        // the dialog's result code.
        m_previous = platform::setModalHook([this](QDialog &d) {
            auto *c = qobject_cast<TChooserDialog *>(&d);
            // Any dialog that is not a chooser is rejected at once.
            if (!c)
                return int(QDialog::Rejected);
            // Clears the result before the list is loaded, so a result left on the dialog by an
            // earlier choice is not returned again.
            c->setResult(0);
            // FormShow is called by hand because the dialog is never really shown, and it is what
            // loads the list.
            c->FormShow();
            // The procedure chooser is searched by RDB$PROCEDURE_NAME, and any other chooser by
            // RDB$TRIGGER_NAME.
            const QString field = qobject_cast<TfmOpenProc *>(c) ? "RDB$PROCEDURE_NAME" : "RDB$TRIGGER_NAME";
            // A name that is not in the list gives Rejected, so the command behaves as if the user
            // had cancelled.
            if (!c->Query1.locate(field, name))
                return int(QDialog::Rejected);
            c->OKBtnClick();
            // Whatever OKBtnClick left as the result is handed back to the command that opened the
            // dialog.
            return c->result();
        });
    }
    ~ChooserAnswer() { platform::setModalHook(m_previous); }

private:
    platform::ModalHook m_previous;
};

// The workbench on a database without the repository (its question answered No).
struct Bench : WindowBench {
    // The dialect defaults to 1. prepare runs the DDL first, and the No is queued before start()
    // so that it is already waiting when the repository question comes.
    explicit Bench(const QStringList &ddl, int dialect = 1) : WindowBench(false, dialect)
    {
        prepare(ddl, false);
        p.answer(Prompter::Answer::No);
        start();
    }
};

// Read before and after a save: equal strings show that the stored source was kept byte for byte.
// %1 is filled by arg with the object's name.
const QString kProcSource = "SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = '%1'";
const QString kTrigSource = "SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1'";

} // namespace

class TestProcEditor : public QObject {
    Q_OBJECT
private slots:
    void openAndSaveProcedures();
    void openAndSaveTriggers();
    void openAndSaveDatabaseTriggers();
    void compileErrorGoesToItsLine();
    void newFromTemplateAsksWhenModified();
    void dropProcedure();
    void filesAndStates();
    void fileLineEndsGoWithTheText_data();
    void fileLineEndsGoWithTheText();
    void chooserSearchAndLookup();
    void lineJumpRefusals();
    void editingCommands();
    void triggerErrorGoesToItsLine();
    void failedLoadEndsInErrorState();
    void dialectThreeRefusalsAndNamesThatCannotBeNamed();
    void triggerTableNamedOnlyInAComment();
};

// Each case opens a procedure through the chooser and checks the ALTER text, the name label, the
// parameter grids and state 1. It then saves the text untouched and expects state 2 and the same
// stored source.
void TestProcEditor::openAndSaveProcedures()
{
    Bench bench({"CREATE TABLE T (ID INTEGER)",
                 "CREATE PROCEDURE P0 AS\nbegin\n  exit;\nend",
                 "CREATE PROCEDURE P2 (A INTEGER, S VARCHAR(10))\nRETURNS (R INTEGER)\nAS\n"
                 "declare variable K integer;\nbegin\n  R = A + 1;\n  suspend;\nend",
                 // Written by another tool: blank lines, trailing blanks, CR LF.
                 "CREATE PROCEDURE P3 AS\r\n\r\nbegin\r\n\r\n  exit;  \r\n   \r\nend"});
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;

    // inputs is the number of input parameters; InParamCount and the input grid's row count must
    // both match it.
    struct Case {
        QString name;
        QStringList text;
        int inputs;
    };
    // The expected texts keep a blank after the ALTER and AS lines, and P3's text keeps its blank
    // lines and trailing blanks.
    const QList<Case> cases{
        {"P3", {"ALTER PROCEDURE P3 ", "AS ", "begin", "", "  exit;  ", "   ", "end"}, 0},
        {"P0", {"ALTER PROCEDURE P0 ", "AS ", "begin", "  exit;", "end"}, 0},
        {"P2",
         {"ALTER PROCEDURE P2 ", "  (A INTEGER, S VARCHAR(10)) ", "  RETURNS (R INTEGER)", "AS ",
          "declare variable K integer;", "begin", "  R = A + 1;", "  suspend;", "end"},
         2},
    };
    for (const Case &c : cases) {
        // Taken before the open, so the comparison after the save covers the whole round trip.
        const QString before = bench.value(kProcSource.arg(c.name)).toString();
        choose.name = c.name;
        b.SBOpenProcClick();
        QCOMPARE(lines(b.REProc), c.text);
        QCOMPARE(b.LProcName->text(), c.name);
        QCOMPARE(int(b.ProcEditorState), 1);
        QCOMPARE(b.InParamCount, c.inputs);
        // One header row plus one row per input, but never fewer than two: P0, with no inputs, has
        // 2 rows, and P2, with two, has 3.
        QCOMPARE(b.SGInput->rowCount(), qMax(2, c.inputs + 1));
        QCOMPARE(b.SGInput->item(0, 0)->text(), QString("Input param."));
        QCOMPARE(b.SGOutput->item(0, 1)->text(), QString("Type"));
        QVERIFY(!b.REProc->document()->isModified());
        QVERIFY(b.SBDebDropProc->isEnabled());
        QVERIFY(b.SBdebExecSQL->isEnabled());
        QVERIFY(!b.StatusFailed);

        // Saved unchanged: it compiles and the stored source stays the same,
        // byte for byte.
        b.SBSaveProcClick();
        // No text recorded by the prompter means the save showed no message; on failure, the
        // recorded texts are printed.
        QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
        QVERIFY(!b.StatusFailed);
        QVERIFY(b.isEnabled());
        // Opening gives state 1, and a successful save moves it to 2.
        QCOMPARE(int(b.ProcEditorState), 2);
        QCOMPARE(bench.value(kProcSource.arg(c.name)).toString(), before);
        QCOMPARE(lines(b.REProc), c.text);
    }
    // The loop ends on P2, so the grids still hold its parameters: A in row 1, S's type
    // VARCHAR(10) in row 2, and the output R.
    QCOMPARE(b.SGInput->item(1, 0)->text(), QString("A"));
    QCOMPARE(b.SGInput->item(2, 1)->text(), QString("VARCHAR(10)"));
    QCOMPARE(b.SGOutput->item(1, 0)->text(), QString("R"));
    // Any edit stops running until the next save.
    b.REProc->appendPlainText("");
    // The appended empty line counts as an edit and turns off both run buttons.
    QVERIFY(!b.SBdebExecSQL->isEnabled());
    QVERIFY(!b.SBdebShowSet->isEnabled());
}

// Six triggers, one per event kind in the order of kinds. TR3 alone is inactive, and trigger i+1
// gets position i*2.
void TestProcEditor::openAndSaveTriggers()
{
    QStringList ddl{"CREATE TABLE EMP (ID INTEGER, N INTEGER)"};
    const char *const kinds[] = {"BEFORE INSERT", "AFTER INSERT", "BEFORE UPDATE", "AFTER UPDATE", "BEFORE DELETE",
                                 "AFTER DELETE"};
    for (int i = 0; i < 6; ++i)
        ddl << QString("CREATE TRIGGER TR%1 FOR EMP %2 %3 POSITION %4 AS\nbegin\n  if (1 = 0) then exit;\nend")
                   .arg(i + 1)
                   .arg(i == 2 ? "INACTIVE" : "ACTIVE")
                   .arg(kinds[i])
                   .arg(i * 2);
    Bench bench(ddl);
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;
    for (int i = 0; i < 6; ++i) {
        const QString name = QString("TR%1").arg(i + 1);
        const QString before = bench.value(kTrigSource.arg(name)).toString();
        choose.name = name;
        b.SBOpenTrigClick();
        // The opened text names the table only in a comment after the trigger name, followed by
        // the state, the kind and the position on lines of their own.
        QCOMPARE(lines(b.RETrig),
                 (QStringList{"ALTER TRIGGER " + name + " /* FOR EMP */", i == 2 ? "INACTIVE" : "ACTIVE", kinds[i],
                              QString("POSITION %1").arg(i * 2), "AS", "begin", "  if (1 = 0) then exit;", "end"}));
        QCOMPARE(b.LTrigName->text(), name);
        QCOMPARE(int(b.TrigEditorState), 1);
        QVERIFY(b.SBDebDropTrigger->isEnabled());
        b.SBSaveTrigClick();
        QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
        QVERIFY(!b.StatusFailed);
        QCOMPARE(bench.value(kTrigSource.arg(name)).toString(), before);
        // The stored type equals the index in kinds plus one, from 1 for BEFORE INSERT to 6 for
        // AFTER DELETE, so the save must keep each trigger's kind.
        QCOMPARE(bench.value(QString("SELECT RDB$TRIGGER_TYPE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1'").arg(name))
                     .toInt(),
                 i + 1);
        // The inactive flag is 1 only for TR3 (i == 2), so the save keeps the state the trigger
        // was opened with.
        QCOMPARE(bench.value(QString("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1'")
                                 .arg(name))
                     .toInt(),
                 i == 2 ? 1 : 0);
    }
}

// Triggers on the database rather than on a table, each with the type number the save must leave
// in RDB$TRIGGER_TYPE.
void TestProcEditor::openAndSaveDatabaseTriggers()
{
    const struct {
        const char *name;
        const char *state;
        const char *event;
        int type;
    } triggers[] = {{"TR_CONNECT", "ACTIVE", "ON CONNECT", 8192},
                    {"TR_COMMIT", "INACTIVE", "ON TRANSACTION COMMIT", 8195}};
    // TR_EMP is a table trigger; it is opened first, below.
    QStringList ddl{"CREATE TABLE EMP (ID INTEGER)", "CREATE TRIGGER TR_EMP FOR EMP BEFORE INSERT AS\nbegin\nend"};
    for (const auto &t : triggers)
        ddl << QString("CREATE TRIGGER %1 %2 %3 POSITION 1 AS\nbegin\n  if (1 = 0) then exit;\nend")
                   .arg(t.name, t.state, t.event);
    Bench bench(ddl);
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;
    choose.name = "TR_EMP";
    // Opening TR_EMP first means each database trigger is loaded over a table trigger's text.
    b.SBOpenTrigClick();
    for (const auto &t : triggers) {
        const QString before = bench.value(kTrigSource.arg(t.name)).toString();
        choose.name = t.name;
        b.SBOpenTrigClick();
        QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
        // There is no FOR clause here: the event stands in a comment on the third line, after the
        // state.
        QCOMPARE(lines(b.RETrig), (QStringList{QString("ALTER TRIGGER ") + t.name, t.state,
                                               QString("/* %1 */").arg(t.event), "POSITION 1", "AS",
                                               "begin", "  if (1 = 0) then exit;", "end"}));
        QCOMPARE(b.LTrigName->text(), QString(t.name));
        QCOMPARE(int(b.TrigEditorState), 1);
        b.SBSaveTrigClick();
        QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
        QVERIFY(!b.StatusFailed);
        QCOMPARE(bench.value(kTrigSource.arg(t.name)).toString(), before);
        QCOMPARE(bench.value(QString("SELECT RDB$TRIGGER_TYPE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1'")
                                 .arg(t.name))
                     .toInt(),
                 t.type);
    }
}

void TestProcEditor::compileErrorGoesToItsLine()
{
    Bench bench({});
    TfmBrowser &b = bench.b();
    b.SBNewProcClick();
    QVERIFY(b.SBSaveProc->isEnabled());
    b.REProc->setPlainText("CREATE PROCEDURE PBAD\nAS\nbegin\n  exit;\n  x = ;\nend");
    // Marked modified as though typed; the check after the failed save relies on this mark
    // surviving.
    b.REProc->document()->setModified(true);
    // Starting on another page shows that the error switches the editor to the text page.
    b.PCProc->setCurrentWidget(b.TSInput);
    b.SBSaveProcClick();
    // Editor line 5 is the server's line 6: the save statement has one line more.
    QCOMPARE(bench.p.calls().size(), 1);
    // The text of the only message shown.
    const QString shown = bench.p.calls().first().text;
    QVERIFY2(shown.contains("line 5, column"), qPrintable(shown));
    QVERIFY(!shown.contains("line 6"));
    QCOMPARE(b.EditSPLine->text(), QString("5"));
    QCOMPARE(b.REProc->textCursor().blockNumber(), 4);
    QCOMPARE(b.REProc->textCursor().selectedText(), QString("  x = ;"));
    QCOMPARE(b.LSPLine->text(), QString("5"));
    QCOMPARE(b.PCProc->currentWidget(), b.TSText);
    QVERIFY(b.StatusFailed);
    QVERIFY(b.isEnabled());
    // Nothing was stored, so the text still counts as modified.
    QVERIFY(b.REProc->document()->isModified());
    QCOMPARE(bench.value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PBAD'").toInt(), 0);

    // A server message without a line number is shown as it is; the caret stays.
    bench.p.clear();
    // Five lines, so moving to End puts the caret in block 4.
    b.REProc->setPlainText("CREATE PROCEDURE PBAD\nAS\nbegin\n  exit;\nend");
    b.REProc->moveCursor(QTextCursor::End);
    // A message with no line number is passed in directly, as if it came from the server.
    b.ShowProcError("lock conflict on no wait transaction");
    QCOMPARE(bench.p.texts(), QStringList{"lock conflict on no wait transaction"});
    QCOMPARE(b.REProc->textCursor().blockNumber(), 4);

    // The corrected text saves, reloads under its name, and may now run.
    bench.p.clear();
    b.SBSaveProcClick();
    QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
    QCOMPARE(b.LProcName->text(), QString("PBAD"));
    QCOMPARE(int(b.ProcEditorState), 2);
    // The save reloads the procedure, so the editor now shows the ALTER form read back from the
    // catalogue.
    QCOMPARE(lines(b.REProc), (QStringList{"ALTER PROCEDURE PBAD ", "AS ", "begin", "  exit;", "end"}));
    QVERIFY(b.SBdebExecSQL->isEnabled());
}

// A new template replaces modified text only after a Yes; unmodified text is replaced without a
// question.
void TestProcEditor::newFromTemplateAsksWhenModified()
{
    Bench bench({});
    TfmBrowser &b = bench.b();
    b.REProc->setPlainText("keep me");
    b.REProc->document()->setModified(true);
    // No keeps "keep me" and its modified mark.
    bench.p.answer(Prompter::Answer::No);
    b.SBNewProcClick();
    QCOMPARE(bench.p.texts(), QStringList{"Procedure text modified! Confirm?"});
    QCOMPARE(b.REProc->toPlainText(), QString("keep me"));
    bench.p.answer(Prompter::Answer::Yes);
    b.SBNewProcClick();
    // The template is six lines, the name label reads "Unknown" and the state is 0, so dropping is
    // off while writing to a file is allowed.
    QCOMPARE(lines(b.REProc), (QStringList{"CREATE PROCEDURE MyProc ()", "  RETURNS () ", "AS ", "begin ", " ", "end "}));
    QCOMPARE(b.LProcName->text(), QString("Unknown"));
    QCOMPARE(int(b.ProcEditorState), 0);
    QVERIFY(!b.SBDebDropProc->isEnabled());
    QVERIFY(b.SBSaveToFile->isEnabled());

    bench.p.clear();
    b.SBNewTrigClick(); // nothing typed yet: no question
    QVERIFY(bench.p.texts().isEmpty());
    // The trigger template has nine lines, the first of them naming the MyTable placeholder table.
    QCOMPARE(lines(b.RETrig).size(), 9);
    QCOMPARE(lines(b.RETrig).first(), QString("CREATE TRIGGER MyTrig FOR MyTable"));
    QCOMPARE(int(b.TrigEditorState), 0);
    QVERIFY(!b.SBDebDropTrigger->isEnabled());
    QVERIFY(b.SBSaveTrig->isEnabled());
}

// A procedure that reads table T, so dropping it must also clear its dependency rows.
void TestProcEditor::dropProcedure()
{
    Bench bench({"CREATE TABLE T (ID INTEGER)", "CREATE PROCEDURE PDEP RETURNS (N INTEGER) AS\nbegin\n"
                                                "  select count(*) from T into :N;\n  suspend;\nend"});
    TfmBrowser &b = bench.b();
    const QString deps = "SELECT COUNT(*) FROM RDB$DEPENDENCIES WHERE RDB$DEPENDENT_NAME = 'PDEP'";
    // Checked first, so that the zero after the drop shows the dependencies were removed with the
    // procedure.
    QVERIFY(bench.value(deps).toInt() > 0);
    ChooserAnswer choose;
    choose.name = "PDEP";
    b.SBOpenProcClick();
    QCOMPARE(b.LProcName->text(), QString("PDEP"));

    // No leaves both the procedure and the editor text in place.
    bench.p.answer(Prompter::Answer::No);
    b.SBDebDropProcClick();
    QCOMPARE(bench.p.texts(), QStringList{"Drop now?"});
    QCOMPARE(bench.value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PDEP'").toInt(), 1);
    QVERIFY(!b.REProc->toPlainText().isEmpty());

    bench.p.clear();
    bench.p.answer(Prompter::Answer::Yes);
    b.SBDebDropProcClick();
    QCOMPARE(bench.p.texts(), QStringList{"Drop now?"});
    QVERIFY(!b.StatusFailed);
    QCOMPARE(bench.value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PDEP'").toInt(), 0);
    QCOMPARE(bench.value(deps).toInt(), 0);
    QVERIFY(b.REProc->toPlainText().isEmpty());
    // After the drop, the editor is empty and these four buttons are off.
    for (const char *name : {"SBDebDropProc", "SBSaveProc", "SBOpenFromFile", "SBSaveToFile"})
        QVERIFY2(!b.button(name)->isEnabled(), name);

    // A refused drop: the error is shown, the editor keeps its text.
    bench.p.clear();
    // The label still names the dropped PDEP, so answering Yes leads to a second drop, which
    // fails.
    b.REProc->setPlainText("text");
    bench.p.answer(Prompter::Answer::Yes);
    b.SBDebDropProcClick();
    // Two texts: the question and the error.
    QCOMPARE(bench.p.texts().size(), 2);
    QVERIFY(b.StatusFailed);
    QVERIFY(b.isEnabled());
    QCOMPARE(b.REProc->toPlainText(), QString("text"));
    // The failed drop leaves no transaction open on the user connection.
    QVERIFY(!bench.w->dm->Database.inTransaction());
}

// Opens P0 into the procedure editor, reads a trigger file, writes and then overwrites a procedure
// file, fails a write, and reads a file into the procedure editor, checking each editor's state
// after each step.
void TestProcEditor::filesAndStates()
{
    Bench bench({"CREATE PROCEDURE P0 AS\nbegin\n  exit;\nend"});
    TfmBrowser &b = bench.b();
    QTemporaryDir dir;
    ChooserAnswer choose;
    choose.name = "P0";
    b.SBOpenProcClick();
    QCOMPARE(int(b.ProcEditorState), 1);

    const QString in = dir.filePath("trig.txt");
    {
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A file with CR LF line ends; the trigger editor shows its four lines.
        f.write("CREATE TRIGGER X FOR T\r\nAS\r\nbegin\r\nend\r\n");
    }
    b.SBNewTrigClick();
    bench.p.answerFile(in);
    b.SBOpenFromFile2Click();
    QCOMPARE(lines(b.RETrig), (QStringList{"CREATE TRIGGER X FOR T", "AS", "begin", "end"}));
    // A text read from a file is new, so the trigger state is 0, while the procedure stays at
    // state 1 and may still run.
    QCOMPARE(int(b.TrigEditorState), 0);
    QCOMPARE(int(b.ProcEditorState), 1); // the other editor is untouched
    QVERIFY(b.SBdebExecSQL->isEnabled());

    // Save to file: the name label proposes the name, an existing file asks.
    bench.p.clear();
    const QString out = dir.filePath("P0.txt");
    bench.p.answerFile(out);
    b.SBSaveToFileClick();
    // The file question proposes the label's name plus ".txt".
    QCOMPARE(bench.p.calls().first().defaultValue, QString("P0.txt"));
    QFile saved(out);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Written with LF line ends and a final line end.
    QCOMPARE(saved.readAll(), QByteArray("ALTER PROCEDURE P0 \nAS \nbegin\n  exit;\nend\n"));
    saved.close();
    bench.p.clear();
    // The file answer and the No to the overwrite question are queued together, in the order they
    // are asked.
    bench.p.answerFile(out).answer(Prompter::Answer::No);
    b.REProc->setPlainText("changed");
    b.SBSaveToFileClick();
    // The message is compared exactly as spelled, "Owerwrite".
    QCOMPARE(bench.p.texts().last(), QString("File exists. Owerwrite?"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // No leaves the file as it was, still starting with ALTER.
    QVERIFY(saved.readAll().startsWith("ALTER"));
    saved.close();
    bench.p.clear();
    bench.p.answerFile(out).answer(Prompter::Answer::Yes);
    b.SBSaveToFileClick();
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Yes overwrites the file with the new text and a final line end.
    QCOMPARE(saved.readAll(), QByteArray("changed\n"));
    saved.close();

    // A file that cannot be written ends in the error state, window usable.
    bench.p.clear();
    // A path inside folders that do not exist, so the write cannot succeed.
    bench.p.answerFile(dir.filePath("no/such/folder/x.txt"));
    b.SBSaveToFile2Click();
    QVERIFY(b.StatusFailed);
    QVERIFY(b.isEnabled());
    // Two calls: the file question and the error.
    QCOMPARE(bench.p.calls().size(), 2);
    // The export's write routine: the message names the file.
    QVERIFY2(bench.p.texts().last().contains(dir.filePath("no/such/folder/x.txt")), qPrintable(bench.p.texts().last()));

    // Reading into the procedure editor makes its text new again.
    bench.p.clear();
    bench.p.answerFile(in);
    b.SBOpenFromFileClick();
    // A procedure text read from a file is new: state 0, running off, saving on.
    QCOMPARE(int(b.ProcEditorState), 0);
    QVERIFY(!b.SBdebExecSQL->isEnabled());
    QVERIFY(b.SBSaveProc->isEnabled());
    // problems() stays empty through the file read.
    QVERIFY(bench.p.problems().isEmpty());
}

// Each row opens an object stored with one kind of line end, then reads a file with the other, and
// checks which line ends are written back.
void TestProcEditor::fileLineEndsGoWithTheText_data()
{
    QTest::addColumn<QString>("previousEnd"); // of the object open before
    QTest::addColumn<QString>("fileEnd");
    QTest::addColumn<bool>("trigger");
    QTest::newRow("CR LF procedure, then an LF file") << "\r\n" << "\n" << false;
    QTest::newRow("LF procedure, then a CR LF file") << "\n" << "\r\n" << false;
    QTest::newRow("CR LF trigger, then an LF file") << "\r\n" << "\n" << true;
}

void TestProcEditor::fileLineEndsGoWithTheText()
{
    QFETCH(QString, previousEnd);
    QFETCH(QString, fileEnd);
    QFETCH(bool, trigger);
    const QString body = "AS\nbegin\n  if (1 = 0) then exit;\nend";
    // Replaces every "\n" in the text with the given line end.
    auto ended = [](QString text, const QString &end) { return text.replace("\n", end); };
    Bench bench({"CREATE TABLE T (ID INTEGER)",
                 ended("CREATE PROCEDURE PREV " + body, previousEnd),
                 ended("CREATE TRIGGER TPREV FOR T BEFORE INSERT " + body, previousEnd)});
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;
    choose.name = trigger ? "TPREV" : "PREV";
    // Opens the stored object, so the editor first holds text with previousEnd before the file is
    // read.
    trigger ? b.SBOpenTrigClick() : b.SBOpenProcClick();

    QTemporaryDir dir;
    const QString in = dir.filePath("in.txt");
    // The file ends with a line end after "end", as a file written by hand would.
    const QByteArray file = ended(QString(trigger ? "CREATE TRIGGER TNEW FOR T AFTER INSERT " : "CREATE PROCEDURE PNEW ")
                                      + body + "\n",
                                  fileEnd)
                                .toUtf8();
    {
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    bench.p.answerFile(in);
    trigger ? b.SBOpenFromFile2Click() : b.SBOpenFromFileClick();

    // Written back to a file: the bytes that were read.
    const QString out = dir.filePath("out.txt");
    bench.p.answerFile(out);
    trigger ? b.SBSaveToFile2Click() : b.SBSaveToFileClick();
    QFile saved(out);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The same bytes as the file that was read, so its line ends, not those of the object opened
    // before, are the ones written back out.
    QCOMPARE(saved.readAll(), file);

    // Saved to the database: the stored source (a trigger's from its AS, a
    // procedure's after it) with the file's line ends.
    trigger ? b.SBSaveTrigClick() : b.SBSaveProcClick();
    QVERIFY2(bench.p.texts().size() == 2, qPrintable(bench.p.texts().join('\n')));
    QVERIFY(!b.StatusFailed);
    const QString stored = bench.value((trigger ? kTrigSource : kProcSource).arg(trigger ? "TNEW" : "PNEW")).toString();
    // body.mid(3) drops "AS\n", three characters, so a procedure's stored source starts at "begin"
    // while a trigger's includes AS; for CR LF files, ended then turns every remaining "\n" into
    // "\r\n".
    QCOMPARE(stored, ended(trigger ? body : body.mid(3), fileEnd));
}

// Runs the chooser's keyboard search over five trigger names (A1, P1, PR1, PRZ, X1), then lookup
// by name in both choosers, then a save whose reload finds nothing.
void TestProcEditor::chooserSearchAndLookup()
{
    QStringList ddl{"CREATE TABLE T (ID INTEGER)"};
    for (const char *n : {"A1", "P1", "PR1", "PRZ", "X1"})
        ddl << QString("CREATE TRIGGER %1 FOR T BEFORE INSERT AS\nbegin\nend").arg(n);
    for (const char *n : {"PA", "PB"})
        ddl << QString("CREATE PROCEDURE %1 AS\nbegin\nend").arg(n);
    Bench bench(ddl);
    TfmOpenTrig &d = *bench.w->openTrig;
    // Loads the list without the modal loop; the first row becomes current.
    d.FormShow();
    QVERIFY(d.OKBtn->isEnabled());
    auto current = [&d] { return d.currentName(); };
    QCOMPARE(current(), QString("A1"));
    // P moves to the first name starting with P, which is P1; R then makes the prefix PR and moves
    // to PR1.
    QTest::keyClick(d.DBGrid1, Qt::Key_P);
    QCOMPARE(current(), QString("P1"));
    QTest::keyClick(d.DBGrid1, Qt::Key_R);
    QCOMPARE(d.SearchPrefix, QString("PR"));
    QCOMPARE(current(), QString("PR1"));
    // Row 2 is the third row: A1, P1, PR1.
    QCOMPARE(d.DBGrid1->currentIndex().row(), 2);
    // Escape clears the prefix and goes back to row 0, A1.
    QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
    QCOMPARE(current(), QString("A1"));
    QVERIFY(d.SearchPrefix.isEmpty());
    // With nothing typed, Esc also returns to the first row and keeps the dialog.
    d.show();
    QTest::keyClick(d.DBGrid1, Qt::Key_X);
    QCOMPARE(current(), QString("X1"));
    QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
    // This second Escape comes with an empty prefix.
    QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
    QCOMPARE(current(), QString("A1"));
    QVERIFY(d.isVisible());
    d.hide();

    // Lookup by name, without regard to case; an unknown name changes nothing.
    QVERIFY(d.SelectByName("prz"));
    QCOMPARE(d.TrigName, QString("PRZ"));
    QCOMPARE(d.RelationName, QString("T"));
    QCOMPARE(int(d.TrigType), 1);
    // An unknown name returns false and leaves the fields from the last match.
    QVERIFY(!d.SelectByName("NOPE"));
    QCOMPARE(d.TrigName, QString("PRZ"));
    // The lookups leave the user connection open.
    QVERIFY(bench.w->dm->Database.isConnected());

    TfmOpenProc &pd = *bench.w->openProc;
    QVERIFY(pd.SelectByName("pb"));
    QCOMPARE(pd.ProcName, QString("PB"));
    QVERIFY(!pd.SelectByName("PC"));
    QCOMPARE(pd.ProcName, QString("PB"));

    // A reload whose object is not in the list leaves the editor alone and
    // says so, rather than loading whichever row the list ended on.
    TfmBrowser &b = bench.b();
    b.SBNewProcClick();
    b.REProc->setPlainText("CREATE PROCEDURE PNEW AS\nbegin\nend");
    // Fakes an opened procedure whose label names GONE, which is not in the catalogue, over a text
    // that creates PNEW.
    b.ProcEditorState = 1;
    b.LProcName->setText("GONE");
    bench.p.clear();
    // The call returns true and PNEW gets created, so the statement ran; only the reload by the
    // label's name finds nothing.
    QVERIFY(b.SaveSourcePlain(true, "SP"));
    QCOMPARE(bench.p.texts(), QStringList{"GONE not found."});
    QCOMPARE(b.REProc->toPlainText(), QString("CREATE PROCEDURE PNEW AS\nbegin\nend"));
    QCOMPARE(b.LProcName->text(), QString("GONE"));
    QCOMPARE(bench.value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PNEW'").toInt(), 1);
}

// Built with its own prompter and workbench, without a database bench.
void TestProcEditor::lineJumpRefusals()
{
    ScriptedPrompter p;
    ScopedPrompter sp(p);
    Workbench w({});
    TfmBrowser &b = *w.browser;
    // Three lines with the caret at the end, in block 2; every refusal below must leave it there.
    b.REProc->setPlainText("a\nbb\nccc");
    b.REProc->moveCursor(QTextCursor::End);
    // Text that is not a number, a negative number and a line past the last one each give their
    // own message.
    for (const auto &[typed, message] : {std::pair<QString, QString>{"x1", "Incorrect line number."},
                                         {"-2", "Line number < 0"},
                                         {"4", "There is no line #4"}}) {
        p.clear();
        b.EditSPLine->setText(typed);
        b.SBSPLineClick();
        QCOMPARE(p.texts(), QStringList{message});
        QCOMPARE(b.REProc->textCursor().blockNumber(), 2);
    }
    p.clear();
    // An empty field is ignored without a message.
    b.EditSPLine->clear();
    b.SBSPLineClick();
    QVERIFY(p.texts().isEmpty());
    b.EditSPLine->setText("2");
    b.SBSPLineClick();
    QCOMPARE(b.REProc->textCursor().selectedText(), QString("bb"));
    QCOMPARE(b.LSPLine->text(), QString("2"));
    QCOMPARE(b.LSPPos->text(), QString("3"));
    // The trigger editor has its own line field, button and label.
    b.RETrig->setPlainText("x\ny");
    b.EditTrigLine->setText("2");
    b.SBTrigLineClick();
    QCOMPARE(b.LTRLine->text(), QString("2"));
}

void TestProcEditor::editingCommands()
{
    ScriptedPrompter p;
    ScopedPrompter sp(p);
    Workbench w({});
    TfmBrowser &b = *w.browser;
    // Buttons are found by object name, and each is checked for its hint text.
    const QList<std::pair<const char *, const char *>> hints{
        {"SBNewProc", "New procedure (Ctrl+N)"}, {"SBOpenProc", "Open procedure (Ctrl+O)"},
        {"SBSaveProc", "Save procedure (Ctrl+S)"}, {"SBOpenFromFile", "Read from file"},
        {"SBSaveToFile", "Save to file"}, {"SBSPLine", "Go to line N"}, {"SBDebDropProc", "Drop Procedure"},
        {"SBFindInProc", "Find/Replace"}, {"SBSyntaxOn", "Hilight syntax"}, {"SBSyntaxOff", "Plain syntax"},
        {"SBdebExecSQL", "Exec procedure (Ctrl+Enter)"}, {"SBdebShowSet", "Show set of records (Alt+Enter)"},
        {"SBNewTrig", "New trigger (Ctrl+N)"}, {"SBOpenTrig", "Open trigger (Ctrl+O)"},
        {"SBSaveTrig", "Save trigger (Ctrl+S)"}, {"SBDebDropTrigger", "Drop Trigger"}};
    for (const auto &[name, hint] : hints)
        QCOMPARE(b.button(name)->toolTip(), QString(hint));

    b.REProc->setPlainText("abc def");
    b.REProc->moveCursor(QTextCursor::End);
    // Selects "def", going back from the end.
    b.REProc->moveCursor(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    // Cut leaves "abc "; each paste then inserts "def" at the caret.
    b.SBSPCutClick();
    QCOMPARE(b.REProc->toPlainText(), QString("abc "));
    b.SBSPPasteClick();
    b.SBSPPasteClick();
    QCOMPARE(b.REProc->toPlainText(), QString("abc defdef"));
    // One undo takes back only the second paste.
    b.SBSPUndoClick();
    QCOMPARE(b.REProc->toPlainText(), QString("abc def"));
    // setPlainText clears the undo history, so the undo that follows has nothing to take back.
    b.REProc->setPlainText("x");
    b.SBSPUndoClick(); // nothing to undo: nothing happens
    QCOMPARE(b.REProc->toPlainText(), QString("x"));

    // Syntax mode makes the trigger editor read-only and shows a message and a status hint; plain
    // mode makes it editable again and clears the hint.
    b.SBSyntaxOnTrigClick();
    QVERIFY(b.RETrig->isReadOnly());
    QCOMPARE(p.texts(), QStringList{"You have to press \"Plain syntax\" button for continue..."});
    QCOMPARE(b.StatusPanel1->text(), QString("   Hint: Press \"Plain syntax\" button for editing."));
    b.SBSyntaxOffTrigClick();
    QVERIFY(!b.RETrig->isReadOnly());
    QVERIFY(b.StatusPanel1->text().isEmpty());
}

void TestProcEditor::triggerErrorGoesToItsLine()
{
    Bench bench({"CREATE TABLE EMP (ID INTEGER)"});
    TfmBrowser &b = bench.b();
    b.SBNewTrigClick();
    b.RETrig->setPlainText("CREATE TRIGGER TBAD FOR EMP\nBEFORE INSERT\nAS\nbegin\n  new.ID = ;\nend");
    b.SBSaveTrigClick();
    QCOMPARE(bench.p.calls().size(), 1);
    QVERIFY2(bench.p.calls().first().text.contains("line 5, column"), qPrintable(bench.p.calls().first().text));
    QCOMPARE(b.EditTrigLine->text(), QString("5"));
    QCOMPARE(b.RETrig->textCursor().blockNumber(), 4);
    QVERIFY(b.StatusFailed);
    // Nothing was stored, so drop stays off.
    QVERIFY(!b.SBDebDropTrigger->isEnabled());

    // Fixed, it saves and reloads as an opened trigger text.
    bench.p.clear();
    b.RETrig->setPlainText("CREATE TRIGGER TBAD FOR EMP\nBEFORE INSERT\nAS\nbegin\n  new.ID = 1;\nend");
    b.SBSaveTrigClick();
    QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
    QCOMPARE(b.LTrigName->text(), QString("TBAD"));
    // The reloaded text adds the ACTIVE state and POSITION 0 that the created text left out.
    QCOMPARE(lines(b.RETrig), (QStringList{"ALTER TRIGGER TBAD /* FOR EMP */", "ACTIVE", "BEFORE INSERT", "POSITION 0",
                                           "AS", "begin", "  new.ID = 1;", "end"}));
    QVERIFY(b.SBDebDropTrigger->isEnabled());

    // Yes answers the drop question; afterwards the editor is empty and saving is off.
    bench.p.answer(Prompter::Answer::Yes);
    b.SBDebDropTriggerClick();
    QCOMPARE(bench.value("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TBAD'").toInt(), 0);
    QVERIFY(b.RETrig->toPlainText().isEmpty());
    QVERIFY(!b.SBSaveTrig->isEnabled());
}

// Closing the user connection makes the open fail after the chooser has answered.
void TestProcEditor::failedLoadEndsInErrorState()
{
    Bench bench({"CREATE PROCEDURE P0 AS\nbegin\n  exit;\nend"});
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;
    choose.name = "P0";
    // The parameter lists read on the user connection; without it the load fails.
    bench.w->dm->Database.close();
    b.SBOpenProcClick();
    // One message: the failure.
    QCOMPARE(bench.p.calls().size(), 1);
    QVERIFY(b.StatusFailed);
    QVERIFY(b.isEnabled());
    // The procedure editor stays in state 0, and the window stays enabled.
    QCOMPARE(int(b.ProcEditorState), 0);
}

// On a dialect 3 database: a save the dialect refuses, names that are not plain identifiers, and
// mixed-case names; none of them may lead to a statement being sent that names them.
void TestProcEditor::dialectThreeRefusalsAndNamesThatCannotBeNamed()
{
    Bench bench({"CREATE TABLE T (I INTEGER)", "CREATE PROCEDURE PN (A NUMERIC(15,2)) RETURNS (B NUMERIC(15,2)) AS\n"
                 "BEGIN\n  B = A;\n  SUSPEND;\nEND",
                 "CREATE PROCEDURE P1 AS BEGIN EXIT; END", "CREATE PROCEDURE \"P1 --x\" AS BEGIN EXIT; END",
                 "CREATE TRIGGER \"T 1\" FOR T BEFORE INSERT AS BEGIN END",
                 "CREATE PROCEDURE \"ProcM\" AS BEGIN EXIT; END", "CREATE PROCEDURE PROCM AS BEGIN EXIT; END",
                 "CREATE TRIGGER \"TrgM\" FOR T BEFORE INSERT AS BEGIN END"},
                3);
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;

    // A save the dialect refuses says why, the text stays unsaved.
    choose.name = "PN";
    b.SBOpenProcClick();
    // NUMERIC(15,2) is shown with a blank after the comma.
    QCOMPARE(b.SGInput->item(1, 1)->text(), QString("NUMERIC(15, 2)"));
    b.REProc->document()->setModified(true);
    b.SBSaveProcClick();
    // One message, which begins by naming both dialects.
    QCOMPARE(bench.p.texts().size(), 1);
    QVERIFY2(bench.p.texts().first().startsWith("This database speaks SQL dialect 3 and the workbench speaks dialect 1"),
             qPrintable(bench.p.texts().first()));
    QVERIFY(bench.p.texts().first().contains("SQL dialect 3"));
    QVERIFY(b.StatusFailed);
    QVERIFY(b.isEnabled());
    QVERIFY(b.REProc->document()->isModified());
    // The refused save leaves no transaction open.
    QVERIFY(!bench.w->dm->Database.inTransaction());

    // Names that cannot stand bare are refused before anything is sent.
    const QString refused = "The name \"%1\" is not a plain identifier (a letter, then letters, digits, _ or $): "
                            "it cannot be named in a dialect-1 statement. Nothing was sent.";
    // Its statements() are checked at the end: none may name a refused object.
    engine::StatementRecorder log;
    bench.p.clear();
    // Clears the modified mark that the refused save left, before the next opens.
    b.REProc->document()->setModified(false);
    choose.name = "P1 --x";
    b.SBOpenProcClick();
    // The chooser finds "P1 --x", but opening it is refused with this one message.
    QCOMPARE(bench.p.texts(), QStringList{refused.arg("P1 --x")});
    QVERIFY(b.StatusFailed);
    // The editor does not take the refused procedure's text.
    QVERIFY(!b.REProc->toPlainText().contains("P1 --x"));

    bench.p.clear();
    choose.name = "T 1";
    b.SBOpenTrigClick();
    QCOMPARE(bench.p.texts(), QStringList{refused.arg("T 1")});
    // The trigger editor stays empty.
    QVERIFY(b.RETrig->toPlainText().isEmpty());

    // The drop names what the label holds: "P1 --x" must not become P1.
    bench.p.clear();
    // The label is set by hand, so the drop checks the name and refuses before asking "Drop now?".
    b.LProcName->setText("P1 --x");
    b.SBDebDropProcClick();
    QCOMPARE(bench.p.texts(), QStringList{refused.arg("P1 --x")}); // nothing asked
    QVERIFY(b.StatusFailed);

    // Names made quoted beside a plain twin: open and drop would reach it.
    const QString twin = "The name \"%1\" differs from its upper case: a dialect-1 statement would name %2 instead, "
                         "so it can only be named quoted, in dialect 3. Nothing was sent.";
    // Open and drop for each mixed-case name: ProcM has the plain PROCM beside it in the
    // catalogue, TrgM has no such twin, and both get the same refusal.
    const std::pair<const char *, std::function<void()>> commands[] = {
        {"ProcM", [&] { choose.name = "ProcM"; b.SBOpenProcClick(); }},
        {"TrgM", [&] { choose.name = "TrgM"; b.SBOpenTrigClick(); }},
        {"ProcM", [&] { b.LProcName->setText("ProcM"); b.SBDebDropProcClick(); }},
        {"TrgM", [&] { b.LTrigName->setText("TrgM"); b.SBDebDropTriggerClick(); }},
    };
    for (const auto &[name, run] : commands) {
        bench.p.clear();
        run();
        // For ProcM the expected text is twin.arg("ProcM", "PROCM"), with the upper case filling
        // %2.
        QCOMPARE(bench.p.texts(), QStringList{twin.arg(name, QString(name).toUpper())});
        QVERIFY(b.StatusFailed && b.isEnabled());
    }
    // No statement sent since the recorder was made names a refused object or starts with drop.
    for (const QString &sent : log.statements())
        QVERIFY2(!sent.contains("P1") && !sent.contains("T 1") && !sent.contains("PROCM") && !sent.contains("TRGM")
                     && !sent.startsWith("drop"),
                 qPrintable(sent));
    // P1 and "P1 --x" both remain, so neither drop reached them.
    QCOMPARE(bench.value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME STARTING WITH 'P1'").toInt(), 2);
    // ProcM and PROCM both remain as well.
    QCOMPARE(bench.value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME IN ('ProcM', 'PROCM')").toInt(), 2);
}

void TestProcEditor::triggerTableNamedOnlyInAComment()
{
    // Its table stands only in a comment: any name will do but one ending it.
    Bench bench({"CREATE TABLE \"MixedCase\" (ID INTEGER)", "CREATE TABLE \"A*/B\" (ID INTEGER)",
                 "CREATE TRIGGER TRG_MC FOR \"MixedCase\" INACTIVE AFTER UPDATE POSITION 3 AS\nBEGIN\nEND",
                 "CREATE TRIGGER TRG_CM FOR \"A*/B\" BEFORE INSERT AS BEGIN END"},
                3);
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;
    choose.name = "TRG_MC";
    b.SBOpenTrigClick();
    // MixedCase stands unquoted inside the comment, followed by the trigger's INACTIVE state,
    // AFTER UPDATE kind and POSITION 3.
    QCOMPARE(lines(b.RETrig).mid(0, 4), (QStringList{"ALTER TRIGGER TRG_MC /* FOR MixedCase */", "INACTIVE",
                                                     "AFTER UPDATE", "POSITION 3"}));
    // The save succeeds because the table name appears only in a comment.
    b.SBSaveTrigClick();
    QVERIFY2(bench.p.texts().isEmpty() && !b.StatusFailed, qPrintable(bench.p.texts().join('\n')));
    choose.name = "TRG_CM";
    b.SBOpenTrigClick();
    QCOMPARE(bench.p.texts(), QStringList{"The table name \"A*/B\" holds \"*/\", which would end the comment naming it in "
                                          "the trigger's text. Nothing was sent."});
    // The refused open leaves TRG_MC's text in the editor.
    QVERIFY(b.StatusFailed && lines(b.RETrig).first().contains("TRG_MC")); // the text before stays
}

DUNMOOR_GUI_TEST_MAIN(TestProcEditor)
#include "tst_proceditor.moc"
