/*
 * Lets a group box receive a macro dragged from the library. A drag that yields a macro is
 * accepted and turns on an outline, and leaving or dropping turns it off before the macro is
 * reported.
 */
#include "qtmacrogroupbox.h"

#include "qmacroactionlibrarymodel.h"

#include <QDragEnterEvent>
#include <QPainter>

QtMacroGroupBox::QtMacroGroupBox(QWidget *parent)
    : QtMacroGroupBox(QString(), parent)
{
}

QtMacroGroupBox::QtMacroGroupBox(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
    setAcceptDrops(true);
}

void QtMacroGroupBox::setDragHovering(bool hovering)
{
    dragHovering = hovering;
    update();
}

void QtMacroGroupBox::paintEvent(QPaintEvent *event)
{
    QGroupBox::paintEvent(event);
    if (!dragHovering)
        return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::transparent);
    // A one-pixel pen paints one pixel beyond the rectangle's right and bottom, so a 100 by 50 box
    // is outlined with 98 by 48 to stay inside.
    painter.drawRect(rect().adjusted(0, 0, -2, -2));
}

void QtMacroGroupBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (!QMacroActionLibraryModel::macroActionFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragHovering(true);
}

void QtMacroGroupBox::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    setDragHovering(false);
}

void QtMacroGroupBox::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    setDragHovering(false);
    emit macroDropped(QMacroActionLibraryModel::macroActionFromMimeData(event->mimeData()));
}
