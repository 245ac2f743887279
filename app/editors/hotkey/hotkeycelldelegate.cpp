#include "hotkeycelldelegate.h"

#include "qthotkeyeditorwindow.h"

#include <QWidget>
#include <QWidgetItem>

namespace {

const int sidePadding = 4;
const int bottomPadding = 1;

struct ColumnPlacement
{
    Qt::Alignment alignment;
    int topPadding;
};

ColumnPlacement placementOf(int column)
{
    switch (column) {
    case QtHotkeyEditorWindow::MacroColumn:
    case QtHotkeyEditorWindow::MacroInfoColumn:
        return {{}, 6};
    case QtHotkeyEditorWindow::EnabledColumn:
        return {Qt::AlignHCenter, 0};
    default:
        return {{}, 0};
    }
}

} // namespace

HotkeyCellDelegate::HotkeyCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void HotkeyCellDelegate::placeCellWidget(QWidget *widget, const QRect &cellRect, int column) const
{
    auto placed = m_placements.find(widget);
    if (placed == m_placements.end()) {
        placed = m_placements.insert(widget, Placement());
        connect(widget, &QObject::destroyed, this, [this, widget] { m_placements.remove(widget); });
    } else if (placed->cell.size() == cellRect.size()
               && placed->geometry.translated(cellRect.topLeft() - placed->cell.topLeft()) == widget->geometry()) {
        // Where it was placed, or moved along with its cell (a scroll).
        return;
    }
    const ColumnPlacement placement = placementOf(column);
    // The layout item that a padding layout holds the widget in: it sizes
    // and aligns the widget within the space inside the padding. A layout
    // item keeps its widget from standing out above or left of the parent,
    // as a cell scrolled partly out of view does: the widget is placed in the
    // cell as if the cell stood at the origin, then moved along with it.
    QWidgetItem item(widget);
    item.setAlignment(placement.alignment);
    const int top = bottomPadding + placement.topPadding;
    const QSize inside(qMax(0, cellRect.width() - 2 * sidePadding), qMax(0, cellRect.height() - top - bottomPadding));
    item.setGeometry(QRect(QPoint(sidePadding, top), inside));
    widget->move(widget->pos() + cellRect.topLeft());
    *placed = {cellRect, widget->geometry()};
}

int HotkeyCellDelegate::cellWidthHint(QWidget *widget)
{
    return QWidgetItem(widget).sizeHint().width() + 2 * sidePadding;
}

void HotkeyCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    placeCellWidget(editor, option.rect, index.column());
}

void HotkeyCellDelegate::setEditorData(QWidget *, const QModelIndex &) const {}

void HotkeyCellDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}
