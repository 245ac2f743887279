// Applications of the real toolkits (tests/support/gtk/: a calculator on
// GTK 3 and on GTK 4, run through PyGObject) on a private D-Bus session's
// accessibility bus, with a window manager: their keys are picked where the
// pointer is and clicked by macros wherever their windows are, also on
// another workspace and when minimised. GTK 4 gives positions relative to
// its window, which draws its own decorations inside a larger X window.
// A hidden key has no place on screen and a greyed-out one is not acted on:
// their macros fail, wherever the window is.
// Buttons that carry nothing but their labels are pressed by their labels,
// never another one in their place.

#include "accessibility.h"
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

// Macros of a recorded click, run with the program's own retry time-out
// made generous for a busy machine.
class GtkMacroTest : public WithSuiteSession<X11ExecutionTest>
{
protected:
    void SetUp() override
    {
        X11ExecutionTest::SetUp();
        MacroTimings timings = macroTimings();
        timings.retryInterval = 100;
        timings.failureTimeout = 15000;
        timings.uiElementTaskTimeout = 15000;
        setMacroTimings(timings);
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

// The key recorded in the basic mode is still there in the scientific mode,
// where another key holds its place among the keys.
TEST_F(GtkMacroTest, AKeyRecordedInOneModeIsPressedInAnotherWhereAnotherKeyHoldsItsPlace)
{
    const auto fixture = startFixture(gtk3);
    NWMacroAction *clickSeven = clickOn(*fixture, QStringLiteral("7"));
    ASSERT_TRUE(fixture->command(QStringLiteral("scientific")));
    EXPECT_EQ(run(clickSeven), 1);
    EXPECT_EQ(pressed(*fixture), QStringList{QStringLiteral("pressed 7")});
}

// Dialogs of one program, alike but for their buttons' labels: a recorded
// "OK" presses the "OK" of another dialog wherever it stands there, and
// where there is none the run fails instead of pressing what stands in its
// place.
TEST_F(GtkMacroTest, ARecordedDialogButtonIsPressedByItsLabelAndNeverAnotherInItsPlace)
{
    AccessibleFixtureProcess dialogs;
    QString error;
    ASSERT_TRUE(dialogs.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_DIALOGS_FIXTURE_PATH)}, &error))
        << qPrintable(error);
    const auto buttonFrame = [&dialogs](const QString &title) {
        QRect frame;
        waitUntil([&] {
            const UIElementRef application = UIElementRef::adopt(axCreateApplication(dialogs.pid()));
            const UIElementRef button = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXButton"), title));
            frame = button.isNull() ? QRect() : frameOf(button);
            return !frame.isEmpty();
        });
        return frame;
    };
    const auto clicked = [&dialogs] {
        return dialogs.lines().filter(QRegularExpression(QStringLiteral("^clicked ")));
    };
    const QRect ok = buttonFrame(QStringLiteral("OK"));
    ASSERT_FALSE(ok.isEmpty()) << "the dialog's buttons never appeared";
    NWAction *click = makeAction(QStringLiteral("click"));
    click->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(ok));
    NWMacroAction *clickOk = addMacro(QStringLiteral("Click OK"), {click});

    // "Cancel" stands where "OK" stood.
    ASSERT_TRUE(dialogs.command(QStringLiteral("show delete")));
    ASSERT_FALSE(buttonFrame(QStringLiteral("No")).isEmpty());
    setFailureTimeout(2000);
    EXPECT_EQ(run(clickOk), 3);
    EXPECT_TRUE(clicked().isEmpty()) << qPrintable(clicked().join(QLatin1Char(',')));

    ASSERT_TRUE(dialogs.command(QStringLiteral("show replace")));
    ASSERT_FALSE(buttonFrame(QStringLiteral("OK")).isEmpty());
    setFailureTimeout(15000);
    EXPECT_EQ(run(clickOk), 1);
    EXPECT_EQ(clicked(), QStringList{QStringLiteral("clicked replace OK")});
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
