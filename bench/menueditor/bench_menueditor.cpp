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
// the repaint of the preview alone after them, beside its peer: a bare widget
// of the preview's size painting 2,500 plain texts. The preview painted
// afresh (with nothing kept, as at its first show), after a resize and after
// a change of the menu's font is painted in turns with the peer, and the
// medians are compared (goal: at most 1.5 x); a label of 10,000 characters is
// fitted to a grid button (goal: under 1 ms).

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
#include "renderabletext.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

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

// The peer: a bare widget of the preview's size painting the same 2,500
// texts plainly.
std::unique_ptr<PlainTextGrid> peerGrid;

PlainTextGrid &peer()
{
    if (!peerGrid) {
        peerGrid = std::make_unique<PlainTextGrid>(gridSide);
        peerGrid->resize(editor().window->form()->menuPreviewWidget->size());
        peerGrid->show();
        Editor::settle();
    }
    return *peerGrid;
}

double repaintMs(QWidget *widget)
{
    QElapsedTimer clock;
    clock.start();
    widget->repaint();
    return clock.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Medians of the preview's paints and of the peer's, painted in turns.
std::map<std::string, std::pair<double, double>> pairedMedians;

// Each iteration changes what the preview shows as `change` does (outside the
// time), then paints the preview and the peer in turn.
void measurePaired(benchmark::State &state, const char *name, const std::function<void(int)> &change)
{
    QWidget *preview = editor().window->form()->menuPreviewWidget;
    PlainTextGrid &plain = peer();
    std::vector<double> previewMs;
    std::vector<double> peerMs;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // What earlier paints left to do is done before the change.
        QCoreApplication::processEvents();
        change(iteration++);
        state.ResumeTiming();
        previewMs.push_back(repaintMs(preview));
        state.PauseTiming();
        peerMs.push_back(repaintMs(&plain));
        state.ResumeTiming();
    }
    pairedMedians[name] = {median(previewMs), median(peerMs)};
    state.counters["preview_ms"] = pairedMedians[name].first;
    state.counters["peer_ms"] = pairedMedians[name].second;
}

QMenuWidget *previewMenuWidget()
{
    return editor().window->form()->menuPreviewWidget->findChild<QMenuWidget *>();
}

// With nothing kept from earlier paints: every label is laid out, as at the
// preview's first show.
void BM_PaintPreviewAfresh(benchmark::State &state)
{
    QMenuWidget *menuWidget = previewMenuWidget();
    measurePaired(state, "painted afresh", [menuWidget](int) { menuWidget->invalidatePaintCache(); });
}
BENCHMARK(BM_PaintPreviewAfresh)->Unit(benchmark::kMillisecond)->Iterations(21);

// The preview resized: every button moves, the surface is painted anew and
// the labels keep their layouts.
void BM_PaintPreviewResized(benchmark::State &state)
{
    QMenuWidget *menuWidget = previewMenuWidget();
    const QSize size = menuWidget->size();
    measurePaired(state, "resized", [menuWidget, size](int iteration) {
        menuWidget->resize(size + QSize(iteration % 2, iteration % 2));
    });
    menuWidget->resize(size);
}
BENCHMARK(BM_PaintPreviewResized)->Unit(benchmark::kMillisecond)->Iterations(21);

// The menu's font changed: every label is laid out in the new font.
void BM_PaintPreviewFontChanged(benchmark::State &state)
{
    NWMenu *menu = editor().window->form()->menuPreviewWidget->findChild<QMenuWidget *>()->menuData();
    measurePaired(state, "font changed", [menu](int iteration) { menu->setTextSize(iteration % 2 ? 12 : 13); });
    menu->setTextSize(12);
}
BENCHMARK(BM_PaintPreviewFontChanged)->Unit(benchmark::kMillisecond)->Iterations(21);

// A label of 10,000 characters fitted to a button of the grid.
double longLabelMs = 0;

void BM_LongLabelFitted(benchmark::State &state)
{
    const QString label = QStringLiteral("Quintaro runs a macro when a button is pressed ").repeated(250).left(10000);
    const QFont font = previewMenuWidget()->getButtonFont(nullptr);
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        RenderableText text;
        formatAndElideTextToFit(text, QRectF(0, 0, 110, 48), font, Qt::AlignCenter, label, true);
        total += clock.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(text.pieces.size());
    }
    longLabelMs = total / double(state.iterations());
}
BENCHMARK(BM_LongLabelFitted)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).clear();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double peer = pairedMedians.count("painted afresh") ? pairedMedians["painted afresh"].second : 0;
    for (const auto &entry : meanMilliseconds) {
        const bool frame = entry.first.find(" frame") != std::string::npos;
        std::printf("%-22s %7.2f ms%s", entry.first.c_str(), entry.second,
                    frame ? (entry.second <= 50 ? " per action (target 50 ms: met)" : " per action (target 50 ms: MISSED)")
                          : "");
        if (peer > 0)
            std::printf(", %.2f x the peer", entry.second / peer);
        std::printf("\n");
    }
    std::printf("peer: a bare widget of the preview's size painting %d plain texts\n", gridSide * gridSide);
    for (const auto &entry : pairedMedians) {
        const double ratio = entry.second.first / entry.second.second;
        std::printf("preview %-15s median %7.2f ms, peer painted in turn %7.2f ms: %.2f x (goal 1.5: %s)\n",
                    entry.first.c_str(), entry.second.first, entry.second.second, ratio, ratio <= 1.5 ? "met" : "MISSED");
    }
    if (longLabelMs > 0)
        std::printf("a 10,000-character label fitted to a grid button: %.3f ms (goal under 1 ms: %s)\n", longLabelMs,
                    longLabelMs < 1 ? "met" : "MISSED");
    peerGrid.reset();
    editor().window.reset();
    return 0;
}
