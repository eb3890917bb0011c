/*
 * Runs SQL through the Firebird client API. Prepared wraps one statement handle: preparing and
 * describing it, executing it, fetching rows into a RowSet, counting changed rows and writing BLOB
 * parameters. Statement::run drives one round: it parses named parameters, checks each has a
 * value, prepares inside a Database::Work, binds values by marker position, executes, collects
 * rows and finishes the work before publishing the rows. PreparedStatement keeps one Prepared
 * across runs inside the caller's open transaction, restoring the described parameter slots before
 * each bind. Buffers owns every bound value until the execute call has returned.
 */
#include "engine/Statement.h"

#include "engine/Database.h"
#include "engine/FbStatus.h"
#include "engine/RowFetch.h"
#include "engine/SqlParams.h"
#include "engine/StatementLog.h"
#include "engine/Values.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Subtracted from QDate's Julian day to give the day count that is sent: a date whose Julian day
// is 2400011 goes as 10.
constexpr qint64 kJulianDayOfEpoch = 2400001;

class Sqlda {
public:
    // XSQLDA_LENGTH sizes the header plus n variable slots. At least one slot is allocated, so a
    // zero count still gives a valid descriptor.
    explicit Sqlda(int n) : m_mem(XSQLDA_LENGTH(n > 0 ? n : 1))
    {
        da()->version = SQLDA_VERSION1;
        da()->sqln = short(n > 0 ? n : 1);
    }
    XSQLDA *da() { return reinterpret_cast<XSQLDA *>(m_mem.data()); }

private:
    std::vector<char> m_mem;
};

// Buffers whose addresses stay put while the client library reads them.
class Buffers {
public:
    char *take(size_t n)
    {
        // Each part is its own zero-filled allocation, so growing m_parts moves only the pointers,
        // never the bytes handed to the client library. A zero size still gets one byte.
        m_parts.emplace_back(new char[n ? n : 1]());
        return m_parts.back().get();
    }

private:
    std::vector<std::unique_ptr<char[]>> m_parts;
};

class Prepared {
public:
    Prepared(Database &db, unsigned int *tr, const QByteArray &text) : m_db(db), m_tr(tr)
    {
        ISC_STATUS_ARRAY st;
        isc_dsql_allocate_statement(st, db.handle(), &m_handle);
        fb::check(st);
        m_out = std::make_unique<Sqlda>(20);
        // Prepares with room for 20 output columns. When the server reports more (sqld above
        // sqln), the descriptor is reallocated to the exact count and described again. The input
        // side does the same, starting at 10.
        isc_dsql_prepare(st, m_tr, &m_handle, 0, text.constData(), 1, m_out->da());
        fb::check(st, m_db);
        if (m_out->da()->sqld > m_out->da()->sqln) {
            m_out = std::make_unique<Sqlda>(m_out->da()->sqld);
            isc_dsql_describe(st, &m_handle, 1, m_out->da());
            fb::check(st);
        }
        m_in = std::make_unique<Sqlda>(10);
        isc_dsql_describe_bind(st, &m_handle, 1, m_in->da());
        fb::check(st);
        if (m_in->da()->sqld > m_in->da()->sqln) {
            m_in = std::make_unique<Sqlda>(m_in->da()->sqld);
            isc_dsql_describe_bind(st, &m_handle, 1, m_in->da());
            fb::check(st);
        }
        // The statement kind is read once; it chooses execute2, the rows path and whether changed
        // rows are counted.
        m_type = int(info(isc_info_sql_stmt_type));
    }

    ~Prepared()
    {
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &m_handle, DSQL_drop);
    }

    int type() const { return m_type; }
    bool returnsRows() const
    {
        // An executable procedure with output parameters counts as returning rows: execute
        // delivers its single output row rather than a fetch.
        return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd
               || (m_type == isc_info_sql_stmt_exec_procedure && m_out->da()->sqld > 0);
    }
    XSQLDA *in() { return m_in->da(); }
    XSQLDA *out() { return m_out->da(); }

    // Sets up the output buffer and returns the columns of the result.
    RowSetPtr describeRows(bool latin1) { return m_fetch.describe(out(), latin1); }

    void storeRow(RowSet &rows) { m_fetch.store(rows, m_db, m_tr); }

    void execute()
    {
        ISC_STATUS_ARRAY st;
        // No input descriptor is passed when the statement has no parameters.
        XSQLDA *in = m_in->da()->sqld > 0 ? m_in->da() : nullptr;
        if (m_type == isc_info_sql_stmt_exec_procedure && m_out->da()->sqld > 0)
            isc_dsql_execute2(st, m_tr, &m_handle, 1, in, m_out->da());
        else
            isc_dsql_execute(st, m_tr, &m_handle, 1, in);
        fb::check(st, m_db);
    }

    void fetchAll(RowSet &rows)
    {
        ISC_STATUS_ARRAY st;
        ISC_STATUS rc;
        // isc_dsql_fetch returns 0 for each row and 100 at the end of the cursor; any other code
        // is raised as an Error. Only the cursor is closed, so the destructor can still drop the
        // handle.
        while ((rc = isc_dsql_fetch(st, &m_handle, 1, m_out->da())) == 0)
            storeRow(rows);
        if (rc != 100)
            fb::check(st);
        isc_dsql_free_statement(st, &m_handle, DSQL_close);
    }

    // The rows handed on a few hundred at a time, so fetching and using
    // them take turns with little held.
    qsizetype fetchEach(RowSet &rows, const std::function<void(const RowSet &rows)> &each)
    {
        constexpr qsizetype kRowsAtATime = 256;
        qsizetype got = 0;
        ISC_STATUS_ARRAY st;
        ISC_STATUS rc;
        while ((rc = isc_dsql_fetch(st, &m_handle, 1, m_out->da())) == 0) {
            storeRow(rows);
            ++got;
            // Every 256 stored rows the batch is handed on and cleared, so rows never holds more
            // than 256. The last partial batch is handed on after the loop. For example, 600 rows
            // give batches of 256, 256 and 88, and 600 is returned.
            if (rows.rowCount() == kRowsAtATime) {
                each(rows);
                rows.clearRows();
            }
        }
        if (rc != 100)
            fb::check(st);
        if (rows.rowCount() > 0)
            each(rows);
        rows.clearRows();
        isc_dsql_free_statement(st, &m_handle, DSQL_close);
        return got;
    }

    qint64 affectedRows()
    {
        // The reply starts with isc_info_sql_records and a two-byte length, so the first count
        // item begins at byte 3. Each item is a code, a two-byte length and an integer of that
        // length. Only insert, update and delete counts are summed, and -1 means the count could
        // not be read.
        const char items[] = {isc_info_sql_records, isc_info_end};
        char buf[64] = {};
        ISC_STATUS_ARRAY st;
        isc_dsql_sql_info(st, &m_handle, sizeof items, items, sizeof buf, buf);
        if (fb::failed(st) || buf[0] != isc_info_sql_records)
            return -1;
        qint64 total = 0;
        const char *p = buf + 3;
        while (p < buf + sizeof buf && *p != isc_info_end) {
            const char item = *p++;
            const short len = short(isc_vax_integer(p, 2));
            p += 2;
            const qint64 n = isc_vax_integer(p, len);
            p += len;
            if (item == isc_info_req_insert_count || item == isc_info_req_update_count
                || item == isc_info_req_delete_count)
                total += n;
        }
        return total;
    }

    ISC_QUAD createBlob(const QByteArray &bytes)
    {
        ISC_STATUS_ARRAY st;
        isc_blob_handle bh = 0;
        ISC_QUAD id{};
        isc_create_blob2(st, m_db.handle(), m_tr, &bh, &id, 0, nullptr);
        fb::check(st);
        // Written in segments of at most 32768 bytes, as a segment's length is an unsigned short:
        // 70000 bytes go as 32768, 32768 and 4464. An empty array writes no segment and yields an
        // empty BLOB.
        for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
            const qsizetype n = qMin<qsizetype>(32768, bytes.size() - pos);
            isc_put_segment(st, &bh, static_cast<unsigned short>(n), bytes.constData() + pos);
            if (fb::failed(st)) {
                // The error is captured before isc_cancel_blob reuses the status vector, so the
                // thrown Error describes the write that failed.
                Error e = fb::toError(st);
                isc_cancel_blob(st, &bh);
                throw e;
            }
        }
        isc_close_blob(st, &bh);
        fb::check(st);
        return id;
    }

private:
    // Same reply layout as above: item code at byte 0, two-byte length at byte 1, value from byte
    // 3. Returns -1 when the server answered with another item.
    qint64 info(char item)
    {
        const char items[] = {item, isc_info_end};
        char buf[32] = {};
        ISC_STATUS_ARRAY st;
        isc_dsql_sql_info(st, &m_handle, sizeof items, items, sizeof buf, buf);
        fb::check(st);
        if (buf[0] != item)
            return -1;
        const short len = short(isc_vax_integer(buf + 1, 2));
        return isc_vax_integer(buf + 3, len);
    }

    Database &m_db;
    unsigned int *m_tr;
    unsigned int m_handle = 0;
    std::unique_ptr<Sqlda> m_out;
    std::unique_ptr<Sqlda> m_in;
    int m_type = 0;
    RowFetch m_fetch;
};


// Formats a value for the text fallback of bind. Dates and times get a fixed form with
// milliseconds, booleans become TRUE or FALSE, and floating values get 17 significant digits so
// the double survives the trip through text.
QString textOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return v.toString();
    }
}

// Binds one input value. Where our value has the column's own kind it is
// sent in the column's binary form; anything else goes as text and the server
// converts it (and reports what it cannot convert).
void bind(XSQLVAR &v, const QVariant &val, Prepared &p, Database &db, Buffers &buf)
{
    // The indicator also lives in Buffers, since the client library reads it during execute.
    v.sqlind = reinterpret_cast<short *>(buf.take(sizeof(short)));
    const short base = short(v.sqltype & ~1);
    // A NULL keeps the column's base type with the nullable low bit set. It gets a zeroed data
    // buffer of at least 10 bytes beside the -1 indicator.
    if (val.isNull()) {
        *v.sqlind = -1;
        v.sqltype = short(base | 1);
        v.sqldata = buf.take(size_t(qMax<int>(v.sqllen, 8) + 2));
        return;
    }
    *v.sqlind = 0;
    // Every non-NULL value is sent with the nullable bit set and a buffer sized to its own bytes.
    // This replaces the described type and length.
    auto put = [&](short type, const void *data, size_t n) {
        v.sqltype = short(type | 1);
        v.sqllen = short(n);
        v.sqldata = buf.take(n);
        std::memcpy(v.sqldata, data, n);
    };
    switch (base) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (isNumeric(val)) {
            qint64 x;
            // A scaled column gets the value times 10 to the minus scale, rounded, and keeps its
            // scale: 12.34 at scale -2 is sent as 1234. All three integer widths go as SQL_INT64.
            if (v.sqlscale < 0)
                x = std::llround(val.toDouble() * std::pow(10.0, -v.sqlscale));
            else
                x = val.toLongLong();
            put(SQL_INT64, &x, sizeof x);
            return;
        }
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        if (isNumeric(val)) {
            const double d = val.toDouble();
            v.sqlscale = 0;
            put(SQL_DOUBLE, &d, sizeof d);
            return;
        }
        break;
    case SQL_TIMESTAMP:
        if (val.typeId() == QMetaType::QDateTime || val.typeId() == QMetaType::QDate) {
            const QDateTime dt = val.toDateTime();
            const qint32 days = qint32(dt.date().toJulianDay() - kJulianDayOfEpoch);
            // The time of day is sent in tenths of a millisecond: 01:00:00 is 3,600,000 ms, sent
            // as 36,000,000. A QDate alone becomes a timestamp at midnight.
            const quint32 t = quint32(dt.time().msecsSinceStartOfDay()) * 10u;
            char raw[8];
            std::memcpy(raw, &days, 4);
            std::memcpy(raw + 4, &t, 4);
            put(SQL_TIMESTAMP, raw, 8);
            return;
        }
        break;
    case SQL_TYPE_DATE:
        if (val.typeId() == QMetaType::QDateTime || val.typeId() == QMetaType::QDate) {
            const qint32 days = qint32(val.toDate().toJulianDay() - kJulianDayOfEpoch);
            put(SQL_TYPE_DATE, &days, 4);
            return;
        }
        break;
    case SQL_TYPE_TIME:
        if (val.typeId() == QMetaType::QTime) {
            const quint32 t = quint32(val.toTime().msecsSinceStartOfDay()) * 10u;
            put(SQL_TYPE_TIME, &t, 4);
            return;
        }
        break;
    case SQL_BOOLEAN:
        if (val.typeId() == QMetaType::Bool) {
            const char b = val.toBool() ? 1 : 0;
            put(SQL_BOOLEAN, &b, 1);
            return;
        }
        break;
    case SQL_BLOB: {
        // A QByteArray is stored as is, anything else as text in the database's encoding. The BLOB
        // is written first, in the statement's transaction, and its id is what gets bound.
        const QByteArray bytes = val.typeId() == QMetaType::QByteArray ? val.toByteArray() : db.encode(val.toString());
        const ISC_QUAD id = p.createBlob(bytes);
        put(SQL_BLOB, &id, sizeof id);
        return;
    }
    default:
        break;
    }
    // This is the fallback for every other pairing, such as a string for an INTEGER column: the
    // server converts the text and reports what it cannot. Texts over 32765 bytes raise an Error
    // instead.
    const QByteArray bytes = val.typeId() == QMetaType::QByteArray ? val.toByteArray() : db.encode(textOf(val));
    if (bytes.size() > 32765)
        throw Error(QStringLiteral("Parameter value too long (%1 bytes)").arg(bytes.size()));
    put(SQL_TEXT, bytes.constData(), size_t(bytes.size()));
}

// The server's count of parameter markers against the names our parser
// found in the same text.
void checkParamCount(qsizetype described, qsizetype named)
{
    if (described != named)
        throw Error(QStringLiteral("The statement takes %1 parameters, %2 given by name").arg(described).arg(named));
}

} // namespace

Statement::Statement(Database *db) : m_db(db), m_rows(std::make_shared<RowSet>()) {}

Statement::~Statement()
{
    close();
}

void Statement::setSql(const QString &text)
{
    // Split at LF only: a CR stays where it was, so a constant holding CR LF
    // reaches the server as typed and text() gives the same string back.
    m_sql = text.split(QLatin1Char('\n'));
}

QStringList Statement::paramNames() const
{
    // Empty when parameter parsing is off. Otherwise each name appears once, in order of first use
    // and spelled as first written: ":id, :ID, :name" gives id and name.
    if (!m_paramCheck)
        return {};
    QStringList out;
    for (const QString &n : parseSqlParams(text()).paramNames) {
        bool seen = false;
        for (const QString &o : out)
            seen = seen || o.compare(n, Qt::CaseInsensitive) == 0;
        if (!seen)
            out << n;
    }
    return out;
}

void Statement::setParam(const QString &name, const QVariant &value)
{
    // Names match case-insensitively, so setting ID after id replaces the value and keeps the
    // first spelling.
    for (auto &p : m_values) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_values.append({name, value});
}

QVariant Statement::param(const QString &name) const
{
    for (const auto &p : m_values)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return QVariant();
}

bool Statement::hasParamValue(const QString &name) const
{
    for (const auto &p : m_values)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Statement::open()
{
    run(true);
}

void Statement::execute()
{
    run(false);
}

qsizetype Statement::openEach(const std::function<void(const RowSet &rows)> &each)
{
    // The rows were already handed to each, so close then empties the row set; the returned count
    // is the total fetched.
    const qsizetype n = run(true, &each);
    close();
    return n;
}

bool Statement::prepareIsQuery()
{
    if (!m_db || !m_db->isConnected())
        throw Error(Database::notConnectedText(m_db));
    // Only prepares and never executes, so the statement's rows and open state stay as they were.
    // A procedure with outputs reports false here, though run takes it as returning rows.
    const QString serverText = m_paramCheck ? parseSqlParams(text()).serverText : text();
    if (serverText.trimmed().isEmpty())
        throw Error(QStringLiteral("There is no SQL statement to run"));
    Database::Work work(*m_db);
    StatementLog::record(m_db->name(), serverText);
    Prepared p(*m_db, work.transaction(), m_db->encode(serverText));
    const bool cursor = p.type() == isc_info_sql_stmt_select || p.type() == isc_info_sql_stmt_select_for_upd;
    work.finish();
    return cursor;
}

void Statement::close()
{
    // This pairs with statementOpened in run: only a statement that published rows reports its
    // closing, and only once.
    if (m_open)
        Database::statementClosed();
    m_open = false;
    m_rows = std::make_shared<RowSet>();
}

qsizetype Statement::run(bool mustReturnRows, const std::function<void(const RowSet &rows)> *each)
{
    // Closing first means a failure anywhere below leaves the statement with no rows and not open.
    close();
    if (!m_db || !m_db->isConnected())
        throw Error(Database::notConnectedText(m_db));
    QString serverText;
    QStringList names;
    if (m_paramCheck) {
        ParsedSql parsed = parseSqlParams(text());
        serverText = parsed.serverText;
        names = parsed.paramNames;
    } else {
        serverText = text();
    }
    // Every name must have a value before the server is contacted. A name repeats once per marker
    // and is checked each time.
    for (const QString &n : names)
        if (!hasParamValue(n))
            throw Error(QStringLiteral("No value for parameter '%1'").arg(n));

    Database::Work work(*m_db);
    // Logged before preparing, so text the server refuses is still recorded.
    StatementLog::record(m_db->name(), serverText);
    Prepared p(*m_db, work.transaction(), m_db->encode(serverText));
    if (mustReturnRows && !p.returnsRows())
        throw Error(QStringLiteral("The statement returns no rows"));
    // Markers are bound by position: the i-th marker takes the value of the i-th parsed name,
    // which the count check guarantees exists. With parsing off there are no names, so any marker
    // fails this check.
    checkParamCount(p.in()->sqld, names.size());
    Buffers buffers;
    for (int i = 0; i < p.in()->sqld; ++i)
        bind(p.in()->sqlvar[i], param(names[i]), p, *m_db, buffers);

    RowSetPtr rows;
    if (p.returnsRows())
        rows = p.describeRows(m_db->latin1());
    p.execute();
    qsizetype handed = -1;
    // A procedure's one output row is already in the output descriptor, so it is stored without
    // fetching. Otherwise the rows go out in batches when a callback was given, or are all
    // fetched.
    if (p.type() == isc_info_sql_stmt_exec_procedure && rows)
        p.storeRow(*rows);
    else if (rows && each)
        handed = p.fetchEach(*rows, *each);
    else if (rows)
        p.fetchAll(*rows);
    const int type = p.type();
    // The count is -1 for any other kind of statement.
    m_affected = (type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update
                  || type == isc_info_sql_stmt_delete)
                     ? p.affectedRows()
                     : -1;
    work.finish();
    // Rows become visible only after the work has finished. A statement that returns no rows keeps
    // the empty row set left by close.
    if (rows) {
        m_rows = rows;
        m_open = true;
        Database::statementOpened();
    }
    return handed;
}

struct PreparedStatement::Handle {
    Handle(Database &database, unsigned int *tr, const QByteArray &text) : db(database), prepared(database, tr, text)
    {
        const XSQLDA *in = prepared.in();
        // The described slots are copied because bind overwrites type, length, scale and data. An
        // INTEGER parameter bound once from the text "5" becomes SQL_TEXT of length 1, and the
        // next run must see INTEGER again to send 7 in binary.
        described.assign(in->sqlvar, in->sqlvar + in->sqld);
    }
    Database &db;
    Prepared prepared;
    // The parameters as the server described them: each run binds its
    // values from these, whatever the run before made of them.
    std::vector<XSQLVAR> described;
};

namespace {

void checkTransaction(Database &db)
{
    if (!db.isConnected())
        throw Error(Database::notConnectedText(&db));
    // Refused unless connected and inside an open transaction; this is checked when preparing and
    // again before every execute.
    if (!db.inTransaction())
        throw Error(QStringLiteral("A prepared statement runs only in an open transaction"));
}

} // namespace

PreparedStatement::PreparedStatement(Database &db, const QStringList &lines)
{
    checkTransaction(db);
    // Parameters are always parsed here. The count check compares markers to names, one name per
    // marker, so a name used twice needs two values.
    ParsedSql parsed = parseSqlParams(lines.join(QLatin1Char('\n')));
    Database::Work work(db);
    StatementLog::record(db.name(), parsed.serverText);
    m_handle = std::make_unique<Handle>(db, work.transaction(), db.encode(parsed.serverText));
    checkParamCount(qsizetype(m_handle->described.size()), parsed.paramNames.size());
    m_names = parsed.paramNames;
}

PreparedStatement::~PreparedStatement() = default;

void PreparedStatement::execute(const QVector<QVariant> &values)
{
    Handle &h = *m_handle;
    checkTransaction(h.db);
    // values are positional, one per marker in text order.
    if (values.size() != m_names.size())
        throw Error(QStringLiteral("The statement takes %1 parameters, %2 given").arg(m_names.size()).arg(values.size()));
    XSQLDA *in = h.prepared.in();
    // The bound values live in these buffers until execute has returned.
    Buffers buffers;
    for (int i = 0; i < in->sqld; ++i) {
        in->sqlvar[i] = h.described[size_t(i)];
        bind(in->sqlvar[i], values[i], h.prepared, h.db, buffers);
    }
    h.prepared.execute();
}

} // namespace engine
