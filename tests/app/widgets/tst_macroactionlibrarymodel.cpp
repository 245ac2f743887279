// The macro library model: the three libraries as one tree, sorted folders,
// flags, renaming, adding, removing, moving, copying and dragging.
#include "fakemacroeditor.h"
#include "inprocessmimedata.h"
#include "librarylookup.h"
#include "logcapture.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwhotkeyaction.h"
#include "nwmacroaction.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "projectsmanager.h"
#include "qmacroactionlibrarymodel.h"
#include "qtprinters.h"
#include "checkedlists.h"

#include <QDataStream>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// These tests show a real project library, next to the built-in and global ones, through a single
// tree model. A test builds folders and macros straight in the library or as files in the global
// folder, acts through the model, and then compares the names listed by the model, the items found
// in the library and the steps in the undo history. Items are often compared by pointer, since
// undo must bring back the same objects and not lookalikes. The global library lives on disk and
// is cached, so its cache has to be cleared whenever the files change.
class LibraryModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed locale keeps anything that depends on it, such as the order of names, the same
        // on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        globalPath = NWFilesystemActionDirectory::globalActionLibraryPath();
        // The folder is emptied first and the cache cleared last, so the library cannot keep
        // macros that an earlier test left behind.
        QDir(globalPath).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(globalPath));
        global()->clearCache();
        project = projects.open(QStringLiteral("p"));
        library = projectActionLibrary(project.data());
        ASSERT_TRUE(library);
        model.setProjectActionsTopLevelDirectory(library);
    }
    void TearDown() override
    {
        QDir(globalPath).removeRecursively();
        global()->clearCache();
        QLocale::setDefault(QLocale::c());
    }

    static NWFilesystemActionDirectory *global() { return NWFilesystemActionDirectory::globalActionLibrary(); }

    // Folders and macros in the project library, from paths such as "F/G/m";
    // a trailing "/" makes the last one a folder.
    void build(const QStringList &paths)
    {
        // "F/G/m" splits into the folders F and G and the macro m. "F/Z/" ends in an empty name,
        // which is dropped, and Z becomes a folder. Nothing here goes through the model, so the
        // undo history stays empty.
        for (const QString &path : paths) {
            QStringList names = path.split('/');
            const bool folderAtEnd = names.last().isEmpty();
            if (folderAtEnd)
                names.removeLast();
            const QString last = names.takeLast();
            // Folders shared by several paths are made once: "F/a" and "F/b" end up in the same F.
            NWActionDirectory *folder = library->recursivelyGetSubdirectoryCreatingIfNecessary(names);
            if (folderAtEnd)
                folder->subdirectoryWithNameCreateIfNeccessary(last);
            else
                folder->addAction(new NWMacroAction(last, folder));
        }
    }
    NWAbstractLibraryItem *item(const QString &path) const
    {
        return library->getItemByPath(path.split('/'), false);
    }
    QModelIndex indexOf(const QString &path) const
    {
        // The empty path has to be handled apart: splitting it gives one empty name, not an empty
        // list, so a lookup would search for an item without a name.
        return model.indexCorrespondingToItem(path.isEmpty() ? library : item(path));
    }
    // The display names of the rows under `parent`.
    QStringList rows(const QModelIndex &parent) const
    {
        // Names are read through the model, so the list has the order a view would show, not the
        // order in which the items were added.
        QStringList names;
        for (int row = 0; row < model.rowCount(parent); ++row)
            names.append(model.index(row, 0, parent).data().toString());
        return names;
    }
    QStringList contents(const QString &folderPath) const { return rows(indexOf(folderPath)); }
    EditorActionManager *history() const { return editor.actionManager(); }
    // The caller owns the returned data, as with any mimeData() of a Qt model.
    QMimeData *drag(const QStringList &paths) const
    {
        QModelIndexList indexes;
        for (const QString &path : paths)
            indexes.append(indexOf(path));
        return model.mimeData(indexes);
    }
    // The path comes without its extension: "G/g" makes the folder G and the file g.qnmacro, and
    // the macro is named g after the file.
    void writeGlobalMacro(const QString &relativePath)
    {
        const QString path = QDir(globalPath).filePath(relativePath + ".qnmacro");
        QDir().mkpath(QFileInfo(path).absolutePath());
        NWMacroAction macro(QFileInfo(path).completeBaseName());
        ASSERT_EQ(macro.exportMacroAction(path), NoError);
        // Clearing the cache makes the library read the new file, but also replaces its items, so
        // pointers to global items taken earlier must not be used after this call.
        global()->clearCache();
    }

    // Members are destroyed in reverse order, so the model goes first, then the editor it points
    // to, and the manager of the projects last.
    ProjectsManager projects;
    FakeMacroEditor editor;
    QMacroActionLibraryModel model{&editor, nullptr};
    NWProjectSharedPtr project;
    NWActionDirectory *library = nullptr;
    QString globalPath;
};

} // namespace

TEST_F(LibraryModel, ThreeLibrariesAtTheTop)
{
    EXPECT_EQ(rows(QModelIndex()), QStringList({"Built-in Macros", "Global Macros", "Project Macros"}));
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Description"));
    // Other tests rely on these fixed places: row 0 is the built-in library, 1 the global one and
    // 2 the project's.
    EXPECT_EQ(model.itemForModelIndex(model.index(2, 0)), library);
    EXPECT_FALSE(model.parent(model.index(2, 0)).isValid());

    // Without a project library the row count stays 3 and the other libraries keep their rows; row
    // 2 merely has no valid index.
    model.setProjectActionsTopLevelDirectory(nullptr);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_TRUE(model.index(1, 0).isValid());
}

TEST_F(LibraryModel, FoldersComeFirstThenNamesInNaturalOrder)
{
    // Z comes first because it is a folder, although its name sorts last. A precedes b without
    // regard to case, and Step 2 precedes Step 10 because digits compare as numbers.
    build({"F/b", "F/A", "F/Step 10", "F/Step 2", "F/Z/"});
    EXPECT_EQ(contents("F"), QStringList({"Z", "A", "b", "Step 2", "Step 10"}));
    const QModelIndex step10 = indexOf("F/Step 10");
    EXPECT_EQ(step10.row(), 4);
    // parent() and index() have to agree in both directions, because views walk the tree with
    // both.
    EXPECT_EQ(model.parent(step10), indexOf("F"));
    EXPECT_EQ(model.parent(indexOf("F")), model.index(2, 0));
    EXPECT_EQ(model.index(4, 0, indexOf("F")), step10);
    // Icons have no comparison operator, so their cache keys are compared instead.
    EXPECT_TRUE(model.data(step10, Qt::DecorationRole).value<QIcon>().cacheKey()
                != model.data(indexOf("F/Z"), Qt::DecorationRole).value<QIcon>().cacheKey());
    EXPECT_FALSE(model.data(model.index(2, 0), Qt::DecorationRole).isValid()) << "no icon at the top";
}

TEST_F(LibraryModel, OnlyTheProjectsItemsAreEditableDraggableAndDropTargets)
{
    build({"F/m"});
    // The global macro is written before the indexes are taken, since writing it clears the cache.
    writeGlobalMacro("G/g");
    const QModelIndex globalRow = model.index(1, 0);
    const QModelIndex globalFolder = model.index(0, 0, globalRow);
    using F = Qt::ItemFlags;
    const F selectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    struct Case
    {
        const char *name;
        QModelIndex index;
        F flags;
    };
    // Flags are compared as a whole, so one flag too many fails as well as one missing. The
    // project library takes drops but cannot be renamed or dragged, and a macro can be dragged but
    // takes no drops. Items of the other libraries can only be selected.
    const Case cases[] = {
        {"outside the rows", QModelIndex(), Qt::ItemIsDropEnabled},
        {"built-in library", model.index(0, 0), selectable},
        {"global library", globalRow, selectable},
        {"global folder", globalFolder, selectable},
        {"global macro", model.index(0, 0, globalFolder), selectable},
        {"project library", model.index(2, 0), selectable | Qt::ItemIsDropEnabled},
        {"project folder", indexOf("F"),
         selectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled},
        {"project macro", indexOf("F/m"), selectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.flags(c.index), c.flags);
    }
    // This confirms that the index used in the table above really named the folder G.
    EXPECT_EQ(model.data(globalFolder).toString(), QStringLiteral("G"));
}

TEST_F(LibraryModel, RenameKeepsNamesUniqueAndReportsTheNewPlace)
{
    build({"F/a", "F/b", "F/c"});
    QSignalSpy moved(&model, &QtColumnViewModel::rowMoved);
    const QModelIndex a = indexOf("F/a");
    // Setting the name an item already has reports success but neither records a step nor
    // announces a move. Closing an editor unchanged therefore leaves no trace.
    EXPECT_TRUE(model.setData(a, QStringLiteral("a")));
    EXPECT_TRUE(history()->isUndoQueueEmpty()) << "the same name records nothing";
    EXPECT_EQ(moved.count(), 0);

    // The name c is taken, so the item becomes "c 2". It sorts behind b and c and so goes from row
    // 0 to row 2.
    EXPECT_TRUE(model.setData(a, QStringLiteral("c")));
    EXPECT_EQ(contents("F"), QStringList({"b", "c", "c 2"}));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Library Item Name"));
    ASSERT_EQ(moved.count(), 1);
    // The signal gives the old index first and the new one second. A view needs both to follow the
    // renamed item.
    EXPECT_EQ(moved.at(0).at(0).value<QModelIndex>(), a);
    EXPECT_EQ(moved.at(0).at(1).value<QModelIndex>().row(), 2);
    EXPECT_EQ(model.itemForModelIndex(moved.at(0).at(1).value<QModelIndex>())->name(), QStringLiteral("c 2"));

    history()->undo();
    EXPECT_EQ(contents("F"), QStringList({"a", "b", "c"}));
    EXPECT_FALSE(model.setData(model.index(2, 0), QStringLiteral("x"))) << "a library root keeps its name";
}

TEST_F(LibraryModel, AddedItemsComeAndGoWithTheirStep)
{
    build({"F/"});
    auto *macro = new NWMacroAction(QStringLiteral("New Macro"));
    // The macro is made without a parent. The model gives it one when the step is taken.
    model.addQuintaroAction(macro, indexOf("F"));
    auto *folder = new NWActionDirectory(QStringLiteral("New Macro"));
    model.addDirectory(folder, indexOf("F"));
    // The folder came second and found its name taken by the macro, so it got the number. It is
    // listed first all the same, because folders precede macros.
    EXPECT_EQ(contents("F"), QStringList({"New Macro 2", "New Macro"})) << "names are unique across kinds";
    EXPECT_EQ(history()->undoQueueSize(), 2);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Add Folder"));

    QPointer<NWMacroAction> guarded = macro;
    // Two undos take back the folder and then the macro. The single redo below brings back only
    // the macro, whose step is the older one.
    history()->undo();
    history()->undo();
    EXPECT_TRUE(contents("F").isEmpty());
    EXPECT_NE(macro->parent(), item("F")) << "held by the undone step";
    history()->redo();
    EXPECT_EQ(contents("F"), QStringList({"New Macro"}));
    EXPECT_EQ(macro->parentDirectory(), item("F"));
    history()->undo();
    // A new step drops what could still be redone, and the macro held there is deleted with it.
    model.addQuintaroAction(new NWMacroAction(QStringLiteral("Other")), indexOf("F"));
    EXPECT_TRUE(guarded.isNull()) << "dropped with the redo queue";
}

TEST_F(LibraryModel, RemovedItemsAreKeptByTheStep)
{
    build({"F/a", "F/b", "F/G/"});
    QPointer<NWAbstractLibraryItem> a = item("F/a");
    // A macro and a folder are removed in one call, so the one undo below has to bring back both,
    // each in its sorted place.
    model.removeItems({indexOf("F/a"), indexOf("F/G")}, QStringLiteral("Delete Items"));
    EXPECT_EQ(contents("F"), QStringList({"b"}));
    ASSERT_TRUE(a);
    history()->undo();
    EXPECT_EQ(contents("F"), QStringList({"G", "a", "b"}));
    EXPECT_EQ(a->parent(), item("F"));
}

TEST_F(LibraryModel, MovingAsksAboutClashesAndUndoesAsOneStep)
{
    build({"S/m", "S/n", "T/m"});
    // The macro about to be replaced is guarded, because the step has to keep it alive for the
    // undo.
    QPointer<NWAbstractLibraryItem> oldM = item("T/m");
    NWAbstractLibraryItem *movedM = item("S/m");

    // The fake editor answers the overwrite question with no and notes the names it was asked
    // about. The single question lists only m, and the refusal leaves the history empty.
    editor.overwrite = false;
    EXPECT_FALSE(model.moveItems({movedM}, indexOf("T")));
    EXPECT_EQ(editor.questions, QList<QStringList>({{"m"}}));
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    editor.overwrite = true;
    // Only m clashes; n has no namesake in T. Once the answer is yes, both move and the old T/m is
    // taken out, all in one step.
    EXPECT_TRUE(model.moveItems({movedM, item("S/n")}, indexOf("T")));
    EXPECT_EQ(contents("S"), QStringList());
    EXPECT_EQ(contents("T"), QStringList({"m", "n"}));
    EXPECT_EQ(item("T/m"), movedM);
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Move Library Items"));
    ASSERT_TRUE(oldM);

    history()->undo();
    EXPECT_EQ(contents("S"), QStringList({"m", "n"}));
    EXPECT_EQ(contents("T"), QStringList({"m"}));
    // Pointers tell the two macros named m apart, which a comparison of names could not. After the
    // undo each is back in its own folder.
    EXPECT_EQ(item("T/m"), oldM.data());
    EXPECT_EQ(item("S/m"), movedM);
    history()->redo();
    EXPECT_EQ(item("T/m"), movedM);
}

TEST_F(LibraryModel, UndoOfARenameOrMoveLeavesReferencesToTheNewPathAsTheyWere)
{
    // References to `stale` are left over from a deleted item or name the
    // item that a move replaces; the item at `moving` then takes that path.
    struct Case
    {
        const char *name;
        QStringList items;
        QString stale;
        QString moving;
        QList<std::function<void()>> steps;
    };
    // The steps look up their items when they run, not when this table is made, since build()
    // creates the items only later, inside the loop.
    const Case cases[] = {
        {"rename after a delete", {"R/a", "R/b"}, "R/a", "R/b",
         {[this] { model.removeItems({indexOf("R/a")}, QStringLiteral("Delete")); },
          [this] { model.setData(indexOf("R/b"), QStringLiteral("a")); }}},
        {"move after a delete", {"S/m", "T/m"}, "T/m", "S/m",
         {[this] { model.removeItems({indexOf("T/m")}, QStringLiteral("Delete")); },
          [this] { model.moveItems({item("S/m")}, indexOf("T")); }}},
        {"move replacing an item", {"U/m", "V/m"}, "V/m", "U/m",
         {[this] { model.moveItems({item("U/m")}, indexOf("V")); }}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build(c.items);
        // References store full paths, so the name of the project's root goes in front: "R/a"
        // becomes root, R, a.
        const QStringList stale = QStringList(NWProject::projectLibraryRoot) + c.stale.split('/');
        const QStringList moving = QStringList(NWProject::projectLibraryRoot) + c.moving.split('/');
        // A menu's desktop icon and buttons, a hotkey and a macro that runs
        // another.
        auto *menu = new NWMenu(QString::fromLatin1(c.name), project.data());
        NWMenuMap menus = project->menus();
        menus.insert(menu->menuName(), menu);
        project->setMenus(menus);
        menu->setDesktopIconMacroPath(stale);
        NWMenuItemAction *staleButton = menu->menuItems().at(0)->leftClickMacroAction();
        // This button is the only reference that starts at the moving item's path; the other four
        // hold the stale one.
        NWMenuItemAction *movingButton = menu->menuItems().at(1)->leftClickMacroAction();
        staleButton->setMacroPath(stale);
        movingButton->setMacroPath(moving);
        auto *hotkey = new NWHotkeyAction(project.data());
        hotkey->setMacroPath(stale);
        NWHotkeyActionList hotkeys = project->hotkeys();
        hotkeys.append(hotkey);
        project->setHotkeys(hotkeys);
        auto *caller = new NWMacroAction(QString::fromLatin1(c.name));
        caller->setActions(NWActionList(
            {new NWAction(QStringLiteral("macroAction"), QStringLiteral("macroActionPath"), stale, 1)}));
        // The caller is added to the library directly, so it adds no step to the ones counted
        // below.
        library->addItem(caller);
        // The five references are read in a fixed order, so whole states can be compared at once.
        const auto references = [&] {
            const QVariant run = caller->actions().at(0)->options()->getOption(QStringLiteral("macroActionPath"));
            return QList<QStringList>{menu->desktopIconMacroPath(), staleButton->macroPath(),
                                      movingButton->macroPath(), hotkey->macroPath(), run.toStringList()};
        };

        // Entry 0 is the state before any step and entry i the one before step i, which is just
        // what undoing step i has to bring back.
        QList<QList<QStringList>> states{references()};
        // Each case ends with its steps redone, so later cases begin with a queue that is not
        // empty.
        const int queued = history()->undoQueueSize();
        for (const auto &step : c.steps) {
            step();
            states.append(references());
        }
        EXPECT_EQ(history()->undoQueueSize(), queued + c.steps.size()) << "one step per change";
        // After the rename of R/b to R/a the moving button says R/a too, so all five references
        // now look alike.
        EXPECT_EQ(lastOf(states), QList<QStringList>({stale, stale, stale, stale, stale}))
            << "the moved item's references follow it";
        // Undo must send only the moving button back to R/b. Since the stale references hold the
        // same path by now, a plain search and replace from new path to old would wrongly change
        // them too.
        for (int i = c.steps.size() - 1; i >= 0; --i) {
            history()->undo();
            EXPECT_EQ(references(), states.at(i)) << "after undoing step " << i;
        }
        for (int i = 0; i < c.steps.size(); ++i)
            history()->redo();
        EXPECT_EQ(references(), states.last());
    }
}

TEST_F(LibraryModel, DropsIntoItselfItsOwnFolderOrAReadOnlyFolderAreRefused)
{
    build({"F/G/H/", "F/m", "K/"});
    writeGlobalMacro("Shared/g");
    const QModelIndex globalFolder = model.index(0, 0, model.index(1, 0));
    std::unique_ptr<QMimeData> folderDrag(drag({"F/G"}));
    std::unique_ptr<QMimeData> macroDrag(drag({"F/m"}));
    struct Case
    {
        const char *name;
        const QMimeData *data;
        QModelIndex target;
        bool accepted;
    };
    // A position of -1, -1 with a parent means a drop on that item. A folder cannot go into itself
    // or anything below it, since that would cut it off from the tree, and a drop where the item
    // already lies would change nothing.
    const Case cases[] = {
        {"folder onto itself", folderDrag.get(), indexOf("F/G"), false},
        {"folder into its own subfolder", folderDrag.get(), indexOf("F/G/H"), false},
        {"folder back into its folder", folderDrag.get(), indexOf("F"), false},
        {"macro onto a macro of its folder", macroDrag.get(), indexOf("F/m"), false},
        {"folder into another folder", folderDrag.get(), indexOf("K"), true},
        {"macro into the library's top", macroDrag.get(), model.index(2, 0), true},
        {"macro into a global folder", macroDrag.get(), globalFolder, false},
        {"macro into the global library", macroDrag.get(), model.index(1, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.canDropMimeData(c.data, Qt::MoveAction, -1, -1, c.target), c.accepted);
    }
    // dropMimeData() has to refuse by itself and leave F as it was; it cannot count on
    // canDropMimeData() having been asked first.
    EXPECT_FALSE(model.dropMimeData(macroDrag.get(), Qt::MoveAction, -1, -1, globalFolder));
    EXPECT_EQ(contents("F"), QStringList({"G", "m"}));
    EXPECT_TRUE(model.dropMimeData(macroDrag.get(), Qt::MoveAction, -1, -1, indexOf("K")));
    EXPECT_EQ(contents("K"), QStringList({"m"}));
}

TEST_F(LibraryModel, DragDataFromElsewhereOrOfGoneItemsNamesNothing)
{
    build({"F/m", "F/n"});
    std::unique_ptr<QMimeData> real(drag({"F/m"}));
    ASSERT_EQ(QMacroActionLibraryModel::macroActionFromMimeData(real.get()), item("F/m"));

    // The same addresses without this process's token, as another process
    // would send them.
    QMimeData foreign;
    // Only the list of addresses is copied. They are all valid here, so the absent token is the
    // one reason for refusing them.
    foreign.setData(QMacroActionLibraryModel::libraryItemsMimeType,
                    real->data(QMacroActionLibraryModel::libraryItemsMimeType));
    EXPECT_TRUE(QMacroActionLibraryModel::parseMimeDataAsItems(&foreign).isEmpty());

    // Addresses that name no live item of this process, and a cut-off stream.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    NWMacroAction *gone = new NWMacroAction(QStringLiteral("gone"));
    std::unique_ptr<QMimeData> stale(model.mimeData({}));
    // The four entries are null, a number that belongs to no item, the address of a local that is
    // not an item, and the address of a macro about to be deleted. The macro is cast to NWEntity
    // first because the address of a base class part can differ from that of the whole object.
    stream << qint64(0) << qint64(0x1234) << qint64(reinterpret_cast<quintptr>(&bytes))
           << qint64(reinterpret_cast<quintptr>(static_cast<NWEntity *>(gone)));
    delete gone;
    // One byte is too short for another 64-bit number, so reading has to stop there without making
    // up an entry.
    bytes.append(char(7));
    QMimeData forged;
    forged.setData(QMacroActionLibraryModel::libraryItemsMimeType, bytes);
    // With the token in place, only the check of each address against the live items can refuse
    // this data.
    markAsFromThisProcess(&forged);
    EXPECT_TRUE(QMacroActionLibraryModel::parseMimeDataAsItems(&forged).isEmpty());
    EXPECT_FALSE(model.canDropMimeData(&forged, Qt::MoveAction, -1, -1, model.index(2, 0)));
    EXPECT_FALSE(model.dropMimeData(&forged, Qt::MoveAction, -1, -1, model.index(2, 0)));

    // An item deleted while the drag is under way.
    std::unique_ptr<QMimeData> both(drag({"F/m", "F/n"}));
    EXPECT_EQ(QMacroActionLibraryModel::parseMimeDataAsItems(both.get()).size(), 2);
    EXPECT_EQ(QMacroActionLibraryModel::macroActionFromMimeData(both.get()), nullptr) << "two items";
    // The drag data still holds both addresses. Parsing leaves out the deleted item and keeps the
    // other, so part of a drag can outlive the rest.
    delete item("F/n");
    EXPECT_EQ(QMacroActionLibraryModel::parseMimeDataAsItems(both.get()),
              NWAbstractLibraryItemList({item("F/m")}));
    std::unique_ptr<QMimeData> folder(drag({"F"}));
    EXPECT_EQ(QMacroActionLibraryModel::macroActionFromMimeData(folder.get()), nullptr) << "a folder";
}

TEST_F(LibraryModel, DuplicatesAreNamedAsCopies)
{
    build({"F/Run"});
    // Both rounds pass in a macro named Run. The first becomes "Run copy"; the second finds that
    // name taken as well and gets a number.
    for (const char *expected : {"Run copy", "Run copy 2"}) {
        SCOPED_TRACE(expected);
        auto *copy = new NWMacroAction(QStringLiteral("Run"));
        model.duplicateItems({copy}, indexOf("F"));
        EXPECT_EQ(copy->name(), QString::fromLatin1(expected));
        EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Duplicate Library Items"));
    }
    EXPECT_EQ(contents("F"), QStringList({"Run", "Run copy", "Run copy 2"}));
    // The name clash is settled by renaming, so the user is never asked about overwriting.
    EXPECT_TRUE(editor.questions.isEmpty());
}

TEST_F(LibraryModel, InsertingAtAPathMakesTheMissingFoldersInOneStep)
{
    build({"A/x"});
    auto *macro = new NWMacroAction(QStringLiteral("m"));
    // A exists already, so only B and C are made. They belong to the same step as the macro, and
    // the undo below takes them away too, leaving x alone in A.
    EXPECT_TRUE(model.insertItems({macro}, library, {"A", "B", "C"}, QStringLiteral("Copy to Project")));
    EXPECT_EQ(item("A/B/C/m"), macro);
    EXPECT_EQ(history()->undoQueueSize(), 1);
    history()->undo();
    EXPECT_EQ(contents("A"), QStringList({"x"}));

    LogCapture log;
    // A refused item stays the caller's.
    const std::unique_ptr<NWMacroAction> refused(new NWMacroAction(QStringLiteral("n")));
    // x is a macro, so no folder C can be made under it and the insertion fails on the way to its
    // target.
    EXPECT_FALSE(model.insertItems({refused.get()}, library, {"A", "x", "C"}, QStringLiteral("Copy to Project")));
    EXPECT_EQ(refused->parent(), nullptr);
    EXPECT_TRUE(log.contains("Error: cannot create directory tree in 'A' due to conflicting item 'x'"));
    EXPECT_EQ(history()->undoQueueSize(), 0);
    // A failure must also close the undo block; left open, it would make the history refuse later
    // steps.
    EXPECT_FALSE(history()->isUndoBlockOpen());
}

TEST_F(LibraryModel, AReadOnlyProjectsLibraryTakesNothingByAnyRoute)
{
    // The shared pointer is kept for the whole test, because the library used below belongs to
    // this project.
    const NWProjectSharedPtr builtIn = projects.openAt(QStringLiteral(":/projects/Built-in.qnproj"));
    NWActionDirectory *readOnly = projectActionLibrary(builtIn.data());
    ASSERT_TRUE(readOnly && readOnly->isReadOnly());
    model.setProjectActionsTopLevelDirectory(readOnly);
    const QModelIndex root = model.indexCorrespondingToItem(readOnly);
    const QString copyLabel = QStringLiteral("Copy Library Items");
    // Each entry is one way into the library, told by whether it took the item. The folder flag
    // picks the kind of item, since the cast in a route would give null for the wrong kind.
    const struct
    {
        const char *route;
        std::function<bool(NWAbstractLibraryItem *)> add;
        bool folder;
    } cases[] = {
        {"new macro",
         [&](NWAbstractLibraryItem *item) {
             return model.addQuintaroAction(qobject_cast<NWMacroAction *>(item), root);
         },
         false},
        {"new folder",
         [&](NWAbstractLibraryItem *item) { return model.addDirectory(qobject_cast<NWActionDirectory *>(item), root); },
         true},
        {"insert", [&](NWAbstractLibraryItem *item) { return model.insertItems({item}, readOnly, copyLabel); }, false},
        {"insert at a path",
         [&](NWAbstractLibraryItem *item) { return model.insertItems({item}, readOnly, {"A"}, copyLabel); }, false},
        {"paste", [&](NWAbstractLibraryItem *item) { return model.pasteItems({item}, root); }, false},
        {"copy", [&](NWAbstractLibraryItem *item) { return model.insertCopyOfItems({item}, readOnly, copyLabel); },
         false},
        {"duplicate",
         [&](NWAbstractLibraryItem *item) {
             // The answer is read from the item itself: it has a parent only if the library took
             // it.
             model.duplicateItems({item}, root);
             return item->parent() != nullptr;
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        NWAbstractLibraryItem *item = c.folder
            ? static_cast<NWAbstractLibraryItem *>(new NWActionDirectory(QStringLiteral("f")))
            : new NWMacroAction(QStringLiteral("m"));
        EXPECT_FALSE(c.add(item));
        EXPECT_EQ(readOnly->itemCount(), 0);
        EXPECT_EQ(history()->undoQueueSize(), 0);
        // A refused item stays the caller's.
        EXPECT_EQ(item->parent(), nullptr);
        // Deleting is right only for a refused item. One that was taken would belong to its new
        // parent, which deletes its children.
        if (!item->parent())
            delete item;
    }
}

TEST_F(LibraryModel, CopiesOfGlobalMacrosBecomeProjectMacros)
{
    writeGlobalMacro("Tools/Run");
    NWAbstractLibraryItem *run = global()->getItemByPath({"Tools", "Run"}, false);
    ASSERT_TRUE(run);
    // Only the macro itself is copied, not its folder: the copy of Tools/Run lands at the top of
    // the project library as Run. It is a new object that can be edited, although its source is
    // read-only.
    EXPECT_TRUE(model.insertCopyOfItems({run}, library, QStringLiteral("Copy Library Items")));
    NWAbstractLibraryItem *copy = item("Run");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, run);
    EXPECT_FALSE(copy->isReadOnly());
    EXPECT_EQ(copy->fullPath(), QStringList({"@project", "Run"}));
}

TEST_F(LibraryModel, IndexesNameAPathThatSurvivesReReadingTheDisk)
{
    writeGlobalMacro("Tools/Run");
    const QModelIndex tools = model.index(0, 0, model.index(1, 0));
    // Both indexes are made before the disk is read again and used unchanged afterwards.
    const QModelIndex run = model.index(0, 0, tools);
    NWAbstractLibraryItem *before = model.itemForModelIndex(run);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->name(), QStringLiteral("Run"));

    // From here on `before` may no longer be used, since clearing the cache discards the items
    // that were read.
    global()->clearCache();
    writeGlobalMacro("Tools/Walk");
    // The old index now leads to the newly read Run, because it is resolved by path. An index that
    // held the item's address would point to a deleted object.
    NWAbstractLibraryItem *after = model.itemForModelIndex(run);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->fullPath(), QStringList({"@global", "Tools", "Run"}));
    // The folder's index survives as well and already counts Walk, the macro added after the index
    // was made.
    EXPECT_EQ(model.rowCount(tools), 2);
    EXPECT_EQ(model.parent(run), tools);
}
