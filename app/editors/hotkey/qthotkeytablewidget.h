#pragma once

#include <QPair>
#include <QTableWidget>

class NWMacroAction;

// The hotkey editor's table: rows of this table are reordered by dragging
// them, and a library macro dropped on a row becomes that row's macro. Drops
// land on row boundaries, never on rows. Its cell widgets show while their
// row is in view, and take the focus only when clicked themselves.
class QtHotkeyTableWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit QtHotkeyTableWidget(QWidget *parent = nullptr);
    QtHotkeyTableWidget(int rows, int columns, QWidget *parent = nullptr);

    // The row boundary nearest the event's position: the row whose upper
    // half is under the pointer (above = true), or the one after (false).
    int dragEventRow(QDropEvent *event, bool *above) const;
    // Moves the event's position onto that boundary.
    void repositionDragEvent(QDropEvent *event) const;

    // Puts the widget into its cell, placed there by the item delegate, and
    // hidden while its row is out of view.
    void setCellWidgetInPlace(int row, int column, QWidget *widget);
    // Whether the row is in view or next to it, once moved down by dy:
    // only such rows show their cell widgets.
    bool isRowInView(int row, int dy = 0) const;

signals:
    void itemsDroppedOnRow(int row);
    void macroDroppedOnRow(NWMacroAction *macro, int row);
    // A cell widget kept hidden while its row was out of view shows.
    void cellWidgetShown(int row, int column, QWidget *widget);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void initialize();
    // Drag enter and move share one rule.
    void handleDragOver(QDragMoveEvent *event, bool entering);
    bool isOwnRowsDrag(const QDropEvent *event) const;
    // A cell's rectangle in the viewport, as the view lays cells out, without
    // the laying out of every cell that asking the view for it costs.
    QRect cellRect(int row, int column) const;
    void placeCellWidget(int row, int column, QWidget *widget);
    // Whether the row is more than a page above or below the view.
    bool isRowFarFromView(int row) const;
    // Shows and places the cell widgets of the rows in view once moved down
    // by dy and, when not moving, hides those of rows far from it, except one
    // holding the focus, among the rows from first to last.
    void showCellWidgetsInView(int firstRow, int lastRow, int dy);

    // The first and last rows with cell widgets shown (first > last when
    // none).
    QPair<int, int> m_rowsShown{0, -1};
};
