// The workbench on a real X display with a window manager (ctest runs this
// through scripts/xdesktop): what only the manager decides. Which window is
// active, which one shows at a box's centre, what a box is transient for and
// whether the copy is minimised are read with the X tools; every button is
// pressed with a real mouse click. The copy the launch dialog starts (this
// program, by its own path) turns into the real workbench.
#include "WorkbenchFixture.h"
#include "support/GuiTestMain.h"
#include "support/XDesktop.h"
#include "engine/Runtime.h"
#include "workbench/mysimplere.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <csignal>
#include <unistd.h>

using namespace wbtest;
namespace xd = testsupport::xdesktop;

namespace {

const QString kCopyTitle = "Database: TESTDB";

// Answers this program's questions in turn with real clicks, after reading
// how the manager shows each: active or not, on top at its centre or
// covered, and transient for the window that asked or for another.
class Questions {
public:
    explicit Questions(QWidget &owner) : m_owner(owner)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(50);
    }
    // ready: what must hold before the box is looked at (a copy that could
    // come up over it is up); half a minute at most.
    Questions &then(const QString &button, std::function<bool()> ready = {})
    {
        m_steps.push_back({button, std::move(ready)});
        return *this;
    }
    bool done() const { return m_steps.empty(); }
    QStringList seen;

private:
    void poll()
    {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_answered || m_steps.empty())
            return;
        const auto &[button, ready] = m_steps.front();
        if (!m_ready) {
            if (ready && !ready() && ++m_polls < 600)
                return;
            m_ready = true;
            m_polls = 0;
        }
        // The manager has five seconds to activate the box.
        if (!box->isActiveWindow() && ++m_polls < 100)
            return;
        const WId id = box->winId();
        const WId owner = xd::transientFor(id);
        seen << QStringLiteral("%1: %2, %3, %4")
                    .arg(box->windowTitle(), xd::activeWindow() == id ? "active" : "not active",
                         xd::showsAt(id, box->rect().center()) ? "on top" : "covered",
                         owner == m_owner.winId() ? "over its window" : "transient for " + xd::hex(owner));
        for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
            if (b->text().remove('&') == button)
                xd::click(b);
        m_steps.erase(m_steps.begin());
        m_answered = box;
        m_ready = false;
        m_polls = 0;
    }

    QWidget &m_owner;
    QTimer m_timer;
    std::vector<std::pair<QString, std::function<bool()>>> m_steps;
    QPointer<QDialog> m_answered;
    bool m_ready = false;
    int m_polls = 0;
};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void launchRoadByMouse();
};

// A debug run on the embedded engine clicked through as a person does:
// Exec, "Launch 2nd copy", OK once the copy is up; then spy mode and the
// "Try #" button. Every question is active and on top of the window that
// asks, also once the copy has come up; the copy is mapped minimised.
void TestDesktop::launchRoadByMouse()
{
    WindowBench bench;
    bench.prepare({}, true);
    engine::Session::defaultSession().saveConfigFile();
    QFile::remove(engine::Runtime::aliasFilePath());
    QVERIFY(QFile::copy(engine::Session::configurationFile(), engine::Runtime::aliasFilePath()));
    bench.w = std::make_unique<Workbench>(QStringList{});
    TfmBrowser &b = bench.b();
    {
        ScriptedDialogs connect("TESTDB", "SYSDBA");
        b.SBConnectClick();
    }
    b.ServerIsLocal = true;
    b.SBNewProcClick();
    b.REProc->setPlainText("CREATE PROCEDURE COUNTED RETURNS (R INTEGER)\nAS\nbegin\n/*$1*/\n  R = 1;\nend");
    b.REProc->document()->setModified(true);
    b.CBWithDebug->setChecked(true);
    b.SBSaveProcClick();
    QVERIFY(b.StatusReady && !b.StatusFailed);
    b.show();
    QVERIFY(QTest::qWaitForWindowActive(&b));

    // The real dialogs and boxes, each put back however the test ends.
    const auto real = qScopeGuard([hook = platform::setModalHook({}), p = platform::Prompter::install(nullptr)] {
        platform::Prompter::install(p);
        platform::setModalHook(hook);
    });
    WId copy = 0;
    Questions questions(b);
    questions.then("Launch 2nd copy").then("OK", [&] { return (copy = xd::foreignWindow(kCopyTitle)) != 0; });
    xd::click(b.SBdebExecSQL);
    QTRY_VERIFY_WITH_TIMEOUT(questions.done() && !b.WorkerRunning && b.StatusReady, 90000);
    QVERIFY(copy);
    const auto endCopy = qScopeGuard([copy] {
        ::kill(pid_t(xd::props(copy, {"_NET_WM_PID"}).section('=', 1).trimmed().toLongLong()), SIGTERM);
        QTest::qWaitFor([] { return !xd::foreignWindow(kCopyTitle); }, 30000);
    });
    QCOMPARE(questions.seen, QStringList({"Launch dialog: active, on top, over its window",
                                          "Marrowby : active, on top, over its window"}));
    QCOMPARE(xd::managerState(copy), QString("mapped Iconic, now Iconic, hidden"));
    QVERIFY(!b.StatusFailed);
    QCOMPARE(b.SGOutput->item(1, 2)->text(), QString("1"));

    xd::click(b.SBSpyMode);
    QTRY_VERIFY(b.SBNewSession->isVisible());
    questions.then("No");
    xd::click(b.SBNewSession);
    QTRY_VERIFY_WITH_TIMEOUT(questions.done(), 20000);
    QCOMPARE(questions.seen.last(), QString("Confirmation: active, on top, over its window"));
}

int main(int argc, char *argv[])
{
    // Started as the copy: the workbench itself, with the same arguments.
    if (argc == 5 && QByteArray(argv[4]) == "Y") {
        const QByteArray workbench = qgetenv("DUNMOOR_BIN") + "/MarrowbyPro";
        argv[0] = const_cast<char *>(workbench.constData());
        execv(workbench.constData(), argv);
        return 127;
    }
    // A runtime folder of this test's own: the copy reads its alias file.
    qunsetenv("DUNMOOR_FB_ROOT");
    QApplication app(argc, argv);
    testsupport::initRuntime();
    testsupport::failOnRefusedDialogs();
    TestDesktop tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_desktop.moc"
