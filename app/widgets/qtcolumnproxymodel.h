#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>

class QListView;

// One level of a tree model as a flat list: the children of one parent index
// of the source, for one column of a QtColumnView. It relays only the
// source's model resets.
class QtColumnProxyModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    QtColumnProxyModel(QListView *column, QObject *parent);
    QtColumnProxyModel(QListView *column, QAbstractItemModel *source, const QModelIndex &parentIndex,
                       QObject *parent);

    void setSourceModelAndParentIndex(QAbstractItemModel *source, const QModelIndex &parentIndex);
    QListView *columnWidget() const { return m_columnListView; }
    QModelIndex parentIndex() const { return m_columnParentIndex; }
    void setParentIndex(const QModelIndex &parentIndex);
    void clear();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

public slots:
    void reset();

private:
    // A drop on the empty area of the column, neither on nor between items.
    static bool isDropOnEmptyArea(int row, int column, const QModelIndex &parent);

    QModelIndex m_columnParentIndex;
    QListView *m_columnListView = nullptr;
};
