/*
 * Singles out Tab key events, checking the type before the cast to QKeyEvent; Shift+Tab, reported
 * as Key_Backtab, passes.
 */
#include "tabkeydisabler.h"

#include <QKeyEvent>

TabKeyDisabler::TabKeyDisabler(QObject *parent) : EventSwallower(parent) {}

bool TabKeyDisabler::swallows(const QEvent *event) const
{
    const QEvent::Type type = event->type();
    return (type == QEvent::KeyPress || type == QEvent::KeyRelease)
           && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Tab;
}
