/*
 * Tests the event type before the cast, since only then is the event known to be a QKeyEvent.
 */
#include "undoreporting.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

bool isUndoOrRedoShortcutOverride(const QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
}
