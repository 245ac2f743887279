#pragma once

#include <QMetaType>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QWidget>

class QPropertyAnimation;
class QTimer;

// The magnifier's shape: 1 elliptical, any other value rectangular.
enum NWMagnifierShape : int {
    NWMagnifierShapeRectangular = 0,
    NWMagnifierShapeElliptical = 1,
};
Q_DECLARE_METATYPE(NWMagnifierShape)

// The screen magnifier: a click-through window that follows the pointer and
// shows the screen around it enlarged, refreshed many times a second. A
// factor of 1 is off; changes of the factor animate over 100 ms, and
// reaching 1 hides the window. The window lives on the main thread; its
// slots may be called from any thread and then run later there, in call
// order.
class QMagnifierWindow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double scale READ getScale WRITE setScale)
public:
    // Always a top-level window, whatever the parent.
    explicit QMagnifierWindow(QWidget *parent = nullptr);

    double getScale() const { return scale; }
    void setScale(double value);
    // The factor the magnifier is heading for.
    double magnification() const { return targetMagnification; }
    int refreshRate() const { return framesPerSecond; }
    NWMagnifierShape shape() const { return currentShape; }
    // The screen area of the last capture, in global coordinates.
    QRectF captureArea() const { return lastCaptureArea; }

public slots:
    void setRefreshRate(int framesPerSec);
    // Off when on (or turning on), else on at `inScale`.
    void toggleMagnification(double inScale);
    // Scales the factor the magnifier is heading for by `amount`.
    void adjustMagnification(double amount);
    // Heads for `inScale`, kept between 1 and 20.
    void setMagnification(double inScale);
    void setShape(NWMagnifierShape inShape);
    void setSize(int width, int height);
    void captureScreen();
    void zoomAnimationFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Whether the call came from another thread and was handed to the
    // window's thread.
    bool repostedToOwnThread(const char *slot, QGenericArgument first, QGenericArgument second = {});

    QTimer *refreshTimer = nullptr;
    QPixmap image;
    QPoint lastPointerPosition;
    QRectF lastCaptureArea;
    QPropertyAnimation *zoomAnimation = nullptr;
    double scale = 1.0;
    double targetMagnification = 1.0;
    int framesPerSecond = 30;
    NWMagnifierShape currentShape = NWMagnifierShapeRectangular;
};
