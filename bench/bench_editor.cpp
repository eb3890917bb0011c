// Speed of the SQL lexer and of the editor's colouring pass, each against a
// baseline run in the same program over the same text:
//
//   - the lexer over about 10 MB of procedure text against a plain loop that
//     reads every character of that text once (target: at least 0.3 of the
//     loop's rate);
//   - the colouring pass over a 10,000-line procedure against loading the
//     same text into the editor with setPlainText (target: no more than 3
//     times the load time).
//
// The two sides of each run in turn within every repetition. The exit code
// is 1 when a target is missed.
//
//   bench_editor [--lines=N] [--megabytes=N] [benchmark flags]
//
// Runs without a display (offscreen) unless QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"
#include "workbench/Lex.h"
#include "workbench/mysimplere.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Globals {
    int lines = 10000;
    int megabytes = 10;
    QString procedure; // the editor's text
    QString bigText;   // the lexer's text
    TMyRichEdit *editor = nullptr;
} g;

// One procedure body's worth of lines, with every token kind, repeated.
const char *const kBodyLines[] = {
    "  /* step %1: read the rows of the period */",
    "  FOR SELECT ID, NAME, AMOUNT FROM ACCOUNTS",
    "      WHERE PERIOD >= :FROM_PERIOD AND PERIOD <= :TO_PERIOD AND NAME <> 'it''s'",
    "      INTO :ID, :NAME, :AMOUNT DO",
    "  BEGIN",
    "    IF (AMOUNT > 100.25) THEN TOTAL = TOTAL + AMOUNT * 2;",
    "    ELSE TOTAL = TOTAL - (AMOUNT / 3);",
    "    S = \"Quoted Name\" || ' tail ' || NAME;",
    "    R$COUNT = R$COUNT + 1; /* a comment",
    "       over two lines */ X = Y;",
    "    IF (R$COUNT = 1000) THEN EXCEPTION TOO_MANY; # stray",
    "    SUSPEND;",
    "  END",
};

QString makeProcedure(int lines)
{
    QStringList out;
    out << QStringLiteral("CREATE PROCEDURE BIG_PROC (FROM_PERIOD INTEGER, TO_PERIOD INTEGER)")
        << QStringLiteral("  RETURNS (ID INTEGER, NAME VARCHAR(40), TOTAL NUMERIC(15,2))")
        << QStringLiteral("AS")
        << QStringLiteral("DECLARE VARIABLE AMOUNT NUMERIC(15,2);")
        << QStringLiteral("DECLARE VARIABLE R$COUNT INTEGER;")
        << QStringLiteral("BEGIN");
    const int body = int(sizeof kBodyLines / sizeof kBodyLines[0]);
    for (int i = 0; int(out.size()) < lines - 1; ++i)
        out << QString::fromLatin1(kBodyLines[i % body]).replace(QStringLiteral("%1"), QString::number(i / body));
    out << QStringLiteral("END");
    return out.join(QLatin1Char('\n'));
}

// The plain loop: every character read once and folded into a sum, so the
// reads cannot be left out.
void readEveryCharacter()
{
    const char16_t *data = reinterpret_cast<const char16_t *>(g.bigText.utf16());
    const qsizetype n = g.bigText.size();
    unsigned sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += data[i];
    benchmark::DoNotOptimize(sum);
}

void lexEveryToken()
{
    TLex lex(g.bigText);
    int count = 0;
    for (;;) {
        lex.TokenStart = lex.Position - 1;
        if (lex.NextToken() == TLex::EndOfText)
            break;
        ++count;
    }
    benchmark::DoNotOptimize(count);
}

void BM_LexerAgainstLoop(benchmark::State &state)
{
    bench::interleave(state, {{"loop", readEveryCharacter}, {"lexer", lexEveryToken}});
}

// The text loaded, and the text coloured once loaded (the load and its
// layout not timed), in turn.
void BM_HighlightAgainstLoad(benchmark::State &state)
{
    const auto load = [] {
        g.editor->setPlainText(g.procedure);
        benchmark::ClobberMemory();
    };
    const auto loaded = [] {
        if (g.editor->document()->blockCount() != g.lines)
            throw std::runtime_error("the editor does not hold the procedure");
    };
    const auto prepare = [] {
        g.editor->setPlainText(g.procedure);
        QApplication::processEvents();
    };
    bench::interleave(state, {{"load", load, [&loaded] {
                                   QApplication::processEvents();
                                   loaded();
                               }},
                              {"colour", [] {
                                   g.editor->Highlight();
                                   benchmark::ClobberMemory();
                               }, loaded, prepare}});
}

// For reference: a second pass over text already coloured, every line's
// formats replaced.
void BM_HighlightAgain(benchmark::State &state)
{
    g.editor->setPlainText(g.procedure);
    g.editor->Highlight();
    for (auto _ : state) {
        g.editor->Highlight();
        benchmark::ClobberMemory();
    }
}

constexpr int kRepetitions = 7;
BENCHMARK(BM_LexerAgainstLoop)->Iterations(4)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighlightAgainstLoad)->Iterations(6)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighlightAgain)->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One comparison: each side's milliseconds and the median of the
// repetitions' own ratios. True when the ratio is within the target.
bool compare(const bench::MedianReporter &rep, const char *measure, const std::string &name, const char *base,
             const char *own, bool atLeast, double target)
{
    const bench::Figure b = rep.counter(name, std::string(base) + "_ms");
    const bench::Figure o = rep.counter(name, std::string(own) + "_ms");
    // A rate against a rate is the baseline's time over the measured one.
    const bench::Figure r = atLeast ? rep.ratio(name, std::string(base) + "_ms", std::string(own) + "_ms")
                                    : rep.ratio(name, std::string(own) + "_ms", std::string(base) + "_ms");
    const bool met = r.ran() && (atLeast ? r.median >= target : r.median <= target);
    std::printf("  %-28s %9.2f %9.2f  %s %.2f  %6.3f (%.3f-%.3f)  %s\n", measure, b.median, o.median,
                atLeast ? ">=" : "<=", target, r.median, r.low, r.high, r.ran() ? (met ? "met" : "MISSED") : "NOT RUN");
    return met;
}

// Medians of the repetitions, with the lowest and highest beside them.
// True when both targets were met.
bool printSummary(const bench::MedianReporter &rep)
{
    std::printf("\nLexer over %.1f million characters and colouring of a %d-line procedure (%.0f kB), ms per pass, "
                "each side in turn with its baseline; medians of %d repetitions\n",
                double(g.bigText.size()) / 1e6, g.lines, double(g.procedure.size()) / 1e3, kRepetitions);
    std::printf("  %-28s %9s %9s  %-7s %s\n", "measure", "baseline", "measured", "target", "ratio: median (low-high)");
    bool ok = compare(rep, "lexer rate / loop rate", "BM_LexerAgainstLoop", "loop", "lexer", true, 0.3);
    ok = compare(rep, "Highlight / setPlainText", "BM_HighlightAgainstLoad", "load", "colour", false, 3.0) && ok;
    const bench::Figure again = rep.milliseconds("BM_HighlightAgain");
    if (again.ran())
        std::printf("  reference: Highlight over coloured text %s ms\n", again.text(1, "%.2f").c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::string value;
    if (takeFlag(&argc, argv, "lines", &value))
        g.lines = std::atoi(value.c_str());
    if (takeFlag(&argc, argv, "megabytes", &value))
        g.megabytes = std::atoi(value.c_str());
    if (g.lines < 10 || g.megabytes < 1) {
        std::fprintf(stderr, "--lines needs at least 10 and --megabytes at least 1\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!bench::initialize(&argc, argv))
        return 1;

    g.procedure = makeProcedure(g.lines);
    // About the size asked for, in whole procedures.
    const qsizetype wanted = qsizetype(g.megabytes) * 1000 * 1000;
    const QString unit = makeProcedure(2000) + QLatin1Char('\n');
    g.bigText.reserve(wanted + unit.size());
    while (g.bigText.size() < wanted)
        g.bigText += unit;

    TMyRichEdit editor;
    editor.resize(1000, 700);
    editor.show();
    QApplication::processEvents();
    g.editor = &editor;

    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = printSummary(reporter);
    benchmark::Shutdown();
    if (!met) {
        std::fprintf(stderr, "bench_editor: a target was missed\n");
        return 1;
    }
    return 0;
}
