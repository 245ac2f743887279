/*
 * Keeps a tree of named nodes and shows it as a one-column item model. Each index holds a raw
 * pointer to its node, which the tree owns through unique pointers, so a node's address survives
 * sorting and growth of the child lists. Paths are only ever added, and adding keeps the order of
 * arrival; only a rename sorts. Drops are recorded and leave the tree unchanged.
 */
#pragma once

#include "qtcolumnviewmodel.h"

#include <QMimeData>
#include <QStringList>

#include <memory>
#include <vector>

// A small tree for the column view's tests, built from paths such as
// "a/b/c". Indexes carry their node; a rename re-sorts the node among its
// siblings and is reported with rowMoved, any other change with a reset.
class TreeModel : public QtColumnViewModel
{
public:
    struct Node
    {
        QString name;
        Node *parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        int row() const
        {
            // The root has no siblings, so it counts as row 0. Other rows are searched for each
            // time, as a rename can change them.
            if (!parent)
                return 0;
            for (size_t i = 0; i < parent->children.size(); ++i) {
                if (parent->children[i].get() == this)
                    return int(i);
            }
            return -1;
        }
    };

    explicit TreeModel(const QStringList &paths = {}) { add(paths); }

    void add(const QStringList &paths)
    {
        beginResetModel();
        for (const QString &path : paths) {
            Node *node = &m_root;
            // Existing nodes are reused: after "a/b/c", the path "a/b/x" finds a and b and appends
            // only x.
            for (const QString &name : path.split('/'))
                node = child(node, name, true);
        }
        endResetModel();
    }

    QModelIndex indexOfPath(const QString &path) const
    {
        QModelIndex index;
        for (const QString &name : path.split('/')) {
            const Node *node = index.isValid() ? static_cast<Node *>(index.internalPointer()) : &m_root;
            // Looks up without creating, so an unknown name anywhere on the path ends in an
            // invalid index.
            Node *found = child(const_cast<Node *>(node), name, false);
            if (!found)
                return QModelIndex();
            index = createIndex(found->row(), 0, found);
        }
        return index;
    }

    void rename(const QString &path, const QString &newName)
    {
        // The path must exist, since an invalid index carries a null node. This index keeps the
        // old row for the signal below.
        const QModelIndex before = indexOfPath(path);
        auto *node = static_cast<Node *>(before.internalPointer());
        node->name = newName;
        auto &siblings = node->parent->children;
        // Only the owning pointers change places. Renaming x to 0x beside c moves it from row 1 to
        // row 0. One reported move is enough only while the other siblings are already in name
        // order.
        std::stable_sort(siblings.begin(), siblings.end(),
                         [](const std::unique_ptr<Node> &a, const std::unique_ptr<Node> &b) { return a->name < b->name; });
        emit rowMoved(before, createIndex(node->row(), 0, node));
    }

    void resetModel()
    {
        beginResetModel();
        endResetModel();
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        // Checks row and column against the counts, so the child access below stays in range.
        if (!hasIndex(row, column, parent))
            return QModelIndex();
        return createIndex(row, column, node(parent)->children[size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return QModelIndex();
        Node *parent = static_cast<Node *>(index.internalPointer())->parent;
        // The root has no index of its own, so top-level nodes report an invalid parent.
        if (!parent || parent == &m_root)
            return QModelIndex();
        return createIndex(parent->row(), 0, parent);
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Only column 0 has children, as Qt expects of tree models.
        return parent.column() > 0 ? 0 : int(node(parent)->children.size());
    }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return static_cast<Node *>(index.internalPointer())->name;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QtColumnViewModel::flags(index) | Qt::ItemIsDropEnabled | Qt::ItemIsEditable;
    }
    bool canDropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) const override
    {
        return true;
    }
    bool dropMimeData(const QMimeData *data, Qt::DropAction, int row, int column, const QModelIndex &parent) override
    {
        drops.append({data->text(), row, column, parent});
        return true;
    }

    struct Drop
    {
        QString text;
        int row;
        int column;
        // A plain index, not a persistent one: compare it before the tree changes.
        QModelIndex parent;
    };
    QList<Drop> drops;

private:
    Node *node(const QModelIndex &index) const
    {
        // An invalid index stands for the root. The cast is needed because the root is const
        // inside a const method.
        return index.isValid() ? static_cast<Node *>(index.internalPointer()) : const_cast<Node *>(&m_root);
    }
    static Node *child(Node *node, const QString &name, bool create)
    {
        for (auto &c : node->children) {
            if (c->name == name)
                return c.get();
        }
        if (!create)
            return nullptr;
        node->children.push_back(std::make_unique<Node>());
        node->children.back()->name = name;
        node->children.back()->parent = node;
        return node->children.back().get();
    }

    Node m_root;
};
