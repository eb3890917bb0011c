/*
 * Registers the tool's users and user groups in meta$usersdef (type 0 for a user, 2 for a group),
 * and renames and deletes them. A rename or deletion carries along the privileges that grant
 * groups give the user. Each public operation follows the same order. First come the refusals: the
 * name's form, whether it is taken, whether the user or group still exists, and which names the
 * grants would carry. Only then does change() send the statements in the open transaction, commit,
 * and reopen the lists. The rest derives the enabled state of the page buttons and the statements
 * that read the server's users.
 */
#include "privileges/UserRegistry.h"

#include "engine/Error.h"
#include "engine/SqlText.h"
#include "engine/Statement.h"
#include "privileges/AdminTables.h"
#include "privileges/GroupArithmetic.h"
#include "privileges/GroupRevokes.h"
#include "privileges/LayerChecks.h"
#include "privileges/MetaTrees.h"
#include "privileges/RevokeRights.h"
#include "privileges/UserGroupMembers.h"
#include "privileges/gdata_un.h"

namespace privileges {

QString uniqueUserText()
{
    return QStringLiteral("Each user/UserGroup must have unique name. Please enter another name");
}

QString uniqueUserGroupRenameText()
{
    return QStringLiteral("Each user/UserGroup must have unique name. Please, enter another name");
}

QString userNameProblem(const QString &name)
{
    // The name stands bare in GRANT and REVOKE, which take a typed "ann" as
    // ANN; refused is only what they would refuse or read as another word.
    if (name.isEmpty())
        return QStringLiteral("Fill user name");
    // The second test looks at the upper-cased form, because that form is what the statements
    // carry.
    if (!engine::isIdentifier(name) || !engine::isPlainIdentifier(storedUserName(name)))
        return QStringLiteral("A user name is a letter followed by letters, digits, \"_\" or \"$\", at most 31 "
                              "characters, and no reserved word");
    return QString();
}

QString storedUserName(const QString &typed)
{
    // Only an identifier is upper-cased; any other text stays as typed, and userNameProblem then
    // refuses it.
    return engine::isIdentifier(typed) ? typed.toUpper() : typed;
}

QString deleteUserQuestion(const QString &user)
{
    return QStringLiteral("Do you really want to delete user") + QLatin1Char(' ') + user + QLatin1Char('?');
}

QString deleteUserGroupQuestion(const QString &userGroup)
{
    // The two pieces join with no blank, so a group "G" gives "Do you really want to delete
    // usergroup G?".
    return QStringLiteral("Do you really want to delete user") + QStringLiteral("group ") + userGroup + QLatin1Char('?');
}

QString userDescription(const QString &first, const QString &middle, const QString &last)
{
    // Empty parts keep their blanks: ("Ann", "", "Lee") gives "Ann  Lee", which
    // splitUserDescription turns back into the same three parts.
    return first + QLatin1Char(' ') + middle + QLatin1Char(' ') + last;
}

NameParts splitUserDescription(const QString &description)
{
    const qsizetype one = description.indexOf(QLatin1Char(' '));
    if (one < 0)
        return {description, QString(), QString()};
    const qsizetype two = description.indexOf(QLatin1Char(' '), one + 1);
    if (two < 0)
        return {description.left(one), description.mid(one + 1), QString()};
    // For "Ann  Lee", one=3 and two=4, so the middle part is mid(4, 0), which is empty, and the
    // last is "Lee". Any blanks after the second stay in the last part, so "A B C D" gives the
    // last part "C D".
    return {description.left(one), description.mid(one + 1, two - one - 1), description.mid(two + 1)};
}

namespace {

QString dq(const QString &value)
{
    // Wraps the value in double quotes after engine::quotedConstant; sq does the same with single
    // quotes and engine::singleQuotedConstant.
    return QLatin1Char('"') + engine::quotedConstant(value) + QLatin1Char('"');
}

QString sq(const QString &value)
{
    return QLatin1Char('\'') + engine::singleQuotedConstant(value) + QLatin1Char('\'');
}

// The privileges the grant groups give one user.
QVector<GivenPrivilege> givenTo(const GroupLayer &layer, const QString &user)
{
    QVector<GivenPrivilege> out;
    for (const GivenPrivilege &g : layer.given())
        if (g.user == user)
            out << g;
    return out;
}

// A check's LayerRefusal raised as the registry's refusal: nothing was
// sent, the open transaction and the pages' pending work stay.
template<typename F>
void asRegistryRefusal(F &&check)
{
    try {
        // Only a LayerRefusal is converted; any other exception passes through unchanged.
        check();
    } catch (const LayerRefusal &e) {
        throw RegistryRefusal(e.message());
    }
}

} // namespace

// Keeps references only, so the data module and the progress object must outlive the registry.
UserRegistry::UserRegistry(TGrantData &data, OperationProgress &progress) : m_data(data), m_progress(progress) {}

void UserRegistry::change(const std::function<void()> &work)
{
    try {
        m_data.transaction.run(work);
        m_data.transaction.commit();
    } catch (...) {
        // The lists show what is there again, the first error is shown.
        try {
            // Refreshing is best effort here. An engine::Error from it is swallowed, so the
            // rethrow below passes on the work's own exception.
            reopenLists();
        } catch (const engine::Error &) {
        }
        throw;
    }
    reopenLists();
    // A rename or deletion grants and revokes: the privilege list, open
    // since the connect, would go on showing the old grantee's rows.
    if (m_data.TrigList.isActive())
        m_data.reopenTrigList();
}

void UserRegistry::reopenLists()
{
    // With neither user list open there is nothing to refresh.
    if (!m_data.usersdef.isActive() && !m_data.usergrp.isActive())
        return;
    refreshPageData(m_data, QStringLiteral("UserGroups"));
    m_data.FilterUsersDef(m_data.usersgrp, false);
}

void UserRegistry::refuseGone(LayerName kind, const QString &name)
{
    asRegistryRefusal([&] { requireExisting(m_data, kind, name); });
}

void UserRegistry::refuseTakenName(const QString &name, const QString &text)
{
    // Asked in the open transaction, which sees its own pending rows; a
    // refusal sends nothing, so the work pending on the pages stays.
    bool taken = false;
    m_data.transaction.run([&] {
        // Any row with that name, user or group, counts as taken.
        taken = !m_data.namesQ({QStringLiteral("select ugname from meta$usersdef where ugname=") + dq(name)}).isEmpty();
    });
    if (taken)
        throw RegistryRefusal(text, engine::ErrorCategory::KeyViolation);
}

QString UserRegistry::describedAs(const RegistryEdit &edit)
{
    // The description is fitted to the UGDESC column of META$USERSDEF before it is stored.
    return fitToColumn(m_data, QStringLiteral("META$USERSDEF"), QStringLiteral("UGDESC"), edit.description);
}

QString UserRegistry::saveUser(const RegistryEdit &typed)
{
    // A copy, so that the stored form of the name can replace the typed one.
    RegistryEdit edit = typed;
    if (edit.adding || edit.nameModified)
        edit.name = storedUserName(edit.name);
    // Compared after storedUserName. For example, old "ANN" and typed "ann" give "ANN" both times,
    // so this is no rename and only the description is updated.
    const bool rename = !edit.adding && edit.nameModified && edit.name != edit.oldName;
    if (!edit.adding)
        refuseGone(LayerName::User, edit.oldName);
    if (edit.adding || rename) {
        // The form test is made on the name as typed, not on its stored form.
        const QString problem = userNameProblem(typed.name);
        if (!problem.isEmpty())
            throw RegistryRefusal(problem);
        // Both checks run before change(), so a refusal leaves the transaction untouched.
        refuseTakenName(edit.name, uniqueUserText());
    }
    if (rename)
        checkUserNames(edit.oldName, edit.name);
    change([&] {
        const QString description = describedAs(edit);
        if (edit.adding || rename)
            m_data.execQ({QStringLiteral("insert into meta$usersdef values(") + sq(edit.name) + QLatin1Char(',')
                          + sq(description) + QStringLiteral(",0)")});
        if (rename)
            renameUser(edit.oldName, edit.name);
        else if (!edit.adding)
            m_data.execQ({QStringLiteral("update meta$usersdef set ugdesc=") + sq(description)
                          + QStringLiteral(" where ugname=") + sq(edit.oldName)});
    });
    // Returns the stored form, or the old name when the name field was left alone.
    return edit.name;
}

void UserRegistry::checkUserNames(const QString &user, const QString &newName)
{
    const auto [before, after] = m_data.transaction.run([&] {
        const GroupLayer layer = readGroupLayer(m_data.grantdb);
        // An empty newName means a deletion, so the after-state drops the user instead of renaming
        // him.
        return std::make_pair(layer, newName.isEmpty() ? layer.withoutUser(user) : layer.withRenamedUser(user, newName));
    });
    QStringList granted;
    // Collects each key's names followed by the new name, one entry list per privilege the new
    // name would receive.
    if (!newName.isEmpty())
        for (const GivenPrivilege &g : givenTo(after, newName))
            granted << keyNames(g.key) << newName;
    QVector<PrivilegeKey> keys;
    for (const GivenPrivilege &g : givenTo(before, user))
        keys << g.key;
    asRegistryRefusal([&] {
        requireNamable(granted);
        checkRevokedNames(before, after, keys);
    });
}

void UserRegistry::renameUser(const QString &oldName, const QString &newName)
{
    // The new name receives what the groups gave the old one (less what he
    // owns himself), then the old loses it (less what he owns).
    const GroupLayer before = readGroupLayer(m_data.grantdb);
    const GroupLayer after = before.withRenamedUser(oldName, newName);
    for (const GivenPrivilege &g : givenTo(after, newName))
        m_data.execQ(groupGrantStatement(g.key, {newName}, g.option == 1));
    LostPrivilegeRevoker revoker(m_data, before, after);
    // Grants come first, so the revoker compares the full before and after layers and takes away
    // only what the old name loses.
    for (const GivenPrivilege &g : givenTo(before, oldName))
        revoker.revoke(g.key);
    const QString o = dq(oldName), n = dq(newName);
    // The new name's row was already inserted by saveUser; the old row goes, and the three tables
    // are repointed from the old name to the new.
    m_data.execQ({QStringLiteral("delete from meta$usersdef where ugname=") + o});
    m_data.execQ({QStringLiteral("update meta$userslist set ualias=") + n + QStringLiteral(" where ualias="), o});
    m_data.execQ({QStringLiteral("update meta$usersgrant set ufname=") + n + QStringLiteral(" where ufname="), o});
    m_data.execQ({QStringLiteral("update meta$grantusers set ufname=") + n + QStringLiteral(" where ufname="), o});
}

void UserRegistry::saveUserGroup(const RegistryEdit &edit)
{
    // Group names are not upper-cased and get no form check beyond being non-empty.
    const bool rename = !edit.adding && edit.nameModified && edit.name != edit.oldName;
    if (edit.name.isEmpty())
        throw RegistryRefusal(QStringLiteral("Fill UserGroup name"));
    if (!edit.adding)
        refuseGone(LayerName::UserGroup, edit.oldName);
    if (edit.adding || rename)
        refuseTakenName(edit.name, edit.adding ? uniqueUserText() : uniqueUserGroupRenameText());
    const QString o = dq(edit.oldName), n = dq(edit.name);
    change([&] {
        const QString description = describedAs(edit);
        if (edit.adding) {
            m_data.execQ({QStringLiteral("insert into meta$usersdef values(") + sq(edit.name) + QLatin1Char(',')
                          + sq(description) + QStringLiteral(",2)")});
        } else if (rename) {
            // Unlike a user rename, the row is updated in place and no GRANT or REVOKE is sent. In
            // meta$userslist a group is matched on ufname, a user on ualias.
            m_data.execQ({QStringLiteral("update meta$usersdef set ugdesc=") + sq(description)
                              + QStringLiteral(", ugname=") + sq(edit.name) + QStringLiteral(" where ugname="),
                          o});
            m_data.execQ({QStringLiteral("update meta$userslist set ufname=") + n + QStringLiteral(" where ufname="), o});
            m_data.execQ({QStringLiteral("update meta$grantusers set ufname=") + n + QStringLiteral(" where ufname="), o});
        } else {
            m_data.execQ({QStringLiteral("update meta$usersdef set ugdesc=") + sq(description)
                              + QStringLiteral(" where ugname="),
                          o});
        }
    });
}

void UserRegistry::deleteUser(const QString &user)
{
    refuseGone(LayerName::User, user);
    // An empty new name checks the names that revoking the user's privileges would need, before
    // anything is sent.
    checkUserNames(user, QString());
    change([&] {
        // The layer is read again inside the transaction, because the one read by checkUserNames
        // belongs to that earlier step.
        const GroupLayer before = readGroupLayer(m_data.grantdb);
        const GroupLayer after = before.withoutUser(user);
        LostPrivilegeRevoker revoker(m_data, before, after);
        for (const GivenPrivilege &g : givenTo(before, user))
            revoker.revoke(g.key);
        const QString u = dq(user);
        m_data.execQ({QStringLiteral("delete from meta$usersgrant where ufname=") + u});
        m_data.execQ({QStringLiteral("delete from meta$userslist where ualias=") + u});
        m_data.execQ({QStringLiteral("delete from meta$grantusers where ufname=") + u});
        m_data.execQ({QStringLiteral("delete from meta$usersdef where ugname=") + u});
    });
}

bool UserRegistry::currentUserGroupHasMembers()
{
    const QString group = TGrantData::currentName(m_data.usergrp, QStringLiteral("UGNAME"), QStringLiteral("UserGroup"));
    return m_data.transaction.run([&] {
        return !m_data.namesQ({QStringLiteral("select ualias from meta$userslist where ufname=") + dq(group)}).isEmpty();
    });
}

void UserRegistry::deleteCurrentUserGroup()
{
    const QString group = TGrantData::currentName(m_data.usergrp, QStringLiteral("UGNAME"), QStringLiteral("UserGroup"));
    refuseGone(LayerName::UserGroup, group);
    UserGroupMembers members(m_data, m_progress);
    // checkLeaving may refuse before anything is sent. Only after it passes are the members
    // removed and the group's rows deleted in one commit.
    asRegistryRefusal([&] { members.checkLeaving(group); });
    change([&] {
        members.removeAllMembers();
        m_data.execQ({QStringLiteral("delete from meta$grantusers where ufname=") + dq(group)});
        m_data.execQ({QStringLiteral("delete from meta$usersdef where ugname=") + dq(group)});
    });
}

PagePairs pagePairs(const PageSituation &s)
{
    // No pair is enabled without a current group, while the editor is open, or when there are
    // neither members nor candidates.
    if (!s.group || s.editorOpen || (!s.members && !s.candidates))
        return {};
    // Move follows the candidates, remove follows the members, and commit/rollback follows the
    // pending work.
    return {s.candidates, s.members, s.pending};
}

ButtonsState ubuttons(const ButtonsSituation &s)
{
    ButtonsState out;
    out.userPairs = pagePairs(s.users);
    PageSituation holders = s.holders;
    holders.editorOpen = false; // the assignment page has no editor
    out.holderPairs = pagePairs(holders);
    // The assignment page's menu items mirror its buttons only while that page is active.
    if (s.page == ActivePage::GrantAction)
        out.holderItems = out.holderPairs;
    // On any page but UserGroups, the user-page items, menus and add/modify/delete flags stay
    // false.
    if (s.page != ActivePage::UserGroups)
        return out;
    out.userItems = out.userPairs;
    out.userMenus = !s.users.pending && !s.users.editorOpen;
    out.uplus = out.ugplus = out.userMenus;
    // Modify and delete also need a row in the respective list; adding does not.
    out.umodify = out.uminus = out.userMenus && s.userRows;
    out.ugmodify = out.ugminus = out.userMenus && s.groupRows;
    return out;
}

QString serverUsersListStatement(bool unregisteredOnly)
{
    // The server keeps no users table a query could join across databases;
    // the managed connection lists them itself, and compares with the
    // registered users in the same statement.
    QString sql = QStringLiteral("select sec$user_name as user_name,sec$first_name as first_name,"
                                 "sec$middle_name as middle_name,sec$last_name as last_name from sec$users "
                                 "where (sec$user_name<>'SYSDBA')");
    if (unregisteredOnly)
        sql += QStringLiteral(" and (sec$user_name not in (select upper(meta$usersdef.ugname) from "
                              "meta$usersdef where meta$usersdef.usertype=0))");
    // "order by 1" sorts on user_name.
    return sql + QStringLiteral(" order by 1");
}

bool seesOwnUserOnly(engine::Database &db)
{
    // An administrator sees at least SYSDBA beside himself.
    engine::Statement s(&db);
    s.setSql(QStringLiteral("select current_user, (select count(*) from sec$users where sec$user_name<>current_user) "
                            "from rdb$database"));
    s.open();
    // True only when the current user is not SYSDBA and the server shows no user besides him, i.e.
    // the count in column 1 is 0.
    return s.rows().text(0, 0).trimmed() != QLatin1String("SYSDBA") && s.rows().value(0, 1).toInt() == 0;
}

QString ownUserOnlyText()
{
    return QStringLiteral("Only your own user is listed: the server shows its other users to administrators only.");
}

} // namespace privileges
