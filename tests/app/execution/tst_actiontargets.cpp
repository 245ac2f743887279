/*
 * Checks how a macro action finds what it acts on: a UI element, a point or a window. Some tests
 * run a whole macro against a ScriptedFinder, so that result codes pass through look-up, retry and
 * failure log, and then read the outcome from the end status, the captured log and the posted
 * events. The others build an ActionExecutionHandler that is never started and call its target
 * methods directly, reading lastFailureMessage() and isFinished(). In those, an unfinished handler
 * after a failure means that the action may be tried again.
 */
#include "executionfixture.h"
#include "scriptedfinder.h"
#include "checkedlists.h"

#include "nwmenu.h"
#include "qmenuwindow.h"
#include "uielementcollection.h"

#include <thread>

namespace {

class ActionTargetTest : public ExecutionTest
{
protected:
    // A handler that has not started, for calling the target members on
    // the main thread.
    std::unique_ptr<ActionExecutionHandler> handlerFor(NWAction *action)
    {
        // The queue holds just this one action. Target methods take the action to resolve as an
        // argument, so a test may pass a different one from the queued one.
        MenuActionManager::ExecutionQueue queue{MenuActionManager::ActionData(action, nullptr)};
        return std::make_unique<ActionExecutionHandler>(nullptr, queue, project, false, nullptr, true);
    }

    // An empty collection is enough as a target, because ScriptedFinder::isNull() answers false
    // for every identifier and the scripted codes decide the rest.
    static NWAction *withElement(NWAction *action, const char *option = "targetUIElement")
    {
        action->options()->setOption(QLatin1String(option), new UIElementCollection);
        return action;
    }

    // The reference is held by a temporary that is gone on return, so use the result only to
    // compare identity with desktop.element(), not to reach into the element.
    static PlatformElement *windowOf(const NativeUIElement &window)
    {
        return UIElementRef::adopt(static_cast<AXUIElementRef>(window.copyOSSpecificElementReference())).get();
    }
};

} // namespace

TEST_F(ActionTargetTest, ElementLookupResultsAndTheirRetries)
{
    allowRetries();
    struct Case
    {
        const char *name;
        // One code for each look-up, with the last repeating: {1} fails on every attempt, while
        // {1, 1, 0} fails twice and then finds the element.
        QList<int> codes;
        // Without an element the click must fail before the finder's answer counts: the "never
        // recorded" case scripts code 0, which would otherwise be a success.
        bool withElement;
        const char *reason;
        // Compared only in cases that have a reason; the case that ends well checks its exact
        // number of failures instead.
        bool retried;
    };
    const Case cases[] = {
        {"never recorded", {0}, false, "The UI element is invalid.", false},
        {"not found", {1}, true, "The UI element could not be found.", true},
        {"covered", {2}, true, "The UI element was found but is not clickable.", true},
        {"invalid", {3}, true, "The UI element is invalid.", false},
        {"disabled", {6}, true, "The UI element is disabled.", true},
        {"blocked by a modal window", {7}, true,
         "The UI element was found but a dialog of its application blocks its window.", true},
        {"taken by an open pop-up", {8}, true,
         "The UI element was found but a menu or pop-up of its application is open and takes the click.", true},
        {"aborted", {5}, true, "An unexpected error occurred while trying to find the UI element.", true},
        {"found on the third attempt", {1, 1, 0}, true, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new finder for each case restarts the script at its first code.
        ScriptedFinder finder;
        finder.codes = c.codes;
        LogCapture log;
        NWAction *click = makeAction("click");
        if (c.withElement)
            withElement(click);
        // Events left from an earlier case would let the success check below pass without a click.
        desktop.clearPostedEvents();
        const int status = run(addMacro(QStringLiteral("Target"), {click}), true);
        const QStringList failures = log.messages().filter("[Macro execution] Action failed");
        if (c.reason) {
            EXPECT_EQ(status, 3);
            ASSERT_FALSE(failures.isEmpty());
            EXPECT_TRUE(failures.last().endsWith(QLatin1String(c.reason))) << qPrintable(failures.last());
            // Each failed attempt logs its own line, so more than one line shows that the action
            // was tried again.
            EXPECT_EQ(failures.size() > 1, c.retried);
        } else {
            EXPECT_EQ(status, 1);
            // The codes 1, 1, 0 give two logged failures before the third look-up succeeds.
            EXPECT_EQ(failures.size(), 2);
            EXPECT_FALSE(desktop.postedEvents().isEmpty());
        }
    }
}

TEST_F(ActionTargetTest, DragElementsAreNamedInTheirFailures)
{
    ScriptedFinder finder;
    // Code 3 is not retried, so each drag ends at its first failure. The wording must tell which
    // end of the drag was at fault.
    finder.codes = {3};
    struct Case
    {
        int kind;
        const char *option;
        const char *reason;
    };
    const Case cases[] = {
        {0, "targetStartUIElement", "The start UI element is invalid."},
        {2, "targetEndUIElement", "The end UI element is invalid."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        LogCapture log;
        NWAction *dragAction = withElement(makeAction("clickAndDrag", {{"targetType", c.kind}}), c.option);
        EXPECT_EQ(run(addMacro(QStringLiteral("Drag"), {dragAction}), true), 3);
        EXPECT_TRUE(lastOf(log.messages().filter("[Macro execution] Action failed")).endsWith(c.reason));
    }
}

TEST_F(ActionTargetTest, LookupThatTakesTooLongFailsAndItsLateResultIsIgnored)
{
    MacroTimings timings = macroTimings();
    timings.uiElementTaskTimeout = 30;
    // No time is left for a retry, so the first look-up that times out ends the run.
    timings.failureTimeout = 0;
    setMacroTimings(timings);
    ScriptedFinder finder;
    LogCapture log;
    // The main thread answers only once the action thread has stopped waiting.
    finder.waitForTaskTimeOut(log);
    EXPECT_EQ(run(addMacro(QStringLiteral("Slow"), {withElement(makeAction("click"))}), true), 3);
    EXPECT_TRUE(lastOf(log.messages().filter("[Macro execution] Action failed")).endsWith(
        "Searching for the UI element took too long to complete"));
    // The late look-up does return code 0 with a point. Handling the pending events first gives a
    // click wrongly caused by it the chance to show up in the check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(desktop.postedEvents().isEmpty());
}

TEST_F(ActionTargetTest, EachLookupStartsFromThePointOfTheLastPointerAction)
{
    ScriptedFinder finder;
    // The first point answers the click's look-up and must come back as the hint of the second
    // look-up.
    finder.points = {QPoint(11, 12), QPoint(21, 22)};
    EXPECT_EQ(run(addMacro(QStringLiteral("Two"), {withElement(makeAction("click")),
                                                   withElement(makeAction("moveMouse"))})),
              1);
    ASSERT_EQ(finder.hints.size(), 2);
    EXPECT_FALSE(finder.hints.at(0).isValid());
    EXPECT_EQ(finder.hints.at(1).toPoint(), QPoint(11, 12));
    EXPECT_EQ(finder.clickableChecks, (QList<bool>{true, false})) << "moving needs no uncovered element";
}

TEST_F(ActionTargetTest, ModifiersAndPositions)
{
    const struct
    {
        QVariantMap options;
        // Qt on macOS reports Command as ControlModifier and the Control key as MetaModifier,
        // hence the apparent swap.
        Qt::KeyboardModifiers modifiers;
    } modifierCases[] = {
        {{}, Qt::NoModifier},
        {{{"modifiersSuper", true}}, Qt::ControlModifier},
        {{{"modifiersControl", true}}, Qt::MetaModifier},
        {{{"modifiersSuper", true}, {"modifiersAlt", true}, {"modifiersShift", true}, {"modifiersControl", true}},
         Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier},
    };
    for (const auto &c : modifierCases) {
        std::unique_ptr<NWAction> action(makeAction("click", c.options));
        EXPECT_EQ(ActionExecutionHandler::actionModifiers(*action, "modifiersSuper", "modifiersAlt", "modifiersShift",
                                                          "modifiersControl"),
                  c.modifiers);
    }

    NWAction *unset = makeAction("moveWindow", {{"targetType", 1}});
    auto handler = handlerFor(unset);
    // A preset other than zero shows that the call really writes (0, 0).
    QPoint point(99, 99);
    EXPECT_TRUE(handler->getActionTargetPosition(point, *unset));
    EXPECT_EQ(point, QPoint(0, 0)) << "unset coordinates";

    NWAction *specificSize = makeAction("resizeWindow", {{"targetType", 3}});
    auto sizeHandler = handlerFor(specificSize);
    point = QPoint(7, 8);
    EXPECT_TRUE(sizeHandler->getActionTargetPosition(point, *specificSize));
    EXPECT_EQ(point, QPoint(7, 8)) << "left as the caller preset it";

    // The available area differs from the full screen, so the result tells which one was used: 50%
    // of 1000 is x 500, and 100% of 700 below the top at 22 is y 722, not 800.
    desktop.setScreenLayout({QRect(0, 0, 1000, 800)}, {QRect(0, 22, 1000, 700)});
    NWAction *proportional = makeAction("moveWindow", {{"targetType", 2}, {"targetDisplay", 0},
                                                        {"displayPositionX", 50}, {"displayPositionY", 100}});
    auto proportionalHandler = handlerFor(proportional);
    EXPECT_TRUE(proportionalHandler->getWindowTargetPosition(point, *proportional, NativeUIElement()));
    EXPECT_EQ(point, QPoint(500, 722));
}

TEST_F(ActionTargetTest, WindowTargets)
{
    loadDesktop("platform/elements.json");
    const struct
    {
        const char *name;
        int targetWindow;
        // False keeps the handler of the case before, so the order of the cases matters: "last
        // window of the run" needs the window that "focused window" has just found.
        bool freshRun;
        const char *window;
        const char *reason;
        bool endsRun;
    } cases[] = {
        {"focused window", 0, true, "doc", nullptr, false},
        {"last window of the run", 2, false, "doc", nullptr, false},
        {"last window without a previous one", 2, true, nullptr,
         "Cannot get the last window because this macro does not have a previous window action.", true},
        {"recorded window not set", 3, true, nullptr, "The specified window is invalid.", true},
    };
    std::unique_ptr<ActionExecutionHandler> handler;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<NWAction> action(makeAction("focusWindow", {{"targetWindow", c.targetWindow}}));
        if (c.freshRun || !handler)
            handler = handlerFor(makeAction("focusWindow"));
        NativeUIElement window;
        const bool found = handler->getTargetWindow(window, *action);
        EXPECT_EQ(found, c.window != nullptr);
        if (c.window)
            EXPECT_EQ(windowOf(window), desktop.element(c.window));
        else
            EXPECT_EQ(handler->lastFailureMessage(), QString::fromUtf8(c.reason));
        EXPECT_EQ(handler->isFinished(), c.endsRun) << "failures without retry end the run";
    }
}

TEST_F(ActionTargetTest, MissingFocusedWindowIsAFailureToRetry)
{
    loadDesktop("platform/elements.json");
    desktop.terminateApplicationNow(201);   // TextEdit held the focus
    NWAction *action = makeAction("focusWindow", {{"targetWindow", 0}});
    auto handler = handlerFor(action);
    NativeUIElement window;
    EXPECT_FALSE(handler->getTargetWindow(window, *action));
    EXPECT_EQ(handler->lastFailureMessage(), "The window could not be found.");
    EXPECT_FALSE(handler->isFinished());
}

TEST_F(ActionTargetTest, TimeOutThatPassesAfterTheFailureReportStillEndsTheRun)
{
    NWAction *action = makeAction("openFile", {{"filePath", folder.filePath(QStringLiteral("missing.txt"))}});
    auto handler = handlerFor(action);
    // Long enough that the failure itself leaves the run open. The steps are called by hand so
    // that the time-out can change between the failure and the decision about a retry.
    handler->setFailureTimeout(60000);
    handler->onStarted();
    handler->performCurrentAction();
    ASSERT_EQ(handler->currentActionState(), 2);
    ASSERT_FALSE(handler->isFinished());
    // The time-out passes before the run decides on its retry.
    handler->setFailureTimeout(0);
    handler->maybeProceedToNextAction();
    EXPECT_TRUE(handler->isFinished());
}

TEST_F(ActionTargetTest, WindowUnderThePointerIsFoundBehindOurOwnMenuWindow)
{
    loadDesktop("platform/elements.json");
    desktop.setPointerLocation(QPointF(700, 200));   // over the inspector
    auto *menu = new NWMenu(QStringLiteral("Cover"), project.data());
    QMenuWindow cover(menu);
    // Covers x 650 to 749 and y 150 to 249, so the pointer at (700, 200) lies over this window as
    // well as the inspector.
    cover.setGeometry(650, 150, 100, 100);
    // QWidget::show() is not virtual, so the cast selects the plain version.
    static_cast<QWidget &>(cover).show();
    class CoveringHost : public RecordingHost
    {
    public:
        QList<QMenuWindow *> windows;
        QList<QMenuWindow *> getMenuWindows() override { return windows; }
    } coveringHost;
    coveringHost.windows = {&cover};
    // The host is a local object and must be uninstalled before it goes out of scope. Keep the
    // checks up to there as EXPECT, since a failing ASSERT would return early and skip that.
    MacroExecutionHost *previous = MacroExecutionHost::install(&coveringHost);

    NWAction *action = makeAction("focusWindow", {{"targetWindow", 1}});
    auto handler = handlerFor(action);
    NativeUIElement window;
    EXPECT_TRUE(handler->getTargetWindow(window, *action));
    EXPECT_EQ(windowOf(window), desktop.element("inspector"));
    EXPECT_TRUE(cover.isVisible()) << "shown again";
    MacroExecutionHost::install(previous);
}

TEST_F(ActionTargetTest, RecordedWindowLookupResults)
{
    loadDesktop("platform/elements.json");
    const struct
    {
        // Answered by findElement(), where codes read differently from a click's look-up: 2 means
        // "covered" there but an unexpected error here.
        int code;
        const char *reason;
    } cases[] = {
        {0, nullptr},
        {1, "The window could not be found."},
        {2, "An unexpected error occurred while trying to find the window."},
        {5, "An unexpected error occurred while trying to find the window."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        ScriptedFinder finder;
        finder.elementCodes = {c.code};
        // With an element set, a failed look-up leaves the run open, unlike the unset window in
        // WindowTargets, which ends it.
        NWAction *action = withElement(makeAction("focusWindow", {{"targetWindow", 3}}), "windowUIElement");
        auto handler = handlerFor(action);
        NativeUIElement window;
        EXPECT_EQ(handler->getTargetWindow(window, *action), c.reason == nullptr);
        if (c.reason) {
            EXPECT_EQ(handler->lastFailureMessage(), QString::fromUtf8(c.reason));
            EXPECT_FALSE(handler->isFinished()) << "retried";
        }
    }
}
