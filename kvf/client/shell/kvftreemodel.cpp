/*
 * Holds a tree of named nodes behind Qt's item model interface and merges newly fetched names into
 * one level of it. An index carries its node in internalPointer(), and getItem() turns an invalid
 * index into the hidden root, so the top level is handled like a deeper one. Rows change through
 * insertRows() and removeRows(), which wrap the node's own insertChildren() and removeChildren()
 * in the notifications that views need; ResetModel() replaces the whole tree instead.
 * columnCount() is left to derived models.
 */
#include "kvftreemodel.h"

#include <QSet>

namespace {

KVFTreeItem *newRoot()
{
    auto *root = new KVFTreeItem(nullptr);
    root->setData(0, Qt::DisplayRole, QStringLiteral("/"));
    return root;
}

QString nameOf(const KVFTreeItem *item)
{
    return item->data(0, Qt::UserRole).toString();
}

} // namespace

KVFTreeItem::KVFTreeItem(KVFTreeItem *parent)
    : theParent(parent)
{
}

KVFTreeItem::~KVFTreeItem()
{
    qDeleteAll(theChildren);
}

KVFTreeItem *KVFTreeItem::child(int row) const
{
    return row >= 0 && row < theChildren.size() ? theChildren.at(row) : nullptr;
}

int KVFTreeItem::childCount() const
{
    return theChildren.size();
}

int KVFTreeItem::childNumber() const
{
    // A linear search among the siblings, since a node does not store its row, which shifts as
    // siblings come and go. The root answers 0.
    return theParent ? theParent->theChildren.indexOf(const_cast<KVFTreeItem *>(this)) : 0;
}

KVFTreeItem *KVFTreeItem::parent() const
{
    return theParent;
}

QVariant KVFTreeItem::data(int column, int role) const
{
    return theData.value(qMakePair(column, role));
}

bool KVFTreeItem::setData(int column, int role, const QVariant &value)
{
    if (column < 0)
        return false;
    theData[qMakePair(column, role)] = value;
    return true;
}

bool KVFTreeItem::insertChildren(int position, int count, int)
{
    if (position < 0 || position > theChildren.size())
        return false;
    // Each new node goes in at the same position; they are all blank, so their order among
    // themselves does not matter.
    for (int i = 0; i < count; ++i)
        theChildren.insert(position, new KVFTreeItem(this));
    return true;
}

bool KVFTreeItem::removeChildren(int position, int count)
{
    if (position < 0 || position + count > theChildren.size())
        return false;
    // takeAt() moves the later siblings up, so the position stays the same for each step. Deleting
    // a node frees its sub-tree too.
    for (int i = 0; i < count; ++i)
        delete theChildren.takeAt(position);
    return true;
}

KVFTreeModel::KVFTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , theRoot(newRoot())
{
}

KVFTreeModel::~KVFTreeModel()
{
    // Persistent indexes refer to nodes, so they go before the nodes do.
    theIndexes.clear();
    delete theRoot;
}

KVFTreeItem *KVFTreeModel::getItem(const QModelIndex &index) const
{
    if (index.isValid()) {
        if (auto *item = static_cast<KVFTreeItem *>(index.internalPointer()))
            return item;
    }
    return theRoot;
}

KVFTreeItem *KVFTreeModel::getItem(const QModelIndex &parent, int row) const
{
    return getItem(parent)->child(row);
}

QModelIndex KVFTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    KVFTreeItem *child = getItem(parent, row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex KVFTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    KVFTreeItem *parentItem = getItem(index)->parent();
    // Top-level nodes must answer an invalid parent, because the root has no index of its own that
    // a view could know.
    if (!parentItem || parentItem == theRoot)
        return QModelIndex();
    return createIndex(parentItem->childNumber(), 0, parentItem);
}

int KVFTreeModel::rowCount(const QModelIndex &parent) const
{
    return getItem(parent)->childCount();
}

QVariant KVFTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return getItem(index)->data(index.column(), role);
}

bool KVFTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // An invalid index resolves to the root, but its column is -1, which the item refuses, so the
    // root cannot be changed this way.
    if (!getItem(index)->setData(index.column(), Qt::EditRole, value))
        return false;
    // An empty role list tells views that any role may have changed.
    emit dataChanged(index, index, {});
    return true;
}

bool KVFTreeModel::insertRows(int position, int rows, const QModelIndex &parent)
{
    KVFTreeItem *item = getItem(parent);
    // Checked before beginInsertRows(), because an announced change has to take place. The
    // announced last row is inclusive: 3 rows at position 2 are rows 2 to 4.
    if (position < 0 || position > item->childCount() || rows <= 0)
        return false;
    beginInsertRows(parent, position, position + rows - 1);
    const bool inserted = item->insertChildren(position, rows, columnCount(QModelIndex()));
    endInsertRows();
    return inserted;
}

bool KVFTreeModel::removeRows(int position, int rows, const QModelIndex &parent)
{
    KVFTreeItem *item = getItem(parent);
    if (position < 0 || rows <= 0 || position + rows > item->childCount())
        return false;
    beginRemoveRows(parent, position, position + rows - 1);
    const bool removed = item->removeChildren(position, rows);
    endRemoveRows();
    return removed;
}

bool KVFTreeModel::canFetchMore(const QModelIndex &parent) const
{
    // A new node reports more to fetch until the flag is cleared, even while it has no children.
    return getItem(parent)->theMoreToFetch;
}

Qt::ItemFlags KVFTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index);
}

void KVFTreeModel::ResetModel()
{
    // Views must drop their old indexes before the nodes are freed. The new root starts with
    // theMoreToFetch set, so the tree can be fetched again.
    beginResetModel();
    theIndexes.clear();
    delete theRoot;
    theRoot = newRoot();
    endResetModel();
}

// Walks the sorted names and the remaining children side by side, which relies on the children
// already standing in the same order. With children b and d and the ascending names A, B and D, A
// sorts before b, so a row goes in at 0; then B meets b and D meets d, so both nodes keep their
// sub-trees and just take the new spelling.
void KVFTreeModel::FetchedChildren(const QModelIndex &parent, const std::vector<QString> &names, bool ascending)
{
    KVFTreeItem *item = getItem(parent);
    // A parent index in another column than 0 has no children of its own.
    const QModelIndex parentIndex = parent.isValid() ? parent.sibling(parent.row(), 0) : parent;
    std::vector<QString> sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(), [ascending](const QString &a, const QString &b) {
        // Descending swaps the operands instead of negating the result, since a comparison that is
        // true for equal names would break the rules of the sort.
        return ascending ? a.toLower() < b.toLower() : b.toLower() < a.toLower();
    });
    QSet<QString> wanted;
    for (const QString &name : sorted)
        wanted.insert(name.toLower());

    // Nodes whose names are gone leave first, so that each child left has a counterpart among the
    // names. After a removal i stays, because the next child has moved into that row.
    for (int i = 0; i < item->childCount();) {
        if (wanted.contains(nameOf(item->child(i)).toLower()))
            ++i;
        else
            removeRows(i, 1, parentIndex);
    }
    const int count = int(sorted.size());
    for (int i = 0; i < item->childCount() && i < count; ++i) {
        const QString fresh = sorted[size_t(i)].toLower();
        const QString present = nameOf(item->child(i)).toLower();
        if (ascending ? fresh < present : present < fresh)
            insertRows(i, 1, parentIndex);
        // Written to the node directly, since the model's setData() accepts the edit role only.
        item->child(i)->setData(0, Qt::UserRole, sorted[size_t(i)]);
    }
    const int have = item->childCount();
    // The names left over belong behind the existing children, so a single insertRows() call
    // announces them together.
    if (have < count) {
        insertRows(have, count - have, parentIndex);
        for (int i = have; i < count; ++i)
            item->child(i)->setData(0, Qt::UserRole, sorted[size_t(i)]);
    }
}

void KVFTreeModel::EmitOnRefreshed()
{
    emit OnRefreshed();
}

void KVFTreeModel::EmitFetched()
{
    emit Fetched();
}
