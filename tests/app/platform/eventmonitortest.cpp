/*
 * Tests the corner geometry, the event monitor's taps and the order of platform start-up and
 * shutdown against a simulated desktop. The geometry tests call plain functions. The fixture
 * starts event filtering, hands system events to the desktop and checks three things: whether an
 * event was passed on, what reached the receivers, and which taps are enabled. Results travel
 * through the taps' threads and then the main event loop, so a test must settle before it can
 * claim that nothing more happened. The last tests limit tap creation or put recorders in place of
 * the start-up steps to see where a failing start stops.
 */
#include "desktoptest.h"
#include "eventmonitor.h"
#include "platformstartup.h"
#include "qtsystemmagnifyevent.h"
#include "eventloopwait.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Pairs can be compared directly by EXPECT_EQ. The order is kept, so the tests also pin the order
// in which the corners are returned.
std::vector<std::pair<QRectF, int>> rows(const QList<HotCornerRect> &corners)
{
    std::vector<std::pair<QRectF, int>> list;
    for (const HotCornerRect &c : corners)
        list.emplace_back(c.rect, c.corner);
    return list;
}

TEST(HotCornerGeometry, OneDisplayHasFourCornersReachingOnePointPastItsEdges)
{
    const auto corners = rows(calculateHotCornerRects({QRectF(0, 0, 1440, 900)}));
    // Each square is 3 points wide and reaches one point past the display. On the right it starts
    // at 1440 - 2 = 1438 and ends at 1441; at the bottom it starts at 900 - 2 = 898.
    const std::vector<std::pair<QRectF, int>> expected = {
        {QRectF(-1, -1, 3, 3), 1}, {QRectF(1438, -1, 3, 3), 2},
        {QRectF(-1, 898, 3, 3), 3}, {QRectF(1438, 898, 3, 3), 4}};
    EXPECT_EQ(corners, expected);
}

TEST(HotCornerGeometry, CornersOnASharedEdgeAreNoHotCorners)
{
    // A (0, 0, 1440 x 900) and B (1440, 0, 1920 x 1080) side by side.
    const auto corners = rows(calculateHotCornerRects({QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080)}));
    // A loses both right corners because B lies beside them, and B loses its top-left corner to A.
    // B's bottom-left corner stays because y = 1080 is below A's end at 900; its square starts at
    // 1440 - 1 = 1439 and 1080 - 2 = 1078. The right-hand squares start at 1440 + 1920 - 2 = 3358.
    const std::vector<std::pair<QRectF, int>> expected = {
        {QRectF(-1, -1, 3, 3), 1}, {QRectF(-1, 898, 3, 3), 3},
        {QRectF(3358, -1, 3, 3), 2}, {QRectF(1439, 1078, 3, 3), 3}, {QRectF(3358, 1078, 3, 3), 4}};
    EXPECT_EQ(corners, expected);
}

TEST(HotCornerGeometry, DisplaysStackedWithAnOffsetKeepTheFreeCorners)
{
    // B below A, shifted right by 100: A's bottom-left corner tests (-1, 899)
    // and (0, 900), both free; B's top-left tests (99, 900) on no display
    // and (100, 899) on A.
    const auto corners = rows(calculateHotCornerRects({QRectF(0, 0, 1440, 900), QRectF(100, 900, 1440, 900)}));
    std::vector<int> numbers;
    for (const auto &c : corners)
        numbers.push_back(c.second);
    // The first three numbers are A's and the last three B's. A's bottom-right corner is missing
    // because B, spanning x from 100 to 1540, continues below it.
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 2, 3, 4}));
}

TEST(HotCornerGeometry, FarEdgesAreExclusive)
{
    // QRectF::contains counts points on the right and bottom edges as inside, so it does not give
    // this rule by itself. With exclusive far edges, a point on the border of two adjoining
    // displays belongs to one of them.
    const QList<QRectF> rect{QRectF(0, 0, 10, 10)};
    EXPECT_FALSE(noRectContainsPoint(rect, 0, 0));
    EXPECT_FALSE(noRectContainsPoint(rect, 9.5, 9.5));
    EXPECT_TRUE(noRectContainsPoint(rect, 10, 5));
    EXPECT_TRUE(noRectContainsPoint(rect, 5, 10));
}

// Records the magnify events posted to it.
class PinchTarget : public QObject
{
public:
    QList<std::tuple<QPoint, double, int>> events;
    bool event(QEvent *event) override
    {
        // Other events go to QObject, which still has to handle its own, such as queued calls. The
        // check also makes the cast below valid.
        if (event->type() != QtSystemMagnifyEvent::EventType)
            return QObject::event(event);
        auto *magnify = static_cast<QtSystemMagnifyEvent *>(event);
        events.append({magnify->position(), magnify->magnification(), magnify->phase()});
        return true;
    }
};

class EventMonitorTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        desktop.setScreenLayout({QRect(0, 0, 1440, 900)});
        // A failure here skips the test body, but TearDown still runs, so its calls must also work
        // after a failed start.
        ASSERT_TRUE(initializeQuintaroEventFiltering());
        menuRect = QRect(500, 300, 200, 200);
        setMenuAreaSource(
            [this] {
                // The predicate holds a copy of the rectangle, so a changed menuRect counts only
                // once the source is asked again. The QPointer becomes null if the target object
                // is destroyed.
                return QList<MenuArea>{{QPointer<QObject>(&menuWindow),
                                        [rect = menuRect](const QPoint &p) { return rect.contains(p); }}};
            },
            [this] { ++closeRequests; });
    }
    void TearDown() override
    {
        endMonitoringHotCorners();
        platformSpecificSetHidingMenusEnabled(false);
        // Both callbacks capture this, so they are replaced before the fixture goes away.
        setMenuAreaSource({}, {});
        deinitializeQuintaroEventFiltering();
        DesktopTest::TearDown();
    }

    // Returns true when the event was passed on to the system and false when a tap kept it; click
    // and pinch do the same.
    bool move(double x, double y)
    {
        TapEvent event;
        event.type = kCGEventMouseMoved;
        event.location = QPointF(x, y);
        return desktop.deliverSystemEvent(event);
    }
    bool click(double x, double y, int type = kCGEventLeftMouseDown)
    {
        TapEvent event;
        event.type = type;
        event.location = QPointF(x, y);
        return desktop.deliverSystemEvent(event);
    }
    // The phase is the system's number: 1 begins a pinch, 4 continues it and 8 ends it. The target
    // receives these as 0, 1 and 2.
    bool pinch(double x, double y, int phase, double magnification)
    {
        TapEvent event;
        event.type = kCGEventGesture;
        event.gestureType = kNSEventTypeMagnify;
        event.gesturePhase = phase;
        event.magnification = magnification;
        event.location = QPointF(x, y);
        return desktop.deliverSystemEvent(event);
    }
    // A tap's mask has one bit for each event type it listens to, at position 1 << type. Returns
    // the first match, or 0 when no tap listens to that type.
    int tapWithMask(quint64 bit)
    {
        for (int tap : desktop.eventTaps())
            if (desktop.eventTapMask(tap) & bit)
                return tap;
        return 0;
    }
    // Lets the taps' threads and then the main thread handle what they were handed.
    void settle()
    {
        // The taps' threads must finish first, since only then is their work queued for the main
        // thread; the 20 ms of event loop after it deliver that work.
        ASSERT_TRUE(desktop.waitForEventTaps());
        QTest::qWait(20);
    }

    PinchTarget menuWindow;
    QRect menuRect;
    int closeRequests = 0;
};

TEST_F(EventMonitorTest, ACornerFiresOnceOnEntryAndAgainAfterLeaving)
{
    HotCornerEventProxy receiver;
    QSignalSpy hits(&receiver, &HotCornerEventProxy::hotCornerEvent);
    move(700, 400);   // away from every corner
    // The leading 2 is the code Qt's SIGNAL macro puts before a signature. The monitor therefore
    // triggers the proxy's own signal, which the spy records.
    beginMonitoringHotCorners(&receiver, "2hotCornerEvent(int)");

    move(0, 0);
    // The wait needs a signal that arrives after it begins. This works because the hit comes
    // through the event loop and not from within move.
    ASSERT_TRUE(hits.wait(hangTimeoutMs));
    // Corner 1 spans -1 to 2 both ways, so this point and the next are still inside it and must
    // not fire. The move to (300, 300) leaves it, which lets (0, 1) fire again.
    move(1, 1);
    move(-1, 0);
    move(300, 300);
    move(0, 1);
    ASSERT_TRUE(hits.wait(hangTimeoutMs));
    move(1439, 0);
    ASSERT_TRUE(hits.wait(hangTimeoutMs));
    // A surplus hit would arrive late, so the list is read only after everything pending has been
    // delivered.
    settle();
    QList<int> corners;
    for (const QList<QVariant> &hit : qAsConst(hits))
        corners << hit.at(0).toInt();
    EXPECT_EQ(corners, (QList<int>{1, 1, 2}));
}

TEST_F(EventMonitorTest, WithoutAReceiverNothingFiresAndTheLastCornerSurvives)
{
    HotCornerEventProxy receiver;
    QSignalSpy hits(&receiver, &HotCornerEventProxy::hotCornerEvent);
    move(700, 400);
    beginMonitoringHotCorners(&receiver, "2hotCornerEvent(int)");
    move(0, 0);
    ASSERT_TRUE(hits.wait(hangTimeoutMs));
    endMonitoringHotCorners();
    // Ending the watch disables the tap but does not remove it, so it can still be found by its
    // mask.
    EXPECT_FALSE(desktop.eventTapEnabled(tapWithMask(1 << kCGEventMouseMoved)));
    move(1439, 899);   // the movement tap is off
    move(0, 0);
    beginMonitoringHotCorners(&receiver, "2hotCornerEvent(int)");
    move(1, 1);        // still in corner 1 as last seen: nothing
    settle();
    EXPECT_EQ(hits.count(), 1);
    // Once the monitor has seen the pointer leave, the same corner counts as newly entered.
    move(300, 300);
    move(0, 0);
    ASSERT_TRUE(hits.wait(hangTimeoutMs));
}

TEST_F(EventMonitorTest, DestroyingTheReceiverEndsCornerWatching)
{
    auto *receiver = new HotCornerEventProxy;
    beginMonitoringHotCorners(receiver, "2hotCornerEvent(int)");
    // The tap is looked up before the receiver goes. The check after the delete has no wait, so
    // the tap must be off as soon as the destructor returns.
    const int tap = tapWithMask(1 << kCGEventMouseMoved);
    EXPECT_TRUE(desktop.eventTapEnabled(tap));
    delete receiver;
    EXPECT_FALSE(desktop.eventTapEnabled(tap));
}

TEST_F(EventMonitorTest, DisplayChangesRecalculateTheCorners)
{
    desktop.setScreenLayout({QRect(0, 0, 1920, 1080)});
    // Corners left from the 1440 x 900 layout of SetUp would differ here: the right-hand squares
    // now start at 1918 and not at 1438.
    EXPECT_EQ(rows(currentHotCorners()), rows(calculateHotCornerRects({QRectF(0, 0, 1920, 1080)})));
}

TEST_F(EventMonitorTest, ClicksOutsideEveryMenuCloseMenusAndStillPassOn)
{
    EXPECT_TRUE(click(10, 10));   // click watching is off
    settle();
    EXPECT_EQ(closeRequests, 0);

    platformSpecificSetHidingMenusEnabled(true);
    EXPECT_TRUE(click(600, 400));   // on the menu
    settle();
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(click(10, 10));
    EXPECT_TRUE(click(900, 10, kCGEventRightMouseDown));
    settle();
    // One request for each click off the menu, left or right; the click on the menu adds none.
    EXPECT_EQ(closeRequests, 2);
    // All four clicks reach the system, including the one on the menu, because click watching
    // observes and takes nothing.
    EXPECT_EQ(desktop.deliveredSystemEvents().size(), 4);
}

TEST_F(EventMonitorTest, APinchBegunOverAMenuGoesWhollyToIt)
{
    // The areas are fetched by hand because this test does not switch on click watching.
    refreshMenuAreas();
    EXPECT_FALSE(pinch(600, 400, 1, 0.5));
    EXPECT_FALSE(pinch(900, 800, 4, 0.5));   // moved off the menu: still its pinch
    EXPECT_FALSE(pinch(900, 800, 8, 0.0));
    settle();
    ASSERT_EQ(menuWindow.events.size(), 3);
    EXPECT_EQ(menuWindow.events.at(0), std::make_tuple(QPoint(600, 400), 1.5, 0));
    // The magnification adds up over the pinch as a product: 1 + 0.5 = 1.5 after the first step,
    // then 1.5 x 1.5 = 2.25.
    EXPECT_EQ(menuWindow.events.at(1), std::make_tuple(QPoint(900, 800), 2.25, 1));
    EXPECT_EQ(std::get<2>(menuWindow.events.at(2)), 2);
    EXPECT_TRUE(desktop.deliveredSystemEvents().isEmpty());
}

TEST_F(EventMonitorTest, APinchBegunElsewherePassesUntouched)
{
    refreshMenuAreas();
    EXPECT_TRUE(pinch(10, 10, 1, 0.5));
    // This step lies on the menu, yet it still passes: where the pinch began decides for all of
    // its events.
    EXPECT_TRUE(pinch(600, 400, 4, 0.5));
    EXPECT_TRUE(pinch(600, 400, 8, 0.5));
    settle();
    EXPECT_TRUE(menuWindow.events.isEmpty());
    EXPECT_EQ(desktop.deliveredSystemEvents().size(), 3);
}

TEST_F(EventMonitorTest, ATapDisabledForSlownessIsEnabledAgain)
{
    LogCapture log;
    HotCornerEventProxy receiver;
    beginMonitoringHotCorners(&receiver, "2hotCornerEvent(int)");
    const int tap = tapWithMask(1 << kCGEventMouseMoved);
    // macOS switches off a tap whose callback takes too long. If the monitor did not enable it
    // again, the corners would stay dead while still being watched.
    desktop.disableEventTapByTimeout(tap);
    EXPECT_TRUE(desktop.eventTapEnabled(tap));
    EXPECT_TRUE(log.contains("Mouse movement event tap disabled by timeout"));
}

TEST_F(EventMonitorTest, OnlyTheGestureTapIsOnAtStart)
{
    // All three taps are created at the start. Those for clicks and movement stay disabled until
    // their feature is switched on.
    EXPECT_EQ(desktop.eventTaps().size(), 3);
    EXPECT_TRUE(desktop.eventTapEnabled(tapWithMask(quint64(1) << kCGEventGesture)));
    EXPECT_FALSE(desktop.eventTapEnabled(tapWithMask(1 << kCGEventLeftMouseDown)));
    EXPECT_FALSE(desktop.eventTapEnabled(tapWithMask(1 << kCGEventMouseMoved)));
}

// Has no set-up of its own because these tests start the monitor themselves, under conditions that
// make it fail.
class EventMonitorStartTest : public DesktopTest
{
};

TEST_F(EventMonitorStartTest, ATapThatCannotBeMadeFailsTheStartAndLeavesNoTap)
{
    const struct
    {
        // The number of taps that can be created before creation fails. With 1 the gesture tap
        // succeeds and the click tap fails, so the rows also pin the creation order.
        int limit;
        const char *message;
    } cases[] = {
        {0, "Error: CGEventTapCreate failure for gesture event tap, returned null."},
        {1, "Error: CGEventTapCreate failure for mouse click event tap, returned null."},
        {2, "Error: CGEventTapCreate failure for mouse movement event tap, returned null."},
    };
    for (const auto &c : cases) {
        LogCapture log;
        desktop.setEventTapCreationLimit(c.limit);
        EXPECT_FALSE(initializeQuintaroEventFiltering()) << c.limit;
        EXPECT_TRUE(log.contains(c.message)) << c.limit;
        EXPECT_TRUE(log.contains("Error: event filtering either failed or timed out.")) << c.limit;
        // With limit 2 two taps already exist when the third fails, so a failing start has to
        // remove those as well.
        EXPECT_TRUE(desktop.eventTaps().isEmpty()) << c.limit;
        EXPECT_FALSE(eventMonitorIsRunning());
        deinitializeQuintaroEventFiltering();   // does nothing after a failed start
    }
}

// ---- Start-up and shutdown order ----

struct RecordedSteps
{
    QStringList calls;
    bool monitorStarts = true;
    bool interceptionStarts = true;

    // The returned steps capture this, so the recorder must outlive them. Start and stop steps
    // share names, which stays clear because each recorder sees only one of the two.
    PlatformStartupSteps steps()
    {
        PlatformStartupSteps s;
        s.initializeEventMonitor = [this] { calls << "eventMonitor"; return monitorStarts; };
        s.initializeInterception = [this] { calls << "interception"; return interceptionStarts; };
        s.initializeKeycodeTranslation = [this] { calls << "keycodes"; };
        s.fixQuitBehavior = [this] { calls << "quitAdjustment"; return false; };
        s.deinitializeAutoUpdate = [this] { calls << "autoUpdate"; };
        s.deinitializeEventMonitor = [this] { calls << "eventMonitor"; };
        s.deinitializeKeycodeTranslation = [this] { calls << "keycodes"; };
        s.settleColorDialog = [this] { calls << "colorDialog"; };
        return s;
    }
};

TEST(PlatformStartup, StartsAndStopsInItsOrderAndStopsAtTheFirstFailure)
{
    // A failing step is recorded before it reports failure, so the list ends with the step that
    // failed.
    const struct
    {
        bool monitor, interception, result;
        QStringList calls;
    } cases[] = {
        {true, true, true, {"eventMonitor", "interception", "keycodes", "quitAdjustment"}},
        {false, true, false, {"eventMonitor"}},
        {true, false, false, {"eventMonitor", "interception"}},
    };
    for (const auto &c : cases) {
        RecordedSteps recorded;
        recorded.monitorStarts = c.monitor;
        recorded.interceptionStarts = c.interception;
        EXPECT_EQ(platformInitialize(recorded.steps()), c.result);
        EXPECT_EQ(recorded.calls, c.calls);
    }
    RecordedSteps recorded;
    platformDeinitialize(recorded.steps());
    // Shutdown has an order of its own and is not the start in reverse: the event monitor ends
    // before keycode translation, just as it started before it.
    EXPECT_EQ(recorded.calls, (QStringList{"autoUpdate", "eventMonitor", "keycodes", "colorDialog"}));
}

TEST_F(EventMonitorStartTest, AFailingMonitorKeepsInterceptionFromStarting)
{
    desktop.setEventTapCreationLimit(0);
    // Runs the program's real steps. An empty tap list afterwards shows that neither the monitor
    // nor the interception left a tap behind.
    EXPECT_FALSE(platformInitialize());
    desktop.setEventTapCreationLimit(-1);
    EXPECT_TRUE(desktop.eventTaps().isEmpty());
}

} // namespace
