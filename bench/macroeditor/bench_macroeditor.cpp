// Macro editor benchmarks. Run by hand:
//   QT_QPA_PLATFORM=offscreen ./bench_macroeditor
// - Pasting 2,000 actions into a macro of 2,000 (the insertion the paste
//   command makes) with the window showing it: target 1 s; the counters give
//   the selection changes and the panel refreshes it caused (both 1).
// - The checks before removing 500 macros from a project of 5,000 macros and
//   50,000 actions, with menus whose buttons run some of them: target 200 ms.
// - Showing the nested-macro menu over a global library of 3,000 macros in
//   100 folders, read from disk: target 300 ms.
// - Selecting a disk folder of 1,000 macro files in the library browser,
//   which reads the folder again: target 200 ms.
// - Copying a folder of 500 macros of 20 actions to the clipboard and pasting
//   it into another folder: reported.

#include "coreapplicationmanager.h"
#include "dialogresponder.h"
#include "entityfiles.h"
#include "nwfilesystemactiondirectory.h"
#include "editoractionmanager.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "nwproject.h"
#include "qmacroactionlibrarymodel.h"
#include "qtactionslisttablemodel.h"
#include "qtmacroeditorwindow.h"
#include "qtcolumnview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Both overrides have empty bodies, so when the manager calls them, the benchmark process and its
// event loop keep running.
class BenchManager : public CoreApplicationManager
{
protected:
    void endProcess(int) override {}
    void exitEventLoop(int) override {}
};

// Answers every question with its last button ("Remove Macros").
class AgreeingUser : public DialogResponder
{
public:
    // install hands back the responder that was active before. The destructor puts that one back,
    // so instances have to end in the reverse order of their creation.
    AgreeingUser() { m_previous = install(this); }
    ~AgreeingUser() override { install(m_previous); }
    QMessageBox::StandardButton respond(const DialogRequest &) override { return QMessageBox::Yes; }
    DialogReply reply(const DialogRequest &request) override
    {
        // With no buttons in the request, the role stays at its default value. The question is
        // still counted.
        DialogReply answer;
        ++questions;
        if (!request.buttonList.isEmpty())
            answer.role = request.buttonList.constLast().role;
        return answer;
    }
    int questions = 0;

private:
    DialogResponder *m_previous = nullptr;
};

// The members are declared so that the temporary folder outlives the rest: implicit destruction
// runs in reverse order, and the project file lies in that folder.
struct Editor
{
    Editor()
    {
        // Settings stored by an earlier Editor in the same run would otherwise carry over into
        // this one.
        QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).clear();
        manager = std::make_unique<BenchManager>();
        const QString path = dir.filePath(QStringLiteral("Bench.qnproj"));
        // The manager opens the project by path, so a file has to exist first. The temporary
        // NWProject that writes it is gone at the end of the statement.
        NWProject(path).save();
        project = manager->openProject(path, true);
    }
    // Teardown runs from the user of the objects to their provider: the window first, then this
    // reference to the project, then the manager.
    ~Editor()
    {
        window.reset();
        project.reset();
        manager.reset();
        // No event loop is started with exec in this program, so objects given to deleteLater
        // would pile up from one Editor to the next. Their deletion events are delivered here by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Kept apart from the constructor so that a benchmark can fill the project before the window
    // exists. Processing events here gets the first show and paint done before anything is
    // measured.
    void openWindow()
    {
        window = std::make_unique<QtMacroEditorWindow>();
        window->show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<BenchManager> manager;
    NWProjectSharedPtr project;
    std::unique_ptr<QtMacroEditorWindow> window;
};

// The actions alternate, beginning with "comment" at index 0: a count of 3 gives comment, pause,
// comment. The caller receives a raw pointer and has to pass the macro to a directory or hold it
// itself, as writeMacroFiles does with a unique_ptr.
NWMacroAction *macroOf(const QString &name, int actions)
{
    auto *macro = new NWMacroAction(name);
    NWActionList list;
    for (int i = 0; i < actions; ++i) {
        auto *action = new NWAction(macro);
        action->setName(i % 2 ? QStringLiteral("pause") : QStringLiteral("comment"));
        list.append(action);
    }
    // The list is set once, after the loop, so the macro does not go through one change per
    // action.
    macro->setActions(list);
    return macro;
}

// A paste doubles the macro, so each iteration builds a new Editor and a new macro of 2,000
// actions instead of reusing the grown one.
void BM_PasteTwoThousandActionsIntoTwoThousand(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor;
        NWMacroAction *macro = macroOf(QStringLiteral("Long"), 2000);
        editor.project->actionLibrary()->addItem(macro);
        editor.openWindow();
        QtMacroEditorWindow *window = editor.window.get();
        window->selectItemInLibraryBrowser(macro);
        // Rows count from zero, so 1999 is the last of the 2,000. The insertion row is asked for
        // later, with this row selected.
        window->setActionListSelectedRows({1999});
        QCoreApplication::processEvents();
        QList<NWProjectEntity *> pasted;
        for (int i = 0; i < 2000; ++i) {
            auto *action = new NWAction;
            action->setName(QStringLiteral("pause"));
            pasted.append(action);
        }
        // Both counters are connected after the macro and the row have been selected and the
        // events processed, so the changes made by the setup are not counted.
        int selectionChanges = 0;
        QObject::connect(window->findChild<QTableView *>(QStringLiteral("buttonActionList"))->selectionModel(), &QItemSelectionModel::selectionChanged,
                         [&selectionChanges] { ++selectionChanges; });
        int refreshes = 0;
        QObject::connect(window->actionsListModelObject(), &QtActionsListTableModel::itemsListChanged,
                         [&refreshes] { ++refreshes; });
        state.ResumeTiming();

        window->actionsListModelObject()->addItems(pasted, window->actionListInsertionRow(),
                                                   QStringLiteral("Paste Actions"));
        // Queued refreshes and repaints that the insertion leaves behind run here, inside the
        // timed part.
        QCoreApplication::processEvents();

        state.PauseTiming();
        if (macro->actions().size() != 4000)
            state.SkipWithError("the paste did not insert every action");
        // Plain assignment: each iteration overwrites the counters, so the report shows the values
        // of the last paste, not a sum.
        state.counters["selection_changes"] = selectionChanges;
        state.counters["refreshes"] = refreshes;
        state.ResumeTiming();
    }
    state.SetLabel("target 1000 ms");
}
// The count is fixed because the untimed setup is long. Left to itself, the library would repeat
// the benchmark until enough measured time had gathered.
BENCHMARK(BM_PasteTwoThousandActionsIntoTwoThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemovalChecksOverFiveThousandMacros(benchmark::State &state)
{
    // One project serves all iterations, since the loop asks the two checks and makes no removal
    // call itself.
    Editor editor;
    NWActionDirectory *library = editor.project->actionLibrary();
    // 5,000 macros of 10 actions in 10 folders; every macro of the later
    // folders runs one macro of the first, so removing the first folder's
    // 500 macros meets 4,500 candidates, each with one nested action.
    QList<NWMacroAction *> removed;
    // Folder 0 has to be filled first: the later folders look up removed.at(i), which needs all
    // 500 entries in place.
    for (int folderIndex = 0; folderIndex < 10; ++folderIndex) {
        NWActionDirectory *folder =
            library->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Folder %1").arg(folderIndex));
        for (int i = 0; i < 500; ++i) {
            // Later folders start with 9 actions because the nested one is added below. Either way
            // a macro ends with 10, which makes 5,000 x 10 = 50,000 actions.
            NWMacroAction *macro = macroOf(QStringLiteral("Macro %1").arg(i), folderIndex ? 9 : 10);
            folder->addItem(macro);
            if (folderIndex == 0) {
                removed.append(macro);
                continue;
            }
            auto *nested = new NWAction(macro);
            nested->setName(QStringLiteral("macroAction"));
            // The path pairs macros by index: Macro 7 of Folder 3 runs Macro 7 of Folder 0. It is
            // read after addItem has put the target into its folder.
            nested->options()->setOption(QStringLiteral("macroActionPath"), removed.at(i)->fullPath());
            NWActionList actions = macro->actions();
            actions.append(nested);
            macro->setActions(actions);
        }
    }
    // Ten menus of twenty buttons, a quarter of them running removed macros.
    NWMenuMap menus;
    for (int m = 0; m < 10; ++m) {
        auto *menu = new NWMenu(QStringLiteral("Menu %1").arg(m), editor.project.data());
        NWMenuItemVector items;
        for (int b = 0; b < 20; ++b) {
            auto *item = new NWMenuItem(menu);
            auto *click = new NWMenuItemAction(item);
            click->setType(NWMenuItemAction::RunMacro);
            // b % 4 is zero for buttons 0, 4, 8, 12 and 16, so 5 of 20 buttons, or 50 over the ten
            // menus, run a macro of Folder 0. The others run macros of Folder 1, which is not
            // selected for removal.
            click->setMacroPath(b % 4 ? QStringList{QStringLiteral("@project"), QStringLiteral("Folder 1"),
                                                    QStringLiteral("Macro %1").arg(b)}
                                      : removed.at(b)->fullPath());
            item->setLeftClickMacroAction(click);
            items.append(item);
        }
        menu->setProperty("menuItems", QVariant::fromValue(items));
        menus.insert(menu->menuName(), menu);
    }
    editor.project->setMenus(menus);
    editor.openWindow();
    QtMacroEditorWindow *window = editor.window.get();
    // Folder 0 holds exactly the macros gathered in `removed`. The selection is read once the
    // events are processed and then reused by all iterations.
    window->selectItemInLibraryBrowser(library->getDirectoryByPath({QStringLiteral("Folder 0")}, false));
    QCoreApplication::processEvents();
    const QModelIndexList selection = window->findChild<QtColumnView *>(QStringLiteral("libraryColumnView"))->selection();
    // Installed before the loop so that the questions are answered in code and no dialog waits for
    // a person.
    AgreeingUser user;

    for (auto _ : state) {
        // The second check runs only if the first returns true, so a refusing answer to the first
        // would leave the menu check out of the measurement.
        const bool proceed = window->checkForNestedMacrosBeingRemovedAndReturnIfRemovalCanProceed(selection)
            && window->checkForMacrosUsedInMenusBeingRemovedAndReturnIfRemovalCanProceed(selection);
        benchmark::DoNotOptimize(proceed);
    }
    // kAvgIterations divides the total by the number of iterations: 20 questions over 10
    // iterations are reported as 2.
    state.counters["questions_per_run"] = benchmark::Counter(user.questions, benchmark::Counter::kAvgIterations);
    state.SetLabel("target 200 ms");
}
BENCHMARK(BM_RemovalChecksOverFiveThousandMacros)->Unit(benchmark::kMillisecond);

// Macro files of `actions` pauses in a disk folder.
void writeMacroFiles(const QString &folder, int count, int actions)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        // The macro is needed just long enough to be written, and the unique_ptr frees it before
        // the next one is made.
        std::unique_ptr<NWMacroAction> macro(macroOf(QStringLiteral("Macro %1").arg(i), actions));
        saveObjectToFile(QDir(folder).filePath(macro->fileName()), macro.get());
    }
}

void BM_NestedMacroMenuOverThreeThousandGlobalMacros(benchmark::State &state)
{
    Editor editor;
    const QString global = NWFilesystemActionDirectory::globalActionLibraryPath();
    // The global library does not lie in the Editor's own folder, so files left by another
    // benchmark would change the number of macros. It is emptied here and again at the end.
    QDir(global).removeRecursively();
    // 100 folders of 30 files make the 3,000 macros, with one action in each.
    for (int folder = 0; folder < 100; ++folder)
        writeMacroFiles(QDir(global).filePath(QStringLiteral("Folder %1").arg(folder)), 30, 1);
    editor.openWindow();
    QtMacroEditorWindow *window = editor.window.get();
    auto *macro = macroOf(QStringLiteral("Host"), 1);
    editor.project->actionLibrary()->addItem(macro);
    // The macro was added while the window was already open, so the window is refreshed before the
    // macro is selected.
    window->refresh();
    window->selectItemInLibraryBrowser(macro);
    QMenu *menu = window->findChild<QPushButton *>(QStringLiteral("buttonActionAddMacroActionButton"))->menu();
    int entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, later iterations could show the menu from what the first one had already
        // read.
        NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
        state.ResumeTiming();
        // Showing builds the menu, the disk library read on the way.
        menu->popup(QPoint(100, 100));
        // popup returns at once, unlike exec, so the events it posts have to be processed here for
        // the showing to be part of the time.
        QCoreApplication::processEvents();
        state.PauseTiming();
        // findChildren searches recursively, so actions owned by submenus are counted too. This is
        // done before the menu closes.
        entries = menu->findChildren<QAction *>().size();
        menu->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["menu_entries"] = entries;
    state.SetLabel("target 300 ms");
    QDir(global).removeRecursively();
}
BENCHMARK(BM_NestedMacroMenuOverThreeThousandGlobalMacros)->Unit(benchmark::kMillisecond);

void BM_SelectADiskFolderOfAThousandMacros(benchmark::State &state)
{
    Editor editor;
    const QString global = NWFilesystemActionDirectory::globalActionLibraryPath();
    QDir(global).removeRecursively();
    writeMacroFiles(QDir(global).filePath(QStringLiteral("Big")), 1000, 5);
    NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
    editor.openWindow();
    QtMacroEditorWindow *window = editor.window.get();
    int listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Going back to the library's root first makes the timed selection of the folder a real
        // change in every iteration.
        window->selectItemInLibraryBrowser(NWFilesystemActionDirectory::globalActionLibrary());
        QCoreApplication::processEvents();
        NWActionDirectory *big =
            NWFilesystemActionDirectory::globalActionLibrary()->getDirectoryByPath({QStringLiteral("Big")}, false);
        state.ResumeTiming();
        // The browser drops the folder's cache and lists it again.
        window->selectItemInLibraryBrowser(big);
        QCoreApplication::processEvents();
        state.PauseTiming();
        // With no current directory the count becomes 0, which makes the check after the loop
        // fail. That check sees the last iteration's value.
        listed = window->currentActionDirectory() ? window->currentActionDirectory()->itemCount() : 0;
        state.ResumeTiming();
    }
    if (listed != 1000)
        state.SkipWithError("the folder did not list its 1,000 macros");
    state.SetLabel("target 200 ms");
    QDir(global).removeRecursively();
}
BENCHMARK(BM_SelectADiskFolderOfAThousandMacros)->Unit(benchmark::kMillisecond);

// One iteration is the whole user action: select the source, copy, select the target, paste. The
// source holds 500 x 20 = 10,000 actions.
void BM_CopyAndPasteAFolderOfFiveHundredMacros(benchmark::State &state)
{
    Editor editor;
    NWActionDirectory *library = editor.project->actionLibrary();
    NWActionDirectory *source = library->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Source"));
    for (int i = 0; i < 500; ++i)
        source->addItem(macroOf(QStringLiteral("Macro %1").arg(i), 20));
    NWActionDirectory *target = library->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Target"));
    editor.openWindow();
    QtMacroEditorWindow *window = editor.window.get();
    int bytes = 0;
    for (auto _ : state) {
        window->selectItemInLibraryBrowser(source);
        window->copySelectedLibraryItemsToClipboard();
        window->selectItemInLibraryBrowser(target);
        window->pasteLibraryItemsFromClipboard();
        state.PauseTiming();
        bytes = QApplication::clipboard()->mimeData()->data(QStringLiteral("application/quintaro-action-library-item")).size();
        if (!target->subdirectoryWithName(QStringLiteral("Source")))
            state.SkipWithError("the folder was not pasted");
        // Undone outside the timed part, so that the next paste again meets a target without a
        // "Source" folder.
        window->undo();
        state.ResumeTiming();
    }
    state.counters["payload_bytes"] = bytes;
    state.SetLabel("reported");
}
BENCHMARK(BM_CopyAndPasteAFolderOfFiveHundredMacros)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin when it is constructed, so the variable has to be set
    // before that. A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so the folder is removed after the application is gone.
    // HOME is changed before any Qt code here asks for a path below it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
