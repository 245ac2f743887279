/*
 * Runs mouse macros (click, drag, scroll, move) through the execution fixture against a simulated
 * desktop and compares the events it recorded, in order, with the sequence each macro should
 * produce. A test builds actions from option maps, runs them as one macro, checks the returned
 * status (1 where the run is expected to succeed, 3 where it is expected to fail) and then reads
 * the posted events. Where an action targets an element, a ScriptedFinder alive during the run
 * supplies the look-up results and records how it was asked. The event list and the macro timings
 * are shared state: the list has to be cleared before a run whose events are counted, and pointer
 * restoration is judged against the starting position 5, 5.
 */
#include "executionfixture.h"
#include "scriptedfinder.h"
#include "checkedlists.h"

#include "platform.h"
#include "simulateddesktop.h"
#include "uielementcollection.h"

#include <QThread>

#include <mutex>

namespace {

// The part of a posted event that the sequence checks compare. Timestamps and wheel amounts are
// left out, so those are checked on the events themselves.
struct Row
{
    int type;
    QPointF at;
    // The position in a run of clicks: 1 for the first press and its release, 2 for the second.
    // Pointer moves carry 0, and every event between a drag's press and release carries 1.
    int clicks;
    quint64 flags;

    // QPointF's own == compares approximately, so tiny rounding differences in a location don't
    // fail a test.
    friend bool operator==(const Row &a, const Row &b)
    {
        return a.type == b.type && a.at == b.at && a.clicks == b.clicks && a.flags == b.flags;
    }
    // Lets GoogleTest print readable rows when two vectors differ. The flags are written in hex,
    // and std::dec afterwards puts the stream back, or the numbers of the following rows would
    // come out in hex too.
    friend std::ostream &operator<<(std::ostream &os, const Row &r)
    {
        return os << "{" << r.type << " at " << r.at.x() << "," << r.at.y() << " clicks " << r.clicks << " flags 0x"
                  << std::hex << r.flags << std::dec << "}";
    }
};

constexpr int move = kCGEventMouseMoved, down = kCGEventLeftMouseDown, up = kCGEventLeftMouseUp;
constexpr int drag = kCGEventLeftMouseDragged;

class MouseActionTest : public ExecutionTest
{
protected:
    // Converts the recorded events in the order they were posted, so comparing the result with an
    // expected vector checks count, order and content at once.
    std::vector<Row> rows() const
    {
        std::vector<Row> out;
        for (const PostedEvent &e : desktop.postedEvents())
            out.push_back({e.type, e.location, e.clickCount, e.flags});
        return out;
    }

    // Every event but the last is followed by the pause after mouse events.
    void expectPausesAfterEachEventBut(int unpausedFromEnd)
    {
        const QList<PostedEvent> events = desktop.postedEvents();
        // Measures the gap between neighbouring events, so five events give four gaps. The last
        // event has no successor to measure to, which is why 0 and 1 both cover every gap; 2 is
        // the first value that leaves one out, the gap before the last event.
        for (int i = 1; i < events.size() - unpausedFromEnd + 1 && i < events.size(); ++i)
            EXPECT_GE(events.at(i).timestamp - events.at(i - 1).timestamp, 11.9) << "after event " << i - 1;
    }

    int runActions(const QList<NWAction *> &actions)
    {
        // Cleared first so that the rows read afterwards belong to this run alone, which lets a
        // test call this several times.
        desktop.clearPostedEvents();
        return run(addMacro(QStringLiteral("Mouse"), actions), true);
    }

    // Gives the action an element target and hands the same action back, so that it can wrap
    // makeAction inside a list. The collection is default-constructed; the outcome of the look-up
    // comes from the ScriptedFinder. A drag keeps its start element under a different option,
    // hence the parameter.
    static NWAction *elementTarget(NWAction *action, const char *option = "targetUIElement")
    {
        action->options()->setOption(QLatin1String(option), new UIElementCollection);
        return action;
    }
};

} // namespace

TEST_F(MouseActionTest, ClicksPostMovePressesAndReleasesThenRestoreThePointer)
{
    struct Case
    {
        const char *name;
        QVariantMap options;
        int downType;
        int upType;
        // One more than clickType: 0 or no option gives one press, 2 gives three, and -1 gives
        // none.
        int presses;
        quint64 flags;
    };
    const QVariantMap at = {{"targetType", 1}, {"targetPositionX", 300}, {"targetPositionY", 400}};
    // Copies the common target and lays the extra options over it; insert replaces a key that is
    // already there, so an extra value wins.
    auto with = [&at](const QVariantMap &extra) {
        QVariantMap options = at;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            options.insert(it.key(), it.value());
        return options;
    };
    const Case cases[] = {
        {"single", at, down, up, 1, 0},
        {"double", with({{"clickType", 1}}), down, up, 2, 0},
        {"triple, right button", with({{"clickType", 2}, {"mouseButton", 1}}), kCGEventRightMouseDown,
         kCGEventRightMouseUp, 3, 0},
        {"all modifiers", with({{"modifiersSuper", true}, {"modifiersAlt", true}, {"modifiersShift", true},
                                {"modifiersControl", true}}),
         down, up, 1, kCGEventFlagMaskCommand | kCGEventFlagMaskAlternate | kCGEventFlagMaskShift
                          | kCGEventFlagMaskControl},
        {"negative click type", with({{"clickType", -1}}), down, up, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runActions({makeAction("click", c.options)}), 1);
        // The sequence is a move to the target, a down and up pair for each press, and a move
        // back. A triple click therefore gives 1 + 6 + 1 = 8 rows, and the negative click type
        // just the two moves. Modifier flags belong on the button events only, not on the moves.
        std::vector<Row> expected{{move, {300, 400}, 0, 0}};
        for (int n = 1; n <= c.presses; ++n) {
            expected.push_back({c.downType, {300, 400}, n, c.flags});
            expected.push_back({c.upType, {300, 400}, n, c.flags});
        }
        expected.push_back({move, {5, 5}, 0, 0});
        EXPECT_EQ(rows(), expected);
        expectPausesAfterEachEventBut(0);
    }
}

TEST_F(MouseActionTest, DragsPassEightStepsAndTheEnd)
{
    struct Case
    {
        const char *name;
        QVariantMap options;
        QPoint start;
        // The positions of the drag events between press and release: eight at one to eight tenths
        // of the way, then the end itself. From 10 to 110 that is 20, 30 and so on to 90, then
        // 110; there is no event at nine tenths.
        QList<QPoint> drags;
    };
    const Case cases[] = {
        {"offset from a start element", {{"targetType", 4}, {"deltaX", 100}, {"deltaY", 0}}, {10, 10},
         {{20, 10}, {30, 10}, {40, 10}, {50, 10}, {60, 10}, {70, 10}, {80, 10}, {90, 10}, {110, 10}}},
        {"same start and end", {{"targetType", 3}, {"targetStartPositionX", 7}, {"targetStartPositionY", 8},
                                {"targetEndPositionX", 7}, {"targetEndPositionY", 8}}, {7, 8},
         {{7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}}},
        {"steps truncate towards zero", {{"targetType", 3}, {"targetEndPositionX", -15}, {"targetEndPositionY", 7}},
         {0, 0},
         {{-1, 0}, {-3, 1}, {-4, 2}, {-6, 2}, {-7, 3}, {-9, 4}, {-10, 4}, {-12, 5}, {-15, 7}}},
    };
    // A screen left of the main one, where steps have negative coordinates.
    desktop.setScreenLayout({QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)});
    ScriptedFinder finder;
    // Used only by the case that starts from an element. The two cases with targetType 3 take
    // their start from the coordinates, even though the loop below gives every action an element.
    // In the truncation case the start coordinates are omitted and count as 0, 0. Its first step
    // is -1.5, 0.7, which becomes -1, 0; rounding down would give -2.
    finder.points = {QPoint(10, 10)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runActions({elementTarget(makeAction("clickAndDrag", c.options), "targetStartUIElement")}), 1);
        std::vector<Row> expected{{move, c.start, 0, 0}, {down, c.start, 1, 0}};
        for (const QPoint &p : c.drags)
            expected.push_back({drag, p, 1, 0});
        // The release has to be at the exact end, the same point as the last drag event. With the
        // moves at both ends a drag posts 13 events, even when start and end are equal.
        expected.push_back({up, c.drags.last(), 1, 0});
        expected.push_back({move, {5, 5}, 0, 0});
        EXPECT_EQ(rows(), expected);
        expectPausesAfterEachEventBut(0);
    }
}

TEST_F(MouseActionTest, ScrollPostsOneWheelEventAtTheTarget)
{
    EXPECT_EQ(runActions({makeAction("scroll", {{"targetType", 1}, {"targetPositionX", 50}, {"targetPositionY", 60},
                                                {"scrollX", 0}, {"scrollY", -50}, {"modifiersShift", true}})}),
              1);
    const QList<PostedEvent> events = desktop.postedEvents();
    // Stops the test here on a wrong count, since the at() calls below need all three events: the
    // move there, the wheel event and the move back.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.at(0).type, move);
    const PostedEvent &wheel = events.at(1);
    EXPECT_EQ(wheel.type, kCGEventScrollWheel);
    EXPECT_EQ(wheel.location, QPointF(50, 60));
    // scrollY arrives in the first wheel axis and scrollX in the second, with the sign unchanged.
    EXPECT_EQ(wheel.wheel1, -50);
    EXPECT_EQ(wheel.wheel2, 0);
    EXPECT_EQ(wheel.flags, quint64(kCGEventFlagMaskShift));
    EXPECT_EQ(events.at(2).location, QPointF(5, 5));
}

TEST_F(MouseActionTest, PointerMovedByTheRunReturnsWhereItWasBeforeTheFirstMove)
{
    const QVariantMap first = {{"targetType", 1}, {"targetPositionX", 10}, {"targetPositionY", 20}};
    const QVariantMap second = {{"targetType", 1}, {"targetPositionX", 30}, {"targetPositionY", 40}};

    EXPECT_EQ(runActions({makeAction("moveMouse", first)}), 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{move, {10, 20}, 0, 0}, {move, {5, 5}, 0, 0}})) << "restored at the end";

    // The click finds the pointer at 10, 20 because of the move before it, yet must return it to
    // 5, 5, where it was before the run. Only one move back may follow; a second one at the end of
    // the run would add a row.
    EXPECT_EQ(runActions({makeAction("moveMouse", first), makeAction("click", second)}), 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{move, {10, 20}, 0, 0}, {move, {30, 40}, 0, 0}, {down, {30, 40}, 1, 0},
                                       {up, {30, 40}, 1, 0}, {move, {5, 5}, 0, 0}}))
        << "the click restores the position saved by the move, once";

    // A move whose target fails still leaves the saved position to the end.
    EXPECT_EQ(runActions({makeAction("moveMouse")}), 3);
    EXPECT_EQ(rows(), (std::vector<Row>{{move, {5, 5}, 0, 0}}));
}

TEST_F(MouseActionTest, CoveredElementIsRaisedAndRetriedWithoutPosting)
{
    ScriptedFinder finder;
    finder.codes = {2};
    allowRetries();
    EXPECT_EQ(runActions({elementTarget(makeAction("click"))}), 3);
    EXPECT_TRUE(desktop.postedEvents().isEmpty());
    // The number of tries isn't fixed, so only the first three are compared, and the size is
    // asserted before they are read. The attempt numbers count up from 0.
    ASSERT_GE(finder.raisedAttempts.size(), 3);
    EXPECT_EQ(finder.raisedAttempts.mid(0, 3), (QList<int>{0, 1, 2}));
    // The look-up must have asked for an element that can be clicked, as otherwise a covered one
    // would count as found.
    EXPECT_TRUE(finder.clickableChecks.first());
}

// A window manager holds the pointer still from a press until it has passed
// the click on to the window: moved back before, the pointer would take the
// release away from the element. The pointer goes back once the system has
// taken the buttons posted; held past the wait, the action fails without
// another try and leaves the pointer where it posted them, where the click
// still lands once let through.
TEST_F(MouseActionTest, ThePointerGoesBackOnlyOnceTheSystemHasTakenTheButtons)
{
    const QVariantMap at = {{"targetType", 1}, {"targetPositionX", 300}, {"targetPositionY", 400}};
    QVariantMap scrollAt = at;
    scrollAt.insert(QStringLiteral("scrollY"), -50);
    const struct
    {
        const char *kind;
        QVariantMap options;
        // The type of the last event posted before the action starts to wait: the release for a
        // click or drag, the wheel event for a scroll. Seeing it tells the test that the action
        // has posted everything except the move back.
        int last;
        const char *reason;
    } cases[] = {
        {"click", at, up, "Another program holds the pointer and has not let the click through."},
        {"clickAndDrag",
         {{"targetType", 3}, {"targetStartPositionX", 10}, {"targetStartPositionY", 20}, {"targetEndPositionX", 30},
          {"targetEndPositionY", 40}},
         up, "Another program holds the pointer and has not let the drag through."},
        {"scroll", scrollAt, kCGEventScrollWheel,
         "Another program holds the pointer and has not let the scroll through."},
    };
    MacroTimings timings = macroTimings();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Let through while the action waits.
        timings.mouseButtonsTakenWait = 60000;
        setMacroTimings(timings);
        // Set again for each case, because the second half of the previous one leaves the pointer
        // at its target.
        desktop.setPointerLocation(QPointF(5, 5));
        desktop.holdPointer(true);
        desktop.clearPostedEvents();
        // Started without waiting for the end, since the test has to let the pointer go while the
        // macro is still running; finish() below collects the status.
        const int id = start(addMacro(QStringLiteral("Held"), {makeAction(c.kind, c.options)}), true);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QList<PostedEvent> events = desktop.postedEvents();
            return !events.isEmpty() && events.constLast().type == c.last;
        }, 10000));
        // Taken before the pointer is let go, so a correct move back can't be stamped earlier than
        // this, while one posted during the hold would be.
        const double letGo = milliseconds();
        desktop.holdPointer(false);
        EXPECT_EQ(finish(id), 1);
        EXPECT_EQ(lastOf(desktop.postedEvents()).type, move);
        EXPECT_EQ(lastOf(desktop.postedEvents()).location, QPointF(5, 5));
        EXPECT_GE(lastOf(desktop.postedEvents()).timestamp, letGo) << "moved back while held";

        // Held past the wait.
        timings.mouseButtonsTakenWait = 50;
        setMacroTimings(timings);
        desktop.holdPointer(true);
        desktop.clearPostedEvents();
        const Outcome outcome = runTelling(addMacro(QStringLiteral("Held on"), {makeAction(c.kind, c.options)}));
        // Released before the checks, so a failed assertion doesn't leave the desktop held.
        desktop.holdPointer(false);
        EXPECT_EQ(outcome.status, 3);
        // A single reported failure shows that the action was not retried: a second try would post
        // the buttons again while the first ones are still waiting to be let through.
        ASSERT_EQ(outcome.failures.size(), 1) << "tried again";
        EXPECT_TRUE(outcome.failures.last().endsWith(QLatin1String(c.reason))) << qPrintable(outcome.failures.last());
        EXPECT_EQ(lastOf(desktop.postedEvents()).type, c.last) << "the pointer was moved on";
    }
}

// A target element is checked once more with the pointer over it, right
// before the press: greyed out or covered since its look-up, it is not
// pressed, the pointer goes back and the failure is the look-up's own
// (retried, a covered one brought forward first).
TEST_F(MouseActionTest, AnElementThatChangedOnceThePointerIsThereIsNotPressed)
{
    const struct
    {
        const char *name;
        const char *kind;
        const char *option;
        QVariantMap options;
        int code;
        const char *reason;
    } cases[] = {
        {"click, greyed out", "click", "targetUIElement", {}, UIElementFoundButDisabled,
         "The UI element is disabled."},
        {"click, covered", "click", "targetUIElement", {}, UIElementFoundButNotClickable,
         "The UI element was found but is not clickable."},
        {"scroll, taken by another program's menu", "scroll", "targetUIElement", {{"scrollY", -50}},
         UIElementFoundButPointerHeldElsewhere,
         "The UI element was found but a menu or pop-up of another application is open and takes the click."},
        {"drag, greyed out", "clickAndDrag", "targetStartUIElement", {{"targetType", 4}, {"deltaX", 100}},
         UIElementFoundButDisabled, "The start UI element is disabled."},
    };
    MacroTimings timings = macroTimings();
    // Leaves no time for retries, so each case makes one attempt and the exact lists of press
    // checks and raises below hold.
    timings.failureTimeout = 0;
    setMacroTimings(timings);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFinder finder;
        finder.points = {QPoint(10, 10)};
        // The look-up itself succeeds and yields the point; this code is the answer to the second
        // check, made with the pointer already there.
        finder.pressCodes = {c.code};
        // Stays -1 if the check never happens. The expected 1 means that the move to the element,
        // and nothing else, had been posted by then.
        int postedBeforeCheck = -1;
        finder.beforePressCheck = [&] { postedBeforeCheck = desktop.postedEvents().size(); };
        desktop.clearPostedEvents();
        const Outcome outcome
            = runTelling(addMacro(QStringLiteral("Press"), {elementTarget(makeAction(c.kind, c.options), c.option)}));
        EXPECT_EQ(outcome.status, 3);
        EXPECT_TRUE(outcome.failures.join('\n').endsWith(QLatin1String(c.reason))) << qPrintable(outcome.failures.join('\n'));
        EXPECT_EQ(finder.pressChecks, QList<QPoint>{QPoint(10, 10)});
        EXPECT_EQ(postedBeforeCheck, 1) << "checked before the pointer was there";
        EXPECT_EQ(rows(), (std::vector<Row>{{move, {10, 10}, 0, 0}, {move, {5, 5}, 0, 0}}));
        // Only a covered element is brought forward, once, as attempt 0. Raising can't help one
        // that is disabled or blocked by another application's menu.
        EXPECT_EQ(finder.raisedAttempts, c.code == UIElementFoundButNotClickable ? QList<int>{0} : QList<int>());
    }
}

// The press follows the check's last read at once: the main thread posts
// it in the same turn as the check, where nothing that the program does
// afterwards, nor the action thread's own way back, can come between.
TEST_F(MouseActionTest, ThePressFollowsTheLastCheckAtOnce)
{
    // Tells of each event posted whether the main thread posted it.
    class PostingThreadDesktop : public SimulatedDesktop
    {
    public:
        void postEvent(const PostedEvent &event) override
        {
            {
                // Events arrive from the main thread and from the action thread, so the list needs
                // a lock. The inner scope releases it before the base class records the event.
                std::lock_guard<std::mutex> lock(mutex);
                byMainThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
            }
            SimulatedDesktop::postEvent(event);
        }
        std::mutex mutex;
        QList<bool> byMainThread;
    };
    const struct
    {
        const char *kind;
        const char *option;
        QVariantMap options;
        int pressType;
    } cases[] = {
        {"click", "targetUIElement", {{"clickType", 1}}, down},
        {"scroll", "targetUIElement", {{"scrollY", -50}}, kCGEventScrollWheel},
        {"clickAndDrag", "targetStartUIElement", {{"targetType", 4}, {"deltaX", 100}}, down},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        PostingThreadDesktop noting;
        // This desktop is separate from the fixture's, so it needs its own starting position.
        noting.setPointerLocation(QPointF(5, 5));
        setPlatformBackend(&noting);
        ScriptedFinder finder;
        finder.points = {QPoint(10, 10)};
        const int status = run(addMacro(QStringLiteral("Press"), {elementTarget(makeAction(c.kind, c.options), c.option)}), true);
        // Put back before any check: noting is destroyed at the end of each pass, and an ASSERT
        // that returns early would otherwise leave the backend pointing at it.
        setPlatformBackend(&desktop);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(finder.pressChecks, QList<QPoint>{QPoint(10, 10)});
        const QList<PostedEvent> events = noting.postedEvents();
        ASSERT_GE(events.size(), 3);
        EXPECT_EQ(events.at(1).type, c.pressType);
        std::lock_guard<std::mutex> lock(noting.mutex);
        QList<bool> expected;
        for (int i = 0; i < events.size(); ++i)
            expected << (i == 1);
        EXPECT_EQ(noting.byMainThread, expected) << "the press was not posted right after the check";
    }
}

// The pointer stops at the screens' edges: pressed at a position that no
// screen shows (beside them, or below the smaller of two), a button would
// go to whatever is at the edge. A click, drag or scroll there fails naming
// the point, retried, and posts nothing; the last pixel of a screen is
// pressed, and a move goes as far as the pointer goes.
TEST_F(MouseActionTest, APressAtAPositionThatNoScreenShowsFailsNamingThePoint)
{
    // The second screen covers x 1920 to 3199 and y 0 to 1023. So 2500, 1050 lies below it
    // although the main screen reaches down to 1079, 3200 is the first column past the right edge,
    // and 3199, 1023 is the last pixel that can be pressed.
    desktop.setScreenLayout({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    const auto at = [](int x, int y) {
        return QVariantMap{{"targetType", 1}, {"targetPositionX", x}, {"targetPositionY", y}};
    };
    const struct
    {
        const char *name;
        const char *kind;
        QVariantMap options;
        const char *reason;   // nullptr: done
    } cases[] = {
        {"click beside the screens", "click", at(-1, 500), "The point -1, 500 is not on any screen."},
        {"click below the smaller screen", "click", at(2500, 1050), "The point 2500, 1050 is not on any screen."},
        {"scroll below the screens", "scroll", at(100, 1080), "The point 100, 1080 is not on any screen."},
        {"drag ending beside the screens", "clickAndDrag",
         {{"targetType", 3}, {"targetStartPositionX", 100}, {"targetStartPositionY", 100},
          {"targetEndPositionX", 3200}, {"targetEndPositionY", 100}},
         "The point 3200, 100 is not on any screen."},
        {"click on the last pixel", "click", at(3199, 1023), nullptr},
        {"move beside the screens", "moveMouse", at(-50, -50), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.clearPostedEvents();
        NWMacroAction *macro = addMacro(QStringLiteral("Off"), {makeAction(c.kind, c.options)});
        if (c.reason) {
            EXPECT_TRUE(failsRetriedWith(macro, QLatin1String(c.reason)));
            // This holds for the drag too, whose start is on a screen: the end is checked before
            // the pointer moves or the button goes down, so no drag is left half done.
            EXPECT_TRUE(desktop.postedEvents().isEmpty()) << desktop.postedEvents().size() << " events posted";
        } else {
            EXPECT_EQ(run(macro, true), 1);
            EXPECT_FALSE(desktop.postedEvents().isEmpty());
        }
    }
}
