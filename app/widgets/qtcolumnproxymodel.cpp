/*
 * Shows the children of m_columnParentIndex as top level rows. Row and column numbers are the same
 * on both sides, and mapping just adds or drops the parent. A new source, a new parent and a reset
 * of the source all end in a full reset here, and drops on the empty area are passed on as drops
 * on the parent.
 */
#include "qtcolumnproxymodel.h"

QtColumnProxyModel::QtColumnProxyModel(QListView *column, QObject *parent)
    : QtColumnProxyModel(column, nullptr, QModelIndex(), parent)
{
}

QtColumnProxyModel::QtColumnProxyModel(QListView *column, QAbstractItemModel *source,
                                       const QModelIndex &parentIndex, QObject *parent)
    : QAbstractProxyModel(parent), m_columnListView(column)
{
    setSourceModelAndParentIndex(source, parentIndex);
}

void QtColumnProxyModel::setSourceModelAndParentIndex(QAbstractItemModel *source, const QModelIndex &parentIndex)
{
    // A reset would make the attached view lose its selection, so nothing happens when nothing
    // changes.
    if (source == sourceModel() && parentIndex == m_columnParentIndex)
        return;
    // Needed even if just the parent changes: without it the connection below would be made twice
    // for the same source.
    if (QAbstractItemModel *previous = sourceModel())
        disconnect(previous, &QAbstractItemModel::modelReset, this, &QtColumnProxyModel::reset);
    QAbstractProxyModel::setSourceModel(source);
    m_columnParentIndex = parentIndex;
    reset();
    if (source)
        connect(source, &QAbstractItemModel::modelReset, this, &QtColumnProxyModel::reset);
}

void QtColumnProxyModel::setParentIndex(const QModelIndex &parentIndex)
{
    if (parentIndex == m_columnParentIndex)
        return;
    m_columnParentIndex = parentIndex;
    reset();
}

void QtColumnProxyModel::clear()
{
    setSourceModelAndParentIndex(nullptr, QModelIndex());
}

void QtColumnProxyModel::reset()
{
    beginResetModel();
    endResetModel();
}

QModelIndex QtColumnProxyModel::index(int row, int column, const QModelIndex &) const
{
    // Row and column are all that identifies an index here, and they are not checked against the
    // counts.
    return createIndex(row, column);
}

QModelIndex QtColumnProxyModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int QtColumnProxyModel::rowCount(const QModelIndex &) const
{
    return sourceModel() ? sourceModel()->rowCount(m_columnParentIndex) : 0;
}

int QtColumnProxyModel::columnCount(const QModelIndex &) const
{
    return sourceModel() ? sourceModel()->columnCount(m_columnParentIndex) : 0;
}

QModelIndex QtColumnProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceModel())
        return QModelIndex();
    const QModelIndex sourceParent = sourceIndex.model() ? sourceIndex.parent() : QModelIndex();
    // Direct children of the parent alone have a place here. With parent A, its row 2 maps to row
    // 2, while a child of that row, or A itself, gives an invalid index.
    if (sourceParent != m_columnParentIndex)
        return QModelIndex();
    return index(sourceIndex.row(), sourceIndex.column());
}

QModelIndex QtColumnProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!sourceModel() || proxyIndex.parent().isValid())
        return QModelIndex();
    return sourceModel()->index(proxyIndex.row(), proxyIndex.column(), m_columnParentIndex);
}

bool QtColumnProxyModel::isDropOnEmptyArea(int row, int column, const QModelIndex &parent)
{
    return row == -1 && column == -1 && !parent.isValid();
}

bool QtColumnProxyModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                         const QModelIndex &parent) const
{
    // The parent is invalid in this case, and the base class would map it to the root of the
    // source. Naming the column's parent makes the drop land in the item whose children are shown.
    if (sourceModel() && isDropOnEmptyArea(row, column, parent))
        return sourceModel()->canDropMimeData(data, action, -1, -1, m_columnParentIndex);
    return QAbstractProxyModel::canDropMimeData(data, action, row, column, parent);
}

bool QtColumnProxyModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                      const QModelIndex &parent)
{
    // Has to translate as canDropMimeData does, or the drop would go elsewhere than the place that
    // was checked.
    if (sourceModel() && isDropOnEmptyArea(row, column, parent))
        return sourceModel()->dropMimeData(data, action, -1, -1, m_columnParentIndex);
    return QAbstractProxyModel::dropMimeData(data, action, row, column, parent);
}
