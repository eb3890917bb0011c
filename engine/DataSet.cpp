/*
 * Implements a data set: a cursor over a shared set of fetched rows, with fields built from the
 * row columns plus calculated fields, a filtered view, edits held in a buffer, and detail data
 * sets that follow a master's current row. Rows are addressed by a source index, which is the
 * position in m_rows for fetched rows, or a number past them handed out to inserted rows; m_live
 * lists the sources that exist and m_order the ones shown, each left as an implicit identity until
 * an insert, delete or filter needs it spelled out. Values are read through sourceValue and its
 * siblings, which look at calculated values, then the edit buffer, then rows written back by post
 * (m_written), then the fetched rows. Changes to rows or cursor reach views through the notify*
 * methods, which hold signals back while controls are disabled and emit them once in
 * enableControls. Writes go through writeInsert, writeUpdate and writeDelete, whose definitions
 * here raise a read-only error.
 */
#include "engine/DataSet.h"

#include "engine/Database.h"
#include "engine/Error.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace engine {

namespace {

// Bytes per character of a character set number, used to turn a column's byte length into
// characters; 3 and 4 are as labelled, and any other set counts one byte per character.
int bytesPerChar(short charset)
{
    switch (charset) {
    case 3: // UNICODE_FSS
        return 3;
    case 4: // UTF8
        return 4;
    default:
        return 1;
    }
}

// Length in characters of a text column: a VarChar of byte length 40 in set 4 gives 40 / 4 = 10.
// Non-text types give 0, which defaultWidth reads as having no size.
int textSize(const Column &c)
{
    switch (c.type) {
    case FieldType::Char:
    case FieldType::VarChar:
        return c.length / bytesPerChar(c.subType);
    default:
        return 0;
    }
}

// Display width in characters when no setting overrides it. A scaled SmallInt gets 8 instead of 6
// and a scaled Integer 12 instead of 11; a text column with size 0 falls back to 10.
int defaultWidth(FieldType type, int size, short scale)
{
    switch (type) {
    case FieldType::Char:
    case FieldType::VarChar:
        return size > 0 ? size : 10;
    case FieldType::SmallInt:
        return scale ? 8 : 6;
    case FieldType::Integer:
        return scale ? 12 : 11;
    case FieldType::BigInt:
    case FieldType::Float:
    case FieldType::Double:
        return 20;
    case FieldType::Date:
        return 10;
    case FieldType::Time:
        return 8;
    case FieldType::Timestamp:
        return 19;
    case FieldType::Boolean:
        return 5;
    default:
        return 10;
    }
}

// Drops trailing spaces only, not tabs: "ab  " gives "ab". The view points into s, so s must
// outlive it; in locateMatch both texts are locals that outlive the comparison.
QStringView chopBlanks(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return QStringView(s).left(n);
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

// One value of locate: exact, without case or a prefix; texts ignore
// trailing blanks the way the server compares them.
bool locateMatch(const QVariant &have, const QVariant &want, LocateOptions options)
{
    // A null wanted value matches only a null field; a null field never matches a non-null wanted
    // value.
    if (want.isNull())
        return have.isNull();
    if (have.isNull())
        return false;
    const bool partial = options.testFlag(LocateOption::PartialKey);
    // Text comparison is used when a prefix is asked for or either side is text, with both sides
    // turned to text first; so a partial "Sm" matches "Smith  " and a number can be prefix-matched
    // by its digits.
    if (partial || isText(have) || isText(want)) {
        const Qt::CaseSensitivity cs = options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive
                                                                                       : Qt::CaseSensitive;
        const QString a = valueText(have);
        const QString b = valueText(want);
        if (partial)
            return chopBlanks(a).startsWith(chopBlanks(b), cs);
        return chopBlanks(a).compare(chopBlanks(b), cs) == 0;
    }
    // Any other pair is compared with the same ordering the filter expression uses.
    return FilterExpression::compare(have, want) == 0;
}

} // namespace

// ---------------------------------------------------------------- Field

const FieldDef &Field::def() const
{
    // A Field is a data set and a field index; every accessor forwards to the data set, so it
    // reads whatever row is current at the time of the call.
    return m_ds->fieldDef(m_index);
}

QVariant Field::value() const
{
    return m_ds->value(m_index);
}

QString Field::text() const
{
    return m_ds->text(m_index);
}

QString Field::asString() const
{
    const QVariant v = value();
    // A byte array (a Blob, or a value loaded from a file and not yet written) becomes text one
    // Latin-1 character per byte, so no byte is lost or rejected.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray());
    return valueText(v);
}

int Field::asInteger() const
{
    return value().toInt();
}

double Field::asFloat() const
{
    return value().toDouble();
}

bool Field::asBoolean() const
{
    return value().toBool();
}

bool Field::isNull() const
{
    return m_ds->isNull(m_index);
}

QByteArray Field::asBytes() const
{
    return m_ds->bytes(m_index);
}

void Field::setValue(const QVariant &value) const
{
    m_ds->setValue(m_index, value);
}

// Reads the whole file and assigns the bytes through setValue, so the data set must already be in
// edit or insert mode or this raises after the read.
void Field::loadFromFile(const QString &path) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read file %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got, so the error state is checked afterwards to tell a complete
    // read from a cut-off one.
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read file %1: %2").arg(path, f.errorString()));
    setValue(bytes);
}

void Field::saveToFile(const QString &path) const
{
    // The bytes come from sourceBytes: stored BLOB bytes as they are, other values as text in the
    // database's encoding.
    const QByteArray bytes = asBytes();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw Error(QStringLiteral("Cannot write file %1: %2").arg(path, f.errorString()));
}

// ---------------------------------------------------------------- CalcRecord

int CalcRecord::indexOf(const QString &field) const
{
    // Raises for a name the data set does not know, so a handler's typo surfaces instead of
    // reading null.
    const int i = m_ds.fieldIndex(field);
    if (i < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(field));
    return i;
}

QVariant CalcRecord::value(const QString &field) const
{
    const int i = indexOf(field);
    // m_calcSlot maps a field index to its position among the calculated values, or -1 for a table
    // column. A calculated field read during the handler returns what the handler has set so far,
    // null until then, since the vector starts with null values.
    const int slot = m_ds.m_calcSlot[i];
    if (slot >= 0)
        return m_calc[slot];
    return m_ds.sourceValue(m_source, i);
}

QString CalcRecord::asString(const QString &field) const
{
    return valueText(value(field));
}

int CalcRecord::asInteger(const QString &field) const
{
    return value(field).toInt();
}

bool CalcRecord::isNull(const QString &field) const
{
    return value(field).isNull();
}

bool CalcRecord::hasField(const QString &field) const
{
    return m_ds.fieldIndex(field) >= 0;
}

void CalcRecord::setValue(const QString &calculatedField, const QVariant &value)
{
    const int i = indexOf(calculatedField);
    const int slot = m_ds.m_calcSlot[i];
    // Only calculated fields can be set from a calc handler; table columns are read-only here.
    if (slot < 0)
        throw Error(QStringLiteral("Field '%1' is not a calculated field").arg(calculatedField));
    m_calc[slot] = value;
}

// ---------------------------------------------------------------- DataSet

DataSet::DataSet(QObject *parent) : QObject(parent), m_rows(std::make_shared<RowSet>()) {}

// Unlinks this data set from its master's detail list and clears each detail's master pointer, so
// neither side is left pointing at a destroyed object.
DataSet::~DataSet()
{
    if (m_master)
        m_master->m_details.removeAll(QPointer<DataSet>(this));
    for (const QPointer<DataSet> &d : m_details)
        if (d)
            d->m_master = nullptr;
}

void DataSet::checkActive() const
{
    if (!isActive())
        throw Error(QStringLiteral("Cannot perform this operation on a closed data set"));
}

void DataSet::checkInactive(const char *what) const
{
    if (isActive())
        throw Error(QStringLiteral("Cannot change %1 of an open data set").arg(QLatin1String(what)));
}

// ---- opening

void DataSet::open()
{
    // Opening an open data set does nothing. After the rows are installed the cursor sits on the
    // first row with bof set; eof is set only for an empty result.
    if (isActive())
        return;
    installRows(fetchRows());
    const int n = rowTotal();
    m_cur = n ? 0 : -1;
    m_bof = true;
    m_eof = n == 0;
    setState(DataSetState::Browse);
    // The reset goes out before currentChanged so views rebuild before they hear of the current
    // row and before details reload from it.
    notifyReset();
    currentChanged();
    emit afterOpen();
}

void DataSet::installRows(RowSetPtr rows)
{
    // previous keeps the old row set alive until this function returns.
    RowSetPtr previous = m_rows;
    m_rows = rows ? std::move(rows) : std::make_shared<RowSet>();
    // Everything keyed by source index belongs to the old rows and is dropped, since the same
    // numbers now name different rows.
    m_written.clear();
    m_calcCache.clear();
    m_editCalcValid = false;
    // Inserted rows get sources from the fetched row count upwards, so they never collide with
    // fetched rows.
    m_nextSource = m_rows->rowCount();
    m_liveIdentity = true;
    m_live.clear();
    // Fields must exist before the filter is applied, because the filter binds its names through
    // fieldIndex.
    buildFields();
    try {
        applyFilter();
    } catch (...) {
        // A filter naming a field the new rows lack: nothing is shown.
        m_rows = std::make_shared<RowSet>();
        m_nextSource = 0;
        m_identity = true;
        m_order.clear();
        m_cur = -1;
        m_bof = m_eof = true;
        releaseRows();
        notifyReset();
        throw;
    }
    // The master's link values these rows were fetched for; masterRowChanged compares against them
    // to skip a reload when a master field edit leaves them as they were.
    m_lastLink = linkValues();
}

void DataSet::close()
{
    if (!isActive())
        return;
    // A pending edit is dropped without posting, and without the row-removal signals cancel would
    // send for an insert.
    endEdit();
    m_rows = std::make_shared<RowSet>();
    m_written.clear();
    m_calcCache.clear();
    m_liveIdentity = m_identity = true;
    m_live.clear();
    m_order.clear();
    m_nextSource = 0;
    releaseRows();
    m_cur = -1;
    m_bof = m_eof = true;
    setState(DataSetState::Inactive);
    notifyReset();
    emit afterClose();
    // Details are told last, when this master is inactive, so masterHasRow is false for them and
    // they empty their rows.
    notifyDetails(false);
}

void DataSet::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

void DataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    // The bookmark is taken before the rows are replaced, so the same row can be found again by
    // its key values.
    const Bookmark mark = bookmark();
    const int old = m_cur;
    ControlsFrozen frozen(*this);
    installRows(fetchRows());
    notifyReset();
    if (gotoBookmark(mark)) {
        currentChanged();
    } else {
        const int n = recordCount();
        // When the row is gone the cursor keeps its number, clamped: old row 7 with 5 rows left
        // gives row 4. force makes currentChanged fire even when the number is unchanged, as the
        // row under it may differ.
        setCurrent(n == 0 ? -1 : qBound(0, old, n - 1), n == 0 || old <= 0, n == 0, true);
    }
}

// Detail data sets follow their master without leaving browse state.
void DataSet::reload()
{
    // A pending edit is posted or cancelled first, since the rows it refers to are about to be
    // replaced.
    checkBrowseMode();
    ControlsFrozen frozen(*this);
    try {
        installRows(fetchRows());
    } catch (...) {
        // Rows of the master's previous row would be wrong rows now.
        emptyRows();
        throw;
    }
    const int n = recordCount();
    // Unlike refresh, the cursor goes to the first row: the rows belong to a different master row,
    // so no old position applies.
    m_cur = n ? 0 : -1;
    m_bof = true;
    m_eof = n == 0;
    notifyReset();
    currentChanged();
}

// No rows, the fields kept: a detail whose master has no current row. No
// statement runs, so a master closed with its connection closes cleanly.
void DataSet::emptyRows()
{
    checkBrowseMode();
    ControlsFrozen frozen(*this);
    // The columns are kept so the fields, and any grid built on them, stay as they were.
    m_rows = std::make_shared<RowSet>(m_rows->columns(), RowSet::TextEncoding::Utf8);
    m_written.clear();
    m_calcCache.clear();
    m_nextSource = 0;
    m_liveIdentity = m_identity = true;
    m_live.clear();
    m_order.clear();
    // Recorded so that a later master field edit restoring these link values does not trigger a
    // reload.
    m_lastLink = linkValues();
    m_cur = -1;
    m_bof = m_eof = true;
    notifyReset();
    currentChanged();
}

void DataSet::setState(DataSetState state)
{
    // stateChanged is emitted only on an actual change.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

// ---- fields

void DataSet::buildFields()
{
    // Table columns come first, then calculated fields in the order they were added.
    QVector<FieldDef> fields;
    const QVector<Column> &cols = m_rows->columns();
    for (int i = 0; i < cols.size(); ++i) {
        const Column &c = cols[i];
        FieldDef d;
        d.name = c.name;
        d.type = c.type;
        d.size = textSize(c);
        d.displayWidth = defaultWidth(c.type, d.size, c.scale);
        d.column = i;
        fields << d;
    }
    for (const CalcField &c : m_calcFields) {
        FieldDef d;
        d.name = c.name;
        d.type = c.type;
        d.size = c.size;
        d.displayWidth = defaultWidth(c.type, c.size, 0);
        d.calculated = true;
        fields << d;
    }
    // Names in m_fieldOrder move their fields to the front in that order; unknown names are
    // skipped and the rest keep their places. Columns A, B, C with order "c", "x" give C, A, B.
    if (!m_fieldOrder.isEmpty()) {
        QVector<FieldDef> ordered;
        for (const QString &name : m_fieldOrder) {
            for (int i = 0; i < fields.size(); ++i) {
                if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                    ordered << fields.takeAt(i);
                    break;
                }
            }
        }
        fields = ordered + fields;
    }
    m_fields = fields;
    // -1 marks a table column; a calculated field gets its index in m_calcFields and in every
    // calculated value vector.
    m_calcSlot.fill(-1, m_fields.size());
    m_fieldIndex.clear();
    for (int i = 0; i < m_fields.size(); ++i) {
        // Two columns with one label (a self-join): the first answers to it.
        const QString key = m_fields[i].name.toUpper();
        if (!m_fieldIndex.contains(key))
            m_fieldIndex.insert(key, i);
        if (m_fields[i].calculated) {
            for (int k = 0; k < m_calcFields.size(); ++k)
                if (m_calcFields[k].name.compare(m_fields[i].name, Qt::CaseInsensitive) == 0)
                    m_calcSlot[i] = k;
        }
    }
    // A select list may label a column differently from its own name.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].calculated)
            continue;
        // A column's own name is added only where no label took it, so labels win. For "SELECT
        // NAME AS N", the field N is also found by NAME unless another field is labelled NAME.
        const QString own = cols[m_fields[i].column].fieldName.toUpper();
        if (!own.isEmpty() && !m_fieldIndex.contains(own))
            m_fieldIndex.insert(own, i);
    }
    // Settings are kept by upper-case name across opens, so they are applied again each time the
    // fields are rebuilt.
    applySettings();
}

void DataSet::applySettings()
{
    for (FieldDef &d : m_fields) {
        // Every field starts from its name, so a setting that no longer matches leaves no stale
        // label behind.
        d.displayLabel = d.name;
        const auto it = m_settings.constFind(d.name.toUpper());
        if (it == m_settings.cend())
            continue;
        if (!it->label.isNull())
            d.displayLabel = it->label;
        // -1 in width or visible means not set; the format is always copied, unset or not.
        if (it->width >= 0)
            d.displayWidth = it->width;
        if (it->visible >= 0)
            d.visible = it->visible == 1;
        d.displayFormat = it->format;
    }
}

int DataSet::fieldIndex(const QString &name) const
{
    // Lookups ignore case and surrounding blanks; -1 for an unknown name.
    return m_fieldIndex.value(name.trimmed().toUpper(), -1);
}

Field DataSet::fieldByName(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, i);
}

Field DataSet::field(int index)
{
    if (index < 0 || index >= m_fields.size())
        throw Error(QStringLiteral("Field index %1 out of range").arg(index));
    return Field(this, index);
}

void DataSet::setDisplayLabel(const QString &field, const QString &label)
{
    // A setting may name a field not yet present; it takes effect when fields with that name are
    // built.
    m_settings[field.toUpper()].label = label;
    applySettings();
    notifyReset();
}

void DataSet::setFieldVisible(const QString &field, bool visible)
{
    m_settings[field.toUpper()].visible = visible ? 1 : 0;
    applySettings();
    notifyReset();
}

void DataSet::setDisplayWidth(const QString &field, int characters)
{
    m_settings[field.toUpper()].width = characters;
    applySettings();
    notifyReset();
}

void DataSet::setDisplayFormat(const QString &field, const QString &format)
{
    m_settings[field.toUpper()].format = numberFormat(format);
    applySettings();
    notifyReset();
}

void DataSet::setFieldOrder(const QStringList &fields)
{
    // The order is used at the next buildFields, so it can only be changed while closed.
    checkInactive("the field order");
    m_fieldOrder = fields;
}

void DataSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    checkInactive("the fields");
    // Only other calculated fields are checked for a name clash, ignoring case.
    for (const CalcField &c : m_calcFields)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            throw Error(QStringLiteral("Duplicate field name '%1'").arg(name));
    m_calcFields.append({name, type, size});
}

void DataSet::setCalcFieldsHandler(CalcHandler handler)
{
    m_calcHandler = std::move(handler);
    // Cached calculated values came from the old handler and are dropped; a reset is sent only
    // when there are calculated fields to repaint.
    m_calcCache.clear();
    m_editCalcValid = false;
    if (isActive() && !m_calcFields.isEmpty())
        notifyReset();
}

// ---- values

bool DataSet::isEditing(qsizetype source) const
{
    // Only the row under edit or insert reads from the buffer; every other row reads stored
    // values.
    return (m_state == DataSetState::Edit || m_state == DataSetState::Insert) && source == m_editSource;
}

DataSet::RowRef DataSet::rowRef(qsizetype source) const
{
    // A row written by post takes precedence over the fetched row of the same source. Its HeldRow
    // names its own row set, row and firstColumn offset added to column indexes.
    if (!m_written.isEmpty()) {
        const auto it = m_written.constFind(source);
        if (it != m_written.cend())
            return {it->rows.get(), it->row, it->firstColumn};
    }
    if (source >= 0 && source < m_rows->rowCount())
        return {m_rows.get(), source, 0};
    // A source with no written row and past the fetched rows (an insert not yet posted) gives an
    // empty reference, read as null.
    return {};
}

const QVector<QVariant> &DataSet::calcValues(qsizetype source) const
{
    auto compute = [&](QVector<QVariant> &out) {
        out = QVector<QVariant>(m_calcFields.size());
        if (m_calcHandler) {
            CalcRecord rec(*this, source, out);
            m_calcHandler(rec);
        }
    };
    // The edited row has its own values, recomputed after each setValue clears m_editCalcValid;
    // other rows are cached per source until post, remove or new rows drop them.
    if (isEditing(source)) {
        if (!m_editCalcValid) {
            compute(m_editCalc);
            m_editCalcValid = true;
        }
        return m_editCalc;
    }
    const auto it = m_calcCache.constFind(source);
    if (it != m_calcCache.cend())
        return *it;
    QVector<QVariant> values;
    compute(values);
    // The returned reference points into the cache; callers use it at once, before anything can
    // change the cache.
    return *m_calcCache.insert(source, values);
}

QVariant DataSet::decodeBuffer(int field, const QVariant &raw) const
{
    // A text BLOB loaded from a file is held as its bytes until written.
    if (m_fields[field].type == FieldType::TextBlob && raw.typeId() == QMetaType::QByteArray) {
        const Database *db = database();
        const QByteArray b = raw.toByteArray();
        // With no database the bytes are read as UTF-8; a Latin-1 database gets Latin-1.
        return db && db->latin1() ? QString::fromLatin1(b) : QString::fromUtf8(b);
    }
    return raw;
}

QVariant DataSet::sourceValue(qsizetype source, int field) const
{
    const FieldDef &d = m_fields[field];
    // Order of lookup: calculated value, then edit buffer, then written or fetched row.
    if (d.calculated)
        return calcValues(source)[m_calcSlot[field]];
    if (isEditing(source))
        return decodeBuffer(field, m_buffer[d.column]);
    const RowRef r = rowRef(source);
    if (!r.rows)
        return QVariant();
    return r.rows->value(r.row, d.column + r.firstColumn);
}

QString DataSet::sourceText(qsizetype source, int field) const
{
    const FieldDef &d = m_fields[field];
    // A number format applies to calculated fields as well as columns, and wins over every other
    // source.
    if (d.displayFormat.isSet())
        return formattedText(sourceValue(source, field), d.displayFormat);
    if (d.calculated)
        return valueText(calcValues(source)[m_calcSlot[field]]);
    // The buffer's value is turned to text with the column's scale, so it reads like the stored
    // value beside it.
    if (isEditing(source))
        return valueText(decodeBuffer(field, m_buffer[d.column]), fieldScale(field));
    const RowRef r = rowRef(source);
    if (!r.rows)
        return QString();
    return r.rows->text(r.row, d.column + r.firstColumn);
}

QByteArray DataSet::sourceBytes(qsizetype source, int field) const
{
    const FieldDef &d = m_fields[field];
    QVariant v;
    if (d.calculated) {
        v = calcValues(source)[m_calcSlot[field]];
    } else if (isEditing(source)) {
        v = m_buffer[d.column];
    } else {
        const RowRef r = rowRef(source);
        if (!r.rows)
            return QByteArray();
        const int col = d.column + r.firstColumn;
        const Column &c = r.rows->column(col);
        // BLOB columns hand back their stored bytes, so saving one to a file writes exactly what
        // the server holds.
        if (c.type == FieldType::TextBlob || c.type == FieldType::Blob) {
            // The stored bytes themselves, not a decoding of them.
            const QByteArray *b = r.rows->blobValue(r.row, col);
            return b ? *b : QByteArray();
        }
        v = r.rows->value(r.row, col);
    }
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    const QString s = v.typeId() == QMetaType::QString ? v.toString() : valueText(v);
    const Database *db = database();
    // Other values become text in the database's encoding, UTF-8 when there is no database.
    return db && db->latin1() ? s.toLatin1() : s.toUtf8();
}

// All stored columns of a row in column order, ignoring the edit buffer: the starting buffer for
// edit, and the old values handed to writeUpdate and writeDelete. An unknown source gives nulls.
QVector<QVariant> DataSet::sourceColumns(qsizetype source) const
{
    const int n = m_rows->columnCount();
    QVector<QVariant> out(n);
    const RowRef r = rowRef(source);
    if (!r.rows)
        return out;
    for (int i = 0; i < n; ++i)
        out[i] = r.rows->value(r.row, i + r.firstColumn);
    return out;
}

QVariant DataSet::value(int field) const
{
    // No current row or a bad index gives null rather than raising, so views can ask freely.
    if (m_cur < 0 || field < 0 || field >= m_fields.size())
        return QVariant();
    return sourceValue(sourceOf(m_cur), field);
}

QString DataSet::text(int field) const
{
    if (m_cur < 0 || field < 0 || field >= m_fields.size())
        return QString();
    return sourceText(sourceOf(m_cur), field);
}

bool DataSet::isNull(int field) const
{
    return value(field).isNull();
}

QByteArray DataSet::bytes(int field) const
{
    if (m_cur < 0 || field < 0 || field >= m_fields.size())
        return QByteArray();
    return sourceBytes(sourceOf(m_cur), field);
}

QVariant DataSet::valueAt(int recNo, int field) const
{
    // Addressed by record number in the shown order, not by source.
    if (recNo < 0 || recNo >= recordCount() || field < 0 || field >= m_fields.size())
        return QVariant();
    return sourceValue(sourceOf(recNo), field);
}

QString DataSet::textAt(int recNo, int field) const
{
    if (recNo < 0 || recNo >= recordCount() || field < 0 || field >= m_fields.size())
        return QString();
    return sourceText(sourceOf(recNo), field);
}

QVariant DataSet::displayAt(int recNo, int field) const
{
    if (recNo < 0 || field < 0 || field >= m_fields.size() || !isActive())
        return textVariant(QString());
    // A grid asks this for every cell it paints, so the common case, a
    // fetched row as the server sent it, goes straight to the rows.
    const FieldDef &d = m_fields[field];
    // A field with a number format shows the formatted text, not the value.
    const bool plain = !d.calculated && !d.displayFormat.isSet();
    // When nothing is filtered, inserted, deleted or written and no edit is open, a record number
    // is the fetched row's own index, so the value is read straight from the rows.
    if (m_identity && plain && m_written.isEmpty() && m_state == DataSetState::Browse) {
        // A record number past the fetched rows gives empty text instead of reaching into the
        // rows.
        if (recNo >= m_rows->rowCount())
            return textVariant(QString());
        return m_rows->display(recNo, d.column);
    }
    if (recNo >= rowTotal())
        return textVariant(QString());
    const qsizetype source = sourceOf(recNo);
    // A plain field of a row not under edit still goes to its rows' display value, written or
    // fetched; anything else is built from sourceText.
    if (plain && !isEditing(source)) {
        const RowRef r = rowRef(source);
        if (r.rows)
            return r.rows->display(r.row, d.column + r.firstColumn);
    }
    return textVariant(sourceText(source, field));
}

bool DataSet::isNullAt(int recNo, int field) const
{
    return valueAt(recNo, field).isNull();
}

// ---- navigation

void DataSet::setCurrent(int recNo, bool bof, bool eof, bool force)
{
    // force makes currentChanged fire even when the number is unchanged, for the cases where the
    // row behind it changed.
    const bool moved = recNo != m_cur;
    m_cur = recNo;
    m_bof = bof;
    m_eof = eof;
    if (moved || force)
        currentChanged();
}

void DataSet::checkBrowseMode()
{
    // Any assigned field posts the edit; otherwise it is cancelled, which removes an untouched
    // insert. A failing post raises and leaves the edit open.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (isModified())
            post();
        else
            cancel();
    }
}

void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    const int n = recordCount();
    setCurrent(n ? 0 : -1, true, n == 0);
}

void DataSet::next()
{
    checkActive();
    checkBrowseMode();
    const int n = recordCount();
    // At the last row next stays put and sets eof; bof is set only when there are no rows.
    if (m_cur + 1 < n)
        setCurrent(m_cur + 1, false, false);
    else
        setCurrent(m_cur, n == 0, true);
}

void DataSet::prior()
{
    checkActive();
    checkBrowseMode();
    const int n = recordCount();
    // At the first row prior stays put and sets bof.
    if (m_cur > 0)
        setCurrent(m_cur - 1, false, false);
    else
        setCurrent(m_cur, true, n == 0);
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    const int n = recordCount();
    // With no rows this sets the cursor to -1 with both bof and eof.
    setCurrent(n - 1, n == 0, true);
}

bool DataSet::moveTo(int recNo)
{
    checkActive();
    if (recNo < 0 || recNo >= recordCount())
        return false;
    if (recNo == m_cur)
        return true;
    checkBrowseMode();
    // The count is read again because checkBrowseMode may have cancelled an insert and removed its
    // row.
    if (recNo >= recordCount()) // an untouched insert went away
        return false;
    setCurrent(recNo, false, false);
    return true;
}

// ---- filter

void DataSet::materializeOrder()
{
    // Spells out the implicit orders before they are changed: m_live becomes 0..n-1 over the
    // fetched rows and m_order a copy of it.
    if (m_liveIdentity) {
        m_live.resize(size_t(m_rows->rowCount()));
        std::iota(m_live.begin(), m_live.end(), qsizetype(0));
        m_liveIdentity = false;
    }
    if (m_identity) {
        m_order = m_live;
        m_identity = false;
    }
}

void DataSet::applyFilter()
{
    // A blank filter text counts as no filter. Without a filter m_order follows m_live, an empty
    // vector standing for the identity.
    const bool on = m_filtered && !m_filterText.trimmed().isEmpty();
    if (!on) {
        m_identity = m_liveIdentity;
        m_order = m_identity ? std::vector<qsizetype>() : m_live;
        return;
    }
    // Parsing or binding an unknown field name raises before m_order is touched.
    FilterExpression expr = FilterExpression::parse(m_filterText);
    expr.bind([this](const QString &name) { return fieldIndex(name); });
    std::vector<qsizetype> order;
    qsizetype source = 0;
    // The lambda reads source by reference, so each test sees the row the loop is on.
    auto valueOf = [&](int field) { return sourceValue(source, field); };
    const qsizetype n = m_liveIdentity ? m_rows->rowCount() : qsizetype(m_live.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Live sources are tested in live order, inserted rows included: live 0, 1, 2, 5 with rows
        // 1 and 5 matching gives order 1, 5.
        source = m_liveIdentity ? i : m_live[size_t(i)];
        if (expr.matches(valueOf))
            order.push_back(source);
    }
    m_order = std::move(order);
    m_identity = false;
}

void DataSet::setFilter(const QString &filter)
{
    if (filter == m_filterText)
        return;
    // When closed or with filtering off the text is only stored; it is parsed when it comes into
    // use.
    if (!isActive() || !m_filtered) {
        m_filterText = filter;
        return;
    }
    checkBrowseMode();
    const QString old = m_filterText;
    m_filterText = filter;
    const Bookmark mark = bookmark();
    try {
        applyFilter();
    } catch (...) {
        // On failure the old text is restored and applied again, so the view stays as it was
        // before the call.
        m_filterText = old;
        applyFilter();
        throw;
    }
    notifyReset();
    // The current row is kept where it still shows; otherwise the cursor goes to the first row.
    if (!gotoBookmark(mark))
        setCurrent(isEmpty() ? -1 : 0, true, isEmpty(), true);
}

void DataSet::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    // With an empty filter text switching filtering changes nothing shown, so only the flag is
    // stored.
    if (!isActive() || m_filterText.trimmed().isEmpty()) {
        m_filtered = filtered;
        return;
    }
    checkBrowseMode();
    m_filtered = filtered;
    const Bookmark mark = bookmark();
    try {
        applyFilter();
    } catch (...) {
        // A failed filter puts the flag back and restores the view before passing the error on.
        m_filtered = !filtered;
        applyFilter();
        throw;
    }
    notifyReset();
    if (!gotoBookmark(mark))
        setCurrent(isEmpty() ? -1 : 0, true, isEmpty(), true);
}

// ---- locate and bookmarks

bool DataSet::rowMatches(qsizetype source, const QVector<int> &fields, const QVariantList &values,
                         LocateOptions options) const
{
    // values[i] is the wanted value of fields[i]; every pair must match.
    for (int i = 0; i < fields.size(); ++i)
        if (!locateMatch(sourceValue(source, fields[i]), values[i], options))
            return false;
    return true;
}

bool DataSet::locate(const QString &fields, const QVariant &values, LocateOptions options)
{
    checkActive();
    // Field names are separated by ";"; empty pieces are skipped and fieldIndex trims each name.
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVector<int> index;
    for (const QString &n : names) {
        const int i = fieldIndex(n);
        if (i < 0)
            throw Error(QStringLiteral("Field '%1' not found").arg(n.trimmed()));
        index << i;
    }
    if (index.isEmpty())
        throw Error(QStringLiteral("Locate needs at least one field"));
    QVariantList wanted;
    // A single field may take a plain value; otherwise a list with one value per field is needed,
    // as for "NAME;CITY" with a list of two values.
    if (index.size() == 1 && values.typeId() != QMetaType::QVariantList)
        wanted << values;
    else
        wanted = values.toList();
    if (wanted.size() != index.size())
        throw Error(QStringLiteral("Locate got %1 values for %2 fields").arg(wanted.size()).arg(index.size()));
    // All checks come before this, so a malformed call raises without posting a pending edit.
    checkBrowseMode();
    const int n = recordCount();
    // The search runs from the first row in shown order; when nothing matches the cursor stays
    // where it was.
    for (int r = 0; r < n; ++r) {
        if (rowMatches(sourceOf(r), index, wanted, options)) {
            setCurrent(r, false, false);
            return true;
        }
    }
    return false;
}

QVector<int> DataSet::keyFields() const
{
    QVector<int> out;
    for (const QString &name : keyFieldNames()) {
        const int i = fieldIndex(name);
        // If any key name is unknown or calculated, the key is dropped and every table column is
        // used instead, as also when there are no key names.
        if (i < 0 || m_fields[i].calculated) {
            out.clear();
            break;
        }
        out << i;
    }
    if (out.isEmpty())
        for (int i = 0; i < m_fields.size(); ++i)
            if (!m_fields[i].calculated)
                out << i;
    return out;
}

Bookmark DataSet::bookmark() const
{
    Bookmark b;
    if (!isActive() || m_cur < 0)
        return b;
    const qsizetype source = sourceOf(m_cur);
    // A bookmark holds the key values and the record number of the current row; it is invalid when
    // closed or with no current row.
    for (int f : keyFields())
        b.m_values << sourceValue(source, f);
    b.m_recNo = m_cur;
    b.m_valid = true;
    return b;
}

bool DataSet::gotoBookmark(const Bookmark &bookmark)
{
    if (!bookmark.isValid() || !isActive())
        return false;
    const QVector<int> keys = keyFields();
    // A different key field count, as after the fields changed, means the bookmark cannot apply.
    if (keys.size() != bookmark.m_values.size())
        return false;
    checkBrowseMode();
    auto matchAt = [&](int r) {
        const qsizetype source = sourceOf(r);
        for (int i = 0; i < keys.size(); ++i)
            if (!(sourceValue(source, keys[i]) == bookmark.m_values[i]))
                return false;
        return true;
    };
    const int n = recordCount();
    int found = -1;
    // The stored record number is tried first, so an unchanged view finds the row without a scan;
    // otherwise rows are scanned from the start.
    if (bookmark.m_recNo >= 0 && bookmark.m_recNo < n && matchAt(bookmark.m_recNo))
        found = bookmark.m_recNo;
    for (int r = 0; found < 0 && r < n; ++r)
        if (matchAt(r))
            found = r;
    if (found < 0)
        return false;
    setCurrent(found, false, false);
    return true;
}

// ---- master-detail

void DataSet::setMasterSource(DataSet *master)
{
    if (m_master == master)
        return;
    // Walks the new master's chain to refuse a cycle: with A master of B, making B the master of A
    // finds A in B's chain and raises.
    for (DataSet *m = master; m; m = m->m_master)
        if (m == this)
            throw Error(QStringLiteral("A data set cannot be its own master"));
    if (m_master)
        m_master->m_details.removeAll(QPointer<DataSet>(this));
    m_master = master;
    if (master)
        master->m_details.append(QPointer<DataSet>(this));
    if (!isActive())
        return;
    // An open detail follows the new master at once: emptied when the master has no row, reloaded
    // otherwise.
    if (m_master && !masterHasRow())
        emptyRows();
    else
        reload();
}

bool DataSet::masterHasRow() const
{
    return m_master && m_master->isActive() && m_master->m_cur >= 0;
}

bool DataSet::masterHasField(const QString &field) const
{
    return m_master && m_master->fieldIndex(field) >= 0;
}

QVariant DataSet::masterValue(const QString &field) const
{
    if (!masterHasRow())
        return QVariant();
    // An unknown field gives index -1, which value turns into null.
    return m_master->value(m_master->fieldIndex(field));
}

QVariantList DataSet::linkValues() const
{
    QVariantList out;
    if (m_master)
        for (const QString &f : masterLinkFields())
            out << masterValue(f);
    return out;
}

void DataSet::masterRowChanged(bool fieldEdit)
{
    if (!isActive())
        return;
    // A field edit on the master reloads the details only when their link values changed; a move
    // to another master row always does.
    if (fieldEdit && linkValues() == m_lastLink)
        return;
    if (masterHasRow())
        reload();
    else
        emptyRows();
}

// ---- controls and signals

void DataSet::disableControls()
{
    // Disabling nests; only the matching outermost enableControls sends the held-back signals.
    ++m_disableCount;
}

void DataSet::enableControls()
{
    // An enable with nothing disabled is ignored, so the count never goes below zero.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    const bool reset = m_pendingReset, scroll = m_pendingScroll, data = m_pendingData, details = m_pendingDetails;
    // Flags are cleared before emitting, so a handler that disables and enables again starts from
    // a clean slate.
    m_pendingReset = m_pendingScroll = m_pendingData = m_pendingDetails = false;
    if (reset)
        emit rowsReset();
    if (scroll)
        emit scrolled();
    if (data)
        emit dataChanged();
    if (details)
        notifyDetails(false);
}

void DataSet::notifyReset()
{
    if (m_disableCount)
        m_pendingReset = true;
    else
        emit rowsReset();
}

void DataSet::notifyRow(int recNo)
{
    // A row signal held back becomes a full reset, since later changes may shift record numbers
    // before the signals are sent.
    if (m_disableCount)
        m_pendingReset = true;
    else
        emit rowUpdated(recNo);
}

void DataSet::notifyInserted(int recNo)
{
    if (m_disableCount)
        m_pendingReset = true;
    else
        emit rowInserted(recNo);
}

void DataSet::notifyRemoved(int recNo)
{
    if (m_disableCount)
        m_pendingReset = true;
    else
        emit rowRemoved(recNo);
}

void DataSet::notifyScroll()
{
    // Scrolling also means the current record's data changed, so both are held back or sent
    // together.
    if (m_disableCount) {
        m_pendingScroll = m_pendingData = true;
        return;
    }
    emit scrolled();
    emit dataChanged();
}

void DataSet::notifyRecord()
{
    if (m_disableCount)
        m_pendingData = true;
    else
        emit dataChanged();
}

void DataSet::notifyDetails(bool fieldEdit)
{
    if (m_details.isEmpty())
        return;
    if (m_disableCount) {
        m_pendingDetails = true;
        return;
    }
    // The list is copied because a detail's reaction can change it; a QPointer to a destroyed
    // detail is skipped.
    const QVector<QPointer<DataSet>> details = m_details;
    for (const QPointer<DataSet> &d : details)
        if (d)
            d->masterRowChanged(fieldEdit);
}

void DataSet::currentChanged()
{
    notifyScroll();
    notifyDetails(false);
}

// ---- editing

bool DataSet::isModified() const
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return false;
    // Modified means some field was assigned, even with the value it already had.
    return std::any_of(m_assigned.cbegin(), m_assigned.cend(), [](bool b) { return b; });
}

void DataSet::endEdit()
{
    // Only the buffer is dropped; state and row order are left for the caller to set.
    m_editSource = -1;
    m_buffer.clear();
    m_assigned.clear();
    m_editCalcValid = false;
}

void DataSet::edit()
{
    checkActive();
    // Editing while already editing or inserting does nothing.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (!canModify())
        throw Error(readOnlyReason());
    // An empty data set has no row to edit, so edit starts an insert instead.
    if (isEmpty()) {
        insert();
        return;
    }
    m_editSource = sourceOf(m_cur);
    // The buffer starts with the row's stored values and no field marked assigned.
    m_buffer = sourceColumns(m_editSource);
    m_assigned.fill(false, m_buffer.size());
    m_editCalcValid = false;
    setState(DataSetState::Edit);
}

void DataSet::insert()
{
    checkActive();
    if (!canModify())
        throw Error(readOnlyReason());
    // A pending edit is posted or cancelled before the new row appears.
    checkBrowseMode();
    materializeOrder();
    // The new row gets a source past every existing one and goes to the end of both live and shown
    // order, whatever the filter.
    const qsizetype source = m_nextSource++;
    m_live.push_back(source);
    m_order.push_back(source);
    // Where cancel returns to: cursor at row 3 of 10, insert at row 10, cancel goes back to row 3.
    m_returnTo = m_cur;
    m_editSource = source;
    m_buffer = QVector<QVariant>(m_rows->columnCount());
    m_assigned.fill(false, m_buffer.size());
    m_editCalcValid = false;
    const int r = int(m_order.size()) - 1;
    setState(DataSetState::Insert);
    // Views hear of the new row before the cursor moves onto it.
    notifyInserted(r);
    setCurrent(r, false, false, true);
    emit afterInsert();
}

void DataSet::setValue(int field, const QVariant &value)
{
    checkActive();
    if (field < 0 || field >= m_fields.size())
        throw Error(QStringLiteral("Field index %1 out of range").arg(field));
    const FieldDef &d = m_fields[field];
    if (d.calculated)
        throw Error(QStringLiteral("Field '%1' is calculated and cannot be modified").arg(d.name));
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw Error(QStringLiteral("Data set is not in edit or insert mode"));
    // The buffer is indexed by column, not by field, as field order may differ from column order.
    m_buffer[d.column] = value;
    m_assigned[d.column] = true;
    m_editCalcValid = false;
    notifyRow(m_cur);
    notifyRecord();
    // With fieldEdit set, details reload only when this edit changed their link values.
    notifyDetails(true);
}

void DataSet::post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const qsizetype source = m_editSource;
    // An edit with nothing assigned ends without a write; an insert is written even with nothing
    // assigned.
    if (m_state == DataSetState::Edit && !isModified()) {
        endEdit();
        setState(DataSetState::Browse);
        return;
    }
    // A failed write raises here and leaves the edit as it was.
    const HeldRow written = m_state == DataSetState::Insert
                                ? writeInsert(m_buffer, m_assigned)
                                : writeUpdate(sourceColumns(source), m_buffer, m_assigned);
    // From now on reads of this source see the written row; its cached calculated values are
    // dropped so they are recomputed.
    m_written.insert(source, written);
    m_calcCache.remove(source);
    endEdit();
    setState(DataSetState::Browse);
    notifyRow(m_cur);
    emit afterPost();
    notifyRecord();
    // Details follow only when the written row's link values changed.
    notifyDetails(true);
}

void DataSet::cancel()
{
    if (m_state == DataSetState::Insert) {
        const qsizetype source = m_editSource;
        const int r = m_cur;
        // A cancelled insert leaves no trace in either order; its source number is not reused, as
        // m_nextSource keeps counting.
        m_live.erase(std::find(m_live.begin(), m_live.end(), source));
        m_order.erase(std::find(m_order.begin(), m_order.end(), source));
        endEdit();
        setState(DataSetState::Browse);
        notifyRemoved(r);
        const int n = recordCount();
        // The cursor returns to the row current before the insert, clamped to the rows left.
        setCurrent(n == 0 ? -1 : qBound(0, m_returnTo, n - 1), n == 0, n == 0, true);
    } else if (m_state == DataSetState::Edit) {
        endEdit();
        setState(DataSetState::Browse);
        // A cancelled edit makes views and details read the stored values again.
        notifyRow(m_cur);
        notifyRecord();
        notifyDetails(true);
    }
}

void DataSet::remove()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        // Deleting an insert just cancels it, as it was never written.
        cancel();
        return;
    }
    // A pending edit is dropped first, so the stored row, not the edited values, is handed to
    // writeDelete.
    if (m_state == DataSetState::Edit)
        cancel();
    if (m_cur < 0)
        throw Error(QStringLiteral("Cannot delete from an empty data set"));
    if (!canModify())
        throw Error(readOnlyReason());
    const qsizetype source = sourceOf(m_cur);
    // The delete is written first; if it raises, the rows and cursor stay as they were.
    writeDelete(sourceColumns(source));
    materializeOrder();
    m_live.erase(std::find(m_live.begin(), m_live.end(), source));
    m_order.erase(std::find(m_order.begin(), m_order.end(), source));
    m_written.remove(source);
    m_calcCache.remove(source);
    const int r = m_cur;
    notifyRemoved(r);
    const int n = recordCount();
    // The cursor keeps its number, clamped: deleting row 4 of 5 leaves the cursor on the new last
    // row 3.
    setCurrent(n == 0 ? -1 : qMin(r, n - 1), n == 0, n == 0, true);
}

// These base write methods refuse every change with a read-only error.
DataSet::HeldRow DataSet::writeInsert(const QVector<QVariant> &, const QVector<bool> &)
{
    throw Error(QStringLiteral("Cannot modify a read-only data set"));
}

DataSet::HeldRow DataSet::writeUpdate(const QVector<QVariant> &, const QVector<QVariant> &, const QVector<bool> &)
{
    throw Error(QStringLiteral("Cannot modify a read-only data set"));
}

void DataSet::writeDelete(const QVector<QVariant> &)
{
    throw Error(QStringLiteral("Cannot modify a read-only data set"));
}



int DataSet::fieldScale(int field) const
{
    const FieldDef &d = m_fields[field];
    // Fields without a column in range, such as calculated ones, have scale 0.
    if (d.column < 0 || !m_rows || d.column >= m_rows->columnCount())
        return 0;
    const short scale = m_rows->column(d.column).scale;
    // A negative column scale gives the decimal places: -2 gives 2; zero or positive gives 0.
    return scale < 0 ? -scale : 0;
}

} // namespace engine
