// Editor toolkit benchmarks. Run by hand, best on a real X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb ./bench_widgets
//
// - A folder of 5,000 macros in a column view: the time from selecting the
//   folder to the first paint of its column, and of one scroll by a page,
//   beside a plain QListView of 5,000 strings doing the same; ratio printed.
// - A macro of 5,000 actions in the actions table (with a table view on it),
//   each move a drop of the rows' own drag data, beside a QStringListModel
//   with a table view moving the same rows; ratios printed:
//   - all rows to the middle (which leaves them where they are), beside
//     single-row moveRows calls as a drop of the selection makes them;
//   - the first half to the end, beside one moveRows of that block;
//   - every other row to the end, beside one moveRows per row.
// - 1,000 undoable single-row moves in that table: time per step and the
//   heap memory that the undo queue holds per step, beside QUndoStack
//   commands that move one row of a QStringListModel; ratio printed.

#include "../benchhelpers.h"
#include "fakemacroeditor.h"
#include "librarylookup.h"
#include "nwaction.h"
#include "nwmacroaction.h"
#include "projectsmanager.h"
#include "qmacroactionlibrarymodel.h"
#include "qtactionslisttablemodel.h"
#include "qtcolumnproxymodel.h"
#include "qtcolumnview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QStringListModel>
#include <QTableView>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <functional>

namespace {

constexpr int macroCount = 5000;
constexpr int actionCount = 5000;
constexpr int undoableMoves = 1000;

// Notes when a widget has painted.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintWatcher() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    // Processes events until the next paint of the widget.
    void waitForPaint()
    {
        painted = false;
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

struct Results
{
    double columnFirstPaintMs = 0;
    double listFirstPaintMs = 0;
    double columnScrollMs = 0;
    double listScrollMs = 0;
    double dragAllMs = 0;
    double dragBlockMs = 0;
    double dragScatteredMs = 0;
    double moveAllMs = 0;
    double peerMoveAllMs = 0;
    double moveBlockMs = 0;
    double modelMoveBlockMs = 0;
    double peerMoveBlockMs = 0;
    double moveScatteredMs = 0;
    double peerMoveScatteredMs = 0;
    double undoableMoveMs = 0;
    double peerUndoableMoveMs = 0;
    double undoBytesPerStep = 0;
    double peerUndoBytesPerStep = 0;
} results;

QStringList macroNames()
{
    QStringList names;
    for (int i = 0; i < macroCount; ++i)
        names.append(QStringLiteral("Macro %1").arg(i));
    return names;
}

struct Library
{
    Library()
    {
        project = projects.open(QStringLiteral("bench"));
        NWActionDirectory *library = projectActionLibrary(project.data());
        folder = library->recursivelyGetSubdirectoryCreatingIfNecessary({"Many"});
        NWMacroActionList macros;
        for (const QString &name : macroNames())
            macros.append(new NWMacroAction(name, folder));
        folder->setActions(macros);
        model.setProjectActionsTopLevelDirectory(library);
    }
    ProjectsManager projects;
    FakeMacroEditor editor;
    NWProjectSharedPtr project;
    NWActionDirectory *folder = nullptr;
    QMacroActionLibraryModel model{&editor, nullptr};
};

Library *library = nullptr;

// Each iteration empties the view (`clear`), then times showing the 5,000
// items (`fill`, which returns the list that paints them) to its first paint,
// and one scroll by a page to the next paint.
void timeFirstPaintAndScroll(benchmark::State &state, const std::function<void()> &clear,
                             const std::function<QAbstractItemView *()> &fill, double &firstMs, double &scrollMs)
{
    double firstTotal = 0;
    double scrollTotal = 0;
    for (auto _ : state) {
        clear();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QAbstractItemView *list = fill();
        PaintWatcher watcher(list->viewport());
        watcher.waitForPaint();
        const double first = timer.nsecsElapsed() / 1e6;
        QScrollBar *bar = list->verticalScrollBar();
        timer.restart();
        bar->setValue(bar->value() + bar->pageStep());
        watcher.waitForPaint();
        const double scroll = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime((first + scroll) / 1000);
        firstTotal += first;
        scrollTotal += scroll;
    }
    firstMs = firstTotal / state.iterations();
    scrollMs = scrollTotal / state.iterations();
    state.counters["first_paint_ms"] = firstMs;
    state.counters["scroll_ms"] = scrollMs;
}

void BM_ColumnViewFirstPaintAndScroll(benchmark::State &state)
{
    QtColumnView view;
    view.setModel(&library->model);
    view.resize(1000, 600);
    view.show();
    const QModelIndex folderIndex = library->model.indexCorrespondingToItem(library->folder);
    timeFirstPaintAndScroll(
        state, [&] { view.setSelection({folderIndex.parent()}, QtColumnView::kNoScroll); },
        [&]() -> QAbstractItemView * {
            view.setSelection({folderIndex}, QtColumnView::kNoScroll);
            return view.itemColumnWidgets().last();
        },
        results.columnFirstPaintMs, results.columnScrollMs);
}
BENCHMARK(BM_ColumnViewFirstPaintAndScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlainListFirstPaintAndScroll(benchmark::State &state)
{
    QStringListModel strings(macroNames());
    QStringListModel empty;
    QListView list;
    list.setUniformItemSizes(true);
    list.resize(200, 600);
    list.show();
    timeFirstPaintAndScroll(
        state, [&] { list.setModel(&empty); },
        [&]() -> QAbstractItemView * {
            list.setModel(&strings);
            return &list;
        },
        results.listFirstPaintMs, results.listScrollMs);
}
BENCHMARK(BM_PlainListFirstPaintAndScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A macro of 5,000 actions shown in the actions table and a table view.
struct LongMacro
{
    LongMacro()
    {
        project = projects.open(QStringLiteral("long"));
        NWActionDirectory *library = projectActionLibrary(project.data());
        macro = new NWMacroAction(QStringLiteral("Long"), library);
        library->addAction(macro);
        NWActionList actions;
        for (int i = 0; i < actionCount; ++i)
            actions.append(new NWAction(QStringLiteral("comment"), QStringLiteral("text"), QString::number(i), 1));
        macro->setActions(actions);
        model.setContainingEntity(macro);
        view.setModel(&model);
        view.resize(600, 400);
        view.show();
        QCoreApplication::processEvents();
    }
    // Drops the rows' own drag data at `target`; the time spent making that
    // data, as the start of a drag does, is added to `dragMs`.
    void move(const QList<int> &rows, int target)
    {
        QElapsedTimer timer;
        timer.start();
        QModelIndexList indexes;
        for (int row : rows)
            indexes.append(model.index(row, 0));
        std::unique_ptr<QMimeData> data(model.mimeData(indexes));
        dragMs += timer.nsecsElapsed() / 1e6;
        model.dropMimeData(data.get(), Qt::MoveAction, target, 0, QModelIndex());
    }
    double dragMs = 0;
    ProjectsManager projects;
    FakeMacroEditor editor;
    NWProjectSharedPtr project;
    NWMacroAction *macro = nullptr;
    QtActionsListTableModel model{&editor, nullptr};
    QTableView view;
};

QList<int> everyRow(int from, int step)
{
    QList<int> rows;
    for (int i = from; i < actionCount; i += step)
        rows.append(i);
    return rows;
}

// Times `move` per iteration, with the events it causes, into `ms`; for a
// drop, less the time that `dragMs` gathers for making the drag's data.
void timeMoves(benchmark::State &state, const std::function<void()> &move, double &ms,
               const double *dragMs = nullptr)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        move();
        QCoreApplication::processEvents();
        const double elapsed = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(elapsed / 1000);
        total += elapsed;
    }
    if (dragMs) {
        total -= *dragMs;
        state.counters["drag_start_ms"] = *dragMs / state.iterations();
    }
    ms = total / state.iterations();
    state.counters["ms"] = ms;
}

void BM_MoveAllActions(benchmark::State &state)
{
    LongMacro macro;
    const QList<int> rows = everyRow(0, 1);
    timeMoves(state, [&] { macro.move(rows, actionCount / 2 + 1); }, results.moveAllMs, &macro.dragMs);
    results.dragAllMs = macro.dragMs / state.iterations();
}
BENCHMARK(BM_MoveAllActions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MoveBlockOfActions(benchmark::State &state)
{
    LongMacro macro;
    const QList<int> rows = everyRow(0, 1).mid(0, actionCount / 2);
    timeMoves(state, [&] { macro.move(rows, actionCount); }, results.moveBlockMs, &macro.dragMs);
    results.dragBlockMs = macro.dragMs / state.iterations();
}
BENCHMARK(BM_MoveBlockOfActions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The model's own part of that drop: the move of rows already read.
void BM_ModelMovesBlockOfActions(benchmark::State &state)
{
    LongMacro macro;
    const QList<int> rows = everyRow(0, 1).mid(0, actionCount / 2);
    timeMoves(state, [&] { macro.model.handleMoveDropItem(rows, actionCount); }, results.modelMoveBlockMs);
}
BENCHMARK(BM_ModelMovesBlockOfActions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MoveScatteredActions(benchmark::State &state)
{
    LongMacro macro;
    const QList<int> rows = everyRow(0, 2);
    timeMoves(state, [&] { macro.move(rows, actionCount); }, results.moveScatteredMs, &macro.dragMs);
    results.dragScatteredMs = macro.dragMs / state.iterations();
}
BENCHMARK(BM_MoveScatteredActions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A QStringListModel of as many rows, shown in a table view.
struct PeerList
{
    PeerList()
    {
        QStringList names;
        for (int i = 0; i < actionCount; ++i)
            names.append(QString::number(i));
        strings.setStringList(names);
        view.setModel(&strings);
        view.resize(600, 400);
        view.show();
        QCoreApplication::processEvents();
    }
    QStringListModel strings;
    QTableView view;
};

void BM_PeerMoveAllRows(benchmark::State &state)
{
    PeerList peer;
    // Row by row, as a drop of the whole selection moves them.
    timeMoves(
        state,
        [&] {
            for (int i = 0; i < actionCount / 2; ++i)
                peer.strings.moveRows(QModelIndex(), 0, 1, QModelIndex(), actionCount / 2 + 1);
        },
        results.peerMoveAllMs);
}
BENCHMARK(BM_PeerMoveAllRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeerMoveBlock(benchmark::State &state)
{
    PeerList peer;
    timeMoves(
        state, [&] { peer.strings.moveRows(QModelIndex(), 0, actionCount / 2, QModelIndex(), actionCount); },
        results.peerMoveBlockMs);
}
BENCHMARK(BM_PeerMoveBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeerMoveScattered(benchmark::State &state)
{
    PeerList peer;
    // Every other row to the end, in order: the k-th of them stands at row
    // k once the ones before it have gone.
    timeMoves(
        state,
        [&] {
            for (int k = 0; k < actionCount / 2; ++k)
                peer.strings.moveRows(QModelIndex(), k, 1, QModelIndex(), actionCount);
        },
        results.peerMoveScatteredMs);
}
BENCHMARK(BM_PeerMoveScattered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoableMoves(benchmark::State &state)
{
    double perStep = 0;
    double bytes = 0;
    for (auto _ : state) {
        LongMacro macro;
        const double before = heapBytesInUse();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < undoableMoves; ++i)
            macro.move({i % actionCount}, (i * 7919) % actionCount);
        const double ms = timer.nsecsElapsed() / 1e6;
        bytes = (heapBytesInUse() - before) / undoableMoves;
        state.SetIterationTime(ms / 1000);
        perStep += ms / undoableMoves;
        QElapsedTimer undoTimer;
        undoTimer.start();
        while (!macro.editor.actionManager()->isUndoQueueEmpty())
            macro.editor.actionManager()->undo();
        state.counters["undo_all_ms"] = undoTimer.nsecsElapsed() / 1e6;
    }
    results.undoableMoveMs = perStep / state.iterations();
    results.undoBytesPerStep = bytes;
    state.counters["ms_per_step"] = results.undoableMoveMs;
    state.counters["bytes_per_step"] = bytes;
}
BENCHMARK(BM_UndoableMoves)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Qt's own undo framework moving one row of a string list per command.
class MoveRowCommand : public QUndoCommand
{
public:
    MoveRowCommand(QStringListModel *model, int from, int to) : m_model(model), m_from(from), m_to(to) {}
    void redo() override { m_model->moveRows(QModelIndex(), m_from, 1, QModelIndex(), m_to); }
    void undo() override
    {
        const int now = m_to > m_from ? m_to - 1 : m_to;
        m_model->moveRows(QModelIndex(), now, 1, QModelIndex(), now < m_from ? m_from + 1 : m_from);
    }

private:
    QStringListModel *m_model;
    int m_from;
    int m_to;
};

void BM_PeerUndoStackMoves(benchmark::State &state)
{
    double perStep = 0;
    double bytes = 0;
    for (auto _ : state) {
        PeerList peer;
        QUndoStack stack;
        const double before = heapBytesInUse();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < undoableMoves; ++i) {
            const int from = i % actionCount;
            const int to = (i * 7919) % actionCount;
            if (to != from && to != from + 1)
                stack.push(new MoveRowCommand(&peer.strings, from, to));
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        bytes = (heapBytesInUse() - before) / undoableMoves;
        state.SetIterationTime(ms / 1000);
        perStep += ms / undoableMoves;
    }
    results.peerUndoableMoveMs = perStep / state.iterations();
    results.peerUndoBytesPerStep = bytes;
    state.counters["ms_per_step"] = results.peerUndoableMoveMs;
    state.counters["bytes_per_step"] = bytes;
}
BENCHMARK(BM_PeerUndoStackMoves)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Library shared;
    library = &shared;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    library = nullptr;
    const Results &r = results;
    std::printf("Column view of %d macros: first paint %.2f ms, scroll %.2f ms; plain QListView of %d strings: "
                "%.2f ms, %.2f ms; ratios %.2f and %.2f\n",
                macroCount, r.columnFirstPaintMs, r.columnScrollMs, macroCount, r.listFirstPaintMs, r.listScrollMs,
                ratio(r.columnFirstPaintMs, r.listFirstPaintMs), ratio(r.columnScrollMs, r.listScrollMs));
    std::printf("Drops moving rows of %d actions (peer: QStringListModel::moveRows): all rows %.2f ms, peer %.2f ms, "
                "ratio %.2f; a block of half %.2f ms, peer %.2f ms, ratio %.2f; every other row %.2f ms, peer %.2f ms, "
                "ratio %.2f\n",
                actionCount, r.moveAllMs, r.peerMoveAllMs, ratio(r.moveAllMs, r.peerMoveAllMs), r.moveBlockMs,
                r.peerMoveBlockMs, ratio(r.moveBlockMs, r.peerMoveBlockMs), r.moveScatteredMs, r.peerMoveScatteredMs,
                ratio(r.moveScatteredMs, r.peerMoveScatteredMs));
    std::printf("The same with the drag's data made first (at the drag's start): ratios %.2f, %.2f, %.2f; the block "
                "moved by the model alone, without reading the drag's data: %.2f ms, ratio %.2f\n",
                ratio(r.moveAllMs + r.dragAllMs, r.peerMoveAllMs), ratio(r.moveBlockMs + r.dragBlockMs, r.peerMoveBlockMs),
                ratio(r.moveScatteredMs + r.dragScatteredMs, r.peerMoveScatteredMs), r.modelMoveBlockMs,
                ratio(r.modelMoveBlockMs, r.peerMoveBlockMs));
    std::printf("%d undoable moves in %d actions: %.4f ms and %.0f bytes per step; QUndoStack: %.4f ms and %.0f "
                "bytes per step; ratio %.2f\n",
                undoableMoves, actionCount, r.undoableMoveMs, r.undoBytesPerStep, r.peerUndoableMoveMs,
                r.peerUndoBytesPerStep, ratio(r.undoableMoveMs, r.peerUndoableMoveMs));
    return 0;
}
