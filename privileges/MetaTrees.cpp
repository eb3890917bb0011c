/*
 * Builds the two privilege-editor trees from the database catalogue, shows them in Qt tree
 * widgets, and keeps them and the page datasets in step afterwards. FillMetaTree reads tables,
 * views, procedures, triggers and users inside the data's transaction into plain TreeNode values.
 * It makes an object tree (tables, views whose columns are read later, procedures) and a user tree
 * (users, triggers, views, procedures). showTree turns these into widget items, keeping the
 * picture numbers and a pending-columns flag in item roles; when such an item is opened,
 * columnNodes reads its columns and showColumns attaches them and clears the flag. The user-node
 * functions edit the Users branch of a shown tree, and refreshPageData reopens a page's datasets
 * at their old rows.
 */
#include "privileges/MetaTrees.h"

#include "engine/EngineLists.h"
#include "engine/Error.h"
#include "privileges/AdminTables.h"
#include "privileges/gdata_un.h"

#include <QHash>
#include <QTreeWidget>
#include <algorithm>

namespace privileges {

namespace {

TreeNode node(const QString &text, int image, int selected)
{
    return TreeNode{text, image, selected, {}};
}

TreeNode objectNode(const QString &name)
{
    return node(name, TreeImage::Object, TreeImage::ObjectSelected);
}

TreeNode columnsLater(const QString &name)
{
    TreeNode n = objectNode(name);
    // Such a node gets its columns only when first needed, through columnNodes and showColumns, or
    // all at once through readAllColumns.
    n.columnsPending = true;
    return n;
}

TreeNode root(const QString &caption, const QStringList &objects)
{
    TreeNode r = node(caption, TreeImage::Root, TreeImage::RootSelected);
    for (const QString &name : objects)
        r.children << objectNode(name);
    return r;
}

TreeNode userNode(const QString &name)
{
    // Only the exact upper-case name PUBLIC gets the public pictures; every other name is shown as
    // a user.
    return name == QLatin1String("PUBLIC") ? node(name, TreeImage::Public, TreeImage::PublicSelected)
                                           : node(name, TreeImage::User, TreeImage::UserSelected);
}

QStringList registeredUsers(TGrantData &data, bool administrativeTables)
{
    // A failed SELECT changes nothing in the open transaction, which keeps
    // its pending grants. Registered users the session may not read are no
    // error: the server's users stand in for them, and a user the server
    // does not let read those either simply gets an empty "Users".
    if (administrativeTables) {
        try {
            return data.namesQ(usersStatement());
        } catch (const engine::Error &) {
        }
    }
    try {
        return data.namesQ({serverUsersStatement()});
    } catch (const engine::Error &) {
        return {};
    }
}

} // namespace

QString tablesRoot() { return QStringLiteral("Tables"); }
QString viewsRoot() { return QStringLiteral("Views"); }
QString proceduresRoot() { return QStringLiteral("Stored Procedures"); }
QString usersRoot() { return QStringLiteral("Users"); }
QString triggersRoot() { return QStringLiteral("Triggers"); }

TableLists fDbiOpenTableList(engine::EngineLists &lists)
{
    TableLists out;
    for (const engine::TableInfo &t : lists.tables()) {
        // Administrative tables never appear among the tables or views; finding one only sets the
        // flag that lets registeredUsers read users from META$USERSDEF.
        if (isAdminTable(t.name)) {
            out.administrativeTables = true;
            continue;
        }
        (t.isView ? out.views : out.tables) << t.name;
    }
    out.procedures = lists.procedures();
    return out;
}

QStringList fDbiOpenFieldsList(engine::EngineLists &lists, const QString &tableOrView)
{
    QStringList names;
    for (const engine::FieldInfo &f : lists.fields(tableOrView))
        names << f.name;
    return names;
}

QString triggersStatement()
{
    // Only rows with system flag 0, so the engine's own triggers are left out.
    return QStringLiteral("select rdb$trigger_name from RDB$TrIggers where rdb$SYSTEM_FLAG=0");
}

QStringList usersStatement()
{
    // PUBLIC is taken only from its usertype 2 row and every other name only from usertype 0 rows;
    // distinct lists each name once.
    return {QStringLiteral("select distinct ugname from meta$usersdef where (((usertype=0) and (ugname<>'PUBLIC'))"),
            QStringLiteral(" or((usertype=2) and (ugname='PUBLIC')))")};
}

QString serverUsersStatement()
{
    // SYSDBA is left out of the fallback user list.
    return QStringLiteral("select sec$user_name from sec$users where sec$user_name<>'SYSDBA'");
}

TreeNodes columnNodes(TGrantData &data, const QString &tableOrView)
{
    // The transaction's guard is not used: it would roll back every page's
    // pending work for a read that changes nothing.
    data.transaction.ensure();
    engine::EngineLists lists(data.grantdb);
    TreeNodes columns;
    for (const QString &column : fDbiOpenFieldsList(lists, tableOrView))
        columns << node(column, TreeImage::Column, TreeImage::ColumnSelected);
    // Columns come back sorted by name, as the trees are after FillMetaTree.
    sortLevels(columns);
    return columns;
}

void readAllColumns(TGrantData &data, TreeNodes &nodes)
{
    // Recurses into every node, so pending objects at any depth are filled; each fill reads the
    // catalogue once for that object.
    for (TreeNode &n : nodes) {
        if (n.columnsPending) {
            n.children = columnNodes(data, n.text);
            n.columnsPending = false;
        }
        readAllColumns(data, n.children);
    }
}

void sortLevels(TreeNodes &nodes)
{
    // Stable, so equal texts keep their build order; QString's operator< compares code units, so
    // case counts, for example "Views" sorts before "stored".
    std::stable_sort(nodes.begin(), nodes.end(), [](const TreeNode &a, const TreeNode &b) { return a.text < b.text; });
    for (TreeNode &n : nodes)
        sortLevels(n.children);
}

MetaTrees FillMetaTree(TGrantData &data, OperationProgress &progress)
{
    StatusScope status(progress, QStringLiteral("Creating MetaTree..."));
    // Progress is sized up front at about two steps for each view and table, one for each
    // procedure, and a few fixed steps.
    return data.transaction.run([&] {
        engine::EngineLists lists(data.grantdb);
        const TableLists names = fDbiOpenTableList(lists);
        progress.startProgress(2 * int(names.views.size()) + int(names.procedures.size())
                               + 2 * int(names.tables.size()) + 11);
        progress.stepProgress();

        MetaTrees trees;
        // Procedures and views are the same nodes in both trees; only the
        // object tree gives views their columns.
        if (!names.procedures.isEmpty()) {
            trees.usertree << root(proceduresRoot(), names.procedures);
            for (int i = 0; i <= names.procedures.size(); ++i)
                progress.stepProgress();
        }
        if (!names.views.isEmpty()) {
            // Prepended so that, until the tables go in, the Views root is the first node of the
            // copy made below; the loop that marks view columns relies on that.
            trees.usertree.prepend(root(viewsRoot(), names.views));
            for (int i = 0; i <= names.views.size(); ++i)
                progress.stepProgress();
        }
        if (!trees.usertree.isEmpty()) {
            trees.metatree = trees.usertree;
            progress.stepProgress();
        }
        if (!names.views.isEmpty()) {
            for (TreeNode &view : trees.metatree.first().children) {
                view.columnsPending = true;
                progress.stepProgress();
            }
        }
        TreeNode tables = root(tablesRoot(), {});
        progress.stepProgress();
        for (const QString &table : names.tables) {
            progress.stepProgress();
            progress.stepProgress();
            tables.children << columnsLater(table);
        }
        // The final sort puts the roots in name order, so these prepends matter only for the Views
        // lookup above.
        trees.metatree.prepend(std::move(tables));
        sortLevels(trees.metatree);
        progress.stepProgress();

        // Unlike the user queries, a failure here is not caught in this function.
        const QStringList triggers = data.namesQ({triggersStatement()});
        progress.stepProgress();
        if (!triggers.isEmpty()) {
            trees.usertree.prepend(root(triggersRoot(), triggers));
            progress.stepProgress();
        }
        progress.stepProgress();

        TreeNode users = root(usersRoot(), {});
        progress.stepProgress();
        // The Users root is added even when no user can be read.
        for (const QString &name : registeredUsers(data, names.administrativeTables))
            users.children << userNode(name);
        trees.usertree.prepend(std::move(users));
        progress.stepProgress();
        sortLevels(trees.usertree);
        return trees;
    });
}

namespace {

// Roles UserRole and UserRole + 1 hold the two picture numbers; this one marks an object whose
// columns have not been read.
constexpr int kColumnsPendingRole = Qt::UserRole + 2;

// One icon per picture pair, shared by every item that shows it: an icon of
// its own per item would copy the pictures thousands of times.
class TreeIcons {
public:
    explicit TreeIcons(const QVector<QIcon> &images) : m_images(images) {}
    QIcon icon(int image, int selected)
    {
        // An unknown picture number gives a null icon, and makeItem then sets none; an unknown
        // selected number leaves the normal picture only.
        if (image >= m_images.size())
            return QIcon();
        // For example pictures 3 and 4 give key 3004; keys stay distinct while selected numbers
        // are below 1000.
        const int key = image * 1000 + selected;
        auto found = m_icons.find(key);
        if (found != m_icons.end())
            return *found;
        // Starts from the normal picture and adds each size of the selected picture in Selected
        // mode, so the view swaps pictures on selection.
        QIcon icon = m_images[image];
        if (selected < m_images.size())
            for (const QSize &size : m_images[selected].availableSizes())
                icon.addPixmap(m_images[selected].pixmap(size), QIcon::Selected);
        return *m_icons.insert(key, icon);
    }

private:
    // Only a reference: the picture list must outlive this cache, which every function here keeps
    // as a local.
    const QVector<QIcon> &m_images;
    QHash<int, QIcon> m_icons;
};

QTreeWidgetItem *makeItem(const TreeNode &n, TreeIcons &icons)
{
    auto *item = new QTreeWidgetItem(QStringList{n.text});
    item->setData(0, Qt::UserRole, n.image);
    item->setData(0, Qt::UserRole + 1, n.selectedImage);
    const QIcon icon = icons.icon(n.image, n.selectedImage);
    if (!icon.isNull())
        item->setIcon(0, icon);
    if (n.columnsPending) {
        item->setData(0, kColumnsPendingRole, true);
        // Shows an expand arrow although the item has no children yet, so it can be opened to
        // trigger the column read.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    for (const TreeNode &child : n.children)
        item->addChild(makeItem(child, icons));
    return item;
}

} // namespace

bool columnsPending(const QTreeWidgetItem &item)
{
    // Items never marked hold no value in this role, which reads as false.
    return item.data(0, kColumnsPendingRole).toBool();
}

void showColumns(QTreeWidgetItem &item, const TreeNodes &columns, const QVector<QIcon> &images)
{
    TreeIcons icons(images);
    QList<QTreeWidgetItem *> children;
    for (const TreeNode &c : columns)
        children << makeItem(c, icons);
    // Clearing the role makes columnsPending false, so a second opening does not read the columns
    // again; the arrow then follows the real children.
    item.setData(0, kColumnsPendingRole, QVariant());
    item.setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    item.addChildren(children);
}

void showTree(QTreeWidget &tree, const TreeNodes &roots, bool sorting, const QVector<QIcon> &images)
{
    // Sorting stays off while old items are cleared and new ones built, so nothing is reordered
    // item by item.
    tree.setSortingEnabled(false);
    tree.clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(roots.size());
    TreeIcons icons(images);
    for (const TreeNode &n : roots)
        items << makeItem(n, icons);
    // Sorting is switched on while the tree is empty: switched on after
    // the nodes are in, it sorts them twice at once, and a schema's
    // thousands of tables cost more there than building them.
    if (sorting) {
        tree.sortByColumn(0, Qt::AscendingOrder);
        tree.setSortingEnabled(true);
    }
    tree.addTopLevelItems(items);
}

namespace {

void reopenAt(engine::DataSet &ds, const engine::Bookmark &mark)
{
    engine::ControlsFrozen frozen(ds);
    ds.close();
    ds.open();
    // Close and open lose the current row; a valid bookmark brings it back, an invalid one leaves
    // the row where open puts it.
    if (mark.isValid())
        ds.gotoBookmark(mark);
}

// A master and its detail: both positions are taken before the master's
// reopen moves the detail.
void reopenPair(engine::DataSet &master, engine::DataSet &detail)
{
    const engine::Bookmark detailMark = detail.bookmark();
    reopenAt(master, master.bookmark());
    reopenAt(detail, detailMark);
}

} // namespace

namespace {

QTreeWidgetItem *userNode(QTreeWidget &tree, const QString &user)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = tree.topLevelItem(i);
        if (root->text(0) != usersRoot())
            continue;
        // A null name asks for the Users root itself; an empty but non-null name is matched
        // against the children.
        if (user.isNull())
            return root;
        // Exact, case-sensitive match on the shown text; the first match wins.
        for (int c = 0; c < root->childCount(); ++c)
            if (root->child(c)->text(0) == user)
                return root->child(c);
    }
    // No Users root, or no such user; callers take nullptr as nothing to do.
    return nullptr;
}

} // namespace

void addUserNode(QTreeWidget &tree, const QString &user, const QVector<QIcon> &images)
{
    // Without a Users root nothing is added; the new node goes at the end unless the widget's
    // sorting is on.
    if (QTreeWidgetItem *root = userNode(tree, QString()))
    {
        TreeIcons icons(images);
        root->addChild(makeItem(TreeNode{user, TreeImage::User, TreeImage::UserSelected, {}}, icons));
    }
}

void renameUserNode(QTreeWidget &tree, const QString &oldName, const QString &newName)
{
    // The new name is shown in upper case, while the old one must match the shown text exactly.
    if (QTreeWidgetItem *node = userNode(tree, oldName))
        node->setText(0, newName.toUpper());
}

void removeUserNode(QTreeWidget &tree, const QString &user)
{
    // Deleting a QTreeWidgetItem takes it out of its parent; deleting nullptr, when the user is
    // not found, does nothing.
    delete userNode(tree, user);
}

bool refreshPageData(TGrantData &data, const QString &page)
{
    // Returns true only for the two pages handled completely here; the user pages are reopened but
    // still report false.
    if (page == QLatin1String("GrantGroups")) {
        reopenAt(data.MetaGrantDef, data.MetaGrantDef.bookmark());
        if (data.MetaGrantlist.isActive())
            data.MetaGrantlist.refresh();
        return true;
    }
    if (page == QLatin1String("GrantInfo")) {
        reopenAt(data.TrigList, data.TrigList.bookmark());
        return true;
    }
    if (page == QLatin1String("UserGroups") || page == QLatin1String("GrantAction")) {
        reopenAt(data.usersdef, data.usersdef.bookmark());
        // usersdef is reopened first, then the page's own master and detail pair.
        if (page == QLatin1String("UserGroups"))
            reopenPair(data.usergrp, data.usersgrp);
        else
            reopenPair(data.metagrp, data.metasgrp);
    }
    return false;
}

} // namespace privileges
