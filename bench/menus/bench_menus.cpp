// Menu presentation benchmarks. Run by hand, best on a real X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb ./bench_menus
// and once more with --dpr=2 for a device pixel ratio of 2. Prints the
// toggle-to-first-frame time of a two-ring, 16-button radial menu beside a
// bare QWidget's show-to-first-frame time, and their ratio. Each reports the
// first showing in the process apart ("first_in_process_ms"); run one of the
// two alone (--benchmark_filter) to see it in a fresh process. Prints too the
// time from dragging over another button of a shown 50 x 50 grid menu to its
// painted frame, and one paint of that window, beside a bare widget of the
// same size painting 2,500 plain texts.

#include "../benchhelpers.h"
#include "applicationmanager.h"
#include "menuwindowfactory.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwproject.h"
#include "qmenuwidget.h"
#include "qradialmenuwidget.h"
#include "qradialmenuwindow.h"
#include "qrectangularmenuwidget.h"
#include "renderabletext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// The label benchmarks index this array directly with 0 to 15, one caption for each button of two
// rings of eight, so it must keep at least 16 entries. radialMenu() wraps its index with i % 16
// instead.
const char *const labels[] = {"Copy", "Paste", "Undo", "Redo", "Select All", "Find Next", "Save", "Close Window",
                              "Bold", "Italic", "Zoom In", "Zoom Out", "Play", "Stop", "Open Recent", "Export PDF"};

// Notes when a widget has painted.
class PaintWatcher : public QObject
{
public:
    bool painted = false;
    // Overwritten at each paint of a QMenuWidget and left at 0 for other widgets, so it means
    // something only together with painted.
    double alphaAtPaint = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
            if (auto *menuWidget = qobject_cast<QMenuWidget *>(watched))
                alphaAtPaint = menuWidget->getFadeAlpha();
        }
        // False lets the event go on to the widget; true would swallow the paint. The filter runs
        // before the widget paints, but waitUntil() tests the flag after processEvents() has
        // returned, when the paint is done.
        return false;
    }
};

// Polls without sleeping: processEvents() returns once nothing is pending, or after about 5 ms of
// events, so the wait adds little to a measured time. There is no time limit, so the condition
// must be one that the pending events will bring about.
void waitUntil(const std::function<bool()> &condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The open project that the menu benchmarks share. It needs the QApplication to exist first, and
// takes the project off the application manager's list before the members are destroyed.
struct Fixture
{
    Fixture()
    {
        project = QSharedPointer<NWProject>::create(dir.filePath(QStringLiteral("bench.qnproj")));
        ApplicationManager::get()->addOpenProject(project);
    }
    ~Fixture() { ApplicationManager::get()->removeOpenProject(project.data()); }

    // Works on a copy of the project's menu map, which takes effect only with setMenus(). The
    // window is created last, once the menu is complete and known to the project.
    NWMenu *radialMenu(const QString &name, int diameter)
    {
        auto *menu = new NWMenu(name, project.data());
        menu->setButtonsPerRing(8);
        menu->setNumberOfRings(2);
        menu->setDiameter(diameter);
        menu->setPosition(NWMenu::PositionCenter);
        for (int i = 0; i < menu->buttonCount(); ++i)
            menu->menuItems().at(i)->setLabel(QString::fromLatin1(labels[i % 16]));
        NWMenuMap menus = project->menus();
        menus.insert(name, menu);
        project->setMenus(menus);
        project->createMenuWindow(name, menu);
        return menu;
    }

    // The rectangular counterpart of radialMenu(), with the same order of steps. A side of 50 asks
    // for 50 x 50 = 2,500 buttons; the labels count from 1, so index 0 reads "Button 1".
    NWMenu *gridMenu(const QString &name, int side, int width, int height)
    {
        auto *menu = new NWMenu(name, project.data());
        menu->setMenuShape(NWMenu::RectangularShape);
        menu->setRows(side);
        menu->setColumns(side);
        menu->setWidth(width);
        menu->setHeight(height);
        menu->setPosition(NWMenu::PositionCenter);
        for (int i = 0; i < menu->buttonCount(); ++i)
            menu->menuItems().at(i)->setLabel(QStringLiteral("Button %1").arg(i + 1));
        NWMenuMap menus = project->menus();
        menus.insert(name, menu);
        project->setMenus(menus);
        project->createMenuWindow(name, menu);
        return menu;
    }

    // Declared before the project, so the project is released first and the directory that holds
    // its path is removed after it.
    QTemporaryDir dir;
    QSharedPointer<NWProject> project;
};

// Registered benchmark functions receive only the State, so main() hands them the shared fixture
// through this pointer before it runs them.
Fixture *fixture = nullptr;
// This and the next value stay 0 when their benchmark is filtered out; main() prints the ratio
// only if both are above 0.
double menuFirstFrameMs = 0;
double widgetFirstFrameMs = 0;

void BM_ToggleToFirstFrame(benchmark::State &state)
{
    fixture->radialMenu(QStringLiteral("Toggle"), 400);
    auto *window = static_cast<QMenuWindowImpl *>(fixture->project->getMenuWindow(QStringLiteral("Toggle")));
    // Waiting here keeps the window's preparation out of both the cold time and the loop.
    waitUntil([window] { return window->isReady(); });
    PaintWatcher watcher;
    window->menuWidget()->installEventFilter(&watcher);
    // The first window shown in a process also loads Qt's plugins; it is
    // reported apart and not counted.
    QElapsedTimer cold;
    cold.start();
    window->toggle();
    waitUntil([&] { return watcher.painted; });
    state.counters["first_in_process_ms"] = cold.nsecsElapsed() / 1e6;
    // toggle() flips the state, so the window has to be hidden again, and the hiding finished,
    // before the loop's first toggle can show it.
    window->toggle();
    waitUntil([window] { return window->state() == QMenuWindowImpl::Hidden; });
    double total = 0;
    double contentTotal = 0;
    double callTotal = 0;
    for (auto _ : state) {
        // Only the flag is cleared. The alpha of the previous round does no harm, because the
        // paint that sets the flag again also overwrites it.
        watcher.painted = false;
        QElapsedTimer timer;
        timer.start();
        window->toggle();
        // The time spent inside toggle() itself, before any waiting for events.
        callTotal += timer.nsecsElapsed() / 1e9;
        waitUntil([&] { return watcher.painted; });
        // Taken before the second wait, while the timer runs on. If the first paint comes at 4 ms
        // with alpha 0 and a later one at 20 ms with alpha above 0, the iteration counts 4 ms and
        // contentTotal grows by 20 ms.
        const double first = timer.nsecsElapsed() / 1e9;
        // The first frame with the menu in it: the fade's first step.
        waitUntil([&] { return watcher.painted && watcher.alphaAtPaint > 0; });
        contentTotal += timer.nsecsElapsed() / 1e9;
        // With UseManualTime() the library counts only this value, in seconds, so the hiding below
        // costs nothing in the result.
        state.SetIterationTime(first);
        total += first;
        window->toggle();
        waitUntil([window] { return window->state() == QMenuWindowImpl::Hidden; });
    }
    // Seconds to milliseconds per round: 0.15 s over 30 iterations gives 5 ms.
    menuFirstFrameMs = total * 1000 / state.iterations();
    state.counters["first_frame_with_menu_ms"] = contentTotal * 1000 / state.iterations();
    state.counters["toggle_call_ms"] = callTotal * 1000 / state.iterations();
    // The watcher is local to this function, while the window lives on in the project.
    window->menuWidget()->removeEventFilter(&watcher);
}
// A fixed iteration count makes the library call the function once instead of repeating it to find
// a count, so the menu is created once and the cold showing really is the first of this window.
BENCHMARK(BM_ToggleToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_BareWidgetShowToFirstFrame(benchmark::State &state)
{
    QWidget widget;
    // Bypassing the window manager keeps its handling of new windows out of the time.
    widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    // As large as the 400 pixel menu, and centred on a 1920 x 1080 screen: (1920 - 400) / 2 = 760
    // and (1080 - 400) / 2 = 340.
    widget.setGeometry(760, 340, 400, 400);
    PaintWatcher watcher;
    widget.installEventFilter(&watcher);
    QElapsedTimer cold;
    cold.start();
    widget.show();
    waitUntil([&] { return watcher.painted; });
    state.counters["first_in_process_ms"] = cold.nsecsElapsed() / 1e6;
    widget.hide();
    // Lets the hiding be processed now, so that its events don't fall into the next timed showing.
    QCoreApplication::processEvents();
    double total = 0;
    for (auto _ : state) {
        watcher.painted = false;
        QElapsedTimer timer;
        timer.start();
        widget.show();
        waitUntil([&] { return watcher.painted; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        widget.hide();
        QCoreApplication::processEvents();
    }
    widgetFirstFrameMs = total * 1000 / state.iterations();
}
BENCHMARK(BM_BareWidgetShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// One paint of a shown radial window, and the memory the shown window holds.
void BM_PaintRadialMenu(benchmark::State &state)
{
    const int diameter = int(state.range(0));
    const QString name = QStringLiteral("Paint%1").arg(diameter);
    // Read before the menu exists. The difference to the reading after showing holds everything
    // the process has gained in between, not the window's pixels alone.
    const double before = residentMegabytes();
    fixture->radialMenu(name, diameter);
    auto *window = static_cast<QMenuWindowImpl *>(fixture->project->getMenuWindow(name));
    waitUntil([window] { return window->isReady(); });
    window->invoke(false, nullptr);
    // The fade has to be over before the loop, or its own repaints would mix with the measured
    // ones.
    waitUntil([window] { return window->state() == QMenuWindowImpl::Shown; });
    QCoreApplication::processEvents();
    const double shown = residentMegabytes();
    // repaint() paints before it returns, so the library's own timer covers the whole paint;
    // update() would only schedule one.
    for (auto _ : state)
        window->menuWidget()->repaint();
    state.counters["resident_MB"] = shown - before;
    state.counters["dpr"] = window->devicePixelRatioF();
    window->uninvoke(nullptr);
    // The window is deleted only when the fade-out has ended. As no iteration count is fixed here,
    // the library may call this function several times per diameter, and each call creates its
    // window anew under the same name.
    waitUntil([window] { return window->state() == QMenuWindowImpl::Hidden; });
    fixture->project->deleteMenuWindow(name);
}
BENCHMARK(BM_PaintRadialMenu)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Also given to PlainTextGrid, so that both windows draw 2,500 texts. At 1500 x 1000 each cell has
// a share of 30 x 20 pixels.
constexpr int gridSide = 50;
const QSize gridSize(1500, 1000);
// Milliseconds by printed name. "peer paint" is the divisor for the other entries in main().
std::map<std::string, double> gridMs;

// Creates the grid window on the first call and returns the same shown window afterwards, so
// either grid benchmark can run alone or first. The window stays shown between them.
QMenuWindowImpl *shownGrid()
{
    static QMenuWindowImpl *window = nullptr;
    if (window)
        return window;
    fixture->gridMenu(QStringLiteral("Grid"), gridSide, gridSize.width(), gridSize.height());
    window = static_cast<QMenuWindowImpl *>(fixture->project->getMenuWindow(QStringLiteral("Grid")));
    waitUntil([] { return window->isReady(); });
    window->invoke(false, nullptr);
    waitUntil([] { return window->state() == QMenuWindowImpl::Shown; });
    QCoreApplication::processEvents();
    return window;
}

// Sends the event straight to the window, which handles it before this returns; no X server or
// event queue is involved. The widget passed must be a QMenuWindowImpl, because the cast isn't
// checked.
void sendMouse(QWidget *window, QEvent::Type type, int button)
{
    auto *grid = static_cast<QRectangularMenuWidget *>(static_cast<QMenuWindowImpl *>(window)->menuWidget());
    // The button's rectangle is in the grid widget's coordinates, but the event goes to the
    // window, so the centre is mapped first.
    const QPoint local = grid->mapTo(window, grid->buttonRect(button).center().toPoint());
    // A move has no button of its own and only reports the left one as held, which is what makes
    // it a drag; a press names the left button in both places.
    QMouseEvent event(type, local, window->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// Dragging over the buttons of a shown grid window: each move selects
// another button; the time runs to the paint of the frame that shows it.
void BM_GridSelectToFrame(benchmark::State &state)
{
    QMenuWindowImpl *window = shownGrid();
    PaintWatcher watcher;
    window->menuWidget()->installEventFilter(&watcher);
    sendMouse(window, QEvent::MouseButtonPress, 0);
    // The press selects button 0. Its paint is awaited here so that it can't be taken for the
    // frame of the first move.
    waitUntil([&] { return watcher.painted; });
    double total = 0;
    int iteration = 0;
    for (auto _ : state) {
        watcher.painted = false;
        QElapsedTimer timer;
        timer.start();
        // Each move must reach another button, or no new frame might come and the wait would go
        // on. The 40 moves go to 37, 74 and so on up to 1,480, all different and below 2,500.
        sendMouse(window, QEvent::MouseMove, (++iteration * 37) % (gridSide * gridSide));
        waitUntil([&] { return watcher.painted; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    gridMs["grid select to frame"] = total * 1000 / state.iterations();
    window->menuWidget()->removeEventFilter(&watcher);
}
BENCHMARK(BM_GridSelectToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// Runs the benchmark loop itself, so a State may pass through it once. The widget must be visible,
// since repaint() does nothing on a hidden one. Returns the mean in milliseconds, while the
// library gets seconds.
double repaintMs(QWidget *widget, benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        widget->repaint();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    return total * 1000 / state.iterations();
}

void BM_PaintGridWindow(benchmark::State &state)
{
    gridMs["grid paint"] = repaintMs(shownGrid(), state);
}
BENCHMARK(BM_PaintGridWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_PaintPlainTexts(benchmark::State &state)
{
    PlainTextGrid peer(gridSide);
    peer.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    peer.resize(gridSize);
    peer.show();
    // The native window handle is null until the window is created, hence the first test. Painting
    // is measured only once the window system has exposed the window.
    waitUntil([&] { return peer.windowHandle() && peer.windowHandle()->isExposed(); });
    gridMs["peer paint"] = repaintMs(&peer, state);
}
BENCHMARK(BM_PaintPlainTexts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// A 16-button radial menu and its widget without a window, for timing layout and hit tests alone.
// The button geometries are worked out once here, so the layout benchmarks don't pay for them.
struct LabelFixture
{
    LabelFixture()
    {
        menu.setButtonsPerRing(8);
        menu.setNumberOfRings(2);
        menu.setDiameter(400);
        for (int i = 0; i < 16; ++i)
            menu.menuItems().at(i)->setLabel(QString::fromLatin1(labels[i]));
        widget = std::make_unique<QRadialMenuWidget>(&menu, nullptr);
        widget->resize(400, 400);
        for (int i = 0; i < 16; ++i)
            widget->calculateButtonGeometry(geometries[i], i);
    }
    // Declared before the widget, which holds a pointer to it and so must be destroyed first.
    NWMenu menu;
    std::unique_ptr<QRadialMenuWidget> widget;
    QRadialMenuWidget::ButtonGeometry geometries[16];
};

void BM_LabelLayoutCold(benchmark::State &state)
{
    LabelFixture f;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            // A new, empty result for each label, so no layout is carried over. One iteration lays
            // out all 16 labels, and the reported time is for the sixteen together.
            QRadialMenuWidget::ButtonTextGeometry text;
            QRadialMenuWidget::calculateButtonTextGeometry(text, f.geometries[i], QString::fromLatin1(labels[i]));
            benchmark::DoNotOptimize(text.lines.size());
        }
    }
}
BENCHMARK(BM_LabelLayoutCold)->Unit(benchmark::kMicrosecond);

// What a paint does per label once the layouts are kept: geometry, look-up
// and the comparison that decides reuse.
void BM_LabelLayoutCacheHit(benchmark::State &state)
{
    LabelFixture f;
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    // This paint off screen fills the widget's text cache. The loop dereferences what constFind()
    // returns without comparing it to the end, so all 16 entries must be there by now.
    f.widget->render(&image);
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            QRadialMenuWidget::ButtonGeometry g;
            f.widget->calculateButtonGeometry(g, i);
            const auto cached = f.widget->textGeometryCache().constFind(i);
            benchmark::DoNotOptimize(cached->text == QLatin1String(labels[i])
                                     && QRadialMenuWidget::buttonGeometryProducesSameText(cached->geometry, g));
        }
    }
}
BENCHMARK(BM_LabelLayoutCacheHit)->Unit(benchmark::kMicrosecond);

// A label of 10,000 characters fitted to one button, in the radial layout
// and in a grid button's rectangle.
QString longLabel()
{
    // The sentence has 47 characters with its last space; 250 copies make 11,750, cut to 10,000.
    return QStringLiteral("Quintaro runs a macro when a button is pressed ").repeated(250).left(10000);
}

void BM_LongLabelRadialLayout(benchmark::State &state)
{
    LabelFixture f;
    const QString label = longLabel();
    for (auto _ : state) {
        QRadialMenuWidget::ButtonTextGeometry text;
        QRadialMenuWidget::calculateButtonTextGeometry(text, f.geometries[0], label);
        benchmark::DoNotOptimize(text.lines.size());
    }
}
BENCHMARK(BM_LongLabelRadialLayout)->Unit(benchmark::kMicrosecond);

void BM_LongLabelFittedToRectangle(benchmark::State &state)
{
    const QString label = longLabel();
    const QFont font(QStringLiteral("DejaVu Sans"), 13);
    for (auto _ : state) {
        RenderableText text;
        formatAndElideTextToFit(text, QRectF(0, 0, 110, 48), font, Qt::AlignCenter, label, true);
        benchmark::DoNotOptimize(text.pieces.size());
    }
}
BENCHMARK(BM_LongLabelFittedToRectangle)->Unit(benchmark::kMicrosecond);

void BM_HitTests(benchmark::State &state)
{
    LabelFixture f;
    QVector<QPoint> points(1000000);
    // The fixed seed gives the same points in each run, so results can be compared.
    QRandomGenerator random(7);
    // The upper bound is exclusive, so coordinates run from -20 to 419 around a 400 pixel square.
    // About 83 % of the points fall inside it, (400 / 440) squared, and the rest test the misses.
    for (QPoint &p : points)
        p = QPoint(random.bounded(-20, 420), random.bounded(-20, 420));
    for (auto _ : state) {
        // Summing the indices uses each result, so the compiler can't drop the calls.
        int sum = 0;
        for (const QPoint &p : qAsConst(points))
            sum += f.widget->buttonIndexAtPoint(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("1,000,000 points");
}
BENCHMARK(BM_HitTests)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the scale factor when the application object is constructed, so it has to be set
    // before that.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dpr=2") == 0)
            qputenv("QT_SCALE_FACTOR", "2");
    }
    QApplication application(argc, argv);
    installMenuWindowFactory();
    // Constructed after the application and therefore destroyed before it.
    Fixture shared;
    fixture = &shared;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (menuFirstFrameMs > 0 && widgetFirstFrameMs > 0)
        std::printf("Toggle to first frame: %.3f ms; bare QWidget show to first frame: %.3f ms; ratio %.2f\n",
                    menuFirstFrameMs, widgetFirstFrameMs, menuFirstFrameMs / widgetFirstFrameMs);
    // If that benchmark didn't run, the look-up inserts an entry of 0, and the test in the loop
    // then prints nothing and never divides by it.
    const double peer = gridMs["peer paint"];
    for (const auto &entry : gridMs) {
        if (entry.first != "peer paint" && peer > 0)
            std::printf("%s: %.2f ms; a bare widget of the grid's size painting %d plain texts: %.2f ms; ratio %.2f\n",
                        entry.first.c_str(), entry.second, gridSide * gridSide, peer, entry.second / peer);
    }
    fixture = nullptr;
    return 0;
}
