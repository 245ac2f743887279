#pragma once

#include <QAbstractItemModel>

// The item-model base of anything shown in a QtColumnView. A model reports
// an item that changed its place among its siblings with rowMoved; every
// other structural change (rows added, removed or re-parented) it reports as
// a model reset, since the column proxies relay nothing else.
class QtColumnViewModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

signals:
    void rowMoved(const QModelIndex &before, const QModelIndex &after);
};
