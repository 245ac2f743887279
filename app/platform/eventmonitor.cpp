/*
 * Watches pointer and pinch events of the whole system through three event taps on a thread of its
 * own, and turns them into hot corner signals, the closing of menus and magnify events for a menu
 * under the pointer. Starting waits until the thread reports all taps made. The gesture tap is
 * enabled from then on, the other two only on demand. The tap functions work on copies of lists
 * kept under mutexes and queue their results to the main thread. The corners follow display
 * changes by themselves, while the menu areas are a snapshot that refreshMenuAreas() must renew.
 */
#include "eventmonitor.h"

#include "mainthreadobject.h"
#include "platform.h"
#include "qtsystemmagnifyevent.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace {

// Sent through the thread's promises. The starter compares the value with startedMessage; at the
// stop only its arrival counts.
const int startedMessage = 123;
const int failedMessage = 1;
const int startTimeoutMs = 5000;
const int stopTimeoutMs = 1000;

// A mask has the bit of each wanted event type set, the bit's place being the type's number.
const quint64 gestureMask = quint64(1) << kCGEventGesture;
const quint64 clickMask = (quint64(1) << kCGEventLeftMouseDown) | (quint64(1) << kCGEventRightMouseDown);
// With a button held the system reports movement as dragging, so the drag types are needed to
// notice corners then too.
const quint64 movementMask = (quint64(1) << kCGEventMouseMoved) | (quint64(1) << kCGEventLeftMouseDragged)
                             | (quint64(1) << kCGEventRightMouseDragged) | (quint64(1) << kCGEventOtherMouseDragged);

// Any other phase of a pinch that has begun is passed on as a change.
enum : int { phaseBegan = 1, phaseEnded = 8 };

// Guards hotCorners, which a display change replaces while the movement tap reads it.
std::recursive_mutex hotCornerMutex;
QList<HotCornerRect> hotCorners;

std::recursive_mutex proxyMutex;
QPointer<HotCornerEventProxy> currentCornerProxy;

// Guards menuAreas alone. The source and the handler below are used without a lock by the call
// queued to the main thread, so they must be set there.
std::mutex menuAreaMutex;
QList<MenuArea> menuAreas;
std::function<QList<MenuArea>()> menuAreaSource;
std::function<void()> closeMenusHandler;

// The ids of the taps, 0 while there is none. Atomic, as the monitor thread sets them and other
// threads read them to switch the taps.
std::atomic<int> gestureTap{0};
std::atomic<int> clickTap{0};
std::atomic<int> movementTap{0};

// Monitor thread only.
int lastCorner = 0;
// The pinch in progress: its scale since it began, the menu it began on, and whether its events
// are being taken.
double pinchScale = 1.0;
QPointer<QObject> pinchTarget;
bool pinchActive = false;

HotCornerEventProxy *hotCornerEventSource()
{
    // Made once and kept; it lives on the main thread, so calls queued to it run there whichever
    // thread makes them.
    static HotCornerEventProxy *source = movedToMainThread(new HotCornerEventProxy);
    return source;
}

void reenable(const std::atomic<int> &tap)
{
    if (int id = tap.load())
        platformBackend()->setEventTapEnabled(id, true);
}

bool mouseMovementEventTapFunctionImpl(const TapEvent &event)
{
    if (event.type == kCGEventTapDisabledByUserInput)
        return true;
    // The system switches off a tap that answers too slowly. Unless it is enabled again here, no
    // further movement would arrive.
    if (event.type == kCGEventTapDisabledByTimeout) {
        qWarning() << "Mouse movement event tap disabled by timeout";
        reenable(movementTap);
        return true;
    }
    QList<HotCornerRect> corners;
    {
        // Held only for the copy, so that a display change need not wait for the comparison.
        std::lock_guard<std::recursive_mutex> locker(hotCornerMutex);
        corners = hotCorners;
    }
    int corner = 0;
    for (const HotCornerRect &hot : qAsConst(corners)) {
        if (rectContainsPoint(hot.rect, event.location.x(), event.location.y())) {
            corner = hot.corner;
            break;
        }
    }
    // Reports entering a corner, not staying in it: the corners 0, 1, 1, 0, 1 in turn give two
    // signals. Leaving is silent but resets lastCorner, so that the same corner can report again.
    if (corner != lastCorner) {
        if (corner != 0)
            QMetaObject::invokeMethod(hotCornerEventSource(), "hotCornerEvent", Qt::QueuedConnection,
                                      Q_ARG(int, corner));
        lastCorner = corner;
    }
    return true;
}

void closeMenusUnlessOnMenu(const QPoint &point)
{
    // Decided on the main thread, with the menus as they are now.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [point] {
            // Asks the source afresh instead of using menuAreas, which may be out of date by the
            // time this runs. A click on any one menu leaves all of them open.
            if (menuAreaSource)
                for (const MenuArea &area : menuAreaSource())
                    if (area.window && area.contains && area.contains(point))
                        return;
            if (closeMenusHandler)
                closeMenusHandler();
        },
        Qt::QueuedConnection);
}

bool mouseClickEventTapFunctionImpl(const TapEvent &event)
{
    if (event.type == kCGEventTapDisabledByUserInput)
        return true;
    if (event.type == kCGEventTapDisabledByTimeout) {
        reenable(clickTap);
        return true;
    }
    closeMenusUnlessOnMenu(QPoint(int(event.location.x()), int(event.location.y())));
    return true;
}

// The target is tested only on the main thread, just before posting, since the menu may be gone by
// then. postEvent() takes ownership of the event.
void postMagnifyEvent(const QPointer<QObject> &target, const QPoint &point, double scale, int phase)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [target, point, scale, phase] {
            if (target)
                QCoreApplication::postEvent(target.data(), new QtSystemMagnifyEvent(point, scale, phase));
        },
        Qt::QueuedConnection);
}

bool gestureEventTapFunctionImpl(const TapEvent &event)
{
    if (event.type == kCGEventTapDisabledByUserInput)
        return true;
    if (event.type == kCGEventTapDisabledByTimeout) {
        reenable(gestureTap);
        return true;
    }
    // Returning true lets the event go on to the applications; other gestures are none of this
    // function's concern.
    if (event.gestureType != kNSEventTypeMagnify)
        return true;
    const QPoint point(int(event.location.x()), int(event.location.y()));
    // The target is chosen once, at the start. A pinch that leaves the menu still goes to it, and
    // one that began elsewhere is never taken, even if it moves over a menu.
    if (event.gesturePhase == phaseBegan) {
        pinchScale = 1.0;
        pinchTarget = radialMenuUnderEvent(point);
        pinchActive = !pinchTarget.isNull();
        if (!pinchActive)
            return true;
    } else if (!pinchActive) {
        return true;
    }
    // Each event brings only its own change, so the changes are multiplied up: two events of 0.1
    // give 1.1 and then 1.21. The first event's change counts as well.
    pinchScale *= 1.0 + event.magnification;
    const int phase = event.gesturePhase == phaseBegan ? QtSystemMagnifyEvent::Began
                      : event.gesturePhase == phaseEnded ? QtSystemMagnifyEvent::Ended
                                                         : QtSystemMagnifyEvent::Changed;
    postMagnifyEvent(pinchTarget, point, pinchScale, phase);
    // Done after posting, which has its own copy of the target. Until the next beginning, events
    // pass through again.
    if (event.gesturePhase == phaseEnded) {
        pinchTarget = nullptr;
        pinchActive = false;
    }
    return false;
}

class EventMonitorThread : public QThread
{
public:
    // Each promise can be fulfilled only once, so a thread object serves a single run. A failed
    // start fulfils started but not stopped.
    std::promise<int> started;
    std::promise<int> stopped;

protected:
    void run() override
    {
        PlatformBackend *backend = platformBackend();
        // Observing comes before the first calculation, so that a display change in between is not
        // missed.
        displayObserver = backend->addDisplayObserver(&calculateHotCorners);
        calculateHotCorners();
        const int gesture = backend->createEventTap(gestureMask, false, &gestureEventTapFunctionImpl);
        if (!gesture) {
            qWarning() << "Error: CGEventTapCreate failure for gesture event tap, returned null.";
            return fail(backend, {});
        }
        const int click = backend->createEventTap(clickMask, true, &mouseClickEventTapFunctionImpl);
        if (!click) {
            qWarning() << "Error: CGEventTapCreate failure for mouse click event tap, returned null.";
            // Releases the taps made so far; a partial set is never left behind.
            return fail(backend, {gesture});
        }
        const int movement = backend->createEventTap(movementMask, true, &mouseMovementEventTapFunctionImpl);
        if (!movement) {
            qWarning() << "Error: CGEventTapCreate failure for mouse movement event tap, returned null.";
            return fail(backend, {gesture, click});
        }
        // The ids are published before the taps are enabled, as the tap functions need them to
        // enable a tap again after a timeout.
        gestureTap = gesture;
        clickTap = click;
        movementTap = movement;
        backend->setEventTapEnabled(gesture, true);
        backend->setEventTapEnabled(click, false);
        backend->setEventTapEnabled(movement, false);
        // Sent only when everything stands, so that the starter may use the taps as soon as it
        // returns.
        started.set_value(startedMessage);
        exec();
        // Sets each id to 0 before the release, so that code reading it afterwards leaves the tap
        // alone.
        for (std::atomic<int> *tap : {&gestureTap, &clickTap, &movementTap})
            backend->releaseEventTap(tap->exchange(0));
        backend->removeDisplayObserver(displayObserver);
        stopped.set_value(startedMessage);
    }

private:
    void fail(PlatformBackend *backend, const QList<int> &created)
    {
        for (int tap : created)
            backend->releaseEventTap(tap);
        backend->removeDisplayObserver(displayObserver);
        // Last, after the cleaning up. run() then returns without an event loop, and the starter
        // can wait for the thread's end.
        started.set_value(failedMessage);
    }

    int displayObserver = 0;
};

EventMonitorThread *monitorThread = nullptr;

} // namespace

bool initializeQuintaroEventFiltering()
{
    // Makes the source before the monitor thread could ask for it.
    hotCornerEventSource();
    if (monitorThread) {
        qWarning() << "Error: couldn't create event filtering thread. Return value: " << -1;
        return false;
    }
    auto *thread = new EventMonitorThread;
    std::future<int> message = thread->started.get_future();
    thread->start();
    if (message.wait_for(std::chrono::milliseconds(startTimeoutMs)) == std::future_status::ready
        && message.get() == startedMessage) {
        // Set only on success, so that a failed start can be tried again with a new thread.
        monitorThread = thread;
        return true;
    }
    qWarning() << "Error: event filtering either failed or timed out.";
    // A thread that failed has ended; one that hangs is left to the process.
    if (thread->wait(stopTimeoutMs))
        delete thread;
    return false;
}

void deinitializeQuintaroEventFiltering()
{
    if (!monitorThread)
        return;
    std::future<int> message = monitorThread->stopped.get_future();
    monitorThread->quit();
    // The object is deleted only once the thread has really ended, as destroying a running QThread
    // aborts the program. Each of the two waits may take up to stopTimeoutMs; after that the
    // object is left alone.
    if (message.wait_for(std::chrono::milliseconds(stopTimeoutMs)) == std::future_status::ready
        && monitorThread->wait(stopTimeoutMs))
        delete monitorThread;
    monitorThread = nullptr;
}

bool eventMonitorIsRunning()
{
    return monitorThread != nullptr;
}

void beginMonitoringHotCorners(QObject *receiver, const char *slot)
{
    osxBeginMonitoringHotCorners(receiver, slot);
}

void endMonitoringHotCorners()
{
    osxEndMonitoringHotCorners();
}

void osxBeginMonitoringHotCorners(QObject *receiver, const char *slot)
{
    // The signal goes from the source through a proxy to the receiver. Replacing the proxy cuts
    // off the previous receiver without touching the source's other connections.
    std::lock_guard<std::recursive_mutex> locker(proxyMutex);
    if (currentCornerProxy)
        currentCornerProxy->deleteLater();
    auto *proxy = new HotCornerEventProxy;
    // The proxy lives in the receiver's thread, so the signal crosses threads on its way to the
    // proxy and the slot runs where the receiver belongs.
    proxy->moveToThread(receiver->thread());
    currentCornerProxy = proxy;
    HotCornerEventProxy *source = hotCornerEventSource();
    QObject::connect(source, &HotCornerEventProxy::hotCornerEvent, proxy, &HotCornerEventProxy::hotCornerEvent);
    QObject::connect(proxy, SIGNAL(hotCornerEvent(int)), receiver, slot);
    QObject::connect(receiver, &QObject::destroyed, source, [] { osxEndMonitoringHotCorners(); });
    if (int tap = movementTap.load())
        if (!platformBackend()->eventTapEnabled(tap))
            platformBackend()->setEventTapEnabled(tap, true);
}

void osxEndMonitoringHotCorners()
{
    std::lock_guard<std::recursive_mutex> locker(proxyMutex);
    if (currentCornerProxy)
        currentCornerProxy->deleteLater();
    // Cleared at once, as deleteLater() removes the object only when its thread's event loop gets
    // to it.
    currentCornerProxy = nullptr;
    if (int tap = movementTap.load())
        if (platformBackend()->eventTapEnabled(tap))
            platformBackend()->setEventTapEnabled(tap, false);
}

void platformSpecificSetHidingMenusEnabled(bool enabled)
{
    setClickMonitoringForHidingMenusEnabled(enabled);
}

void setClickMonitoringForHidingMenusEnabled(bool enabled)
{
    // Renewed when switching off as well, because pinches use the areas whether clicks are watched
    // or not.
    refreshMenuAreas();
    if (int tap = clickTap.load())
        platformBackend()->setEventTapEnabled(tap, enabled);
}

void setMenuAreaSource(const std::function<QList<MenuArea>()> &source, const std::function<void()> &closeMenus)
{
    menuAreaSource = source;
    closeMenusHandler = closeMenus;
    refreshMenuAreas();
}

void refreshMenuAreas()
{
    // The source runs before the lock is taken: this mutex is not recursive, so a source that came
    // back to the areas would block itself. After the swap the old list is destroyed once the lock
    // is released.
    QList<MenuArea> fresh = menuAreaSource ? menuAreaSource() : QList<MenuArea>();
    std::lock_guard<std::mutex> locker(menuAreaMutex);
    menuAreas.swap(fresh);
}

QPointer<QObject> radialMenuUnderEvent(const QPoint &point)
{
    QList<MenuArea> areas;
    {
        std::lock_guard<std::mutex> locker(menuAreaMutex);
        areas = menuAreas;
    }
    // Runs on the monitor thread for pinches, so the contains functions must work off the main
    // thread. The first matching area wins.
    for (const MenuArea &area : qAsConst(areas))
        if (area.contains && area.contains(point))
            return area.window;
    return nullptr;
}

bool rectContainsPoint(const QRectF &rect, double x, double y)
{
    // The right and bottom edges are outside: a display 1920 wide at 0 holds 1919 but not 1920, so
    // adjoining displays share no point.
    return x >= rect.x() && x < rect.x() + rect.width() && y >= rect.y() && y < rect.y() + rect.height();
}

bool noRectContainsPoint(const QList<QRectF> &rects, double x, double y)
{
    for (const QRectF &rect : rects)
        if (rectContainsPoint(rect, x, y))
            return false;
    return true;
}

QList<HotCornerRect> calculateHotCornerRects(const QList<QRectF> &displays)
{
    QList<HotCornerRect> corners;
    for (const QRectF &d : displays) {
        const double x = d.x(), y = d.y(), w = d.width(), h = d.height();
        struct Candidate
        {
            // The corners are 1 top left, 2 top right, 3 bottom left and 4 bottom right. a is the
            // point just beside the corner, b the one just above or below it, and origin the top
            // left of its square.
            int corner;
            QPointF a, b, origin;
        };
        const Candidate candidates[] = {
            {1, {x - 1, y}, {x, y - 1}, {x - 1, y - 1}},
            {2, {x + w, y}, {x + w - 1, y - 1}, {x + w - 2, y - 1}},
            {3, {x - 1, y + h - 1}, {x, y + h}, {x - 1, y + h - 2}},
            {4, {x + w, y + h - 1}, {x + w - 1, y + h}, {x + w - 2, y + h - 2}},
        };
        // A corner counts only if both neighbouring points lie on no display, so that the pointer
        // really stops there. With displays 1920 by 1080 at x 0 and 1920, corner 2 of the first is
        // dropped, as (1920, 0) is on the second. Corner 1 gets the square from (-1, -1) to (2,
        // 2), which covers two pixels each way on the display.
        for (const Candidate &c : candidates)
            if (noRectContainsPoint(displays, c.a.x(), c.a.y()) && noRectContainsPoint(displays, c.b.x(), c.b.y()))
                corners << HotCornerRect{QRectF(c.origin, QSizeF(3, 3)), c.corner};
    }
    return corners;
}

void calculateHotCorners()
{
    QList<QRectF> displays;
    getBoundsOfActiveDisplays(displays);
    // Keeps the previous corners rather than replacing them with none.
    if (displays.isEmpty()) {
        qWarning() << "Error: could not calculate hot corners";
        return;
    }
    const QList<HotCornerRect> corners = calculateHotCornerRects(displays);
    std::lock_guard<std::recursive_mutex> locker(hotCornerMutex);
    hotCorners = corners;
}

QList<HotCornerRect> currentHotCorners()
{
    std::lock_guard<std::recursive_mutex> locker(hotCornerMutex);
    return hotCorners;
}

// This and the two functions below give other files access to the tap functions; a direct call
// changes the same corner and pinch state as an event from the tap.
bool mouseMovementEventTapFunction(const TapEvent &event)
{
    return mouseMovementEventTapFunctionImpl(event);
}

bool mouseClickEventTapFunction(const TapEvent &event)
{
    return mouseClickEventTapFunctionImpl(event);
}

bool gestureEventTapFunction(const TapEvent &event)
{
    return gestureEventTapFunctionImpl(event);
}
