#pragma once

// The event monitor: on a thread of its own it watches the system-wide
// pointer stream for hot corners, clicks outside every menu and pinches over
// a menu, and hands what it finds to the main thread.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>

#include <functional>

// Carries hot-corner hits (1 top left, 2 top right, 3 bottom left, 4 bottom
// right) into a receiver's thread.
class HotCornerEventProxy : public QObject
{
    Q_OBJECT
signals:
    void hotCornerEvent(int hotCorner);
};

struct HotCornerRect
{
    QRectF rect;
    int corner = 0;
};

// A shown menu window as the monitor's thread sees it: the window (only
// dereferenced on the main thread) and its point test (any thread).
struct MenuArea
{
    QPointer<QObject> window;
    std::function<bool(const QPoint &)> contains;
};

bool initializeQuintaroEventFiltering();
void deinitializeQuintaroEventFiltering();
bool eventMonitorIsRunning();

// `slot` is a slot signature text taking an int, e.g. "1receivedHotCornerEvent(int)".
void beginMonitoringHotCorners(QObject *receiver, const char *slot);
void endMonitoringHotCorners();
void osxBeginMonitoringHotCorners(QObject *receiver, const char *slot);
void osxEndMonitoringHotCorners();

// Click watching for closing the non-persistent menus.
void platformSpecificSetHidingMenusEnabled(bool enabled);
void setClickMonitoringForHidingMenusEnabled(bool enabled);

// The shown menus, front first, from the application core (main thread);
// refreshMenuAreas takes a fresh copy for the monitor's thread. A click
// outside every menu calls `closeMenus` on the main thread.
void setMenuAreaSource(const std::function<QList<MenuArea>()> &source, const std::function<void()> &closeMenus);
void refreshMenuAreas();
// The window of the first copied menu area that contains the point.
QPointer<QObject> radialMenuUnderEvent(const QPoint &point);

// The taps' handlers, called on the monitor's thread: false drops the event.
struct TapEvent;
bool mouseMovementEventTapFunction(const TapEvent &event);
bool mouseClickEventTapFunction(const TapEvent &event);
bool gestureEventTapFunction(const TapEvent &event);

// Hot corners of a display layout: for each display, in order, the corners
// 1 to 4 whose both neighbouring test points lie on no display; 3 by 3.
QList<HotCornerRect> calculateHotCornerRects(const QList<QRectF> &displays);
void calculateHotCorners();
QList<HotCornerRect> currentHotCorners();
// Origin edges inclusive, far edges exclusive.
bool rectContainsPoint(const QRectF &rect, double x, double y);
bool noRectContainsPoint(const QList<QRectF> &rects, double x, double y);
