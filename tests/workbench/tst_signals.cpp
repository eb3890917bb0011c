// SIGTERM, SIGINT and SIGHUP end the real programs in order instead of
// leaving them running on connections the client library has shut down
// underneath; a write past the file-size limit does not end them.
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
};

void TestSignals::signalEndsTheProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("readyFile"); // exists once the program is where the signal should find it
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("fileLimitKb"); // 0: none
    // Connected, with the repository question of the command-line connect open.
    const QStringList connect{"SAMPLE", "SYSDBA", "x", "Y"};
    const QString wb = "MarrowbyPro", pm = "Lorvane32Pro/lorvane32";
    QTest::newRow("TERM, question open") << connect << "data/sample.fdb" << SIGTERM << wb << 0;
    QTest::newRow("INT, question open") << connect << "data/sample.fdb" << SIGINT << wb << 0;
    QTest::newRow("HUP, question open") << connect << "data/sample.fdb" << SIGHUP << wb << 0;
    QTest::newRow("privileges, HUP, question open") << connect.mid(0, 3) << "data/sample.fdb" << SIGHUP << pm << 0;
    // Idle main window, nothing connected.
    QTest::newRow("TERM, idle") << QStringList() << "firebird.conf" << SIGTERM << wb << 0;
    // The first start's databases grow past the limit: their writes fail.
    QTest::newRow("TERM, idle, file limit") << QStringList() << "firebird.conf" << SIGTERM << wb << 1280;
    QTest::newRow("privileges, TERM, idle, file limit") << QStringList() << "firebird.conf" << SIGTERM << pm << 1280;
}

void TestSignals::signalEndsTheProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, readyFile);
    QFETCH(int, signal);
    QFETCH(QString, program);
    QFETCH(int, fileLimitKb);

    QTemporaryDir home;
    QProcess p;
    if (fileLimitKb)
        p.setChildProcessModifier([limit = rlimit{rlim_t(fileLimitKb) * 1024, rlim_t(fileLimitKb) * 1024}] {
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    const QString ready = start(p, home, arguments, program) + readyFile;
    QVERIFY(p.waitForStarted());

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000);
    QTest::qWait(fileLimitKb ? 5000 : 1000); // past the start-up step that is at work on that file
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

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
