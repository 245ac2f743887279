// Clicks run many times against the real toolkit fixtures on a private X
// server with a window manager, counting those that end as done while the
// fixture never saw its key pressed (lost), those that pressed another key,
// and those that failed. Run by hand, on a machine made busy beside it
// (scripts/click-stress.sh): STRESS_N rounds per case (50 by default); the
// cases are GoogleTest's, chosen with --gtest_filter.

#include "accessibility.h"
#include "atspitestsupport.h"
#include "gtkfixtureprocess.h"
#include "logcapture.h"
#include "x11executiontest.h"
#include "x11testsupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Read from the environment at each call, so the loops and the printed tally follow the same
// setting. A value that is set but is not a number converts to 0, and then the loops run no round.
int rounds()
{
    return qEnvironmentVariableIsSet("STRESS_N") ? qEnvironmentVariableIntValue("STRESS_N") : 50;
}

// Starts from the timings in force and replaces three of them, so the rest keep their values. The
// two limits of 15000 lie well under the 120000 that the tests give to finish, which leaves an
// action room to time out and end its run before the wait for that run gives up.
void generousTimings()
{
    MacroTimings timings = macroTimings();
    timings.retryInterval = 100;
    timings.failureTimeout = 15000;
    timings.uiElementTaskTimeout = 15000;
    setMacroTimings(timings);
}

// Each round adds to either done or failed. Lost and wrong are parts of done, and pressesUnseen is
// a part of those two together. With 50 rounds, of which 2 failed and 1 was lost, the line reads
// 48 done, 1 lost, 2 failed.
struct Tally
{
    int done = 0, lost = 0, wrong = 0, failed = 0, pressesUnseen = 0;

    void print(const QString &name) const
    {
        std::fprintf(stderr, "STRESS %s: %d rounds, %d done, %d lost, %d wrong key, %d failed, %d presses unseen\n",
                     qPrintable(name), rounds(), done, lost, wrong, failed, pressesUnseen);
    }
};

// Row and ScrollingRow share the set-up of a filled list scrolled to 56. Row puts the list back
// there before each round, while ScrollingRow sets it moving and lets the click chase it.
enum class Mode { Click, CommandThenClick, Minimized, Row, ScrollingRow, Popover };

class GtkClickStress : public WithSuiteSession<X11ExecutionTest>
{
protected:
    // The timings go in after the base set-up, so they are the last ones set before a test body
    // starts.
    void SetUp() override
    {
        X11ExecutionTest::SetUp();
        generousTimings();
    }

    // Builds one macro, runs it in each round and judges the round by the lines that the fixture
    // printed meanwhile. The target is recorded once, before the first round, so a round has to
    // find the key again from that one record. A failed ASSERT leaves only this helper, which is
    // enough because the test bodies do nothing after calling it.
    void stress(const char *script, const QString &key, Mode mode, const char *name)
    {
        GtkFixtureProcess fixture;
        QString error;
        ASSERT_TRUE(fixture.start(QString::fromLatin1(script), {}, QStringLiteral("5"), &error)) << qPrintable(error);
        ASSERT_TRUE(fixture.moveTo(QPoint(640, 360)));
        // GTK 3 reports where the pointer's presses reached its window.
        const bool watched = QByteArray(script).startsWith("gtk3") && fixture.command(QStringLiteral("watch"));
        const bool rows = mode == Mode::Row || mode == Mode::ScrollingRow;
        if (rows) {
            ASSERT_TRUE(fixture.command(QStringLiteral("history")));
            ASSERT_TRUE(fixture.command(QStringLiteral("scroll 56")));
        }
        // Opened before the target is recorded below, since the key inside the popover is recorded
        // at the geometry that the fixture reports for it.
        if (mode == Mode::Popover) {
            ASSERT_TRUE(fixture.command(QStringLiteral("popover Display")));
        }
        NWAction *click = makeAction(QStringLiteral("click"));
        // A row is found by role and title in the program's accessibility tree and recorded at the
        // centre of its frame. The other keys are recorded at the place that the fixture itself
        // gives for them.
        if (rows) {
            const UIElementRef application = UIElementRef::adopt(axCreateApplication(fixture.pid()));
            const UIElementRef row = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXButton"), key));
            ASSERT_FALSE(row.isNull());
            click->options()->setOption(QStringLiteral("targetUIElement"), recordedFrom(row, frameOf(row).center()));
        } else {
            click->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(fixture.geometry(key)));
        }
        QList<NWAction *> actions;
        // The command and the click go to the same key, so a good round shows two presses of it;
        // the other modes expect one.
        if (mode == Mode::CommandThenClick) {
            NWAction *press = makeAction(QStringLiteral("UIElementAction"), {{"actionName", "AXPress"}});
            press->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(fixture.geometry(key)));
            actions << press << pause(200);
        }
        actions << click;
        NWMacroAction *macro = addMacro(QStringLiteral("Stress"), actions);
        const int expected = mode == Mode::CommandThenClick ? 2 : 1;
        const QString wanted = QStringLiteral("pressed ") + key;
        Tally tally;
        for (int round = 0; round < rounds(); ++round) {
            if (mode == Mode::Minimized)
                fixture.command(QStringLiteral("minimize"));
            if (mode == Mode::Row)
                fixture.command(QStringLiteral("scroll 56"));
            // Round 0 uses the popover opened during set-up. Later rounds close it and open it
            // again, so that each click starts from a newly opened one.
            if (mode == Mode::Popover && round > 0) {
                fixture.command(QStringLiteral("popdown"));
                fixture.command(QStringLiteral("popover Display"));
            }
            // The list keeps scrolling, on the fixture's own clock, while the
            // click looks its row up, until it is back at its top.
            if (mode == Mode::ScrollingRow)
                fixture.command(QStringLiteral("drift"));
            // Cleared after the preparing commands and before the start, so that presses of an
            // earlier round cannot be counted for this one.
            fixture.clearLines();
            LogCapture log;
            QElapsedTimer timer;
            timer.start();
            const int run = start(macro, true);
            if (mode == Mode::ScrollingRow) {
                // Waits for the end of the run or for the first logged failure, whichever comes
                // first. After that the list is told to stop, so a run that is still trying no
                // longer has a moving target.
                waitUntil([&] { return endOf(run) >= 0 || !log.messages().filter("Action failed").isEmpty(); },
                          120000);
                fixture.command(QStringLiteral("still"));
            }
            const int status = finish(run, 120000);
            const qint64 took = timer.elapsed();
            // A run that ended badly is only counted and reported. Its presses are not looked at,
            // so it can never count as lost or wrong as well.
            if (status != 1) {
                ++tally.failed;
                std::fprintf(stderr, "round %d: status %d after %lld ms\n", round, status, took);
                continue;
            }
            ++tally.done;
            const auto pressedLines = [&] {
                return fixture.lines().filter(QRegularExpression(QStringLiteral("^pressed ")));
            };
            // The run can end before the fixture's output has arrived, hence the wait of up to ten
            // seconds. Running out of time is no error here: the lines read below decide the
            // round.
            waitUntil([&] { return pressedLines().size() >= expected; }, 10000);
            fixture.command(QStringLiteral("ping"));
            const QStringList pressed = pressedLines();
            // A row pressed while its list scrolled was pressed by chance.
            const int stopped = int(fixture.lines().indexOf(QStringLiteral("stopped")));
            // The index is -1 without a "stopped" line and 0 when nothing came before it; neither
            // counts as scrolling. With the lines "pressed Result2", "stopped" the index is 1, the
            // part before it holds a press, and the round is not accepted.
            const bool whileScrolling
                = stopped > 0
                  && !fixture.lines().mid(0, stopped).filter(QRegularExpression(QStringLiteral("^pressed "))).isEmpty();
            // Enough presses of the wanted key settle the round as good; other keys are looked at
            // only when this test fails.
            if (pressed.count(wanted) >= expected && !whileScrolling)
                continue;
            const bool sawPress = !fixture.lines().filter(QRegularExpression(QStringLiteral("^pointer press 1 "))).isEmpty();
            // Wrong means that some press named another key. When two presses of 5 are expected, a
            // single "pressed 5" gives 1 > 1, which is false, so the round is lost; "pressed 5"
            // and "pressed 6" give 2 > 1, so it is wrong.
            const bool wrong = pressed.size() > pressed.count(wanted) || whileScrolling;
            if (wrong)
                ++tally.wrong;
            else
                ++tally.lost;
            // Tells a pointer press that never showed up at the window from one that arrived but
            // did not press the key. Counted only where the fixture was able to watch for presses.
            if (watched && !sawPress)
                ++tally.pressesUnseen;
            std::fprintf(stderr, "round %d: %s after %lld ms; lines:\n%s\n", round,
                         wrong ? "WRONG KEY" : "LOST", took,
                         qPrintable(fixture.lines().join('\n')));
        }
        tally.print(QString::fromLatin1(name));
        // Failed runs do not fail the test. It is about runs that report success without the
        // expected press.
        EXPECT_EQ(tally.lost + tally.wrong, 0);
    }
};

TEST_F(GtkClickStress, Gtk3Click) { stress("gtk3window.py", QStringLiteral("5"), Mode::Click, "gtk3 click"); }
TEST_F(GtkClickStress, Gtk4Click) { stress("gtk4window.py", QStringLiteral("5"), Mode::Click, "gtk4 click"); }
TEST_F(GtkClickStress, Gtk3CommandThenClick)
{
    stress("gtk3window.py", QStringLiteral("5"), Mode::CommandThenClick, "gtk3 command then click");
}
TEST_F(GtkClickStress, Gtk4CommandThenClick)
{
    stress("gtk4window.py", QStringLiteral("5"), Mode::CommandThenClick, "gtk4 command then click");
}
TEST_F(GtkClickStress, Gtk3Minimized) { stress("gtk3window.py", QStringLiteral("5"), Mode::Minimized, "gtk3 minimised"); }
TEST_F(GtkClickStress, Gtk4Minimized) { stress("gtk4window.py", QStringLiteral("5"), Mode::Minimized, "gtk4 minimised"); }
TEST_F(GtkClickStress, Gtk3Row) { stress("gtk3window.py", QStringLiteral("Result2"), Mode::Row, "gtk3 row"); }
TEST_F(GtkClickStress, Gtk4Row) { stress("gtk4window.py", QStringLiteral("Result2"), Mode::Row, "gtk4 row"); }
TEST_F(GtkClickStress, Gtk3ScrollingRow)
{
    stress("gtk3window.py", QStringLiteral("Result2"), Mode::ScrollingRow, "gtk3 scrolling row");
}
TEST_F(GtkClickStress, Gtk4ScrollingRow)
{
    stress("gtk4window.py", QStringLiteral("Result2"), Mode::ScrollingRow, "gtk4 scrolling row");
}
TEST_F(GtkClickStress, Gtk3Popover) { stress("gtk3window.py", QStringLiteral("Paste"), Mode::Popover, "gtk3 popover"); }
TEST_F(GtkClickStress, Gtk4Popover) { stress("gtk4window.py", QStringLiteral("Paste"), Mode::Popover, "gtk4 popover"); }

class QtClickStress : public WithFixtureSession<X11ExecutionTest>
{
};

// The Qt fixture's button, clicked and then the field typed into.
TEST_F(QtClickStress, QtClick)
{
    // This class has no SetUp of its own, so the timings are set in the test body, before the
    // first start.
    generousTimings();
    // A reference to the session's fixture, which this test neither starts nor ends; its old lines
    // have to be cleared before each round.
    AccessibleFixtureProcess &fixture = session->fixture;
    NWAction *clickGreet = makeAction(QStringLiteral("click"));
    clickGreet->options()->setOption(QStringLiteral("targetUIElement"),
                                     recordedAt(fixture.geometry(QStringLiteral("Greet"))));
    NWMacroAction *macro = addMacro(QStringLiteral("Greet"), {clickGreet});
    Tally tally;
    for (int round = 0; round < rounds(); ++round) {
        fixture.clearLines();
        const int status = finish(start(macro, true), 120000);
        if (status != 1) {
            ++tally.failed;
            continue;
        }
        ++tally.done;
        // Waited for after the run has ended, because the line may come later than the run's
        // status. Only this one line is looked for, so there is no count of wrong keys here.
        if (!fixture.waitForLine(QStringLiteral("clicked Greet"), 10000)) {
            ++tally.lost;
            std::fprintf(stderr, "round %d: LOST\n", round);
        }
    }
    tally.print(QStringLiteral("qt click"));
    EXPECT_EQ(tally.lost, 0);
}

} // namespace
