/*
 * Shared benchmark helpers: command-line flags, runtime set-up, the run wrapper, engine-side table
 * filling, a bare client-library fetch path, timing, and memory probes. begin() takes --fb-root
 * before handing the remaining flags to the benchmark library and preparing the runtime. run()
 * then executes body and tearDown and shuts both libraries down. BareQuery::fetchAll uses
 * BareAttachment's transaction calls and check() to run a query, and bindMessage lays out its
 * fixed row buffer. interleave() records per-side milliseconds as counters, MedianReporter keeps
 * every repetition, and figureOf turns samples into median, low and high. PeakGrowth and
 * AllocatorGrowth measure memory from their construction onward.
 */
#include "BenchSupport.h"

#include "engine/Database.h"
#include "engine/RowSet.h"
#include "engine/Runtime.h"
#include "engine/Session.h"
#include "engine/Statement.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <malloc.h>

namespace bench {

namespace {

// REMARK's text: only ASCII, and (100 characters, 163 bytes) a mix of two-,
// three- and four-byte UTF-8 characters between ASCII ones.
const char kAsciiText[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
const char kUnicodeText[] = "Grüße aus Köln, Ελληνικά και Русский текст, 日本語のテキスト 😀 café naïve façade — 0123456789 ÆØÅ æøå ĳß€ñ¿¡";

} // namespace

// An absent flag leaves *target untouched and succeeds. atoi turns non-numeric text into 0, so
// "--tables=x" with minimum 1 prints the message and returns false.
bool takeCount(int *argc, char **argv, const char *name, int *target, int minimum)
{
    std::string value;
    if (!takeFlag(argc, argv, name, &value))
        return true;
    *target = std::atoi(value.c_str());
    if (*target < minimum) {
        std::fprintf(stderr, "--%s needs a number of at least %d\n", name, minimum);
        return false;
    }
    return true;
}

bool prepareRuntime(const QTemporaryDir &scratch, const std::string &root)
{
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(scratch.errorString()));
        return false;
    }
    // Without --fb-root the runtime lives in "<scratch>/fbrt", so it is removed with the scratch
    // folder.
    engine::Runtime::prepare(root.empty() ? scratch.path() + QStringLiteral("/fbrt") : QString::fromStdString(root));
    engine::Session::useConfigurationFile(scratch.path() + QStringLiteral("/aliases.conf"));
    return true;
}

void shutdownClient()
{
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

bool initialize(int *argc, char **argv)
{
    benchmark::Initialize(argc, argv);
    // ReportUnrecognizedArguments is true when argv still holds a flag the library does not know,
    // hence the negation.
    return !benchmark::ReportUnrecognizedArguments(*argc, argv);
}

bool begin(int *argc, char **argv, const QTemporaryDir &scratch)
{
    std::string root;
    takeFlag(argc, argv, "fb-root", &root);
    // --fb-root must leave argv before initialize(), or the benchmark library would reject it. The
    // && skips runtime preparation when the flags fail.
    return initialize(argc, argv) && prepareRuntime(scratch, root);
}

int run(const char *program, const std::function<void()> &body, const std::function<void()> &tearDown)
{
    int rc = 0;
    // Only std::exception is caught. tearDown runs even when body failed, and either failure makes
    // the exit code 1.
    try {
        body();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        rc = 1;
    }
    try {
        tearDown();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: dropping the database: %s\n", program, e.what());
        rc = 1;
    }
    // The client is stopped after tearDown has closed the program's connections.
    shutdownClient();
    benchmark::Shutdown();
    return rc;
}

std::unique_ptr<engine::Database> connect(const QString &path)
{
    auto db = std::make_unique<engine::Database>(nullptr, QStringLiteral("BENCH"));
    db->setDriverName(QStringLiteral("INTRBASE"));
    db->setParams({QStringLiteral("SERVER NAME=") + path, QStringLiteral("USER NAME=SYSDBA")});
    db->open();
    return db;
}

void fillTable(engine::Database &db, qint64 rows, const QString &table, const QString &charset)
{
    // An empty charset adds no clause, so the columns take the database's default character set.
    const QString text = charset.isEmpty() ? QString() : QStringLiteral(" CHARACTER SET ") + charset;
    // A UTF8 table holds text of one- to four-byte characters, as real
    // Unicode columns do, so decoding and holding it costs what it costs
    // there; every other table holds single-byte text.
    const bool unicode = charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
    const QString pattern = unicode ? QString::fromUtf8(kUnicodeText) : QString::fromLatin1(kAsciiText);
    const QString name = unicode ? QStringLiteral("R\u00f6w ") : QStringLiteral("Row ");
    // Dialect 1: NUMERIC(15,2) is held as a double and DATE holds date and time.
    exec(db, QStringLiteral("CREATE TABLE %1 (ID INTEGER, NAME CHAR(31)%2, REMARK VARCHAR(100)%2, "
                              "AMOUNT NUMERIC(15,2), STAMP DATE)")
                 .arg(table, text));
    // NAME is short, so its trailing blanks are trimmed on decode; REMARK
    // runs from 40 to 100 characters.
    exec(db, QStringLiteral(
                   "CREATE PROCEDURE FILL_%1 (N INTEGER)\n"
                   "AS\n"
                   "DECLARE VARIABLE I INTEGER;\n"
                   "DECLARE VARIABLE S VARCHAR(100)%2;\n"
                   "BEGIN\n"
                   "  S = '%3';\n"
                   "  I = 0;\n"
                   "  WHILE (I < N) DO\n"
                   "  BEGIN\n"
                   "    INSERT INTO %1 (ID, NAME, REMARK, AMOUNT, STAMP)\n"
                   "    VALUES (:I, '%4' || :I, SUBSTRING(:S FROM 1 FOR 40 + MOD(:I, 61)), :I * 1.25,\n"
                   "            CAST('2020-01-01' AS DATE) + :I / 1440.0);\n"
                   "    I = I + 1;\n"
                   "  END\n"
                   "END")
                   .arg(table, text, pattern, name));
    exec(db, QStringLiteral("EXECUTE PROCEDURE FILL_%1 %2").arg(table).arg(rows));
}

void cachedDatabase(const QString &path, const std::function<bool(const QString &)> &fits,
                    const std::function<void(const QString &)> &make)
{
    if (fits(path)) {
        std::printf("  using the cached database %s\n", qPrintable(path));
        return;
    }
    std::printf("  making %s ...\n", qPrintable(path));
    // Flushed so the message shows before a long make().
    std::fflush(stdout);
    make(path);
}

void check(const ISC_STATUS *st, const char *what)
{
    // A status vector holds an error when its first element is 1 and its second is non-zero.
    // fb_interpret advances p through each message, and each is appended on its own indented line,
    // cut to the 512-byte buffer.
    if (st[0] == 1 && st[1] != 0) {
        std::string msg = what;
        char buf[512];
        const ISC_STATUS *p = st;
        while (fb_interpret(buf, sizeof buf, &p) > 0) {
            msg += "\n  ";
            msg += buf;
        }
        throw std::runtime_error(msg);
    }
}

namespace {

int alignTo(int offset, int unit)
{
    // Rounds offset up to a multiple of unit: alignTo(13, 8) = 16, alignTo(16, 8) = 16.
    return (offset + unit - 1) / unit * unit;
}

} // namespace

// Two passes over the same layout, so a fetch loop that binds per statement
// allocates nothing but the row itself.
void bindMessage(XSQLDA *da, std::vector<char> *row)
{
    int offset = 0;
    // The first pass only sizes the buffer. A VARCHAR(10) (12 bytes) at 0 puts its indicator at
    // 12, ending at 14; a 4-byte INTEGER then goes at 16, its indicator at 20, for 22 bytes in
    // all.
    for (int i = 0; i < da->sqld; ++i)
        offset = alignTo(alignTo(offset, 8) + messageSize(da->sqlvar[i]), 2) + 2;
    // Zero-filled, so every indicator starts as not-null.
    row->assign(size_t(offset), 0);
    // Pointers are taken only after assign, which can move the storage; any later reassignment of
    // *row needs a new bind.
    offset = 0;
    for (int i = 0; i < da->sqld; ++i) {
        XSQLVAR &v = da->sqlvar[i];
        offset = alignTo(offset, 8);
        v.sqldata = row->data() + offset;
        offset = alignTo(offset + messageSize(v), 2);
        v.sqlind = reinterpret_cast<short *>(row->data() + offset);
        offset += 2;
    }
}

void bindNullableRow(XSQLDA *da, std::vector<char> *row, std::size_t spare)
{
    int offset = 0;
    for (int i = 0; i < da->sqld; ++i)
        offset = alignTo(offset, 8) + messageSize(da->sqlvar[i]) + 2;
    // spare bytes lie past the last indicator and belong to no variable.
    row->assign(size_t(offset) + spare, 0);
    offset = 0;
    for (int i = 0; i < da->sqld; ++i) {
        XSQLVAR &v = da->sqlvar[i];
        // Setting the low type bit marks the variable nullable, so the server fills sqlind on each
        // fetch.
        v.sqltype |= 1;
        offset = alignTo(offset, 8);
        v.sqldata = row->data() + offset;
        // The indicator follows the value directly, without alignment: a 4-byte value at 0 has its
        // indicator at 4, and the next value starts at 8.
        v.sqlind = reinterpret_cast<short *>(v.sqldata + messageSize(v));
        offset += messageSize(v) + 2;
    }
}

BareAttachment::BareAttachment(const QByteArray &path)
{
    // The parameter buffer is a version byte followed by items, each a tag, a one-byte length and
    // the value, so each value is at most 255 bytes.
    std::string dpb(1, char(isc_dpb_version1));
    auto add = [&dpb](char item, const std::string &value) {
        dpb += item;
        dpb += char(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_lc_ctype, "UTF8");
    // The dialect item is written by hand: tag, length 1, value 1.
    dpb += char(isc_dpb_sql_dialect);
    dpb += char(1);
    dpb += char(1);
    ISC_STATUS_ARRAY st;
    isc_attach_database(st, 0, path.constData(), &m_db, short(dpb.size()), dpb.data());
    // A failure throws from the constructor, so no destructor runs and m_db stays 0.
    check(st, "attach");
}

// Zeroing the handle makes a second detach, and the one in the destructor, a no-op. The detach
// status is not checked.
void BareAttachment::detach()
{
    if (!m_db)
        return;
    ISC_STATUS_ARRAY st;
    isc_detach_database(st, &m_db);
    m_db = 0;
}

void BareAttachment::start(isc_tr_handle *tr)
{
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    ISC_STATUS_ARRAY st;
    // A transaction on this one attachment only.
    isc_start_transaction(st, tr, 1, &m_db, short(sizeof tpb), tpb);
    check(st, "start transaction");
}

void BareAttachment::commit(isc_tr_handle *tr)
{
    ISC_STATUS_ARRAY st;
    isc_commit_transaction(st, tr);
    check(st, "commit");
}

void BareAttachment::rollback(isc_tr_handle *tr)
{
    // A zero handle means start() never succeeded, so there is nothing to roll back. The rollback
    // status is ignored so the original error propagates.
    if (!*tr)
        return;
    ISC_STATUS_ARRAY st;
    isc_rollback_transaction(st, tr);
}

// Each call allocates, prepares, describes and binds anew before fetching, so every iteration pays
// for the prepare as well as the fetch. Any failure frees the statement and rolls back before
// rethrowing.
qint64 BareQuery::fetchAll()
{
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    m_att.start(&tr);
    isc_stmt_handle stmt = 0;
    try {
        isc_dsql_allocate_statement(st, m_att.handle(), &stmt);
        check(st, "allocate statement");
        isc_dsql_prepare(st, &tr, &stmt, 0, m_sql.c_str(), 1, nullptr);
        check(st, "prepare");
        XSQLDA *da = reinterpret_cast<XSQLDA *>(m_sqlda.data());
        da->version = SQLDA_VERSION1;
        da->sqln = kMaxColumns;
        isc_dsql_describe(st, &stmt, 1, da);
        check(st, "describe");
        // sqlvar has room for only kMaxColumns entries; binding beyond them would write past
        // m_sqlda.
        if (da->sqld > da->sqln)
            throw std::runtime_error("more columns than the descriptor holds");
        bindMessage(da, &m_row);

        isc_dsql_execute(st, &tr, &stmt, 1, nullptr);
        check(st, "execute");
        qint64 rows = 0;
        ISC_STATUS rc;
        // The fetch returns 0 for each row and 100 at the end of the cursor; anything else is an
        // error that check() turns into an exception.
        while ((rc = isc_dsql_fetch(st, &stmt, 1, da)) == 0)
            ++rows;
        if (rc != 100)
            check(st, "fetch");
        isc_dsql_free_statement(st, &stmt, DSQL_drop);
        check(st, "free statement");
        BareAttachment::commit(&tr);
        return rows;
    } catch (...) {
        ISC_STATUS_ARRAY st2;
        if (stmt)
            isc_dsql_free_statement(st2, &stmt, DSQL_drop);
        BareAttachment::rollback(&tr);
        throw;
    }
}

void countRows(benchmark::State &state, qint64 total, qint64 perIteration, const char *mismatch)
{
    // Every iteration must return perIteration rows: 3 iterations of 1000 rows must total 3000.
    // kIsRate makes the library divide total by elapsed time.
    if (total != perIteration * state.iterations())
        state.SkipWithError(mismatch);
    state.counters["rows/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

void bareFetch(benchmark::State &state, BareQuery &query, qint64 rows)
{
    qint64 total = 0;
    try {
        for (auto _ : state)
            total += query.fetchAll();
    } catch (const std::exception &e) {
        // A thrown error skips the row count, since total is incomplete.
        state.SkipWithError(e.what());
        return;
    }
    countRows(state, total, rows, "the bare loop fetched a different number of rows");
}

Figure figureOf(std::vector<double> samples)
{
    Figure f;
    if (samples.empty())
        return f;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    // {5, 1, 3, 2} sorts to {1, 2, 3, 5}, giving median (2 + 3) / 2 = 2.5, low 1, high 5 and 4
    // repetitions. An empty list leaves repetitions at 0, so ran() is false.
    f.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    f.low = samples.front();
    f.high = samples.back();
    f.repetitions = int(n);
    return f;
}

void expectRows(qint64 got, qint64 wanted, const char *who)
{
    if (got != wanted)
        throw std::runtime_error(std::string(who) + " got " + std::to_string(got) + " rows");
}

void interleave(benchmark::State &state, const std::vector<Side> &sides)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> ms(sides.size());
    size_t first = 0;
    try {
        for (auto _ : state) {
            for (size_t k = 0; k < sides.size(); ++k) {
                // first rotates the starting side: with two sides, iteration 1 runs 0 then 1,
                // iteration 2 runs 1 then 0.
                const size_t i = (first + k) % sides.size();
                if (sides[i].before)
                    sides[i].before();
                // Only run() falls inside this clock; before() and after() still count toward the
                // benchmark's own iteration time.
                const Clock::time_point start = Clock::now();
                sides[i].run();
                ms[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (sides[i].after)
                    sides[i].after();
            }
            first = (first + 1) % sides.size();
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    for (size_t i = 0; i < sides.size(); ++i)
        state.counters[sides[i].name + "_ms"] = figureOf(ms[i]).median;
}

std::string Figure::text(double unit, const char *format) const
{
    if (!ran())
        return "not run";
    auto number = [format](double v) {
        char buf[64];
        // With unit 1e3 and "%.1f", a median of 0.0125 prints as "12.5".
        std::snprintf(buf, sizeof buf, format, v);
        return std::string(buf);
    };
    return number(median * unit) + " (" + number(low * unit) + "-" + number(high * unit) + ", "
           + std::to_string(repetitions) + " reps)";
}

void MedianReporter::ReportRuns(const std::vector<Run> &reports)
{
    benchmark::ConsoleReporter::ReportRuns(reports);
    for (const Run &r : reports) {
        const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
        Samples &s = m_samples[name];
        // One failed repetition marks the whole benchmark, so every later lookup for it returns an
        // empty Figure.
        if (r.error_occurred) {
            s.failed = true;
            continue;
        }
        // Aggregate rows (mean, median, stddev) and zero-iteration runs are skipped; only real
        // repetitions become samples.
        if (r.run_type != Run::RT_Iteration || r.iterations == 0)
            continue;
        s.seconds.push_back(r.real_accumulated_time / double(r.iterations));
        for (const auto &c : r.counters)
            s.counters[c.first].push_back(c.second.value);
    }
}

Figure MedianReporter::seconds(const std::string &name) const
{
    const auto it = m_samples.find(name);
    if (it == m_samples.end() || it->second.failed)
        return {};
    return figureOf(it->second.seconds);
}

Figure MedianReporter::counter(const std::string &name, const std::string &counter) const
{
    const auto it = m_samples.find(name);
    if (it == m_samples.end() || it->second.failed)
        return {};
    const auto c = it->second.counters.find(counter);
    return c == it->second.counters.end() ? Figure{} : figureOf(c->second);
}

Figure MedianReporter::ratio(const std::string &name, const std::string &numerator,
                            const std::string &denominator) const
{
    const auto it = m_samples.find(name);
    if (it == m_samples.end() || it->second.failed)
        return {};
    const auto n = it->second.counters.find(numerator);
    const auto d = it->second.counters.find(denominator);
    // Numerator and denominator samples are paired by repetition index, so their counts must
    // match.
    if (n == it->second.counters.end() || d == it->second.counters.end() || n->second.size() != d->second.size())
        return {};
    std::vector<double> ratios;
    for (size_t i = 0; i < n->second.size(); ++i)
        if (d->second[i] > 0)
            ratios.push_back(n->second[i] / d->second[i]);
    return figureOf(ratios);
}

ProcessMemory processMemory()
{
    ProcessMemory m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // "VmRSS:   2048 kB" simplifies to three fields, and 2048 × 1024 gives 2097152 bytes.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "VmHWM:")
            m.peak = parts[1].toLongLong() * 1024;
        else if (parts[0] == "VmRSS:")
            m.resident = parts[1].toLongLong() * 1024;
    }
    return m;
}

bool resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the peak resident set; success requires the single byte to
    // be written.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

qint64 PeakGrowth::bytes() const
{
    const ProcessMemory now = processMemory();
    // In the inexact case this is resident now minus resident at start, which can be negative
    // after memory is returned.
    return (m_exact ? now.peak : now.resident) - m_start;
}

qint64 allocatorInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// m_start is declared before m_peak, so it is already set when m_peak copies it.
AllocatorGrowth::AllocatorGrowth() : m_start(allocatorInUse()), m_peak(m_start)
{
    m_sampler = std::thread([this] {
        while (!m_stop.load()) {
            const qint64 now = allocatorInUse();
            qint64 peak = m_peak.load();
            // compare_exchange_weak reloads peak on failure, so the loop ends once the stored peak
            // is at least now.
            while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

AllocatorGrowth::~AllocatorGrowth()
{
    stop();
}

void AllocatorGrowth::stop()
{
    // The joinable check makes stop() idempotent, so bytes() followed by the destructor joins only
    // once.
    if (!m_sampler.joinable())
        return;
    m_stop = true;
    m_sampler.join();
}

qint64 AllocatorGrowth::bytes()
{
    stop();
    // The current reading covers growth since the sampler's last sample; after the first call,
    // later calls only compare the stored peak with the current amount.
    return std::max(m_peak.load(), allocatorInUse()) - m_start;
}

} // namespace bench
