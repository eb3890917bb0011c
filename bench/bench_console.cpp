// The SQL console's speed, against a bare client-library fetch of the same
// rows in the same run.
//
//   bench_console [--rows=N] [--fb-root=DIR] [benchmark flags]
//
// --rows     rows in the table (default 1000000; five columns)
// --fb-root  Firebird runtime folder (default: a temporary one)
//
// BM_ConsoleAgainstBare runs, in turn, the bare fetch and what the user waits
// for after Ctrl+Enter: the text is prepared and run, every row fetched, the
// "Set of Records" grid filled and its first screen drawn. Target: within
// 1.5 times the bare fetch.
//
// BM_BackgroundWindows starts background query windows from the console
// and waits, with the main window's event loop running, until every window
// shows its rows: four windows at once fetching a quarter each, and in turn
// the same four statements fetched at once by four threads on the bare
// client library, each on an attachment of its own, and one window fetching
// all rows. On every side the main thread runs its event loop with a 10 ms
// timer, which records how late its ticks come, and the thread's own
// processor time is read at every event it delivers: its busiest step.
// Targets: four windows within 1.2 times the four bare fetches; no tick of
// any repetition later than 50 ms and no step of the main thread longer
// than 50 ms beside the windows. The bare side's tick and step are shown
// as the machine's own under the same load; one window against four too.
//
// Every benchmark runs five repetitions of three turns; the ratios are the
// median of each repetition's own ratio, the lateness its worst tick. The
// program exits with 1 when a target is missed.

#include "BenchSupport.h"
#include "WindowBench.h"
#include "engine/Database.h"
#include "engine/Error.h"
#include "engine/GridModel.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "platform/Prompter.h"
#include "workbench/App.h"
#include "workbench/DM1.h"
#include "workbench/fBrowser.h"
#include "workbench/fQuery.h"
#include "workbench/mysimplere.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kQuery[] = "select * from T";
constexpr int kRepetitions = 5;
constexpr int kTickMs = 10;

struct Setup {
    qint64 rows = 1000000;
    QString path;
    std::unique_ptr<bench::BareQuery> bare;
    std::vector<std::unique_ptr<bench::BareQuery>> bareShares;
    std::unique_ptr<platform::ScriptedPrompter> prompter;
    std::unique_ptr<Workbench> workbench;
};

Setup g;

TfmBrowser &browser()
{
    return *g.workbench->browser;
}

// One console run: the text prepared and run, every row fetched, the grid
// filled and its first screen drawn. Returns the rows the grid holds.
qint64 consoleQuery()
{
    TfmBrowser &b = browser();
    b.SQLBody->setPlainText(QString::fromLatin1(kQuery));
    b.SBExecSQLClick();
    b.DBGSQL->grab(); // the first screen of cells drawn
    if (b.StatusFailed)
        throw std::runtime_error("the console reported an error");
    return b.DBGSQL->model()->rowCount();
}

// The bare fetch and the console, in turn within every repetition.
void BM_ConsoleAgainstBare(benchmark::State &state)
{
    bench::interleave(state, {{"bare", [&] { bench::expectRows(g.bare->fetchAll(), g.rows, "the bare fetch"); }},
                              {"console", [&] { bench::expectRows(consoleQuery(), g.rows, "the console"); },
                               [] { DM->Q6.close(); }}});
}

// What the main thread goes through while a side runs: how late its 10 ms
// timer ticks come, and its busiest step, the processor time the thread
// itself spends between the starts of two events it delivers (an event's
// handling, what the grid does after it, the loop's own work). A tick comes
// late because the thread was busy or because the machine woke it late;
// the busiest step leaves the waits out, though a virtual machine still
// charges its own interruptions to the thread that runs. Both sides end at
// a tick, so each side's time holds the same wait for it.
struct MainThreadLoad {
    double lateMs = 0;
    double busiestMs = 0;
};

class StepClock : public QObject {
public:
    StepClock() { qApp->installEventFilter(this); }
    ~StepClock() override { qApp->removeEventFilter(this); }
    double busiestMs = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        if (QThread::currentThread() != qApp->thread())
            return false;
        const double now = threadMs();
        if (m_last >= 0)
            busiestMs = std::max(busiestMs, now - m_last);
        m_last = now;
        return false;
    }

private:
    static double threadMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    double m_last = -1;
};

// Runs the main event loop with the 10 ms tick until done() says the side
// has ended; returns how the main thread fared.
template <typename Done>
MainThreadLoad tickUntil(Done done)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTickMs);
    QElapsedTimer clock;
    qint64 last = 0;
    MainThreadLoad load;
    StepClock steps;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        load.lateMs = std::max(load.lateMs, double(now - last - kTickMs));
        last = now;
        if (done())
            loop.quit();
    });
    clock.start();
    tick.start();
    loop.exec();
    load.busiestMs = steps.busiestMs;
    return load;
}

// Starts one window per statement and runs the main event loop until every
// window has its rows.
qint64 runWindows(const QStringList &statements, MainThreadLoad *load)
{
    TfmBrowser &b = browser();
    for (const QString &sql : statements)
        StartBackgroundQuery(sql, b.CurrentAlias, b.LoginUser, b.LoginPassword, sql, true);
    *load = tickUntil([] {
        const QList<TQueryForm *> forms = BackgroundQueryForms();
        return std::all_of(forms.begin(), forms.end(), [](TQueryForm *f) { return f->Finished && !f->thread(); });
    });
    qint64 rows = 0;
    for (TQueryForm *f : BackgroundQueryForms()) {
        if (f->Failed)
            throw std::runtime_error(f->StatusLine->text().toStdString());
        rows += f->DataSource->rowCount();
    }
    return rows;
}

// Statements for n windows, each reading its share of the rows.
QStringList shares(int windows)
{
    QStringList statements;
    const qint64 share = g.rows / windows;
    for (int i = 0; i < windows; ++i)
        statements << QStringLiteral("select * from T where ID >= %1 and ID < %2")
                          .arg(i * share)
                          .arg(i == windows - 1 ? g.rows : (i + 1) * share);
    return statements;
}

// The four statements fetched at once on the bare client library, each by
// a thread of its own on its own attachment, while the main thread runs
// its event loop with the same tick as beside the windows: how the machine
// itself keeps the tick under that load. Returns the rows of all.
qint64 fourBareFetches(MainThreadLoad *load)
{
    std::vector<qint64> rows(g.bareShares.size(), 0);
    std::vector<std::string> errors(g.bareShares.size());
    std::vector<std::thread> threads;
    std::atomic<size_t> ended{0};
    for (size_t i = 0; i < g.bareShares.size(); ++i)
        threads.emplace_back([i, &rows, &errors, &ended] {
            try {
                rows[i] = g.bareShares[i]->fetchAll();
            } catch (const std::exception &e) {
                errors[i] = e.what();
            }
            ++ended;
        });
    *load = tickUntil([&] { return ended == threads.size(); });
    qint64 total = 0;
    for (size_t i = 0; i < threads.size(); ++i) {
        threads[i].join();
        total += rows[i];
    }
    for (const std::string &e : errors)
        if (!e.empty())
            throw std::runtime_error(e);
    return total;
}

// Four windows, four bare fetches at once and one window, in turn within
// every repetition; for each side the worst tick and the busiest step of
// the main thread in the repetition go to counters of their own.
void BM_BackgroundWindows(benchmark::State &state)
{
    std::map<std::string, MainThreadLoad> worst;
    const auto note = [&worst](const std::string &side, const MainThreadLoad &load) {
        MainThreadLoad &w = worst[side];
        w.lateMs = std::max(w.lateMs, load.lateMs);
        w.busiestMs = std::max(w.busiestMs, load.busiestMs);
    };
    const auto windowSide = [&note](int windows, const std::string &side) {
        return [&note, windows, side] {
            MainThreadLoad load;
            const qint64 rows = runWindows(shares(windows), &load);
            note(side, load);
            if (rows != g.rows)
                throw std::runtime_error("the windows hold a different number of rows");
        };
    };
    bench::interleave(state, {{"four", windowSide(4, "four"), EndBackgroundQueries},
                              {"bare", [&note] {
                                   MainThreadLoad load;
                                   if (fourBareFetches(&load) != g.rows)
                                       throw std::runtime_error("the bare fetches got a different number of rows");
                                   note("bare", load);
                               }},
                              {"one", windowSide(1, "one"), EndBackgroundQueries}});
    EndBackgroundQueries();
    for (const auto &[side, load] : worst) {
        state.counters["late_" + side + "_ms"] = load.lateMs;
        state.counters["step_" + side + "_ms"] = load.busiestMs;
    }
}

BENCHMARK(BM_ConsoleAgainstBare)->Iterations(3)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundWindows)->Iterations(3)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints one measure and says whether it met its target.
bool verdict(const char *measure, const char *baseline, const char *target, const bench::Figure &f,
             double value, double limit, const char *unit)
{
    const bool complete = f.repetitions == kRepetitions;
    const bool met = complete && value <= limit;
    std::printf("  %-34s %-22s %-10s %10.3f%-3s %8.2f..%-8.2f  %s\n", measure, baseline, target, value, unit, f.low,
                f.high, complete ? (met ? "met" : "MISSED") : "NOT RUN");
    return met;
}

bool printSummary(const bench::MedianReporter &rep)
{
    const std::string console = "BM_ConsoleAgainstBare", windows = "BM_BackgroundWindows";
    const auto bare = rep.counter(console, "bare_ms");
    const auto query = rep.counter(console, "console_ms");
    const auto one = rep.counter(windows, "one_ms");
    const auto four = rep.counter(windows, "four_ms");
    const auto bareFour = rep.counter(windows, "bare_ms");
    std::printf("\nSQL console, %lld rows x 5 columns, medians of %d repetitions (real time; each pair in turn)\n",
                static_cast<long long>(g.rows), kRepetitions);
    std::printf("  bare client-library fetch          %10.1f ms (%.1f..%.1f)\n", bare.median, bare.low, bare.high);
    std::printf("  console query to the filled grid   %10.1f ms (%.1f..%.1f)\n", query.median, query.low, query.high);
    std::printf("  one background window, all rows    %10.1f ms (%.1f..%.1f)\n", one.median, one.low, one.high);
    std::printf("  four background windows at once    %10.1f ms (%.1f..%.1f)\n", four.median, four.low, four.high);
    std::printf("  four bare fetches at once          %10.1f ms (%.1f..%.1f)\n", bareFour.median, bareFour.low,
                bareFour.high);
    std::printf("\n  %-34s %-22s %-10s %13s %20s\n", "measure", "baseline", "target", "figure", "spread");
    bool ok = true;
    const auto consoleRatio = rep.ratio(console, "console_ms", "bare_ms");
    const auto windowsRatio = rep.ratio(windows, "four_ms", "bare_ms");
    ok &= verdict("console query / bare fetch", "bare fetch, in turn", "<= 1.5", consoleRatio, consoleRatio.median,
                  1.5, "x");
    ok &= verdict("four windows / four bare fetches", "4 bare fetches, in turn", "<= 1.2", windowsRatio,
                  windowsRatio.median, 1.2, "x");
    // One late tick is a stall the user sees: the worst of every repetition
    // decides. Beside it, the same tick while only the four bare fetches
    // run: how late the machine itself wakes the thread under that load.
    const auto lateOne = rep.counter(windows, "late_one_ms");
    const auto lateFour = rep.counter(windows, "late_four_ms");
    const auto lateBare = rep.counter(windows, "late_bare_ms");
    ok &= verdict("worst tick lateness, one window", "10 ms tick", "< 50 ms", lateOne, lateOne.high, 49.999, "ms");
    ok &= verdict("worst tick lateness, four windows", "10 ms tick", "< 50 ms", lateFour, lateFour.high, 49.999, "ms");
    const auto stepOne = rep.counter(windows, "step_one_ms");
    const auto stepFour = rep.counter(windows, "step_four_ms");
    const auto stepBare = rep.counter(windows, "step_bare_ms");
    ok &= verdict("busiest main step, one window", "thread's own time", "< 50 ms", stepOne, stepOne.high, 49.999,
                  "ms");
    ok &= verdict("busiest main step, four windows", "thread's own time", "< 50 ms", stepFour, stepFour.high, 49.999,
                  "ms");
    if (lateBare.ran())
        std::printf("  (the same loop beside the four bare fetches: worst tick %.0f ms (%.0f..%.0f), busiest step "
                    "%.1f ms (%.1f..%.1f); no target)\n",
                    lateBare.high, lateBare.low, lateBare.high, stepBare.high, stepBare.low, stepBare.high);
    const auto fourOverOne = rep.ratio(windows, "four_ms", "one_ms");
    if (fourOverOne.ran())
        std::printf("  (four windows / one window: %.3f x, %.3f..%.3f; no target)\n", fourOverOne.median,
                    fourOverOne.low, fourOverOne.high);
    return ok;
}

void setUp(const QString &folder)
{
    g.path = folder + QStringLiteral("/console.fdb");
    engine::Database::createDatabase(g.path);
    {
        auto db = bench::connect(g.path);
        bench::fillTable(*db, g.rows);
        // Each of the four windows reads its own quarter through the index.
        bench::exec(*db, QStringLiteral("create index T_ID on T (ID)"));
    }
    g.bare = std::make_unique<bench::BareQuery>(QFile::encodeName(g.path), kQuery);
    for (const QString &sql : shares(4))
        g.bareShares.push_back(std::make_unique<bench::BareQuery>(QFile::encodeName(g.path), sql.toStdString()));
    QStringList params = engine::Session::driverDefaultParams(QStringLiteral("INTRBASE"));
    for (QString &l : params)
        if (l.startsWith(QLatin1String("SERVER NAME=")))
            l = QStringLiteral("SERVER NAME=") + g.path;
    engine::Session::defaultSession().addAlias(QStringLiteral("BENCH"), QStringLiteral("INTRBASE"), params);
    // No repository: the console runs without a history.
    g.prompter->answer(platform::Prompter::Answer::No);
    g.workbench = std::make_unique<Workbench>(QStringList{"BENCH", "SYSDBA", ""});
    if (!browser().IsConnected)
        throw std::runtime_error("the workbench did not connect to the bench database");
}

} // namespace

int main(int argc, char **argv)
{
    if (!bench::takePositive(&argc, argv, "rows", &g.rows))
        return 1;
    const auto body = [](const QString &scratch) {
        std::printf("Filling a table of %lld rows...\n", static_cast<long long>(g.rows));
        std::fflush(stdout);
        setUp(scratch);
        g.bare->fetchAll(); // one untimed pass warms the page cache
        bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        if (!printSummary(reporter))
            throw std::runtime_error("a target was missed");
    };
    return bench::runWindowBench(argc, argv, "bench_console", g.prompter, body, [] {
        EndBackgroundQueries();
        g.workbench.reset();
        g.bare.reset();
        g.bareShares.clear();
        if (!g.path.isEmpty())
            engine::Database::dropDatabase(g.path);
    });
}
