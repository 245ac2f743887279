// Other applications' UI elements through AT-SPI: a fixture application of
// our own publishes its tree on a private D-Bus session's accessibility
// bus; its elements are listed, recorded, found again after it changed,
// pressed, set and picked, and the fixture reports what it received.

#include "accessibility.h"
#include "atspitestsupport.h"
#include "x11executiontest.h"
#include "accessiblefixtureprocess.h"
#include "logcapture.h"
#include "nativeuielement.h"
#include "otherwindows.h"
#include "platform.h"
#include "simulatedelement.h"
#include "uielement.h"
#include "uielementcollection.h"
#include "x11desktop.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <functional>

#include "x11slowclickpassing.h"
#include "x11userinput.h"

namespace {

class AtspiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        session = FixtureSession::start();
        fixture = session ? &session->fixture : nullptr;
    }

    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
        fixture = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(session, nullptr);
        desktop = std::make_unique<X11Desktop>();
        ASSERT_TRUE(desktop->isValid());
        setPlatformBackend(desktop.get());
        application = session->application();
        ASSERT_FALSE(application.isNull());
    }

    void TearDown() override
    {
        application.reset();
        setPlatformBackend(nullptr);
        desktop.reset();
    }

    static FixtureSession *session;
    static AccessibleFixtureProcess *fixture;
    std::unique_ptr<X11Desktop> desktop;
    UIElementRef application;
};

FixtureSession *AtspiTest::session = nullptr;
AccessibleFixtureProcess *AtspiTest::fixture = nullptr;

TEST_F(AtspiTest, ListsTheTreeWithThePlatformsRolesStatesAndFrames)
{
    const UIElementArray windows = copyUIElementChildren(application.get());
    ASSERT_EQ(windows.size(), 1);
    const AXUIElementRef window = windows.first().get();
    EXPECT_EQ(UIElementRole(window), QLatin1String("AXWindow"));
    EXPECT_EQ(UIElementTitle(window), QLatin1String("Fixture"));

    const struct { const char *role; const char *title; } expected[] = {
        {"AXMenuBar", nullptr}, {"AXMenuBarItem", "File"}, {"AXMenu", nullptr}, {"AXMenuItem", "Open"},
        {"AXButton", "Greet"}, {"AXButton", "Farewell"}, {"AXTextField", "Name"}, {"AXCheckBox", "Loud"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(std::string(e.role) + " " + (e.title ? e.title : ""));
        EXPECT_FALSE(findBelow(window, withRoleAndTitle(e.role, e.title ? QString(e.title) : QString())).isNull());
    }

    const UIElementRef greet = findBelow(window, withRoleAndTitle("AXButton", "Greet"));
    EXPECT_EQ(UIElementRect(greet.get()), fixture->geometry(QStringLiteral("Greet")));
    EXPECT_EQ(UIElementAttributeValue(greet.get(), QStringLiteral("AXDescription"), true).toString(),
              QLatin1String("Says hello"));
    EXPECT_EQ(UIElementAttributeValue(greet.get(), QStringLiteral("AXEnabled"), true), QVariant(true));
    // The application's own name of the role.
    EXPECT_EQ(UIElementAttributeValue(greet.get(), QStringLiteral("AXRoleDescription"), true).toString(),
              QLatin1String("push button"));
    EXPECT_TRUE(UIElementActionNames(greet.get()).contains(QLatin1String("AXPress")));
    EXPECT_TRUE(UIElementAttributes(greet.get()).contains(QLatin1String("AXDescription")));
    EXPECT_EQ(UIElementPID(greet.get()), fixture->pid());

    // Up again: the window is the X11 window, above it the application.
    const UIElementRef ownWindow = UIElementRef::adopt(copyUIElementWindow(greet.get()));
    EXPECT_TRUE(axEqual(ownWindow.get(), window));
    UIElementArray ancestors;
    ASSERT_TRUE(searchTopDownForElementAndBuildAncestorList(greet.get(), ancestors));
    EXPECT_TRUE(axEqual(ancestors.first().get(), application.get()));
    EXPECT_TRUE(axEqual(ancestors.at(1).get(), window));
}

TEST_F(AtspiTest, ARecordedButtonIsFoundAgainAfterItsWindowChangedAndIsPressed)
{
    const QPoint greetCentre = centreOf(fixture->geometry(QStringLiteral("Greet")));
    const UIElementRef atPoint = UIElementRef::adopt(copyUIElementAtPositionEmployingSearchIfNecessary(greetCentre));
    ASSERT_FALSE(atPoint.isNull());
    EXPECT_EQ(UIElementRole(atPoint.get()), QLatin1String("AXButton"));
    EXPECT_EQ(UIElementTitle(atPoint.get()), QLatin1String("Greet"));

    NativeUIElement picked;
    picked.setToElementAtScreenPosition(greetCentre, QString(), false, {}, true);
    ASSERT_FALSE(picked.isNull());
    UIElement recorded(picked);
    EXPECT_EQ(recorded.hierarchySize(), 4) << "application, window, content, button";

    ASSERT_TRUE(fixture->command(QStringLiteral("title Renamed")));
    ASSERT_TRUE(fixture->command(QStringLiteral("insert")));
    NativeUIElement found;
    ASSERT_EQ(recorded.findUIElementAndCreateOSSpecificRepresentation(found, {}, QVariant(), nullptr), UIElementFound);
    const UIElementRef button = UIElementRef::adopt(static_cast<AXUIElementRef>(found.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementTitle(button.get()), QLatin1String("Greet"));
    EXPECT_EQ(found.screenRect(), fixture->geometry(QStringLiteral("Greet"))) << "moved down by the inserted button";
    const UIElementRef window = UIElementRef::adopt(copyUIElementWindow(button.get()));
    EXPECT_EQ(UIElementTitle(window.get()), QLatin1String("Renamed"));

    EXPECT_TRUE(performActionOnUIElement(found, QStringLiteral("AXPress"), 1000).isNull());
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("clicked Greet")));
}

TEST_F(AtspiTest, SetsTheFieldReadsAndPressesTheCheckBoxAndPicksAMenuItem)
{
    const UIElementRef field = findBelow(application.get(), withRoleAndTitle("AXTextField", "Name"));
    ASSERT_FALSE(field.isNull());
    EXPECT_EQ(axSetAttributeValue(field.get(), QStringLiteral("AXValue"), QStringLiteral("set by value")),
              kAXErrorSuccess);
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("text set by value")));
    EXPECT_EQ(UIElementAttributeValue(field.get(), QStringLiteral("AXValue"), true).toString(),
              QLatin1String("set by value"));

    const UIElementRef loud = findBelow(application.get(), withRoleAndTitle("AXCheckBox", "Loud"));
    ASSERT_FALSE(loud.isNull());
    EXPECT_EQ(UIElementAttributeValue(loud.get(), QStringLiteral("AXValue"), true), QVariant(qlonglong(0)));
    EXPECT_EQ(axPerformAction(loud.get(), QStringLiteral("AXPress")), kAXErrorSuccess);
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("checked Loud 1")));
    EXPECT_EQ(UIElementAttributeValue(loud.get(), QStringLiteral("AXValue"), true), QVariant(qlonglong(1)));
    EXPECT_EQ(axPerformAction(loud.get(), QStringLiteral("AXRaise")), kAXErrorActionUnsupported);

    const UIElementRef open = findBelow(application.get(), withRoleAndTitle("AXMenuItem", "Open"));
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(UIElementIsOfType(open.get(), QStringLiteral("menu item")));
    NativeUIElement item;
    item.setOSSpecificElementReference(UIElementRef(open).take());
    pickMenuItem(item);
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("triggered Open")));
}

// An application that does not answer holds the program only for the
// request's time-out, and is not asked again for a while.
TEST_F(AtspiTest, AnApplicationThatHangsIsWaitedForOnlyItsTimeOut)
{
    const UIElementRef greet = findBelow(application.get(), withRoleAndTitle("AXButton", "Greet"));
    ASSERT_FALSE(greet.isNull());
    NativeUIElement button;
    button.setOSSpecificElementReference(UIElementRef(greet).take());
    // A hang far longer than the press's time-out: only waiting for the
    // application itself lasts as long.
    ASSERT_TRUE(fixture->command(QStringLiteral("hang 6000")));
    const int before = desktop->accessibilityRequests();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(performActionOnUIElement(button, QStringLiteral("AXPress"), 300),
              getAXUIErrorString(kAXErrorCannotComplete));
    EXPECT_LT(clock.elapsed(), 4000);
    const int asked = desktop->accessibilityRequests();
    EXPECT_GT(asked, before);
    EXPECT_TRUE(UIElementTitle(greet.get()).isNull());
    EXPECT_EQ(desktop->accessibilityRequests(), asked) << "asked while it is paused";
    // The tests after this one meet it answering again.
    EXPECT_TRUE(fixture->command(QStringLiteral("ping")));
}

// Without an accessibility bus the program says so once and keeps to the
// X11 windows.
TEST_F(AtspiTest, WithoutTheAccessibilityBusTheWindowsRemainAndTheLogSaysSoOnce)
{
    // Elements go back to the desktop that made them, before it goes.
    application.reset();
    setPlatformBackend(nullptr);
    desktop.reset();
    qputenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/at-spi-bus");
    LogCapture log;
    X11Desktop withoutBus;
    setPlatformBackend(&withoutBus);
    {
        const UIElementRef app = UIElementRef::adopt(axCreateApplication(fixture->pid()));
        const UIElementArray children = copyUIElementChildren(app.get());
        ASSERT_EQ(children.size(), 1);
        EXPECT_EQ(UIElementRole(children.first().get()), QLatin1String("AXWindow"));
        EXPECT_TRUE(copyUIElementChildren(children.first().get()).isEmpty());
        const QPoint greetCentre = centreOf(fixture->geometry(QStringLiteral("Greet")));
        const UIElementRef atPoint = UIElementRef::adopt(copyUIElementAtPosition(greetCentre));
        EXPECT_TRUE(axEqual(atPoint.get(), children.first().get())) << "the window under the point";
    }
    setPlatformBackend(nullptr);
    qunsetenv("AT_SPI_BUS_ADDRESS");
    const QStringList said = log.messages().filter(QStringLiteral("AT-SPI is not available"));
    EXPECT_EQ(said.size(), 1) << qPrintable(log.messages().join('\n'));
}

// The focused element is the object that the active application last said
// took the focus, and its window is the focused window.
TEST_F(AtspiTest, TheFocusedWidgetOfTheActiveApplicationIsTheFocusedElement)
{
    for (const char *widget : {"Field", "Greet"}) {
        SCOPED_TRACE(widget);
        ASSERT_TRUE(fixture->command(QStringLiteral("focus ") + QLatin1String(widget)));
        const QString role = QLatin1String(widget) == QLatin1String("Field") ? "AXTextField" : "AXButton";
        const QString title = QLatin1String(widget) == QLatin1String("Field") ? "Name" : "Greet";
        UIElementRef focused;
        EXPECT_TRUE(waitUntil([&] {
            focused = UIElementRef::adopt(copyFocusedUIElement());
            return focused && UIElementRole(focused.get()) == role && UIElementTitle(focused.get()) == title;
        })) << qPrintable(UIElementDebugInfo(focused.get()));
        EXPECT_EQ(UIElementPID(focused.get()), fixture->pid());
    }
    const UIElementRef window = UIElementRef::adopt(copyFocusedWindow());
    const UIElementArray windows = copyUIElementChildren(application.get());
    ASSERT_FALSE(windows.isEmpty());
    EXPECT_TRUE(axEqual(window.get(), windows.first().get()));
}

// Closing a window tells the observers of its element and of the elements
// in it; a gone element can be observed no more.
TEST_F(AtspiTest, ClosingAWindowTellsTheObserversOfItsElements)
{
    ASSERT_TRUE(fixture->command(QStringLiteral("dialog")));
    UIElementRef dialog, dismiss;
    ASSERT_TRUE(waitUntil([&] {
        dialog = findBelow(application.get(), withRoleAndTitle("AXWindow", "Dialog"));
        dismiss = dialog ? findBelow(dialog.get(), withRoleAndTitle("AXButton", "Dismiss")) : UIElementRef();
        return !dismiss.isNull();
    })) << "the dialog never appeared";
    int windowTold = 0, buttonTold = 0, windowToken = 0, buttonToken = 0;
    ASSERT_EQ(platformBackend()->addElementDestroyedObserver(dialog.get(), [&] { ++windowTold; }, windowToken),
              kAXErrorSuccess);
    ASSERT_EQ(platformBackend()->addElementDestroyedObserver(dismiss.get(), [&] { ++buttonTold; }, buttonToken),
              kAXErrorSuccess);
    ASSERT_TRUE(fixture->command(QStringLiteral("closedialog")));
    EXPECT_TRUE(waitUntil([&] { return windowTold && buttonTold; }));
    QVariant title;
    EXPECT_EQ(axCopyAttributeValue(dialog.get(), QStringLiteral("AXTitle"), title), kAXErrorInvalidUIElement);
    int token = 0;
    EXPECT_EQ(platformBackend()->addElementDestroyedObserver(dialog.get(), [] {}, token), kAXErrorInvalidUIElement);
    // The main window stays, and so do its observers until removed; the
    // list may hold the dialog's window a little longer on a busy machine.
    UIElementArray windows;
    EXPECT_TRUE(waitUntil([&] {
        windows = copyUIElementChildren(application.get());
        return windows.size() == 1;
    })) << windows.size() << " windows";
    ASSERT_EQ(windows.size(), 1);
    // Told once each, though later events of the dialog came meanwhile.
    EXPECT_EQ(windowTold, 1);
    EXPECT_EQ(buttonTold, 1);
    int mainTold = 0;
    ASSERT_EQ(platformBackend()->addElementDestroyedObserver(windows.first().get(), [&] { ++mainTold; }, token),
              kAXErrorSuccess);
    platformBackend()->removeElementDestroyedObserver(token);
    EXPECT_EQ(mainTold, 0);
}

// An application quit and started again, alone on its desktop.
class AtspiRestartTest : public AtspiDesktopTest
{
};

// The X server gives the window of a restarted application the id that its
// last window had; the recorded element is found in the new process and
// pressed, and the old process's elements were told gone.
TEST_F(AtspiRestartTest, ARestartedApplicationWhoseWindowIdWasTakenAgainIsFoundByItsRecordedPath)
{
    auto first = std::make_unique<AccessibleFixtureProcess>();
    QString error;
    ASSERT_TRUE(first->start(QStringLiteral(ACCESSIBLE_FIXTURE_PATH), {}, &error)) << qPrintable(error);
    const auto windowOf = [](int pid) -> quint64 {
        UIElementRef app;
        UIElementArray windows;
        waitUntil([&] {
            app = UIElementRef::adopt(axCreateApplication(pid));
            windows.clear();
            copyElementArrayAttribute(app.get(), QStringLiteral("AXWindows"), windows);
            return !windows.isEmpty() && !findBelow(windows.first().get(), withRoleAndTitle("AXButton", "Greet")).isNull();
        });
        return windows.isEmpty() ? 0 : windows.first().get()->windowNumber;
    };
    const quint64 window = windowOf(first->pid());
    ASSERT_NE(window, 0u);
    NativeUIElement picked;
    picked.setToElementAtScreenPosition(centreOf(first->geometry(QStringLiteral("Greet"))), QString(), false, {}, true);
    ASSERT_FALSE(picked.isNull());
    const UIElement recorded(picked);
    ASSERT_EQ(recorded.hierarchySize(), 4);
    const UIElementRef button = UIElementRef::adopt(static_cast<AXUIElementRef>(picked.copyOSSpecificElementReference()));
    int told = 0, token = 0;
    ASSERT_EQ(platformBackend()->addElementDestroyedObserver(button.get(), [&] { ++told; }, token), kAXErrorSuccess);

    std::unique_ptr<AccessibleFixtureProcess> again;
    bool reused = false;
    for (int attempt = 0; attempt < 10 && !reused; ++attempt) {
        again.reset();
        first.reset();
        again = std::make_unique<AccessibleFixtureProcess>();
        ASSERT_TRUE(again->start(QStringLiteral(ACCESSIBLE_FIXTURE_PATH), {}, &error)) << qPrintable(error);
        reused = windowOf(again->pid()) == window;
    }
    ASSERT_TRUE(reused) << "the server never gave the window id out again";
    EXPECT_TRUE(waitUntil([&] { return told == 1; })) << "the first process's button was not told gone";

    NativeUIElement found;
    ASSERT_EQ(recorded.findUIElementAndCreateOSSpecificRepresentation(found, {}, QVariant(), nullptr), UIElementFound);
    const UIElementRef foundButton = UIElementRef::adopt(static_cast<AXUIElementRef>(found.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementPID(foundButton.get()), again->pid());
    EXPECT_TRUE(performActionOnUIElement(found, QStringLiteral("AXPress"), 1000).isNull());
    EXPECT_TRUE(again->waitForLine(QStringLiteral("clicked Greet")));
}

// A macro recorded on the fixture runs against it: the engine finds the
// recorded button and field again, clicks them and types.
class AtspiMacroTest : public WithFixtureSession<X11ExecutionTest>
{
protected:
    void SetUp() override
    {
        X11ExecutionTest::SetUp();
        ASSERT_NE(session, nullptr);
        ASSERT_FALSE(session->application().isNull());
    }

    // What the user records by pointing at the fixture's widget.
    UIElementCollection *recorded(const QString &widget)
    {
        return recordedAt(session->fixture.geometry(widget));
    }
};

TEST_F(AtspiMacroTest, RecordedMacroClicksTheButtonAndTypesIntoTheField)
{
    NWAction *clickGreet = makeAction("click");
    clickGreet->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("Greet")));
    NWAction *clickField = makeAction("click");
    clickField->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("Field")));
    // Found again wherever the window went.
    ASSERT_TRUE(session->fixture.command(QStringLiteral("title Moved on")));
    NWMacroAction *macro = addMacro(QStringLiteral("Greet and type"),
                                    {clickGreet, clickField, keystrokes(QStringLiteral("h e l l o"))});
    EXPECT_EQ(run(macro), 1);
    EXPECT_TRUE(session->fixture.waitForLine(QStringLiteral("clicked Greet")));
    EXPECT_TRUE(session->fixture.waitForLine(QStringLiteral("text hello"))) << qPrintable(session->fixture.lines().join('\n'));
}

// A window manager slow to pass clicks on to the window (see the GTK tests)
// holds the pointer still after each press: the button is still clicked,
// and the field clicked after it takes the typing.
TEST_F(AtspiMacroTest, ClicksThatTheWindowManagerPassesOnLateStillLand)
{
    NWAction *clickGreet = makeAction("click");
    clickGreet->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("Greet")));
    NWAction *clickField = makeAction("click");
    clickField->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("Field")));
    NWMacroAction *macro = addMacro(QStringLiteral("Greet and type"),
                                    {clickGreet, clickField, keystrokes(QStringLiteral("l a t e"))});
    const UIElementArray windows = copyUIElementChildren(session->application().get());
    ASSERT_FALSE(windows.isEmpty());
    userMovesTo(QPoint(5, 5));
    SlowClickPassing windowManager(windows.first().get()->windowNumber, std::chrono::milliseconds(500));
    ASSERT_TRUE(windowManager.isValid());
    session->fixture.clearLines();
    EXPECT_EQ(run(macro), 1);
    EXPECT_EQ(windowManager.heldBack(), 2);
    EXPECT_TRUE(session->fixture.waitForLine(QStringLiteral("clicked Greet")));
    // After what earlier tests typed there.
    EXPECT_TRUE(waitUntil([&] {
        return !session->fixture.lines().filter(QRegularExpression(QStringLiteral("^text .*late$"))).isEmpty();
    })) << qPrintable(session->fixture.lines().join('\n'));
}

} // namespace
