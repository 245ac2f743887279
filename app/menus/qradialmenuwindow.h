#pragma once

#include "qmenuwindowimpl.h"

#include <QPointF>
#include <QRect>
#include <QVector2D>

class QRadialMenuWidget;
class QtSystemMagnifyEvent;

// Where a radial window lies on screen: within 20 pixels of the centre, or
// inside the drawn part of the circle.
class QRadialMenuWindowBounds : public QMenuWindowBounds
{
public:
    QRadialMenuWindowBounds(const QPointF &center, double radius, const QRect &rect)
        : center(center)
        , radius(radius)
        , rect(rect)
    {
    }
    bool contains(const QPoint &point) const override;

    const QPointF center;
    const double radius;
    const QRect rect;
};

// The window of circular menus (shapes 0 to 8): a full, half or quarter
// circle of buttons around a centre button. It is as large as the part of
// the circle that is drawn, keeps the circle on its display, takes input only
// on the circle, resizes by dragging or pinching, and closes when its centre
// button is released.
class QRadialMenuWindow : public QMenuWindowImpl
{
    Q_OBJECT
public:
    explicit QRadialMenuWindow(NWMenu *menu);

    QRadialMenuWidget *radialMenuWidget() const;
    double radialMenuRadius() const { return radius; }
    // The drawn part of the circle, with the centre button, in the widget's
    // coordinates.
    QRect menuContentsBoundingRect() const;
    void handleMagnifyEvent(QtSystemMagnifyEvent *event);

    int getWindowPosition() override;
    QPoint getWindowOffset() override;
    QPoint windowHotSpot() const override;
    QPoint constrainToInsideOfDisplay(const QPoint &hotSpot, const QRect &display) const override;
    QVector2D getWindowScale() const override;
    void setWindowScale(const QVector2D &scale) override;

    bool hasLeftSide() const;
    bool hasRightSide() const;
    bool hasTopSide() const;
    bool hasBottomSide() const;

public slots:
    void setRadius(double newRadius);
    void setWindowAndWidgetGeometry();
    void onMenuShapeChanged();

protected:
    void onReady() override;
    bool handleSpecialCaseOnButtonUp() override;
    void selectButtonAtPoint(const QPoint &point) override;
    void setupBeforeShowingMenu() override;
    void beginResizing(QMouseEvent *event) override;
    void doResize(QMouseEvent *event) override;
    bool isButtonIndexMoveButton(int index) const override;
    std::shared_ptr<const QMenuWindowBounds> calculateBounds() const override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void setup();
    int shape() const;
    // The shape's part of the circle's square, and the centre button's square,
    // in the widget's coordinates.
    QRect drawnPartOfCircle() const;
    QRect centerButtonRect() const;
    double boundedRadius(double value) const;

    double radius = 0;
    QVector2D resizeDirection;
    double resizeStartDistance = 0;
    int resizeStartRadius = 0;
    QRect pinchStartGeometry;
    QPointF menuCenter;
};
