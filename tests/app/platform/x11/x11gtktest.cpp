// Applications of the real toolkits (tests/support/gtk/: a calculator on
// GTK 3 and on GTK 4, run through PyGObject) on a private D-Bus session's
// accessibility bus, with a window manager: their keys are picked where the
// pointer is and clicked by macros wherever their windows are, also on
// another workspace and when minimised. GTK 4 gives positions relative to
// its window, which draws its own decorations inside a larger X window.
// A hidden key has no place on screen and a greyed-out one is not acted on:
// their macros fail, wherever the window is, also when it happens right
// before the press.
// Buttons that carry nothing but their labels, or a tooltip as well as
// their look-alikes do, are pressed by their labels, never another one in
// their place. A click goes where the element shows: to a part of a row
// that its list shows, never through a window over it, whoever owns it,
// nor beside an open popover of its program, nor while another program's
// menu holds the pointer; what a popover shows is picked and clicked there.
// A program too busy to answer, or stopped, does not respond; its keys have
// not gone.

#include "accessibility.h"
#include "actiontargetfinder.h"
#include "atspitestsupport.h"
#include "gtkfixtureprocess.h"
#include "nativeuielement.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"
#include "x11executiontest.h"
#include "x11layoutswitch.h"
#include "x11testsupport.h"

#include <QRegularExpression>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "x11changedafterlookup.h"
#include "x11slowclickpassing.h"
#include "x11userinput.h"

namespace {

const char gtk3[] = "gtk3window.py";
const char gtk4[] = "gtk4window.py";

std::unique_ptr<GtkFixtureProcess> startFixture(const char *script)
{
    auto fixture = std::make_unique<GtkFixtureProcess>();
    QString error;
    EXPECT_TRUE(fixture->start(QString::fromLatin1(script), {}, QStringLiteral("5"), &error)) << qPrintable(error);
    // Away from the screen's corner, where window and screen coordinates
    // would agree.
    EXPECT_TRUE(fixture->moveTo(QPoint(640, 360)));
    return fixture;
}

// The element that picking takes at the centre of a widget.
NativeUIElement pickedAt(const QRect &widget)
{
    NativeUIElement element;
    element.setToElementAtScreenPosition(centreOf(widget), QString(), false, {}, true);
    return element;
}

QString titleOf(const NativeUIElement &element)
{
    const UIElementRef reference = UIElementRef::adopt(static_cast<AXUIElementRef>(element.copyOSSpecificElementReference()));
    return UIElementTitle(reference.get());
}

class GtkPickingTest : public AtspiDesktopTest
{
};

TEST_F(GtkPickingTest, TheKeyUnderThePointerIsPickedWithItsFrameOnScreen)
{
    for (const char *script : {gtk3, gtk4}) {
        SCOPED_TRACE(script);
        const auto fixture = startFixture(script);
        ASSERT_NE(fixture->pid(), 0);
        for (const char *key : {"7", "5", "+", "Display"}) {
            SCOPED_TRACE(key);
            const QRect bounds = fixture->geometry(QString::fromLatin1(key));
            ASSERT_FALSE(bounds.isEmpty());
            const NativeUIElement picked = pickedAt(bounds);
            ASSERT_FALSE(picked.isNull());
            EXPECT_EQ(titleOf(picked), QString::fromLatin1(key));
            EXPECT_TRUE(bounds.contains(picked.screenRect())) << "on screen at " << picked.screenRect().x() << ","
                                                              << picked.screenRect().y();
            // Found again and clickable where it was picked.
            const UIElement recorded(picked);
            QPoint point;
            EXPECT_EQ(recorded.findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr),
                      UIElementFound);
            EXPECT_TRUE(bounds.contains(point)) << "clicked at " << point.x() << "," << point.y();
            // The editor names the application's level as the others, in
            // the desktop's words.
            EXPECT_TRUE(recorded.shortDescriptionOfElementAtHierarchyLevel(0, true, false, false)
                            .startsWith(QLatin1String("application")))
                << qPrintable(recorded.shortDescriptionOfElementAtHierarchyLevel(0, true, false, false));
        }
    }
}

// Over a popover of its program, what is picked is the popover's button,
// with its frame on screen, not the key under it; it is found again and
// clicked there.
TEST_F(GtkPickingTest, APopoversButtonIsPickedOverTheKeyItCovers)
{
    for (const char *script : {gtk3, gtk4}) {
        SCOPED_TRACE(script);
        const auto fixture = startFixture(script);
        ASSERT_TRUE(fixture->command(QStringLiteral("popover Display")));
        const QRect paste = fixture->geometry(QStringLiteral("Paste"));
        ASSERT_FALSE(paste.isEmpty()) << "the popover never showed";
        const NativeUIElement picked = pickedAt(paste);
        ASSERT_FALSE(picked.isNull());
        EXPECT_EQ(titleOf(picked), QStringLiteral("Paste"));
        EXPECT_TRUE(paste.contains(picked.screenRect()))
            << "on screen at " << picked.screenRect().x() << "," << picked.screenRect().y();
        const UIElement recorded(picked);
        QPoint point;
        EXPECT_EQ(recorded.findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr),
                  UIElementFound);
        EXPECT_TRUE(paste.contains(point)) << "clicked at " << point.x() << "," << point.y();
    }
}

// Macros of a recorded click.
class GtkMacroTest : public WithSuiteSession<X11ExecutionTest>
{
protected:
    void SetUp() override
    {
        X11ExecutionTest::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override
    {
        if (display) {
            sendToRoot(DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", 0);
            XCloseDisplay(display);
        }
        X11ExecutionTest::TearDown();
    }

    // A macro of one click on the key as the user recorded it by pointing.
    NWMacroAction *clickOn(GtkFixtureProcess &fixture, const QString &key)
    {
        NWAction *click = makeAction(QStringLiteral("click"));
        click->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(fixture.geometry(key)));
        return addMacro(QStringLiteral("Click ") + key, {click});
    }

    // The keys the fixture said were pressed, in order.
    static QStringList pressed(GtkFixtureProcess &fixture)
    {
        EXPECT_TRUE(fixture.command(QStringLiteral("ping")));
        return fixture.lines().filter(QRegularExpression(QStringLiteral("^pressed ")));
    }

    // The pointer events that reached the fixture's window since it was
    // told to watch them: their kinds and where on screen.
    static QList<QPair<QString, QPoint>> pointerEvents(GtkFixtureProcess &fixture)
    {
        EXPECT_TRUE(fixture.command(QStringLiteral("ping")));
        const QPoint window = fixture.windowRect().topLeft();
        QList<QPair<QString, QPoint>> events;
        for (const QString &line : fixture.lines()) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 5 && parts.at(0) == QLatin1String("pointer"))
                events.append({parts.at(1), window + QPoint(parts.at(3).toInt(), parts.at(4).toInt())});
        }
        return events;
    }

    unsigned long rootCardinal(const char *property) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0, value = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), 0, 1,
                               False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
            && data && format == 32 && count == 1)
            value = *reinterpret_cast<const unsigned long *>(data);
        if (data)
            XFree(data);
        return value;
    }

    // As a pager asks the window manager.
    void sendToRoot(Window window, const char *message, long value)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, message, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = value;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 2;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display, False);
    }

    bool viewable(unsigned long window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, Window(window), &attributes) && attributes.map_state == IsViewable;
    }

    // The calculator's key as its application's tree holds it, shown or not.
    static UIElementRef keyOf(const GtkFixtureProcess &fixture, const QString &key)
    {
        const UIElementRef application = UIElementRef::adopt(axCreateApplication(fixture.pid()));
        return findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXButton"), key));
    }

    // A window of another program over the area that bypasses the window
    // manager, as menus and notices do, shown at once; with `told`, it names
    // a process of its own (this one's parent) in _NET_WM_PID. It tells of
    // the presses that reach it.
    Window mapCover(const QRect &area, int windowClass, bool told = false)
    {
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask;
        unsigned long mask = CWOverrideRedirect | CWEventMask;
        if (windowClass == InputOutput) {
            attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
            mask |= CWBackPixel;
        }
        const Window cover = XCreateWindow(display, DefaultRootWindow(display), area.x(), area.y(),
                                           unsigned(area.width()), unsigned(area.height()), 0,
                                           windowClass == InputOutput ? CopyFromParent : 0, unsigned(windowClass),
                                           CopyFromParent, mask, &attributes);
        if (told) {
            const unsigned long pid = static_cast<unsigned long>(getppid());
            XChangeProperty(display, cover, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
        }
        XMapRaised(display, cover);
        XSync(display, False);
        return cover;
    }

    bool wasPressed(Window window)
    {
        XSync(display, False);
        XEvent event;
        return window && XCheckWindowEvent(display, window, ButtonPressMask, &event);
    }

    void destroyCover(Window window)
    {
        if (!window)
            return;
        XDestroyWindow(display, window);
        XSync(display, False);
    }

    // Macros that fail end as soon as the first attempt has failed.
    void failAtOnce() { setFailureTimeout(0); }

    // How long a failing action is retried.
    void setFailureTimeout(int milliseconds)
    {
        MacroTimings timings = macroTimings();
        timings.failureTimeout = milliseconds;
        setMacroTimings(timings);
    }

    Display *display = nullptr;
};

TEST_F(GtkMacroTest, AClickOnARecordedKeyPressesThatKeyWhereverTheWindowWent)
{
    const auto fixture = startFixture(gtk4);
    NWMacroAction *macro = clickOn(*fixture, QStringLiteral("8"));
    ASSERT_TRUE(fixture->moveTo(QPoint(1100, 500)));
    EXPECT_EQ(run(macro), 1);
    EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed 8")});
}

// A macro types the third level of a German layout into each toolkit's
// entry through the layout's AltGr key.
TEST_F(GtkMacroTest, AMacroTypesCharactersOfTheThirdLevelIntoAnEntry)
{
    X11LayoutSwitch german(QStringLiteral("de"), QStringLiteral("y"));
    ASSERT_TRUE(german.isSet());
    NWMacroAction *macro = addMacro(QStringLiteral("Typed"), {keystrokes(QStringLiteral("a @ b € z { \\ | ~ "))});
    for (const char *script : {gtk3, gtk4}) {
        SCOPED_TRACE(script);
        const auto fixture = startFixture(script);
        userClicksAt(centreOf(fixture->geometry(QStringLiteral("Display"))));
        EXPECT_EQ(run(macro), 1);
        const QString typed = QStringLiteral("text a@b€z{\\|~");
        EXPECT_TRUE(waitUntil([&] {
            return fixture->command(QStringLiteral("text")) && fixture->lines().contains(typed);
        })) << qPrintable(fixture->lines().filter(QStringLiteral("text ")).join('\n'));
    }
}

// A key whose window is not on screen is brought forward and clicked; no
// click goes elsewhere in its place.
TEST_F(GtkMacroTest, AKeyOnAnotherWorkspaceOrInAMinimisedWindowIsBroughtForwardAndClicked)
{
    ASSERT_GE(rootCardinal("_NET_NUMBER_OF_DESKTOPS"), 2u) << "the window manager has one workspace";
    const auto fixture = startFixture(gtk4);
    NWMacroAction *clickNine = clickOn(*fixture, QStringLiteral("9"));
    NWMacroAction *clickSix = clickOn(*fixture, QStringLiteral("6"));

    sendToRoot(Window(fixture->window()), "_NET_WM_DESKTOP", 1);
    ASSERT_TRUE(waitUntil([&] { return !viewable(fixture->window()); })) << "still on this workspace";
    EXPECT_EQ(run(clickNine), 1);
    EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed 9")});
    EXPECT_EQ(rootCardinal("_NET_CURRENT_DESKTOP"), 1u) << "its workspace shows";

    ASSERT_TRUE(fixture->command(QStringLiteral("minimize")));
    ASSERT_TRUE(waitUntil([&] { return !viewable(fixture->window()); })) << "not minimised";
    EXPECT_EQ(run(clickSix), 1);
    EXPECT_EQ(pressed(*fixture), (QStringList{QStringLiteral("pressed 9"), QStringLiteral("pressed 6")}));
}

// A window manager takes each press on a window before the window does
// (click to focus) and holds the pointer still until it passes the press
// on, which takes a while on a busy machine. A click, a drag and a scroll
// still reach the window where they were posted, and the key clicked is
// pressed: once moved back early, the pointer took the release away.
TEST_F(GtkMacroTest, WhatTheWindowManagerPassesOnLateReachesTheWindowWhereItWasPosted)
{
    for (const char *script : {gtk3, gtk4}) {
        SCOPED_TRACE(script);
        // GTK 4 does not say where the pointer's events reached it: there
        // only its key tells that it was clicked.
        const bool watched = script == gtk3;
        const auto fixture = startFixture(script);
        if (watched) {
            ASSERT_TRUE(fixture->command(QStringLiteral("watch")));
        }
        const QRect five = fixture->geometry(QStringLiteral("5"));
        const QRect seven = fixture->geometry(QStringLiteral("7"));
        const QRect nine = fixture->geometry(QStringLiteral("9"));
        const QPoint from = centreOf(seven), to = centreOf(nine), at = centreOf(five);
        NWAction *drag = makeAction(QStringLiteral("clickAndDrag"),
                                    {{"targetType", 3}, {"targetStartPositionX", from.x()},
                                     {"targetStartPositionY", from.y()}, {"targetEndPositionX", to.x()},
                                     {"targetEndPositionY", to.y()}});
        NWAction *scroll = makeAction(QStringLiteral("scroll"), {{"targetType", 1}, {"targetPositionX", at.x()},
                                                                  {"targetPositionY", at.y()}, {"scrollY", -40}});
        const struct
        {
            const char *name;
            NWMacroAction *macro;
            const char *lastKind;
            QRect lastWhere;
            QStringList pressed;
        } cases[] = {
            {"click", clickOn(*fixture, QStringLiteral("5")), "release", five, {QStringLiteral("pressed 5")}},
            // Let go beside where it was pressed, a key is not pressed.
            {"drag", addMacro(QStringLiteral("Drag"), {drag}), "release", nine, {}},
            {"scroll", addMacro(QStringLiteral("Scroll"), {scroll}), "scroll", five, {}},
        };
        for (const auto &c : cases) {
            if (!watched && c.pressed.isEmpty())
                continue;
            SCOPED_TRACE(c.name);
            userMovesTo(QPoint(5, 5));
            SlowClickPassing windowManager(fixture->window(), std::chrono::milliseconds(500));
            ASSERT_TRUE(windowManager.isValid());
            fixture->clearLines();
            EXPECT_EQ(run(c.macro), 1);
            EXPECT_GE(windowManager.heldBack(), 1) << "nothing was held back";
            EXPECT_EQ(pressed(*fixture), c.pressed);
            if (watched) {
                const QList<QPair<QString, QPoint>> events = pointerEvents(*fixture);
                const auto last = events.value(events.size() - 1);
                EXPECT_EQ(last.first, QString::fromLatin1(c.lastKind));
                EXPECT_TRUE(c.lastWhere.contains(last.second)) << "at " << last.second.x() << "," << last.second.y();
            }
        }
    }
}

// Held back for longer than a run waits, a click fails saying why, without
// another try, and the pointer stays where the click was posted: let
// through at last, the click lands on its key.
TEST_F(GtkMacroTest, AClickHeldBackPastTheWaitFailsAndLandsOnceLetThrough)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *click = clickOn(*fixture, QStringLiteral("5"));
    MacroTimings timings = macroTimings();
    timings.mouseButtonsTakenWait = 1000;
    setMacroTimings(timings);
    userMovesTo(QPoint(5, 5));
    {
        SlowClickPassing windowManager(fixture->window(), std::chrono::minutes(10));
        ASSERT_TRUE(windowManager.isValid());
        const Outcome outcome = runTelling(click);
        EXPECT_EQ(outcome.status, 3);
        ASSERT_EQ(outcome.failures.size(), 1) << "tried again";
        EXPECT_TRUE(outcome.failures.last().endsWith(
            QLatin1String("Another program holds the pointer and has not let the click through.")))
            << qPrintable(outcome.failures.last());
        EXPECT_TRUE(pressed(*fixture).isEmpty());
        const auto posted = x11.postedEvents();
        ASSERT_FALSE(posted.isEmpty()) << "no click was posted";
        EXPECT_EQ(posted.constLast().type, kCGEventLeftMouseUp) << "the pointer was moved on";
    }
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed 5")));
}

// With the window at the screen's corner, a hidden key's position (GTK's
// smallest int) once made a centre inside the window, and the click went
// to its title bar.
TEST_F(GtkMacroTest, AHiddenKeyHasNoFrameAndIsNotClickedWhereverTheWindowIs)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *clickSeven = clickOn(*fixture, QStringLiteral("7"));
    const UIElementRef seven = keyOf(*fixture, QStringLiteral("7"));
    ASSERT_FALSE(seven.isNull());
    ASSERT_TRUE(fixture->command(QStringLiteral("hide 7")));
    failAtOnce();
    for (const QPoint &corner : {QPoint(0, 0), QPoint(640, 360)}) {
        SCOPED_TRACE(corner.x());
        ASSERT_TRUE(fixture->moveTo(corner));
        EXPECT_TRUE(UIElementRect(seven.get()).isNull());
        const Outcome outcome = runTelling(clickSeven);
        EXPECT_EQ(outcome.status, 3);
        EXPECT_TRUE(outcome.failures.join('\n').endsWith(QLatin1String("The UI element was found but is not clickable.")))
            << qPrintable(outcome.failures.join('\n'));
    }
    ASSERT_TRUE(fixture->command(QStringLiteral("show 7")));
    EXPECT_TRUE(pressed(*fixture).isEmpty());
}

// A key recorded while hidden keeps no geometry; once shown, it is clicked
// where it is.
TEST_F(GtkMacroTest, AKeyRecordedWhileHiddenIsClickedWhereItShowsLater)
{
    const auto fixture = startFixture(gtk3);
    ASSERT_TRUE(fixture->command(QStringLiteral("hide 4")));
    const UIElementRef four = keyOf(*fixture, QStringLiteral("4"));
    ASSERT_FALSE(four.isNull());
    UIElementCollection *target = recordedFrom(four, fixture->windowRect().center());
    const UIElement_p *level = target->elements().value(0)->platformSpecificEntity();
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->hasGeometry());
    EXPECT_TRUE(level->screenRect().isNull());
    EXPECT_TRUE(level->localRect().isNull());

    ASSERT_TRUE(fixture->command(QStringLiteral("show 4")));
    NWAction *click = makeAction(QStringLiteral("click"));
    click->options()->setOption(QStringLiteral("targetUIElement"), target);
    EXPECT_EQ(run(addMacro(QStringLiteral("Four"), {click})), 1);
    EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed 4")});
}

// GTK answers a greyed-out key's action as done and ignores clicks on it:
// neither a click nor a command on it ends as done.
TEST_F(GtkMacroTest, AGreyedOutKeyIsNeitherClickedNorSentACommand)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *click = clickOn(*fixture, QStringLiteral("8"));
    NWAction *press = makeAction(QStringLiteral("UIElementAction"), {{"actionName", "AXPress"}});
    press->options()->setOption(QStringLiteral("targetUIElement"),
                                recordedAt(fixture->geometry(QStringLiteral("8"))));
    NWMacroAction *command = addMacro(QStringLiteral("Press 8"), {press});
    ASSERT_TRUE(fixture->command(QStringLiteral("disable 8")));
    failAtOnce();
    const Outcome clicked = runTelling(click);
    EXPECT_EQ(clicked.status, 3);
    EXPECT_TRUE(clicked.failures.join('\n').endsWith(QLatin1String("The UI element is disabled.")))
        << qPrintable(clicked.failures.join('\n'));
    const Outcome commanded = runTelling(command);
    EXPECT_EQ(commanded.status, 3);
    EXPECT_TRUE(commanded.failures.join('\n').endsWith(QLatin1String("The UI element is disabled.")))
        << qPrintable(commanded.failures.join('\n'));
    EXPECT_TRUE(pressed(*fixture).isEmpty());
}

// A key greyed out or hidden after the click's look-up found it, before
// the press, is not pressed: the click fails saying why, as it would had
// the look-up seen it so.
TEST_F(GtkMacroTest, AKeyGreyedOutOrHiddenBeforeThePressIsNotPressed)
{
    const auto fixture = startFixture(gtk3);
    const struct
    {
        const char *key;
        const char *command;
        const char *reason;
    } cases[] = {
        {"8", "disable 8", "The UI element is disabled."},
        {"9", "hide 9", "The UI element was found but is not clickable."},
    };
    failAtOnce();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        NWMacroAction *click = clickOn(*fixture, QString::fromLatin1(c.key));
        ChangedAfterLookup program([&] { return fixture->command(QString::fromLatin1(c.command)); });
        fixture->clearLines();
        const Outcome outcome = runTelling(click);
        EXPECT_TRUE(program.changed);
        EXPECT_EQ(outcome.status, 3);
        EXPECT_TRUE(outcome.failures.join('\n').endsWith(QLatin1String(c.reason)))
            << qPrintable(outcome.failures.join('\n'));
        EXPECT_TRUE(pressed(*fixture).isEmpty()) << qPrintable(pressed(*fixture).join(' '));
    }
}

// A window over a key takes a click there, as the X server gives it a
// person's: also an InputOnly one (nothing of it shows), whether its
// program can be told or not, and one that comes after the click's look-up
// found the key, before the press (as another program's menu or a notice
// opens). The click fails, the key is not pressed and the window gets no
// press.
TEST_F(GtkMacroTest, AWindowOverAKeyTakesTheClickAlsoOneThatCameAfterTheLookup)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *clickFive = clickOn(*fixture, QStringLiteral("5"));
    const QRect area(centreOf(fixture->geometry(QStringLiteral("5"))) - QPoint(60, 40), QSize(120, 80));
    const struct
    {
        const char *name;
        int windowClass;
        bool told;
        bool afterLookup;
    } cases[] = {
        {"InputOnly, without _NET_WM_PID", InputOnly, false, false},
        {"InputOnly, with _NET_WM_PID", InputOnly, true, false},
        {"after the look-up", InputOutput, true, true},
        {"InputOnly, after the look-up", InputOnly, false, true},
    };
    failAtOnce();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window cover = c.afterLookup ? 0 : mapCover(area, c.windowClass, c.told);
        ChangedAfterLookup program([&] {
            if (c.afterLookup)
                cover = mapCover(area, c.windowClass, c.told);
            return true;
        });
        fixture->clearLines();
        const Outcome outcome = runTelling(clickFive);
        EXPECT_EQ(program.changed, c.afterLookup);
        EXPECT_EQ(outcome.status, 3);
        EXPECT_TRUE(outcome.failures.join('\n').endsWith(QLatin1String("The UI element was found but is not clickable.")))
            << qPrintable(outcome.failures.join('\n'));
        EXPECT_TRUE(pressed(*fixture).isEmpty()) << qPrintable(pressed(*fixture).join(' '));
        EXPECT_FALSE(wasPressed(cover)) << "the window was pressed";
        destroyCover(cover);
    }
}

// A window that lets the pointer through where the key is (an on-screen
// display across the screen, a window with an empty input region or a hole
// in it over the key) leaves a click on the key to the key, as it leaves a
// person's: whether its program can be told or not.
TEST_F(GtkMacroTest, AWindowThatLetsThePointerThroughLeavesTheClickToTheKey)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *clickFive = clickOn(*fixture, QStringLiteral("5"));
    const QPoint five = centreOf(fixture->geometry(QStringLiteral("5")));
    const QRect area(five - QPoint(100, 75), QSize(200, 150));
    for (const bool told : {false, true}) {
        for (const bool hole : {false, true}) {
            SCOPED_TRACE(std::string(hole ? "a hole over the key" : "an empty input region")
                         + (told ? ", with _NET_WM_PID" : ", without _NET_WM_PID"));
            const Window cover = mapCover(area, InputOutput, told);
            // Where the input region holds nothing, or all but the key's
            // middle, relative to the window.
            std::vector<XRectangle> region;
            const auto add = [&region](int x, int y, int width, int height) {
                XRectangle r;
                r.x = short(x);
                r.y = short(y);
                r.width = static_cast<unsigned short>(width);
                r.height = static_cast<unsigned short>(height);
                region.push_back(r);
            };
            if (hole) {
                const QPoint key = five - area.topLeft();
                add(0, 0, 200, key.y() - 5);
                add(0, key.y() + 5, 200, 150 - key.y() - 5);
                add(0, key.y() - 5, key.x() - 5, 10);
                add(key.x() + 5, key.y() - 5, 200 - key.x() - 5, 10);
            }
            XShapeCombineRectangles(display, cover, ShapeInput, 0, 0, region.data(), int(region.size()), ShapeSet,
                                    Unsorted);
            XSync(display, False);
            fixture->clearLines();
            EXPECT_EQ(run(clickFive), 1);
            EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed 5")});
            destroyCover(cover);
        }
    }
}

// A window whose program cannot be told (without _NET_WM_PID: an X program
// of old, a program of another host) over a key takes a click there as any
// window does. One that the window manager manages goes below the key's
// window, which is brought forward, and the key is clicked; one that
// bypasses the window manager stays on top, and the click fails saying
// why. The window gets no press.
TEST_F(GtkMacroTest, AWindowOfAProgramThatCannotBeToldTakesTheClickOnAKeyItCovers)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *clickFive = clickOn(*fixture, QStringLiteral("5"));
    const QPoint five = centreOf(fixture->geometry(QStringLiteral("5")));
    const Window root = DefaultRootWindow(display);
    // The window at the top of the stack that shows at a point.
    const auto topmostAt = [this, root](const QPoint &point) {
        Window parent = 0, *children = nullptr, top = 0;
        unsigned count = 0;
        XQueryTree(display, root, &parent, &parent, &children, &count);
        for (unsigned i = count; i-- > 0 && !top;) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
                && attributes.c_class == InputOutput
                && QRect(attributes.x, attributes.y, attributes.width, attributes.height).contains(point))
                top = children[i];
        }
        if (children)
            XFree(children);
        return top;
    };
    // The window itself, or the window manager's frame around it.
    const auto outerWindowOf = [this, root](Window window) {
        for (int depth = 0; depth < 8; ++depth) {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
                return Window(0);
            if (children)
                XFree(children);
            if (parent == root)
                return window;
            window = parent;
        }
        return Window(0);
    };
    for (const bool bypassing : {false, true}) {
        SCOPED_TRACE(bypassing ? "bypassing the window manager" : "managed");
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = bypassing;
        attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
        attributes.event_mask = ButtonPressMask;
        const Window cover = XCreateWindow(display, root, five.x() - 100, five.y() - 75, 200, 150, 0,
                                           CopyFromParent, InputOutput, CopyFromParent,
                                           CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XSizeHints hints = {};
        hints.flags = USPosition | USSize;
        hints.x = five.x() - 100;
        hints.y = five.y() - 75;
        hints.width = 200;
        hints.height = 150;
        XSetWMNormalHints(display, cover, &hints);
        XMapRaised(display, cover);
        XSync(display, False);
        ASSERT_TRUE(waitUntil([&] {
            const Window top = topmostAt(five);
            return top && top == outerWindowOf(cover);
        })) << "the window never covered the key";

        fixture->clearLines();
        if (bypassing) {
            setFailureTimeout(2000);
            EXPECT_TRUE(failsRetriedWith(clickFive, QStringLiteral("The UI element was found but is not clickable.")));
            EXPECT_TRUE(pressed(*fixture).isEmpty()) << qPrintable(pressed(*fixture).join(' '));
            setFailureTimeout(15000);
        } else {
            EXPECT_EQ(run(clickFive), 1);
            EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed 5")});
        }
        XSync(display, False);
        XEvent event;
        EXPECT_FALSE(XCheckWindowEvent(display, cover, ButtonPressMask, &event)) << "the window was pressed";
        XDestroyWindow(display, cover);
        XSync(display, False);
    }
}

// The key recorded in the basic mode is still there in the scientific mode,
// where another key holds its place among the keys: also where every key
// carries the tooltip of its mode, as a calculator's keys may.
TEST_F(GtkMacroTest, AKeyRecordedInOneModeIsPressedInAnotherWhereAnotherKeyHoldsItsPlace)
{
    for (const bool tooltips : {false, true}) {
        SCOPED_TRACE(tooltips ? "with tooltips" : "labels only");
        const auto fixture = startFixture(gtk3);
        if (tooltips) {
            ASSERT_TRUE(fixture->command(QStringLiteral("tooltips")));
        }
        NWMacroAction *clickSeven = clickOn(*fixture, QStringLiteral("7"));
        ASSERT_TRUE(fixture->command(QStringLiteral("scientific")));
        if (tooltips) {
            ASSERT_TRUE(fixture->command(QStringLiteral("tooltips")));
        }
        EXPECT_EQ(run(clickSeven), 1);
        EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed 7")});
    }
}

// The program of dialogs (gtkfixture/gtkdialogsfixture.py).
struct GtkDialogs
{
    AccessibleFixtureProcess process;

    bool start(QString *error)
    {
        return process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_DIALOGS_FIXTURE_PATH)}, error);
    }

    // Shows a dialog in place of the one shown.
    bool show(const QString &dialog)
    {
        process.clearLines();
        return process.command(QStringLiteral("show ") + dialog);
    }

    // The frame of a button of the dialog shown, once it has one.
    QRect buttonFrame(const QString &title)
    {
        QRect frame;
        waitUntil([&] {
            const UIElementRef application = UIElementRef::adopt(axCreateApplication(process.pid()));
            const UIElementRef button = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXButton"), title));
            frame = button.isNull() ? QRect() : frameOf(button);
            return !frame.isEmpty();
        });
        return frame;
    }

    // The buttons pressed, once the pointer events sent so far are handled.
    QStringList clicked()
    {
        EXPECT_TRUE(process.command(QStringLiteral("ping")));
        return process.lines().filter(QRegularExpression(QStringLiteral("^clicked ")));
    }
};

// Dialogs of one program, alike but for their buttons' labels: a recorded
// "OK" presses the "OK" of another dialog wherever it stands there, and
// where there is none the run fails instead of pressing what stands in its
// place.
TEST_F(GtkMacroTest, ARecordedDialogButtonIsPressedByItsLabelAndNeverAnotherInItsPlace)
{
    GtkDialogs dialogs;
    QString error;
    ASSERT_TRUE(dialogs.start(&error)) << qPrintable(error);
    const auto buttonFrame = [&dialogs](const QString &title) { return dialogs.buttonFrame(title); };
    const auto clicked = [&dialogs] { return dialogs.clicked(); };
    const QRect ok = buttonFrame(QStringLiteral("OK"));
    ASSERT_FALSE(ok.isEmpty()) << "the dialog's buttons never appeared";
    NWAction *click = makeAction(QStringLiteral("click"));
    click->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(ok));
    NWMacroAction *clickOk = addMacro(QStringLiteral("Click OK"), {click});

    // "Cancel" stands where "OK" stood.
    ASSERT_TRUE(dialogs.show(QStringLiteral("delete")));
    ASSERT_FALSE(buttonFrame(QStringLiteral("No")).isEmpty());
    setFailureTimeout(2000);
    EXPECT_EQ(run(clickOk), 3);
    EXPECT_TRUE(clicked().isEmpty()) << qPrintable(clicked().join(QLatin1Char(',')));

    ASSERT_TRUE(dialogs.show(QStringLiteral("replace")));
    ASSERT_FALSE(buttonFrame(QStringLiteral("OK")).isEmpty());
    setFailureTimeout(15000);
    EXPECT_EQ(run(clickOk), 1);
    EXPECT_EQ(clicked(), QStringList{QStringLiteral("clicked replace OK")});
}

// Dialogs whose buttons carry tooltips as well: where another button with
// its own label and tooltip stands in the recorded one's place, the run
// fails without pressing it; the recorded one is pressed where it is.
TEST_F(GtkMacroTest, ARecordedButtonWithATooltipIsPressedByItsLabelAndNeverAnotherInItsPlace)
{
    GtkDialogs dialogs;
    QString error;
    ASSERT_TRUE(dialogs.start(&error)) << qPrintable(error);
    struct Case
    {
        const char *recordedIn;
        const char *button;
        const char *runIn;
        const char *buttonThere;   // that shows once its dialog does
        const char *clicked;       // nullptr: none
    };
    const Case cases[] = {
        {"document", "Save", "discard", "Discard", nullptr},
        {"settings", "Keep", "apply", "Apply", nullptr},
        {"document", "Save", "document", "Save", "clicked document Save"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " of " + c.recordedIn + " in " + c.runIn);
        ASSERT_TRUE(dialogs.show(QString::fromLatin1(c.recordedIn)));
        const QRect recorded = dialogs.buttonFrame(QString::fromLatin1(c.button));
        ASSERT_FALSE(recorded.isEmpty()) << "the dialog's buttons never appeared";
        NWAction *click = makeAction(QStringLiteral("click"));
        click->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(recorded));
        NWMacroAction *macro = addMacro(QStringLiteral("Click"), {click});
        ASSERT_TRUE(dialogs.show(QString::fromLatin1(c.runIn)));
        ASSERT_FALSE(dialogs.buttonFrame(QString::fromLatin1(c.buttonThere)).isEmpty());
        setFailureTimeout(c.clicked ? 15000 : 2000);
        EXPECT_EQ(run(macro), c.clicked ? 1 : 3);
        EXPECT_EQ(dialogs.clicked(), c.clicked ? QStringList{QString::fromLatin1(c.clicked)} : QStringList());
    }
}

// A row partly scrolled out of its list is clicked in the part that the
// list shows: at its centre the click would go beside the list, to nothing
// or to the button below it. A row scrolled out whole is not clicked.
TEST_F(GtkMacroTest, ARowPartlyScrolledOutOfItsListIsClickedWhereItShows)
{
    for (const char *script : {gtk3, gtk4}) {
        SCOPED_TRACE(script);
        const auto fixture = startFixture(script);
        ASSERT_TRUE(fixture->command(QStringLiteral("history")));
        const UIElementRef application = UIElementRef::adopt(axCreateApplication(fixture->pid()));
        const UIElementRef list = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXScrollArea")));
        ASSERT_FALSE(list.isNull());
        QMap<QString, NWMacroAction *> clicks;
        for (int row = 1; row <= 8; ++row) {
            const QString name = QStringLiteral("Result%1").arg(row);
            const UIElementRef element = keyOf(*fixture, name);
            NWAction *click = makeAction(QStringLiteral("click"));
            click->options()->setOption(QStringLiteral("targetUIElement"),
                                        recordedFrom(element, frameOf(element).center()));
            clicks.insert(name, addMacro(name, {click}));
        }
        // The rows' centres lie out of the list's 90 pixels, at both ends.
        ASSERT_TRUE(fixture->command(QStringLiteral("scroll 56")));
        const QRect shown = frameOf(list);
        QStringList partly, outside;
        for (auto it = clicks.cbegin(); it != clicks.cend(); ++it) {
            const QRect row = frameOf(keyOf(*fixture, it.key()));
            if (row.isNull() || !row.intersects(shown))
                outside << it.key();
            else if (!shown.contains(row.center()))
                partly << it.key();
        }
        ASSERT_TRUE(partly.contains(QStringLiteral("Result2"))) << qPrintable(partly.join(' '));
        ASSERT_TRUE(outside.contains(QStringLiteral("Result8"))) << qPrintable(outside.join(' '));
        for (const QString &row : qAsConst(partly)) {
            SCOPED_TRACE(qPrintable(row));
            // A row clicked is scrolled into view.
            fixture->clearLines();
            ASSERT_TRUE(fixture->command(QStringLiteral("scroll 56")));
            fixture->clearLines();
            EXPECT_EQ(run(clicks.value(row)), 1);
            EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed ") + row));
            EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed ") + row});
        }
        failAtOnce();
        fixture->clearLines();
        const Outcome outcome = runTelling(clicks.value(QStringLiteral("Result8")));
        EXPECT_EQ(outcome.status, 3);
        EXPECT_TRUE(outcome.failures.join('\n').endsWith(QLatin1String("The UI element was found but is not clickable.")))
            << qPrintable(outcome.failures.join('\n'));
        EXPECT_TRUE(pressed(*fixture).isEmpty()) << qPrintable(pressed(*fixture).join(' '));
        setFailureTimeout(15000);
    }
}

// A row of a list that still scrolls moves between its look-up and the
// press: it is clicked only once it stays where it was read, and then it is
// the row clicked, never the one that scrolled into its place.
TEST_F(GtkMacroTest, ARowOfAListThatStillScrollsIsClickedOnceItStays)
{
    for (const char *script : {gtk3, gtk4}) {
        SCOPED_TRACE(script);
        const auto fixture = startFixture(script);
        ASSERT_TRUE(fixture->command(QStringLiteral("history")));
        const UIElementRef row = keyOf(*fixture, QStringLiteral("Result2"));
        NWAction *click = makeAction(QStringLiteral("click"));
        click->options()->setOption(QStringLiteral("targetUIElement"), recordedFrom(row, frameOf(row).center()));
        NWMacroAction *macro = addMacro(QStringLiteral("Result2"), {click});
        ASSERT_TRUE(fixture->command(QStringLiteral("drift")));
        fixture->clearLines();
        LogCapture log;
        // Retried for as long as the list moves, however slowly each attempt
        // runs on a busy machine.
        setFailureTimeout(hangTimeoutMs);
        const int run = start(macro, true);
        // Tried a few times while the list moves, or done.
        EXPECT_TRUE(waitUntil([&] {
            return endOf(run) >= 0 || log.messages().filter("[Macro execution] Action failed").size() >= 3;
        }));
        // Back at its top, where the row shows.
        ASSERT_TRUE(fixture->command(QStringLiteral("still")));
        EXPECT_EQ(finish(run), 1) << qPrintable(log.messages().filter("[Macro execution] Action failed").join('\n'));
        EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed Result2")));
        const QStringList lines = fixture->lines();
        const int stopped = int(lines.indexOf(QStringLiteral("stopped")));
        EXPECT_TRUE(lines.mid(0, stopped).filter(QRegularExpression(QStringLiteral("^pressed "))).isEmpty())
            << "pressed while the list scrolled:\n" << qPrintable(lines.join('\n'));
        EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed Result2")});
        setFailureTimeout(15000);
    }
}

// While a popover of its program is open, be it drawn inside the keys'
// window (GTK 3) or a window of its own (GTK 4), no key is clicked: one
// under it is not clicked through it, and one beside it would only close it.
// Each click fails saying why and presses nothing; once the popover has
// closed, the keys are clicked. The popover's own button is clicked where
// it shows.
TEST_F(GtkMacroTest, NoKeyIsClickedWhileAPopoverOfItsProgramIsOpen)
{
    for (const char *script : {gtk3, gtk4}) {
        SCOPED_TRACE(script);
        const auto fixture = startFixture(script);
        QMap<QString, NWMacroAction *> clicks;
        for (const char *key : {"7", "8", "9", "/", "4", "5", "6", "*", "+"})
            clicks.insert(QString::fromLatin1(key), clickOn(*fixture, QString::fromLatin1(key)));
        ASSERT_TRUE(fixture->command(QStringLiteral("popover Display")));
        const QRect paste = fixture->geometry(QStringLiteral("Paste"));
        ASSERT_FALSE(paste.isEmpty()) << "the popover never showed";
        fixture->clearLines();
        EXPECT_EQ(run(clickOn(*fixture, QStringLiteral("Paste"))), 1);
        EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed Paste")));
        EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed Paste")});
        QString covered;
        for (auto it = clicks.cbegin(); it != clicks.cend() && covered.isEmpty(); ++it) {
            if (paste.contains(fixture->geometry(it.key())))
                covered = it.key();
        }
        ASSERT_FALSE(covered.isEmpty()) << "the popover covers no key";
        const QString beside = QStringLiteral("+");
        ASSERT_FALSE(paste.intersects(fixture->geometry(beside)));
        const struct
        {
            QString key;
            const char *reason;
        } cases[] = {
            {covered, "The UI element was found but is not clickable."},
            {beside, "The UI element was found but a menu or pop-up of its application is open and takes the click."},
        };
        // Retried, as clicks on what cannot be clicked are.
        setFailureTimeout(2000);
        for (const auto &c : cases) {
            SCOPED_TRACE(qPrintable(c.key));
            fixture->clearLines();
            EXPECT_TRUE(failsRetriedWith(clicks.value(c.key), QLatin1String(c.reason)));
            EXPECT_TRUE(pressed(*fixture).isEmpty()) << qPrintable(pressed(*fixture).join(' '));
        }

        ASSERT_TRUE(fixture->command(QStringLiteral("popdown")));
        setFailureTimeout(15000);
        for (const auto &c : cases) {
            SCOPED_TRACE(qPrintable(c.key));
            fixture->clearLines();
            EXPECT_EQ(run(clicks.value(c.key)), 1);
            EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed ") + c.key));
            EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed ") + c.key});
        }
    }
}

// Another program's open menu holds the pointer: a click on a key would only
// close it, so the click fails saying whose menu takes it, retried, and
// presses nothing while the menu stays open. A tool tip or another pop-up
// of the key's own program showing meanwhile, shown before the menu opened
// or after, takes no click and changes no reason. Once the menu is closed,
// the key is clicked.
TEST_F(GtkMacroTest, NoKeyIsClickedWhileAnotherProgramsMenuIsOpen)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *clickPlus = clickOn(*fixture, QStringLiteral("+"));
    GtkMenuApplication menus;
    QString error;
    ASSERT_TRUE(menus.start(&error)) << qPrintable(error);
    // Away from the keys.
    ASSERT_TRUE(menus.process.moveTo(QPoint(0, 0)));
    const struct
    {
        const char *name;
        const char *shown;   // by the keys' program; nullptr: nothing
        bool afterTheMenu;
    } cases[] = {
        {"menu alone", nullptr, false},
        {"with a tool tip of the keys' program", "tooltip Display", false},
        {"with another pop-up of the keys' program", "popup Display", false},
        {"with another pop-up of the keys' program shown over the menu", "popup Display", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shown && !c.afterTheMenu) {
            ASSERT_TRUE(fixture->command(QString::fromLatin1(c.shown)));
        }
        menus.process.clearLines();
        userClicksAt(centreOf(frameOf(menus.file)));
        ASSERT_TRUE(menus.process.waitForLine(QStringLiteral("shown File")));
        if (c.shown && c.afterTheMenu) {
            ASSERT_TRUE(fixture->command(QString::fromLatin1(c.shown)));
        }
        setFailureTimeout(2000);
        fixture->clearLines();
        EXPECT_TRUE(failsRetriedWith(clickPlus, QStringLiteral("The UI element was found but a menu or pop-up of "
                                                               "another application is open and takes the click.")));
        EXPECT_TRUE(pressed(*fixture).isEmpty()) << qPrintable(pressed(*fixture).join(' '));
        EXPECT_FALSE(menus.process.lines().contains(QStringLiteral("hidden File"))) << "the click closed the menu";

        userTypes(XK_Escape);
        ASSERT_TRUE(menus.process.waitForLine(QStringLiteral("hidden File")));
        setFailureTimeout(15000);
        fixture->clearLines();
        EXPECT_EQ(run(clickPlus), 1);
        EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed +")));
        if (c.shown) {
            ASSERT_TRUE(fixture->command(QStringLiteral("popdown")));
        }
    }
    menus.stop();
}

// A program too busy to answer, or stopped, has not lost its keys: a click
// or a command on one fails saying that the program does not respond,
// retried while it does not.
TEST_F(GtkMacroTest, AClickOrCommandOnAKeyOfAProgramThatDoesNotAnswerFailsSayingItDoesNotRespond)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *click = clickOn(*fixture, QStringLiteral("7"));
    NWAction *press = makeAction(QStringLiteral("UIElementAction"), {{"actionName", "AXPress"}});
    press->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(fixture->geometry(QStringLiteral("7"))));
    NWMacroAction *command = addMacro(QStringLiteral("Press 7"), {press});
    setFailureTimeout(1000);
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "busy");
        if (stopped) {
            ASSERT_EQ(::kill(pid_t(fixture->pid()), SIGSTOP), 0);
        } else {
            // Longer than both runs take on a busy machine.
            ASSERT_TRUE(fixture->command(QStringLiteral("busy 15000")));
        }
        for (NWMacroAction *macro : {click, command}) {
            const Outcome outcome = runTelling(macro);
            EXPECT_EQ(outcome.status, 3);
            EXPECT_TRUE(outcome.failures.join('\n').endsWith(
                QLatin1String("The application of the UI element does not respond.")))
                << qPrintable(outcome.failures.join('\n'));
        }
        if (stopped) {
            ASSERT_EQ(::kill(pid_t(fixture->pid()), SIGCONT), 0);
        }
        // Until it answers again.
        ASSERT_TRUE(waitUntil([&] { return fixture->command(QStringLiteral("ping")); }, 60000));
    }
    EXPECT_TRUE(pressed(*fixture).isEmpty()) << qPrintable(pressed(*fixture).join(' '));
}

// GTK answers an action before it carries it out: a program that answers
// neither the action nor a question after it within the command's time has
// not begun it, and the command fails saying that it does not respond, once
// (a retry might have it done twice once the program answers). In German
// GTK lists the action as "Klicken", and the name that no language changes
// is asked after the list, which the program leaves unanswered: the command
// fails so before it is sent.
TEST_F(GtkMacroTest, ACommandThatTheProgramDoesNotAnswerFailsSayingItDoesNotRespond)
{
    for (const char *language : {"", "de"}) {
        SCOPED_TRACE(*language ? language : "English");
        const ScopedLanguage inLanguage(language);
        const auto fixture = startFixture(gtk3);
        ASSERT_TRUE(fixture->command(QStringLiteral("slow")));
        NWAction *press =
            makeAction(QStringLiteral("UIElementAction"), {{"actionName", "AXPress"}, {"actionTimeout", 1000}});
        press->options()->setOption(QStringLiteral("targetUIElement"),
                                    recordedAt(fixture->geometry(QStringLiteral("Slow"))));
        NWMacroAction *command = addMacro(QStringLiteral("Press Slow"), {press});
        // Answered at once, it is done.
        EXPECT_EQ(run(command), 1);
        EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed Slow")});

        fixture->clearLines();
        ASSERT_TRUE(fixture->command(QStringLiteral("stall 6000")));
        const Outcome outcome = runTelling(command);
        EXPECT_EQ(outcome.status, 3);
        EXPECT_EQ(outcome.failures.size(), 1) << qPrintable(outcome.failures.join('\n'));
        EXPECT_TRUE(
            outcome.failures.join('\n').endsWith(QLatin1String("The application of the UI element does not respond.")))
            << qPrintable(outcome.failures.join('\n'));
        if (*language) {
            ASSERT_TRUE(waitUntil([&] { return fixture->command(QStringLiteral("ping")); }, 60000));
            EXPECT_TRUE(pressed(*fixture).isEmpty()) << qPrintable(pressed(*fixture).join(' '));
        } else {
            // It carries the action out once it answers again.
            EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed Slow"), 60000));
        }
    }
}

// A program too busy to answer for a moment is not one whose key has gone:
// waiting for the key to be gone goes on until its time is up, with the key
// still there.
TEST_F(GtkMacroTest, WaitingForAKeyToBeGoneGoesOnWhileItsProgramIsBusy)
{
    const auto fixture = startFixture(gtk3);
    NWAction *wait = makeAction(QStringLiteral("waitForUIElement"), {{"waitFor", 1}, {"pauseTime", 5000}});
    wait->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(fixture->geometry(QStringLiteral("7"))));
    NWMacroAction *macro = addMacro(QStringLiteral("Wait"), {wait});
    ASSERT_TRUE(fixture->command(QStringLiteral("busy 3000")));
    const Outcome outcome = runTelling(macro);
    EXPECT_EQ(outcome.status, 3);
    ASSERT_FALSE(outcome.failures.isEmpty());
    EXPECT_TRUE(outcome.failures.last().endsWith(QLatin1String("The UI element still exists."))
                || outcome.failures.last().endsWith(QLatin1String("The application of the UI element does not respond.")))
        << qPrintable(outcome.failures.last());
}

// A GTK 4 key holds its label, which offers the toolkit's clipboard
// commands only: the key is what is picked over it and sent a command.
TEST_F(GtkMacroTest, ACommandToAGtk4KeyPickedOverItsLabelPressesTheKey)
{
    const auto fixture = startFixture(gtk4);
    // As the picker of a command's target takes it: the nearest element
    // that offers commands.
    NativeUIElement picked;
    picked.setToElementAtScreenPosition(centreOf(fixture->geometry(QStringLiteral("7"))), QString(), true, {}, true);
    ASSERT_FALSE(picked.isNull());
    auto *recorded = new UIElement(picked);
    auto *target = new UIElementCollection;
    target->setElements(UIElementList(QList<UIElement *>{recorded}));
    // The command that the editor chooses first.
    ASSERT_FALSE(recorded->actionNames().isEmpty());
    NWAction *command
        = makeAction(QStringLiteral("UIElementAction"), {{"actionName", recorded->actionNames().constFirst()}});
    command->options()->setOption(QStringLiteral("targetUIElement"), target);
    EXPECT_EQ(run(addMacro(QStringLiteral("Press 7"), {command})), 1);
    // A button pressed so shows pressed a moment before it acts.
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed 7")));
    EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed 7")});
}

} // namespace
