// What a Click and a Send Command on a GTK 3 button cost inside a macro, on a
// private X server with a window manager: COST_N actions in one macro
// (10 by default), run COST_ROUNDS times (5); each round prints its time per
// action, and the line "COST ..." the median of the rounds and the requests
// sent to the program over AT-SPI per action, which no load changes. Every
// action must reach the button. The main thread waits for each run in its
// event loop, as the program's does, so that the look-ups and checks that a
// run hands to it start at once. Run by hand on an idle machine, once
// against each build to compare, e.g.
//   build-tests/bench/platform/bench_platform_clickcost --gtest_filter='*Click'

#include "atspitestsupport.h"
#include "gtkfixtureprocess.h"
#include "x11executiontest.h"
#include "x11testsupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int setting(const char *name, int byDefault)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : byDefault;
}

class GtkActionCost : public WithSuiteSession<X11ExecutionTest>
{
protected:
    // The run's end status, waited for in an event loop as the program's
    // main thread waits: what the run hands to the main thread (look-ups,
    // the check before the press) is served at once, where a polling wait
    // served it only at its next turn, up to 10 ms later.
    int finishServing(int executionId, int timeoutMs)
    {
        QEventLoop loop;
        const QMetaObject::Connection ended = QObject::connect(
            manager(), &MenuActionManager::macroActionFinished, &loop, [&](int id, int) {
                if (id == executionId)
                    loop.quit();
            });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (endOf(executionId) < 0)
            loop.exec();
        QObject::disconnect(ended);
        return endOf(executionId);
    }

    void measure(const QString &kind, const QVariantMap &options, const char *name)
    {
        GtkFixtureProcess fixture;
        QString error;
        ASSERT_TRUE(fixture.start(QStringLiteral("gtk3window.py"), {}, QStringLiteral("5"), &error))
            << qPrintable(error);
        ASSERT_TRUE(fixture.moveTo(QPoint(640, 360)));
        const int count = setting("COST_N", 10);
        QList<NWAction *> actions;
        for (int i = 0; i < count; ++i) {
            NWAction *action = makeAction(kind, options);
            action->options()->setOption(QStringLiteral("targetUIElement"),
                                         recordedAt(fixture.geometry(QStringLiteral("5"))));
            actions << action;
        }
        NWMacroAction *macro = addMacro(QString::fromLatin1(name), actions);
        // One round unmeasured: the first look-ups fill the caches.
        ASSERT_EQ(finishServing(start(macro, true), 120000), 1);
        std::vector<double> perAction, requests;
        for (int round = 0; round < setting("COST_ROUNDS", 5); ++round) {
            fixture.clearLines();
            const int requestsBefore = x11.accessibilityRequests();
            QElapsedTimer timer;
            timer.start();
            const int status = finishServing(start(macro, true), 120000);
            const double ms = double(timer.nsecsElapsed()) / 1e6 / count;
            requests.push_back(double(x11.accessibilityRequests() - requestsBefore) / count);
            ASSERT_TRUE(fixture.command(QStringLiteral("ping")));
            const int pressed = int(fixture.lines().filter(QRegularExpression(QStringLiteral("^pressed 5$"))).size());
            std::fprintf(stderr, "%s round %d: %.1f ms per action, status %d, %d of %d pressed\n", name, round, ms,
                         status, pressed, count);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(pressed, count);
            perAction.push_back(ms);
        }
        std::sort(perAction.begin(), perAction.end());
        std::sort(requests.begin(), requests.end());
        std::fprintf(stderr,
                     "COST %s: median %.1f ms per action (%.1f to %.1f) over %zu rounds of %d, %.1f AT-SPI requests "
                     "per action\n",
                     name, perAction[perAction.size() / 2], perAction.front(), perAction.back(), perAction.size(),
                     count, requests[requests.size() / 2]);
    }
};

TEST_F(GtkActionCost, Gtk3Click)
{
    measure(QStringLiteral("click"), {}, "gtk3 click");
}

TEST_F(GtkActionCost, Gtk3Command)
{
    measure(QStringLiteral("UIElementAction"), {{"actionName", "AXPress"}}, "gtk3 command");
}

} // namespace
