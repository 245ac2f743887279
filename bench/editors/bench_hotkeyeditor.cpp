// Hotkey editor benchmark. Run by hand (offscreen, as the target is stated):
//   QT_QPA_PLATFORM=offscreen ./bench_editors
//
// - The hotkey table of 500 hotkeys rebuilt from the project (every row's
//   five cells, wrappers, focus signallers and connections), beside a plain
//   QTableWidget given 500 rows of the same five kinds of cell widget; ratio
//   printed. Target: at most 250 ms for the rebuild.

#include "coreapplicationmanager.h"
#include "nwhotkeyaction.h"
#include "nwproject.h"
#include "platform.h"
#include "qthotkeyeditorwindow.h"
#include "simulateddesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <cstdio>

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
    double rebuildMs = 0;
    double plainMs = 0;
} results;

void BM_HotkeyTableRebuild(benchmark::State &state)
{
    QTemporaryDir dir;
    BenchManager manager;
    const QString path = dir.filePath(QStringLiteral("Hotkeys.qnproj"));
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
    QtHotkeyEditorWindow window;
    window.show();
    QCoreApplication::processEvents();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.refreshHotkeyTableWidget();
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        total += ms;
        QCoreApplication::processEvents();
    }
    results.rebuildMs = total / state.iterations();
    state.counters["ms"] = results.rebuildMs;
}
BENCHMARK(BM_HotkeyTableRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

QWidget *wrapped(QWidget *widget)
{
    auto *wrapper = new QWidget(widget->parentWidget());
    auto *layout = new QHBoxLayout(wrapper);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->addWidget(widget);
    return wrapper;
}

void BM_PlainTableOfCellWidgets(benchmark::State &state)
{
    QTableWidget table;
    table.show();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        table.clear();
        table.setRowCount(0);
        table.setColumnCount(5);
        table.setRowCount(hotkeyCount);
        for (int row = 0; row < hotkeyCount; ++row) {
            table.setCellWidget(row, 0, wrapped(new QLineEdit(QStringLiteral("Cmd+Shift+F1"), &table)));
            table.setCellWidget(row, 1, wrapped(new QPushButton(QStringLiteral("Macro"), &table)));
            table.setCellWidget(row, 2, wrapped(new QCheckBox(&table)));
            auto *application = new QWidget(&table);
            auto *layout = new QHBoxLayout(application);
            layout->addWidget(new QLineEdit(application));
            layout->addWidget(new QToolButton(application));
            table.setCellWidget(row, 3, wrapped(application));
            table.setCellWidget(row, 4, wrapped(new QLabel(QStringLiteral("Info"), &table)));
            for (int column = 0; column < 5; ++column)
                table.setItem(row, column, new QTableWidgetItem);
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        total += ms;
        QCoreApplication::processEvents();
    }
    results.plainMs = total / state.iterations();
    state.counters["ms"] = results.plainMs;
}
BENCHMARK(BM_PlainTableOfCellWidgets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    SimulatedDesktop desktop;
    setPlatformBackend(&desktop);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    setPlatformBackend(nullptr);
    const double ratio = results.plainMs > 0 ? results.rebuildMs / results.plainMs : 0;
    std::printf("Hotkey table of %d rows rebuilt: %.1f ms (target 250 ms: %s); plain QTableWidget of the same cell "
                "widgets: %.1f ms; ratio %.2f\n",
                hotkeyCount, results.rebuildMs, results.rebuildMs <= 250 ? "met" : "missed", results.plainMs, ratio);
    return 0;
}
