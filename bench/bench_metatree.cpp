// The privilege manager's tree build against the bare engine lists it is
// made of, in the same run, and the program's first screen on a large
// schema against a connection alone.
//
//   bench_metatree [--data=DIR] [--fb-root=DIR] [--screens=N] [benchmark flags]
//
// --data     folder keeping the databases between runs (default: the build
//            tree's bench-data); one is made again only when its objects differ
// --fb-root  Firebird runtime folder (default: a temporary one)
// --screens  first-screen runs of each side (default 7)
//
// Databases of 500, 2,000 and 5,000 tables of 10 columns, each with one view
// (2 columns), one procedure and one trigger per 50 tables, and the
// administrative tables with three registered users.
//
// Sides, each in the data module's open transaction:
//   BM_EngineLists_N  the table list and the procedure list, nothing else
//   BM_FillMetaTree_N the whole build: the same lists, the trigger and user
//                     statements, both trees made and sorted (the columns of
//                     a table are read when its node is opened)
//
// First screen, on 5,000 tables: the program itself (lorvane32, built beside
// this one) started as a process of its own, the two sides taking turns:
//   no login    started without arguments: its forms made and shown on its
//               Connect page
//   connected   started with alias, user and password as the workbench
//               starts it: connected, trees built and shown, the privilege
//               page painted
// Each start is timed from just before it is started to its first screen
// painted, which the program reports (DUNMOOR_FIRST_SCREEN_REPORT) with its
// peak resident set; the processor time of the whole process comes from
// its end.
//
// Verdicts: the build within 1.5 times the bare lists at 5,000 tables (the
// median of the repetitions); the connected first screen within 300 ms on
// the clock in every start, what the user waits, and under 80 MB (median).
// On a busy machine the clock also counts every wait for a core, so the
// processor time is printed beside it to tell the two apart. A missed
// target fails the program.

#include "BenchSupport.h"
#include "GrantBench.h"
#include "engine/Database.h"
#include "engine/EngineLists.h"
#include "engine/Error.h"
#include "engine/Runtime.h"
#include "engine/Session.h"
#include "privileges/AdminTables.h"
#include "privileges/MetaTrees.h"
#include "privileges/gdata_un.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#ifndef DUNMOOR_BENCH_DATA
#define DUNMOOR_BENCH_DATA "bench-data"
#endif

namespace {

constexpr int kColumns = 10;
constexpr int kPerObject = 50; // tables per view, procedure and trigger
const int kSizes[] = {500, 2000, 5000};

std::map<int, std::unique_ptr<TGrantData>> g_data;
bool g_failed = false;
int g_screens = 7;
constexpr double kScreenMs = 300;
constexpr double kScreenMb = 80;

QString tableName(int t)
{
    return QStringLiteral("TAB_%1").arg(t, 5, 10, QLatin1Char('0'));
}

// Relations of a finished database: tables, views and the six
// administrative tables.
qint64 expectedRelations(int tables)
{
    return tables + tables / kPerObject + 6;
}

bool cachedDatabaseFits(const QString &path, int tables)
{
    if (!QFile::exists(path))
        return false;
    try {
        auto db = bench::connect(path);
        return bench::scalar(*db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0")).toLongLong()
            == expectedRelations(tables);
    } catch (const engine::Error &e) {
        std::printf("  cached database unusable: %s\n", e.what());
    }
    return false;
}

// One transaction per batch of objects: far fewer commits than one per
// object, and no single transaction holding thousands of new relations.
void createDatabase(const QString &path, int tables)
{
    QFile::remove(path);
    engine::Database::createDatabase(path);
    auto db = bench::connect(path);
    QElapsedTimer timer;
    timer.start();
    constexpr int kBatch = 250;
    for (int first = 0; first < tables; first += kBatch) {
        db->startTransaction();
        for (int t = first; t < qMin(tables, first + kBatch); ++t) {
            QString sql = QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY").arg(tableName(t));
            for (int c = 1; c < kColumns; ++c)
                sql += c % 2 ? QStringLiteral(", C%1 VARCHAR(40)").arg(c) : QStringLiteral(", C%1 INTEGER").arg(c);
            db->executeImmediate(sql + QLatin1Char(')'));
        }
        db->commit();
    }
    db->startTransaction();
    for (int t = 0; t < tables; t += kPerObject) {
        const QString n = QString::number(t / kPerObject);
        db->executeImmediate(QStringLiteral("CREATE VIEW VIEW_%1 AS SELECT ID, C1 FROM %2").arg(n, tableName(t)));
        db->executeImmediate(QStringLiteral("CREATE PROCEDURE PROC_%1 AS BEGIN END").arg(n));
        db->executeImmediate(QStringLiteral("CREATE TRIGGER TRIG_%1 FOR %2 BEFORE INSERT AS BEGIN END").arg(n, tableName(t)));
    }
    for (const char *user : {"U1", "U2", "PUBLIC"})
        db->executeImmediate(QStringLiteral("GRANT SELECT ON TAB_00000 TO %1").arg(QLatin1String(user)));
    db->commit();
    db.reset();
    auto d = bench::connectGrantData(path);
    privileges::NoProgress quiet;
    privileges::AdminTables(*d, quiet).create();
    std::printf("  made %d tables in %.1f s\n", tables, double(timer.elapsed()) / 1000.0);
}

QString databasePath(const QString &dataDir, int tables)
{
    return QStringLiteral("%1/metatree-%2.fdb").arg(dataDir).arg(tables);
}

void makeDatabases(const QString &dataDir)
{
    QDir().mkpath(dataDir);
    for (int tables : kSizes) {
        const QString path = databasePath(dataDir, tables);
        if (cachedDatabaseFits(path, tables)) {
            std::printf("  using the cached database %s\n", qPrintable(path));
        } else {
            std::printf("  making %s ...\n", qPrintable(path));
            std::fflush(stdout);
            createDatabase(path, tables);
        }
    }
}

void connectAll(const QString &dataDir)
{
    for (int tables : kSizes)
        g_data[tables] = bench::connectGrantData(databasePath(dataDir, tables));
}

// ------------------------------------------------------------ first screen

// One start of the program: from just before it is started to its first
// screen painted on the monotonic clock, the processor time of the whole
// process (user and system, all threads, its ending included), and its peak
// resident set as it reported it.
struct Screen {
    double ms = 0;
    double cpu = 0;
    double mb = 0;
};

std::string g_program; // lorvane32 beside this program

Screen startProgram(const QStringList &arguments)
{
    std::vector<std::string> args{g_program};
    for (const QString &a : arguments)
        args.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("no pipe for the program's output");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now().time_since_epoch();
    const int spawned = posix_spawn(&pid, g_program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + g_program);
    }
    // A program that stops at a question would never end: a minute is
    // far beyond any start.
    std::string text;
    pollfd wait{out[0], POLLIN, 0};
    char buf[256];
    while (poll(&wait, 1, 60000) > 0) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (text.find('\n') == std::string::npos)
        kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    long long at = 0, peak = 0;
    if (std::sscanf(text.c_str(), "first-screen %lld %lld", &at, &peak) != 2 || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the program reported no first screen: " + text);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    const double since = double(at - std::chrono::duration_cast<std::chrono::nanoseconds>(started).count()) / 1e6;
    return {since, ms(usage.ru_utime) + ms(usage.ru_stime), double(peak) / (1024.0 * 1024.0)};
}

// The program started without arguments (its Connect page, no connection)
// and with alias, user and password as the workbench starts it (connected,
// trees built and shown, the privilege page painted), in turn, after one
// untimed start of each (the first makes the per-user sample database).
void firstScreen(const QString &dataDir, const QString &scratch)
{
    const QString alias = QStringLiteral("BENCHDB");
    // The program reads the alias file of its runtime folder.
    engine::Session::useConfigurationFile(engine::Runtime::aliasFilePath());
    engine::Session::defaultSession().addAlias(
        alias, QStringLiteral("INTRBASE"),
        {QStringLiteral("SERVER NAME=") + databasePath(dataDir, 5000), QStringLiteral("USER NAME=SYSDBA")});
    engine::Session::defaultSession().saveConfigFile();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DUNMOOR_SETTINGS_ROOT", QFile::encodeName(scratch + QStringLiteral("/settings")));
    qputenv("DUNMOOR_FIRST_SCREEN_REPORT", "1");
    const QStringList sides[2] = {{}, {alias, QStringLiteral("SYSDBA"), QStringLiteral("x")}};
    for (const QStringList &args : sides)
        startProgram(args);
    std::vector<double> samples[2][3]; // side, then clock, processor, memory
    for (int i = 0; i < g_screens; ++i)
        for (int k = 0; k < 2; ++k) {
            const int side = (i + k) % 2;
            const Screen s = startProgram(sides[side]);
            samples[side][0].push_back(s.ms);
            samples[side][1].push_back(s.cpu);
            samples[side][2].push_back(s.mb);
        }
    bench::Figure f[2][3];
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k)
            f[side][k] = bench::figureOf(samples[side][k]);
    std::printf("\nlorvane32's first screen on 5,000 tables from its start, %d starts each side in turn, median "
                "(lowest-highest)\n",
                g_screens);
    std::printf("  %-11s %26s %26s %26s\n", "side", "clock, ms", "processor, ms", "peak resident, MB");
    for (int side = 0; side < 2; ++side)
        std::printf("  %-11s %26s %26s %26s\n", side == 0 ? "no login" : "connected", f[side][0].text(1).c_str(),
                    f[side][1].text(1).c_str(), f[side][2].text(1).c_str());
    std::printf("  connected - no login: %+.1f ms clock, %+.1f ms processor, %+.1f MB\n",
                f[1][0].median - f[0][0].median, f[1][1].median - f[0][1].median, f[1][2].median - f[0][2].median);
    // What a person waits for at every start: the slowest start decides.
    const bool met = f[1][0].high <= kScreenMs && f[1][2].median <= kScreenMb;
    std::printf("  target, connected: every start within %.0f ms on the clock, under %.0f MB: %s\n", kScreenMs,
                kScreenMb, met ? "met" : "MISSED");
    if (!met)
        g_failed = true;
}

// The bare lists: what the build cannot do without.
qint64 engineLists(TGrantData &d)
{
    engine::EngineLists lists(d.grantdb);
    const QVector<engine::TableInfo> tables = lists.tables();
    const QStringList procedures = lists.procedures();
    benchmark::DoNotOptimize(procedures.constData());
    return tables.size();
}

qint64 countNodes(const privileges::TreeNodes &nodes)
{
    qint64 n = nodes.size();
    for (const privileges::TreeNode &c : nodes)
        n += countNodes(c.children);
    return n;
}

void engineListsSide(benchmark::State &state, int tables)
{
    TGrantData &d = *g_data.at(tables);
    try {
        for (auto _ : state)
            benchmark::DoNotOptimize(engineLists(d));
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void fillMetaTreeSide(benchmark::State &state, int tables)
{
    TGrantData &d = *g_data.at(tables);
    privileges::NoProgress quiet;
    qint64 nodes = 0;
    try {
        for (auto _ : state) {
            const privileges::MetaTrees trees = privileges::FillMetaTree(d, quiet);
            nodes = countNodes(trees.metatree) + countNodes(trees.usertree);
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
    state.counters["nodes"] = double(nodes);
}

std::string sideName(const char *side, int tables)
{
    return std::string(side) + "_" + std::to_string(tables);
}

// Each size under a name of its own: the reporter keeps one figure per name.
void registerSides()
{
    for (int n : kSizes) {
        benchmark::RegisterBenchmark(sideName("BM_EngineLists", n).c_str(), engineListsSide, n)
            ->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(sideName("BM_FillMetaTree", n).c_str(), fillMetaTreeSide, n)
            ->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

void printSummary(const bench::MedianReporter &rep)
{
    std::printf("\nTree build against the bare lists, median of the repetitions, ms per build\n");
    std::printf("  %7s %12s %12s %10s\n", "tables", "lists", "build", "build/lists");
    for (int n : kSizes) {
        const double lists = rep.ms(sideName("BM_EngineLists", n));
        const double build = rep.ms(sideName("BM_FillMetaTree", n));
        std::printf("  %7d %12.1f %12.1f %10.3f\n", n, lists, build, lists > 0 ? build / lists : 0.0);
        if (n == 5000) {
            const bool met = lists > 0 && build > 0 && build / lists <= 1.5;
            std::printf("  target at 5,000 tables, build <= 1.5 x lists: %s\n", met ? "met" : "MISSED");
            g_failed = g_failed || !met;
        }
    }
    const double first = rep.ms(sideName("BM_FillMetaTree", 500));
    const double last = rep.ms(sideName("BM_FillMetaTree", 5000));
    if (first > 0)
        std::printf("  growth from 500 to 5,000 tables (10 x): build %.2f x, per table %.3f ms -> %.3f ms\n",
                    last / first, first / 500, last / 5000);
}

} // namespace

int main(int argc, char **argv)
{
    std::string data = DUNMOOR_BENCH_DATA, root;
    takeFlag(&argc, argv, "data", &data);
    takeFlag(&argc, argv, "fb-root", &root);
    if (!bench::takeCount(&argc, argv, "screens", &g_screens, 1))
        return 1;
    QTemporaryDir scratch;
    if (!bench::initialize(&argc, argv) || !bench::prepareRuntime(scratch, root))
        return 1;
    QCoreApplication app(argc, argv);
    g_program = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/Lorvane32Pro/lorvane32"))
                    .toStdString();
    const auto body = [&] {
        std::printf("Metadata trees:\n");
        const QString dir = QString::fromStdString(data);
        makeDatabases(dir);
        firstScreen(dir, scratch.path());
        connectAll(dir);
        registerSides();
        bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printSummary(reporter);
        if (g_failed)
            throw std::runtime_error("a target was missed");
    };
    const auto tearDown = [] { g_data.clear(); };
    return bench::run("bench_metatree", body, tearDown);
}
