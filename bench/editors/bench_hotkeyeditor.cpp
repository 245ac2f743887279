// Hotkey editor benchmark. Run by hand (offscreen, as the target is stated):
//   QT_QPA_PLATFORM=offscreen ./bench_editors
//
// Every figure runs until the events the change posted (layouts, deferred
// deletions of the cells it replaced, painting) have been handled.
//
// - The hotkey table of 500 hotkeys built afresh: the active project switches
//   between two projects of 500 hotkeys each, so that no cell can be kept.
// - The same table rebuilt from an unchanged project, an "Add Hotkey" with
//   its undo (two rebuilds), and a scroll down by a page.
// - Peers, in the same run: a plain QTableWidget given 500 rows of the same
//   five kinds of cell widget (a line edit, a button, a check box, a line
//   edit with a tool button, a label) and an item per cell, once bare and
//   once with every cell in a padding widget with a layout, as the editor
//   placed its cells before. Ratios printed, also of the build before its
//   posted events are handled (the plain table leaves most of its work to
//   them); targets: at most 1.0 times the plain table and under 250 ms at
//   low load.

#include "coreapplicationmanager.h"
#include "editoractionmanager.h"
#include "nwhotkeyaction.h"
#include "nwproject.h"
#include "platform.h"
#include "qthotkeyeditorwindow.h"
#include "qthotkeytablewidget.h"
#include "simulateddesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int hotkeyCount = 500;

class BenchManager : public CoreApplicationManager
{
protected:
    void endProcess(int) override {}
    void exitEventLoop(int) override {}
};

struct Results
{
    double buildMs = 0;
    double buildChangeMs = 0;
    double plainChangeMs = 0;
    double rebuildMs = 0;
    double addAndUndoMs = 0;
    double repaintMs = 0;
    double scrollMs = 0;
    double plainMs = 0;
    double wrappedMs = 0;
} results;

// Handles what the change posted, deferred deletions included (outside an
// event loop they wait for an explicit call).
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Times `change` and what it posted, per iteration, into `ms`, and the
// change alone into `changeMs` when given.
void timeChanges(benchmark::State &state, const std::function<void()> &change, double &ms,
                 double *changeMs = nullptr)
{
    settle();
    double total = 0;
    double changing = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        change();
        changing += timer.nsecsElapsed() / 1e6;
        settle();
        const double elapsed = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(elapsed / 1000);
        total += elapsed;
    }
    ms = total / state.iterations();
    state.counters["ms"] = ms;
    // The share of the change itself, before its posted events.
    state.counters["change_ms"] = changing / state.iterations();
    if (changeMs)
        *changeMs = changing / state.iterations();
}

// Two saved projects of 500 hotkeys each, open, the first one active, and the
// hotkey editor showing it.
struct Editor
{
    Editor()
    {
        first = openProject(QStringLiteral("First"));
        second = openProject(QStringLiteral("Second"));
        manager.setActiveProject(first);
        window.show();
        settle();
    }
    NWProjectSharedPtr openProject(const QString &name)
    {
        const QString path = dir.filePath(name + QStringLiteral(".qnproj"));
        {
            NWProject written(path);
            written.save();
        }
        NWProjectSharedPtr project = manager.openProject(path, true);
        NWHotkeyActionList hotkeys;
        for (int i = 0; i < hotkeyCount; ++i) {
            auto *hotkey = new NWHotkeyAction(project.data());
            hotkey->setKeystroke(QStringLiteral("Cmd+Shift+F%1").arg(i % 12 + 1));
            hotkey->setMacroPath({QStringLiteral("@project"), QStringLiteral("Macro %1").arg(i)});
            hotkeys << hotkey;
        }
        project->setHotkeys(hotkeys);
        return project;
    }
    QTemporaryDir dir;
    BenchManager manager;
    NWProjectSharedPtr first;
    NWProjectSharedPtr second;
    QtHotkeyEditorWindow window;
};

Editor *editor = nullptr;

void BM_HotkeyTableBuiltAfresh(benchmark::State &state)
{
    timeChanges(
        state,
        [] {
            const bool firstShown = editor->manager.activeProject() == editor->first;
            editor->manager.setActiveProject(firstShown ? editor->second : editor->first);
        },
        results.buildMs, &results.buildChangeMs);
}
BENCHMARK(BM_HotkeyTableBuiltAfresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HotkeyTableRebuiltUnchanged(benchmark::State &state)
{
    timeChanges(state, [] { editor->window.refreshHotkeyTableWidget(); }, results.rebuildMs);
}
BENCHMARK(BM_HotkeyTableRebuiltUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A scroll of the table down by a page, through rows not shown before.
void BM_HotkeyTableScrolled(benchmark::State &state)
{
    QScrollBar *bar = editor->window.form()->hotkeyTableWidget->verticalScrollBar();
    bar->setValue(0);
    timeChanges(state, [&] { bar->setValue(bar->value() + bar->pageStep()); }, results.scrollMs);
}
BENCHMARK(BM_HotkeyTableScrolled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// What a repaint of the window alone costs, for scale.
void BM_HotkeyEditorRepainted(benchmark::State &state)
{
    timeChanges(state, [] { editor->window.update(); }, results.repaintMs);
}
BENCHMARK(BM_HotkeyEditorRepainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HotkeyAddedAndUndone(benchmark::State &state)
{
    timeChanges(
        state,
        [] {
            editor->window.newHotkey();
            settle();
            editor->window.undo();
        },
        results.addAndUndoMs);
}
BENCHMARK(BM_HotkeyAddedAndUndone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

QWidget *wrapped(QWidget *widget)
{
    auto *wrapper = new QWidget(widget->parentWidget());
    auto *layout = new QHBoxLayout(wrapper);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->addWidget(widget);
    return wrapper;
}

QWidget *bare(QWidget *widget)
{
    return widget;
}

// A plain table cleared and given 500 rows of cell widgets, each passed
// through `place` on its way into its cell.
void timePlainTable(benchmark::State &state, QWidget *(*place)(QWidget *), double &ms, double *changeMs)
{
    QTableWidget table;
    table.resize(800, 560);
    table.show();
    timeChanges(
        state,
        [&] {
            table.clear();
            table.setRowCount(0);
            table.setColumnCount(5);
            table.setRowCount(hotkeyCount);
            for (int row = 0; row < hotkeyCount; ++row) {
                table.setCellWidget(row, 0, place(new QLineEdit(QStringLiteral("Cmd+Shift+F1"), &table)));
                table.setCellWidget(row, 1, place(new QPushButton(QStringLiteral("Macro"), &table)));
                table.setCellWidget(row, 2, place(new QCheckBox(&table)));
                auto *application = new QWidget(&table);
                auto *layout = new QHBoxLayout(application);
                layout->addWidget(new QLineEdit(application));
                layout->addWidget(new QToolButton(application));
                table.setCellWidget(row, 3, place(application));
                table.setCellWidget(row, 4, place(new QLabel(QStringLiteral("Info"), &table)));
                for (int column = 0; column < 5; ++column)
                    table.setItem(row, column, new QTableWidgetItem);
            }
        },
        ms, changeMs);
}

void BM_PlainTableOfCellWidgets(benchmark::State &state)
{
    timePlainTable(state, bare, results.plainMs, &results.plainChangeMs);
}
BENCHMARK(BM_PlainTableOfCellWidgets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlainTableOfWrappedCellWidgets(benchmark::State &state)
{
    timePlainTable(state, wrapped, results.wrappedMs, nullptr);
}
BENCHMARK(BM_PlainTableOfWrappedCellWidgets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    SimulatedDesktop desktop;
    setPlatformBackend(&desktop);
    {
        Editor shared;
        editor = &shared;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        editor = nullptr;
    }
    setPlatformBackend(nullptr);
    const Results &r = results;
    std::printf("Hotkey table of %d rows built afresh: %.1f ms (target 250 ms: %s); plain QTableWidget of the same "
                "cell widgets: %.1f ms, ratio %.2f; of them in padding widgets: %.1f ms, ratio %.2f\n",
                hotkeyCount, r.buildMs, r.buildMs <= 250 ? "met" : "missed", r.plainMs, ratio(r.buildMs, r.plainMs),
                r.wrappedMs, ratio(r.buildMs, r.wrappedMs));
    std::printf("The build and the bare plain table before their posted events are handled: %.1f ms and %.1f ms, "
                "ratio %.2f\n",
                r.buildChangeMs, r.plainChangeMs, ratio(r.buildChangeMs, r.plainChangeMs));
    std::printf("Rebuilt from the unchanged project: %.1f ms, ratio %.2f to the plain table; Add Hotkey and its undo: "
                "%.1f ms; a scroll by a page: %.1f ms; a repaint of the window: %.1f ms\n",
                r.rebuildMs, ratio(r.rebuildMs, r.plainMs), r.addAndUndoMs, r.scrollMs, r.repaintMs);
    return 0;
}
