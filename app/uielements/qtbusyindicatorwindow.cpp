/*
 * Paints a turning ring in a small overlay: an endless animation writes the step, each write
 * requests a repaint, and painting turns the step into the angles of two arcs.
 */
#include "qtbusyindicatorwindow.h"

#include "geometryhelpers.h"
#include "platform.h"

#include <QPainter>
#include <QPropertyAnimation>

QtBusyIndicatorWindow::QtBusyIndicatorWindow(QWidget *parent)
    : QWidget(parent)
{
    setupNonActivatingOverlayWindow(this);
    resize(22, 22);
    // The animation reaches setAnimationStep through the property's name, so this string has to
    // match the Q_PROPERTY declaration.
    m_animation = new QPropertyAnimation(this, "animationStep", this);
    m_animation->setStartValue(0);
    // Step 360 paints the same picture as step 0, so the loop restarts without a jump.
    m_animation->setEndValue(360);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    m_animation->start();
}

void QtBusyIndicatorWindow::setIndicatorCenter(QPoint point)
{
    // At 22 by 22 pixels, the centre (100, 100) puts the window's corner at (89, 89).
    move(point - QPoint(width() / 2, height() / 2));
    show();
    update();
}

void QtBusyIndicatorWindow::setAnimationStep(const int &step)
{
    m_animationStep = step;
    update();
}

void QtBusyIndicatorWindow::paintBusyIndicator(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces pixels; blending a transparent colour over them would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    // The pen of 4 reaches 2 pixels beyond the 18-pixel ring on each side, which fills the
    // 22-pixel window.
    const QRect ring = rectCenteredAt(QPoint(width() / 2, height() / 2), 18, 18);
    painter.setPen(QPen(QColor(172, 172, 172), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(96, 96, 255), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Angles in sixteenths of a degree; negative steps turn clockwise.
    painter.drawArc(ring, -m_animationStep * 16, 90 * 16);
    // Half a turn from the first arc: at step 90 they start at -90 and -270 degrees.
    painter.drawArc(ring, (-m_animationStep - 180) * 16, 90 * 16);
}

void QtBusyIndicatorWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBusyIndicator(painter);
}
