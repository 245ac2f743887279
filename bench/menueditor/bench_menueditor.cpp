// Menu editor benchmarks over a 50 x 50 grid menu (2,500 buttons). Run by
// hand, offscreen or on a real X server:
//   QT_QPA_PLATFORM=offscreen ./bench_menueditor
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb ./bench_menueditor
// Each iteration is one user action until its frame is painted: choosing
// another button, and undoing or redoing a change of a button's action, each
// with the refresh of the window and the full repaint of the editor (the
// preview draws all 2,500 buttons). The paused repaint of a selection change
// waits 10 ms on purpose; it is counted. The target is 50 ms each; the
// refresh alone (without the wait and the paint) is reported beside it, and
// the repaint of the preview alone after them, with what it keeps between
// paints and without, beside its peer: a bare widget of the preview's size
// painting 2,500 plain texts.

#include "../benchhelpers.h"
#include "coreapplicationmanager.h"
#include "editoractionmanager.h"
#include "menuwindowfactory.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwproject.h"
#include "qmenueditorwindow.h"
#include "qmenueditorwindowform.h"
#include "qmenuinteractivewidget.h"
#include "qmenuwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int gridSide = 50;

struct Editor
{
    QTemporaryDir folder;
    std::unique_ptr<CoreApplicationManager> manager;
    std::unique_ptr<QMenuEditorWindow> window;

    Editor()
    {
        installMenuWindowFactory();
        manager = std::make_unique<CoreApplicationManager>();
        auto *project = new NWProject(folder.filePath(QStringLiteral("Grid.qnproj")));
        auto *menu = new NWMenu(QStringLiteral("Grid"), project);
        menu->setMenuShape(NWMenu::RectangularShape);
        menu->setRows(gridSide);
        menu->setColumns(gridSide);
        menu->setWidth(1500);
        menu->setHeight(1000);
        int number = 0;
        for (NWMenuItem *item : menu->menuItems())
            item->setLabel(QStringLiteral("Button %1").arg(++number));
        NWMenuMap menus;
        menus.insert(menu->menuName(), menu);
        project->setMenus(menus);
        manager->setActiveProject(manager->setupNewProject(project));
        window = std::make_unique<QMenuEditorWindow>();
        window->show();
        settle();
    }

    static void settle()
    {
        QElapsedTimer clock;
        clock.start();
        // The window repaints 10 ms after a paused refresh.
        while (clock.elapsed() < 15)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

Editor &editor()
{
    static Editor instance;
    return instance;
}

std::map<std::string, double> meanMilliseconds;

// Runs the action, lets the window refresh, then waits for its paused repaint
// and the paints it asked for; returns the refresh time and the time to the
// frame.
std::pair<double, double> timeToFrame(const std::function<void()> &action)
{
    QMenuEditorWindow *window = editor().window.get();
    QElapsedTimer clock;
    clock.start();
    action();
    QCoreApplication::processEvents();
    const double refreshed = clock.nsecsElapsed() / 1e6;
    while (!window->updatesEnabled())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // The paints the refresh asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    return {refreshed, clock.nsecsElapsed() / 1e6};
}

void measure(benchmark::State &state, const char *name, const std::function<void(int)> &action)
{
    double refreshMs = 0;
    double frameMs = 0;
    int iteration = 0;
    for (auto _ : state) {
        const auto times = timeToFrame([&] { action(iteration++); });
        refreshMs += times.first;
        frameMs += times.second;
        state.PauseTiming();
        Editor::settle();
        state.ResumeTiming();
    }
    const double count = double(state.iterations());
    state.counters["refresh_ms"] = refreshMs / count;
    state.counters["frame_ms"] = frameMs / count;
    meanMilliseconds[std::string(name) + " refresh"] = refreshMs / count;
    meanMilliseconds[std::string(name) + " frame"] = frameMs / count;
}

void BM_SelectButton(benchmark::State &state)
{
    measure(state, "select", [](int iteration) {
        emit editor().window->form()->menuPreviewWidget->buttonPressed((iteration * 37) % (gridSide * gridSide));
    });
}
BENCHMARK(BM_SelectButton)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_UndoRedo(benchmark::State &state)
{
    QMenuEditorWindow *window = editor().window.get();
    window->setSelectedButton(1234);
    window->onButtonActionCloseCurrentMenuPicked();
    Editor::settle();
    measure(state, "undo_redo", [window](int iteration) {
        if (iteration % 2 == 0)
            window->undo();
        else
            window->redo();
    });
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond)->Iterations(40);

// The preview's share of a frame: the menu presentation draws every
// button, or brings what it keeps up to date.
double paintMs(QWidget *widget, benchmark::State &state, const std::function<void()> &before = {})
{
    double total = 0;
    for (auto _ : state) {
        if (before)
            before();
        QElapsedTimer clock;
        clock.start();
        widget->repaint();
        total += clock.nsecsElapsed() / 1e6;
    }
    return total / double(state.iterations());
}

void BM_PaintPreview(benchmark::State &state)
{
    meanMilliseconds["paint preview"] = paintMs(editor().window->form()->menuPreviewWidget, state);
}
BENCHMARK(BM_PaintPreview)->Unit(benchmark::kMillisecond)->Iterations(40);

// The same with nothing kept from earlier paints: every label is laid out.
void BM_PaintPreviewAfresh(benchmark::State &state)
{
    QWidget *preview = editor().window->form()->menuPreviewWidget;
    auto *menuWidget = preview->findChild<QMenuWidget *>();
    meanMilliseconds["paint preview afresh"] = paintMs(preview, state, [menuWidget] {
        menuWidget->invalidatePaintCache();
    });
}
BENCHMARK(BM_PaintPreviewAfresh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaintPlainTexts(benchmark::State &state)
{
    PlainTextGrid peer(gridSide);
    peer.resize(editor().window->form()->menuPreviewWidget->size());
    peer.show();
    Editor::settle();
    meanMilliseconds["paint peer"] = paintMs(&peer, state);
}
BENCHMARK(BM_PaintPlainTexts)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).clear();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double peer = meanMilliseconds["paint peer"];
    for (const auto &entry : meanMilliseconds) {
        const bool frame = entry.first.find(" frame") != std::string::npos;
        std::printf("%-22s %7.2f ms%s", entry.first.c_str(), entry.second,
                    frame ? (entry.second <= 50 ? " per action (target 50 ms: met)" : " per action (target 50 ms: MISSED)")
                          : "");
        if (peer > 0 && entry.first != "paint peer")
            std::printf(", %.2f x the peer", entry.second / peer);
        std::printf("\n");
    }
    std::printf("peer: a bare widget of the preview's size painting %d plain texts\n", gridSide * gridSide);
    editor().window.reset();
    return 0;
}
