#include "qthotkeytablewidget.h"

#include "qmacroactionlibrarymodel.h"
#include "qtabstractlisteditortablemodel.h"
#include "qtbugworkarounds.h"
#include "qttableviewfullrowdropindicatorstyle.h"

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
