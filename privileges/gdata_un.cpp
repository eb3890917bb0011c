/*
 * Builds and wires the privilege manager's data sets over one database connection, and gives the
 * window code helpers for scratch statements and for list changes inside the kept transaction. The
 * constructor sets each query's SQL, its master links (MetaGrantlist under MetaGrantDef, usersgrp
 * under usergrp, metasgrp under metagrp, ufn under MetaGrantlist), its calculated fields and its
 * signal handlers; the handlers then pass row state on to the GrantDataView, when one is set.
 * FilterUsersDef is the one place that narrows usersdef to the candidates a list does not hold
 * yet. changeList, commitReloading, commitList and rollbackList all end in it, so the candidates
 * follow every change, commit and roll-back.
 */
#include "privileges/gdata_un.h"

#include "engine/Error.h"
#include "engine/SqlText.h"
#include "privileges/MetaTrees.h"
#include "privileges/PrivilegeKinds.h"
#include "privileges/PrivilegeList.h"

// Null until something outside this file sets it; the destructor resets it only while it still
// points at that instance.
TGrantData *GrantData = nullptr;

namespace {

// A closed data set counts as having no row, so handlers may call this before the set is ever
// opened.
bool hasRow(const engine::DataSet &ds)
{
    return ds.isActive() && !ds.isEmpty();
}

} // namespace

TGrantData::TGrantData(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("GrantData"));

    // Rows come sorted by ggname; MetaGrantlist follows whichever of them is current.
    MetaGrantDef.setSql(QStringLiteral("select * from meta$grantdef order by ggname"));

    MetaGrantlist.setTableName(QStringLiteral("META$GRANTLIST"));
    // Within the current group, rows are kept in GFNAME order, then tvname order; the group is
    // picked by MetaGrantDef's ggname field (next two lines).
    MetaGrantlist.setIndexFieldNames(QStringLiteral("GFNAME;tvname"));
    MetaGrantlist.setMasterFields(QStringLiteral("ggname"));
    MetaGrantlist.setMasterSource(&MetaGrantDef);
    // Filled for each record by MetaGrantlistCalcFields from GGOPTION, which is hidden from the
    // grid below.
    MetaGrantlist.addCalculatedField(QStringLiteral("option"), engine::FieldType::Boolean);
    MetaGrantlist.setFieldVisible(QStringLiteral("ID"), false);
    MetaGrantlist.setFieldVisible(QStringLiteral("GGOPTION"), false);
    MetaGrantlist.setCalcFieldsHandler([this](engine::CalcRecord &r) { MetaGrantlistCalcFields(r); });

    TrigList.setSql(privileges::privilegeListSql());
    // Holds the word TrigListCalcFields makes from the one-letter RDB$PRIVILEGE, at most 7
    // characters long.
    TrigList.addCalculatedField(QStringLiteral("privilege"), engine::FieldType::VarChar, 7);
    TrigList.addCalculatedField(QStringLiteral("GrantOption"), engine::FieldType::Boolean);
    TrigList.setCalcFieldsHandler([this](engine::CalcRecord &r) { TrigListCalcFields(r); });
    // The calculated columns stand between user and column name; the raw RDB$PRIVILEGE and
    // RDB$GRANT_OPTION they come from are hidden in the loop below.
    TrigList.setFieldOrder({QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("RDB$USER"), QStringLiteral("privilege"),
                            QStringLiteral("GrantOption"), QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("RDB$GRANTOR")});
    TrigList.setDisplayLabel(QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("MetaObject"));
    TrigList.setDisplayLabel(QStringLiteral("RDB$USER"), QStringLiteral("UserObject"));
    TrigList.setDisplayLabel(QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("Columns"));
    TrigList.setDisplayLabel(QStringLiteral("RDB$GRANTOR"), QStringLiteral("Grantor"));
    for (const char *hidden : {"RDB$PRIVILEGE", "RDB$GRANT_OPTION", "RDB$USER_TYPE", "RDB$OBJECT_TYPE"})
        TrigList.setFieldVisible(QString::fromLatin1(hidden), false);
    TrigList.setFiltered(true);

    // Sorted by usertype descending, so usertype 2 rows come before usertype 0 rows; the filter
    // text itself comes from FilterUsersDef.
    usersdef.setSql(QStringLiteral("select * from meta$usersdef order by usertype desc, ugname asc"));
    usersdef.setFiltered(true);

    // Only usertype 2 rows other than PUBLIC; live, so the grid can edit them.
    usergrp.setSql(QStringLiteral("select * from meta$usersdef where  ((usertype=2) and (ugname<>'PUBLIC'))"));
    usergrp.setRequestLive(true);
    // Detail of usergrp; :ugname names the group whose member aliases are listed.
    usersgrp.setSql(QStringLiteral("select id,ualias from meta$userslist  where ufname=:ugname"));
    usersgrp.setMasterSource(&usergrp);

    metagrp.setSql(QStringLiteral("select ggname from meta$grantdef"));
    metasgrp.setSql(QStringLiteral("select * from meta$grantusers where gfname=:ggname"));
    metasgrp.setMasterSource(&metagrp);
    metasgrp.setFieldOrder({QStringLiteral("UTYPE"), QStringLiteral("UFNAME"), QStringLiteral("GFNAME")});
    metasgrp.setFieldVisible(QStringLiteral("GFNAME"), false);
    metasgrp.setFieldVisible(QStringLiteral("ID"), false);

    // :mtob is bound by the caller before each open.
    addus.setSql(QStringLiteral("select a.ufname from meta$usersgrant a where (a.gfname=:mtob)"));

    // Checks both rdb$procedures and rdb$relations because :tvname may name either kind of object;
    // an owner found in either is left out.
    ufn.setSql(QStringList{QStringLiteral("select a.ufname from meta$usersgrant a where (a.gfname=:gfname) and"),
                           QStringLiteral(" (a.ufname not in (select b.rdb$owner_name from rdb$procedures b "),
                           QStringLiteral("where b.rdb$procedure_name=:tvname)) and "),
                           QStringLiteral("(a.ufname not in (select c.rdb$owner_name from rdb$relations c "),
                           QStringLiteral("where c.rdb$relation_name=:tvname))")});
    ufn.setMasterSource(&MetaGrantlist);

    // A whole-object privilege is stored with a NULL column by some writers
    // and an empty one by others; both must count as the same privilege, or
    // a removal would revoke what another group still gives.
    const QString sameColumn = QStringLiteral("(coalesce(k.tvcols,'')=coalesce(cast(:tvcol as varchar(31)),''))");
    // Finds the grant options that groups other than :gfname give the same user for the same
    // object, column and privilege type; every parameter comes from the caller.
    ggopt.setSql(QStringList{
        QStringLiteral("select distinct k.ggoption from meta$grantlist k join meta$usersgrant m on "),
        QStringLiteral("(k.gfname=m.gfname) where (m.gfname<>:gfname) and (k.tvname=:tvname) and"),
        sameColumn + QStringLiteral(" and (k.ggtype=:ggtype) and (m.ufname=:ufname)")});
    // The same lookup for user :u, but leaving out grant groups that :uu holds in meta$grantusers
    // while :u does not hold them there itself.
    ggopt2.setSql(QStringList{
        QStringLiteral("select distinct k.ggoption from meta$grantlist k join meta$usersgrant m on "),
        QStringLiteral("(k.gfname=m.gfname) where (k.ggtype =:ggtype) and (k.tvname=:tvname) and"),
        sameColumn + QStringLiteral(" and  (m.gfname not in (select a.gfname"),
        QStringLiteral("from meta$grantusers a where (a.ufname=:uu) and (a.gfname not in (select"),
        QStringLiteral("d.gfname from meta$grantusers d where d.ufname=:u))))"),
        QStringLiteral(" and (m.ufname=:u)")});

    ggins.setSql(QStringList{QStringLiteral("insert into meta$grantdef values"), QString()});

    // Every handler runs through these signals; the afterInsert handler cancels each insert
    // straight away.
    connect(&MetaGrantDef, &engine::DataSet::dataChanged, this, &TGrantData::GrantDefSDDataChange);
    connect(&MetaGrantlist, &engine::DataSet::stateChanged, this, &TGrantData::GrantlistDSStateChange);
    connect(&MetaGrantlist, &engine::DataSet::dataChanged, this, &TGrantData::GrantlistDSDataChange);
    connect(&MetaGrantlist, &engine::DataSet::afterInsert, this, &TGrantData::MetaGrantlistAfterInsert);
    connect(&TrigList, &engine::DataSet::dataChanged, this, &TGrantData::TrigListDSDataChange);
    connect(&usergrp, &engine::DataSet::dataChanged, this, &TGrantData::usergrpsdDataChange);
    connect(&metagrp, &engine::DataSet::dataChanged, this, &TGrantData::metagrpsdDataChange);
    // A master's change reaches its handler before the detail has followed
    // it; the filter and the pages' buttons follow again once the detail
    // holds the new rows.
    for (engine::Query *detail : {&usersgrp, &metasgrp})
        connect(detail, &engine::DataSet::rowsReset, this, [this, detail] {
            // No reopen here: the detail has just been read, and only the filter and buttons must
            // follow it.
            FilterUsersDef(*detail, false);
            if (m_view)
                m_view->ubuttons();
        });
}

TGrantData::~TGrantData()
{
    // Clearing only a pointer that still names this object keeps another instance's pointer
    // intact.
    if (GrantData == this)
        GrantData = nullptr;
}

// Gives one <> clause per listed name, joined by and, after the usertype clause; an empty names
// list yields the usertype clause alone. The members list allows usertype 0 only, the other list
// usertype 0 or 2.
QString TGrantData::usersDefFilter(bool membersList, const QStringList &names)
{
    QString f = membersList ? QStringLiteral("([usertype]=0)") : QStringLiteral("(([usertype]=0) or ([usertype]=2))");
    for (const QString &name : names)
        f += QStringLiteral(" and ([ugname]<>'") + engine::singleQuotedConstant(name) + QStringLiteral("')");
    return f;
}

namespace {

// Leaves the scratch query closed and empty on every way out.
struct ScratchReset {
    engine::Query &q;
    explicit ScratchReset(engine::Query &query, const QStringList &lines) : q(query)
    {
        // Closing first lets a query left open by an earlier use take its new SQL.
        q.close();
        q.sql() = lines;
    }
    ~ScratchReset()
    {
        // Runs on a throw as well, so the next caller always finds q closed with no SQL.
        q.close();
        q.sql().clear();
    }
};

} // namespace

void TGrantData::execQ(const QStringList &lines)
{
    ScratchReset reset(q, lines);
    q.execSql();
    // Reached only when execSql returns, so a failed statement is never noted; its whitespace is
    // collapsed to single spaces.
    transaction.note(lines.join(QString()).simplified());
}

QStringList TGrantData::namesQ(const QStringList &lines)
{
    ScratchReset reset(q, lines);
    q.open();
    QStringList names;
    // Only column 0 is read, each value trimmed of padding; zero rows give an empty list.
    for (int i = 0; i < q.recordCount(); ++i)
        names << q.textAt(i, 0).trimmed();
    return names;
}

int TGrantData::nextId(const QString &selectMax)
{
    const QStringList max = namesQ({selectMax});
    // Example: a select returning "7" gives 8; no rows, or text that toInt reads as 0, gives 1.
    return (max.isEmpty() ? 0 : max.first().toInt()) + 1;
}

QString TGrantData::currentName(engine::DataSet &ds, const QString &field, const QString &kind)
{
    // A closed or empty set and a blank name field both end in the same refusal.
    const QString name = hasRow(ds) ? ds.fieldByName(field).asString().trimmed() : QString();
    if (name.isEmpty())
        throw engine::Error(QStringLiteral("Choose a %1 first").arg(kind));
    return name;
}

void TGrantData::reopenTrigList()
{
    engine::ControlsFrozen frozen(TrigList);
    TrigList.close();
    TrigList.open();
}

void TGrantData::FilterUsersDef(engine::Query &query, bool reopen)
{
    if (!query.isActive())
        return;
    if (reopen) {
        engine::ControlsFrozen frozen(query);
        // The bookmark is taken before closing, so after the reopen the cursor goes back to the
        // row it was on.
        const engine::Bookmark mark = query.bookmark();
        query.close();
        query.open();
        query.gotoBookmark(mark);
    }
    // The page's list wins over the list passed in. Example: after a change to metasgrp while the
    // candidates are set for an open usersgrp, the filter is built from usersgrp's names.
    engine::Query &owner = m_candidatesFor && m_candidatesFor->isActive() ? *m_candidatesFor : query;
    // Only usersgrp counts as a member list; any other query, such as metasgrp, uses UFNAME and
    // the wider usertype clause.
    const bool members = &owner == &usersgrp;
    const int field = owner.fieldIndex(members ? QStringLiteral("UALIAS") : QStringLiteral("UFNAME"));
    QStringList names;
    for (int i = 0; i < owner.recordCount(); ++i)
        names << owner.textAt(i, field);
    usersdef.setFilter(usersDefFilter(members, names));
    // The filter is switched on again after the new text is set, so it takes effect.
    usersdef.setFiltered(true);
}

void TGrantData::showCurrentLayer()
{
    // Each page is refreshed only where its master is open; closed pages stay closed.
    if (MetaGrantDef.isActive())
        privileges::refreshPageData(*this, QStringLiteral("GrantGroups"));
    if (usergrp.isActive())
        privileges::refreshPageData(*this, QStringLiteral("UserGroups"));
    if (metagrp.isActive())
        privileges::refreshPageData(*this, QStringLiteral("GrantAction"));
    if (m_candidatesFor)
        FilterUsersDef(*m_candidatesFor, false);
}

void TGrantData::changeList(engine::Query &list, const std::function<void()> &work)
{
    // Noted beforehand, so the failure path reopens only a list the user was already seeing.
    const bool shown = list.isActive();
    try {
        // The work and the re-read share one run: a failure in either is rolled back by the
        // transaction and lands in the catch below.
        transaction.run([&] {
            work();
            FilterUsersDef(list, true);
        });
    } catch (...) {
        // Errors from this recovery are swallowed, so the throw below passes on the first error.
        try {
            if (shown && !list.isActive())
                list.open();
            FilterUsersDef(list, true);
        } catch (const engine::Error &) {
        }
        throw;
    }
}

void TGrantData::commitReloading(const std::function<void()> &reload)
{
    try {
        transaction.commit();
    } catch (...) {
        // The commit's error names the work it lost; a reload failing on the
        // same lost connection must not take its place.
        try {
            reload();
        } catch (const engine::Error &) {
        }
        throw;
    }
    // Reached only after a successful commit; a closed TrigList stays closed.
    if (TrigList.isActive())
        reopenTrigList();
}

void TGrantData::commitList(engine::Query &list)
{
    commitReloading([&] { FilterUsersDef(list, true); });
}

void TGrantData::rollbackList(engine::Query &list)
{
    // If the roll-back throws, the list is not read again.
    transaction.rollback();
    FilterUsersDef(list, true);
}

void TGrantData::closeGroupDataSets()
{
    // Each detail is closed before its master, and usersdef before MetaGrantlist and MetaGrantDef.
    for (engine::DataSet *ds : std::initializer_list<engine::DataSet *>{&usersgrp, &usergrp, &metasgrp, &metagrp,
                                                                        &usersdef, &MetaGrantlist, &MetaGrantDef})
        ds->close();
}

void TGrantData::GrantDefSDDataChange()
{
    // Adding stays on; delete and modify need a current group. Nothing changes while another page
    // is showing.
    if (m_view && m_view->grantGroupsPageActive())
        m_view->setGroupButtons(true, hasRow(MetaGrantDef));
}

void TGrantData::GrantlistDSStateChange()
{
    if (!m_view)
        return;
    // This only enables the commit buttons; nothing here disables them.
    if (MetaGrantlist.state() == engine::DataSetState::Edit)
        m_view->enableGroupCommit();
    // A row with an empty GFNAME does not count toward enabling removal.
    m_view->setRemoveButtons(hasRow(MetaGrantlist) && !MetaGrantlist.fieldByName(QStringLiteral("GFNAME")).asString().isEmpty());
}

void TGrantData::GrantlistDSDataChange()
{
    if (!m_view)
        return;
    const bool row = hasRow(MetaGrantlist);
    m_view->setRemoveButtons(row);
    // Only a whole table or view offers the choice of privilege in the grid.
    const bool automatic = !row
        || (MetaGrantlist.fieldByName(QStringLiteral("TVTYPE")).asString() != QLatin1String("Procedure")
            && MetaGrantlist.fieldByName(QStringLiteral("TVCOLS")).isNull());
    m_view->setPrivilegeButton(automatic);
}

void TGrantData::MetaGrantlistAfterInsert()
{
    // Privileges come into a group through the grant dialog only.
    MetaGrantlist.cancel();
}

void TGrantData::MetaGrantlistCalcFields(engine::CalcRecord &record)
{
    // Only a GGOPTION of exactly 1 gives true.
    record.setValue(QStringLiteral("option"), record.asInteger(QStringLiteral("GGOPTION")) == 1);
}

void TGrantData::TrigListCalcFields(engine::CalcRecord &record)
{
    // A code that is not exactly one character after trimming yields an empty privilege word
    // instead of a lookup.
    const QString letter = record.asString(QStringLiteral("RDB$PRIVILEGE")).trimmed();
    record.setValue(QStringLiteral("privilege"), letter.size() == 1 ? privileges::privilegeWord(letter.at(0)) : QString());
    record.setValue(QStringLiteral("GrantOption"), record.asInteger(QStringLiteral("RDB$GRANT_OPTION")) == 1);
}

void TGrantData::TrigListDSDataChange()
{
    if (m_view)
        m_view->setRevokeEnabled(hasRow(TrigList));
}

// The setter is passed as a pointer to member, so this one routine serves both the user-group page
// and the grant-group page.
void TGrantData::groupChanged(engine::Query &groups, const QString &nameField, engine::Query &list,
                              void (GrantDataView::*setTitle)(const QString &))
{
    // No group current: no name to quote (an empty pair of quotes would
    // read as a group named '').
    if (m_view)
        (m_view->*setTitle)(hasRow(groups)
                                ? QStringLiteral(" '") + groups.fieldByName(nameField).asString() + QStringLiteral("'")
                                : QString());
    FilterUsersDef(list, false);
    if (m_view)
        m_view->ubuttons();
}

void TGrantData::usergrpsdDataChange()
{
    groupChanged(usergrp, QStringLiteral("UGNAME"), usersgrp, &GrantDataView::setMembersTitle);
}

void TGrantData::metagrpsdDataChange()
{
    groupChanged(metagrp, QStringLiteral("GGNAME"), metasgrp, &GrantDataView::setHoldersTitle);
}
