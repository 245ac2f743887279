#pragma once

#include <QTableWidget>

class NWMacroAction;

// The hotkey editor's table: rows of this table are reordered by dragging
// them, and a library macro dropped on a row becomes that row's macro. Drops
// land on row boundaries, never on rows.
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

signals:
    void itemsDroppedOnRow(int row);
    void macroDroppedOnRow(NWMacroAction *macro, int row);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void initialize();
    // Drag enter and move share one rule.
    void handleDragOver(QDragMoveEvent *event, bool entering);
    bool isOwnRowsDrag(const QDropEvent *event) const;
};
