/*
 * Checks the functions that move, resize, focus, close and otherwise act on windows of other
 * applications, and those that work out positions on displays. Fixture elements are named by id:
 * window() wraps one in the value the functions take, held() goes the other way for comparing. A
 * test lets a function act and then looks at the element's frame, the performed actions or the
 * captured log. Timings are shared by the whole program, so the fixture resets them after each
 * test.
 */
#include "desktoptest.h"
#include "checkedlists.h"

#include "macrotimings.h"
#include "otherwindows.h"
#include "simulatedelement.h"

#include <thread>

namespace {

class OtherWindowsTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        loadFixture("windows.json");
    }

    // Timings go back to their defaults because two tests shorten them. The count of elements
    // released too often is read after the base class has torn down, so that releases made there
    // are included.
    void TearDown() override
    {
        setMacroTimings(MacroTimings());
        DesktopTest::TearDown();
        EXPECT_EQ(desktop.overReleasedElements(), 0);
    }

    PlatformElement *element(const char *id) { return desktop.element(QLatin1String(id)); }
    // The reference retained here is passed on by take() instead of being released, so the value
    // holds one of its own.
    NativeUIElement window(const char *id)
    {
        NativeUIElement value;
        value.setOSSpecificElementReference(UIElementRef::retain(element(id)).take());
        return value;
    }
    QRect frame(const char *id) { return UIElementRect(element(id)); }
    // Position and size are separate attributes and are written one after the other. Cases use
    // this to start from the same frame again.
    void setFrame(const char *id, const QRect &rect)
    {
        platformBackend()->setAttributeValue(element(id), "AXPosition", QPointF(rect.topLeft()));
        platformBackend()->setAttributeValue(element(id), "AXSize", QSizeF(rect.size()));
    }
    // The fixture element a value holds; null for a null value.
    static PlatformElement *held(const NativeUIElement &value)
    {
        // The adopted reference is given up at the end of this statement. The pointer returned
        // serves for comparison with element(), not for keeping.
        return UIElementRef::adopt(static_cast<AXUIElementRef>(value.copyOSSpecificElementReference())).get();
    }
};

} // namespace

TEST_F(OtherWindowsTest, MovePutsTheAnchorOnThePoint)
{
    const struct
    {
        int anchor;
        // Where the window's top left corner must land for a 100x50 window. Anchor 3 is the middle
        // of the right edge: 500 - 100 = 400 and 500 - 50 / 2 = 475. Anchors 0, 1 and 11 name no
        // part and act like 7, the top left corner.
        QPoint topLeft;
    } cases[] = {
        {2, {500, 475}}, {3, {400, 475}}, {4, {450, 500}}, {5, {450, 450}}, {6, {450, 475}},
        {7, {500, 500}}, {8, {400, 500}}, {9, {500, 450}}, {10, {400, 450}},
        {0, {500, 500}}, {1, {500, 500}}, {11, {500, 500}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.anchor);
        setFrame("plain", QRect(200, 300, 100, 50));
        moveWindow(window("plain"), c.anchor, QPoint(500, 500));
        EXPECT_EQ(frame("plain"), QRect(c.topLeft, QSize(100, 50)));
    }
}

TEST_F(OtherWindowsTest, ResizeKeepsThePartOppositeTheAnchor)
{
    // Old frame 200,300 100x50: centre (249, 324).
    const struct
    {
        int anchor;
        // Anchor 2 keeps the right edge, 200 + 100 - 60 = 240, and centres the height, 324 - 20 /
        // 2 = 314. Centring takes half the new size from the old centre, so x becomes 249 - 30 =
        // 219. Anchor 12 is unknown and leaves the frame alone, unlike in a move, where unknown
        // anchors still act.
        QRect expected;
    } cases[] = {
        {2, {240, 314, 60, 20}}, {3, {200, 314, 60, 20}}, {4, {219, 330, 60, 20}}, {5, {219, 300, 60, 20}},
        {6, {219, 314, 60, 20}}, {7, {240, 330, 60, 20}}, {8, {200, 330, 60, 20}}, {9, {240, 300, 60, 20}},
        {10, {200, 300, 60, 20}}, {12, {200, 300, 100, 50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.anchor);
        setFrame("plain", QRect(200, 300, 100, 50));
        resizeWindow(window("plain"), c.anchor, 60, 20);
        EXPECT_EQ(frame("plain"), c.expected);
    }
}

TEST_F(OtherWindowsTest, ResizeToPointMovesOnlyTheNamedEdges)
{
    const struct
    {
        int anchor;
        QPoint point;
        // Only the coordinate that belongs to the edge counts. Anchor 2 with x = 150 moves the
        // left edge, and the right one stays at 300, giving a width of 150; the point's y of 0 is
        // ignored. Anchor 6, the centre, names no edge and changes nothing.
        QRect expected;
    } cases[] = {
        {2, {150, 0}, {150, 300, 150, 50}},
        {3, {150, 0}, {200, 300, -50, 50}},   // beyond the opposite edge: sent as it is
        {4, {0, 250}, {200, 250, 100, 100}},
        {5, {0, 400}, {200, 300, 100, 100}},
        {7, {190, 290}, {190, 290, 110, 60}},
        {8, {310, 290}, {200, 290, 110, 60}},
        {9, {190, 360}, {190, 300, 110, 60}},
        {10, {310, 360}, {200, 300, 110, 60}},
        {6, {0, 0}, {200, 300, 100, 50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.anchor);
        setFrame("plain", QRect(200, 300, 100, 50));
        resizeWindowToPoint(window("plain"), c.anchor, c.point);
        // Reads the stored frame directly instead of through frame(), so that the negative width
        // of one case is compared just as it was written.
        const QRectF written = *element("plain")->frame;
        EXPECT_EQ(QRect(written.x(), written.y(), written.width(), written.height()), c.expected);
    }
}

TEST_F(OtherWindowsTest, TitlebarButtonsAndTheirFallbacks)
{
    LogCapture log;
    // The window does not support the zoom action itself, so its titlebar button is pressed
    // instead.
    zoomWindow(window("buttons"));
    EXPECT_EQ(desktop.performedActions(), QStringList{"zoom:AXPress"}) << "AXZoomWindow unsupported";

    minimizeWindow(window("buttons"));
    EXPECT_EQ(lastOf(desktop.performedActions()), "minimize:AXPress") << "found by its subrole";
    minimizeWindow(window("plain"));
    QVariant minimized;
    platformBackend()->copyAttributeValue(element("plain"), "AXMinimized", minimized);
    EXPECT_TRUE(minimized.toBool()) << "no button: the attribute is set";

    // With no button the attribute is inverted on each call, so two calls end at false again. A
    // window that has the button gets it pressed.
    fullScreenWindow(window("plain"));
    fullScreenWindow(window("plain"));
    QVariant fullScreen;
    platformBackend()->copyAttributeValue(element("plain"), "AXFullScreen", fullScreen);
    EXPECT_FALSE(fullScreen.toBool()) << "toggled twice";
    fullScreenWindow(window("buttons"));
    EXPECT_EQ(lastOf(desktop.performedActions()), "fullscreen:AXPress");

    // Closing has no attribute to fall back on: without a button no action is performed and one
    // message is logged.
    const int actions = desktop.performedActions().size();
    closeWindow(window("plain"));
    EXPECT_EQ(desktop.performedActions().size(), actions);
    EXPECT_EQ(countContaining(log, "Could not trigger window action! Unable to get title bar button."), 1);
    closeWindow(NativeUIElement());
    minimizeWindow(NativeUIElement());
    // The capture began with the test, so a total of 1 also shows that the earlier steps logged
    // nothing.
    EXPECT_EQ(log.messages().size(), 1) << "null windows are silent";
}

TEST_F(OtherWindowsTest, ChangesNeedAccessibilityAndAWindow)
{
    const struct
    {
        const char *name;
        std::function<void(const NativeUIElement &)> change;
        // The messages are compared word for word. Full screen reports itself as the Zoom Window
        // action and speaks of maximizing, so a change of wording there has to be made here too.
        const char *disabled;
        const char *null;
    } cases[] = {
        {"move", [](const NativeUIElement &w) { moveWindow(w, 7, QPoint(0, 0)); },
         "Error: Accessibility must be enabled to use the Move Window action.",
         "Error: couldn't move window due to null UI element"},
        {"resize", [](const NativeUIElement &w) { resizeWindow(w, 10, 1, 1); },
         "Error: Accessibility must be enabled to use the Resize Window action.",
         "Error: couldn't resize window due to null UI element"},
        {"resize to point", [](const NativeUIElement &w) { resizeWindowToPoint(w, 10, QPoint(0, 0)); },
         "Error: Accessibility must be enabled to use the Resize Window action.",
         "Error: couldn't resize window due to null UI element"},
        {"focus", [](const NativeUIElement &w) { focusWindow(w); },
         "Error: Accessibility must be enabled to use the Focus Window action.",
         "Error: couldn't focus window due to null UI element"},
        {"full screen", [](const NativeUIElement &w) { fullScreenWindow(w); },
         "Error: Accessibility must be enabled to use the Zoom Window action.",
         "Error: couldn't maximize window due to null UI element"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The null window is tried while accessibility is on and the real one while it is off, so
        // each call has a single reason to be refused. The two messages must come in this order.
        c.change(NativeUIElement());
        desktop.setAccessibilityTrusted(false);
        c.change(window("plain"));
        desktop.setAccessibilityTrusted(true);
        EXPECT_EQ(log.messages(), (QStringList{QString::fromUtf8(c.null), QString::fromUtf8(c.disabled)}));
        // A refused change must not have touched the window, which still has its frame from the
        // fixture.
        EXPECT_EQ(frame("plain"), QRect(200, 300, 100, 50));
    }
}

TEST_F(OtherWindowsTest, FocusBringsTheApplicationForwardAndRaisesUntilFocused)
{
    focusWindow(window("behind"));
    EXPECT_EQ(desktop.menuBarOwningApplicationPid(), 402);
    // One raise is enough here, as the window has the focus afterwards and no further round is
    // needed.
    EXPECT_EQ(desktop.performedActions(), QStringList{"behind:AXRaise"});
    EXPECT_EQ(held(focusedWindow()), element("behind"));
}

TEST_F(OtherWindowsTest, FocusGivesUpAfterItsRounds)
{
    loadFixture("elements.json");   // TextEdit's focus stays in its document window
    MacroTimings timings;
    // As the focus never reaches the inspector window, each round raises it once more until the
    // limit of 5 is used up. The short interval keeps the test quick.
    timings.focusWindowRounds = 5;
    timings.focusWindowRoundInterval = 1;
    setMacroTimings(timings);
    focusWindow(window("inspector"));
    EXPECT_EQ(desktop.performedActions().count("inspector:AXRaise"), 5);
}

TEST_F(OtherWindowsTest, FocusedWindowAndWindowUnderThePointer)
{
    EXPECT_EQ(held(focusedWindow()), element("plain")) << "main window of the frontmost application";
    desktop.setPointerLocation(QPointF(-900, 50));
    EXPECT_EQ(held(windowUnderMouse()), element("left"));
    // No window lies at this point, so the result is a null value and not the nearest window.
    desktop.setPointerLocation(QPointF(1400, 850));
    EXPECT_TRUE(windowUnderMouse().isNull());
    desktop.terminateApplicationNow(401);
    desktop.terminateApplicationNow(402);
    EXPECT_TRUE(focusedWindow().isNull());
    // The values and the references taken by held() were temporaries, so any reference still
    // counted here would have been leaked by the functions under test.
    EXPECT_EQ(desktop.liveElementReferences(), 0);
}

TEST_F(OtherWindowsTest, NamedActionsAndMenuPicks)
{
    LogCapture log;
    // A null text means the action was done; otherwise the text tells the user why not.
    EXPECT_TRUE(performActionOnUIElement(window("zoom"), "AXPress", 1000).isNull());
    // The action that the element does not offer is named.
    EXPECT_EQ(performActionOnUIElement(window("zoom"), "AXShowMenu", 1000),
              "The UI element offers no action \"AXShowMenu\".");
    EXPECT_EQ(countContaining(log, "Error: performActionOnUIElement failed with error code: -25206"), 1);

    pickMenuItem(NativeUIElement());
    EXPECT_EQ(countContaining(log, "Error: couldn't pick menu item due to null UI element"), 1);
}

// What counts as done of an action sent, by what its application answered
// and whether it answers before it acts.
TEST_F(OtherWindowsTest, WhatCountsAsDoneOfAnActionSent)
{
    // Answers at once with a fixed outcome and error and ignores the time limit, so that
    // waitForActionReply can be checked without an application.
    class ScriptedReply : public ElementActionReply
    {
    public:
        ScriptedReply(Outcome outcome, int error, bool answersFirst)
            : m_outcome(outcome), m_error(error), m_answersFirst(answersFirst)
        {
        }
        Outcome wait(int, int &error) override
        {
            error = m_error;
            return m_outcome;
        }

    protected:
        bool answersBeforeActing() const override { return m_answersFirst; }

    private:
        Outcome m_outcome;
        int m_error;
        bool m_answersFirst;
    };
    struct Case
    {
        ElementActionReply::Outcome outcome;
        int error;
        bool answersFirst;
        QString text;   // null: done
    };
    // The error code matters only for an answered action. With no answer the outcome depends on
    // the application's habit: if it answers after acting it may still be busy, which counts as
    // done, but if it answers first, silence means failure.
    const Case cases[] = {
        {ElementActionReply::Answered, kAXErrorSuccess, true, QString()},
        {ElementActionReply::Answered, kAXErrorActionUnsupported, false, "The UI element offers no action \"Go\"."},
        {ElementActionReply::Acting, kAXErrorSuccess, false, QString()},
        {ElementActionReply::NotAnswered, kAXErrorSuccess, false, QString()},
        {ElementActionReply::NotAnswered, kAXErrorSuccess, true, getAXUIErrorString(kAXErrorCannotComplete)},
        {ElementActionReply::Answered, kAXErrorCannotComplete, false, getAXUIErrorString(kAXErrorCannotComplete)},
        {ElementActionReply::Refused, kAXErrorSuccess, true, "The application refused the action \"Go\"."},
        {ElementActionReply::Left, kAXErrorSuccess, false, "The application quit before it answered the action \"Go\"."},
    };
    for (const Case &c : cases) {
        // The last digit is the answersFirst flag and the rest is the outcome. Two answered cases
        // differ only in their error and share a number.
        SCOPED_TRACE(int(c.outcome) * 10 + int(c.answersFirst));
        ScriptedReply reply(c.outcome, c.error, c.answersFirst);
        EXPECT_EQ(waitForActionReply(reply, QStringLiteral("Go"), 100), c.text);
    }
    // Named as the application names it.
    ScriptedReply refused(ElementActionReply::Refused, kAXErrorSuccess, false);
    refused.setShownAction(QStringLiteral("click"));
    EXPECT_EQ(waitForActionReply(refused, QStringLiteral("AXPress"), 100),
              "The application refused the action \"click\".");
}

TEST_F(OtherWindowsTest, ProportionalPositionsOnDisplays)
{
    // The pointer is on the second display, so cases that fall back to (720, 461) show that the
    // fallback is not the display under the pointer.
    desktop.setPointerLocation(QPointF(-5, 100));
    const NativeUIElement left = window("left");
    const NativeUIElement none;
    const struct
    {
        const char *name;
        // From 0 on this is an index, -1 asks for the display of the given window and -2 for the
        // one under the pointer. Other values and indexes past the end fall back with a warning.
        int display;
        double x, y;
        const NativeUIElement *window;
        // Fractions apply to an area that need not start at 0. On the primary display 0.5 gives y
        // = 461 and 1 gives 900, so the area is 878 high and starts at 22: 22 + 0.5 * 878 = 461.
        QPoint expected;
        bool warns;
    } cases[] = {
        {"primary centre", 0, 0.5, 0.5, nullptr, {720, 461}, false},
        {"second display's corner", 1, 0, 0, nullptr, {-1280, -102}, false},
        {"first pixel past the edge", 0, 1, 1, nullptr, {1440, 900}, false},
        {"display under the pointer", -2, 0.5, 0.5, nullptr, {-640, 377}, false},
        {"display of the window", -1, 0.5, 0.5, &left, {-640, 377}, false},
        {"no window given", -1, 0.5, 0.5, nullptr, {720, 461}, true},
        {"index past the last display", 5, 0.5, 0.5, nullptr, {720, 461}, true},
        {"other value", -3, 0.5, 0.5, &none, {720, 461}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(getProportionalScreenPosition(c.display, c.x, c.y, c.window), c.expected);
        EXPECT_EQ(countContaining(log, "Warning: Could not find specified display so using focused display instead"),
                  c.warns ? 1 : 0);
    }
}

TEST_F(OtherWindowsTest, WindowFrameNotReadInTimeFallsBackToTheMainDisplay)
{
    MacroTimings timings;
    // Kept short because the test has to sit through the whole wait.
    timings.windowScreenRectTimeout = 20;
    setMacroTimings(timings);
    const NativeUIElement left = window("left");
    LogCapture log;
    QPoint point;
    // The main thread is busy joining, so the frame cannot be read.
    std::thread actionThread([&] { point = getProportionalScreenPosition(-1, 0.5, 0.5, &left); });
    // Joining blocks the main thread, on which the frame would be read, until the other thread has
    // given up. It also makes it correct to read point afterwards.
    actionThread.join();
    QCoreApplication::processEvents();   // the late task runs into its own storage
    // The window's own display would have given (-640, 377). Two messages are due, one for the
    // frame that was not read and one for the display that was replaced.
    EXPECT_EQ(point, QPoint(720, 461));
    EXPECT_EQ(countContaining(log, "Could not get a window's screen rect"), 1);
    EXPECT_EQ(countContaining(log, "Could not find specified display"), 1);
}
