#include "qthotkeytablewidget.h"

#include "qmacroactionlibrarymodel.h"
#include "qtabstractlisteditortablemodel.h"
#include "qtbugworkarounds.h"
#include "qttableviewfullrowdropindicatorstyle.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>

#include <cmath>

QtHotkeyTableWidget::QtHotkeyTableWidget(QWidget *parent)
    : QTableWidget(parent)
{
    initialize();
}

QtHotkeyTableWidget::QtHotkeyTableWidget(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
{
    initialize();
}

void QtHotkeyTableWidget::initialize()
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
    // Over the application's style, which the table uses: a proxy without a
    // base style follows it without taking it over (a given base would be
    // deleted with the proxy).
    setStyle(new QtTableViewFullRowDropIndicatorStyle(nullptr, this));
}

int QtHotkeyTableWidget::dragEventRow(QDropEvent *event, bool *above) const
{
    const float y = float(event->posF().y() + verticalScrollBar()->value());
    const float h = float(verticalHeader()->defaultSectionSize());
    const float q = y / h;
    const float integral = std::floor(q);
    const bool upperHalf = q - integral <= 0.5f;
    if (above)
        *above = upperHalf;
    const int row = int(integral) + (upperHalf ? 0 : 1);
    return qMin(row, rowCount());
}

void QtHotkeyTableWidget::repositionDragEvent(QDropEvent *event) const
{
    bool above = true;
    const int row = dragEventRow(event, &above);
    const int h = verticalHeader()->defaultSectionSize();
    const int y = row * h - verticalScrollBar()->value() - (above ? 0 : 1);
    setDragEventPosition(event, QPointF(std::round(event->posF().x()), y));
}

// ---- Cell widgets ----
//
// Only the cell widgets of the rows in view, or near it, are shown. Every
// shown widget of the viewport costs each repaint, and each change of another
// shown widget, a pass over its siblings: a table of hundreds of rows of live
// widgets all shown grows slow with the square of its rows.

QRect QtHotkeyTableWidget::cellRect(int row, int column) const
{
    const int grid = showGrid() ? 1 : 0;
    return QRect(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column) - grid,
                 rowHeight(row) - grid);
}

bool QtHotkeyTableWidget::isRowInView(int row, int dy) const
{
    const int top = rowViewportPosition(row) + dy;
    const int height = rowHeight(row);
    return top + 2 * height > 0 && top - height < viewport()->height();
}

bool QtHotkeyTableWidget::isRowFarFromView(int row) const
{
    const int top = rowViewportPosition(row);
    const int page = viewport()->height();
    return top + rowHeight(row) < -page || top > 2 * page;
}

void QtHotkeyTableWidget::placeCellWidget(int row, int column, QWidget *widget)
{
    QStyleOptionViewItem option = viewOptions();
    option.rect = cellRect(row, column);
    const QModelIndex index = model()->index(row, column);
    if (QAbstractItemDelegate *delegate = itemDelegate(index))
        delegate->updateEditorGeometry(widget, option, index);
}

void QtHotkeyTableWidget::setCellWidgetInPlace(int row, int column, QWidget *widget)
{
    // A cell widget out of view still counts with its size, as the delegate
    // and the column widths ask a layout item of it.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    // Placed before it shows, which spares it sizing itself.
    const bool inView = isRowInView(row);
    if (inView)
        placeCellWidget(row, column, widget);
    else
        widget->setGeometry(cellRect(row, column));
    setCellWidget(row, column, widget);
    if (!inView)
        widget->hide();
}

void QtHotkeyTableWidget::showCellWidgetsInView(int firstRow, int lastRow, int dy)
{
    // A row that leaves the view keeps its cells shown until it is a page
    // away, so that scrolling to and fro does not show and hide them each
    // time.
    const QWidget *focus = QApplication::focusWidget();
    int firstShown = rowCount();
    int lastShown = -1;
    for (int row = qMax(0, firstRow); row <= qMin(lastRow, rowCount() - 1); ++row) {
        const bool inView = isRowInView(row, dy);
        const bool farAway = !inView && dy == 0 && isRowFarFromView(row);
        bool shown = false;
        for (int column = 0; column < columnCount(); ++column) {
            QWidget *cell = cellWidget(row, column);
            if (!cell)
                continue;
            if (farAway && !cell->isHidden() && !(focus && (focus == cell || cell->isAncestorOf(focus))))
                cell->hide();
            const bool showing = inView && cell->isHidden();
            if (showing || !cell->isHidden()) {
                placeCellWidget(row, column, cell);
                shown = true;
            }
            if (showing) {
                cell->show();
                emit cellWidgetShown(row, column, cell);
            }
        }
        if (shown) {
            firstShown = qMin(firstShown, row);
            lastShown = row;
        }
    }
    if (dy == 0)
        m_rowsShown = {firstShown, lastShown};
    else
        m_rowsShown = {qMin(m_rowsShown.first, firstShown), qMax(m_rowsShown.second, lastShown)};
}

void QtHotkeyTableWidget::updateEditorGeometries()
{
    // Rows may have come or gone: every row is looked at.
    showCellWidgetsInView(0, rowCount() - 1, 0);
}

void QtHotkeyTableWidget::scrollContentsBy(int dx, int dy)
{
    // The same rows, moved: only those shown so far and those in view once
    // moved can change. The cells of rows that come into view show first,
    // still out of view, and the move brings them in: shown in view, they
    // would be painted apart from the rows they come with.
    const int top = rowAt(-dy);
    const int bottom = rowAt(viewport()->height() - 1 - dy);
    const int first = (top < 0 ? 0 : top) - 1;
    const int last = (bottom < 0 ? rowCount() - 1 : bottom) + 1;
    showCellWidgetsInView(first, last, dy);
    QTableWidget::scrollContentsBy(dx, dy);
    showCellWidgetsInView(m_rowsShown.first, m_rowsShown.second, 0);
}

// The cell widgets take the focus from a click of their own only: the
// current cell moving onto one (keys, a click beside it) leaves the focus
// with the table, and a cell widget taking the focus leaves the current cell
// where it is.

bool QtHotkeyTableWidget::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (indexWidget(index))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

bool QtHotkeyTableWidget::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && object != this && object != viewport())
        return QAbstractScrollArea::eventFilter(object, event);
    return QTableWidget::eventFilter(object, event);
}

// ---- Dragging ----

bool QtHotkeyTableWidget::isOwnRowsDrag(const QDropEvent *event) const
{
    return event->source() == this
        && event->mimeData()->hasFormat(QtAbstractListEditorTableModel::internalMimeType);
}

void QtHotkeyTableWidget::handleDragOver(QDragMoveEvent *event, bool entering)
{
    if (QMacroActionLibraryModel::macroActionFromMimeData(event->mimeData())) {
        event->acceptProposedAction();
        setState(DraggingState);
        return;
    }
    if (isOwnRowsDrag(event)) {
        repositionDragEvent(event);
        if (entering)
            QTableWidget::dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        else
            QTableWidget::dragMoveEvent(event);
        return;
    }
    event->ignore();
}

void QtHotkeyTableWidget::dragEnterEvent(QDragEnterEvent *event)
{
    handleDragOver(event, true);
}

void QtHotkeyTableWidget::dragMoveEvent(QDragMoveEvent *event)
{
    handleDragOver(event, false);
}

void QtHotkeyTableWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTableWidget::dragLeaveEvent(event);
}

void QtHotkeyTableWidget::dropEvent(QDropEvent *event)
{
    if (NWMacroAction *macro = QMacroActionLibraryModel::macroActionFromMimeData(event->mimeData())) {
        setState(NoState);
        const int row = dragEventRow(event, nullptr);
        if (row < 0 || row >= rowCount()) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        emit macroDroppedOnRow(macro, row);
        return;
    }
    if (isOwnRowsDrag(event)) {
        const int row = dragEventRow(event, nullptr);
        repositionDragEvent(event);
        QTableWidget::dropEvent(event);
        emit itemsDroppedOnRow(row);
        // The rebuild has replaced the rows: the drag's source must not
        // remove any after a move.
        event->setDropAction(Qt::CopyAction);
        return;
    }
    event->ignore();
}
