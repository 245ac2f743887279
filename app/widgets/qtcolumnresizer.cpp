/*
 * Turns a drag on the grip into a new fixed width for the column beside it. The press records the
 * position and width, each move computes the width from these two, and the release reports the
 * end. Moving the handle along is left to the listener that lays out the columns.
 */
#include "qtcolumnresizer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

QtColumnResizer::QtColumnResizer(QWidget *column, QWidget *parent)
    : QWidget(parent), m_resizedColumn(column)
{
    setFixedWidth(handleWidth);
    // The grip just shows the cursor. A plain QWidget ignores mouse events, so they go on to the
    // resizer.
    auto *grip = new QWidget(this);
    grip->setFixedSize(handleWidth, handleWidth);
    grip->setCursor(Qt::SplitHCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setMargin(0);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(grip);
    show();
}

void QtColumnResizer::mousePressEvent(QMouseEvent *event)
{
    // In a handle 400 high, a press starts a drag from y = 385 down.
    if (event->button() != Qt::LeftButton || event->pos().y() < height() - handleWidth || !m_resizedColumn)
        return;
    m_isDragging = true;
    // Parent coordinates, because the handle itself moves as the column grows.
    m_pressPosition = mapToParent(event->pos());
    m_widthAtPress = m_resizedColumn->width();
}

void QtColumnResizer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_isDragging || !m_resizedColumn)
        return;
    const QPoint position = mapToParent(event->pos());
    // Pressed at x = 300 with width 200 and moved to 220, this gives 120, raised to 150.
    const int width = qMax(minimumColumnWidth, m_widthAtPress + position.x() - m_pressPosition.x());
    const int before = m_resizedColumn->width();
    m_resizedColumn->setFixedWidth(width);
    emit sizeChanged(before, width);
}

void QtColumnResizer::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_isDragging)
        return;
    emit finishedResizing();
    m_isDragging = false;
}

// QWidget would treat a double click as another press; this override keeps it from starting a
// drag.
void QtColumnResizer::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

void QtColumnResizer::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRect(0, 0, w, h);
    painter.setPen(QColor(232, 232, 232));
    painter.drawLine(0, 0, 0, h);
    painter.drawLine(w - 1, 0, w - 1, h);
    painter.setPen(QColor(163, 163, 163));
    painter.drawLine(5, h - 12, 5, h - 5);
    painter.drawLine(9, h - 12, 9, h - 5);
}
