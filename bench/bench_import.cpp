// The privilege manager's import of the privileges already granted, against
// a baseline written here from what the grants are, not from what the
// import sends: the catalogue select, then every row the six tables must
// hold inserted once, through one prepared insert per table, in one
// transaction, on the bare client library.
//
//   bench_import [--users=N] [--repetitions=N] [--fb-root=DIR] [--data=DIR]
//                [benchmark flags]
//
// --users        grantees (default 33334: 100,002 grants); each holds select
//                on one of 200 tables, update of one column of another and
//                execute on one of 20 procedures, granted by SYSDBA
// --repetitions  of every comparison (default 5)
// --data         where the database is kept between runs (the build tree's
//                bench-data)
//
// Sides, run in turn within each repetition (medians and spread):
//   plan / catalogue  the import's read and plan of the catalogue against a
//                     bare fetch of the same catalogue rows: within 1.5x
//   import / bare     the import (read, plan, write, commit) against the
//                     baseline above: within 3x
// The layer's rows are deleted between passes, outside the timing. Before
// any timing both write the layer once and must leave the same rows.
//
// Memory: each side once more in a process of its own (this program started
// again), the growth of its peak resident set over the pass; the bare side's
// growth is the engine's own share (the embedded server's cache and
// transaction), so what the import adds is the difference. Target: within
// twice the value bytes of the catalogue rows the import reads (a text at its
// length in bytes, a number at its binary size, nothing for NULL).
//
// A missed target fails the program.

#include "BenchSupport.h"
#include "GrantBench.h"
#include "engine/Database.h"
#include "engine/Error.h"
#include "engine/Statement.h"
#include "privileges/AdminTables.h"
#include "privileges/ImportPlan.h"
#include "privileges/gdata_un.h"

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kTables = 200;
constexpr int kProcedures = 20;
constexpr double kImportTarget = 3.0;
constexpr double kPlanTarget = 1.5;
constexpr double kMemoryTarget = 2.0;

// The catalogue read is the import's own select: one statement, which no
// waste can repeat, and the bare catalogue query the import is measured
// against.
const char *catalogueSql()
{
    static const std::string sql = privileges::cataloguePrivilegesSql().join(QLatin1Char('\n')).toStdString();
    return sql.c_str();
}

// One value of the baseline's rows: a number, a text or NULL.
struct Value {
    enum Kind { Null, Number, Text } kind = Null;
    ISC_LONG number = 0;
    std::string text;
    static Value of(int n) { return {Number, n, {}}; }
    static Value of(std::string t) { return {Text, 0, std::move(t)}; }
};
using Row = std::vector<Value>;

struct TableRows {
    const char *sql;
    std::vector<Row> rows;
};

struct Setup {
    int users = 33334;
    int repetitions = 5;
    QString databasePath;
    std::string runtime;
    std::unique_ptr<TGrantData> data;
    std::unique_ptr<bench::BareAttachment> bare;
    std::vector<TableRows> bareRows;
    qint64 catalogueRows = 0;
    qint64 valueBytes = 0;
};

Setup g;

std::string userName(int i)
{
    return "U" + std::to_string(i);
}

// What the six tables must hold after the import, from the grants made
// below: one registered user, grant group, assignment and expansion per
// user (numbered from 0 in name order), the group's privileges numbered from
// 0 in object, privilege and column order, and PUBLIC as a user group.
std::vector<TableRows> layerRows(int users)
{
    std::vector<std::string> names;
    for (int i = 0; i < users; ++i)
        names.push_back(userName(i));
    std::sort(names.begin(), names.end());
    std::vector<TableRows> t{{"insert into meta$usersdef values (?, null, ?)", {}},
                             {"insert into meta$grantdef values (?, null)", {}},
                             {"insert into meta$grantusers values (?, ?, ?, ?)", {}},
                             {"insert into meta$usersgrant values (?, ?, ?)", {}},
                             {"insert into meta$grantlist values (?, ?, ?, ?, ?, ?, ?)", {}}};
    struct Grant {
        std::string object, type, column, word;
    };
    for (size_t n = 0; n < names.size(); ++n) {
        const std::string &u = names[n];
        const std::string group = u + "_Group";
        const int i = std::stoi(u.substr(1));
        t[0].rows.push_back({Value::of(u), Value::of(0)});
        t[1].rows.push_back({Value::of(group)});
        t[2].rows.push_back({Value::of(int(n)), Value::of(group), Value::of(u), Value::of(0)});
        t[3].rows.push_back({Value::of(int(n)), Value::of(group), Value::of(u)});
        std::vector<Grant> grants{{"P" + std::to_string(i % kProcedures), "Procedure", "", "Execute"},
                                  {"T" + std::to_string(i % kTables), "Table", "", "Select"},
                                  {"T" + std::to_string((i + 1) % kTables), "Table", "C1", "Update"}};
        // Two objects are never the same one here: the name orders them.
        std::sort(grants.begin(), grants.end(), [](const Grant &a, const Grant &b) { return a.object < b.object; });
        for (size_t k = 0; k < grants.size(); ++k) {
            const Grant &x = grants[k];
            t[4].rows.push_back({Value::of(int(k)), Value::of(group), Value::of(x.object), Value::of(x.type),
                                 x.column.empty() ? Value() : Value::of(x.column), Value::of(x.word), Value::of(0)});
        }
    }
    t[0].rows.push_back({Value::of(std::string("PUBLIC")), Value::of(2)});
    return t;
}

// Frees a statement handle however the pass ends.
struct StatementHandle {
    isc_stmt_handle h = 0;
    ~StatementHandle()
    {
        ISC_STATUS_ARRAY st;
        if (h)
            isc_dsql_free_statement(st, &h, DSQL_drop);
    }
};

// Prepares sql on s and describes, into mem, its parameters (bind) or its
// columns; up to max of them.
XSQLDA *prepareDescribed(isc_db_handle *db, isc_tr_handle *tr, StatementHandle &s, const char *sql,
                         std::vector<char> &mem, short max, bool bind)
{
    ISC_STATUS_ARRAY st;
    isc_dsql_allocate_statement(st, db, &s.h);
    bench::check(st, "allocate statement");
    isc_dsql_prepare(st, tr, &s.h, 0, sql, 1, nullptr);
    bench::check(st, bind ? "prepare insert" : "prepare select");
    mem.assign(XSQLDA_LENGTH(max), 0);
    auto *da = reinterpret_cast<XSQLDA *>(mem.data());
    da->version = SQLDA_VERSION1;
    da->sqln = max;
    if (bind)
        isc_dsql_describe_bind(st, &s.h, 1, da);
    else
        isc_dsql_describe(st, &s.h, 1, da);
    bench::check(st, bind ? "describe parameters" : "describe");
    return da;
}

void insertRows(isc_db_handle *db, isc_tr_handle *tr, const TableRows &table)
{
    ISC_STATUS_ARRAY st;
    StatementHandle s;
    constexpr short kMax = 8;
    std::vector<char> mem;
    XSQLDA *in = prepareDescribed(db, tr, s, table.sql, mem, kMax, true);
    short indicators[kMax] = {};
    char none = 0;
    for (const Row &row : table.rows) {
        for (int i = 0; i < in->sqld; ++i) {
            XSQLVAR &v = in->sqlvar[i];
            const Value &x = row[size_t(i)];
            v.sqlind = &indicators[i];
            indicators[i] = x.kind == Value::Null ? -1 : 0;
            v.sqlscale = 0;
            if (x.kind == Value::Number) {
                v.sqltype = SQL_LONG | 1;
                v.sqllen = sizeof(ISC_LONG);
                v.sqldata = reinterpret_cast<char *>(const_cast<ISC_LONG *>(&x.number));
            } else {
                v.sqltype = SQL_TEXT | 1;
                v.sqllen = short(x.text.size());
                v.sqldata = x.text.empty() ? &none : const_cast<char *>(x.text.data());
            }
        }
        isc_dsql_execute(st, tr, &s.h, 1, in);
        bench::check(st, "insert");
    }
}

// Fetches every row of a select into one buffer, nothing decoded or held;
// returns the row count.
qint64 fetchAll(isc_db_handle *db, isc_tr_handle *tr, const char *sql)
{
    ISC_STATUS_ARRAY st;
    StatementHandle s;
    constexpr short kMax = 20;
    std::vector<char> mem;
    XSQLDA *out = prepareDescribed(db, tr, s, sql, mem, kMax, false);
    std::vector<char> row;
    bench::bindMessage(out, &row);
    isc_dsql_execute(st, tr, &s.h, 1, nullptr);
    bench::check(st, "execute select");
    qint64 rows = 0;
    ISC_STATUS rc;
    while ((rc = isc_dsql_fetch(st, &s.h, 1, out)) == 0)
        ++rows;
    if (rc != 100)
        bench::check(st, "fetch");
    return rows;
}

qint64 bareCatalogue(bench::BareAttachment &att)
{
    return att.inTransaction([&](isc_tr_handle *tr) { return fetchAll(att.handle(), tr, catalogueSql()); });
}

// The baseline: the catalogue read, then every row inserted, in one transaction.
void bareImportPass(bench::BareAttachment &att)
{
    att.inTransaction([&](isc_tr_handle *tr) {
        fetchAll(att.handle(), tr, catalogueSql());
        for (const TableRows &t : g.bareRows)
            insertRows(att.handle(), tr, t);
    });
}

void importPass(TGrantData &data)
{
    privileges::NoProgress quiet;
    privileges::AdminTables(data, quiet).importExisting();
    data.transaction.commit();
}

// Empties the layer, and reads every table once afterwards so the deleted
// rows are collected now, not by the next pass.
void clearLayer(TGrantData &data)
{
    engine::Database &db = data.grantdb;
    const char *const tables[] = {"meta$grantlist", "meta$usersgrant", "meta$grantusers", "meta$grantdef",
                                  "meta$usersdef"};
    for (const char *table : tables)
        bench::exec(db, QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
    data.transaction.commit();
    for (const char *table : tables)
        bench::scalar(db, QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table)));
    data.transaction.commit();
}

// Every row of the layer as text, in one order.
QStringList layerText(TGrantData &data)
{
    engine::Statement s(&data.grantdb);
    s.setSql(QStringLiteral(
        "select 'def|' || ugname || '|' || coalesce(ugdesc, '-') || '|' || coalesce(usertype, -1) from meta$usersdef"
        " union all select 'grp|' || ggname || '|' || coalesce(ggdesc, '-') from meta$grantdef"
        " union all select 'gu|' || id || '|' || gfname || '|' || ufname || '|' || coalesce(utype, -1)"
        " from meta$grantusers"
        " union all select 'ug|' || id || '|' || gfname || '|' || ufname from meta$usersgrant"
        " union all select 'gl|' || id || '|' || gfname || '|' || tvname || '|' || tvtype || '|'"
        " || coalesce(tvcols, '-') || '|' || ggtype || '|' || ggoption from meta$grantlist"
        " order by 1"));
    s.open();
    QStringList out;
    for (qsizetype i = 0; i < s.rows().rowCount(); ++i)
        out << s.rows().text(i, 0);
    data.transaction.commit();
    return out;
}

bool databaseFits(const QString &path)
{
    if (!QFile::exists(path))
        return false;
    try {
        auto db = bench::connect(path);
        const qint64 grants =
            bench::scalar(*db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user_type = 8 "
                                              "and rdb$user starting with 'U' and rdb$grantor = 'SYSDBA'"))
                .toLongLong();
        const qint64 tables = bench::scalar(*db, QStringLiteral("select count(*) from rdb$relations where "
                                                                "rdb$relation_name starting with 'META$'"))
                                  .toLongLong();
        return grants == 3LL * g.users && tables == 6;
    } catch (const engine::Error &) {
        return false;
    }
}

void makeDatabase(const QString &path)
{
    if (QFile::exists(path))
        engine::Database::dropDatabase(path);
    engine::Database::createDatabase(path);
    {
        auto db = bench::connect(path);
        for (int i = 0; i < kTables; ++i)
            bench::exec(*db, QStringLiteral("create table T%1 (ID integer, C1 integer, C2 varchar(20))").arg(i));
        for (int i = 0; i < kProcedures; ++i)
            bench::exec(*db, QStringLiteral("create procedure P%1 as begin end").arg(i));
        // One block grants everything, so setting up costs no round trip per grant.
        engine::Statement grants(db.get());
        grants.setParamCheck(false);
        grants.setSql(QStringList{
            QStringLiteral("execute block as declare i integer = 0; begin"),
            QStringLiteral(" while (i < %1) do begin").arg(g.users),
            QStringLiteral("  execute statement 'grant select on T' || mod(i, %1) || ' to U' || i;").arg(kTables),
            QStringLiteral("  execute statement 'grant update(C1) on T' || mod(i + 1, %1) || ' to U' || i;").arg(kTables),
            QStringLiteral("  execute statement 'grant execute on procedure P' || mod(i, %1) || ' to U' || i;")
                .arg(kProcedures),
            QStringLiteral("  i = i + 1;"),
            QStringLiteral(" end"),
            QStringLiteral("end")});
        db->startTransaction();
        grants.execute();
        db->commit();
    }
    // The six tables, made once; every pass fills them anew.
    auto data = bench::connectGrantData(path);
    privileges::NoProgress quiet;
    privileges::AdminTables(*data, quiet).create();
    clearLayer(*data);
}

// What the values of the catalogue rows the import reads hold.
qint64 catalogueValueBytes(engine::Database &db)
{
    return bench::scalar(db, QStringLiteral("select sum(coalesce(octet_length(a), 0)"
                                            " + coalesce(octet_length(trim(trailing from b)), 0)"
                                            " + iif(c is null, 0, 2) + coalesce(octet_length(d), 0)"
                                            " + coalesce(octet_length(e), 0) + iif(f is null, 0, 4)"
                                            " + coalesce(octet_length(h), 0)) from (")
                                 + QString::fromUtf8(catalogueSql()) + QStringLiteral(") as x (a, b, c, d, e, f, h)"))
        .toLongLong();
}

void setUp(const QString &dataDir)
{
    QDir().mkpath(dataDir);
    g.databasePath = dataDir + QStringLiteral("/import-%1.fdb").arg(g.users);
    bench::cachedDatabase(g.databasePath, databaseFits, makeDatabase);
    g.data = bench::connectGrantData(g.databasePath);
    clearLayer(*g.data);
    g.bareRows = layerRows(g.users);
    g.bare = std::make_unique<bench::BareAttachment>(QFile::encodeName(g.databasePath));
    g.catalogueRows = bareCatalogue(*g.bare);
    g.valueBytes = catalogueValueBytes(g.data->grantdb);
    g.data->transaction.commit();

    // Both sides write the same rows, or nothing here compares.
    importPass(*g.data);
    const QStringList imported = layerText(*g.data);
    clearLayer(*g.data);
    bareImportPass(*g.bare);
    const QStringList bare = layerText(*g.data);
    clearLayer(*g.data);
    if (imported != bare)
        throw std::runtime_error("the import wrote " + std::to_string(imported.size()) + " rows, the baseline "
                                 + std::to_string(bare.size()) + ", not the same ones");
    qint64 baseline = 0;
    for (const TableRows &t : g.bareRows)
        baseline += qint64(t.rows.size());
    std::printf("  %lld catalogue rows (%.1f MiB of values), %lld layer rows, the same from both sides\n",
                static_cast<long long>(g.catalogueRows), double(g.valueBytes) / (1 << 20),
                static_cast<long long>(baseline));
}

void BM_ReadAndPlan(benchmark::State &state)
{
    bench::interleave(state, {{"plan",
                               [] {
                                   if (privileges::readImportPlan(g.data->grantdb).size() != g.users)
                                       throw std::runtime_error("the plan holds a different number of users");
                                   g.data->transaction.commit();
                               }},
                              {"catalogue", [] { bareCatalogue(*g.bare); }}});
}

void BM_Import(benchmark::State &state)
{
    const auto clear = [] { clearLayer(*g.data); };
    bench::interleave(state, {{"import", [] { importPass(*g.data); }, clear}, {"bare", [] { bareImportPass(*g.bare); }, clear}});
}

// ---------------------------------------------------------------- memory

// The side's pass in this process, started again for it: its peak growth
// over the pass, printed as "growth BYTES". Everything else the pass needs
// (connections, the baseline's rows, the engine's first reads) comes before.
int memoryProcess(const QString &path, const std::string &side)
{
    int rc = 0;
    try {
        auto data = bench::connectGrantData(path);
        clearLayer(*data);
        qint64 growth = 0;
        if (side == "import") {
            bench::PeakGrowth peak;
            importPass(*data);
            growth = peak.bytes();
        } else {
            g.bareRows = layerRows(g.users);
            bench::BareAttachment att(QFile::encodeName(path));
            // The attachment reads the six tables once, as the import's
            // connection did while it emptied them.
            att.inTransaction([&](isc_tr_handle *tr) {
                for (const QString &t : privileges::adminTableNames())
                    fetchAll(att.handle(), tr, ("select count(*) from " + t.toStdString()).c_str());
            });
            bench::PeakGrowth peak;
            bareImportPass(att);
            growth = peak.bytes();
        }
        clearLayer(*data);
        std::printf("growth %lld\n", static_cast<long long>(growth));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s pass: %s\n", side.c_str(), e.what());
        rc = 1;
    }
    bench::shutdownClient();
    return rc;
}

qint64 runMemoryProcess(const char *side)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--memory-pass=") + QLatin1String(side), QStringLiteral("--database=") + g.databasePath,
             QStringLiteral("--users=%1").arg(g.users), QStringLiteral("--fb-root=") + QString::fromStdString(g.runtime)});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(std::string("the memory pass failed: ") + side);
    const QStringList words = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (words.size() != 2 || words[0] != QLatin1String("growth"))
        throw std::runtime_error("the memory pass printed no figure");
    return words[1].toLongLong();
}

struct MemoryFigures {
    bench::Figure import, bare, added;
};

MemoryFigures measureMemory()
{
    // The connections of this process stay open but idle; the passes take
    // turns, and each pass of the import is paired with the bare pass beside it.
    std::vector<double> import, bare, added;
    for (int r = 0; r < g.repetitions; ++r) {
        qint64 a, b;
        if (r % 2 == 0) {
            a = runMemoryProcess("import");
            b = runMemoryProcess("bare");
        } else {
            b = runMemoryProcess("bare");
            a = runMemoryProcess("import");
        }
        import.push_back(double(a));
        bare.push_back(double(b));
        added.push_back(double(a - b));
    }
    return {bench::figureOf(import), bench::figureOf(bare), bench::figureOf(added)};
}

// ---------------------------------------------------------------- summary

bool verdict(const char *label, const bench::Figure &ratio, double target)
{
    const bool met = ratio.ran() && ratio.median <= target;
    std::printf("  %-30s %s   target <= %.1f: %s\n", label, ratio.text(1, "%.2f").c_str(), target,
                ratio.ran() ? (met ? "met" : "MISSED") : "NOT RUN");
    return met;
}

bool printSummary(const bench::MedianReporter &rep, const MemoryFigures &memory)
{
    std::printf("\nImport of %d users' privileges (%lld catalogue rows), median (lowest-highest) of the "
                "repetitions\n",
                g.users, static_cast<long long>(g.catalogueRows));
    const auto ms = [&](const char *bm, const char *side) { return rep.counter(bm, std::string(side) + "_ms"); };
    std::printf("  %-30s %s ms\n", "import", ms("BM_Import", "import").text(1).c_str());
    std::printf("  %-30s %s ms\n", "bare import", ms("BM_Import", "bare").text(1).c_str());
    std::printf("  %-30s %s ms\n", "read and plan", ms("BM_ReadAndPlan", "plan").text(1).c_str());
    std::printf("  %-30s %s ms\n", "bare catalogue query", ms("BM_ReadAndPlan", "catalogue").text(1).c_str());
    bool met = verdict("import / bare import", rep.ratio("BM_Import", "import_ms", "bare_ms"), kImportTarget);
    met = verdict("read and plan / bare query", rep.ratio("BM_ReadAndPlan", "plan_ms", "catalogue_ms"), kPlanTarget)
          && met;
    const double catalogue = ms("BM_ReadAndPlan", "catalogue").median;
    if (catalogue > 0)
        std::printf("  import / bare catalogue query  %.1f (%.3f ms a user)\n",
                    ms("BM_Import", "import").median / catalogue, ms("BM_Import", "import").median / g.users);

    const double mib = 1.0 / (1 << 20);
    std::printf("\nMemory, peak growth over one pass in a process of its own, MiB\n");
    std::printf("  %-30s %s\n", "import", memory.import.text(mib).c_str());
    std::printf("  %-30s %s\n", "bare import (engine's share)", memory.bare.text(mib).c_str());
    std::printf("  %-30s %s\n", "what the import adds", memory.added.text(mib).c_str());
    std::printf("  %-30s %.1f\n", "value bytes read", double(g.valueBytes) * mib);
    bench::Figure share = memory.added.scaled(g.valueBytes > 0 ? 1.0 / double(g.valueBytes) : 0);
    if (g.valueBytes <= 0)
        share.repetitions = 0;
    met = verdict("added / value bytes", share, kMemoryTarget) && met;
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    std::string data = DUNMOOR_BENCH_DATA, root, memoryPass, database;
    takeFlag(&argc, argv, "data", &data);
    if (!bench::takeCount(&argc, argv, "users", &g.users, 1)
        || !bench::takeCount(&argc, argv, "repetitions", &g.repetitions, 1))
        return 1;
    QTemporaryDir scratch;
    if (takeFlag(&argc, argv, "memory-pass", &memoryPass) && takeFlag(&argc, argv, "database", &database)) {
        takeFlag(&argc, argv, "fb-root", &root);
        if (!bench::prepareRuntime(scratch, root))
            return 1;
        return memoryProcess(QString::fromStdString(database), memoryPass);
    }
    takeFlag(&argc, argv, "fb-root", &root);
    if (!bench::initialize(&argc, argv) || !bench::prepareRuntime(scratch, root))
        return 1;
    // The started processes share this runtime folder.
    g.runtime = root.empty() ? (scratch.path() + QStringLiteral("/fbrt")).toStdString() : root;
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_ReadAndPlan", BM_ReadAndPlan)
        ->Iterations(4)
        ->Repetitions(g.repetitions)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Import", BM_Import)
        ->Iterations(2)
        ->Repetitions(g.repetitions)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const auto body = [&] {
        std::printf("Import of %d users' privileges:\n", g.users);
        std::fflush(stdout);
        setUp(QString::fromStdString(data));
        bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const MemoryFigures memory = measureMemory();
        if (!printSummary(reporter, memory))
            throw std::runtime_error("a target was missed");
    };
    const auto tearDown = [] {
        g.bare.reset();
        g.data.reset();
    };
    return bench::run("bench_import", body, tearDown);
}
