// What a start pays for the character-set module in the runtime folder: the
// look at a current copy (both files read and compared with the system's),
// and the first copy into a folder without one, each against what every
// start pays anyway, one embedded attach and detach of a small database,
// interleaved in the same run. Target: the look at a current copy within 10%
// of the attach (it is paid at every start of both programs).
//
//   bench_runtime [benchmark flags]

#include "BenchSupport.h"
#include "engine/Database.h"
#include "engine/Runtime.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kRepetitions = 7;

struct Globals {
    QString databasePath;
    QString copyFolder;
} g;

void BM_StartCosts(benchmark::State &state)
{
    const QString source = engine::Runtime::paths().intlSource;
    const QString current = engine::Runtime::paths().root;
    const auto install = [&source](const QString &root) {
        if (!engine::Runtime::installIntlModule(root, source))
            throw std::runtime_error("the module could not be copied");
    };
    bench::interleave(state, {{"attach", [] { bench::connect(g.databasePath).reset(); }},
                              {"check", [&] { install(current); }},
                              {"copy", [&] { install(g.copyFolder); },
                               [] { QDir(g.copyFolder + QStringLiteral("/intl")).removeRecursively(); }}});
}

BENCHMARK(BM_StartCosts)->Iterations(20)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();

bool printSummary(const bench::MedianReporter &rep)
{
    std::printf("\nThe character-set module at start, ms, medians of %d repetitions\n", kRepetitions);
    const bench::Figure attach = rep.counter("BM_StartCosts", "attach_ms");
    bool ok = attach.ran();
    for (const char *side : {"attach", "check", "copy"}) {
        const bench::Figure f = rep.counter("BM_StartCosts", std::string(side) + "_ms");
        const double share = attach.median > 0 ? 100.0 * f.median / attach.median : 0;
        std::printf("  %-8s %s (%.1f%% of the attach)\n", side, f.text(1.0, "%.3f").c_str(), share);
    }
    const bench::Figure check = rep.ratio("BM_StartCosts", "check_ms", "attach_ms");
    ok = ok && check.ran() && check.median <= 0.10;
    std::printf("  check <= 10%% of the attach: %s\n", ok ? "met" : "MISSED");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    if (!bench::begin(&argc, argv, scratch))
        return 1;
    const auto body = [&] {
        if (engine::Runtime::paths().intlSource.isEmpty())
            throw std::runtime_error("no character-set module was found on this machine");
        g.databasePath = scratch.path() + QStringLiteral("/start.fdb");
        g.copyFolder = scratch.path() + QStringLiteral("/fresh");
        engine::Database::createDatabase(g.databasePath);
        bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        if (!printSummary(reporter))
            throw std::runtime_error("a target was missed");
    };
    return bench::run("bench_runtime", body, [] {
        if (!g.databasePath.isEmpty())
            engine::Database::dropDatabase(g.databasePath);
    });
}
