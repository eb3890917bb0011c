// SIGTERM, SIGINT and SIGHUP end the real programs in order instead of
// leaving them running on connections the client library has shut down
// underneath, and a write past the file-size limit does not end them.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Starts the real program in a home of its own: it makes its runtime folder,
// alias file and sample database there, apart from every other test. The
// runtime folder's path.
QString start(QProcess &p, const QTemporaryDir &home, const QStringList &arguments,
             const QString &program = QStringLiteral("MarrowbyPro"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("FIREBIRD");
    env.remove("FIREBIRD_LOCK");
    env.remove("FIREBIRD_TMP");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(qEnvironmentVariable("DUNMOOR_BIN") + "/" + program, arguments);
    return home.path() + "/.local/share/Dunmoor/firebird/";
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT
private slots:
    void signalEndsTheProgram_data();
    void signalEndsTheProgram();
    void startMakesTheAliasFile();
    void writePastTheFileSizeLimit_data();
    void writePastTheFileSizeLimit();
};

void TestSignals::signalEndsTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("readyFile"); // exists once the program is where the signal should find it
    QTest::addColumn<int>("signal");
    // Connected, with the repository question of the command-line connect open.
    const QStringList connect{"SAMPLE", "SYSDBA", "x", "Y"};
    const QString wb = "MarrowbyPro", pm = "Lorvane32Pro/lorvane32";
    QTest::newRow("TERM, question open") << wb << connect << "data/sample.fdb" << SIGTERM;
    QTest::newRow("INT, question open") << wb << connect << "data/sample.fdb" << SIGINT;
    QTest::newRow("HUP, question open") << wb << connect << "data/sample.fdb" << SIGHUP;
    // Idle main window, nothing connected.
    QTest::newRow("TERM, idle") << wb << QStringList() << "firebird.conf" << SIGTERM;
    QTest::newRow("HUP, idle") << wb << QStringList() << "firebird.conf" << SIGHUP;
    // The privilege manager, connected, its creation question open.
    QTest::newRow("privileges, HUP, question open") << pm << connect.mid(0, 3) << "data/sample.fdb" << SIGHUP;
    QTest::newRow("privileges, TERM, question open") << pm << connect.mid(0, 3) << "data/sample.fdb" << SIGTERM;
}

void TestSignals::signalEndsTheProgram()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, readyFile);
    QFETCH(int, signal);

    QTemporaryDir home;
    QProcess p;
    const QString ready = start(p, home, arguments, program) + readyFile;
    QVERIFY(p.waitForStarted());

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000);
    QTest::qWait(1000); // past the start-up step that is at work on that file
    QCOMPARE(p.state(), QProcess::Running);

    ::kill(pid_t(p.processId()), signal);
    const bool ended = p.waitForFinished(30000);
    if (!ended)
        p.kill();
    QVERIFY2(ended, "the program went on running after the signal");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestSignals::startMakesTheAliasFile()
{
    // Before any dialog: the alias file with SAMPLE is there once the idle
    // window stands (the sample database is the last file the start makes).
    QTemporaryDir home;
    QProcess p;
    const QString root = start(p, home, {});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root + "data/sample.fdb"), 30000);
    QTest::qWait(1000);
    QFile aliases(root + "aliases.conf");
    const bool opened = aliases.open(QIODevice::ReadOnly);
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000))
        p.kill();
    QVERIFY2(opened, "no alias file after the start");
    QVERIFY(aliases.readAll().contains("SAMPLE"));
}

void TestSignals::writePastTheFileSizeLimit_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("workbench") << "MarrowbyPro";
    QTest::newRow("privileges") << "Lorvane32Pro/lorvane32";
}

void TestSignals::writePastTheFileSizeLimit()
{
    // A first start makes the runtime folder's databases, far larger than
    // this limit: each write past it fails (the start goes on without those
    // databases), where the default action of SIGXFSZ would end the program.
    QFETCH(QString, program);
    QTemporaryDir home;
    QProcess p;
    p.setChildProcessModifier([] {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1280 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    const QString root = start(p, home, {}, program);
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root + "firebird.conf"), 30000);
    p.waitForFinished(5000); // the database writes are over by then
    QVERIFY2(p.state() == QProcess::Running,
             qPrintable(QString("ended with status %1, code %2").arg(p.exitStatus()).arg(p.exitCode())));
    ::kill(pid_t(p.processId()), SIGTERM);
    const bool ended = p.waitForFinished(30000);
    if (!ended)
        p.kill();
    QVERIFY(ended);
    QCOMPARE(p.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
