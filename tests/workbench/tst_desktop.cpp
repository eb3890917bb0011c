// The workbench on a real X display with a window manager (ctest runs this
// through scripts/xdesktop): what only the manager decides and offscreen
// tests cannot see. Which window is active, which one is under a box's
// centre, what a box is transient for and whether a copy is minimised are
// read with the X tools, and every button is pressed with a real mouse click.
//
// The copy the launch dialog starts is this program started again: with the
// copy's four arguments it runs the workbench's forms as the program does,
// until it is ended.
#include "WorkbenchFixture.h"
#include "support/GuiTestMain.h"
#include "support/XDesktop.h"
#include "engine/Termination.h"
#include "workbench/mysimplere.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <functional>
#include <unistd.h>

using platform::Prompter;
using namespace wbtest;
namespace xd = testsupport::xdesktop;

namespace {

// Where the copy finds the test's alias file.
const char kAliasFileVar[] = "DUNMOOR_DESKTOP_ALIASES";

const QString kAskNewSession = "Are you sure that there are no working SP/Triggers with BP? In other case you will have BIG problems!";

// A window of another process, once the manager manages it.
WId otherProcessWindow(qint64 pid = -1)
{
    for (WId w : xd::managedWindows()) {
        const qint64 owner = xd::processOf(w);
        if (owner > 0 && owner != qint64(QCoreApplication::applicationPid()) && (pid < 0 || owner == pid))
            return w;
    }
    return 0;
}

// What the manager says of a copy's window: it was mapped minimised and is
// still minimised.
QString minimisedView(WId w)
{
    const xd::ManagerView v = xd::managerView(w);
    return QStringLiteral("mapped %1, now %2%3").arg(v.initialState, v.state, v.hidden ? ", hidden" : "");
}
const QString kMinimised = "mapped Iconic, now Iconic, hidden";

// Answers the modal questions of this program one after another with real
// clicks, after reading how the manager shows each: whether it is the active
// window, whether it is the window under its own centre, and whether it is
// transient for the window that asked.
class Questions {
public:
    explicit Questions(QWidget &owner) : m_owner(owner)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(50);
    }
    // ready: what must hold before the box is looked at (a copy that may
    // come up over it is up).
    Questions &then(const QString &button, std::function<bool()> ready = {})
    {
        m_steps.push_back({button, std::move(ready)});
        return *this;
    }
    bool done() const { return m_steps.empty(); }
    QStringList seen;

private:
    struct Step {
        QString button;
        std::function<bool()> ready;
    };

    void poll()
    {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            m_answered = nullptr;
            return;
        }
        if (box == m_answered || m_steps.empty())
            return;
        ++m_polls;
        // Half a minute for a copy to come up, five seconds for the manager
        // to activate the box; then what is seen is recorded as it stands.
        const Step &step = m_steps.front();
        if (step.ready && !step.ready() && m_polls < 600)
            return;
        if (!box->isActiveWindow() && m_polls < 100)
            return;
        const WId id = box->winId();
        const bool active = xd::activeWindow() == id;
        const bool onTop = xd::showsAt(id, box->rect().center());
        const WId owner = xd::transientFor(id);
        seen << QStringLiteral("%1: %2, %3, %4")
                    .arg(box->windowTitle(), active ? "active" : "not active", onTop ? "on top" : "covered",
                         owner == m_owner.winId() ? "over its window" : "transient for " + xd::hex(owner));
        QAbstractButton *target = nullptr;
        for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
            if (b->text().remove('&') == step.button)
                target = b;
        m_steps.erase(m_steps.begin());
        m_answered = box;
        m_polls = 0;
        if (target)
            xd::click(target);
        else
            box->reject();
    }

    QWidget &m_owner;
    QTimer m_timer;
    std::vector<Step> m_steps;
    QPointer<QDialog> m_answered;
    int m_polls = 0;
};

// The workbench connected through its Connect dialogs (a window started from
// the command line would be a spy-mode copy), shown and active.
struct DesktopBench : WindowBench {
    DesktopBench()
    {
        prepare({}, true);
        w = std::make_unique<Workbench>(QStringList{});
        ScriptedDialogs dialogs("TESTDB", "SYSDBA");
        b().SBConnectClick();
        b().ServerIsLocal = true;
        p.clear();
    }
    bool shown()
    {
        b().show();
        return QTest::qWaitForWindowActive(&b());
    }
};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void copyStartedByHandIsMinimised();
    void launchRoadByMouse();
};

// The real program started with the copy's four arguments, as a person
// does when the launch dialog asks for a copy: it connects, and the manager
// maps it minimised, so the window in use stays active.
void TestDesktop::copyStartedByHandIsMinimised()
{
    WindowBench bench;
    bench.prepare({}, true);
    // The program on a runtime folder of its own that knows the alias; the
    // database is not open here, so the copy may open it on its own.
    QTemporaryDir root;
    engine::Session::defaultSession().saveConfigFile();
    QVERIFY(QFile::copy(engine::Session::configurationFile(), root.filePath("aliases.conf")));
    Workbench mine({});
    mine.browser->show();
    QVERIFY(QTest::qWaitForWindowActive(mine.browser.get()));
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD", root.path());
    env.remove("FIREBIRD_LOCK");
    env.remove("FIREBIRD_TMP");
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(qEnvironmentVariable("DUNMOOR_BIN") + "/MarrowbyPro", {"TESTDB", "SYSDBA", "", "Y"});
    QVERIFY(copy.waitForStarted());
    WId window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = otherProcessWindow(copy.processId())) != 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(xd::managerView(window).title.endsWith("Database: TESTDB"), 10000);
    QCOMPARE(minimisedView(window), kMinimised);
    QCOMPARE(xd::activeWindow(), mine.browser->winId());
    copy.terminate();
    QVERIFY(copy.waitForFinished(30000));
}

// A debug run on the embedded engine, clicked through as a person does:
// Exec, "Launch 2nd copy" on the launch dialog, OK once the copy is up; then
// spy mode and the "Try #" button. Every question is active and on top of
// the window that asks, also once the copy has come up, and the copy stays
// minimised.
void TestDesktop::launchRoadByMouse()
{
    DesktopBench bench;
    TfmBrowser &b = bench.b();
    b.SBNewProcClick();
    b.REProc->setPlainText("CREATE PROCEDURE COUNTED RETURNS (R INTEGER)\nAS\nbegin\n/*$1*/\n  R = 1;\nend");
    b.REProc->document()->setModified(true);
    b.CBWithDebug->setChecked(true);
    b.SBSaveProcClick();
    QVERIFY(b.StatusReady && !b.StatusFailed);
    QVERIFY(bench.shown());

    engine::Session::defaultSession().saveConfigFile();
    qputenv(kAliasFileVar, engine::Session::configurationFile().toLocal8Bit());
    const platform::ModalHook hook = platform::setModalHook({});
    Prompter *const scripted = Prompter::install(nullptr);
    WId copy = 0;
    Questions questions(b);
    questions.then("Launch 2nd copy").then("OK", [&] { return (copy = otherProcessWindow()) != 0; });
    xd::click(b.SBdebExecSQL);
    QTRY_VERIFY_WITH_TIMEOUT(questions.done() && !b.WorkerRunning && b.StatusReady, 90000);
    QCOMPARE(questions.seen, QStringList({"Launch dialog: active, on top, over its window",
                                          "Marrowby : active, on top, over its window"}));
    QVERIFY(!b.StatusFailed);
    QCOMPARE(b.SGOutput->item(1, 2)->text(), QString("1"));
    QVERIFY(copy);
    QCOMPARE(minimisedView(copy), kMinimised);

    // With the copy up, the question of the "Try #" button.
    xd::click(b.SBSpyMode);
    QTRY_VERIFY(b.SBNewSession->isVisible());
    const int session = b.SessionNumber;
    questions.then("No");
    xd::click(b.SBNewSession);
    QTRY_VERIFY_WITH_TIMEOUT(questions.done(), 20000);
    QCOMPARE(questions.seen.last(), QString("Confirmation: active, on top, over its window"));
    QCOMPARE(b.SessionNumber, session);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    xd::click(b.SBDebugMode);

    Prompter::install(scripted);
    platform::setModalHook(hook);
    qunsetenv(kAliasFileVar);
    const qint64 pid = xd::processOf(copy);
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(otherProcessWindow() == 0, 30000);
}

namespace {

// The copy: the program's forms as its main makes them, shown, until a
// signal ends it (or, left behind, after two minutes).
int runAsCopy(const QStringList &arguments)
{
    const QString aliases = qEnvironmentVariable(kAliasFileVar);
    if (!aliases.isEmpty())
        engine::Session::useConfigurationFile(aliases);
    engine::handleTerminationSignals(qApp, [] { QCoreApplication::exit(0); });
    Workbench w(arguments);
    w.browser->show();
    // exit(), not quit(): quitting closes the window first, and it asks.
    QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testsupport::initRuntime();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 4 && arguments[3] == QLatin1String("Y"))
        return runAsCopy(arguments);
    testsupport::failOnRefusedDialogs();
    TestDesktop tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_desktop.moc"
