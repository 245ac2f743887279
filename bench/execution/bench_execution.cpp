// The run loop's cost per action against posting the same event directly,
// and building the queue of a large nested macro.

#include "macrotimings.h"
#include "menuactionmanager.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwproject.h"
#include "platform.h"
#include "simulateddesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Makes an action with a single option set. The pointer goes to the caller, which here hands it on
// to Library::add.
NWAction *action(const QString &kind, const QString &option, const QVariant &value)
{
    return new NWAction(kind, option, value, 0);
}

// A project in a temporary folder with an action library for the test macros. The members depend
// on their order: the project's path comes from the folder, and the root is made with the project.
struct Library
{
    QTemporaryDir folder;
    QSharedPointer<NWProject> project = QSharedPointer<NWProject>::create(folder.filePath("b.qnproj"));
    NWActionDirectory *root = new NWActionDirectory(QStringLiteral("@project"), project.data());

    Library() { project->setProperty("actionLibrary", QVariant::fromValue(root)); }

    // Puts a macro under the root, where other macros name it by path, as in {"@project", "Leaf"}.
    // The returned pointer is for running it or queueing it directly.
    NWMacroAction *add(const QString &name, const QList<NWAction *> &actions)
    {
        auto *macro = new NWMacroAction(name);
        macro->setActions(NWActionList(actions));
        root->addAction(macro);
        return macro;
    }
};

// Sets up the simulated desktop on the first call and returns the same one afterwards. It
// processes events, so the first call must come after main has made the application. The backend
// is installed before the key codes are initialized. It is never deleted, so it stays valid as the
// backend until the process ends.
SimulatedDesktop &desktop()
{
    static SimulatedDesktop *simulated = [] {
        auto *d = new SimulatedDesktop;
        setPlatformBackend(d);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        return d;
    }();
    return *simulated;
}

// Set by RatioReporter and read at the end of main; 0 means that the benchmark gave no figure.
double directPostMicroseconds = 0;
double runLoopMicroseconds = 0;

} // namespace

// One key press through postKeyboardEvent: the floor of any keystroke action.
static void BM_PostKeystrokeDirectly(benchmark::State &state)
{
    desktop().clearPostedEvents();
    int posted = 0;
    for (auto _ : state) {
        postKeyboardEvent(0, Qt::NoModifier);
        // The desktop's posted events are cleared every 4096 posts to keep them from piling up
        // over a long run. The timer is paused meanwhile, and doing this rarely keeps the cost of
        // pausing low.
        if (++posted % 4096 == 0) {
            state.PauseTiming();
            desktop().clearPostedEvents();
            state.ResumeTiming();
        }
    }
    // Yields the items_per_second counter, without which RatioReporter passes over the run.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostKeystrokeDirectly);

// A run of single keystrokes with no pauses, timed from its start on the
// action thread to its end report on the main thread; per action.
static void BM_RunLoopPerAction(benchmark::State &state)
{
    const int count = int(state.range(0));
    // Called for its effect alone: the simulated backend has to be in place before the manager is
    // initialized.
    desktop();
    Library library;
    QList<NWAction *> actions;
    for (int i = 0; i < count; ++i)
        actions << action(QStringLiteral("performSingleKeystroke"), QStringLiteral("keystroke"), QStringLiteral("a"));
    NWMacroAction *macro = library.add(QStringLiteral("Keys"), actions);
    MenuActionManager *manager = MenuActionManager::get();
    manager->initialize();
    for (auto _ : state) {
        desktop().clearPostedEvents();
        QEventLoop loop;
        int ended = 0;
        const auto connection = QObject::connect(manager, &MenuActionManager::macroActionFinished,
                                                 [&](int, int status) { ended = status; loop.quit(); });
        QElapsedTimer timer;
        const int id = manager->executeMacroAction(macro, library.project, false, nullptr, true);
        timer.start();
        // An id of 0 means there is nothing to wait for. A run that has already reported its end
        // must not enter the loop either, since a quit before exec has no effect and the wait
        // would not end.
        if (id && !ended)
            loop.exec();
        // Manual time is given in seconds: 3,000,000 ns become 0.003 s, which over 2000 actions is
        // 1.5 us each.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // The lambda refers to `loop` and `ended` of this iteration, while the manager lives on,
        // so the connection must go before they do.
        QObject::disconnect(connection);
        if (ended != 1)
            state.SkipWithError("run did not complete");
    }
    state.SetItemsProcessed(state.iterations() * count);
    manager->deinitialize();
}
BENCHMARK(BM_RunLoopPerAction)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A macro of 5,000 actions in three levels: ten nested macros of ten nested
// macros of fifty actions.
static void BM_BuildQueueOfNestedMacro(benchmark::State &state)
{
    desktop();
    Library library;
    QList<NWAction *> leaf;
    for (int i = 0; i < 50; ++i) {
        // Odd places get a click and even ones a shell command, 25 of each. They are only queued
        // here, not run.
        leaf << (i % 2 ? action(QStringLiteral("click"), QStringLiteral("targetType"), 1)
                       : action(QStringLiteral("executeShellCommand"), QStringLiteral("shellCommand"),
                                QStringLiteral("true")));
    }
    library.add(QStringLiteral("Leaf"), leaf);
    QList<NWAction *> middle;
    for (int i = 0; i < 10; ++i)
        middle << action(QStringLiteral("macroAction"), QStringLiteral("macroActionPath"),
                         QStringList{"@project", "Leaf"});
    library.add(QStringLiteral("Middle"), middle);
    QList<NWAction *> top;
    for (int i = 0; i < 10; ++i)
        top << action(QStringLiteral("macroAction"), QStringLiteral("macroActionPath"),
                      QStringList{"@project", "Middle"});
    NWMacroAction *macro = library.add(QStringLiteral("Top"), top);
    MenuActionManager *manager = MenuActionManager::get();
    for (auto _ : state) {
        // A new queue for each iteration, so that the length check sees the result of one build.
        MenuActionManager::ExecutionQueue queue;
        manager->populateExecutionQueueUsingMacroAction(queue, macro, library.project, true);
        // 10 * 10 * 50 = 5000: only the leaf actions count, not the 110 macro actions that lead to
        // them.
        if (queue.size() != 5000)
            state.SkipWithError("unexpected queue length");
        benchmark::DoNotOptimize(queue);
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_BuildQueueOfNestedMacro)->Unit(benchmark::kMillisecond);

// Prints the run loop's cost per action beside the direct post.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Picks the two figures out of the finished runs, then lets the console reporter print its
    // usual table.
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &run : reports) {
            const double itemsPerSecond = run.counters.count("items_per_second")
                ? double(run.counters.at("items_per_second")) : 0;
            if (itemsPerSecond <= 0)
                continue;
            // From a rate to microseconds per item: 500,000 items per second are 2 us.
            const double us = 1e6 / itemsPerSecond;
            // Searched for as a part of the name, because the library adds arguments and options
            // to it, as in BM_RunLoopPerAction/2000/manual_time. With several matching runs the
            // last one stays.
            if (run.benchmark_name().find("PostKeystrokeDirectly") != std::string::npos)
                directPostMicroseconds = us;
            if (run.benchmark_name().find("RunLoopPerAction") != std::string::npos)
                runLoopMicroseconds = us;
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MacroTimings timings;
    setMacroTimings(timings);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark filter can leave out either of the two; then there is no ratio to print.
    if (directPostMicroseconds > 0 && runLoopMicroseconds > 0) {
        std::printf("run loop per action: %.2f us; direct post: %.2f us; ratio %.1f\n", runLoopMicroseconds,
                    directPostMicroseconds, runLoopMicroseconds / directPostMicroseconds);
    }
    return 0;
}
