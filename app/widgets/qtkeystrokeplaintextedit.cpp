/*
 * Keeps drops and pastes from splitting a keystroke in the text. Positions are moved to the
 * nearest boundary, which is either end of the text or the place after a space. Copying and
 * pasting use a MIME type of their own, and content without it is refused.
 */
#include "qtkeystrokeplaintextedit.h"

#include "qtbugworkarounds.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QTextCursor>

const char *const QtKeystrokePlainTextEdit::mimeType = "application/quintaro-keystroke";

namespace {

// Far more than any recorded sequence; a longer payload is no keystroke text.
const int maximumPastedBytes = 1 << 20;

} // namespace

int QtKeystrokePlainTextEdit::closestKeystrokeBoundary(int position) const
{
    const QString text = toPlainText();
    // The first two tests also keep the index p - 1 inside the text.
    const auto isBoundary = [&text](int p) {
        return p <= 0 || p >= text.size() || text.at(p - 1) == QLatin1Char(' ');
    };
    // Positions outside the text are its ends.
    const auto clamped = [&text](int p) { return qBound(0, p, int(text.size())); };
    // Searches outward, left before right, so a tie goes left: in "abc " position 2 is two away
    // from both 0 and 4 and gives 0. With no boundary within 99 characters the position stays
    // unchanged.
    for (int distance = 0; distance < 100; ++distance) {
        if (isBoundary(position - distance))
            return clamped(position - distance);
        if (isBoundary(position + distance))
            return clamped(position + distance);
    }
    return position;
}

QTextCursor QtKeystrokePlainTextEdit::closestKeystrokeBoundary(QTextCursor cursor) const
{
    // Setting the position also moves the anchor, which drops any selection; a paste therefore
    // inserts without replacing selected text.
    cursor.setPosition(closestKeystrokeBoundary(cursor.position()));
    return cursor;
}

QPoint QtKeystrokePlainTextEdit::convertDragPosition(QPointF position) const
{
    const QTextCursor cursor = closestKeystrokeBoundary(cursorForPosition(position.toPoint()));
    return cursorRect(cursor).center();
}

void QtKeystrokePlainTextEdit::dragMoveEvent(QDragMoveEvent *event)
{
    // The position is set before the base class handles the event, so that it works with the
    // boundary and not the raw mouse point.
    setDragEventPosition(event, convertDragPosition(event->posF()));
    QPlainTextEdit::dragMoveEvent(event);
}

QMimeData *QtKeystrokePlainTextEdit::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    // No plain text is offered alongside, so ordinary text fields find nothing to paste.
    data->setData(QLatin1String(mimeType), textCursor().selectedText().toUtf8());
    return data;
}

bool QtKeystrokePlainTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(QLatin1String(mimeType));
}

void QtKeystrokePlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!canInsertFromMimeData(source))
        return;
    QByteArray bytes = source->data(QLatin1String(mimeType));
    // The limit is 1,048,576 bytes; a longer payload is dropped whole, not shortened.
    if (bytes.size() > maximumPastedBytes)
        return;
    // Text ends at the first NUL byte, if there is one.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QTextCursor cursor = closestKeystrokeBoundary(textCursor());
    cursor.insertText(QString::fromUtf8(bytes));
    setTextCursor(cursor);
}
