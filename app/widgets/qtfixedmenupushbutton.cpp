/*
 * Opens the menu itself in place of QPushButton, keeping the button down while exec() blocks until
 * the menu closes.
 */
#include "qtfixedmenupushbutton.h"

#include <QMenu>
#include <QMouseEvent>

void QtFixedMenuPushButton::mousePressEvent(QMouseEvent *event)
{
    QMenu *buttonMenu = menu();
    if (!buttonMenu) {
        QPushButton::mousePressEvent(event);
        return;
    }
    setDown(true);
    event->accept();
    buttonMenu->exec(mapToGlobal(QPoint(7, height() - 8)));
    setDown(false);
}
