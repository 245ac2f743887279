#pragma once

#include "qmenuwindowimpl.h"

#include <QRect>
#include <QVector2D>

class QRectangularMenuWidget;
class QtSystemMagnifyEvent;

// Where a grid window lies on screen: its rectangle, border included.
class QRectangularMenuWindowBounds : public QMenuWindowBounds
{
public:
    explicit QRectangularMenuWindowBounds(const QRect &rect)
        : rect(rect)
    {
    }
    bool contains(const QPoint &point) const override { return rect.contains(point); }

    const QRect rect;
};

// The window of grid menus (shape 9). It has the size the menu asks for,
// resizes by dragging a corner region or by pinching, and draws the menu's
// stored grid scaled to its size.
class QRectangularMenuWindow : public QMenuWindowImpl
{
    Q_OBJECT
public:
    explicit QRectangularMenuWindow(NWMenu *menu);

    QRectangularMenuWidget *rectangularMenuWidget() const;
    void handleMagnifyEvent(QtSystemMagnifyEvent *event);

    int getWindowPosition() override;
    QPoint windowHotSpot() const override;
    QPoint constrainToInsideOfDisplay(const QPoint &hotSpot, const QRect &display) const override;
    QVector2D getWindowScale() const override;
    void setWindowScale(const QVector2D &scale) override;

    // The menu's stored size, limited to what a window may have.
    static QSize boundedMenuSize(const NWMenu *menu);

public slots:
    void setWidth(int newWidth);
    void setHeight(int newHeight);
    void numberOfButtonsChanged();

protected:
    void selectButtonAtPoint(const QPoint &point) override;
    void beginResizing(QMouseEvent *event) override;
    void doResize(QMouseEvent *event) override;
    std::shared_ptr<const QMenuWindowBounds> calculateBounds() const override;
    bool event(QEvent *event) override;

private:
    void setup();
    void updateMinimumSize();
    void refreshWidget();

    QPoint resizeStartCursor;
    QRect resizeStartGeometry;
    int horizontalResizeEdge = 2;
    int verticalResizeEdge = 2;
    QVector2D pinchStartScale;
    QRect pinchStartGeometry;
};
