#pragma once

#include <QPlainTextEdit>

// The keystroke dialog's text field: its cursor, selections and drops stay
// on the boundaries between keystrokes (the start, the end, and every
// position after a blank). Its clipboard and drag data is the selected text
// under "application/quintaro-keystroke", the only format it takes in.
class QtKeystrokePlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    static const char *const mimeType;

    // The boundary nearest to the position (the left one at equal distance);
    // the position itself when none lies within 99 characters.
    int closestKeystrokeBoundary(int position) const;
    // The cursor moved to the boundary nearest to it, without selection.
    QTextCursor closestKeystrokeBoundary(QTextCursor cursor) const;
    // Where a drop at the point would insert: the middle of the cursor
    // rectangle at the boundary nearest to the text under the point.
    QPoint convertDragPosition(QPointF position) const;

protected:
    void dragMoveEvent(QDragMoveEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
