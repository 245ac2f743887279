/*
 * Posts synthesized keyboard, mouse and scroll input and compares the events recorded by the
 * fixture's desktop object with the expected ones. That object is the shared state: a test puts
 * modifier flags, pointer or keys into it, calls the function under test and reads back events or
 * a returned value. Mouse events also move its pointer, so the order of the posts decides their
 * deltas. Later tests check how pointer, key, modifier and double-click state is read.
 */
#include "desktoptest.h"
#include "checkedlists.h"

#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QThread>

namespace {

class SynthesizedInputTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // A known start for the deltas: the mouse test first moves to this very point and expects
        // 0 for both.
        desktop.setPointerLocation(QPointF(100, 200));
        // Comes last, so that events recorded during set-up do not count in the tests that compare
        // whole lists.
        desktop.clearPostedEvents();
    }
};

std::vector<int> types(const QList<PostedEvent> &events)
{
    std::vector<int> t;
    for (const PostedEvent &e : events)
        t.push_back(e.type);
    return t;
}

} // namespace

TEST_F(SynthesizedInputTest, KeystrokeEventSequences)
{
    struct Case {
        const char *name;
        quint64 held;
        int keyCode;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> types;
        quint64 wantedFlags;
    };
    const int kd = kCGEventKeyDown, ku = kCGEventKeyUp, fc = kCGEventFlagsChanged;
    // Flags-changed events surround the key only when the flags it needs differ from the held
    // ones. Option and shift need 0x80000 | 0x20000 = 0xa0000 while 0 is held, which gives four
    // events; with shift both held and wanted there are just two. Key 0x52 gets 0x200000 from its
    // key code, not from the modifiers passed in.
    const Case cases[] = {
        {"plain key, nothing held", 0, 0, Qt::NoModifier, {kd, ku}, 0},
        {"caps lock on", 0x10000, 0, Qt::NoModifier, {fc, kd, ku, fc}, 0},
        {"command", 0, 0, Qt::ControlModifier, {fc, kd, ku, fc}, 0x100000},
        {"control", 0, 0, Qt::MetaModifier, {fc, kd, ku, fc}, 0x40000},
        {"option and shift", 0, 0, Qt::AltModifier | Qt::ShiftModifier, {fc, kd, ku, fc}, 0xa0000},
        {"held shift wanted", 0x20000, 0, Qt::ShiftModifier, {kd, ku}, 0x20000},
        {"keypad key gets numeric pad flag", 0, 0x52, Qt::NoModifier, {fc, kd, ku, fc}, 0x200000},
        {"keypad modifier on plain key ignored", 0, 0, Qt::KeypadModifier, {kd, ku}, 0},
        {"level three", 0, 12, Qt::GroupSwitchModifier, {fc, kd, ku, fc}, 0x1000000},
        {"held level three wanted", 0x1000000, 12, Qt::GroupSwitchModifier, {kd, ku}, 0x1000000},
        {"held level three let go for a plain key", 0x1000000, 0, Qt::NoModifier, {fc, kd, ku, fc}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.clearPostedEvents();
        desktop.setModifierFlags(c.held);
        postKeyboardEvent(c.keyCode, c.modifiers);
        const QList<PostedEvent> events = desktop.postedEvents();
        EXPECT_EQ(types(events), c.types);
        for (const PostedEvent &e : events) {
            if (e.type == kd || e.type == ku) {
                EXPECT_EQ(e.keyCode, c.keyCode);
                EXPECT_EQ(e.keyboardType, 40);
                EXPECT_EQ(e.flags, c.wantedFlags);
            }
        }
        if (events.size() == 4) {
            EXPECT_EQ(events.first().flags, c.wantedFlags);
            EXPECT_EQ(events.last().flags, c.held) << "trailing event restores the user's modifiers";
        }
        EXPECT_EQ(desktop.modifierFlags(), c.held);
    }
}

TEST_F(SynthesizedInputTest, KeystrokeWithoutEventSourcePostsNothing)
{
    desktop.setEventSourceAvailable(false);
    // With Control the call would otherwise post four events, so the empty list shows that the
    // surrounding flag changes are dropped along with the key.
    postKeyboardEvent(0, Qt::ControlModifier);
    EXPECT_TRUE(desktop.postedEvents().isEmpty());
}

TEST_F(SynthesizedInputTest, MouseEventsCarryButtonLocationClicksAndDeltas)
{
    postMouseMove(QPoint(100, 200));
    // Button 2 is expected as a left-button event with number 0, just as button 0 is below, and
    // button 1 as a right-button one.
    postMouseDown(QPoint(110, 220), 2, 1, Qt::ShiftModifier);
    postMouseUp(QPoint(110, 220), 1, 2, Qt::NoModifier);
    postMouseDragged(QPoint(130, 210), 0, 1, Qt::ControlModifier);
    postMouseDragged(QPoint(140, 215), 1, 1, Qt::NoModifier);

    const std::vector<EventRow> expected = {
        {kCGEventMouseMoved, -1, 0, QPointF(100, 200), 0, 0},
        {kCGEventLeftMouseDown, -1, 0x20000, QPointF(110, 220), 0, 1},
        {kCGEventRightMouseUp, -1, 0, QPointF(110, 220), 1, 2},
        {kCGEventLeftMouseDragged, -1, 0x100000, QPointF(130, 210), 0, 1},
        {kCGEventRightMouseDragged, -1, 0, QPointF(140, 215), 1, 1},
    };
    const QList<PostedEvent> events = desktop.postedEvents();
    EXPECT_EQ(eventRows(events), expected);
    // Deltas are measured from the pointer before each event.
    EXPECT_EQ(firstOf(events).deltaX, 0);
    EXPECT_EQ(firstOf(events).deltaY, 0);
    // The drag goes from (110, 220), where the button was released, to (130, 210), and the next
    // one starts there.
    EXPECT_EQ(events.at(3).deltaX, 20);
    EXPECT_EQ(events.at(3).deltaY, -10);
    EXPECT_EQ(events.at(4).deltaX, 10);
    EXPECT_EQ(events.at(4).deltaY, 5);
    EXPECT_EQ(currentMouseLocation(), QPoint(140, 215));
}

TEST_F(SynthesizedInputTest, OtherButtonTypesThroughTheWorker)
{
    // No button number is passed: the 2 follows from the event type. The drag starts where the
    // press left the pointer, so it moves by 7 - 5 and 9 - 6.
    postMouseEventCGEventInterface(kCGEventOtherMouseDown, 5, 6, 1, 0);
    postMouseEventCGEventInterface(kCGEventOtherMouseDragged, 7, 9, 1, 0);
    const QList<PostedEvent> events = desktop.postedEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).button, 2);
    EXPECT_EQ(events.at(0).clickCount, 1);
    EXPECT_EQ(events.at(1).button, 2);
    EXPECT_EQ(events.at(1).deltaX, 2);
    EXPECT_EQ(events.at(1).deltaY, 3);
}

TEST_F(SynthesizedInputTest, ScrollOnVerticalAxisOnly)
{
    postScrollEvent(QPoint(50, 60), 0, -3, Qt::AltModifier);
    const QList<PostedEvent> events = desktop.postedEvents();
    ASSERT_EQ(events.size(), 1);
    const PostedEvent &e = events.first();
    EXPECT_EQ(e.type, kCGEventScrollWheel);
    EXPECT_EQ(e.scrollUnit, 0);
    EXPECT_EQ(e.wheelCount, 2);
    EXPECT_EQ(e.wheel1, -3);
    EXPECT_EQ(e.wheel2, 0);
    EXPECT_EQ(e.location, QPointF(50, 60));
    EXPECT_EQ(e.flags, 0x80000u);
}

TEST_F(SynthesizedInputTest, PointerAndKeyboardState)
{
    // Coordinates are cut toward zero: rounding would give (11, -4).
    desktop.setPointerLocation(QPointF(10.9, -3.7));
    EXPECT_EQ(currentMouseLocation(), QPoint(10, -3));
    desktop.setPointerLocation(std::nullopt);
    EXPECT_EQ(currentMouseLocation(), QPoint(0, 0));

    EXPECT_FALSE(escapeKeyIsDown());
    // Held from another thread, as a key pressed in another application.
    QThread *thread = QThread::create([this] { desktop.setKeyDown(53, true); });
    thread->start();
    // A QThread must have finished before it is deleted, and waiting also makes the key state set
    // there visible to the check below.
    thread->wait();
    delete thread;
    EXPECT_TRUE(escapeKeyIsDown());

    // 0x10000 is Caps Lock and drops out; the other three bits each have a Qt modifier.
    desktop.setModifierFlags(0x10000 | 0x20000 | 0x100000 | 0x200000);
    EXPECT_EQ(getCurrentModifiers(), Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier);
}

TEST(ModifierConversion, TablesBitByBit)
{
    struct Case { Qt::KeyboardModifiers qt; quint64 native; int carbon; };
    const Case cases[] = {
        {Qt::ShiftModifier, 0x20000, 0x0200},
        {Qt::ControlModifier, 0x100000, 0},
        {Qt::AltModifier, 0x80000, 0x0800},
        {Qt::MetaModifier, 0x40000, 0},
        {Qt::KeypadModifier, 0x200000, 0},
        {Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier, 0xe0000, 0x0a00},
        {Qt::GroupSwitchModifier | Qt::ShiftModifier, 0x1020000, 0x4200},
    };
    // A row is checked in both directions, so native flags and Qt modifiers must map back to each
    // other exactly. The Carbon value is one-way: Control, Meta and keypad give 0 there.
    for (const Case &c : cases) {
        EXPECT_EQ(getNativeModifiers(c.qt), c.native);
        EXPECT_EQ(getQtModifiers(c.native), c.qt);
        EXPECT_EQ(getCarbonModifiers(c.qt), c.carbon);
    }
    EXPECT_EQ(getQtModifiers(0x10000), Qt::NoModifier) << "Caps Lock has no Qt counterpart";
}

TEST_F(SynthesizedInputTest, DoubleClickTimeIsClamped)
{
    // Converted to milliseconds, cut and held within 0 to 1000: 1.7 s would be 1700 and becomes
    // 1000, and 99.9 ms becomes 99, not 100.
    const struct { double seconds; int ms; } cases[] = {{0.5, 500}, {1.7, 1000}, {-1, 0}, {0.0999, 99}};
    for (const auto &c : cases) {
        desktop.setDoubleClickInterval(c.seconds);
        EXPECT_EQ(getDoubleClickTimeInMS(), c.ms) << c.seconds;
    }
}

TEST_F(SynthesizedInputTest, RealSystemModeUsesTheRealPointer)
{
    desktop.setUsesRealSystemServices(true);
    postMouseMove(QPoint(33, 44));
    EXPECT_EQ(QCursor::pos(), QPoint(33, 44));
    EXPECT_EQ(currentMouseLocation(), QPoint(33, 44));
    EXPECT_EQ(getDoubleClickTimeInMS(), qBound(0, QGuiApplication::styleHints()->mouseDoubleClickInterval(), 1000));
    desktop.setUsesRealSystemServices(false);
}
