/*
 * Maintains grant groups in the administrative tables and grants their privileges at once. A group
 * can be named, renamed with its rows, or deleted, and procedures, objects, columns or whole tree
 * roots can be added to its list in META$GRANTLIST. Each added privilege is granted to the group's
 * users who do not own the object. Writes run through changeGroupList, which works in
 * data.transaction and refreshes the list. Names that would stand bare in a GRANT pass
 * checkPlainNames before anything is sent. moveTargetOf turns a tree's caption path into the
 * MoveTarget that fillSP acts on.
 */
#include "privileges/GrantGroups.h"

#include "engine/Error.h"
#include "engine/SqlText.h"
#include "privileges/AdminTables.h"
#include "privileges/GroupArithmetic.h"
#include "privileges/GroupRevokes.h"
#include "privileges/LayerChecks.h"
#include "privileges/RevokeRights.h"
#include "privileges/gdata_un.h"

namespace privileges {

QString fillNameText()
{
    return QStringLiteral("Fill GrantGroup name");
}

QString uniqueNameText()
{
    return QStringLiteral("Each GrantGroup must have unique name. Please, enter another name");
}

QString groupNameProblem(const QString &name)
{
    // Emptiness is tested first, so an empty field gets the fill text rather than the identifier
    // rule.
    if (name.isEmpty())
        return fillNameText();
    // The name stands between double quotes in every statement of the
    // layer and bare in none, but a group name is a name: no blanks or
    // quotes, and no more than the column holds.
    if (!engine::isIdentifier(name))
        return QStringLiteral("A GrantGroup name is a letter followed by letters, digits, \"_\" or \"$\", "
                              "at most 31 characters");
    return QString();
}

QString leftOutObjectsText(const QStringList &leftOut)
{
    return QStringLiteral("Nothing was added for these objects:\r\n") + leftOut.join(QStringLiteral("\r\n"));
}

QString deleteGroupQuestion(const QString &group)
{
    return QStringLiteral("Do you really want to delete Grant Group \"%1\"?").arg(group);
}

QString revokeOnDeleteQuestion(const QString &group)
{
    return QStringLiteral("Revoke all registered user privileges on GrantGroup \"%1\"?").arg(group);
}

GroupEditButtons groupEditButtons(GroupEdit edit)
{
    // Browse leaves the switch and shares the final return with any other value. Only Rename sets
    // the last member to 1.
    switch (edit) {
    case GroupEdit::NewGroup:
        return {QStringLiteral("  &SaveGrantGroup"), QStringLiteral("&CancelGrantGroup"), false, false, 0};
    case GroupEdit::Rename:
        return {QStringLiteral("&UpdateGrantGroup"), QStringLiteral("&CancelGrantGroup"), false, false, 1};
    case GroupEdit::Browse:
        break;
    }
    return {QStringLiteral("   &AddGrantGroup"), QStringLiteral("&DeleteGrantGroup"), true, true, 0};
}

QString groupDescription(const QStringList &memoLines)
{
    // Lines are joined with no separator, so line breaks vanish; 255 is a first cut, and saveGroup
    // later cuts to what GGDESC holds.
    return memoLines.join(QString()).left(255);
}

// A path of one to three captions: root, object, column. A second root or object with the same
// caption replaces the first, since each loop keeps the last match. For a root captioned "Tables",
// {"Tables"} gives Root, {"Tables","T"} gives Object with T's children as columns, and
// {"Tables","T","C"} gives Column with dialogTag 1.
MoveTarget moveTargetOf(const TreeNodes &tree, const QStringList &captionPath)
{
    MoveTarget t;
    if (captionPath.isEmpty() || captionPath.size() > 3)
        return t;
    const TreeNode *root = nullptr;
    for (const TreeNode &n : tree)
        if (n.text == captionPath[0])
            root = &n;
    if (!root)
        return t;
    if (captionPath.size() == 1) {
        t.kind = MoveTarget::Kind::Root;
        t.root = root;
        return t;
    }
    const TreeNode *object = nullptr;
    for (const TreeNode &n : root->children)
        if (n.text == captionPath[1])
            object = &n;
    if (!object)
        return t;
    t.object = object->text;
    // Under the procedures root only a two-caption path is a target; a third caption returns
    // Nothing, with object already set.
    if (root->text == proceduresRoot()) {
        if (captionPath.size() == 2) {
            t.kind = MoveTarget::Kind::Procedure;
            t.type = QStringLiteral("Procedure");
        }
        return t;
    }
    // The root's caption minus its last character: "Tables" gives "Table".
    t.type = root->text.chopped(1);
    if (captionPath.size() == 2) {
        t.kind = MoveTarget::Kind::Object;
        for (const TreeNode &c : object->children)
            t.columns << c.text;
    } else {
        t.kind = MoveTarget::Kind::Column;
        t.columns = QStringList{captionPath[2]};
        t.dialogTag = 1;
    }
    return t;
}

namespace {

QString quoted(const QString &value)
{
    // Double-quoted, escaped constant, the way every statement of the layer writes names and
    // values.
    return QLatin1Char('"') + engine::quotedConstant(value) + QLatin1Char('"');
}

// "select tvname from meta$grantlist where (tvname="T")" / " and
// (gfname="G")" / the privilege's condition.
QStringList holdsSelect(const QString &object, const QString &group, const QString &condition)
{
    // Three pieces: object test, group test, then the caller's extra condition, e.g. " and
    // (ggtype=\"Execute\")".
    return {QStringLiteral("select tvname from meta$grantlist where (tvname=") + quoted(object) + QLatin1Char(')'),
            QStringLiteral(" and (gfname=") + quoted(group) + QLatin1Char(')'), condition};
}

// The names that stand bare in a GRANT: a comma or a blank in one of them
// would grant to somebody else.
QString granteeList(const QString &object, const QString &column, const QStringList &users)
{
    // Object, column when there is one, and every user are checked before anything is joined, so a
    // refusal is raised before a statement exists.
    checkPlainNames(QStringList{object} + (column.isEmpty() ? QStringList() : QStringList{column}) + users);
    return users.join(QLatin1Char(','));
}

} // namespace

QStringList groupPrivilegeGrant(const PrivilegeKey &key, const QStringList &users, bool withOption)
{
    // The names are checked first. Key {T, C, Update}, users {A,B}, with option gives "grant
    // Update", "(C)", " on T to A,B", " with grant option"; Execute adds "procedure " before the
    // object.
    const QString grantees = granteeList(key.object, key.column, users);
    QStringList grant{QStringLiteral("grant ") + key.privilege};
    if (!key.column.isEmpty())
        grant << QLatin1Char('(') + key.column + QLatin1Char(')');
    grant << QStringLiteral(" on ") + (key.privilege == QLatin1String("Execute") ? QStringLiteral("procedure ") : QString())
            + key.object + QStringLiteral(" to ") + grantees;
    if (withOption)
        grant << QStringLiteral(" with grant option");
    return grant;
}

GrantGroups::GrantGroups(TGrantData &data, OperationProgress &progress) : m_data(data), m_progress(progress) {}

QString GrantGroups::currentGroup() const
{
    // Only engine::Error becomes an empty group; groupOrRefuse raises it for callers that must
    // stop.
    try {
        return groupOrRefuse();
    } catch (const engine::Error &) {
        return QString();
    }
}

QString GrantGroups::groupOrRefuse() const
{
    return TGrantData::currentName(m_data.MetaGrantDef, QStringLiteral("GGNAME"), QStringLiteral("GrantGroup"));
}

QString GrantGroups::existingGroup()
{
    // Beyond a current row, the group must still exist in the layer, checked against the database
    // by requireExisting.
    const QString group = groupOrRefuse();
    requireExisting(m_data, LayerName::GrantGroup, group);
    return group;
}

QStringList usersOfGroup(TGrantData &data, const QString &group)
{
    // The layer may record a user twice for a group; a GRANT names him once.
    engine::Query &addus = data.addus;
    // Closed before the parameter is set and after reading, so each call opens the query with its
    // own group.
    addus.close();
    addus.setParam(QStringLiteral("mtob"), group);
    addus.open();
    QStringList users;
    for (int i = 0; i < addus.recordCount(); ++i)
        users << addus.textAt(i, 0).trimmed();
    addus.close();
    return distinctNames(users);
}

int GrantGroups::nextId(const QString &group)
{
    // Ids are counted per group, from the highest id among that group's rows.
    return m_data.nextId(QStringLiteral("select max(id) from meta$grantlist where gfname=") + quoted(group));
}

bool GrantGroups::holds(const QStringList &select)
{
    // True as soon as the select returns any name.
    return !m_data.namesQ(select).isEmpty();
}

namespace {

void refreshList(TGrantData &data)
{
    // A closed list is left closed.
    if (data.MetaGrantlist.isActive())
        data.MetaGrantlist.refresh();
}

} // namespace

void changeGroupList(TGrantData &data, const std::function<void()> &work)
{
    try {
        // The refresh runs inside the same run, so a successful change shows at once; the catch
        // below handles any exception, not only engine::Error.
        data.transaction.run([&] {
            work();
            refreshList(data);
        });
    } catch (...) {
        // An edit the failure interrupted must not be posted into the next
        // transaction by the refresh; the first error is the one to show.
        try {
            if (data.MetaGrantlist.state() == engine::DataSetState::Edit
                || data.MetaGrantlist.state() == engine::DataSetState::Insert)
                data.MetaGrantlist.cancel();
            refreshList(data);
        } catch (const engine::Error &) {
        }
        throw;
    }
}

void GrantGroups::reopenGroups()
{
    if (m_data.MetaGrantDef.isActive()) {
        // The freeze lasts until this block ends, covering both close and open.
        engine::ControlsFrozen frozen(m_data.MetaGrantDef);
        m_data.MetaGrantDef.close();
        m_data.MetaGrantDef.open();
    }
    refreshList(m_data);
    if (m_data.metagrp.isActive()) {
        m_data.metagrp.close();
        m_data.metagrp.open();
        m_data.metasgrp.close();
        m_data.metasgrp.open();
    }
}

void GrantGroups::saveGroup(GroupEdit edit, const QString &name, const QStringList &memoLines)
{
    // The order matters: name rule, existing old name for a rename, uniqueness, then writes. Every
    // refusal comes before the transaction is touched.
    const QString problem = groupNameProblem(name);
    if (!problem.isEmpty())
        throw engine::Error(problem);
    const QString old = edit == GroupEdit::Rename ? existingGroup() : QString();
    const QString n = quoted(name);
    const auto unique = [] { return engine::Error(uniqueNameText(), engine::ErrorCategory::KeyViolation); };
    // A name in use is refused before anything is written, so the pages'
    // pending work stays; the insert's key violation is left for a name
    // another session took meanwhile.
    if (name != old && holds({QStringLiteral("select ggname from meta$grantdef where ggname=") + n}))
        throw LayerRefusal(uniqueNameText(), engine::ErrorCategory::KeyViolation);
    changeGroupList(m_data, [&] {
        // Cut to what GGDESC holds, so a long memo never makes the insert or update fail.
        const QString description = quoted(
            fitToColumn(m_data, QStringLiteral("META$GRANTDEF"), QStringLiteral("GGDESC"), groupDescription(memoLines)));
        if (edit != GroupEdit::Rename) {
            // Replaces the statement's second line with this group's values.
            m_data.ggins.sql()[1] = QLatin1Char('(') + n + QLatin1Char(',') + description + QLatin1Char(')');
            try {
                m_data.ggins.execSql();
            } catch (const engine::Error &e) {
                if (e.category() == engine::ErrorCategory::KeyViolation)
                    throw unique();
                throw;
            }
            return;
        }
        const QString o = quoted(old);
        // Renaming "A" to "B" moves the rows of the three child tables to "B" first and renames
        // the definition row last.
        for (const char *table : {"meta$grantlist", "meta$grantusers", "meta$usersgrant"})
            m_data.execQ({QStringLiteral("update %1 set gfname=").arg(QLatin1String(table)) + n + QStringLiteral(" where "),
                          QStringLiteral("gfname=") + o});
        m_data.execQ({QStringLiteral("update meta$grantdef set ggname=") + n + QStringLiteral(",ggdesc=") + description
                          + QStringLiteral(" where "),
                      QStringLiteral("ggname=") + o});
    });
    // Commits before the datasets reopen, so they read the saved names.
    m_data.transaction.commit();
    reopenGroups();
}

void GrantGroups::deleteGroup(bool revoke)
{
    const QString group = existingGroup();
    const QString g = quoted(group);
    // With revoke, removeAllGroupRows runs first in the same work, so a failure there stops the
    // deletes; the definition row is deleted last.
    changeGroupList(m_data, [&] {
        if (revoke)
            removeAllGroupRows(m_data, m_progress, group);
        m_data.execQ({QStringLiteral("delete from meta$usersgrant where gfname=") + g});
        m_data.execQ({QStringLiteral("delete from meta$grantusers where gfname=") + g});
        m_data.execQ({QStringLiteral("delete from meta$grantlist where gfname=") + g});
        m_data.execQ({QStringLiteral("delete from meta$grantdef where ggname=") + g});
    });
    // commit() shows its status and reloads, unlike saveGroup's bare commit.
    commit();
    reopenGroups();
}

bool GrantGroups::addProcedure(const QString &procedure)
{
    // The current group is read before the name check, but its existence is checked only after it.
    const QString group = groupOrRefuse();
    // Refused before its row is written: no user of the group could be
    // granted it.
    checkMoveTargetNames({MoveTarget::Kind::Procedure, procedure});
    requireExisting(m_data, LayerName::GrantGroup, group);
    bool added = false;
    changeGroupList(m_data, [&] {
        // A group that already has Execute on the procedure gets nothing, and the call returns
        // false.
        if (holds(holdsSelect(procedure, group, QStringLiteral(" and (ggtype=\"Execute\")"))))
            return;
        m_data.execQ({QStringLiteral("insert into meta$grantlist values(%1,").arg(nextId(group)), quoted(group) + QLatin1Char(','),
                      quoted(procedure) + QStringLiteral(",\"Procedure\",null,\"Execute\",0)")});
        // Owners of the procedure are dropped from the group's distinct users; with nobody left
        // the row is still written, but no GRANT is sent.
        const QStringList users = readObjectOwners(m_data.grantdb, procedure).withoutOwners(usersOfGroup(m_data, group), procedure);
        if (!users.isEmpty())
            m_data.execQ({QStringLiteral("grant execute on procedure ") + procedure + QStringLiteral(" to ")
                          + granteeList(procedure, QString(), users)});
        added = true;
    });
    return added;
}

void GrantGroups::addGroupGrant(const QString &group, const QString &object, const QString &type,
                                const GroupGrantCall &call, const QStringList &users)
{
    // An unticked call writes nothing.
    if (!call.ticked)
        return;
    const QString column = call.column;
    // A whole-object request finds any row of the privilege, column rows
    // included: the group already gives some of it.
    QString condition = QStringLiteral(" and (ggtype=") + quoted(call.privilege) + QLatin1Char(')');
    if (!column.isEmpty())
        condition += QStringLiteral(" and tvcols=") + quoted(column);
    // A Select row for column C is still added when the group has whole-object Select, since that
    // row's NULL column never equals "C".
    if (holds(holdsSelect(object, group, condition)))
        return;
    // Whole-object rows are written with a NULL column everywhere, as the
    // import writes them.
    m_data.execQ({QStringLiteral("insert into meta$grantlist values(%1,").arg(nextId(group)),
                  quoted(group) + QLatin1Char(',') + quoted(object) + QLatin1Char(','),
                  quoted(type) + QLatin1Char(',') + (column.isEmpty() ? QStringLiteral("null") : quoted(column))
                      + QLatin1Char(',') + quoted(call.privilege) + QLatin1Char(','),
                  call.option ? QStringLiteral("1)") : QStringLiteral("0)")});
    // The row stays written when there is nobody to grant to.
    if (users.isEmpty())
        return;
    const QStringList grant = groupPrivilegeGrant({object, column, call.privilege}, users, call.option);
    m_data.execQ(grant);
}

void GrantGroups::addGroupGrants(const QString &object, const QString &type, const QVector<GroupGrantCall> &calls)
{
    // Every name that a GRANT would carry is checked before requireExisting and before any write.
    // Users are read once for all calls.
    const QString group = groupOrRefuse();
    QStringList named{object};
    for (const GroupGrantCall &call : calls)
        if (call.ticked && !call.column.isEmpty())
            named << call.column;
    checkPlainNames(named);
    requireExisting(m_data, LayerName::GrantGroup, group);
    changeGroupList(m_data, [&] {
        const QStringList users = readObjectOwners(m_data.grantdb, object).withoutOwners(usersOfGroup(m_data, group), object);
        for (const GroupGrantCall &call : calls)
            addGroupGrant(group, object, type, call, users);
    });
}

void GrantGroups::FillGlist(const TreeNode &root)
{
    // Progress goes to the child count and steps once per child, the skipped ones included.
    const QString group = existingGroup();
    StatusScope status(m_progress, QStringLiteral("Adding ") + root.text);
    m_progress.startProgress(int(root.children.size()));
    const bool procedures = root.text == proceduresRoot();
    const QStringList privileges = procedures ? QStringList{QStringLiteral("Execute")}
                                              : QStringList{QStringLiteral("Select"), QStringLiteral("Insert"),
                                                            QStringLiteral("Delete"), QStringLiteral("Update")};
    const QString type = procedures ? QStringLiteral("Procedure") : root.text.chopped(1);
    changeGroupList(m_data, [&] {
        const QStringList users = usersOfGroup(m_data, group);
        // Owners are read once for all objects; ids come from one nextId read and rise locally
        // with each insert.
        const ObjectOwners owners = readObjectOwners(m_data.grantdb);
        int id = nextId(group);
        for (const TreeNode &node : root.children) {
            const QString &object = node.text;
            const QString unnamable = engine::unnamableText(object);
            // An object no statement can name gets no row and no grant; its text joins m_leftOut
            // for leftOutObjectsText.
            if (!unnamable.isEmpty()) {
                m_leftOut << unnamable;
                m_progress.stepProgress();
                continue;
            }
            const QStringList grantees = owners.withoutOwners(users, object);
            for (const QString &privilege : privileges) {
                // A NULL column is the whole object as much as an empty one.
                if (holds(holdsSelect(object, group,
                                      QStringLiteral(" and coalesce(tvcols,\"\")=\"\" and ggtype=") + quoted(privilege))))
                    continue;
                m_data.execQ({QStringLiteral("insert into meta$grantlist values(%1,").arg(id), quoted(group) + QLatin1Char(','),
                              quoted(object) + QLatin1Char(',') + quoted(type) + QStringLiteral(",null,") + quoted(privilege)
                                  + QStringLiteral(",0)")});
                ++id;
                if (grantees.isEmpty())
                    continue;
                // granteeList checks the object and grantees again before the statement is sent.
                QStringList grant{QStringLiteral("grant ") + privilege + QStringLiteral(" on ")};
                if (procedures)
                    grant << QStringLiteral("procedure ");
                grant << object + QStringLiteral(" to ") + granteeList(object, QString(), grantees);
                m_data.execQ(grant);
            }
            m_progress.stepProgress();
        }
    });
}

void checkMoveTargetNames(const MoveTarget &target)
{
    // Root needs no check here, because FillGlist sets aside each unnamable object itself.
    switch (target.kind) {
    case MoveTarget::Kind::Procedure:
    case MoveTarget::Kind::Object:
        checkPlainNames({target.object});
        break;
    case MoveTarget::Kind::Column:
        checkPlainNames(QStringList{target.object} + target.columns);
        break;
    case MoveTarget::Kind::Root: // each object is looked at in FillGlist
    case MoveTarget::Kind::Nothing:
        break;
    }
}

bool GrantGroups::fillSP(const MoveTarget &target, const std::function<void(const MoveTarget &)> &grantDialog)
{
    // FillGlist opens its own scope inside this one, so status and progress are cleared when it
    // ends and again when this one does.
    StatusScope status(m_progress, QStringLiteral("Adding..."));
    switch (target.kind) {
    case MoveTarget::Kind::Procedure:
        // Only here can the result be false: a procedure the group already had.
        return addProcedure(target.object);
    case MoveTarget::Kind::Root:
        FillGlist(*target.root);
        return true;
    case MoveTarget::Kind::Object:
    case MoveTarget::Kind::Column:
        // Names are checked before the dialog opens, so a refused name never reaches it.
        checkMoveTargetNames(target);
        grantDialog(target);
        return true;
    case MoveTarget::Kind::Nothing:
        break;
    }
    return true;
}

void GrantGroups::moveAll(const TreeNodes &roots)
{
    // Each root runs its own FillGlist; a failure in one ends the loop, and later roots are not
    // looked at.
    for (const TreeNode &root : roots)
        FillGlist(root);
}

void GrantGroups::commit()
{
    // The status is emptied and the progress reset afterwards, even when the commit fails.
    StatusScope status(m_progress, QStringLiteral("Commit Work"));
    m_data.commitReloading([&] { refreshList(m_data); });
}

void GrantGroups::rollback()
{
    StatusScope status(m_progress, QStringLiteral("RollBack..."));
    // The list is refreshed after the rollback so it shows the rolled-back rows.
    m_data.transaction.rollback();
    refreshList(m_data);
}

} // namespace privileges
