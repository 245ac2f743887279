#pragma once

#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>

// Places the hotkey table's cell widgets in their cells as a padding layout
// would: 4 pixels in from the left and the right, 1 from the bottom, 1 plus
// the column's top padding from the top, aligned as the column asks. The
// cells are widgets of their own, not editors of the items' data.
class HotkeyCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit HotkeyCellDelegate(QObject *parent);

    // The width a cell needs for `widget`, its padding included.
    static int cellWidthHint(QWidget *widget);

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    // Gives `widget`, the cell widget of `column`, its place in a cell at
    // `cellRect`.
    void placeCellWidget(QWidget *widget, const QRect &cellRect, int column) const;

    // Where each widget was last placed: the view places every cell at each
    // of its layouts, placing costs the widget's size hint, and the place
    // changes only with the cell's size and position (unless the widget was
    // moved otherwise meanwhile).
    struct Placement
    {
        QRect cell;
        QRect geometry;
    };
    mutable QHash<const QWidget *, Placement> m_placements;
};
