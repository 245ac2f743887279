/*
 * Shows a magnified picture of the screen around the pointer in a frameless window that follows
 * it. A scale of 1.0 means off: setMagnification shows the window and starts the refresh timer
 * when leaving 1.0, and zoomAnimationFinished undoes both on the return to it. In between, the
 * animation moves the scale towards the target while each timer tick grabs, enlarges and repaints.
 * Calls from other threads are queued to the window's own thread, so they return before taking
 * effect.
 */
#include "qmagnifierwindow.h"

#include "geometryhelpers.h"
#include "nwmetatyperegistrar.h"
#include "platform.h"
#include "updatepauser.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QThread>
#include <QTimer>

#include <climits>

template class NWMetaTypeRegistrar<NWMagnifierShape>;

namespace {

// Stands for no known pointer position, so that the first capture after opening always moves the
// window.
const QPoint nowhere(INT_MAX, INT_MAX);

} // namespace

QMagnifierWindow::QMagnifierWindow(QWidget *)
    : QWidget(nullptr)
{
    // The window lies right under the pointer, so it must let input through and never take the
    // focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                   | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    platformSpecificMagnifierWindowSetup(this);
    setFixedSize(300, 200);
    zoomAnimation = new QPropertyAnimation(this, "scale", this);
    connect(zoomAnimation, &QPropertyAnimation::finished, this, &QMagnifierWindow::zoomAnimationFinished);
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &QMagnifierWindow::captureScreen);
    setRefreshRate(30);
}

// True means the call was queued and the caller must return; false means it already runs on the
// window's thread. The slot is looked up by name at run time.
bool QMagnifierWindow::repostedToOwnThread(const char *slot, QGenericArgument first, QGenericArgument second)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, slot, Qt::QueuedConnection, first, second);
    return true;
}

void QMagnifierWindow::setScale(double value)
{
    scale = value;
}

void QMagnifierWindow::setRefreshRate(int framesPerSec)
{
    if (repostedToOwnThread("setRefreshRate", Q_ARG(int, framesPerSec)))
        return;
    if (framesPerSec <= 0) {
        qWarning() << "Error: invalid magnifier refresh rate:" << framesPerSec;
        return;
    }
    framesPerSecond = framesPerSec;
    // Whole milliseconds: 30 frames per second give 33.
    refreshTimer->setInterval(1000 / framesPerSec);
}

void QMagnifierWindow::toggleMagnification(double inScale)
{
    if (repostedToOwnThread("toggleMagnification", Q_ARG(double, inScale)))
        return;
    setMagnification(scale != 1.0 ? 1.0 : inScale);
}

void QMagnifierWindow::adjustMagnification(double amount)
{
    if (repostedToOwnThread("adjustMagnification", Q_ARG(double, amount)))
        return;
    // Multiplies the target, not the scale reached so far, so quick repeats add up: twice 2 from 1
    // gives 4 even in mid-zoom.
    setMagnification(amount * targetMagnification);
}

void QMagnifierWindow::setMagnification(double inScale)
{
    if (repostedToOwnThread("setMagnification", Q_ARG(double, inScale)))
        return;
    const double target = clamp(inScale, 1.0, 20.0);
    if (target == targetMagnification)
        return;
    targetMagnification = target;
    if (scale == 1.0) {
        if (!hasScreenRecordingPermission())
            requestScreenRecordingPermission();
        // Captured before showing, so the window appears in place with a picture.
        captureScreen();
        show();
        refreshTimer->start();
    }
    if (zoomAnimation->state() == QAbstractAnimation::Running) {
        zoomAnimation->stop();
        // The new zoom starts from a blend of the scale reached and the new target.
        scale = lerp(0.15, scale, target);
    }
    zoomAnimation->setDuration(100);
    zoomAnimation->setStartValue(scale);
    zoomAnimation->setEndValue(target);
    zoomAnimation->start();
}

void QMagnifierWindow::zoomAnimationFinished()
{
    if (scale != 1.0)
        return;
    hide();
    refreshTimer->stop();
    lastPointerPosition = nowhere;
}

void QMagnifierWindow::setShape(NWMagnifierShape inShape)
{
    if (repostedToOwnThread("setShape", Q_ARG(NWMagnifierShape, inShape)))
        return;
    if (inShape == currentShape)
        return;
    currentShape = inShape;
    if (isVisible()) {
        // Shown again on the next pass of the event loop, in its new shape.
        hide();
        QTimer::singleShot(0, this, &QWidget::show);
    }
}

void QMagnifierWindow::setSize(int width, int height)
{
    // The toggle action calls this from the action thread too.
    if (repostedToOwnThread("setSize", Q_ARG(int, width), Q_ARG(int, height)))
        return;
    setFixedSize(width, height);
}

void QMagnifierWindow::captureScreen()
{
    const QPoint p = currentMouseLocation();
    // The area shrinks as the scale grows: a 300 by 200 window at scale 2 grabs 150 by 100 around
    // the pointer.
    const double w = width() / scale;
    const double h = height() / scale;
    QPixmap grab;
    lastCaptureArea = QRectF(p.x() - w * 0.5, p.y() - h * 0.5, w, h);
    getScreenGrab(grab, lastCaptureArea, this);
    image = grab.isNull() ? QPixmap() : grab.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (p == lastPointerPosition) {
        repaint();
    } else {
        UpdatePauser pauser(this, false);
        move(p.x() - width() / 2, p.y() - height() / 2);
        repaint();
    }
    lastPointerPosition = p;
}

void QMagnifierWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode replaces pixels along with their alpha; with blending, the transparent fills
    // here would erase nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor clear(255, 255, 255, 0);
    painter.fillRect(rect(), clear);
    painter.drawPixmap(0, 0, image);
    if (currentShape == NWMagnifierShapeElliptical) {
        QPainterPath corners;
        corners.addRect(rect());
        QPainterPath lens;
        lens.addEllipse(rect());
        painter.fillPath(corners.subtracted(lens), clear);
    }
}
