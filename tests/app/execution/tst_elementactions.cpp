/*
 * Checks how actions on UI elements, applications, MIDI and message boxes end: the status of the
 * run, the text of the last failure, and whether the action was tried again. Some tests put a
 * ScriptedFinder in place of the element search and dictate its answers, while others give the
 * action a recorded element and let it be looked up on the simulated desktop. Status 1 stands for
 * success, 2 for a run cancelled by the user and 3 for a failure. A retry shows as more than one
 * failure line in the log, so tests that expect one first make room for it in the timings.
 */
#include "executionfixture.h"
#include "scriptedfinder.h"
#include "eventloopwait.h"

#include "accessibility.h"
#include "qthighlighterwindow.h"
#include "simulatedelement.h"
#include "uielementcollection.h"

#include <QApplication>
#include <QDir>

#include <cmath>
#include <thread>

namespace {

// Offers two ways to give an action its target: withElement adds an empty collection, for tests
// whose finder is scripted, and recorded wraps a live element of the desktop, for tests that
// really search.
class ElementActionTest : public ExecutionTest
{
protected:
    // An empty collection is enough to get past the check for a missing element, so the action
    // goes on to ask the finder. The action is returned so that the call can be nested in a
    // macro's list.
    static NWAction *withElement(NWAction *action)
    {
        action->options()->setOption(QStringLiteral("targetUIElement"), new UIElementCollection);
        return action;
    }

    Outcome runOne(NWAction *action) { return runTelling(addMacro(QStringLiteral("One"), {action})); }

    // The live element of the desktop with that id.
    NativeUIElement element(const QString &id)
    {
        PlatformElement *e = desktop.element(id);
        // A fatal assertion cannot be used here, since it returns without a value and this
        // function has to return one.
        EXPECT_NE(e, nullptr) << qPrintable(id);
        // The desktop goes on holding its own reference, so one more is taken for the native
        // element that is handed out.
        desktop.retainElement(e);
        NativeUIElement native;
        native.setOSSpecificElementReference(e);
        return native;
    }

    // The element as an action option holds it once recorded.
    UIElementCollection *recorded(const QString &id)
    {
        auto *collection = new UIElementCollection;
        collection->setElements(UIElementList(QList<UIElement *>{new UIElement(element(id))}));
        return collection;
    }

    // The actions performed on elements, but for raising the window of one
    // that was not clickable.
    QStringList actedOn() const
    {
        QStringList acted = desktop.performedActions();
        acted.removeAll(QStringLiteral("window:AXRaise"));
        return acted;
    }

    // Counts the highlight frames among the top-level widgets, hidden ones included, so a frame
    // leaves the count when it is destroyed and not when it is merely hidden. Tests compare with a
    // count taken beforehand instead of with zero.
    static int highlighterWindows()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<QtHighlighterWindow *>(widget) != nullptr;
        return count;
    }
};

} // namespace

TEST_F(ElementActionTest, FailureTextsAndRetries)
{
    loadDesktop("platform/elements.json");
    allowRetries();
    struct Case
    {
        const char *kind;
        // False leaves the option out, and the action then fails before the finder is asked; the
        // code of such a case has no effect.
        bool withElement;
        // What the finder answers to the lookup. In this table 1 means not found, and the other
        // codes used with an element (2, 3 and 5) end in the text for an unexpected error.
        int code;
        const char *reason;
        // A missing element is final, since trying again cannot supply it, whereas a failed search
        // may succeed a moment later and is repeated.
        bool retried;
    };
    const Case cases[] = {
        {"pickMenuItem", false, 0, "The menu item is invalid.", false},
        {"pickMenuItem", true, 1, "The menu item could not be found.", true},
        {"pickMenuItem", true, 2, "An unexpected error occured while trying to find the menu item.", true},
        {"UIElementAction", false, 0, "The UI element is invalid.", false},
        {"UIElementAction", true, 1, "The UI element could not be found.", true},
        {"UIElementAction", true, 5, "An unexpected error occured while trying to find the UI element.", true},
        {"highlightUIElement", false, 0, "The specified UI element is invalid.", false},
        {"highlightUIElement", true, 1, "The UI element could not be found.", true},
        {"highlightUIElement", true, 3, "An unexpected error occurred while trying to find the UI element.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.code));
        ScriptedFinder finder;
        finder.elementCodes = {c.code};
        NWAction *action = makeAction(c.kind, {{"actionName", "AXPress"}});
        if (c.withElement)
            withElement(action);
        const Outcome outcome = runOne(action);
        EXPECT_EQ(outcome.status, 3);
        ASSERT_FALSE(outcome.failures.isEmpty());
        // Only the end of the message is compared, because the log line has more in front of the
        // reason. With retries there are several lines, and the last one belongs to the final
        // attempt.
        EXPECT_TRUE(outcome.failures.last().endsWith(QLatin1String(c.reason))) << qPrintable(outcome.failures.last());
        EXPECT_EQ(outcome.failures.size() > 1, c.retried);
    }
}

TEST_F(ElementActionTest, FoundElementsAndTheTargetPointHint)
{
    loadDesktop("execution/elementstates.json");
    const QRect frame = element(QStringLiteral("export")).screenRect();
    // A null frame would have a meaningless centre, and the comparisons of the hints below would
    // prove nothing.
    ASSERT_FALSE(frame.isNull());
    ScriptedFinder finder;
    finder.foundElement = [this] { return element(QStringLiteral("export")); };
    const int before = highlighterWindows();
    // The order matters: the highlight comes first to show that it sets no hint, then a pick and a
    // press follow, each with a lookup after it that reveals the hint it left.
    EXPECT_EQ(run(addMacro(QStringLiteral("Chain"),
                           {withElement(makeAction("highlightUIElement", {{"duration", 5000}, {"pauseDuring", false}})),
                            withElement(makeAction("pickMenuItem")),
                            withElement(makeAction("UIElementAction", {{"actionName", "AXPress"}})),
                            withElement(makeAction("pickMenuItem"))})),
              1);
    EXPECT_EQ(desktop.performedActions(),
              (QStringList{QStringLiteral("export:AXPick"), QStringLiteral("export:AXPress"),
                           QStringLiteral("export:AXPick")}));
    // One hint is noted per lookup, four for four actions. Entry 2 is what the first pick left and
    // entry 3 what the press left; the last pick has no lookup after it to show its own.
    ASSERT_EQ(finder.hints.size(), 4);
    EXPECT_FALSE(finder.hints.at(0).isValid());
    EXPECT_FALSE(finder.hints.at(1).isValid()) << "a highlight leaves the hint alone";
    EXPECT_EQ(finder.hints.at(2).toPoint(), frame.center());
    EXPECT_EQ(finder.hints.at(3).toPoint(), frame.center());
    (void)QTest::qWaitFor([&] { return highlighterWindows() > before; }, hangTimeoutMs);
    // With pauseDuring false the macro goes on at once, so the frame with its duration of 5000 is
    // still there when the run is over.
    EXPECT_EQ(highlighterWindows(), before + 1) << "the frame outlives its action";
    // Closed by hand instead of waiting out the duration, so that no frame is left over to disturb
    // a later count.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QtHighlighterWindow *>(widget))
            widget->close();
    }
    (void)QTest::qWaitFor([&] { return highlighterWindows() == before; }, hangTimeoutMs);
}

// A picked item closes its menu, and with it its frame: the hint is the
// centre of the frame that it had when it was picked.
TEST_F(ElementActionTest, APickedItemThatClosesItsMenuLeavesTheHintAtItsFrameBeforeThePick)
{
    loadDesktop("execution/elementstates.json");
    // Read before the run, because the pick makes the item invalid and its frame could not be
    // asked for afterwards.
    const QRect frame = element(QStringLiteral("undo")).screenRect();
    ASSERT_FALSE(frame.isEmpty());
    ScriptedFinder finder;
    // The finder has already counted the present lookup when it calls this, so the first one sees
    // 1 and gets "undo", and the next gets "save".
    finder.foundElement = [this, &finder] {
        return element(finder.elementLookups == 1 ? QStringLiteral("undo") : QStringLiteral("save"));
    };
    EXPECT_EQ(run(addMacro(QStringLiteral("Undo"),
                           {withElement(makeAction("pickMenuItem")),
                            withElement(makeAction("highlightUIElement", {{"duration", 1}, {"pauseDuring", false}}))})),
              1);
    EXPECT_EQ(desktop.performedActions(), QStringList{QStringLiteral("undo:AXPick")});
    EXPECT_FALSE(desktop.element(QStringLiteral("undo"))->valid) << "the menu is still open";
    ASSERT_EQ(finder.hints.size(), 2);
    // "save" is the element found at the second lookup, but the hint given to that lookup still
    // has to be the centre of the frame of "undo".
    EXPECT_EQ(finder.hints.at(1).toPoint(), frame.center());
}

// No action ends as done when its element was not acted on: a disabled
// element (which takes an action and does nothing), one without a frame on
// screen, and a pick that the element refuses fail, saying why.
TEST_F(ElementActionTest, ElementsThatAreNotActedOnFailTheirActions)
{
    loadDesktop("execution/elementstates.json");
    allowRetries();
    struct Case
    {
        const char *kind;
        const char *element;
        const char *reason;
        // False only for the pick that the element refuses: the element was found and enabled, and
        // offers no such action however often it is asked. A disabled or hidden one may change, so
        // those cases are tried again.
        bool retried;
    };
    const Case cases[] = {
        {"click", "delete", "The UI element is disabled.", true},
        {"click", "inspector", "The UI element was found but is not clickable.", true},
        {"UIElementAction", "delete", "The UI element is disabled.", true},
        {"pickMenuItem", "print", "The menu item is disabled.", true},
        {"pickMenuItem", "status",
         "An error has occurred while trying to pick a menu item.\n\nThe UI element offers no action \"AXPick\".",
         false},
        {"highlightUIElement", "inspector", "The UI element was found but is not showing.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.element);
        // Clicks of an earlier case must not be taken for clicks of this one. The performed
        // actions are not cleared, so the check on them covers the cases so far.
        desktop.clearPostedEvents();
        const int before = highlighterWindows();
        NWAction *action = makeAction(c.kind, {{"actionName", "AXPress"}});
        // A recorded element and no scripted finder, so the state of the element on the desktop
        // decides the outcome.
        action->options()->setOption(QStringLiteral("targetUIElement"), recorded(QString::fromLatin1(c.element)));
        const Outcome outcome = runOne(action);
        EXPECT_EQ(outcome.status, 3);
        ASSERT_FALSE(outcome.failures.isEmpty());
        EXPECT_TRUE(outcome.failures.last().endsWith(QLatin1String(c.reason))) << qPrintable(outcome.failures.last());
        EXPECT_EQ(outcome.failures.size() > 1, c.retried);
        EXPECT_TRUE(actedOn().isEmpty()) << qPrintable(actedOn().join(' '));
        EXPECT_TRUE(desktop.postedEvents().isEmpty()) << "a click was posted";
        EXPECT_EQ(highlighterWindows(), before);
    }

    // The same actions on enabled elements act on them.
    NWAction *pick = makeAction("pickMenuItem");
    // The counterpart of the table: it shows that the failures above come from the state of the
    // elements and not from the way they are recorded or the desktop is set up.
    pick->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("export")));
    NWAction *press = makeAction("UIElementAction", {{"actionName", "AXPress"}});
    press->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("save")));
    EXPECT_EQ(runOne(pick).status, 1);
    EXPECT_EQ(runOne(press).status, 1);
    // The exact list also confirms that the loop left nothing behind: only these two actions were
    // performed, in the order of the runs.
    EXPECT_EQ(actedOn(), (QStringList{QStringLiteral("export:AXPick"), QStringLiteral("save:AXPress")}));
}

// A command that the element or its program cannot carry out ends the run
// at once, saying why in the words of this desktop.
TEST_F(ElementActionTest, ElementActionErrorEndsTheRunWithoutRetry)
{
    loadDesktop("platform/elements.json");
    ScriptedFinder finder;
    // Found before its program fails.
    const NativeUIElement window = focusedWindow();
    // The window is captured by value and handed out at each lookup, so the search succeeds even
    // while the program answers with errors, and only the command itself can fail.
    finder.foundElement = [window] { return window; };
    // The error is set per process, so the id of the program that owns the window is needed. The
    // adopted reference lasts until the call has returned.
    const int pid = UIElementPID(
        UIElementRef::adopt(static_cast<AXUIElementRef>(window.copyOSSpecificElementReference())).get());
    ASSERT_GT(pid, 0);
    struct Case { const char *action; int error; const char *reason; };
    // In the first case the program answers normally and only the action name is unknown. In the
    // other two the name is good and the error comes from the program.
    const Case cases[] = {
        {"AXNoSuchAction", kAXErrorSuccess, "The UI element offers no action \"AXNoSuchAction\"."},
        {"AXRaise", kAXErrorInvalidUIElement,
         "The UI element passed to the function is invalid: it, or its program, is gone."},
        {"AXRaise", kAXErrorFailure,
         "A system error occurred, such as the failure to allocate an object, or the program of the UI element "
         "answered with an error."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        desktop.setAccessibilityError(pid, c.error);
        // The finder lives through the whole loop and its counter goes on rising, so each case
        // compares with the count at its own start: one more lookup means one attempt.
        const int lookups = finder.elementLookups;
        const Outcome outcome =
            runOne(withElement(makeAction("UIElementAction", {{"actionName", c.action}, {"actionTimeout", 100}})));
        EXPECT_EQ(outcome.status, 3);
        ASSERT_EQ(outcome.failures.size(), 1);
        // The whole end of the message is checked from "reason:" on, so no other text can stand
        // between the general sentence and the specific one.
        EXPECT_TRUE(outcome.failures.last().endsWith(
            QLatin1String("reason: An error has occurred while trying to send a command to a UI element.\n\n")
            + QLatin1String(c.reason)))
            << qPrintable(outcome.failures.last());
        EXPECT_EQ(finder.elementLookups, lookups + 1);
    }
    // Lets the program answer normally again once the cases are done.
    desktop.setAccessibilityError(pid, kAXErrorSuccess);
}

TEST_F(ElementActionTest, LateElementTaskIsWaitedForNotRunAgain)
{
    loadDesktop("platform/elements.json");
    // Starts from the present timings and changes two of them, so the others keep their values.
    MacroTimings timings = macroTimings();
    // Short enough for the first attempt to give up while the main thread holds its answer back,
    // whereas the 5000 for failures leaves ample time for the attempt after it.
    timings.uiElementTaskTimeout = 30;
    timings.failureTimeout = 5000;
    setMacroTimings(timings);
    ScriptedFinder finder;
    LogCapture log;
    // The main thread answers only after the first attempt gave up waiting.
    finder.waitForTaskTimeOut(log);
    EXPECT_EQ(run(addMacro(QStringLiteral("Late"),
                           {withElement(makeAction("UIElementAction", {{"actionName", "AXRaise"}, {"actionTimeout", 0}}))})),
              1);
    // The first attempt logs a failure, and the next one takes the result of the task that is
    // still under way. A second lookup would mean that the task was started anew, and the command
    // could then be carried out twice.
    EXPECT_EQ(finder.elementLookups, 1) << "the action ran once";
    EXPECT_FALSE(log.messages().filter("[Macro execution] Action failed").isEmpty());
}

TEST_F(ElementActionTest, WaitingForAnElement)
{
    struct Case
    {
        const char *name;
        // 0 waits for the element to appear, 1 for it to go.
        int waitFor;
        bool withElement;
        // The answers to successive looks: 0 found, 1 not found, 2 found but not showing. With {1,
        // 1, 0} the third look ends the wait for an element to appear, and with {0, 0, 1} the
        // third look ends the wait for one to go.
        QList<int> codes;
        // How long the action may wait. With 0 the first look decides, and the cases that succeed
        // get 2000, far more than their few looks need.
        int pauseTime;
        int status;
        // Null for the cases that succeed, where no failure line is expected and the text is not
        // looked at.
        const char *reason;
    };
    const Case cases[] = {
        {"appears on the third look", 0, true, {1, 1, 0}, 2000, 1, nullptr},
        {"never appears, no time to wait", 0, true, {1}, 0, 3, "The UI element could not be found."},
        // What does not show is not there yet: nothing is brought forward.
        {"shows on the fourth look", 0, true, {2, 2, 2, 0}, 2000, 1, nullptr},
        {"never shows", 0, true, {2}, 300, 3, "The UI element could not be found."},
        {"goes away", 1, true, {0, 0, 1}, 2000, 1, nullptr},
        {"stays", 1, true, {0}, 40, 3, "The UI element still exists."},
        {"gone without an element", 1, false, {1}, 5000, 3, "The UI element is invalid."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFinder finder;
        // The last case scripts a 1, which would count as gone if the finder were asked. It still
        // has to fail, because an element that was never recorded cannot be said to have gone.
        finder.codes = c.codes;
        NWAction *action = makeAction("waitForUIElement", {{"waitFor", c.waitFor}, {"pauseTime", c.pauseTime}});
        if (c.withElement)
            withElement(action);
        const Outcome outcome = runOne(action);
        EXPECT_EQ(outcome.status, c.status);
        if (c.reason) {
            ASSERT_FALSE(outcome.failures.isEmpty());
            EXPECT_TRUE(outcome.failures.last().endsWith(QLatin1String(c.reason)))
                << qPrintable(outcome.failures.last());
        }
        // Waiting only watches: it may neither ask for an element that can be clicked nor raise a
        // window to make one visible, as that would change the desktop under the user.
        for (const bool clickable : finder.clickableChecks)
            EXPECT_FALSE(clickable);
        EXPECT_TRUE(finder.raisedAttempts.isEmpty());
    }
}

// An application that does not answer is not one whose element has gone:
// waiting for the element to go goes on, until its time is up, and the
// other actions on it fail saying that its application does not respond,
// retried.
TEST_F(ElementActionTest, AnElementOfAnApplicationThatDoesNotAnswerIsNotTakenForGone)
{
    loadDesktop("execution/elementstates.json");
    struct Case
    {
        const char *kind;
        QVariantMap options;
        const char *reason;
    };
    const Case cases[] = {
        {"waitForUIElement", {{"waitFor", 1}, {"pauseTime", 300}}, "The application of the UI element does not respond."},
        {"waitForUIElement", {{"waitFor", 0}, {"pauseTime", 300}}, "The application of the UI element does not respond."},
        {"click", {}, "The application of the UI element does not respond."},
        {"UIElementAction", {{"actionName", "AXPress"}}, "The application of the UI element does not respond."},
        {"pickMenuItem", {}, "The application of the menu item does not respond."},
        {"highlightUIElement", {}, "The application of the UI element does not respond."},
    };
    MacroTimings timings = macroTimings();
    // Long enough for a second attempt and short enough to keep the test quick, since the
    // application does not start answering and each action uses up its time.
    timings.failureTimeout = 300;
    setMacroTimings(timings);
    // The actions are prepared before the error is set, because their elements are recorded from
    // the live desktop while the application still answers.
    QList<NWAction *> actions;
    for (const Case &c : cases) {
        actions << makeAction(c.kind, c.options);
        actions.last()->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("export")));
    }
    // From here on the program that owns "export" answers that it cannot complete the request,
    // which must be kept apart from the answer that the element no longer exists.
    desktop.setAccessibilityError(desktop.element(QStringLiteral("export"))->pid, kAXErrorCannotComplete);
    for (int i = 0; i < actions.size(); ++i) {
        // The two lists were filled in the same order, so the same index gives an action and what
        // is expected of it.
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(i));
        const Outcome outcome = runOne(actions.at(i));
        EXPECT_EQ(outcome.status, 3);
        EXPECT_GT(outcome.failures.size(), 1) << "not retried";
        ASSERT_FALSE(outcome.failures.isEmpty());
        EXPECT_TRUE(outcome.failures.last().endsWith(QLatin1String(c.reason))) << qPrintable(outcome.failures.last());
    }
    EXPECT_TRUE(actedOn().isEmpty()) << qPrintable(actedOn().join(' '));
}

TEST_F(ElementActionTest, ApplicationFailures)
{
    loadDesktop("platform/applications.json");
    allowRetries();
    // It has to be running: quitting something that does not run succeeds, and a toggle would
    // launch it instead of trying to quit it.
    ASSERT_TRUE(desktop.launchApplication(QStringLiteral("/Applications/Stubborn.app")));
    // Shared by the quit and the toggle. The application does not quit, so the short wait of 10
    // runs out, and the actions then report a failure instead of carrying on.
    const QVariantMap stubbornQuit{
        {"application", "Stubborn"}, {"waitForQuit", true}, {"quitPauseTime", 10}, {"afterWaitingBehavior", 1}};
    struct Case
    {
        const char *kind;
        QVariantMap options;
        const char *reason;
        // Only a refused quit is tried again, as the application may still give way. A name that
        // is not found, a bundle without an identifier and a failed launch are reported once.
        bool retried;
    };
    const Case cases[] = {
        {"activateApplication", {{"application", "No Such Application"}},
         "The application:\nNo Such Application\ncould not be found.", false},
        {"quitApplication", {{"application", "No Such Application"}},
         "The application:\nNo Such Application\ncould not be found.", false},
        {"toggleApplication", {{"application", "relative/Thing.app"}},
         "/relative/Thing.app\ndoes not have an identifier.", false},
        {"activateApplication", {{"application", "Broken"}},
         "Could not activate the application:\n\n/Applications/Broken.app", false},
        {"toggleApplication", {{"application", "Broken"}},
         "Could not launch the application:\n\n/Applications/Broken.app", false},
        {"quitApplication", stubbornQuit, "Could not quit the application:\n\n/Applications/Stubborn.app", true},
        {"toggleApplication", stubbornQuit, "Could not quit the application:\n\n/Applications/Stubborn.app", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind + std::string(" ") + qPrintable(c.options.value("application").toString()));
        const Outcome outcome = runOne(makeAction(c.kind, c.options));
        EXPECT_EQ(outcome.status, 3);
        ASSERT_FALSE(outcome.failures.isEmpty());
        EXPECT_TRUE(outcome.failures.last().endsWith(QLatin1String(c.reason))) << qPrintable(outcome.failures.last());
        EXPECT_EQ(outcome.failures.size() > 1, c.retried);
    }

    // "~" is a path too; a relative path without a project is not found.
    const Outcome home = runOne(makeAction("toggleApplication", {{"application", "~/Thing.app"}}));
    // The text has to contain the real home directory, which shows that "~" was expanded before
    // the bundle was looked at.
    ASSERT_FALSE(home.failures.isEmpty());
    EXPECT_TRUE(home.failures.last().endsWith(QDir::homePath() + "/Thing.app\ndoes not have an identifier."))
        << qPrintable(home.failures.last());
    LogCapture log;
    NWMacroAction *withoutProject =
        addMacro(QStringLiteral("No project"), {makeAction("quitApplication", {{"application", "relative/Thing.app"}})});
    // Goes to the manager directly so that a null project can be passed. In the table above the
    // same relative path got a directory in front of it, but here it is reported as it was
    // written.
    EXPECT_EQ(finish(manager()->executeMacroAction(withoutProject, NWProjectSharedPtr(), false, nullptr, true)), 3);
    // If nothing was logged, value(0) gives an empty string and the check fails, where first()
    // would be out of range.
    EXPECT_TRUE(log.messages().filter("[Macro execution] Action failed").value(0).endsWith(
        "The application:\nrelative/Thing.app\ncould not be found."));
}

// Pitch bend is a 14-bit value from 0 to 16383. The expected numbers fit (percent + 100) / 200 *
// 16383 with the fraction dropped: 0 gives 8191.5 and so 8191, 50 gives 12287.25 and so 12287.
// Percentages beyond 100 either way stop at the ends, and a value that is not a number gives 0.
TEST(MidiEventValues, PitchBendPercentages)
{
    const struct
    {
        double percent;
        int value;
    } cases[] = {{0, 8191}, {100, 16383}, {-100, 0}, {150, 16383}, {-150, 0}, {50, 12287}, {std::nan(""), 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ActionExecutionHandler::pitchBendValue(c.percent), c.value) << c.percent;
}

TEST_F(ElementActionTest, CommentAndMidiEventFailures)
{
    const struct
    {
        const char *name;
        const char *kind;
        QVariantMap options;
        // The end of the failure text. For the MIDI cases it repeats the rejected number; channel
        // 16 is the first one past the range of 0 to 15.
        const char *reason;
    } cases[] = {
        {"comment at an element never recorded", "comment", {{"displayOnScreen", true}, {"targetType", 0}},
         "The UI element is invalid."},
        {"event type", "midiEvent", {{"midiDevice", "Somewhere"}, {"midiEventType", 4}},
         "Invalid MIDI event type: 4"},
        {"the manager's text", "midiEvent", {{"midiDevice", "Somewhere"}, {"midiEventType", 0}, {"midiChannel", 16}},
         "Invalid MIDI channel: 16"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runOne(makeAction(c.kind, c.options));
        EXPECT_EQ(outcome.status, 3);
        // These are mistakes in the action itself, which a second attempt would only repeat, so
        // exactly one failure line is expected.
        ASSERT_EQ(outcome.failures.size(), 1) << "not retried";
        EXPECT_TRUE(outcome.failures.last().endsWith(QLatin1String(c.reason))) << qPrintable(outcome.failures.last());
    }
}

TEST_F(ElementActionTest, MessageBoxAnswersHoldOrEndTheRun)
{
    // The value 1 for the buttons gives two of them, with "Cancel Macro" as the second. The uuid
    // is what a remembered choice is kept under, so the first three runs share it.
    const QVariantMap options{{"title", "Check"},     {"text", "Ready?"},
                              {"buttons", 1},         {"dontShowAgainButton", true},
                              {"uuid", "{5d6e7f80-1a2b-4c3d-8e9f-0a1b2c3d4e61}"}, {"iconPath", ""}};
    // The answer is queued before the run, because the dialog opens while the macro is being
    // executed.
    dialogs.answerNextButton(QStringLiteral("Cancel Macro"));
    // The keystroke after the box is the probe: it posts events if the run goes on, so an empty
    // event list proves that cancelling stopped the macro.
    EXPECT_EQ(run(addMacro(QStringLiteral("Cancelled"), {makeAction("messageBox", options), keystrokes("a")})), 2);
    EXPECT_TRUE(desktop.postedEvents().isEmpty()) << "no later action ran";
    ASSERT_EQ(dialogs.requests().size(), 1);
    const DialogRequest &shown = dialogs.requests().first();
    EXPECT_EQ(shown.title, "Check");
    EXPECT_EQ(shown.text, "Ready?");
    EXPECT_EQ(shown.checkBoxes, QStringList{"Don't show this message again"});
    ASSERT_EQ(shown.buttonList.size(), 2);
    EXPECT_EQ(shown.buttonList.at(1).text, "Cancel Macro");

    // Ticks the check box along with OK. The box appears at all because the first run was
    // cancelled without the tick, so nothing had been remembered.
    dialogs.answerNextButton(QStringLiteral("OK"), {true});
    EXPECT_EQ(run(addMacro(QStringLiteral("Silenced"), {makeAction("messageBox", options), keystrokes("a")})), 1);
    EXPECT_FALSE(desktop.postedEvents().isEmpty());
    // No answer is queued for this run, and none is needed: the choice goes with the uuid and not
    // with the macro, so a macro of another name skips the box too and still succeeds.
    EXPECT_EQ(run(addMacro(QStringLiteral("Again"), {makeAction("messageBox", options)})), 1);
    EXPECT_EQ(dialogs.requests().size(), 2) << "a silenced message is not shown again";

    // An identifier of another form names no remembered choice: none is offered.
    QVariantMap foreign = options;
    foreign.insert("uuid", "box-1");
    dialogs.answerNextButton(QStringLiteral("OK"));
    EXPECT_EQ(run(addMacro(QStringLiteral("Foreign"), {makeAction("messageBox", foreign)})), 1);
    ASSERT_EQ(dialogs.requests().size(), 3);
    // The option for the check box is still set in these options, so its absence is due to the
    // identifier alone.
    EXPECT_TRUE(dialogs.requests().last().checkBoxes.isEmpty());
}
