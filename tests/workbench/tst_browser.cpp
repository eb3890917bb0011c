// The main window offscreen: start-up, connections, status light, page
// switching, keys, font and exit, against real embedded databases.
#include "WorkbenchFixture.h"
#include "platform/Help.h"
#include "platform/Settings.h"
#include "support/GuiTestMain.h"
#include "workbench/ProcText.h"
#include "workbench/fAliases.h"
#include "workbench/mysimplere.h"
#include "engine/StatementLog.h"

#include <QDir>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

using platform::Prompter;
using platform::ScriptedPrompter;
using testsupport::exec;
using testsupport::TestDatabase;
using namespace wbtest;

namespace {
// The window title with no database open: a leading space, the program's name, forty spaces, then
// "Database: None". Tests compare whole titles, so any change to this spacing breaks them.
const QString kNone = " Marrowby" + QString(40, ' ') + "Database: None";
// The question the workbench asks after connecting to a database that lacks the META$ tables.
// Tests that queue a No answer expect it as the only prompt text after a connect.
const QString kNoRepository = "There are no META$ structures in this DB. Create?";

// Walks the four status pictures in the order IShades, ISad, IIndif, Iooh and returns the object
// name of the first one not hidden. Returns an empty string when all four are hidden, so a
// comparison with any picture name then fails.
QString shownPicture(const TfmBrowser &b)
{
    for (QLabel *l : {b.IShades, b.ISad, b.IIndif, b.Iooh})
        if (!l->isHidden())
            return l->objectName();
    return QString();
}
// Counts the key presses (Ctrl alone aside) that reach a widget past the window's own handling.
class KeysReaching : public QObject {
public:
    // The filter stays on w only while this object lives, so the counter must be made before the
    // key clicks it is meant to see.
    explicit KeysReaching(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    // Counts every key press other than the bare Control key. A command taken by the window's
    // shortcut handling never arrives here, so the count shows which keys got past that handling
    // to the widget.
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The modifier's own press comes first and is no command key.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() != Qt::Key_Control)
            ++count;
        // Returning false passes every event on to the widget, so counting never changes what the
        // editor receives or shows.
        return false;
    }
};
} // namespace

// Qt Test runs these private slots in the order they are declared. Each slot builds its own
// workbench, prompter and databases, so no slot depends on what another left behind.
class TestBrowser : public QObject {
    Q_OBJECT
private slots:
    void startWithoutArguments();
    void interactiveConnect();
    void aliasSavedByAnotherProgramIsOffered();
    void connectDialogShowsParameterLinesWhole();
    void aliasWithoutUserLineNamesItself();
    void connectCancelledLeavesConnectionsClosed();
    void connectToBrokenAliasReportsServerText();
    void commandLineStart();
    void commandLineUnknownAlias();
    void statusLightFollowsActions();
    void storedFontApplied();
    void chosenFontStored();
    void keysReachTheVisiblePage();
    void historyWhileHiddenDoesNothing();
    void exitAsksFirst();
    void masterThenBrowserReconnects();
    void menusSwitchPages();
    void localRemoteFollowTheCheckedButton();
    void stateFollowsTheConnections();
};

void TestBrowser::startWithoutArguments()
{
    // While sp lives, every message box and question the workbench raises goes to p, which records
    // it in calls() and texts() and gives back the answers queued on it.
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    Workbench w({});
    TfmBrowser &b = *w.browser;
    // The debugger page is already the current page at start, although the whole page control is
    // disabled until a connect.
    QCOMPARE(b.PCMain->currentWidget(), b.TSDebugger);
    QVERIFY(!b.PCMain->isEnabled());
    QCOMPARE(b.StatusPanel0->text(), QString("   Status: No events"));
    QCOMPARE(b.StatusPanel1->text(), QString("   Hint: Connect to database."));
    QCOMPARE(shownPicture(b), QString("IIndif"));
    QCOMPARE(b.windowTitle(), kNone);
    QVERIFY(!b.MetaBrowser1->menuAction()->isVisible());
    QVERIFY(!b.SBGoBrowser->isEnabled());
    QVERIFY(!b.SBGoLorvane->isEnabled());
    QVERIFY(b.Lorvane1->isEnabled());
    QVERIFY(b.SBGoDebugger->isChecked());
    QVERIFY(b.SBDebugMode->isChecked());
    // Before the first connect the procedure editor tells how to write a
    // progress point; it is no text of the user's.
    QCOMPARE(lines(b.REProc), proctext::InitialProcedureText());
    QVERIFY(!b.REProc->document()->isModified());
    QVERIFY(b.SBEraseMeta->isHidden());
    QVERIFY(!b.IsConnected);
    // A start with no arguments raises no prompt at all.
    QVERIFY(p.calls().isEmpty());
    // Help Topics where no help is installed says so.
    platform::HelpService::instance().setHelpFolder(QDir::tempPath() + "/no-help-here");
    b.HelpTopics1->trigger();
    platform::HelpService::instance().setHelpFolder(QString());
    // The message names the help file and, after a line break, the folder that was searched.
    QCOMPARE(p.texts(), QStringList{"Help is not installed: no page for marrowbyhelp.hlp was found in the folder\n"
                                    + QDir::tempPath() + "/no-help-here"});
}

// The privilege manager saves an alias while the workbench runs: the next
// Connect offers it, with the parameters the file now holds.
void TestBrowser::aliasSavedByAnotherProgramIsOffered()
{
    // The database exists only so that the alias written below points at a real file the connect
    // can open.
    TestDatabase t;
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    ScriptedDialogs d("SAVED ELSEWHERE", "SYSDBA");
    // This single No answers the repository question raised after the connect succeeds.
    p.answer(Prompter::Answer::No);
    Workbench w({});
    TfmBrowser &b = *w.browser;
    QVERIFY(!engine::Session::defaultSession().aliasNames().contains(d.alias));
    const QString file = engine::Session::configurationFile();
    // A second store loads the same configuration file the session uses and stands for another
    // program writing to it while the workbench runs.
    engine::AliasStore other;
    other.load(file);
    QStringList params = engine::AliasStore::defaultParams("INTRBASE");
    // Starts from the driver's default parameters and replaces only the lines beginning with
    // SERVER NAME=, which the ^ anchor ensures, so every other default line is saved unchanged.
    params.replaceInStrings(QRegularExpression("^SERVER NAME=.*"), "SERVER NAME=" + t.path());
    other.addAlias(d.alias, "INTRBASE", params);
    other.save();

    // Connect reads the file again, so the alias dialog lists the new alias and MParams shows its
    // parameters exactly as saved.
    b.SBConnectClick();
    QCOMPARE(d.shown, (QStringList{"fmAliases", "fmLoginPrompt"}));
    QCOMPARE(w.aliases->MParams->toPlainText(), params.join('\n'));
    QVERIFY(b.IsConnected);
    QCOMPARE(b.CurrentAlias, d.alias);
    // Taking the alias out again leaves the file as it was for later tests. On the next connect
    // the scripted dialog finds no item for the alias and rejects the dialog.
    other.deleteAlias(d.alias);
    other.save();
    b.SBConnectClick(); // read again: gone, nothing to pick
    QVERIFY(w.aliases->LBAliases->findItems(d.alias, Qt::MatchExactly).isEmpty());
    QVERIFY(w.aliases->LBAliases->count() > 0);
    // Rejecting the alias dialog also closes the connection that was open before.
    QVERIFY(!w.dm->Database.isConnected());
}

void TestBrowser::connectDialogShowsParameterLinesWhole()
{
    // A deep path makes the first parameter line wider than the dialog's starting width.
    const QString path = "/srv/databases/customers/region-north/customers_2026.fdb";
    ScopedAlias deep("DEEP", path);
    // The dialog keeps this pointer and writes the Local/Remote choice into the bool, as
    // localRemoteFollowTheCheckedButton checks.
    bool local = true;
    TfmAliases d(&local);
    d.show();
    // The dialog is shown and exposed so that layout, fonts and widths are real before any
    // measuring.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QList<QListWidgetItem *> items = d.LBAliases->findItems("DEEP", Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    d.LBAliases->setCurrentItem(items.first());
    // Selecting the alias fills MParams with its stored parameters, with the SERVER NAME line
    // first.
    QCOMPARE(d.MParams->document()->firstBlock().text(), "SERVER NAME=" + path);
    QCoreApplication::processEvents(); // the dialog takes the width it now needs
    // A maximum of 0 means there is nothing to scroll sideways: the longest line fits whole in the
    // viewport.
    QCOMPARE(d.MParams->horizontalScrollBar()->maximum(), 0);
    QVERIFY(d.MParams->viewport()->width() >= d.MParams->fontMetrics().horizontalAdvance("SERVER NAME=" + path));
}

void TestBrowser::aliasWithoutUserLineNamesItself()
{
    // Refused by name; the dialog stays on the alias, left as it was.
    ScopedAlias one("ONELINE", "/db/one.fdb"); // and gone at the end
    engine::Session &session = engine::Session::defaultSession();
    // The ScopedAlias saved the driver's full default parameters. They are replaced here by a
    // single line, so the alias has no second line, and the change is saved to the file the dialog
    // reads.
    session.deleteAlias("ONELINE");
    session.addAlias("ONELINE", "INTRBASE", {"SERVER NAME=/db/one.fdb"});
    session.saveConfigFile();
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    bool local = true;
    TfmAliases d(&local);
    d.show();
    // value(0) yields nullptr when the alias is missing, which leaves no current item, and the
    // assertions below then fail.
    d.LBAliases->setCurrentItem(d.LBAliases->findItems("ONELINE", Qt::MatchExactly).value(0));
    // A real mouse click, so the OK button's own signal path runs rather than a direct call to its
    // handler.
    QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    QCOMPARE(p.texts(), QStringList{"The alias \"ONELINE\" has no second parameter line, which the user name is read from."});
    QVERIFY(d.isVisible() && d.result() != QDialog::Accepted);
    // The refusal leaves the stored parameters exactly as they were.
    QCOMPARE(session.aliasParams("ONELINE"), QStringList{"SERVER NAME=/db/one.fdb"});
}

void TestBrowser::interactiveConnect()
{
    TestDatabase t;
    ScopedAlias alias("TESTDB", t.path());
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    // The user name is typed in lower case with a password, to show how each value travels to the
    // browser's fields and to the connections.
    ScriptedDialogs d("TESTDB", "sysdba", "secret");
    p.answer(Prompter::Answer::No);
    Workbench w({});
    TfmBrowser &b = *w.browser;
    b.SBConnectClick();

    QCOMPARE(d.shown, (QStringList{"fmAliases", "fmLoginPrompt"}));
    QCOMPARE(p.texts(), QStringList{kNoRepository});
    QVERIFY(p.problems().isEmpty());
    // The login dialog keeps the name as typed, while the browser's LoginUser holds it
    // upper-cased.
    QCOMPARE(w.login->EditUserName->text(), QString("sysdba"));
    QCOMPARE(b.LoginUser, QString("SYSDBA"));
    QCOMPARE(b.LoginPassword, QString("secret"));
    QVERIFY(b.IsConnected);
    QVERIFY(w.dm->Database.isConnected());
    // Connecting opens three connections: Database, DatabaseN and DataBase2.
    QVERIFY(w.dm->DatabaseN.isConnected());
    QVERIFY(w.dm->DataBase2.isConnected());
    // The user as typed goes to the connections.
    QCOMPARE(w.dm->Database.params(), (QStringList{"USER NAME=sysdba", "PASSWORD=secret"}));
    QCOMPARE(w.dm->Database.settings().userName, QString("sysdba"));
    // DataBase2 runs in a session of its own named S2, not in the default session.
    QCOMPARE(w.dm->DataBase2.session()->name(), QString("S2"));
    QCOMPARE(b.windowTitle(), " Marrowby" + QString(40, ' ') + "Database: TESTDB");
    QCOMPARE(b.StatusPanel0->text(), QString("   Status: OK."));
    QCOMPARE(shownPicture(b), QString("IShades"));
    QVERIFY(b.isEnabled());
    QVERIFY(b.PCMain->isEnabled());
    QVERIFY(b.MetaBrowser1->menuAction()->isVisible());
    QVERIFY(b.SBGoBrowser->isEnabled());
    QVERIFY(b.SBGoLorvane->isEnabled());
    QCOMPARE(b.PagePCProcTrig->currentWidget(), b.TSProc);
    QVERIFY(b.SBGoDebugger->isChecked());
    // No repository yet: its pages stay hidden and debug saving is off.
    QVERIFY(!b.PagePCProcTrig->isTabVisible(b.PagePCProcTrig->indexOf(b.TSBPV)));
    QVERIFY(!b.PCSQL->isTabVisible(b.PCSQL->indexOf(b.TSHistory)));
    QVERIFY(!b.CBWithDebug->isEnabled());
    QVERIFY(b.SBNewProc->isEnabled());
    QVERIFY(!b.SBSaveProc->isEnabled());
    QVERIFY(b.SBDropTable->isEnabled());
    QVERIFY(!b.SBRefreshAll->isEnabled());
    QCOMPARE(b.LProcName->text(), QString("Unknown"));
    // After the three connects the alias holds its own parameters again.
    QCOMPARE(engine::Session::defaultSession().aliasParams("TESTDB"), b.AliasParams);
    // The user's parameters keep as many lines as the alias's own.
    QCOMPARE(b.UserParams.size(), b.AliasParams.size());

    // Shown, the window stands in the middle of the screen, and "Input
    // Params" hands the focus on to its grid.
    b.show();
    b.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    // The difference between the centre of the window frame and the centre of the available
    // screen. Up to 2 pixels in total are allowed for rounding.
    const QPoint off = b.frameGeometry().center() - b.screen()->availableGeometry().center();
    QVERIFY2(off.manhattanLength() <= 2, qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));
    b.PCProc->setCurrentWidget(b.TSInput);
    // QTRY waits, because the focus reaches the grid through the event loop after the page change.
    QTRY_VERIFY(b.SGInput->hasFocus());
}

void TestBrowser::connectCancelledLeavesConnectionsClosed()
{
    TestDatabase t;
    ScopedAlias alias("TESTDB", t.path());
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    ScriptedDialogs d("TESTDB", "SYSDBA");
    p.answer(Prompter::Answer::No);
    Workbench w({});
    // The first connect succeeds; its repository question takes the queued No.
    w.browser->SBConnectClick();
    QVERIFY(w.dm->Database.isConnected());
    // The next connect accepts the alias dialog but cancels the login, which closes all three
    // connections.
    d.cancelLogin = true;
    w.browser->SBConnectClick();
    QVERIFY(!w.dm->Database.isConnected());
    QVERIFY(!w.dm->DatabaseN.isConnected());
    QVERIFY(!w.dm->DataBase2.isConnected());
    QVERIFY(w.browser->isEnabled());
    // Work asked of the closed connection fails in an error box that names
    // the alias, not a component of the program.
    p.clear();
    w.browser->SQLBody->setPlainText("select * from rdb$database");
    w.browser->SBExecSQLClick();
    QCOMPARE(p.texts(), QStringList{"Not connected to database TESTDB"});
    QCOMPARE(p.calls().first().icon, Prompter::Icon::Error);
    QVERIFY(w.browser->StatusFailed && w.browser->isEnabled());
}

void TestBrowser::connectToBrokenAliasReportsServerText()
{
    QTemporaryDir dir;
    // The temporary folder exists but the file does not, so the connect fails at the server rather
    // than at the alias.
    ScopedAlias alias("BROKEN", dir.path() + "/missing.fdb");
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    ScriptedDialogs d("BROKEN", "SYSDBA");
    Workbench w({});
    TfmBrowser &b = *w.browser;
    b.SBConnectClick();
    // Exactly one prompt appears, the connect error. No repository question comes, since the
    // connect never succeeded.
    QCOMPARE(p.calls().size(), 1);
    const QString text = p.calls().first().text;
    // A missing file is no login problem: the server's text alone.
    QVERIFY2(!text.contains("Incorrect User Name or Password"), qPrintable(text));
    QVERIFY2(text.contains("missing.fdb"), qPrintable(text));
    QVERIFY(b.StatusFailed);
    QCOMPARE(b.StatusPanel0->text(), QString("   Status: Error!"));
    QCOMPARE(b.windowTitle(), kNone);
    // A failed connect stores no login user.
    QVERIFY(b.LoginUser.isEmpty());
    QVERIFY(b.isEnabled());
    QVERIFY(!b.IsConnected);
}

void TestBrowser::commandLineStart()
{
    TestDatabase t;
    ScopedAlias alias("TESTDB", t.path());
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    p.answer(Prompter::Answer::No);
    // A fourth argument "Y" follows the alias, user and password. With it the checks below expect
    // spy mode, no new session and a window that minimises once shown.
    Workbench w({"TESTDB", "sysdba", "pw", "Y"});
    TfmBrowser &b = *w.browser;
    QVERIFY(b.IsConnected);
    QVERIFY(b.StartedFromCommandLine);
    QCOMPARE(b.LoginUser, QString("sysdba")); // not upper-cased on this road
    // On this road the hint stays "Connect to database." even though the status already reads OK.
    QCOMPARE(b.StatusPanel1->text(), QString("   Hint: Connect to database."));
    QCOMPARE(b.StatusPanel0->text(), QString("   Status: OK."));
    b.show();
    QVERIFY(b.SBSpyMode->isChecked());
    QVERIFY(!b.SBNewSession->isEnabled());
    // QTRY waits, because the minimising follows the show through the event loop.
    QTRY_VERIFY(b.windowState() & Qt::WindowMinimized);
    QCOMPARE(p.texts(), QStringList{kNoRepository});
}

void TestBrowser::commandLineUnknownAlias()
{
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    // An unknown alias on the command line gives one prompt naming it and leaves the window as if
    // started without arguments.
    Workbench w({"NO_SUCH_ALIAS", "SYSDBA", "x"});
    TfmBrowser &b = *w.browser;
    QCOMPARE(p.calls().size(), 1);
    QVERIFY2(p.calls().first().text.contains("NO_SUCH_ALIAS"), qPrintable(p.calls().first().text));
    QVERIFY(!b.IsConnected);
    QVERIFY(!b.StartedFromCommandLine);
    QVERIFY(!b.PCMain->isEnabled());
    QCOMPARE(b.windowTitle(), kNone);
    QCOMPARE(b.StatusPanel0->text(), QString("   Status: No events"));
    b.show();
    // Not counted as started from the command line, the window is not minimised when shown.
    QVERIFY(!(b.windowState() & Qt::WindowMinimized));
}

// No database is needed here: the status methods are called directly to walk the light through its
// states.
void TestBrowser::statusLightFollowsActions()
{
    Workbench w({});
    TfmBrowser &b = *w.browser;
    // Busy disables the whole window. With no failure before, it shows the indifferent face.
    b.SetBusy();
    QCOMPARE(shownPicture(b), QString("IIndif"));
    QVERIFY(!b.isEnabled());
    b.SetError();
    QCOMPARE(shownPicture(b), QString("ISad"));
    QCOMPARE(b.StatusPanel0->text(), QString("   Status: Error!"));
    QVERIFY(b.isEnabled());
    b.SetBusy(); // a failure before: the worried face
    QCOMPARE(shownPicture(b), QString("Iooh"));
    QCOMPARE(b.StatusPanel0->text(), QString("   Status: Working..."));
    // Ready shows the shades and clears the failure, as the next busy call shows.
    b.SetReady();
    QCOMPARE(shownPicture(b), QString("IShades"));
    QCOMPARE(b.StatusPanel0->text(), QString("   Status: OK."));
    // After a success, busy shows the indifferent face again; the worried face only follows an
    // error.
    b.SetBusy();
    QCOMPARE(shownPicture(b), QString("IIndif"));
    b.SetReady();
}

void TestBrowser::storedFontApplied()
{
    // The font settings are written under the workbench key before the window is built and shown,
    // so the new window finds them.
    platform::Settings s(platform::Settings::WorkbenchKey);
    s.writeString("CurFont", "Name", "DejaVu Serif");
    s.writeInteger("CurFont", "Style", 5);
    s.writeInteger("CurFont", "Size", 11);
    Workbench w({});
    w.browser->show();
    QCOMPARE(w.browser->font().family(), QString("DejaVu Serif"));
    QCOMPARE(w.browser->font().pointSize(), 11);
    QVERIFY(!w.browser->font().bold()); // 5 leaves the style as it was
    s.writeInteger("CurFont", "Style", 3);
    Workbench w2({});
    w2.browser->show();
    QVERIFY(w2.browser->font().bold());
    QVERIFY(w2.browser->font().italic());
    // The section is erased so that later tests start with the default font.
    s.eraseSection("CurFont");
}

void TestBrowser::chosenFontStored()
{
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    QFont chosen("DejaVu Sans", 13);
    chosen.setBold(true);
    chosen.setUnderline(true);
    // Queues the font the font dialog will hand back when SBFontClick asks for one.
    p.answerFont(chosen);
    Workbench w({});
    // Both editors' plain display makes them editable again.
    w.browser->REProc->setReadOnly(true);
    w.browser->RETrig->setReadOnly(true);
    // Takes the chosen font, applies it to the window and stores name, style and size in the
    // CurFont section.
    w.browser->SBFontClick();
    QCOMPARE(w.browser->font().family(), QString("DejaVu Sans"));
    platform::Settings s(platform::Settings::WorkbenchKey);
    QCOMPARE(s.readString("CurFont", "Name", ""), QString("DejaVu Sans"));
    QCOMPARE(s.readInteger("CurFont", "Style", -1), 0);
    QCOMPARE(s.readInteger("CurFont", "Size", -1), 13);
    QVERIFY(!w.browser->REProc->isReadOnly());
    QVERIFY(!w.browser->RETrig->isReadOnly());
    QVERIFY(p.problems().isEmpty());
    s.eraseSection("CurFont");

    // Settings that cannot be written: the font holds, and the user is told
    // it was not kept.
    testsupport::UnwritableSettings unwritable;
    // The prompter is cleared and given a new font, so the last text is the message from this
    // second choice.
    p.clear();
    p.answerFont(QFont("DejaVu Serif", 11));
    w.browser->SBFontClick();
    QCOMPARE(w.browser->font().family(), QString("DejaVu Serif"));
    // The message names the file that unwritable.file reports for the workbench key.
    QCOMPARE(p.texts().last(), "The font could not be stored in " + unwritable.file(platform::Settings::WorkbenchKey)
                                   + ": it holds until the program ends.");
}

void TestBrowser::keysReachTheVisiblePage()
{
    TestDatabase t;
    ScopedAlias alias("TESTDB", t.path());
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    p.answer(Prompter::Answer::No);
    // Starting from the command line connects with an empty password, and the queued No takes the
    // repository question.
    Workbench w({"TESTDB", "SYSDBA", ""});
    TfmBrowser &b = *w.browser;
    // Fresh texts in both editors: each save sends its own.
    b.SBNewTrigClick();
    b.SBNewProcClick();
    // Only statements sent from here on are logged, so the two new texts made above do not count.
    engine::StatementRecorder log;
    // Triggers1Click shows the trigger editor's page, so Ctrl+S goes to the trigger save.
    b.Triggers1Click();
    QTest::keyClick(b.RETrig, Qt::Key_S, Qt::ControlModifier);
    b.Procedures2Click();
    QTest::keyClick(b.REProc, Qt::Key_S, Qt::ControlModifier);
    // Ctrl+Shift+S and Ctrl+Return on the procedure editor must not send a second CREATE
    // PROCEDURE. The list checked below holds exactly two statements.
    QTest::keyClick(b.REProc, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(b.REProc, Qt::Key_Return, Qt::ControlModifier);
    b.Text1Click();
    // The filter is put only on the console editor, so it counts just the keys that reach that
    // widget.
    KeysReaching console(b.SQLBody);
    QTest::keyClick(b.SQLBody, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(console.count, 0); // taken by the console's command
    // Each save sent its own editor's text, once: the trigger's, then the procedure's.
    QStringList saved;
    for (const QString &sql : log.statements())
        saved << sql.trimmed().section(' ', 0, 1);
    QCOMPARE(saved, (QStringList{"CREATE TRIGGER", "CREATE PROCEDURE"}));
    // A key that runs no command reaches the editor as usual.
    QTest::keyClick(b.SQLBody, Qt::Key_X);
    QCOMPARE(console.count, 1);
    QCOMPARE(b.SQLBody->toPlainText(), QString("x"));
}

void TestBrowser::historyWhileHiddenDoesNothing()
{
    TestDatabase t;
    ScopedAlias alias("TESTDB", t.path());
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    p.answer(Prompter::Answer::No);
    Workbench w({"TESTDB", "SYSDBA", ""});
    TfmBrowser &b = *w.browser;
    // The history tab is hidden because the repository question was answered No, so the History
    // menu leaves the page and its button as they were.
    b.History1Click();
    QCOMPARE(b.PCMain->currentWidget(), b.TSDebugger);
    QVERIFY(b.SBGoDebugger->isChecked());
}

void TestBrowser::exitAsksFirst()
{
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    // The answers are used in order: No to the first "Exit now?", which keeps the window open,
    // then Yes to the second, which closes it.
    p.answer(Prompter::Answer::No).answer(Prompter::Answer::Yes);
    Workbench w({});
    w.browser->show();
    w.browser->Exit1Click();
    QVERIFY(w.browser->isVisible());
    QCOMPARE(p.calls().last().text, QString("Exit now?"));
    QCOMPARE(p.calls().last().buttons, Prompter::Buttons::YesNo);
    w.browser->Exit1Click();
    QVERIFY(!w.browser->isVisible());
    QVERIFY(p.problems().isEmpty());
}

void TestBrowser::masterThenBrowserReconnects()
{
    TestDatabase t;
    ScopedAlias alias("TESTDB", t.path());
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    p.answer(Prompter::Answer::No);
    Workbench w({"TESTDB", "SYSDBA", ""});
    TfmBrowser &b = *w.browser;
    // Going to the SQL Master closes DataBase2 and DatabaseN and keeps only the main connection
    // open.
    b.SBGoMasterClick();
    QCOMPARE(b.PCMain->currentWidget(), b.TSSQLMaster);
    QVERIFY(w.dm->Database.isConnected());
    QVERIFY(!w.dm->DataBase2.isConnected());
    QVERIFY(!w.dm->DatabaseN.isConnected());
    // Going to the browser opens both second connections again and clears the pending reconnect.
    b.SBGoBrowserClick();
    QCOMPARE(b.PCMain->currentWidget(), b.TSBrowser);
    QVERIFY(w.dm->DataBase2.isConnected());
    QVERIFY(w.dm->DatabaseN.isConnected());
    QVERIFY(!b.ReconnectPending);
    b.SBGoMasterClick();
    // Leaving the Master for the debugger reopens the second connections as well.
    b.SBGoDebuggerClick();
    QCOMPARE(b.PCMain->currentWidget(), b.TSDebugger);
    QVERIFY(w.dm->DataBase2.isConnected());
    QVERIFY(w.dm->DatabaseN.isConnected());
}

void TestBrowser::menusSwitchPages()
{
    TestDatabase t;
    ScopedAlias alias("TESTDB", t.path());
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    p.answer(Prompter::Answer::No);
    Workbench w({"TESTDB", "SYSDBA", ""});
    TfmBrowser &b = *w.browser;
    // Each menu after the SQL Master's button has closed the second
    // connections and the console has made a table: the menu reaches what
    // its work area's button reaches.
    const struct {
        QAction *menu;
        QWidget *area;
        QToolButton *button;
        QTabWidget *inner;
        // page is the inner tab index expected after the menu. secondOpen tells whether DataBase2
        // and DatabaseN are open afterwards; only the Text menu stays within the Master, with a
        // reconnect still pending.
        int page;
        bool secondOpen;
    } cases[] = {{b.Tables1, b.TSBrowser, b.SBGoBrowser, b.PCBrowser, 1, true},
                 {b.Views1, b.TSBrowser, b.SBGoBrowser, b.PCBrowser, 5, true},
                 {b.Tables1, b.TSBrowser, b.SBGoBrowser, b.PCBrowser, 1, true},
                 {b.Triggers1, b.TSDebugger, b.SBGoDebugger, b.PagePCProcTrig, 1, true},
                 {b.Procedures2, b.TSDebugger, b.SBGoDebugger, b.PagePCProcTrig, 0, true},
                 {b.Text1, b.TSSQLMaster, b.SBGoMaster, b.PCSQL, b.PCSQL->indexOf(b.TSSQLText), false}};
    // Numbers the tables MADE_IN_CONSOLE_1, _2 and so on, so each case makes a name no earlier
    // case used.
    int n = 0;
    for (const auto &c : cases) {
        // Each case starts from the SQL Master, which has just closed the second connections.
        b.SBGoMasterClick();
        const QString table = QString("MADE_IN_CONSOLE_%1").arg(++n);
        b.SQLBody->setPlainText("create table " + table + " (ID integer)");
        b.SBExecSQLClick();
        QVERIFY(!b.StatusFailed);
        c.menu->trigger();
        QCOMPARE(b.PCMain->currentWidget(), c.area);
        QVERIFY(c.button->isChecked());
        QCOMPARE(c.inner->currentIndex(), c.page);
        QCOMPARE(w.dm->DataBase2.isConnected(), c.secondOpen);
        QCOMPARE(w.dm->DatabaseN.isConnected(), c.secondOpen);
        QCOMPARE(b.ReconnectPending, !c.secondOpen);
        // The tables page must list the table the console just made, which shows the list was read
        // again after the reconnect.
        if (c.area == b.TSBrowser && c.page == 1)
            QVERIFY2(w.dm->QTables.locate("RDB$RELATION_NAME", table), qPrintable(table));
        // The trigger list reads on the second connection.
        if (c.area == b.TSBrowser)
            QVERIFY(w.dm->QTableTrigger.isActive());
        // The only prompt in the whole run is the repository question at start, answered No. A
        // failing case shows every text joined by '|'.
        QVERIFY2(p.calls().size() == 1, qPrintable(p.texts().join('|')));
    }
}

// Clicking the button that is already checked must not switch the choice:
// a local debug run would otherwise be treated as remote.
void TestBrowser::localRemoteFollowTheCheckedButton()
{
    bool local = true;
    TfmAliases d(&local);
    const struct {
        QRadioButton *button;
        bool expected;
    } clicks[] = {{d.RBLocal, true}, {d.RBRemote, false}, {d.RBRemote, false}, {d.RBLocal, true}, {d.RBLocal, true}};
    for (const auto &c : clicks) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        QCOMPARE(local, c.expected);
        QCOMPARE(d.RBLocal->isChecked(), c.expected);
        QCOMPARE(d.RBRemote->isChecked(), !c.expected);
    }
}

void TestBrowser::stateFollowsTheConnections()
{
    TestDatabase t;
    ScopedAlias good("TESTDB", t.path());
    QTemporaryDir dir;
    ScopedAlias broken("BROKEN", dir.path() + "/missing.fdb");
    ScriptedPrompter p;
    platform::ScopedPrompter sp(p);
    // No alias is set yet; each step below sets d.alias before its connect.
    ScriptedDialogs d;
    d.user = "SYSDBA";
    Workbench w({});
    TfmBrowser &b = *w.browser;
    // Checks that the title, the page control, the browser button, the menu and the main
    // connection all agree with one connected state, and that the window is enabled either way.
    auto connectedLook = [&](bool connected) {
        QCOMPARE(b.IsConnected, connected);
        QCOMPARE(b.windowTitle(), connected ? " Marrowby" + QString(40, ' ') + "Database: TESTDB" : kNone);
        QCOMPARE(b.PCMain->isEnabled(), connected);
        QCOMPARE(b.SBGoBrowser->isEnabled(), connected);
        QCOMPARE(b.MetaBrowser1->menuAction()->isVisible(), connected);
        QCOMPARE(w.dm->Database.isConnected(), connected);
        QVERIFY(b.isEnabled());
    };
    // The two Nos answer the repository questions of the first connect to TESTDB and of the
    // connect after BROKEN. The BROKEN connect only raises its error.
    p.answer(Prompter::Answer::No).answer(Prompter::Answer::No);
    d.alias = "TESTDB";
    b.SBConnectClick();
    connectedLook(true);

    // A reconnect that fails leaves nothing connected, and the window says so.
    d.alias = "BROKEN";
    b.SBConnectClick();
    QVERIFY(b.StatusFailed);
    connectedLook(false);
    QVERIFY(!w.dm->DatabaseN.isConnected());
    QVERIFY(!w.dm->DataBase2.isConnected());

    d.alias = "TESTDB";
    b.SBConnectClick();
    connectedLook(true);

    // A reconnect given up in either dialog has closed the connections: the
    // window looks as before its first connect, and connects again.
    for (const QString &alias : {QString("NO SUCH ALIAS"), QString("TESTDB")}) {
        d.alias = alias;
        d.cancelLogin = true;
        b.SBConnectClick();
        connectedLook(false);
        QVERIFY(!w.dm->DatabaseN.isConnected() && !w.dm->DataBase2.isConnected());
        QVERIFY(!b.IIndif->isHidden() && b.IShades->isHidden());
        QCOMPARE(b.StatusPanel0->text(), QString("   Status: No events"));
        QCOMPARE(b.StatusPanel1->text(), QString("   Hint: Connect to database."));
        d.alias = "TESTDB";
        d.cancelLogin = false;
        // Queued for each loop pass, because every fresh connect asks the repository question
        // again.
        p.answer(Prompter::Answer::No); // the repository's question
        b.SBConnectClick();
        connectedLook(true);
        QCOMPARE(b.StatusPanel0->text(), QString("   Status: OK."));
    }

    // The attachments shut down under an idle window: the next command fails
    // with the server's text and the window follows.
    exec(*t.connect(), "delete from mon$attachments where mon$attachment_id <> current_connection");
    p.clear();
    b.SBNewProcClick();
    // Saving the new procedure is the next command that needs the server, and it meets the dead
    // attachment.
    b.SBSaveProcClick();
    QVERIFY(b.StatusFailed);
    // Exactly one prompt appears, carrying the server's error; the window then turns to its
    // unconnected look.
    QCOMPARE(p.texts().size(), 1);
    connectedLook(false);
    QVERIFY(!w.dm->DataBase2.isConnected());
}

// The moc include below is needed because TestBrowser is declared with Q_OBJECT in this .cpp file
// rather than in a header.
DUNMOOR_GUI_TEST_MAIN(TestBrowser)
#include "tst_browser.moc"
