/*
 * Mirrors a data set as a flat Qt table model. m_columns maps each grid column to a visible field
 * index, m_isBlob runs parallel to it, and m_rows holds the row count the view was last told
 * about. The data set's signals drive begin/end reset, insert and remove calls, which keep that
 * count in step. Cells are read from the data set only when a view asks for them. Edits go through
 * moveTo, edit, setValue and post. Errors raised on the way are kept in m_lastError and emitted as
 * editFailed.
 */
#include "engine/GridModel.h"

#include "engine/Error.h"

namespace engine {

namespace {
// One shared instance for every BLOB cell, built on first use.
const QString &blobMark()
{
    static const QString mark = QStringLiteral("(BLOB)");
    return mark;
}

} // namespace

GridModel::GridModel(DataSet *dataSet, QObject *parent) : QAbstractTableModel(parent)
{
    setDataSet(dataSet);
}

void GridModel::setDataSet(DataSet *dataSet)
{
    // Drops every connection from the old data set, so its signals no longer reach this model.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataSet;
    if (m_ds) {
        connect(m_ds, &DataSet::rowsReset, this, &GridModel::resetFromDataSet);
        connect(m_ds, &DataSet::rowUpdated, this, &GridModel::rowUpdated);
        connect(m_ds, &DataSet::rowInserted, this, &GridModel::rowInserted);
        connect(m_ds, &DataSet::rowRemoved, this, &GridModel::rowRemoved);
        connect(m_ds, &DataSet::scrolled, this, [this] { emit currentRowChanged(currentRow()); });
        // Empties the model when the data set goes away, so a view asks no more rows or columns of
        // it.
        connect(m_ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows = 0;
            m_columns.clear();
            m_isBlob.clear();
            endResetModel();
        });
    }
    // Runs even for a null data set, so counts and columns always start from the new source or
    // from zero.
    resetFromDataSet();
}

void GridModel::setBlobsAsText(bool asText)
{
    if (asText == m_blobsAsText)
        return;
    m_blobsAsText = asText;
    // With no cells, index() would return invalid indexes, so the change is emitted only when
    // cells exist.
    if (m_rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1), {Qt::DisplayRole});
}

// Example: fields A visible, B hidden, C a visible BLOB give m_columns {0, 2} and m_isBlob {false,
// true}.
void GridModel::rebuildColumns()
{
    m_columns.clear();
    m_isBlob.clear();
    if (!m_ds)
        return;
    const QVector<FieldDef> &fields = m_ds->fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (!fields[i].visible)
            continue;
        m_columns << i;
        m_isBlob << (fields[i].type == FieldType::TextBlob || fields[i].type == FieldType::Blob);
    }
}

void GridModel::resetFromDataSet()
{
    beginResetModel();
    rebuildColumns();
    m_rows = m_ds ? m_ds->recordCount() : 0;
    endResetModel();
    // Emitted after the reset so a view can reselect the data set's row in the rebuilt model.
    emit currentRowChanged(currentRow());
}

void GridModel::rowUpdated(int recNo)
{
    // Rows outside the model's count are ignored.
    if (recNo >= 0 && recNo < m_rows && !m_columns.isEmpty())
        emit dataChanged(index(recNo, 0), index(recNo, int(m_columns.size()) - 1));
}

void GridModel::rowInserted(int recNo)
{
    beginInsertRows(QModelIndex(), recNo, recNo);
    ++m_rows;
    endInsertRows();
}

void GridModel::rowRemoved(int recNo)
{
    // A removal outside the model's count is ignored, so m_rows never drops for a row the view
    // never had.
    if (recNo < 0 || recNo >= m_rows)
        return;
    beginRemoveRows(QModelIndex(), recNo, recNo);
    --m_rows;
    endRemoveRows();
}

int GridModel::fieldAt(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

int GridModel::columnOf(const QString &field) const
{
    if (!m_ds)
        return -1;
    return int(m_columns.indexOf(m_ds->fieldIndex(field)));
}

int GridModel::currentRow() const
{
    return m_ds ? m_ds->recNo() : -1;
}

void GridModel::followSelection(QItemSelectionModel *selection)
{
    // Moves the view only when it differs, so the view's own currentRowChanged does not run back
    // into setCurrentRow for a row already set; -1 is ignored.
    connect(this, &GridModel::currentRowChanged, selection, [this, selection](int row) {
        if (row >= 0 && selection->currentIndex().row() != row)
            selection->setCurrentIndex(index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    connect(selection, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (current.isValid())
            setCurrentRow(current.row());
    });
}

// Returns false with no data set or an inactive one; otherwise returns what moveTo returns.
bool GridModel::setCurrentRow(int row)
{
    if (!m_ds || !m_ds->isActive())
        return false;
    try {
        return m_ds->moveTo(row);
    } catch (const Error &e) {
        // Leaving a row whose edit the server refused: stay on it.
        m_lastError = e.message();
        emit editFailed(e.message());
        return false;
    }
}

QModelIndex GridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return QModelIndex();
    return createIndex(row, column);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    const int col = index.column();
    // Unsigned, a bound also refuses a negative row or column.
    if (uint(row) >= uint(m_rows) || uint(col) >= uint(m_columns.size()))
        return QVariant();
    // Only display and edit roles carry cell values.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const DataSet *ds = m_ds.data();
    // While the data set is frozen it may hold fewer rows than shown.
    if (!ds || row >= ds->recordCount())
        return QVariant();
    const int field = m_columns[col];
    try {
        // A NULL BLOB shows empty and any other shows the mark, unless BLOBs are shown as text.
        if (m_isBlob[col] && !m_blobsAsText)
            return ds->isNullAt(row, field) ? QString() : blobMark();
        // Editing gets the raw value, so the editor starts from the typed value and not its
        // formatted text.
        if (role == Qt::EditRole)
            return ds->valueAt(row, field);
        return ds->displayAt(row, field);
    } catch (const Error &) {
        // A calculated field whose handler failed shows empty.
        return QVariant();
    }
}

void GridModel::setTitle(const QString &field, const QString &title)
{
    // Keys are upper-cased, as in headerData, so a title matches its field in any case.
    m_titles.insert(field.toUpper(), title);
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const int field = fieldAt(section);
        if (field < 0 || !m_ds)
            return QVariant();
        const FieldDef &def = m_ds->fieldDef(field);
        // Falls back to the field's display label when this grid set no title.
        return m_titles.value(def.name.toUpper(), def.displayLabel);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldAt(index.column());
    // A cell is editable only when the data set can modify and the field is neither calculated nor
    // a BLOB.
    if (field >= 0 && m_ds && m_ds->canModify() && !m_ds->fieldDef(field).calculated && !m_isBlob[index.column()])
        f |= Qt::ItemIsEditable;
    return f;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int field = fieldAt(index.column());
    if (role != Qt::EditRole || field < 0 || !m_ds || index.row() < 0 || index.row() >= m_rows)
        return false;
    try {
        // Moves the data set to the edited row first; a refused move ends the edit without
        // writing.
        if (index.row() != m_ds->recNo() && !m_ds->moveTo(index.row()))
            return false;
        // A row already in edit state, such as one whose post was refused, keeps its pending
        // changes and takes this value too.
        if (m_ds->state() == DataSetState::Browse)
            m_ds->edit();
        m_ds->setValue(field, value);
        // Posts at once; a refusal raises, and the message is stored and reported below.
        m_ds->post();
        return true;
    } catch (const Error &e) {
        m_lastError = e.message();
        emit editFailed(e.message());
        return false;
    }
}

} // namespace engine
