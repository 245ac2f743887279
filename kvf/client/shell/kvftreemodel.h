#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPersistentModelIndex>

#include <vector>

// One node of a lazily fetched tree; it owns its children.
class KVFTreeItem
{
public:
    explicit KVFTreeItem(KVFTreeItem *parent);
    ~KVFTreeItem();
    KVFTreeItem(const KVFTreeItem &) = delete;
    KVFTreeItem &operator=(const KVFTreeItem &) = delete;

    KVFTreeItem *child(int row) const;
    int childCount() const;
    int childNumber() const;
    KVFTreeItem *parent() const;
    QVariant data(int column, int role) const;
    bool setData(int column, int role, const QVariant &value);
    bool insertChildren(int position, int count, int columns);
    bool removeChildren(int position, int count);

    QList<KVFTreeItem *> theChildren;
    QMap<QPair<int, int>, QVariant> theData;
    KVFTreeItem *theParent;
    // Cleared by a derived model once it fetched the item's children.
    bool theMoreToFetch = true;
};

// The base of models whose tree is filled one level at a time from names
// that arrive later; a fetched level merges into the existing one, so nodes
// that stay keep their sub-trees and views see only real changes. The name
// of a child is column 0 under the user role.
class KVFTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit KVFTreeModel(QObject *parent = nullptr);
    ~KVFTreeModel() override;

    KVFTreeItem *getItem(const QModelIndex &index) const;
    KVFTreeItem *getItem(const QModelIndex &parent, int row) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void ResetModel();
    void FetchedChildren(const QModelIndex &parent, const std::vector<QString> &names, bool ascending);
    void EmitOnRefreshed();
    void EmitFetched();

    // Persistent indexes of the derived model's choosing.
    QMap<QString, QPersistentModelIndex> theIndexes;

signals:
    void OnRefreshed();
    void Fetched();

private:
    KVFTreeItem *theRoot;
};
