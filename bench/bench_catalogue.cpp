// Speed of the catalogue reads the privilege manager makes for its trees,
// against the same catalogue SELECTs (their texts taken from the statement
// log) run directly on the client library in the same program, over a
// database of many tables, the two sides in turn within every repetition:
//
//   - at start, in its open transaction: the table list and the procedure
//     list (fDbiOpenTableList); no table's columns are read then;
//   - a table's node opened: that table's columns read and made nodes
//     (columnNodes), once for each of 50 tables spread over the list; the
//     bare side compiles, runs and frees the field SELECT for each, as the
//     program does.
//
// Target for both: within 1.5 times the bare side. The exit code is 1 when
// a target is missed.
//
//   bench_catalogue [--tables=N] [--data=DIR] [--fb-root=DIR] [benchmark flags]
//
// --tables   tables of 10 columns each (default 5000)
// --data     folder keeping the database between runs (default: the build
//            tree's bench-data); it is made again only when its tables differ
// --fb-root  Firebird runtime folder (default: a temporary one)

#include "BenchSupport.h"
#include "GrantBench.h"
#include "engine/Database.h"
#include "engine/EngineLists.h"
#include "engine/Error.h"
#include "engine/Statement.h"
#include "engine/StatementLog.h"
#include "privileges/MetaTrees.h"
#include "privileges/gdata_un.h"

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef DUNMOOR_BENCH_DATA
#define DUNMOOR_BENCH_DATA "bench-data"
#endif

namespace {

constexpr int kColumns = 10;

using bench::check;

// One compiled statement with its fetch buffer, on the bare client library.
class BareStatement {
public:
    BareStatement(isc_db_handle *db, isc_tr_handle *tr, const std::string &sql)
    {
        ISC_STATUS_ARRAY st;
        isc_dsql_allocate_statement(st, db, &m_stmt);
        check(st, "allocate statement");
        XSQLDA *da = out();
        da->version = SQLDA_VERSION1;
        da->sqln = kMaxColumns;
        isc_dsql_prepare(st, tr, &m_stmt, 0, sql.c_str(), 1, da);
        check(st, "prepare");
        if (da->sqld > da->sqln)
            throw std::runtime_error("more columns than the descriptor holds");
        bench::bindNullableRow(da, &m_row);
        XSQLDA *in = this->in();
        in->version = SQLDA_VERSION1;
        in->sqln = 1;
        isc_dsql_describe_bind(st, &m_stmt, 1, in);
        check(st, "describe bind");
    }

    ~BareStatement()
    {
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &m_stmt, DSQL_drop);
    }
    BareStatement(const BareStatement &) = delete;
    BareStatement &operator=(const BareStatement &) = delete;

    // Runs with one text argument (or none) and hands every row over.
    template <class OnRow>
    void run(isc_tr_handle *tr, const std::string *argument, OnRow onRow)
    {
        ISC_STATUS_ARRAY st;
        XSQLDA *in = nullptr;
        if (argument && this->in()->sqld == 1) {
            in = this->in();
            XSQLVAR &v = in->sqlvar[0];
            v.sqltype = SQL_TEXT;
            v.sqllen = short(argument->size());
            v.sqldata = const_cast<char *>(argument->data());
            v.sqlind = nullptr;
        }
        isc_dsql_execute(st, tr, &m_stmt, 1, in);
        check(st, "execute");
        ISC_STATUS rc;
        while ((rc = isc_dsql_fetch(st, &m_stmt, 1, out())) == 0)
            onRow(*this);
        if (rc != 100)
            check(st, "fetch");
        isc_dsql_free_statement(st, &m_stmt, DSQL_close);
        check(st, "close cursor");
    }

    // CHAR text without its padding, as raw bytes.
    std::string text(int col) const
    {
        const XSQLVAR &v = out()->sqlvar[col];
        if (*v.sqlind < 0)
            return std::string();
        size_t n = size_t(v.sqllen);
        while (n > 0 && v.sqldata[n - 1] == ' ')
            --n;
        return std::string(v.sqldata, n);
    }

    int integer(int col) const
    {
        const XSQLVAR &v = out()->sqlvar[col];
        if (*v.sqlind < 0)
            return 0;
        if ((v.sqltype & ~1) == SQL_SHORT) {
            short x;
            std::memcpy(&x, v.sqldata, sizeof x);
            return x;
        }
        int x;
        std::memcpy(&x, v.sqldata, sizeof x);
        return x;
    }

private:
    static constexpr short kMaxColumns = 16;
    XSQLDA *out() const { return reinterpret_cast<XSQLDA *>(const_cast<char *>(m_out.data())); }
    XSQLDA *in() { return reinterpret_cast<XSQLDA *>(m_in.data()); }

    isc_stmt_handle m_stmt = 0;
    std::vector<char> m_out = std::vector<char>(XSQLDA_LENGTH(kMaxColumns));
    std::vector<char> m_in = std::vector<char>(XSQLDA_LENGTH(1));
    std::vector<char> m_row;
};

constexpr int kNodes = 50; // tables whose node is opened in one pass

class BareConnection : public bench::BareAttachment {
public:
    using bench::BareAttachment::BareAttachment;

    // The table list and the procedure list in one transaction. Returns
    // the tables and views read.
    qint64 readLists(const std::string &tablesSql, const std::string &proceduresSql)
    {
        return inTransaction([&](isc_tr_handle *tr) {
            std::vector<std::pair<std::string, bool>> names;
            {
                BareStatement tables(handle(), tr, tablesSql);
                tables.run(tr, nullptr,
                           [&names](const BareStatement &s) { names.emplace_back(s.text(0), s.integer(1) != 0); });
            }
            std::vector<std::string> procedureNames;
            {
                BareStatement procedures(handle(), tr, proceduresSql);
                procedures.run(tr, nullptr,
                               [&procedureNames](const BareStatement &s) { procedureNames.push_back(s.text(0)); });
            }
            benchmark::DoNotOptimize(procedureNames.data());
            return qint64(names.size());
        });
    }

    // One table's column names, the field SELECT compiled, run and freed,
    // in the open transaction tr.
    qint64 readColumns(isc_tr_handle *tr, const std::string &fieldsSql, const std::string &table)
    {
        BareStatement fields(handle(), tr, fieldsSql);
        std::vector<std::string> names;
        fields.run(tr, &table, [&names](const BareStatement &s) { names.push_back(s.text(0)); });
        benchmark::DoNotOptimize(names.data());
        return qint64(names.size());
    }
};

struct Setup {
    int tables = 5000;
    QString databasePath;
    std::unique_ptr<engine::Database> db;
    std::unique_ptr<TGrantData> data; // the privilege manager's connection
    std::unique_ptr<BareConnection> bare;
    std::string tablesSql; // the texts the engine sends, taken from its log
    std::string proceduresSql;
    std::string fieldsSql;
    std::vector<QString> nodes; // the tables whose node is opened
    qint64 expectedRelations = 0;
    qint64 expectedColumns = 0; // of the nodes' tables together
};

Setup g;

using bench::scalar;

engine::Database *connect(const QString &path)
{
    g.db = bench::connect(path);
    return g.db.get();
}

bool cachedDatabaseFits(const QString &path)
{
    if (!QFile::exists(path))
        return false;
    try {
        engine::Database *db = connect(path);
        const qint64 tables = scalar(*db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0")).toLongLong();
        const qint64 fields = scalar(*db, QStringLiteral("select count(*) from RDB$RELATION_FIELDS RF join RDB$RELATIONS R "
                                                         "on R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME where R.RDB$SYSTEM_FLAG = 0"))
                                  .toLongLong();
        if (tables == g.tables && fields == qint64(g.tables) * kColumns)
            return true;
    } catch (const engine::Error &e) {
        std::printf("  cached database unusable: %s\n", e.what());
    }
    g.db.reset();
    return false;
}

// One transaction per batch of CREATE TABLEs: far fewer commits than one per
// table, and no single transaction holding thousands of new relations.
void createDatabase(const QString &path)
{
    QFile::remove(path);
    engine::Database::createDatabase(path);
    engine::Database *db = connect(path);
    QElapsedTimer timer;
    timer.start();
    constexpr int kBatch = 250;
    for (int first = 0; first < g.tables; first += kBatch) {
        db->startTransaction();
        for (int t = first; t < qMin(g.tables, first + kBatch); ++t) {
            QString sql = QStringLiteral("CREATE TABLE TAB_%1 (ID INTEGER NOT NULL PRIMARY KEY").arg(t, 5, 10, QLatin1Char('0'));
            for (int c = 1; c < kColumns; ++c) {
                switch (c % 3) {
                case 0: sql += QStringLiteral(", C%1 INTEGER").arg(c); break;
                case 1: sql += QStringLiteral(", C%1 VARCHAR(40)").arg(c); break;
                default: sql += QStringLiteral(", C%1 NUMERIC(9,2)").arg(c); break;
                }
            }
            sql += QLatin1Char(')');
            db->executeImmediate(sql);
        }
        db->commit();
    }
    std::printf("  made %d tables of %d columns in %.1f s\n", g.tables, kColumns, double(timer.elapsed()) / 1000.0);
}

// What the privilege manager reads at start, in its open transaction.
// Returns the tables and views listed.
qint64 programLists()
{
    TGrantData &d = *g.data;
    d.transaction.ensure();
    engine::EngineLists lists(d.grantdb);
    const privileges::TableLists names = privileges::fDbiOpenTableList(lists);
    benchmark::DoNotOptimize(names.procedures.constData());
    if (names.tables.size() != g.tables)
        throw std::runtime_error("the table list holds " + std::to_string(names.tables.size()) + " tables");
    return names.tables.size() + names.views.size();
}

// The nodes opened one after another, each reading its table's columns as
// the window does when a node is first opened. Returns the columns read.
qint64 programNodes()
{
    qint64 count = 0;
    for (const QString &table : g.nodes)
        count += privileges::columnNodes(*g.data, table).size();
    return count;
}

qint64 bareNodes()
{
    return g.bare->inTransaction([](isc_tr_handle *tr) {
        qint64 count = 0;
        for (const QString &table : g.nodes)
            count += g.bare->readColumns(tr, g.fieldsSql, table.toStdString());
        return count;
    });
}

void setUp(const QString &dataDir)
{
    QDir().mkpath(dataDir);
    g.databasePath = QStringLiteral("%1/catalogue-%2x%3.fdb").arg(dataDir).arg(g.tables).arg(kColumns);
    bench::cachedDatabase(g.databasePath, cachedDatabaseFits, createDatabase);
    g.db.reset();
    g.data = bench::connectGrantData(g.databasePath);
    g.bare = std::make_unique<BareConnection>(QFile::encodeName(g.databasePath));

    // One untimed pass of each of the program's reads, which also yields
    // the texts they send.
    engine::StatementRecorder rec;
    g.expectedRelations = programLists();
    for (int k = 0; k < kNodes; ++k)
        g.nodes.push_back(QStringLiteral("TAB_%1").arg(qint64(g.tables) * k / kNodes, 5, 10, QLatin1Char('0')));
    g.expectedColumns = programNodes();
    const QStringList sent = rec.statements();
    if (sent.size() != 2 + kNodes || g.expectedColumns != qint64(kNodes) * kColumns)
        throw std::runtime_error("unexpected pass of the program's reads: " + std::to_string(sent.size())
                                 + " texts, " + std::to_string(g.expectedColumns) + " columns");
    g.tablesSql = sent[0].toStdString();
    g.proceduresSql = sent[1].toStdString();
    g.fieldsSql = sent[2].toStdString();
    if (g.bare->readLists(g.tablesSql, g.proceduresSql) != g.expectedRelations || bareNodes() != g.expectedColumns)
        throw std::runtime_error("the bare pass read different lists");
}

void expect(qint64 got, qint64 wanted, const char *who)
{
    if (got != wanted)
        throw std::runtime_error(std::string(who) + " read " + std::to_string(got) + " rows, not "
                                 + std::to_string(wanted));
}

void BM_StartLists(benchmark::State &state)
{
    bench::interleave(
        state, {{"bare", [] { expect(g.bare->readLists(g.tablesSql, g.proceduresSql), g.expectedRelations, "bare"); }},
                {"program", [] { expect(programLists(), g.expectedRelations, "the program"); }}});
}

void BM_NodesOpened(benchmark::State &state)
{
    bench::interleave(state, {{"bare", [] { expect(bareNodes(), g.expectedColumns, "bare"); }},
                              {"program", [] { expect(programNodes(), g.expectedColumns, "the program"); }}});
}

constexpr int kRepetitions = 7;
BENCHMARK(BM_StartLists)->Iterations(4)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodesOpened)->Iterations(4)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr double kTarget = 1.5;

bool compare(const bench::MedianReporter &rep, const char *measure, const char *name)
{
    const bench::Figure bare = rep.counter(name, "bare_ms"), program = rep.counter(name, "program_ms");
    const bench::Figure r = rep.ratio(name, "program_ms", "bare_ms");
    const bool met = r.ran() && r.median <= kTarget;
    std::printf("  %-34s %9.2f %9.2f   <= %.1f  %6.3f (%.3f-%.3f)  %s\n", measure, bare.median, program.median,
                kTarget, r.median, r.low, r.high, r.ran() ? (met ? "met" : "MISSED") : "NOT RUN");
    return met;
}

// True when both targets were met.
bool printSummary(const bench::MedianReporter &rep)
{
    std::printf("\nCatalogue reads on %d tables, ms per pass, each side in turn with the bare client library; "
                "medians of %d repetitions\n",
                g.tables, kRepetitions);
    std::printf("  %-34s %9s %9s   %-6s %s\n", "measure", "bare", "program", "target",
                "ratio: median (low-high)");
    bool ok = compare(rep, "table and procedure lists (start)", "BM_StartLists");
    char nodes[64];
    std::snprintf(nodes, sizeof nodes, "%d table nodes opened", kNodes);
    ok = compare(rep, nodes, "BM_NodesOpened") && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::string data = DUNMOOR_BENCH_DATA;
    if (!bench::takePositive(&argc, argv, "tables", &g.tables))
        return 1;
    takeFlag(&argc, argv, "data", &data);
    QTemporaryDir scratch;
    if (!bench::begin(&argc, argv, scratch))
        return 1;

    const auto body = [&] {
        std::printf("Catalogue of %d tables:\n", g.tables);
        setUp(QString::fromStdString(data));
        bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        if (!printSummary(reporter))
            throw std::runtime_error("a target was missed");
    };
    const auto tearDown = [] {
        // Kept for the next run; only the connections go.
        g.bare.reset();
        g.data.reset();
        g.db.reset();
    };
    return bench::run("bench_catalogue", body, tearDown);
}
