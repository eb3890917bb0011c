/*
 * Creates, fills, checks and drops the six META$ tables that hold privilege groups, user groups
 * and the links between them. create() reads an import plan from the existing grants first, then
 * makes and grants the tables in one commit and writes the import rows in a second. If the import
 * fails, it drops the tables again. erase() and dropPresent() close the group datasets and drop
 * the tables in a fixed order; erase can first revoke what the groups granted, building every
 * revoke statement before running any. All statements go through TGrantData's kept transaction,
 * and OperationProgress is stepped once per table created and once per imported user.
 */
#include "privileges/AdminTables.h"

#include "engine/Database.h"
#include "engine/Error.h"
#include "engine/SqlText.h"
#include "engine/Statement.h"
#include "privileges/GroupArithmetic.h"
#include "privileges/ImportPlan.h"
#include "privileges/RevokeRights.h"
#include "privileges/gdata_un.h"

#include <functional>
#include <memory>

namespace privileges {

const QStringList &adminTableNames()
{
    // Upper-case names. dropTables and isAdminTable compare against these exact spellings, and
    // createMissing pairs them by index with adminTableDefinitions().
    static const QStringList names{QStringLiteral("META$GRANTDEF"),  QStringLiteral("META$GRANTLIST"),
                                   QStringLiteral("META$USERSDEF"),  QStringLiteral("META$USERSLIST"),
                                   QStringLiteral("META$GRANTUSERS"), QStringLiteral("META$USERSGRANT")};
    return names;
}

bool isAdminTable(const QString &name)
{
    // Asked of every catalogue row an import reads: the prefix settles most
    // names before an upper-case copy is made.
    return name.startsWith(QLatin1String("META$"), Qt::CaseInsensitive) && adminTableNames().contains(name.toUpper());
}

// Returns the longest prefix whose size stays within room. With a UTF-8 size and room 3, "héllo"
// gives "hé": "hé" measures 3 and "hél" measures 4. The size callback is run on each growing
// prefix.
QString cutToRoom(const QString &text, int room, const std::function<qsizetype(const QString &)> &size)
{
    if (size(text) <= room)
        return text;
    qsizetype end = 0;
    for (qsizetype next = 0; next < text.size(); end = next) {
        // A high surrogate followed by another unit steps by two, so a surrogate pair is never
        // split; a lone one at the end steps by one.
        next += text.at(next).isHighSurrogate() && next + 1 < text.size() ? 2 : 1;
        if (size(text.left(next)) > room)
            break;
    }
    return text.left(end);
}

QString fitToColumn(TGrantData &data, const QString &table, const QString &column, const QString &text)
{
    // Character set 0 (NONE) and 1 (OCTETS) hold bytes as they arrive: the
    // connection's encoding decides how many a text takes.
    const QStringList room = data.namesQ(
        {QStringLiteral("select f.rdb$field_length || ',' || coalesce(f.rdb$character_length, f.rdb$field_length) "
                        "|| ',' || coalesce(f.rdb$character_set_id, 0) from rdb$relation_fields r "
                        "join rdb$fields f on f.rdb$field_name = r.rdb$field_source where r.rdb$relation_name = '")
             + engine::singleQuotedConstant(table) + QStringLiteral("' and r.rdb$field_name = '")
             + engine::singleQuotedConstant(column) + QStringLiteral("'")});
    // When the column is not found in the catalogue, the text is returned unchanged.
    if (room.isEmpty())
        return text;
    const QStringList figures = room.first().split(QLatin1Char(','));
    // A missing third figure reads as 0 and takes the byte path. For example, "31,31,0" cuts to 31
    // bytes in the connection's encoding, while "100,25,4" cuts to 25 characters.
    if (figures.value(2).toInt() <= 1) {
        engine::Database &db = data.grantdb;
        return cutToRoom(text, figures.value(0).toInt(), [&db](const QString &t) { return db.encode(t).size(); });
    }
    // toUcs4 counts code points, so a surrogate pair counts as one character.
    return cutToRoom(text, figures.value(1).toInt(), [](const QString &t) { return t.toUcs4().size(); });
}

const QVector<TableDefinition> &adminTableDefinitions()
{
    // The order matches adminTableNames(): createMissing picks definitions by the same index.
    static const QVector<TableDefinition> defs{
        {QStringLiteral("create table Meta$GrantDef(ggName varchar(31) not null unique,ggdesc varchar(255))"),
         QStringLiteral("Grant all on Meta$GrantDef to PUBLIC with grant option")},
        {QStringLiteral("create table Meta$GrantList(id integer not null,gfName varchar(31) not null,"
                        "tvname varchar(31) not null,tvtype varchar(9) not null,tvcols varchar(31),"
                        "ggtype char(7) not null,ggOption smallint default 0 not null,unique(id,gfname))"),
         QStringLiteral("Grant all on Meta$GrantList to PUBLIC with grant option")},
        {QStringLiteral("create table Meta$USERSDEF(ugName varchar(31) not null unique,ugdesc varchar(255),"
                        "usertype smallint default 0)"),
         QStringLiteral("Grant all on Meta$usersdef to PUBLIC with grant option")},
        {QStringLiteral("create table Meta$USERSLIST(id integer not null,ufName varchar(31) not null,"
                        "uAlias varchar(31) not null,unique(id,ufname))"),
         QStringLiteral("Grant all on Meta$userslist to PUBLIC with grant option")},
        {QStringLiteral("create table Meta$grantusers(id integer not null,gfName varchar(31) not null,"
                        "ufName varchar(31) not null,UTYPE SMALLINT,UNIQUE (ID, GFNAME))"),
         QStringLiteral("Grant all on Meta$grantusers to PUBLIC with grant option")},
        {QStringLiteral("create table meta$usersgrant(id integer not null,gfName varchar(31) not null,"
                        "ufName varchar(31) not null,UNIQUE (ID, GFNAME))"),
         QStringLiteral("Grant all on Meta$usersgrant to PUBLIC with grant option")},
    };
    return defs;
}

QString AdminTables::eraseRightsText()
{
    return QStringLiteral("You have no rihgts to erase additional privileges structures.\r\n"
                          "Only it's creator and SYSDBA user can drop them");
}

AdminTables::AdminTables(TGrantData &data, OperationProgress &progress) : m_data(data), m_progress(progress) {}

void AdminTables::exec(const QStringList &lines)
{
    m_data.execQ(lines);
}

QStringList AdminTables::create()
{
    StatusScope status(m_progress, QStringLiteral("Creating GrantGroups"));
    engine::KeptTransaction &tr = m_data.transaction;
    // What the statements cannot name is taken out before anything exists;
    // the rest is imported.
    QVector<UserImport> plan = tr.run([&] { return readImportPlan(m_data.grantdb); });
    const QStringList leftOut = leaveOutUnnamable(plan);
    // The total is six table steps, one step per imported user in writeImport, and one final step
    // for PUBLIC.
    m_progress.startProgress(7 + int(plan.size()));
    tr.run([&] {
        for (const TableDefinition &d : adminTableDefinitions()) {
            exec({d.create});
            exec({d.grant});
            m_progress.stepProgress();
        }
    });
    // The server writes no row into a table before the transaction that
    // made it has committed.
    tr.commit();
    // Any failure of the import or of its commit drops all six tables, and the original exception
    // is rethrown.
    try {
        tr.run([&] { writeImport(plan); });
        tr.commit();
    } catch (...) {
        dropAfterFailedImport();
        throw;
    }
    return leftOut;
}

QStringList AdminTables::importExisting()
{
    QStringList leftOut;
    // Nothing is committed here; the caller commits, as createMissing does.
    m_data.transaction.run([&] {
        QVector<UserImport> plan = readImportPlan(m_data.grantdb);
        leftOut = leaveOutUnnamable(plan);
        writeImport(plan);
    });
    return leftOut;
}

void AdminTables::writeImport(const QVector<UserImport> &plan)
{
    // One insert per table, prepared when its first row comes and run for
    // every row: preparing a statement costs the server more than running
    // it, and a large database has hundreds of thousands of rows to write.
    std::unique_ptr<engine::PreparedStatement> inserts[5];
    // The insert for each table is prepared lazily and cached in inserts by the table's enum
    // value. Its text is noted in the transaction once, when it is prepared.
    const auto insert = [&](ImportTable table, const QVector<QVariant> &values) {
        std::unique_ptr<engine::PreparedStatement> &statement = inserts[int(table)];
        if (!statement) {
            const QStringList sql = importInsertSql(table);
            statement = std::make_unique<engine::PreparedStatement>(m_data.grantdb, sql);
            m_data.transaction.note(sql.join(QString()));
        }
        statement->execute(values);
    };
    static const ImportTable userTables[] = {ImportTable::UsersDef, ImportTable::GrantDef, ImportTable::GrantUsers,
                                             ImportTable::UsersGrant};
    // n numbers the users in plan order; k restarts at 0 for each user's privileges.
    int n = 0;
    for (const UserImport &u : plan) {
        const QVector<QVector<QVariant>> rows = userImportRows(n, u.user);
        // rows is read as one row per table, in the order of userTables.
        for (int t = 0; t < 4; ++t)
            insert(userTables[t], rows[t]);
        int k = 0;
        for (const GroupPrivilege &p : u.privileges)
            insert(ImportTable::GrantList, groupPrivilegeRow(k++, u.user, p));
        ++n;
        m_progress.stepProgress();
    }
    // PUBLIC is a user group; imported like a user, it becomes one now.
    engine::Query &q = m_data.q;
    q.close();
    q.sql() = QStringList{QStringLiteral("select ugName from meta$usersdef where ugname=\"PUBLIC\"")};
    q.open();
    const bool publicImported = !q.isEmpty();
    q.close();
    q.sql().clear();
    // A PUBLIC that was not imported is inserted with usertype 2. One that was imported has its
    // rows in meta$usersdef and meta$grantusers set to 2.
    if (!publicImported) {
        exec({QStringLiteral("insert into meta$usersdef values('PUBLIC',null,2)")});
    } else {
        exec({QStringLiteral("update meta$usersdef set usertype=2 where ugname=\"PUBLIC\"")});
        exec({QStringLiteral("update meta$grantusers set utype=2 where ufname=\"PUBLIC\"")});
    }
    m_progress.stepProgress();
}

void AdminTables::dropAfterFailedImport()
{
    // Only engine::Error is swallowed here; any other exception from the drop propagates instead
    // of the import's.
    try {
        m_data.transaction.run([&] { DropGrantTables(); });
        m_data.transaction.commit();
    } catch (const engine::Error &) {
        // The import's error is the one to show; tables left behind here are
        // found by the next connect's probe as before.
    }
}

void AdminTables::DropGrantTables()
{
    dropTables(adminTableNames());
}

void AdminTables::dropTables(const QStringList &present)
{
    static const char *const order[] = {"META$USERSGRANT", "META$GRANTUSERS", "META$GRANTLIST",
                                        "META$GRANTDEF",   "META$USERSLIST",  "META$USERSDEF"};
    // Only tables named in present are dropped, matched case-sensitively against the upper-case
    // names, in the fixed order above.
    for (const char *table : order) {
        if (!present.contains(QLatin1String(table)))
            continue;
        try {
            exec({QStringLiteral("drop table "), QString::fromLatin1(table)});
        } catch (const engine::Error &e) {
            // A permission failure is rethrown with the erase-rights text, keeping its SQL code
            // and status codes; any other error passes through unchanged. Tables already dropped
            // stay dropped only in the uncommitted transaction.
            if (e.category() == engine::ErrorCategory::NoPermission)
                throw engine::Error(eraseRightsText(), engine::ErrorCategory::NoPermission, e.sqlCode(), e.statusCodes());
            throw;
        }
    }
}

QVector<AdminTables::GroupRevocation> AdminTables::groupRevocations()
{
    engine::Database &db = m_data.grantdb;
    QVector<GroupRevocation> out;
    engine::Statement groups(&db);
    groups.setSql(QStringLiteral("select distinct ggname from meta$grantdef"));
    groups.open();
    engine::Statement a(&db), b(&db);
    // For each group and each distinct object, column and privilege it lists, this collects the
    // group's users that own neither a relation nor a procedure of that name. Entries left with no
    // users are skipped.
    for (qsizetype g = 0; g < groups.rows().rowCount(); ++g) {
        // The names are passed through quotedConstant before they go inside the double-quoted
        // literals.
        const QString group = engine::quotedConstant(groups.rows().text(g, 0).trimmed());
        a.setSql(QStringList{QStringLiteral("select distinct tvname,tvcols,ggtype from meta$grantlist where gfname="),
                             QStringLiteral("\"") + group + QStringLiteral("\"")});
        a.open();
        for (qsizetype r = 0; r < a.rows().rowCount(); ++r) {
            GroupRevocation v{a.rows().text(r, 2).trimmed(), a.rows().text(r, 1).trimmed(),
                              a.rows().text(r, 0).trimmed(), {}};
            const QString t = engine::quotedConstant(v.object);
            b.setSql(QStringList{
                QStringLiteral("select distinct a.ufname from meta$usersgrant a where (a.gfname="),
                QStringLiteral("\"") + group + QStringLiteral("\") and (a.ufname not in (select b.rdb$owner_name "),
                QStringLiteral("from rdb$relations b where b.rdb$relation_name=\"") + t + QStringLiteral("\""),
                QStringLiteral(")) and (a.ufname not in (select c.rdb$owner_name from rdb$procedures c "),
                QStringLiteral("where c.rdb$procedure_name=\"") + t + QStringLiteral("\"))")});
            b.open();
            v.users = trimmedColumn(b, 0);
            b.close();
            if (!v.users.isEmpty())
                out << v;
        }
        a.close();
    }
    return out;
}

void AdminTables::revokeAll(const QVector<GroupRevocation> &revocations)
{
    // With nothing to revoke, the session user is not even read.
    if (revocations.isEmpty())
        return;
    engine::Database &db = m_data.grantdb;
    const QString grantor = sessionUser(db);
    engine::Statement c(&db);
    for (const GroupRevocation &v : revocations) {
        // Read in the open transaction: what it granted or revoked counts.
        if (CheckRevokeRights(db, grantor, v.users, v.privilege, v.object, v.column, false))
            throw engine::Error(revokeRefusalText(), engine::ErrorCategory::NoPermission);
        c.setSql(revokeStatement(v.privilege, v.column, v.object, v.users));
        c.execute();
        c.close();
    }
}

void AdminTables::RevokeAllGroupGrants()
{
    revokeAll(groupRevocations());
}

void AdminTables::createMissing(const QStringList &missing)
{
    StatusScope status(m_progress, QStringLiteral("Creating GrantGroups"));
    engine::KeptTransaction &tr = m_data.transaction;
    const QStringList &names = adminTableNames();
    m_progress.startProgress(int(missing.size()));
    tr.run([&] {
        for (int i = 0; i < names.size(); ++i) {
            if (!missing.contains(names.at(i)))
                continue;
            // Index i is shared with adminTableNames(), so each missing name gets its own
            // definition.
            exec({adminTableDefinitions().at(i).create});
            exec({adminTableDefinitions().at(i).grant});
            m_progress.stepProgress();
        }
    });
    tr.commit();
    // A creation cut short leaves its tables empty, since rows come only
    // after all six exist: the import then gives what a whole creation
    // gives. Tables that hold rows are someone's work and stay as they are.
    const bool empty = tr.run([&] {
        for (const QString &t : names)
            if (!m_data.namesQ({QStringLiteral("select first 1 1 from ") + t}).isEmpty())
                return false;
        return true;
    });
    // importExisting writes into the still-open transaction; this commit makes the import
    // permanent.
    if (empty) {
        importExisting();
        tr.commit();
    }
}

void AdminTables::dropPresent(const QStringList &present)
{
    StatusScope status(m_progress, QStringLiteral("Erase"));
    m_data.closeGroupDataSets();
    m_data.transaction.run([&] { dropTables(present); });
    m_data.transaction.commit();
}

QVector<QPair<QString, qint64>> AdminTables::rowsHeld(const QStringList &tables)
{
    QVector<QPair<QString, qint64>> held;
    m_data.transaction.run([&] {
        for (const QString &t : tables) {
            // value(0) on an empty result reads as 0, so such a table is left out like an empty
            // one.
            const qint64 rows = m_data.namesQ({QStringLiteral("select count(*) from ") + t}).value(0).toLongLong();
            if (rows > 0)
                held.append({t, rows});
        }
    });
    return held;
}

void AdminTables::erase(bool revoke)
{
    StatusScope status(m_progress, QStringLiteral("Erase"));
    // Every statement of the revokes built first: a name no statement can
    // carry is refused before anything is revoked, the pages left as they
    // were.
    QVector<GroupRevocation> revocations;
    if (revoke) {
        revocations = m_data.transaction.run([&] { return groupRevocations(); });
        // The statements are built only for the refusal this can raise, not kept.
        for (const GroupRevocation &v : revocations)
            revokeStatement(v.privilege, v.column, v.object, v.users);
    }
    m_data.closeGroupDataSets();
    // The revokes and drops share one transaction, so the commit below applies them together.
    m_data.transaction.run([&] {
        revokeAll(revocations);
        DropGrantTables();
    });
    // A drop of a table another connection has used fails only here.
    m_data.transaction.commit();
}

} // namespace privileges
