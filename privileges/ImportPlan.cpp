#include "privileges/ImportPlan.h"

#include "engine/Database.h"
#include "engine/SqlText.h"
#include "engine/Statement.h"
#include "privileges/AdminTables.h"
#include "privileges/PrivilegeKinds.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace privileges {

namespace {

QString typeWord(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Table:
        return QStringLiteral("Table");
    case ObjectKind::View:
        return QStringLiteral("View");
    case ObjectKind::Procedure:
        return QStringLiteral("Procedure");
    case ObjectKind::Other:
        break;
    }
    return QString();
}

bool importable(ObjectKind kind, QChar letter, const QString &user, const QString &owner, const QString &relation)
{
    if (kind == ObjectKind::Other || privilegeWord(letter).isEmpty())
        return false;
    // Execute belongs to procedures, the other four to relations.
    if ((letter == QLatin1Char('X')) != (kind == ObjectKind::Procedure))
        return false;
    if (user == owner)
        return false;
    return !isAdminTable(relation);
}

// The names met in the catalogue, each held once however many rows name it:
// a large database names the same users, objects and owners over and over,
// and a copy of a held name costs no more than a reference to it.
class NameTable {
public:
    int id(const QString &name)
    {
        const auto it = m_ids.constFind(name);
        if (it != m_ids.cend())
            return *it;
        const int id = int(m_names.size());
        m_names.append(name);
        m_ids.insert(name, id);
        return id;
    }
    const QString &name(int id) const { return m_names[id]; }
    // Once every name is in, only the names are needed, and no spare room.
    void dropIndex()
    {
        m_ids = QHash<QString, int>();
        m_names.squeeze();
    }

private:
    QHash<QString, int> m_ids;
    QVector<QString> m_names;
};

// An importable catalogue row, its names as entries of the name table.
struct SiftedRow {
    int user;
    int relation;
    int field; // -1: the whole object
    char16_t letter;
    quint8 option; // 1 with grant option, else 0
    ObjectKind kind;
};

void sift(NameTable &names, std::vector<SiftedRow> &kept, ObjectKind kind, QChar letter, int grantOption,
          const QString &user, const QString &owner, const QString &relation, const QString *field)
{
    if (!importable(kind, letter, user, owner, relation))
        return;
    kept.push_back(SiftedRow{names.id(user), names.id(relation), field ? names.id(*field) : -1, letter.unicode(),
                             quint8(grantOption > 0 ? 1 : 0), kind});
}

QVector<UserImport> planSifted(std::vector<SiftedRow> &rows, const NameTable &names)
{
    // Sorted by what makes a privilege one privilege; the grantor is not part
    // of it, so the rows of several grantors end up side by side and fold
    // into one. One name is one entry, so equal entries need no comparing.
    const auto order = [&names](int x, int y) { return x == y ? 0 : (names.name(x) < names.name(y) ? -1 : 1); };
    const auto compare = [&](const SiftedRow &x, const SiftedRow &y) {
        if (const int c = order(x.user, y.user))
            return c;
        if (const int c = order(x.relation, y.relation))
            return c;
        if (x.letter != y.letter)
            return x.letter < y.letter ? -1 : 1;
        if (x.field == y.field)
            return 0;
        if (x.field < 0 || y.field < 0)
            return x.field < 0 ? -1 : 1;
        return order(x.field, y.field);
    };
    std::sort(rows.begin(), rows.end(), [&](const SiftedRow &x, const SiftedRow &y) { return compare(x, y) < 0; });
    size_t folded = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (folded > 0 && compare(rows[folded - 1], rows[i]) == 0)
            rows[folded - 1].option = std::max(rows[folded - 1].option, rows[i].option);
        else
            rows[folded++] = rows[i];
    }
    rows.resize(folded);
    // Every list made at its final size: the plan of a large database is
    // most of what the import holds, and grown lists keep spare room.
    qsizetype users = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        users += i == 0 || rows[i].user != rows[i - 1].user ? 1 : 0;
    QVector<UserImport> plan;
    plan.reserve(users);
    for (size_t i = 0; i < rows.size(); ++i) {
        const SiftedRow &r = rows[i];
        if (i == 0 || rows[i - 1].user != r.user) {
            size_t end = i + 1;
            while (end < rows.size() && rows[end].user == r.user)
                ++end;
            plan.append(UserImport{names.name(r.user), {}});
            plan.last().privileges.reserve(qsizetype(end - i));
        }
        QString field;
        if (r.field >= 0) {
            field = names.name(r.field);
            if (field.isNull())
                field = QStringLiteral("");
        }
        plan.last().privileges.append(
            GroupPrivilege{names.name(r.relation), typeWord(r.kind), field, privilegeWord(QChar(r.letter)), r.option});
    }
    return plan;
}

} // namespace

QString groupName(const QString &user)
{
    return user + QStringLiteral("_Group");
}

QVector<UserImport> planImport(const QVector<CataloguePrivilege> &rows)
{
    NameTable names;
    std::vector<SiftedRow> kept;
    for (const CataloguePrivilege &r : rows)
        sift(names, kept, r.kind, r.letter, r.grantOption, r.user, r.owner, r.relation,
             r.field.isNull() ? nullptr : &r.field);
    names.dropIndex();
    return planSifted(kept, names);
}

QStringList leaveOutUnnamable(QVector<UserImport> &plan)
{
    // Thinned in place: a large plan is not held twice.
    QStringList leftOut;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < plan.size(); ++i) {
        UserImport &u = plan[i];
        QString why = engine::unnamableText(u.user);
        if (why.isEmpty() && !engine::isIdentifier(groupName(u.user)))
            why = QStringLiteral("the GrantGroup name %1 is longer than 31 characters.").arg(groupName(u.user));
        if (!why.isEmpty()) {
            leftOut << QStringLiteral("Every privilege of %1: %2").arg(u.user, why);
            continue;
        }
        qsizetype named = 0;
        for (qsizetype j = 0; j < u.privileges.size(); ++j) {
            const GroupPrivilege &p = u.privileges.at(j);
            QString reason = engine::unnamableText(p.relation);
            if (reason.isEmpty() && !p.field.isNull())
                reason = engine::unnamableText(p.field);
            if (reason.isEmpty()) {
                if (named != j)
                    u.privileges[named] = std::move(u.privileges[j]);
                ++named;
                continue;
            }
            const QString word = p.field.isNull() ? p.word : p.word + QLatin1Char('(') + p.field + QLatin1Char(')');
            leftOut << QStringLiteral("%1 on %2 to %3: %4").arg(word, p.relation, u.user, reason);
        }
        if (named == 0)
            continue;
        if (named != u.privileges.size())
            u.privileges.resize(named);
        if (kept != i)
            plan[kept] = std::move(u);
        ++kept;
    }
    if (kept != plan.size())
        plan.resize(kept);
    return leftOut;
}

QString leftOutText(const QStringList &leftOut)
{
    return QStringLiteral("The GrantGroups were created without these privileges, which the statements of this "
                          "program cannot name:\r\n")
           + leftOut.join(QStringLiteral("\r\n"));
}

QStringList cataloguePrivilegesSql()
{
    // Names travel as 31 single-byte characters (the catalogue's own columns
    // are four times as wide), so the thousands of rows of a large database
    // cost a quarter of the transfer; a name that is not plain ASCII fails
    // the name check anyway.
    return {
        QStringLiteral("select cast(a.rdb$user as varchar(31) character set none), a.rdb$privilege, a.rdb$grant_option,"),
        QStringLiteral(" cast(a.rdb$relation_name as varchar(31) character set none),"),
        QStringLiteral(" cast(a.rdb$field_name as varchar(31) character set none),"),
        QStringLiteral(" case when r.rdb$relation_name is null then"),
        QStringLiteral("   case when p.rdb$procedure_name is null then 0 else 3 end"),
        QStringLiteral("  when r.rdb$view_blr is null then 1 else 2 end,"),
        QStringLiteral(" cast(coalesce(r.rdb$owner_name, p.rdb$owner_name) as varchar(31) character set none)"),
        QStringLiteral(" from rdb$user_privileges a"),
        QStringLiteral(" left join rdb$relations r on a.rdb$object_type = 0 and r.rdb$relation_name = a.rdb$relation_name"),
        QStringLiteral("  and coalesce(r.rdb$system_flag, 0) = 0"),
        QStringLiteral(" left join rdb$procedures p on a.rdb$object_type = 5 and p.rdb$procedure_name = a.rdb$relation_name"),
        QStringLiteral("  and p.rdb$package_name is null and coalesce(p.rdb$system_flag, 0) = 0"),
        QStringLiteral(" where a.rdb$user_type = 8"),
    };
}

QStringList importInsertSql(ImportTable table)
{
    switch (table) {
    case ImportTable::UsersDef:
        return {QStringLiteral("insert into meta$usersdef values(:ugname,null,0)")};
    case ImportTable::GrantDef:
        return {QStringLiteral("insert into meta$grantdef values(:ggname,null)")};
    case ImportTable::GrantUsers:
        return {QStringLiteral("insert into meta$grantusers values(:id,:gfname,:ufname,0)")};
    case ImportTable::UsersGrant:
        return {QStringLiteral("insert into meta$usersgrant values(:id,:gfname,:ufname)")};
    case ImportTable::GrantList:
        break;
    }
    return {QStringLiteral("insert into meta$grantlist values(:id,:gfname,"),
            QStringLiteral(":tvname,:tvtype,:tvcols,:ggtype,:ggoption)")};
}

QVector<QVector<QVariant>> userImportRows(int n, const QString &user)
{
    const QString group = groupName(user);
    return {{user}, {group}, {n, group, user}, {n, group, user}};
}

QVector<QVariant> groupPrivilegeRow(int k, const QString &user, const GroupPrivilege &p)
{
    return {k, groupName(user), p.relation, p.type, p.field.isNull() ? QVariant() : QVariant(p.field), p.word,
            p.option};
}

QVector<UserImport> readImportPlan(engine::Database &db)
{
    static const ObjectKind kinds[] = {ObjectKind::Other, ObjectKind::Table, ObjectKind::View, ObjectKind::Procedure};
    NameTable names;
    std::vector<SiftedRow> kept;
    engine::Statement s(&db);
    s.setSql(cataloguePrivilegesSql());
    // A few hundred rows held at a time: a large catalogue is sifted as it
    // arrives, and only what the plan keeps stays.
    s.openEach([&](const engine::RowSet &rows) {
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            // Most rows of a large catalogue are of kinds the layer cannot
            // hold: they are passed over before any of their names is read.
            const int kind = rows.value(i, 5).toInt();
            if (kind < 1 || kind > 3)
                continue;
            const QString letter = rows.text(i, 1).trimmed();
            if (letter.size() != 1 || privilegeWord(letter.at(0)).isEmpty())
                continue;
            const QString field = rows.isNull(i, 4) ? QString() : rows.text(i, 4).trimmed();
            sift(names, kept, kinds[kind], letter.at(0), rows.value(i, 2).toInt(), rows.text(i, 0).trimmed(),
                 rows.text(i, 6).trimmed(), rows.text(i, 3).trimmed(), rows.isNull(i, 4) ? nullptr : &field);
        }
    });
    names.dropIndex();
    kept.shrink_to_fit();
    return planSifted(kept, names);
}

} // namespace privileges
