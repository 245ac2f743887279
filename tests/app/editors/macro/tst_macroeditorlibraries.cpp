// Macros between projects, the global library on disk and files: the
// clipboard of actions and library items, quick copies, the Trash, export
// with nested macros and import, with hostile payloads and files.

#include "macroeditorfixture.h"
#include "eventloopwait.h"

#include "applicationidentity.h"
#include "apppreferences.h"
#include "commandlineargumentsmanager.h"
#include "deepcopy.h"
#include "filetrailers.h"
#include "logcapture.h"
#include "macroeditormimetypes.h"
#include "macroeditorwindows.h"
#include "qtlocalpeer.h"
#include "qtmacroeditorclipboarditems.h"
#include "recordedchain.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"

#include <QClipboard>
#include <QFileOpenEvent>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>

#include <functional>

namespace {

// Moves macros, folders and actions between two projects, the global library on disk and files,
// driving the editor window and the library model as a user would, then checks the library tree,
// the undo history, the dialogs shown and the bytes on disk. A test builds its macros with the
// fixture's helpers, selects and focuses the source or the target, queues the answers to the
// dialogs to come, and runs the command. Answers must be queued before the command, because the
// dialog appears while the command runs. The active project is shared state: the window,
// `history()` and the undo steps follow it, so a test that switches projects switches back before
// it looks at the first one's steps. The global library's folder and the Trash are real folders,
// which the tests read directly to see what a command wrote or moved.
class LibraryTransfers : public MacroEditorTest
{
protected:
    // The clipboard belongs to the application and not to the test, so macros copied here would
    // still be there for a paste in the next test of the same process.
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        MacroEditorTest::TearDown();
    }

    // A second project in a folder of its own, made active.
    NWProjectSharedPtr openSecondProject()
    {
        const QString path = QDir(secondDir.path()).filePath(QStringLiteral("Second.qnproj"));
        {
            // The project that writes the file is destroyed at the end of this block, before the
            // manager opens the path. Only the manager's own object then stands for the file.
            NWProject written(path);
            EXPECT_EQ(written.save(), NoError);
        }
        // Opening posts events as well as returning the project. They are delivered before the
        // caller goes on, so that a window showing the first project has had its turn to follow.
        NWProjectSharedPtr second = manager->openProject(path, true);
        QCoreApplication::processEvents();
        return second;
    }
    void activate(const NWProjectSharedPtr &active)
    {
        manager->setActiveProject(active);
        QCoreApplication::processEvents();
    }
    // The window's copy, cut and paste look at the selection and at which view has the focus, so
    // both are set here. A selection without the focus could leave a command working on the list
    // of actions.
    void focusLibrary(NWAbstractLibraryItem *item)
    {
        select(item);
        ui()->libraryColumnView->setFocus();
    }
    // The macro is selected first because the rows are those of the macro shown. With an empty
    // list of rows the macro is shown with no action selected, and a paste then appends at the end
    // instead of going after a selected row.
    void focusActions(NWMacroAction *macro, const QList<int> &rows)
    {
        select(macro);
        selectRows(rows);
        ui()->buttonActionList->setFocus(Qt::OtherFocusReason);
    }
    static NWAction *messageBox(NWMacroAction *owner, const QString &uuid)
    {
        auto *action = new NWAction(owner);
        action->setName(QStringLiteral("messageBox"));
        action->options()->setOption(QStringLiteral("uuid"), uuid);
        // The list is a copy, so appending to it leaves the macro as it was until `setActions`
        // hands the longer list back. The action is created with the macro as its owner, and
        // callers need not delete it.
        NWActionList actions = owner->actions();
        actions.append(action);
        owner->setActions(actions);
        return action;
    }
    static QStringList names(const NWAbstractLibraryItemList &items)
    {
        QStringList result;
        for (NWAbstractLibraryItem *item : items)
            result.append(item->name());
        return result;
    }
    static QStringList kinds(NWMacroAction *macro)
    {
        QStringList result;
        for (NWAction *action : macro->actions())
            result.append(action->name());
        return result;
    }
    static void putOnClipboard(const QString &format, const QByteArray &bytes)
    {
        auto *data = new QMimeData;
        data->setData(format, bytes);
        // The clipboard takes ownership of the data object, which is why it is allocated here and
        // not deleted.
        QApplication::clipboard()->setMimeData(data);
    }
    static QString globalPath(const QString &relative)
    {
        return QDir(NWFilesystemActionDirectory::globalActionLibraryPath()).filePath(relative);
    }
    // The global library read again from disk.
    static NWAbstractLibraryItem *globalItem(const QStringList &path)
    {
        // Clearing the cache makes the library read its folder again, which ends the life of the
        // items read before. A pointer from an earlier call must not be used after this one, so
        // two global items needed together cannot come from two calls of this method.
        NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
        return libraryItemAtPath(QStringList{QStringLiteral("@global")} + path, {}, false);
    }
    static QString trashFolder()
    {
        // The per-user Trash of Linux desktops: what was moved lies under `files`, and a record of
        // where it came from under `info`, with the same name and the suffix `.trashinfo`.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    }

    // A macro of three actions, the last running a macro of another folder.
    NWMacroAction *macroWithThreeActions()
    {
        NWMacroAction *helper = addMacro({QStringLiteral("Lib"), QStringLiteral("Helper")}, {QStringLiteral("pause")});
        NWMacroAction *main = addMacro({QStringLiteral("Main")}, {QStringLiteral("pause"), QStringLiteral("pause")});
        // The two pauses differ so that the actions can be told apart in the file. The value 10
        // also serves the test that flips one bit after `pauseTime=1`: the digit 0 becomes 1, and
        // the pause reads 11.
        main->actions().at(0)->options()->setOption(QStringLiteral("pauseTime"), 10);
        main->actions().at(1)->options()->setOption(QStringLiteral("pauseTime"), 20);
        nestedMacroAction(main, helper->fullPath());
        return main;
    }
    // The bytes of the macro's export, alone or with its nested macros.
    QByteArray exported(NWMacroAction *macro, bool withNestedMacros)
    {
        const QString path = dir.filePath(withNestedMacros ? QStringLiteral("Exported.qnmacros")
                                                           : QStringLiteral("Exported.qnmacro"));
        // The two exports report differently, one with a bool and the other with an error code.
        // The comparison with `NoError` belongs to the second branch alone, so both branches give
        // a bool.
        EXPECT_TRUE(withNestedMacros ? macro->exportMacroActionWithNestedMacros(path)
                                     : macro->exportMacroAction(path) == NoError);
        QByteArray bytes;
        EXPECT_EQ(readWholeFile(path, bytes), QFileDevice::NoError);
        return bytes;
    }
    // The bytes of the macro's file as the global library writes it (the
    // macro a top-level one of the project's library).
    QByteArray inGlobalLibraryForm(NWMacroAction *macro)
    {
        // The file is produced by the real quick copy, not built by hand, so its form is the one
        // the library writes. As a side effect the macro stays selected and its file stays in the
        // global library, where a caller can go on to use it.
        focusLibrary(macro);
        window->copySelectedLibraryItemsToGlobalLibraryWithSamePath();
        QByteArray bytes;
        EXPECT_EQ(readWholeFile(globalPath(macro->fileName()), bytes), QFileDevice::NoError);
        return bytes;
    }
    // The bytes with the lowest bit of the byte after `text` flipped.
    static QByteArray flippedAfter(QByteArray bytes, const QByteArray &text)
    {
        // If the text is missing, `indexOf` gives -1 and `at` becomes one less than the text's
        // length, which the next line reports. The text must not stand at the very end of the
        // bytes, since the byte after it is the one changed.
        const int at = bytes.indexOf(text) + text.size();
        EXPECT_GT(at, text.size() - 1);
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    }
    // The file handed over by the desktop's launcher, once it is handled.
    FileOpenOutcome launch(const QString &path)
    {
        // The outcome arrives through a callback that may run later from the event loop, so events
        // are processed until the list is filled. One path is handed over, so the first entry is
        // its outcome. If nothing arrives in time, the expectation fails and the caller gets a
        // refusal with a recognizable reason instead of reading an empty list.
        QList<FileOpenOutcome> outcomes;
        manager->handleLauncherRequest({path}, [&outcomes](const QList<FileOpenOutcome> &done) { outcomes = done; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, hangTimeoutMs));
        return outcomes.value(0, FileOpenOutcome::notOpened(QStringLiteral("never handled")));
    }

    // Members are destroyed after `TearDown`, so the folder of the second project exists for as
    // long as the base class may still have that project open.
    QTemporaryDir secondDir;
};

} // namespace

// ---- Clipboard ----

TEST_F(LibraryTransfers, MacrosFoldersAndActionsTravelBetweenTwoProjects)
{
    NWMacroAction *greet = addMacro({QStringLiteral("Tools"), QStringLiteral("Greet")},
                                    {QStringLiteral("pause"), QStringLiteral("comment"), QStringLiteral("click")});
    addMacro({QStringLiteral("Tools"), QStringLiteral("Deep"), QStringLiteral("Inner")}, {QStringLiteral("pause")});
    greet->actions().at(1)->options()->setOption(QStringLiteral("text"), QStringLiteral("hello"));
    NWActionDirectory *tools = library()->getDirectoryByPath({QStringLiteral("Tools")}, false);
    const NWProjectSharedPtr first = project;

    // The rows are given backwards on purpose. The paste below must yield comment before click,
    // the order of rows 1 and 2 in the macro, whatever order they were selected in.
    focusActions(greet, {2, 1});
    window->copyActionTriggered();
    ASSERT_TRUE(clipboardContainsActions());
    // The action format is the sole one offered, so other programs find no text to paste and the
    // library does not mistake the actions for library items.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->formats(), QStringList{MacroEditorMimeTypes::action()});

    const NWProjectSharedPtr second = openSecondProject();
    ASSERT_TRUE(second);
    auto *target = new NWMacroAction(QStringLiteral("Target"));
    auto *existing = new NWAction(target);
    existing->setName(QStringLiteral("pause"));
    target->setActions(NWActionList({existing}));
    second->actionLibrary()->addItem(target);
    // The target was added straight to the library and not through a command of the window, so the
    // window has to be told to show it before it can be selected.
    window->refresh();
    focusActions(target, {});
    window->pasteActionTriggered();
    EXPECT_EQ(kinds(target), (QStringList{"pause", "comment", "click"})) << "in row order, appended";
    EXPECT_EQ(target->actions().at(1)->options()->getOption(QStringLiteral("text")).toString(),
              QStringLiteral("hello"));
    EXPECT_EQ(lastStep(), QStringLiteral("Paste Actions"));
    // The pasted rows are left selected, and the single undo that follows takes both away again: a
    // paste of several actions is one step.
    EXPECT_EQ(window->buttonActionListCurrentSelectedRows().size(), 2);
    window->undo();
    EXPECT_EQ(kinds(target), QStringList{"pause"});

    activate(first);
    focusLibrary(tools);
    window->copyActionTriggered();
    ASSERT_TRUE(clipboardContainsActionLibraryItems());
    activate(second);
    focusLibrary(second->actionLibrary());
    window->pasteActionTriggered();
    EXPECT_EQ(lastStep(), QStringLiteral("Paste Library Items"));
    NWActionDirectory *pasted = second->actionLibrary()->getDirectoryByPath({QStringLiteral("Tools")}, false);
    ASSERT_NE(pasted, nullptr);
    // A paste must make new objects. The same pointer would mean that the folder had been moved
    // out of the first project, whose own `Tools` is looked at again at the end.
    EXPECT_NE(pasted, tools);
    EXPECT_EQ(names(pasted->allItems(3)), (QStringList{"Deep", "Greet"}));
    // `Inner` lies one folder further down than the names just compared, so this shows that the
    // copy went down the whole tree and not just one level.
    EXPECT_TRUE(macroActionAtPath({"@project", "Tools", "Deep", "Inner"}, second, false));
    window->undo();
    EXPECT_EQ(second->actionLibrary()->getDirectoryByPath({QStringLiteral("Tools")}, false), nullptr);
    // The first project keeps its own.
    EXPECT_EQ(names(tools->allItems(3)), (QStringList{"Deep", "Greet"}));
}

// Copies pasted beside their original take the first free name. With `Greet` taken the first is
// `Greet copy`, the second `Greet copy 2` and the third `Greet copy 3`, and the step is named a
// duplication instead of a paste.
TEST_F(LibraryTransfers, PastingIntoTheFolderOfTheCopyDuplicatesUnderFreeNames)
{
    NWMacroAction *greet = addMacro({QStringLiteral("Tools"), QStringLiteral("Greet")}, {QStringLiteral("pause")});
    NWActionDirectory *tools = greet->parentDirectory();
    focusLibrary(greet);
    window->copyActionTriggered();
    for (const char *expected : {"Greet copy", "Greet copy 2"}) {
        // The original is selected anew in each round, since the selection may have gone to the
        // macro just pasted. It also decides the folder that the paste goes to.
        focusLibrary(tools->actionWithName(QStringLiteral("Greet")));
        window->pasteActionTriggered();
        EXPECT_EQ(lastStep(), QStringLiteral("Duplicate Library Items"));
        EXPECT_NE(tools->actionWithName(QLatin1String(expected)), nullptr) << expected;
    }
    // Library items on the clipboard are pasted even with the actions focused.
    focusActions(greet, {0});
    window->pasteActionTriggered();
    EXPECT_NE(tools->actionWithName(QStringLiteral("Greet copy 3")), nullptr);
    EXPECT_EQ(greet->actions().size(), 1);

    // A cut macro pasted back comes under its own name.
    focusLibrary(greet);
    window->cutActionTriggered();
    EXPECT_EQ(lastStep(), QStringLiteral("Cut Library Items"));
    EXPECT_EQ(tools->actionWithName(QStringLiteral("Greet")), nullptr);
    // `Greet` is gone after the cut, so another macro of the same folder is selected to make
    // `Tools` the target. The name `Greet` is free again, which is why the pasted macro gets it
    // without an addition.
    focusLibrary(tools->actionWithName(QStringLiteral("Greet copy")));
    window->pasteActionTriggered();
    EXPECT_NE(tools->actionWithName(QStringLiteral("Greet")), nullptr);
}

TEST_F(LibraryTransfers, AnotherProjectMadeActiveDuringTheNameQuestionGetsNoStep)
{
    NWMacroAction *twin = addMacro({QStringLiteral("Twin")});
    QMacroActionLibraryModel *model = window->libraryModelObject();
    // The index is taken while the first project is active, as the target that the paste was
    // started with. By the time the question is answered it no longer belongs to the library
    // shown.
    const QModelIndex root = model->indexCorrespondingToItem(library());
    const int steps = history()->undoQueueSize();
    NWProjectSharedPtr second;
    // A request from the command line opens a project while the question shows.
    dialogs.whileShowing([&](const DialogRequest &) { second = openSecondProject(); });
    // The answer agrees to the overwrite, so what stops the paste is the change of project alone.
    // Without that check the answer would replace `Twin`, or put a step into the history of the
    // wrong project.
    dialogs.answerNextButton(QStringLiteral("Overwrite"));
    auto *pasted = new NWMacroAction(QStringLiteral("Twin"));
    const bool taken = model->pasteItems({pasted}, root);
    EXPECT_FALSE(taken);
    // `pasteItems` takes ownership of the items only when it returns true. After false they still
    // belong to the caller, who has to delete them.
    if (!taken)
        delete pasted;
    ASSERT_TRUE(second);
    EXPECT_EQ(library()->itemWithName(QStringLiteral("Twin")), twin);
    EXPECT_TRUE(history()->isUndoQueueEmpty()) << "the second project's history";
    // `history()` gives the active project's steps. The first project must be active again before
    // its count can be compared with the one taken at the start.
    activate(project);
    EXPECT_EQ(history()->undoQueueSize(), steps);
}

TEST_F(LibraryTransfers, APastedMessageBoxGetsAnIdentifierOfItsOwn)
{
    const QString uuid = QStringLiteral("{11111111-2222-4333-8444-555555555555}");
    NWMacroAction *boxes = addMacro({QStringLiteral("Boxes")});
    messageBox(boxes, uuid);
    focusActions(boxes, {0});
    window->copyActionTriggered();
    // The row is selected again before the paste, so the new action lands right after it. The
    // original is then at index 0 and the copy at index 1, which is the one read below.
    focusActions(boxes, {0});
    window->pasteActionTriggered();
    ASSERT_EQ(boxes->actions().size(), 2);
    const QString pasted = boxes->actions().at(1)->options()->getOption(QStringLiteral("uuid")).toString();
    EXPECT_TRUE(isMessageBoxIdentifier(pasted));
    // The identifier has to tell one message box from another. Copying the option as it stands
    // would leave two actions of the macro with the same one, so a paste gives the new action
    // another identifier of the valid form.
    EXPECT_NE(pasted, uuid);
}

TEST_F(LibraryTransfers, ForeignOrMalformedPayloadsChangeNothing)
{
    NWMacroAction *greet = addMacro({QStringLiteral("Tools"), QStringLiteral("Greet")}, {QStringLiteral("pause")});
    NWActionDirectory *tools = greet->parentDirectory();

    // Real payloads of the other kind, under the wrong format.
    QByteArray actionsPayload;
    // Both payloads are made by the real serializer, so they are well formed and fail only because
    // of the format they are offered under. That separates a check of the kind of content from a
    // check of the syntax.
    QByteArray libraryPayload;
    {
        QtMacroEditorClipboardItems container;
        container.setToActionList(greet->actions());
        ASSERT_EQ(serializeQuintaroObjectToByteArray(&container, actionsPayload), NoError);
        container.setToLibraryItemList(NWAbstractLibraryItemList({greet}));
        ASSERT_EQ(serializeQuintaroObjectToByteArray(&container, libraryPayload), NoError);
    }
    struct Case
    {
        const char *name;
        QString format;
        QByteArray bytes;
    };
    // Between them the cases cover content of the wrong kind, text that is no INI data, the bare
    // name of an action, a format that is present with no bytes, and a type name the reader must
    // not create an object for: `QTimer` is a real Qt class, but no class of the macro model.
    const Case cases[] = {
        {"actions as library items", MacroEditorMimeTypes::libraryItem(), actionsPayload},
        {"library items as actions", MacroEditorMimeTypes::action(), libraryPayload},
        {"text", MacroEditorMimeTypes::libraryItem(), "not an INI text \x01\x02 [ ]\n["},
        {"an action kind from a drag", MacroEditorMimeTypes::action(), "pause"},
        {"nothing", MacroEditorMimeTypes::action(), QByteArray()},
        {"a class that is no model class", MacroEditorMimeTypes::libraryItem(),
         "[items]\n0\\__objectType=QTimer\n0\\interval=5\nsize=1\n"},
    };
    const int steps = history()->undoQueueSize();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putOnClipboard(c.format, c.bytes);
        // A new capture for each case, so that the error looked for below comes from this payload
        // and not from the one before. A refused paste must leave a line in the log even though
        // nothing else changes.
        LogCapture log;
        focusActions(greet, {0});
        window->pasteActionTriggered();
        EXPECT_EQ(kinds(greet), QStringList{"pause"});
        EXPECT_EQ(names(tools->allItems(3)), QStringList{"Greet"});
        EXPECT_EQ(history()->undoQueueSize(), steps);
        EXPECT_FALSE(log.messages().filter(QStringLiteral("Error: ")).isEmpty()) << qPrintable(log.messages().join('\n'));
    }

    // A root cannot be copied, so cutting it removes nothing.
    focusLibrary(library());
    window->cutActionTriggered();
    EXPECT_EQ(history()->undoQueueSize(), steps);
    EXPECT_EQ(names(tools->allItems(3)), QStringList{"Greet"});
}

// ---- The global library on disk ----

TEST_F(LibraryTransfers, AQuickCopyToTheGlobalLibraryWritesTheNamedFile)
{
    // The characters `:` and `/` cannot be kept in the file name, so each becomes an underscore:
    // `a:b/c` is written as `a_b_c.qnmacro`. The slash would otherwise name a folder `a:b` with a
    // file in it.
    NWMacroAction *odd = addMacro({QStringLiteral("Plain"), QStringLiteral("a:b/c")}, {QStringLiteral("pause")});
    // A folder named `..` is a plain name in the library but means the parent folder on disk. It
    // is written as `__`, which keeps `Up` inside the global library.
    addMacro({QStringLiteral(".."), QStringLiteral("Up")}, {QStringLiteral("pause")});
    const int steps = history()->undoQueueSize();
    focusLibrary(odd);
    window->copySelectedLibraryItemsToGlobalLibraryWithSamePath();
    const QString written = globalPath(QStringLiteral("Plain/a_b_c.qnmacro"));
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(history()->undoQueueSize(), steps) << "a disk write is not a step";
    NWMacroAction readBack;
    // The file name has lost the original characters, so the name must be stored inside the file
    // as well. Reading it back gives `a:b/c` again.
    ASSERT_EQ(loadObjectFromFile(written, &readBack), NoError);
    EXPECT_EQ(readBack.name(), QStringLiteral("a:b/c"));
    EXPECT_EQ(kinds(&readBack), QStringList{"pause"});
    // Hidden entries are listed too, because a temporary file left by the writing could have a
    // name that starts with a dot and would be missed by a plain listing.
    EXPECT_TRUE(QDir(globalPath(QStringLiteral("Plain"))).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                    == QStringList{QStringLiteral("a_b_c.qnmacro")})
        << "nothing staged is left";

    focusLibrary(library()->getDirectoryByPath({QStringLiteral("..")}, false));
    window->copySelectedLibraryItemsToGlobalLibraryWithSamePath();
    EXPECT_TRUE(QFileInfo::exists(globalPath(QStringLiteral("__/Up.qnmacro"))));

    // Writing over a same-named folder asks, then trashes the old one whole.
    const QString plainFolder = globalPath(QStringLiteral("Plain"));
    // This puts an empty file into the folder that exists nowhere in the project. Whether it stays
    // or goes tells a cancelled copy from one that replaced the folder, and a replacement from a
    // merge of the two folders.
    QFile(QDir(plainFolder).filePath(QStringLiteral("Old.qnmacro"))).open(QIODevice::WriteOnly);
    QDir().mkpath(globalPath(QStringLiteral("Keep")));
    focusLibrary(odd->parentDirectory());
    // No answer is queued for this call, so the question gets its default, which cancels. The same
    // command is then run again with the answer queued.
    window->copySelectedLibraryItemsToGlobalLibraryWithSamePath();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("<b>Replace items?</b>"));
    EXPECT_TRUE(QFileInfo::exists(QDir(plainFolder).filePath(QStringLiteral("Old.qnmacro")))) << "cancelled";
    dialogs.answerNextButton(QStringLiteral("Overwrite"));
    window->copySelectedLibraryItemsToGlobalLibraryWithSamePath();
    EXPECT_FALSE(QFileInfo::exists(QDir(plainFolder).filePath(QStringLiteral("Old.qnmacro"))));
    EXPECT_TRUE(QFileInfo::exists(globalPath(QStringLiteral("Plain/a_b_c.qnmacro"))));
    EXPECT_TRUE(QFileInfo::exists(globalPath(QStringLiteral("Keep"))));
    // The old folder is in the Trash as a whole, with the file that the new one lacks, so the user
    // can get it back. `Keep` beside it shows that the replacement reaches no further than the
    // name asked about.
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/Plain/Old.qnmacro")));
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/info/Plain.trashinfo")));

    // A copy to a folder of the user's choice creates it with its parents.
    QTemporaryDir chosen;
    const QString deep = QDir(chosen.path()).filePath(QStringLiteral("a/b"));
    focusLibrary(odd);
    window->copySelectedLibraryItemsToGlobalLibraryAtPath(deep);
    EXPECT_TRUE(QFileInfo::exists(QDir(deep).filePath(QStringLiteral("a_b_c.qnmacro"))));
}

// The question runs an event loop of its own, in which anything may happen to the selected items.
// The copy has to notice afterwards that they are gone, even when the answer is to overwrite, and
// must then leave the existing file alone.
TEST_F(LibraryTransfers, ItemsWhoseProjectClosedDuringTheReplaceQuestionAreNotWritten)
{
    // A guarded pointer turns null when its object is destroyed, so the test can tell that the
    // macro is really gone without touching freed memory.
    const QPointer<NWMacroAction> late =
        addMacro({QStringLiteral("Closing"), QStringLiteral("Late")}, {QStringLiteral("pause")});
    const QString target = globalPath(QStringLiteral("Late.qnmacro"));
    QDir().mkpath(globalPath(QString()));
    QFile(target).open(QIODevice::WriteOnly);
    focusLibrary(late);
    // A request from the command line closes the project while the question
    // shows; the question's event loop deletes it.
    dialogs.whileShowing([this](const DialogRequest &) {
        ASSERT_TRUE(manager->closeProject(project.toWeakRef(), {}));
        // The fixture's own reference has to go as well, since a shared pointer still held would
        // keep the project and its macros alive after the close.
        project.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    dialogs.answerNextButton(QStringLiteral("Overwrite"));
    window->copySelectedLibraryItemsToGlobalLibraryAtPath(globalPath(QString()));
    // This is the premise of the test. If the macro had survived the question, the check on the
    // file would prove nothing about deleted items.
    ASSERT_TRUE(late.isNull());
    // The file was created empty, so a size above 0 would mean that a macro had been written into
    // it.
    EXPECT_EQ(QFileInfo(target).size(), 0) << "the file asked about stays as it was";
    QFile::remove(target);
}

TEST_F(LibraryTransfers, NothingIsWrittenThroughALinkOutOfTheFolder)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Linked"), QStringLiteral("M")}, {QStringLiteral("pause")});
    QTemporaryDir outside;
    QDir().mkpath(NWFilesystemActionDirectory::globalActionLibraryPath());
    // The library's folder now has an entry `Linked` that leads to a folder elsewhere. The quick
    // copy wants to write `Linked/M.qnmacro`, which without a check would follow the link and land
    // outside.
    ASSERT_TRUE(QFile::link(outside.path(), globalPath(QStringLiteral("Linked"))));
    focusLibrary(macro);
    window->copySelectedLibraryItemsToGlobalLibraryWithSamePath();
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Error Copying Library Items"));

    // An entry of the target folder that leads out of it is neither trashed
    // nor written through.
    QTemporaryDir chosen;
    // Here the link bears the name of the folder to be written, so it is itself the item to be
    // replaced. The answer below agrees to that, and still the link must stay in place and its
    // target empty.
    ASSERT_TRUE(QFile::link(outside.path(), QDir(chosen.path()).filePath(QStringLiteral("Linked"))));
    focusLibrary(macro->parentDirectory());
    dialogs.answerNextButton(QStringLiteral("Overwrite"));
    window->copySelectedLibraryItemsToGlobalLibraryAtPath(chosen.path());
    EXPECT_TRUE(QFileInfo(QDir(chosen.path()).filePath(QStringLiteral("Linked"))).isSymLink());
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    QFile::remove(globalPath(QStringLiteral("Linked")));
}

// The copy keeps the path that the macro has in its own library, so `Basics` has to be made in the
// project first. Folder and macro form one step: one undo takes both away, and no empty folder is
// left behind.
TEST_F(LibraryTransfers, AQuickCopyToTheProjectMakesTheFoldersInOneStep)
{
    NWMacroAction *hello = builtInMacro();
    focusLibrary(hello);
    const int steps = history()->undoQueueSize();
    window->copySelectedLibraryItemsToProjectLibraryWithSamePath();
    EXPECT_EQ(history()->undoQueueSize(), steps + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Copy Library Items"));
    NWMacroAction *copy = macroActionAtPath({"@project", "Basics", "Hello"}, project, false);
    ASSERT_NE(copy, nullptr);
    // The built-in library cannot be edited, but the copy in the project must be. A read-only mark
    // carried along would make the copied macro useless there.
    EXPECT_FALSE(copy->isReadOnly());
    EXPECT_EQ(kinds(copy), QStringList{"pause"});
    EXPECT_EQ(window->currentActionDirectory(), copy->parentDirectory());

    // Into a folder that has one of that name: asked, and cancelled.
    focusLibrary(builtInMacro());
    window->copySelectedLibraryItemsToProjectLibraryWithSamePath();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("<b>Replace items?</b>"));
    EXPECT_EQ(history()->undoQueueSize(), steps + 1);

    window->undo();
    EXPECT_EQ(library()->getDirectoryByPath({QStringLiteral("Basics")}, false), nullptr);

    // A selected library itself is copied nowhere.
    focusLibrary(NWFilesystemActionDirectory::builtinActionLibrary());
    window->copySelectedLibraryItemsToProjectLibraryWithSamePath();
    window->copySelectedLibraryItemsToGlobalLibraryWithSamePath();
    // The undo above took the count back to `steps`, so equality here means that neither command
    // on the library's root added anything.
    EXPECT_EQ(history()->undoQueueSize(), steps);
    EXPECT_TRUE(library()->allItems(3).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(globalPath(QStringLiteral("Basics"))));
}

// The command works on files and cannot be undone in the editor, so it asks first, with Cancel as
// the default, and then moves the files to the Trash instead of deleting them. Items of a project
// have the undo history for that, and the command does not even ask about them.
TEST_F(LibraryTransfers, GlobalItemsGoToTheTrashAfterAQuestion)
{
    const QString folder = globalPath(QStringLiteral("Bin"));
    QDir().mkpath(folder);
    for (const char *name : {"One", "Two"}) {
        NWMacroAction macro{QString::fromLatin1(name)};
        ASSERT_EQ(saveObjectToFile(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".qnmacro")), &macro),
                  NoError);
    }
    // A file name that is not the name's file-name form: the file itself goes.
    QFile::copy(QDir(folder).filePath(QStringLiteral("One.qnmacro")), QDir(folder).filePath(QStringLiteral("x:y.qnmacro")));
    auto *one = globalItem({QStringLiteral("Bin"), QStringLiteral("One")});
    ASSERT_NE(one, nullptr);
    focusLibrary(one);
    EXPECT_TRUE(ui()->libraryRemoveButton->isEnabled());

    // With no answer queued the question is cancelled, so the first click must leave the file in
    // place. The second click has its answer queued and moves it.
    ui()->libraryRemoveButton->click();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("<b>Move to trash?</b>"));
    EXPECT_TRUE(dialogs.last().text.contains(
        QStringLiteral("Are you sure you want to move the following global library item to the trash:</p><p>One</p>")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("One.qnmacro")))) << "Cancel is the default";

    dialogs.answerNextButton(QStringLiteral("Remove"));
    ui()->libraryRemoveButton->click();
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("One.qnmacro"))));
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/One.qnmacro")));
    QFile info(trashFolder() + QStringLiteral("/info/One.qnmacro.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("Path=")) << "the Trash knows where it was";
    // The browser shows the folder read again.
    EXPECT_EQ(window->currentActionDirectory(), globalItem({QStringLiteral("Bin")}));
    // The copied file still holds the name `One` inside but is listed as `x:y`, after its file.
    // Written by the library, that name would give `x_y.qnmacro`, so removing the item by a name
    // worked out anew would miss the file.
    EXPECT_EQ(names(window->currentActionDirectory()->allItems(3)), (QStringList{"Two", "x:y"}));

    // The cache is cleared once and both items are then looked up without the helper. Calling
    // `globalItem` twice would clear it again in between and leave `two` pointing at an item that
    // is gone.
    NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
    auto *two = libraryItemAtPath({QStringLiteral("@global"), QStringLiteral("Bin"), QStringLiteral("Two")}, {}, false);
    auto *odd = libraryItemAtPath({QStringLiteral("@global"), QStringLiteral("Bin"), QStringLiteral("x:y")}, {}, false);
    window->selectItemsInLibraryBrowser(NWAbstractLibraryItemList({two, odd}));
    ui()->libraryColumnView->setFocus();
    dialogs.answerNextButton(QStringLiteral("Remove"));
    window->queryMoveSelectedGlobalLibraryItemsToTrash();
    // With more than one item the wording changes to the plural and the names stand on lines of
    // their own, in the order listed.
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("following global library items to the trash:</p><p>Two<br />x:y</p>")));
    EXPECT_TRUE(QDir(folder).isEmpty());

    // Project items never go to the Trash.
    NWMacroAction *mine = addMacro({QStringLiteral("Mine")});
    focusLibrary(mine);
    const int asked = dialogs.count();
    window->queryMoveSelectedGlobalLibraryItemsToTrash();
    EXPECT_EQ(dialogs.count(), asked);
}

// Clicking Remove must still have its effect although the item objects behind the question were
// replaced. What was asked about has to be known by something that outlives them, and the file is
// gone from the folder afterwards.
TEST_F(LibraryTransfers, GlobalItemsReadAgainWhileTheTrashQuestionShowsStillGo)
{
    const QString folder = globalPath(QStringLiteral("Bin"));
    QDir().mkpath(folder);
    NWMacroAction macro{QStringLiteral("Asked")};
    ASSERT_EQ(saveObjectToFile(QDir(folder).filePath(QStringLiteral("Asked.qnmacro")), &macro), NoError);
    focusLibrary(globalItem({QStringLiteral("Bin"), QStringLiteral("Asked")}));
    // A request from the command line selects the global library, which
    // reads it again from disk: the items asked about are gone.
    dialogs.whileShowing([this](const DialogRequest &) { window->selectLibraryItem({QStringLiteral("@global")}); });
    dialogs.answerNextButton(QStringLiteral("Remove"));
    window->queryMoveSelectedGlobalLibraryItemsToTrash();
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Asked.qnmacro"))));
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/Asked.qnmacro")));
    EXPECT_EQ(window->currentActionDirectory(), globalItem({QStringLiteral("Bin")}));
}

// ---- Nesting ----

namespace {

const QString tooDeepTitle = QStringLiteral("Folders Nested Too Deeply");

QString tooDeepText(const QString &folder)
{
    // The number is filled in before the folder's name. A name that contains a mark such as `%1`
    // then goes in last and is not taken for a place to fill.
    return QStringLiteral("Folders of a macro library can be nested at most %1 levels deep, so nothing was added to "
                          "the folder \"%2\".")
        .arg(NWActionDirectory::maximumNestingDepth)
        .arg(folder);
}

} // namespace

// Each library folder costs two levels of a project's object tree, whose
// depth the writer and the reader limit: the browser's new folders stop at
// the deepest folder that a project saves, with a message, and a project
// with a macro holding a UI element recorded as deep as a macro keeps in
// that folder saves and loads.
TEST_F(LibraryTransfers, NewFoldersStopAtTheDeepestThatAProjectSaves)
{
    QMacroActionLibraryModel *model = window->libraryModelObject();
    NWActionDirectory *folder = library();
    // The path starts with the library's own name, which the lookups and `addMacro` calls below do
    // not take. They get `path.mid(1)`, the folders alone.
    QStringList path{QStringLiteral("@project")};
    for (int depth = 1; depth <= NWActionDirectory::maximumNestingDepth; ++depth) {
        // Each round adds one folder inside the last. It is the first in its parent, so its name
        // is `Untitled folder` without a number, and the loop ends with as many nested folders as
        // the limit allows.
        window->addDirectoryToLibrary(model->indexCorrespondingToItem(folder));
        folder = folder->subdirectoryWithName(QStringLiteral("Untitled folder"));
        ASSERT_NE(folder, nullptr) << depth;
        path << folder->name();
    }
    // Each new folder opened its name for editing: the last editor is closed
    // as the user would, keeping the name.
    for (QLineEdit *editor : ui()->libraryColumnView->findChildren<QLineEdit *>()) {
        if (editor->isVisible())
            QTest::keyClick(editor, Qt::Key_Escape);
    }
    const int steps = history()->undoQueueSize();
    const int asked = dialogs.count();
    // One folder more would exceed the limit. The refusal must leave no folder and no step, and
    // show exactly one message, which names the folder that could not take it.
    window->addDirectoryToLibrary(model->indexCorrespondingToItem(folder));
    EXPECT_TRUE(folder->subdirectories().isEmpty());
    EXPECT_EQ(history()->undoQueueSize(), steps);
    ASSERT_EQ(dialogs.count(), asked + 1);
    EXPECT_EQ(dialogs.last().title, tooDeepTitle);
    EXPECT_EQ(dialogs.last().text, tooDeepText(QStringLiteral("Untitled folder")));

    constexpr int levels = UIElement::maximumHierarchySize;
    // Both limits are used up together: the macro lies in the deepest folder and its element is as
    // deep as a macro keeps. If this combination can be saved and read, a shallower folder or
    // element cannot be what exceeds the depth of the file.
    NWMacroAction *deep = addMacro(path.mid(1) + QStringList{QStringLiteral("Deep")}, {QStringLiteral("waitForUIElement")});
    deep->actions().at(0)->options()->setOption(QStringLiteral("targetUIElement"), recordedChainCollection(levels));
    ASSERT_EQ(project->save(), NoError);
    // A separate project object reads the file, so the comparison is with what was written and not
    // with the objects still in memory.
    NWProject loaded(project->path());
    QString sourceHash;
    bool checksumValid = false;
    ASSERT_EQ(loaded.load(sourceHash, checksumValid), NoError);
    const NWMacroAction *read = loaded.actionLibrary()->getActionByPath(path.mid(1) + QStringList{"Deep"}, false);
    ASSERT_NE(read, nullptr);
    const auto *collection = qobject_cast<UIElementCollection *>(
        read->actions().at(0)->options()->getOption(QStringLiteral("targetUIElement")).value<QObject *>());
    // The option holds a plain object pointer. The cast gives null if something else was read, and
    // the list could be empty if the reader had dropped the element, so both are ruled out before
    // the first element is used.
    ASSERT_TRUE(collection && !collection->elements().isEmpty());
    EXPECT_EQ(collection->elements().at(0)->hierarchySize(), levels);
}

// Pasting, dropping, importing and quick copies are refused as a new folder
// is when they would nest a folder deeper, and change nothing.
TEST_F(LibraryTransfers, PastesDropsImportsAndCopiesNestNoDeeperThanNewFolders)
{
    QMacroActionLibraryModel *model = window->libraryModelObject();
    QStringList chain;
    // The loop stops one short of the limit. With a limit of 5 it would give F1 to F4, so
    // `nearlyDeepest` is at level 4 and `Deepest` inside it at level 5.
    for (int i = 1; i < NWActionDirectory::maximumNestingDepth; ++i)
        chain << QStringLiteral("F%1").arg(i);
    addMacro(chain + QStringList{QStringLiteral("Deepest"), QStringLiteral("Last")});
    // The deepest folder and the one above it, and a folder with one folder
    // in it.
    NWActionDirectory *nearlyDeepest = library()->getDirectoryByPath(chain, false);
    NWActionDirectory *deepest = nearlyDeepest->subdirectoryWithName(QStringLiteral("Deepest"));
    ASSERT_EQ(deepest->nestingDepth(), NWActionDirectory::maximumNestingDepth);
    // `Two` holds the folder `Inner`, so it needs two levels. Put into `nearlyDeepest` it would
    // itself lie at the limit and `Inner` one beyond it, so the refusal must count the folders
    // inside an item and not just the item.
    NWMacroAction *helper = addMacro({QStringLiteral("Two"), QStringLiteral("Inner"), QStringLiteral("Helper")},
                                     {QStringLiteral("pause")});
    NWMacroAction *main = addMacro({QStringLiteral("Main")}, {QStringLiteral("pause")});
    nestedMacroAction(main, helper->fullPath());
    auto *two = library()->subdirectoryWithName(QStringLiteral("Two"));
    const QString file = dir.filePath(QStringLiteral("Main.qnmacros"));
    // The import of this file adds a folder for the nested macros beside the macro. That folder is
    // what does not fit into `deepest`, where a macro alone would.
    ASSERT_TRUE(main->exportMacroActionWithNestedMacros(file));
    window->refresh();
    const QModelIndex target = model->indexCorrespondingToItem(nearlyDeepest);
    // Each call makes a new copy that belongs to the caller. The routes below delete it when the
    // model refuses it, since the model takes ownership only of what it accepts.
    const auto copyOfTwo = [two] { return qobject_cast<NWActionDirectory *>(duplicateObject(two, false)); };

    const struct
    {
        const char *route;
        NWActionDirectory *folder;
        std::function<void()> attempt;
    } cases[] = {
        {"paste", nearlyDeepest,
         [&] {
             NWActionDirectory *copy = copyOfTwo();
             if (!model->pasteItems({copy}, target))
                 delete copy;
         }},
        {"drop moving", nearlyDeepest,
         [&] {
             std::unique_ptr<QMimeData> data(model->mimeData({model->indexCorrespondingToItem(two)}));
             // The row and column of -1 mean a drop on the folder itself, not between two of its
             // items. The data object comes from the model but belongs to the caller, hence the
             // `unique_ptr`.
             model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, target);
         }},
        {"drop copying", nearlyDeepest,
         [&] {
             std::unique_ptr<QMimeData> data(model->mimeData({model->indexCorrespondingToItem(two)}));
             model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, target);
         }},
        {"import", deepest,
         [&] {
             focusLibrary(deepest);
             dialogs.answerNextText(file);
             window->queryForMacroActionToImport();
         }},
        {"quick copy to the same path", nearlyDeepest,
         [&] {
             NWActionDirectory *copy = copyOfTwo();
             // This route names its target by a path from the library's root instead of by an
             // index, as the quick copy does. The path leads to `nearlyDeepest`, so the limit must
             // be checked after the path is followed.
             if (!model->insertItems({copy}, library(), chain, QStringLiteral("Copy Library Items")))
                 delete copy;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        const int steps = history()->undoQueueSize();
        const QStringList before = c.folder->allItemNames(3);
        c.attempt();
        EXPECT_EQ(c.folder->allItemNames(3), before);
        // A move that is refused halfway could have taken `Two` out of its old place already. It
        // must still be where it was, with no step recorded.
        EXPECT_EQ(two->parentDirectory(), library());
        EXPECT_EQ(history()->undoQueueSize(), steps);
        EXPECT_EQ(dialogs.last().title, tooDeepTitle);
        EXPECT_EQ(dialogs.last().text, tooDeepText(c.folder->displayName()));
    }

    // One level higher the same folder fits.
    NWActionDirectory *copy = copyOfTwo();
    // The parent of `nearlyDeepest` is two levels above the limit. The copy then lies one above it
    // and `Inner` exactly at it, so the check refuses nothing that still fits.
    EXPECT_TRUE(model->pasteItems({copy}, model->indexCorrespondingToItem(nearlyDeepest->parentDirectory())));
    EXPECT_EQ(copy->nestedFolderDepth(), 1);
    EXPECT_EQ(copy->nestingDepth() + 1, NWActionDirectory::maximumNestingDepth);
}

// A macro of a project from before the limit may hold a UI element recorded
// deeper than a macro keeps: it stays where it is, and no paste, drop or
// import takes such an element anywhere, with a message, so that the project
// still saves.
TEST_F(LibraryTransfers, NothingTakesAUIElementDeeperThanAMacroKeepsAnywhere)
{
    QStringList chain;
    for (int i = 1; i <= NWActionDirectory::maximumNestingDepth; ++i)
        chain << QStringLiteral("F%1").arg(i);
    NWMacroAction *target = addMacro(chain + QStringList{QStringLiteral("Target")}, {QStringLiteral("pause")});
    NWActionDirectory *deepest = target->parentDirectory();
    NWMacroAction *old = addMacro({QStringLiteral("Old")}, {QStringLiteral("waitForUIElement")});
    // Setting the option directly gets round the checks of the editor's commands. That is how the
    // test comes by an element eight levels deeper than allowed, as an older project may hold one.
    old->actions().at(0)->options()->setOption(QStringLiteral("targetUIElement"),
                                               recordedChainCollection(UIElement::maximumHierarchySize + 8));
    const QString file = dir.filePath(QStringLiteral("Old.qnmacro"));
    ASSERT_EQ(old->exportMacroAction(file), NoError);
    window->refresh();
    QMacroActionLibraryModel *model = window->libraryModelObject();

    const struct
    {
        const char *route;
        std::function<void()> attempt;
    } cases[] = {
        {"paste of its action",
         [&] {
             focusActions(old, {0});
             window->copyActionTriggered();
             focusActions(target, {});
             window->pasteActionTriggered();
         }},
        {"paste of the macro",
         [&] {
             focusLibrary(old);
             window->copyActionTriggered();
             // The target macro is selected to make its folder, the deepest one, the place for the
             // paste.
             focusLibrary(target);
             window->pasteActionTriggered();
         }},
        {"drop moving",
         [&] {
             std::unique_ptr<QMimeData> data(model->mimeData({model->indexCorrespondingToItem(old)}));
             model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->indexCorrespondingToItem(deepest));
         }},
        {"import",
         [&] {
             focusLibrary(deepest);
             dialogs.answerNextText(file);
             window->queryForMacroActionToImport();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        const int steps = history()->undoQueueSize();
        const int asked = dialogs.count();
        c.attempt();
        EXPECT_EQ(names(deepest->allItems(3)), QStringList{"Target"});
        EXPECT_EQ(kinds(target), QStringList{"pause"});
        EXPECT_EQ(old->parentDirectory(), library());
        EXPECT_EQ(history()->undoQueueSize(), steps);
        // The number of dialogs is compared first, so that a case that shows no message yields an
        // empty title and fails, instead of passing on the message of the case before.
        EXPECT_EQ(dialogs.count() > asked ? dialogs.last().title : QString(),
                  QStringLiteral("UI Element Nested Too Deeply"));
    }
    // The old macro with its deep element is still in the project, at the top level, where no
    // folders add to the depth. Refusing to carry it elsewhere is what keeps the project within
    // what the writer accepts.
    EXPECT_EQ(project->save(), NoError);
}

// ---- Files ----

TEST_F(LibraryTransfers, AnExportWithNestedMacrosImportsWithItsReferencesRewritten)
{
    NWMacroAction *helper = addMacro({QStringLiteral("Lib"), QStringLiteral("Helper")}, {QStringLiteral("pause")});
    NWMacroAction *main = addMacro({QStringLiteral("Main")}, {QStringLiteral("pause")});
    nestedMacroAction(main, helper->fullPath());
    // The message box becomes the third action. After the import, index 1 is the nested macro,
    // whose path is compared, and index 2 is this box, whose identifier must have changed.
    messageBox(main, QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    const QString file = dir.filePath(QStringLiteral("Main.qnmacros"));

    focusLibrary(main);
    dialogs.answerNextText(file, {true});
    window->exportSelectedMacroAction();
    // The command can return before the file is written, so the test waits for the file to appear
    // instead of looking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(file); }, hangTimeoutMs));
    EXPECT_EQ(dialogs.last().checkBoxes, QStringList{QStringLiteral("Include nested macros")});

    const NWProjectSharedPtr second = openSecondProject();
    ASSERT_TRUE(second);
    // The same file is imported twice. The second time `Main` and `Main Nested Macros` are both
    // taken, so both get the addition ` 2`, and the reference must lead into the second folder,
    // not to the helper of the first import.
    for (const char *suffix : {"", " 2"}) {
        SCOPED_TRACE(suffix);
        focusLibrary(second->actionLibrary());
        dialogs.answerNextText(file);
        window->queryForMacroActionToImport();
        EXPECT_EQ(lastStep(), QStringLiteral("Import Macro"));
        NWMacroAction *imported = macroActionAtPath({"@project", QStringLiteral("Main") + QLatin1String(suffix)}, second, false);
        ASSERT_NE(imported, nullptr);
        const QStringList path = imported->actions().at(1)->options()->getOption(QStringLiteral("macroActionPath")).toStringList();
        EXPECT_EQ(path, (QStringList{"@project", QStringLiteral("Main Nested Macros") + QLatin1String(suffix), "Helper"}));
        EXPECT_NE(macroActionAtPath(path, second, false), nullptr);
        // The imported items are selected.
        EXPECT_EQ(names(window->selectedLibraryItems()),
                  (QStringList{QStringLiteral("Main Nested Macros") + QLatin1String(suffix),
                               QStringLiteral("Main") + QLatin1String(suffix)}));
        const QString uuid = imported->actions().at(2)->options()->getOption(QStringLiteral("uuid")).toString();
        EXPECT_TRUE(isMessageBoxIdentifier(uuid));
        EXPECT_NE(uuid, QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    }
    // One undo removes what the second import added, so the macro and its folder came in together.
    window->undo();
    EXPECT_EQ(macroActionAtPath({"@project", "Main 2"}, second, false), nullptr);
}

// Exported alone, a macro keeps the library paths of the macros it runs. They still lead somewhere
// when the file returns to the same project, where the name `Main` is taken and the import becomes
// `Main 2`.
TEST_F(LibraryTransfers, AMacroFileImportsUnderAFreeNameAndWithoutNestedMacros)
{
    NWMacroAction *helper = addMacro({QStringLiteral("Lib"), QStringLiteral("Helper")}, {QStringLiteral("pause")});
    NWMacroAction *main = addMacro({QStringLiteral("Main")}, {QStringLiteral("pause")});
    nestedMacroAction(main, helper->fullPath());
    const QString file = dir.filePath(QStringLiteral("Single"));
    focusLibrary(main);
    // Without nested macros: a macro file keeping the library paths.
    dialogs.answerNextText(file, {false});
    // The file name was chosen without a suffix, and the command adds `.qnmacro` itself, which is
    // why the test waits for the longer name.
    window->exportSelectedMacroAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(file + QStringLiteral(".qnmacro")); }, hangTimeoutMs));

    focusLibrary(library());
    dialogs.answerNextText(file + QStringLiteral(".qnmacro"));
    window->queryForMacroActionToImport();
    EXPECT_EQ(lastStep(), QStringLiteral("Add Macro"));
    NWMacroAction *imported = macroActionAtPath({"@project", "Main 2"}, project, false);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->actions().at(1)->options()->getOption(QStringLiteral("macroActionPath")).toStringList(),
              helper->fullPath());
    EXPECT_EQ(window->currentMacroAction(), imported);

    // A macro without nested macros offers the plain save dialog.
    const int asked = dialogs.count();
    focusLibrary(helper);
    window->exportSelectedMacroAction();
    ASSERT_EQ(dialogs.count(), asked + 1);
    EXPECT_EQ(dialogs.last().kind, DialogRequest::SaveFile);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select a location to export the current macro"));
    EXPECT_TRUE(dialogs.last().checkBoxes.isEmpty());
}

// Both export dialogs add the suffix after the dialog, which asked only
// about the name without it: a file of the final name is replaced only when
// the user agrees, and kept otherwise.
TEST_F(LibraryTransfers, AnExportReplacesAnExistingFileOnlyWhenTheUserAgrees)
{
    NWMacroAction *helper = addMacro({QStringLiteral("Lib"), QStringLiteral("Helper")}, {QStringLiteral("pause")});
    NWMacroAction *main = addMacro({QStringLiteral("Main")}, {QStringLiteral("pause")});
    nestedMacroAction(main, helper->fullPath());
    const struct
    {
        NWMacroAction *macro;
        QList<bool> checked;
        QString file;
    } cases[] = {
        {main, {true}, QStringLiteral("Main.qnmacros")},
        {helper, {}, QStringLiteral("Helper.qnmacro")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.file));
        const QString file = dir.filePath(c.file);
        QFile existing(file);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        const auto content = [&file] {
            QFile written(file);
            return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        };
        // The name without its suffix is typed into the dialog. The dialog itself then sees no
        // existing file, and the question about replacing has to come from the export, which knows
        // the final name.
        const QString chosen = dir.filePath(QFileInfo(c.file).completeBaseName());

        focusLibrary(c.macro);
        const int asked = dialogs.count();
        // Three answers are queued: the name, Cancel for the replacement, and an empty text that
        // dismisses the file dialog. Cancel leads back to choosing a name and does not end the
        // export, hence the three dialogs waited for below.
        dialogs.answerNextText(chosen, c.checked);
        dialogs.answerNextButton(QStringLiteral("Cancel"));
        dialogs.answerNextText(QString());
        window->exportSelectedMacroAction();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count() == asked + 3; }, hangTimeoutMs));
        // A write that came late despite the Cancel would be missed by an immediate look at the
        // file, so it gets a moment to happen.
        QTest::qWait(50);
        EXPECT_EQ(dialogs.requests().at(asked + 1).title,
                  QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(c.file));
        EXPECT_EQ(content(), QByteArray("kept"));

        dialogs.answerNextText(chosen, c.checked);
        dialogs.answerNextButton(QStringLiteral("Replace"));
        window->exportSelectedMacroAction();
        ASSERT_TRUE(QTest::qWaitFor([&] { return content().startsWith("[General]"); }, hangTimeoutMs));
        // Three dialogs in the first round and two in the second, the file dialog and the
        // question. After Replace the export goes ahead without asking again.
        EXPECT_EQ(dialogs.count(), asked + 5);
    }
}

// A name longer than a file name may be is cut to whole characters, so that
// name and suffix keep within the file system's limit of bytes, and the
// proposed file is written.
TEST_F(LibraryTransfers, AnExportProposesAFileNameTheFileSystemTakes)
{
    NWMacroAction *helper = addMacro({QStringLiteral("Lib"), QStringLiteral("Helper")}, {QStringLiteral("pause")});
    NWMacroAction *main = addMacro({QStringLiteral("Main")}, {QStringLiteral("pause")});
    nestedMacroAction(main, helper->fullPath());
    const QString folder = dir.filePath(QStringLiteral("exports"));
    QDir().mkpath(folder);
    // The proposed path starts in the folder last used for exports, which is taken from the path
    // of a file, here a made-up `x`. The proposals of this test then point into a folder of its
    // own.
    manager->updateFileBrowserDirectoryWithFilePath(QDir(folder).filePath(QStringLiteral("x")),
                                                    ApplicationManager::ExportDestinations);
    // The limit is 255 bytes including the suffix, which takes 8 bytes for `.qnmacro` and 9 for
    // `.qnmacros`. For characters of four bytes, 247 bytes are left and 61 characters fit: 244 + 8
    // = 252. A 62nd would make it 256, and cutting it in the middle would leave an invalid name.
    const struct
    {
        const char *route;
        NWMacroAction *macro;
        QString name;
        QList<bool> checked;
        QString proposed;
    } cases[] = {
        {"alone", helper, QString(10000, QLatin1Char('m')), {}, QString(255 - 8, QLatin1Char('m')) + ".qnmacro"},
        {"with nested macros", main, QString(10000, QLatin1Char('n')), {true},
         QString(255 - 9, QLatin1Char('n')) + ".qnmacros"},
        {"four-byte characters", helper, QString::fromUtf8("\xf0\x9f\x98\x80").repeated(100), {},
         QString::fromUtf8("\xf0\x9f\x98\x80").repeated(61) + ".qnmacro"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        c.macro->setName(c.name);
        focusLibrary(c.macro);
        int asked = dialogs.count();
        // The first run dismisses the dialog and just reads what it proposed. The second accepts
        // the same proposal unchanged, to show that the file system takes it.
        dialogs.answerNextText(QString());
        window->exportSelectedMacroAction();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count() == asked + 1; }, hangTimeoutMs));
        const QString proposed = dialogs.last().directory;
        EXPECT_EQ(QFileInfo(proposed).fileName(), c.proposed);

        asked = dialogs.count();
        dialogs.answerNextText(proposed, c.checked);
        window->exportSelectedMacroAction();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(proposed); }, hangTimeoutMs));
        // The proposal already ends in its suffix, so the final name is the one the dialog dealt
        // with and no second question follows.
        EXPECT_EQ(dialogs.count(), asked + 1);
    }
}

// A file that cannot be imported leads to one message, which begins with the path and ends with
// the reason, and to no change in the library or its history. The reasons differ by what is wrong:
// the file is missing, cut short, has an entry that does not fit, or is whole but holds no macro.
TEST_F(LibraryTransfers, UnreadableOrForeignFilesAreReportedAndChangeNothing)
{
    NWMacroAction *main = addMacro({QStringLiteral("Main")}, {QStringLiteral("pause")});
    const QString folder = dir.filePath(QStringLiteral("files"));
    QDir().mkpath(folder + QStringLiteral("/folder.qnmacro"));
    // Writes a file into the test's folder and returns its path, so that the table below can
    // create a file where it names it.
    auto write = [&folder](const char *name, const QByteArray &bytes) {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    ASSERT_EQ(main->exportMacroActionWithNestedMacros(QDir(folder).filePath(QStringLiteral("nested.qnmacros"))), true);
    // The content is that of an export with nested macros under the suffix of a single macro. The
    // suffix decides how a file is read, so a well-formed file of the other kind must be refused
    // too.
    QFile::copy(QDir(folder).filePath(QStringLiteral("nested.qnmacros")), QDir(folder).filePath(QStringLiteral("renamed.qnmacro")));
    QFile::copy(project->path(), QDir(folder).filePath(QStringLiteral("project.qnmacro")));
    // Files that cannot be read, are cut short or are no macro's are
    // reported before any question.
    const QString cut = QStringLiteral("The file is damaged: it ends before the whole checksum that Quintaro writes "
                                       "at the end of every macro file.");
    const QString notAMacro = QStringLiteral("The file's format is invalid. The file may be corrupted.");
    // The garbage is given as a literal of known length because it starts with a null byte, at
    // which a plain C string would end and leave an empty file. The two texts differ in the entry
    // `extra`, which has no place in a list of actions; without it the file reads well but names
    // an unknown kind of action.
    const struct
    {
        QString file;
        QString reason;
    } cases[] = {
        {QDir(folder).filePath(QStringLiteral("missing.qnmacro")), QStringLiteral("The file was not found.")},
        {QDir(folder).filePath(QStringLiteral("folder.qnmacro")), notAMacro},
        {write("garbage.qnmacro", QByteArrayLiteral("\x00\x01\x02 not a macro")), cut},
        {write("empty.qnmacros", ""), cut},
        {write("text.qnmacro", "[General]\nname=Text\n[actions]\n0\\name=noSuchKind\nextra=1\nsize=1\n"),
         QStringLiteral("The file is damaged: the entry \"actions/extra\" does not read as it is written.")},
        {write("unknown kind.qnmacro", "[General]\nname=Text\n\n[actions]\n0\\name=noSuchKind\nsize=1\n"), notAMacro},
        {QDir(folder).filePath(QStringLiteral("renamed.qnmacro")), notAMacro},
        {QDir(folder).filePath(QStringLiteral("project.qnmacro")), notAMacro},
    };
    const int steps = history()->undoQueueSize();
    for (const auto &c : cases) {
        const QString &file = c.file;
        SCOPED_TRACE(qPrintable(QFileInfo(file).fileName()));
        focusLibrary(library());
        dialogs.answerNextText(file);
        const int asked = dialogs.count();
        window->queryForMacroActionToImport();
        EXPECT_EQ(history()->undoQueueSize(), steps);
        EXPECT_EQ(names(library()->allItems(3)), QStringList{"Main"});
        // The file dialog and the error, and no question between them.
        EXPECT_EQ(dialogs.count(), asked + 2);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("File Error"));
        EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Could not open the macro:\n%1").arg(file)))
            << qPrintable(dialogs.last().text);
        EXPECT_TRUE(dialogs.last().text.endsWith(c.reason)) << qPrintable(dialogs.last().text);
    }
}

// While the question about a file from another computer shows, a later
// invocation of the program makes the read-only built-in project active: the
// import goes nowhere, into neither project.
TEST_F(LibraryTransfers, AProjectMadeActiveByALaterInvocationDuringTheTrustQuestionGetsNoImport)
{
    auto *builtInProject = new NWProject(QStringLiteral(":/projects/Built-in.qnproj"));
    const NWProjectSharedPtr builtIn = manager->setupNewProject(builtInProject);
    ASSERT_TRUE(builtIn && builtIn->isReadOnly() && builtIn->actionLibrary());
    // Setting up the built-in project may have made it the active one. The import has to start in
    // the editable project, so that one is activated again.
    activate(project);

    // This process is the running instance that the later one talks to.
    QtLocalPeer peer(nullptr, QLatin1String(quintaroApplicationIdentifier));
    // If another instance held the name, this process would be a client and the later invocation
    // would talk to the other one. The connections are made before listening starts, so that no
    // message arrives without a receiver.
    ASSERT_FALSE(peer.isClient());
    CommandLineArgumentsManager commandLine;
    QObject::connect(&peer, &QtLocalPeer::messageReceivedWithSocket, &commandLine,
                     &CommandLineArgumentsManager::executeCommandsFromClientInstance);
    peer.listenForMessages();
    qApp->installEventFilter(manager.get());

    // A whole macro file of another computer, so that the user is asked.
    const QString file = dir.filePath(QStringLiteral("Foreign.qnmacro"));
    {
        NWMacroAction foreign(QStringLiteral("Foreign"));
        ASSERT_EQ(foreign.exportMacroAction(file), NoError);
        QByteArray bytes;
        ASSERT_EQ(readWholeFile(file, bytes), QFileDevice::NoError);
        // The trailer lines are taken out and written anew with a source hash that is not this
        // installation's. The hash goes in before the checksum, which covers it, so the file
        // counts as undamaged and only its source is unknown. That is the case in which the user
        // is asked.
        QByteArray kept;
        for (const QByteArray &line : bytes.split('\n')) {
            if (!line.isEmpty() && !line.startsWith("; checksum=") && !line.startsWith("; sourceHash="))
                kept += line + '\n';
        }
        appendMetadataToIniData(kept, "sourceHash", QByteArray(40, 'A'));
        appendChecksumToData(kept);
        ASSERT_EQ(writeWholeFile(file, kept), NoError);
    }

    // A value that the later process does not return on success, so that the test fails if the
    // inner callback never ran.
    int laterExitCode = -1;
    // The callback for the first dialog sets the one for the second. Set directly, the later
    // invocation would run while the file dialog shows, before the import has begun.
    dialogs.whileShowing([&](const DialogRequest &) {
        // The file dialog; the trust question comes next.
        dialogs.whileShowing([&](const DialogRequest &) {
            QProcess later;
            later.start(QUINTARO_PROGRAM, {QStringLiteral("--launcher"), builtIn->path()});
            // The wait has to process events, because the later process needs an answer from this
            // one before it can end. A blocking wait for the process would keep both waiting for
            // each other.
            EXPECT_TRUE(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, 60000));
            laterExitCode = later.exitCode();
        });
    });
    focusLibrary(library());
    dialogs.answerNextText(file);
    dialogs.answerNextButton(QStringLiteral("Open"));
    window->queryForMacroActionToImport();
    qApp->removeEventFilter(manager.get());

    EXPECT_EQ(laterExitCode, 0);
    // The switch itself went through, so the import was answered with Open while another project
    // was active. Neither library has gained an item, and both histories are empty.
    EXPECT_EQ(manager->activeProject(), builtIn);
    EXPECT_EQ(builtIn->actionLibrary()->itemCount(), 0);
    EXPECT_TRUE(history()->isUndoQueueEmpty()) << "the built-in project's history";
    activate(project);
    EXPECT_EQ(library()->itemCount(), 0);
    EXPECT_TRUE(history()->isUndoQueueEmpty());
}

// The desktop hands a file over as an event to the application, which the manager receives as an
// event filter. The same event object is sent three times for three situations: with the question,
// with the question turned off, and without a project.
TEST_F(LibraryTransfers, AMacroFileOpenedFromTheDesktopIsImportedThroughTheCore)
{
    NWMacroAction *main = addMacro({QStringLiteral("Opened")}, {QStringLiteral("pause")});
    const QString file = dir.filePath(QStringLiteral("Opened.qnmacro"));
    ASSERT_EQ(main->exportMacroAction(file), NoError);
    installMacroEditorWindows();
    qApp->installEventFilter(manager.get());
    QFileOpenEvent event(file);
    QCoreApplication::sendEvent(qApp, &event);
    // The macro exported is still in the project, so the first import becomes `Opened 2` and the
    // next `Opened 3`. Waiting for the name shows that the import is finished, as the event
    // returns before it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return macroActionAtPath({"@project", "Opened 2"}, project, false); }, hangTimeoutMs));
    EXPECT_TRUE(dialogs.titles().contains(
        QStringLiteral("Do you want to import the macro \"Opened\" into the folder \"Project Macros\"?")));

    // Asked no more once the user said so.
    setAppPreference(QStringLiteral("dontAskAboutImportingMacros"), true);
    const int asked = dialogs.count();
    QCoreApplication::sendEvent(qApp, &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return macroActionAtPath({"@project", "Opened 3"}, project, false); }, hangTimeoutMs));
    EXPECT_EQ(dialogs.count(), asked);

    // Without an active project nothing is imported, and the user is told.
    ASSERT_TRUE(manager->closeProject(project.toWeakRef(), {}));
    QCoreApplication::sendEvent(qApp, &event);
    // The preference turns off the question about importing, but not the message that an import
    // failed. A dialog must therefore appear although none did for the import before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count() > asked; }, hangTimeoutMs));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Could not import the macro \"Opened\""));
    qApp->removeEventFilter(manager.get());
}

// The import of a macro file with its nested macros selects a folder and a
// macro together, which designate no one folder: the next file handed over
// by the desktop still comes in, into the project's macros.
TEST_F(LibraryTransfers, TheDesktopsNextFileComesInAfterAnImportSelectedAFolderAndAMacro)
{
    NWMacroAction *helper = addMacro({QStringLiteral("Lib"), QStringLiteral("Helper")}, {QStringLiteral("pause")});
    NWMacroAction *main = addMacro({QStringLiteral("Main")}, {QStringLiteral("pause")});
    nestedMacroAction(main, helper->fullPath());
    const QString nested = dir.filePath(QStringLiteral("Main.qnmacros"));
    ASSERT_TRUE(main->exportMacroActionWithNestedMacros(nested));
    const QString single = dir.filePath(QStringLiteral("Helper.qnmacro"));
    ASSERT_EQ(helper->exportMacroAction(single), NoError);

    EXPECT_TRUE(window->queryToImportMacroAction(nested).opened);
    // Selected together, the folder and the macro suggest two different targets. This is the state
    // from which the next import has to find a folder, and it must fall back to the top level
    // instead of refusing.
    EXPECT_EQ(names(window->selectedLibraryItems()), (QStringList{"Main Nested Macros", "Main 2"}));
    const int asked = dialogs.count();
    const FileOpenOutcome outcome = window->queryToImportMacroAction(single);
    EXPECT_TRUE(outcome.opened) << qPrintable(outcome.reason);
    EXPECT_EQ(dialogs.count(), asked + 1);
    // The other `Helper` lies in the folder `Lib`, so the name is free at the top level and the
    // import keeps it. The import that is cancelled below would have been `Helper 2`.
    EXPECT_NE(macroActionAtPath({"@project", "Helper"}, project, false), nullptr);

    // Answered with Cancel, the import is not made and says so.
    dialogs.answerNextButton(QStringLiteral("Cancel"));
    EXPECT_EQ(window->queryToImportMacroAction(single).reason, QStringLiteral("cancelled by the user"));
    EXPECT_EQ(macroActionAtPath({"@project", "Helper 2"}, project, false), nullptr);
}

// ---- Where the commands are offered ----

TEST_F(LibraryTransfers, TheContextMenuAndTheEditMenuOfferTheCopiesForWhereTheItemIs)
{
    NWMacroAction *mine = addMacro({QStringLiteral("Mine")});
    NWMacroAction *shared = macroActionAtPath({QStringLiteral("@global"), QStringLiteral("Shared")}, {}, false);
    ASSERT_NE(shared, nullptr);
    QMacroActionLibraryModel *model = window->libraryModelObject();
    // The entries depend on where the item is: a global item can be copied to the project or
    // trashed, an item of the project copied to the global library, and a built-in one only copied
    // to the project. A library's root offers nothing that copies or removes.
    const struct
    {
        const char *name;
        NWAbstractLibraryItem *item;
        QString entries;
    } cases[] = {
        {"a global macro", shared,
         "New Macro,New Folder,-,Cut Macro,Copy Macro,Paste,Clear Macro,-,Quick Copy to Project,Move to Trash,-,"
         "Import Macro...,Export Macro..."},
        {"a project macro", mine,
         "New Macro,New Folder,-,Cut Macro,Copy Macro,Paste,Clear Macro,-,Quick Copy to Global Library,"
         "Copy to Global Library...,-,Import Macro...,Export Macro..."},
        {"a built-in folder", builtInMacro()->parentDirectory(),
         "New Macro,New Folder,-,Cut Folder,Copy Folder,Paste,Clear Folder,-,Quick Copy to Project,-,Import Macro..."},
        {"the project root", library(), "New Macro,New Folder,-,Import Macro..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        focusLibrary(c.item);
        QStringList entries;
        const QModelIndex clicked = model->indexCorrespondingToItem(c.item);
        // The first function opens the menu and the second reads it while it is open. The menu
        // runs its own event loop, so the entries cannot be read after the request has returned.
        readContextMenu(
            [&] { window->onContextMenuRequestedForLibrary(clicked, QPoint(100, 100)); },
            [&entries](QMenu *menu) {
                for (QAction *entry : menu->actions()) {
                    // Entries that do not apply are hidden, not removed, so the invisible ones are
                    // left out to get what the user sees.
                    if (entry->isVisible())
                        entries.append(entry->isSeparator() ? QStringLiteral("-") : entry->text());
                }
            });
        EXPECT_EQ(entries.join(QLatin1Char(',')), c.entries);
    }

    // "Ctrl+Alt+C" belongs to the quick copy that the focused selection allows.
    QAction *toProject = nullptr;
    QAction *toGlobal = nullptr;
    for (QAction *menu : window->menuBar()->actions()) {
        if (menu->text() != QLatin1String("Edit"))
            continue;
        for (QAction *entry : menu->menu()->actions()) {
            if (entry->text() == QLatin1String("Quick Copy to Project"))
                toProject = entry;
            else if (entry->text() == QLatin1String("Quick Copy to Global Library"))
                toGlobal = entry;
        }
    }
    ASSERT_NE(toProject, nullptr);
    ASSERT_NE(toGlobal, nullptr);
    // Two active entries with the same shortcut would make it ambiguous, and Qt would then trigger
    // neither. The shortcut is therefore moved to the one copy that fits the selection, and
    // belongs to no entry when the root is selected.
    const QKeySequence shortcut(QStringLiteral("Ctrl+Alt+C"));
    // The window takes the focus back from the closed context menu in its
    // own time.
    focusLibrary(shared);
    ASSERT_TRUE(QTest::qWaitFor([this] { return ui()->libraryColumnView->hasFocus(); }, 60000));
    // The shortcuts are set when the menu is refreshed, not when the selection changes, so each
    // new selection is followed by a refresh before they are compared.
    window->refreshEditMenu();
    EXPECT_EQ(toProject->shortcut(), shortcut);
    EXPECT_TRUE(toGlobal->shortcut().isEmpty());
    focusLibrary(mine);
    window->refreshEditMenu();
    EXPECT_TRUE(toProject->shortcut().isEmpty());
    EXPECT_EQ(toGlobal->shortcut(), shortcut);
    focusLibrary(library());
    window->refreshEditMenu();
    EXPECT_TRUE(toProject->shortcut().isEmpty());
    EXPECT_TRUE(toGlobal->shortcut().isEmpty());
}

// Macro files cut short or with a bit flipped so that an entry breaks,
// handed over by the desktop's launcher: refused with the reason before any
// question, and nothing of them is imported (a macro cut after the first of
// its three actions is no macro of one action, with its trailer lines or
// without them, as the global library writes it). A file without trailer
// lines nor the line that says how many actions it holds, cut or as an
// earlier global library wrote it, cannot be checked to be whole, and is
// refused as such.
TEST_F(LibraryTransfers, DamagedMacroFilesFromTheLauncherAreRefusedWhole)
{
    NWMacroAction *main = macroWithThreeActions();
    // The three forms of the same macro: alone with trailer lines, with its nested macros and
    // trailer lines, and as the global library writes it, without trailer lines but with the
    // number of actions.
    const QByteArray single = exported(main, false);
    const QByteArray nested = exported(main, true);
    const QByteArray global = inGlobalLibraryForm(main);
    const char *const cut = "The file is damaged: it ends before the whole checksum that Quintaro writes at the end "
                            "of every macro file.";
    const char *const brokenEntry = "The file is damaged: the entry ";
    const char *const withoutSize = "The file cannot be checked to be whole: it has no checksum, and no line says how "
                                    "many actions it holds.";
    // A flip after `1\fa` turns the `i` of `failureAction` into `h`, and one after `na` turns
    // `name` into `nale`: the entry is no longer one the reader knows. Changing `size=3` to
    // `size=2` leaves the third action outside the stated number, which also breaks an entry.
    // Without the size line, three actions or one look equally complete, so such a file is refused
    // even when it is whole.
    const struct
    {
        const char *file;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"cut at a line end.qnmacro", single.left(single.indexOf("; checksum=")), cut},
        {"cut mid-line.qnmacro", single.left(single.indexOf("1\\name=") + 4), cut},
        {"cut after the first action.qnmacros", nested.left(nested.indexOf("0\\actions\\1\\")), cut},
        {"cut before its checksum.qnmacros", nested.left(nested.indexOf("; sourceHash=")), cut},
        {"key flipped.qnmacro", flippedAfter(single, "1\\fa"), brokenEntry},
        {"name flipped.qnmacros", flippedAfter(nested, "[General]\nna"), brokenEntry},
        {"global, cut after the first action.qnmacro", global.left(global.indexOf("1\\failureAction")), withoutSize},
        {"global, cut before its size.qnmacro", global.left(global.indexOf("size=")), withoutSize},
        {"global, a size changed.qnmacro", QByteArray(global).replace("size=3", "size=2"), brokenEntry},
        {"an earlier global library's.qnmacro", QByteArray(global).replace("size=3\n", ""), withoutSize},
    };
    installMacroEditorWindows();
    // With this preference no question about the import is shown, so the one dialog counted for
    // each case is the error message.
    setAppPreference(QStringLiteral("dontAskAboutImportingMacros"), true);
    const QStringList before = names(library()->allItems(3));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QLatin1String(c.file));
        ASSERT_EQ(writeWholeFile(path, c.bytes), NoError);
        const int asked = dialogs.count();
        const FileOpenOutcome outcome = launch(path);
        EXPECT_FALSE(outcome.opened);
        // The reasons about a broken entry go on with the entry's name, so just the beginning is
        // compared.
        EXPECT_TRUE(outcome.reason.startsWith(QStringLiteral("could not open the macro: ") + c.reason))
            << qPrintable(outcome.reason);
        ASSERT_EQ(dialogs.count(), asked + 1);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("File Error"));
        EXPECT_EQ(names(library()->allItems(3)), before);
        EXPECT_TRUE(history()->isUndoQueueEmpty());
    }
}

// A macro file that an earlier global library wrote, without the line that
// says how many actions it holds, cannot be checked to be whole: refused by
// the launcher until the global library has read it and so brought it to its
// own form; then it is asked about and imported whole.
TEST_F(LibraryTransfers, AnEarlierGlobalLibrarysMacroFileImportsOnceTheLibraryHasReadIt)
{
    NWMacroAction *main = macroWithThreeActions();
    const QByteArray current = inGlobalLibraryForm(main);
    const QString file = globalPath(main->fileName());
    ASSERT_TRUE(current.endsWith("size=3\n"));
    // `size=3` and its line end are 7 bytes. Taking them off the end gives the file as it was
    // written before that line existed, with the three actions themselves untouched.
    ASSERT_EQ(writeWholeFile(file, current.left(current.size() - 7)), NoError);
    installMacroEditorWindows();
    setAppPreference(QStringLiteral("dontAskAboutImportingMacros"), true);
    const QStringList before = names(library()->allItems(3));

    const FileOpenOutcome refused = launch(file);
    EXPECT_FALSE(refused.opened);
    EXPECT_EQ(refused.reason, QStringLiteral("could not open the macro: The file cannot be checked to be whole: it "
                                             "has no checksum, and no line says how many actions it holds."));
    EXPECT_EQ(names(library()->allItems(3)), before);

    // Looking the macro up makes the library read its folder, and this reading also rewrites the
    // file in the present form. The bytes compared below are the same as before the line was taken
    // off.
    auto *read = qobject_cast<NWMacroAction *>(globalItem({main->name()}));
    ASSERT_TRUE(read);
    EXPECT_EQ(kinds(read), kinds(main));
    QByteArray bytes;
    ASSERT_EQ(readWholeFile(file, bytes), QFileDevice::NoError);
    EXPECT_EQ(bytes, current);

    // The rewritten file can be checked to be whole but still has no checksum, so its source is
    // unknown and the user is asked before it comes in.
    dialogs.answerNextButton(QStringLiteral("Open"));
    EXPECT_TRUE(launch(file).opened);
    NWMacroAction *imported = macroActionAtPath({QStringLiteral("@project"), QStringLiteral("Main 2")}, project, false);
    ASSERT_TRUE(imported);
    EXPECT_EQ(kinds(imported), kinds(main));
}

// Whole macro files that no checksum vouches for (a value changed outside
// Quintaro, or a single macro as the global library writes it, without
// trailer lines) are asked about: nothing comes in on Cancel, the file whole
// on Open.
TEST_F(LibraryTransfers, WholeMacroFilesOfAnUnknownSourceAreAskedAboutThenImportedWhole)
{
    NWMacroAction *main = macroWithThreeActions();
    const QByteArray single = exported(main, false);
    const QByteArray nested = exported(main, true);
    const QString globalForm = dir.filePath(QStringLiteral("from the global library.qnmacro"));
    ASSERT_EQ(writeWholeFile(globalForm, inGlobalLibraryForm(main)), NoError);
    // The first pause tells whether the changed value really came in: 11 for the two exports with
    // a flipped bit and 10 for the unchanged file. The last case has no bytes because its file was
    // already written above.
    const struct
    {
        QString file;
        QByteArray bytes;
        int firstPause;
    } cases[] = {
        // "pauseTime=10" becomes "pauseTime=11".
        {dir.filePath(QStringLiteral("value changed.qnmacro")), flippedAfter(single, "pauseTime=1"), 11},
        {dir.filePath(QStringLiteral("value changed.qnmacros")), flippedAfter(nested, "pauseTime=1"), 11},
        {globalForm, {}, 10},
    };
    installMacroEditorWindows();
    setAppPreference(QStringLiteral("dontAskAboutImportingMacros"), true);
    const QString question =
        QStringLiteral("Quintaro is unable to determine the source of this macro. Are you sure you want to open it?");
    QStringList before = names(library()->allItems(3));
    // Each case ends with one more import of `Main` in the project, so the names run from `Main 2`
    // to `Main 4`. The cancelled attempts must not use up a number.
    int copy = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(QFileInfo(c.file).fileName()));
        if (!c.bytes.isEmpty()) {
            ASSERT_EQ(writeWholeFile(c.file, c.bytes), NoError);
        }
        dialogs.answerNextButton(QStringLiteral("Cancel"));
        int asked = dialogs.count();
        // The same file is handed over twice, so the refusal after Cancel must not be remembered:
        // the second time the question comes again and Open lets the file in.
        EXPECT_FALSE(launch(c.file).opened);
        ASSERT_EQ(dialogs.count(), asked + 1);
        EXPECT_EQ(dialogs.last().title, question);
        EXPECT_EQ(names(library()->allItems(3)), before);

        dialogs.answerNextButton(QStringLiteral("Open"));
        asked = dialogs.count();
        EXPECT_TRUE(launch(c.file).opened);
        EXPECT_EQ(dialogs.count(), asked + 1);
        NWMacroAction *imported =
            macroActionAtPath({QStringLiteral("@project"), QStringLiteral("Main %1").arg(copy++)}, project, false);
        ASSERT_TRUE(imported);
        ASSERT_EQ(kinds(imported), kinds(main));
        EXPECT_EQ(imported->actions().constFirst()->options()->getOption(QStringLiteral("pauseTime")).toInt(),
                  c.firstPause);
        // The import is now part of the library, so the list that the next case's Cancel is
        // compared with has to be taken again.
        before = names(library()->allItems(3));
    }
}
