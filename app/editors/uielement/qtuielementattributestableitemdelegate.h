#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QTableView;
class QtUIElementEditor;

// Edits attribute values in place as one line of text, with a "..." button
// that opens the editor of several values; keeps the cell editor inside the
// viewport and draws boolean values as in an active window.
class QtUIElementAttributesTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The view (a QTableView) is the parent.
    QtUIElementAttributesTableItemDelegate(QtUIElementEditor *editor, QTableView *view);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void setEditorContainerGeometry(QWidget *editor, QTableView *view, const QModelIndex &index) const;

    // Opens the editor of several values for the row and stores its result.
    static void editMultipleValues(QtUIElementEditor *editor, const QModelIndex &index);

private:
    QTableView *tableView() const;

    QPointer<QtUIElementEditor> editor;
};
