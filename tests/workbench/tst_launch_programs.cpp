// Starting the privilege manager and second copies of the workbench, and the
// launch dialog. A small recorder program stands in for both programs and
// writes down the arguments it received.
#include "WorkbenchFixture.h"
#include "platform/Settings.h"
#include "support/GuiTestMain.h"
#include "workbench/Launcher.h"
#include "workbench/fLaunch.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <memory>

using launcher::ConnectionTriple;
using platform::Prompter;
using platform::ScriptedPrompter;
using platform::Settings;
using testsupport::TestDatabase;
using namespace wbtest;

namespace {

const QString kRecorder = QStringLiteral(ARGRECORDER_PATH);
const QString kLorvanePrompt = "Enter full path to the Lorvane32Pro";
const QString kCopyPrompt = "Enter full path to the Marrowby";
const QString kCopyStarted = "Press OK button after 2nd copy successful start";

// All the launcher's settings that the tests read or write are reached through this one settings
// key, under the section and the name "lorvane".
Settings workbenchSettings()
{
    return Settings(Settings::WorkbenchKey);
}

QString storedPath()
{
    return workbenchSettings().readString("lorvane", "lorvane", "<none>");
}

// Answers the launch dialog by pressing one of its buttons, or by closing it.
class LaunchDialogAnswer {
public:
    // Installs a modal hook for as long as the object lives. The hook it replaced is kept so that
    // the destructor can put it back, which lets this object sit inside another hook's lifetime.
    explicit LaunchDialogAnswer(const QString &button)
    {
        m_previous = platform::setModalHook([button](QDialog &d) {
            // Any other dialog that goes modal while this hook is installed is rejected, so it
            // never waits for input.
            auto *l = qobject_cast<TFmLaunch *>(&d);
            if (!l)
                return int(QDialog::Rejected);
            // An empty button name stands for the dialog being closed without a button. A
            // non-empty name must be the objectName of a tool button inside the dialog.
            if (button.isEmpty())
                l->reject();
            else
                l->findChild<QToolButton *>(button)->click();
            // The caller gets whatever result the click or the reject left on the dialog.
            return l->result();
        });
    }
    ~LaunchDialogAnswer() { platform::setModalHook(m_previous); }

private:
    platform::ModalHook m_previous;
};

} // namespace

class TestLaunchPrograms : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void privilegeManagerGetsTheConnection_data();
    void privilegeManagerGetsTheConnection();
    void defaultPathBesideTheWorkbench();
    void missingPrivilegeManagerAsksAndStoresThePath();
    void cancelStartsNothing();
    void secondCopyDoesNotWait();
    void secondCopyMissingAsksWithoutStoring();

    void buttonAndMenuHandOverTheWindowsConnection();
    void menuBeforeAnyConnect();

    void installedProgramsStartAndFindEachOther();

    void launchDialogTexts();
    void launchDialogResults_data();
    void launchDialogResults();

private:
    // The recorder writes its arguments to the file named in ARGRECORDER_OUT. recorded() only
    // tells that this file exists. finished() looks for the same name with ".done" added, which
    // the tests take as the sign that the recorder has ended.
    QString recordFile() const { return m_dir->filePath("args"); }
    // This path goes into ARGRECORDER_HOLD. A held recorder keeps running until a file exists
    // here.
    QString gateFile() const { return m_dir->filePath("gate"); }
    bool recorded() const { return QFile::exists(recordFile()); }
    bool finished() const { return QFile::exists(recordFile() + ".done"); }
    QStringList arguments() const;
    // The recorder copied to path, folders made as needed.
    void placeRecorder(const QString &path) const;

    // Made fresh in init, so one test's records, gate and copied programs never reach the next
    // test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Keeps the scripted prompter installed. It is reset before the prompter in cleanup because it
    // was built from that prompter.
    std::unique_ptr<platform::ScopedPrompter> m_installed;
};

void TestLaunchPrograms::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::exists(kRecorder));
    // Exported before any launch, so every recorder started from here inherits the variable and
    // writes into this test's folder.
    qputenv("ARGRECORDER_OUT", QFile::encodeName(recordFile()));
    // Nothing is held unless a test sets this variable itself.
    qunsetenv("ARGRECORDER_HOLD");
    // Each test starts without a stored path, so only the launcher's default or its question can
    // decide what runs.
    workbenchSettings().eraseSection("lorvane");
    m_prompter = std::make_unique<ScriptedPrompter>();
    // From here on, every prompt the launcher raises goes to the scripted prompter, which answers
    // from its script and records the call.
    m_installed = std::make_unique<platform::ScopedPrompter>(*m_prompter);
}

void TestLaunchPrograms::cleanup()
{
    // A held recorder still running ends now.
    QFile gate(gateFile());
    // Creating the gate file releases a recorder that a failing test left held. This happens
    // before the environment variables are cleared.
    gate.open(QIODevice::WriteOnly);
    m_installed.reset();
    m_prompter.reset();
    workbenchSettings().eraseSection("lorvane");
    qunsetenv("ARGRECORDER_OUT");
    qunsetenv("ARGRECORDER_HOLD");
}

QStringList TestLaunchPrograms::arguments() const
{
    QFile f(recordFile());
    // A missing record file gives a marker list that no expected argument list equals, so a failed
    // comparison prints something readable.
    if (!f.open(QIODevice::ReadOnly))
        return {"<not started>"};
    QStringList args;
    // The recorder ends each argument with a NUL, so the split leaves one empty piece after the
    // last terminator. For example, "TESTDB\0SYSDBA\0\0" splits into TESTDB, SYSDBA, an empty
    // password and that trailing piece. Dropping the last piece keeps the empty password. An empty
    // file splits into a single empty piece and so gives an empty list.
    for (const QByteArray &a : f.readAll().split('\0'))
        args << QString::fromUtf8(a);
    args.removeLast(); // after the last terminator
    return args;
}

void TestLaunchPrograms::placeRecorder(const QString &path) const
{
    // mkpath makes the whole chain of folders, blanks in their names included. QFile::copy does
    // not overwrite, so each path can be placed only once per test folder. Owner execute is added
    // so that the launcher can start the copy.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(QFile::copy(kRecorder, path));
    QVERIFY(QFile::setPermissions(path, QFile::permissions(kRecorder) | QFile::ExeOwner));
}

// ------------------------------------------------------ the privilege manager

void TestLaunchPrograms::privilegeManagerGetsTheConnection_data()
{
    // The rows vary the alias, the user and the password one at a time. An empty value must still
    // arrive as its own empty argument, and blanks, quotes and non-ASCII text must each arrive
    // unchanged as one argument.
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "TESTDB" << "SYSDBA" << "masterkey";
    QTest::newRow("empty password kept") << "TESTDB" << "SYSDBA" << "";
    QTest::newRow("empty user kept") << "TESTDB" << "" << "pw";
    QTest::newRow("alias with a blank") << "MY DB" << "SYSDBA" << "pw";
    QTest::newRow("password with blanks and quotes") << "TESTDB" << "SYSDBA" << "a \"b\"  c";
    QTest::newRow("not ASCII") << "Базa" << "ÜSER" << "пароль";
}

void TestLaunchPrograms::privilegeManagerGetsTheConnection()
{
    QFETCH(QString, alias);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // The stored path points straight at the recorder, so the prompter must stay unused.
    workbenchSettings().writeString("lorvane", "lorvane", kRecorder);

    // The workbench path lies in a folder that does not exist, so the default beside it cannot be
    // what runs; only the stored path can.
    QVERIFY(launcher::StartLorvane({alias, user, password}, "/nowhere/MarrowbyPro"));
    // Checked right after the return: StartLorvane waits for the privilege manager to end.
    QVERIFY2(finished(), "returned before the privilege manager ended");
    QCOMPARE(arguments(), (QStringList{alias, user, password}));
    QVERIFY(m_prompter->calls().isEmpty());
}

void TestLaunchPrograms::defaultPathBesideTheWorkbench()
{
    // The workbench in a folder with a blank in its name, the privilege
    // manager where the default looks for it.
    const QString folder = m_dir->filePath("tools and more");
    // The recorder is placed where the default looks: the workbench's folder plus
    // Lorvane32Pro/lorvane32.
    placeRecorder(folder + "/Lorvane32Pro/lorvane32");
    QVERIFY(launcher::StartLorvane({"TESTDB", "SYSDBA", ""}, folder + "/MarrowbyPro"));
    QCOMPARE(arguments(), (QStringList{"TESTDB", "SYSDBA", ""}));
    QVERIFY(m_prompter->calls().isEmpty());
    // A program found through the default path is not written to the settings.
    QCOMPARE(storedPath(), QString("<none>"));
}

// What a user gets from "cmake --install": both programs under the prefix,
// the privilege manager where the workbench's default path looks, and each
// starting from there (on a runtime folder of its own).
void TestLaunchPrograms::installedProgramsStartAndFindEachOther()
{
    QProcess install;
    // The cmake command and the build tree come in as macros from the build. The prefix lies
    // inside this test's folder.
    install.start(CMAKE_COMMAND_PATH, {"--install", BUILD_TREE, "--prefix", m_dir->filePath("prefix")});
    // Allows two minutes. A failing install reports its error output.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    const QString workbench = m_dir->filePath("prefix/bin/MarrowbyPro");
    const QString privileges = m_dir->filePath("prefix/bin/Lorvane32Pro/lorvane32");
    // The result is trimmed because the default the launcher offers ends in a blank, as the
    // expected prompt default in missingPrivilegeManagerAsksAndStoresThePath shows.
    QCOMPARE(launcher::defaultLorvanePrefix(workbench).trimmed(), privileges);
    for (const QString &program : {workbench, privileges}) {
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets both GUI programs start without a display. FIREBIRD points
        // each one at a runtime folder inside the test folder.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("FIREBIRD", m_dir->filePath("runtime"));
        run.setProcessEnvironment(env);
        run.start(program, {});
        QVERIFY2(run.waitForStarted(), qPrintable(program));
        // Still up after a while: it found what it needs and shows its window.
        QVERIFY2(!run.waitForFinished(1500), qPrintable(program + ": " + run.readAllStandardError()));
        // Killed and reaped inside the loop, so no program outlives its pass.
        run.kill();
        run.waitForFinished();
    }
}

void TestLaunchPrograms::missingPrivilegeManagerAsksAndStoresThePath()
{
    // Nothing is placed beside this workbench and init erased the stored path, so the launcher has
    // to ask.
    const QString workbench = m_dir->filePath("MarrowbyPro");
    m_prompter->answerText(kRecorder);
    QVERIFY(launcher::StartLorvane({"TESTDB", "SYSDBA", "pw"}, workbench));
    QCOMPARE(arguments(), (QStringList{"TESTDB", "SYSDBA", "pw"}));
    QCOMPARE(m_prompter->calls().size(), 1);
    const ScriptedPrompter::Call asked = m_prompter->calls().first();
    QCOMPARE(asked.kind, ScriptedPrompter::Kind::Input);
    QCOMPARE(asked.caption, QString("Lorvane32Pro"));
    QCOMPARE(asked.text, kLorvanePrompt);
    // The offered default is the path beside the workbench, with a trailing blank.
    QCOMPARE(asked.defaultValue, m_dir->filePath("Lorvane32Pro/lorvane32 "));
    QCOMPARE(storedPath(), kRecorder);

    // The stored path is used from now on, without asking.
    QFile::remove(recordFile());
    // The call count stays at one: the stored path is used without a question.
    QVERIFY(launcher::StartLorvane({"OTHER", "U", "P"}, workbench));
    QCOMPARE(arguments(), (QStringList{"OTHER", "U", "P"}));
    QCOMPARE(m_prompter->calls().size(), 1);

    // A stored path that went wrong is offered for correction.
    const QString wrong = m_dir->filePath("moved/lorvane32");
    workbenchSettings().writeString("lorvane", "lorvane", wrong);
    m_prompter->answerText(kRecorder);
    QVERIFY(launcher::StartLorvane({"TESTDB", "SYSDBA", "pw"}, workbench));
    // The wrong stored path is offered as the default, and the answer replaces it in the settings.
    QCOMPARE(m_prompter->calls().last().defaultValue, wrong);
    QCOMPARE(storedPath(), kRecorder);
    QVERIFY(m_prompter->problems().isEmpty());
}

void TestLaunchPrograms::cancelStartsNothing()
{
    // The scripted prompter cancels the path question.
    m_prompter->cancelText();
    // After a cancel, StartLorvane returns false, starts no program and stores nothing.
    QVERIFY(!launcher::StartLorvane({"TESTDB", "SYSDBA", "pw"}, m_dir->filePath("MarrowbyPro")));
    QCOMPARE(m_prompter->calls().size(), 1);
    QCOMPARE(storedPath(), QString("<none>"));
    QVERIFY(!recorded());
}

// ------------------------------------------------------------- second copy

void TestLaunchPrograms::secondCopyDoesNotWait()
{
    // Held: the recorder writes its arguments and then waits for the gate file, so it is still
    // running when LaunchSecondCopy returns.
    qputenv("ARGRECORDER_HOLD", QFile::encodeName(gateFile()));
    // The second copy receives the connection followed by "Y". The empty password still comes
    // through as its own argument.
    QVERIFY(launcher::LaunchSecondCopy({"MY DB", "SYSDBA", ""}, kRecorder));
    // QTRY_VERIFY polls while processing events, because the copy starts without being waited for.
    QTRY_VERIFY(recorded());
    QCOMPARE(arguments(), (QStringList{"MY DB", "SYSDBA", "", "Y"}));
    QVERIFY2(!finished(), "the copy cannot have ended: it is held");
    // Creating the gate lets the held copy end, after which finished() turns true.
    QFile gate(gateFile());
    QVERIFY(gate.open(QIODevice::WriteOnly));
    gate.close();
    QTRY_VERIFY(finished());
    QVERIFY(m_prompter->calls().isEmpty());
}

void TestLaunchPrograms::secondCopyMissingAsksWithoutStoring()
{
    // Neither the program nor its folder exists.
    const QString missing = m_dir->filePath("gone/MarrowbyPro");
    m_prompter->answerText(kRecorder);
    QVERIFY(launcher::LaunchSecondCopy({"TESTDB", "SYSDBA", "pw"}, missing));
    QTRY_VERIFY(finished());
    QCOMPARE(arguments(), (QStringList{"TESTDB", "SYSDBA", "pw", "Y"}));
    QCOMPARE(m_prompter->calls().size(), 1);
    QCOMPARE(m_prompter->calls().first().caption, QString("MarrowbyPro"));
    QCOMPARE(m_prompter->calls().first().text, kCopyPrompt);
    QCOMPARE(m_prompter->calls().first().defaultValue, missing);
    // The answered path serves this one launch only and is not written under the privilege
    // manager's setting.
    QCOMPARE(storedPath(), QString("<none>"));
}

// ------------------------------------------------------------ the window

void TestLaunchPrograms::buttonAndMenuHandOverTheWindowsConnection()
{
    TestDatabase t;
    // The alias has a blank in it, so the connection has to survive being passed on as arguments.
    ScopedAlias alias("MY DB", t.path());
    workbenchSettings().writeString("lorvane", "lorvane", kRecorder);
    // Answers the repository question that the workbench asks when it connects.
    m_prompter->answer(Prompter::Answer::No); // no repository
    // Started from the command line with an empty password: the user name
    // stays as given.
    Workbench w({"MY DB", "sysdba", ""});
    TfmBrowser &b = *w.browser;
    QVERIFY(b.IsConnected);
    QVERIFY(b.SBGoLorvane->isEnabled());

    // Busy under the hourglass while it runs, then ready under the default cursor.
    qputenv("ARGRECORDER_HOLD", QFile::encodeName(gateFile()));
    QString seen;
    // The timer can only fire while the click is still waiting for the held recorder, so that wait
    // must keep handling events. The timer records the status text and the cursor, then opens the
    // gate itself.
    QTimer::singleShot(300, [&] {
        seen = b.StatusPanel0->text() + (QApplication::overrideCursor()->shape() == Qt::WaitCursor ? " wait" : "");
        QFile(gateFile()).open(QIODevice::WriteOnly);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Returns only after the recorder has ended.
    b.SBGoLorvane->click();
    qunsetenv("ARGRECORDER_HOLD");
    QVERIFY(finished());
    QCOMPARE(arguments(), (QStringList{"MY DB", "sysdba", ""}));
    QCOMPARE(seen, QString("   Status: Working... wait"));
    // No override cursor remains after the run, including the one pushed just before the click.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(b.StatusReady && !b.StatusFailed && b.isEnabled());

    // Both files are removed so that finished() and arguments() answer for the menu run alone.
    QFile::remove(recordFile());
    QFile::remove(recordFile() + ".done");
    b.Lorvane1->trigger();
    QVERIFY(finished());
    QCOMPARE(arguments(), (QStringList{"MY DB", "sysdba", ""}));
    // The one call is still the repository question from startup. The stored path spares any other
    // question.
    QCOMPARE(m_prompter->calls().size(), 1);
    QVERIFY(b.isEnabled());
}

void TestLaunchPrograms::menuBeforeAnyConnect()
{
    workbenchSettings().writeString("lorvane", "lorvane", kRecorder);
    // Started without connection arguments, so nothing is connected.
    Workbench w({});
    QVERIFY(!w.browser->SBGoLorvane->isEnabled());
    w.browser->Lorvane1->trigger();
    QVERIFY(finished());
    // The recorder ran with no arguments. arguments() turns its empty file into an empty list.
    QCOMPARE(arguments(), QStringList());
    QVERIFY(m_prompter->calls().isEmpty());
}

// ------------------------------------------------------ the launch dialog

void TestLaunchPrograms::launchDialogTexts()
{
    Workbench w({});
    QVERIFY(FmLaunch);
    TFmLaunch &d = *w.launch;
    QCOMPARE(d.windowTitle(), QString("Launch dialog"));
    // The title bar offers no close button.
    QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(d.Memo1->isReadOnly());
    QCOMPARE(d.Memo1->toPlainText().split('\n'),
             (QStringList{"You are about to start stored procedure with BP/PP. ", "",
                          "Since you are working with local Interbase server - you have to do the", "following:", "",
                          "   1. Start (or enter) another copy of Marrowby.", "   2. (Re)enter Spy Mode in it.",
                          "   3. Press \"Continue\" button on this form.", "",
                          "If you wish - press \"Launch 2nd copy\" button and Marrowby will perform steps",
                          "1 and 2 for you. "}));
    QCOMPARE(d.SBLaunch->text(), QString("Launch 2nd copy"));
    QCOMPARE(d.SpeedButton1->text(), QString("Continue"));
    // Shown in the window's font, small or large, the text fits: nothing
    // is cut off and nothing needs scrolling.
    for (const int size : {8, 16}) {
        QFont f = w.browser->font();
        f.setPointSize(size);
        w.browser->setFont(f);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.Memo1->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(d.Memo1->verticalScrollBar()->maximum(), 0);
        d.hide();
    }
    // Each button closes the dialog with its own result value, and both values are pinned here.
    d.SBLaunch->click();
    QCOMPARE(d.result(), 6);
    d.SpeedButton1->click();
    QCOMPARE(d.result(), 1);
}

void TestLaunchPrograms::launchDialogResults_data()
{
    QTest::addColumn<QString>("button");   // empty: the dialog closed otherwise
    QTest::addColumn<bool>("copyFound");   // false: the copy's path is asked for and cancelled
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("copyStarted");
    QTest::addColumn<QStringList>("texts");
    // Continue goes on without a copy. Launch starts the copy and asks the user to confirm its
    // start. A cancelled path question stops everything. Closing the dialog goes on like Continue.
    QTest::newRow("continue") << "SpeedButton1" << true << true << false << QStringList();
    QTest::newRow("launch") << "SBLaunch" << true << true << true << QStringList{kCopyStarted};
    QTest::newRow("launch, path cancelled") << "SBLaunch" << false << false << false << QStringList{kCopyPrompt};
    QTest::newRow("closed") << "" << true << true << false << QStringList();
}

void TestLaunchPrograms::launchDialogResults()
{
    QFETCH(QString, button);
    QFETCH(bool, copyFound);
    QFETCH(bool, goesOn);
    QFETCH(bool, copyStarted);
    QFETCH(QStringList, texts);
    Workbench w({});
    TfmBrowser &b = *w.browser;
    // The workbench is not connected, so the connection fields are set directly; the second copy
    // receives them.
    b.CurrentAlias = "TESTDB";
    b.LoginUser = "SYSDBA";
    b.LoginPassword = "pw";
    // The missing program's path is asked for, and the question is cancelled.
    if (!copyFound)
        m_prompter->cancelText();
    // Lives until the end of the function, so the hook is active during RunLaunchDialog.
    LaunchDialogAnswer answer(button);
    const QString program = copyFound ? kRecorder : m_dir->filePath("missing");
    QCOMPARE(launcher::RunLaunchDialog(b, *w.launch, program), goesOn);
    // texts() lists every prompt text in the order it was shown.
    QCOMPARE(m_prompter->texts(), texts);
    if (copyStarted) {
        QTRY_VERIFY(finished());
        QCOMPARE(arguments(), (QStringList{"TESTDB", "SYSDBA", "pw", "Y"}));
    } else {
        // A copy that was never started leaves no record. The wait gives a late start time to show
        // up.
        QTest::qWait(300);
        QVERIFY(!recorded());
    }
}

DUNMOOR_GUI_TEST_MAIN(TestLaunchPrograms)
#include "tst_launch_programs.moc"
