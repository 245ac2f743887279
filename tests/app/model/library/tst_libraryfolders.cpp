/*
 * Checks how a library folder orders, indexes and names its items, finds them by path, signals
 * changes, passes rewrites down to nested macros and builds a menu of its tree. Folders live on
 * the stack and own what is added to them through the QObject parent, so the tests keep plain
 * pointers and delete a macro only after removing it. Warnings are part of the expected behaviour,
 * so a LogCapture is in place before the calls whose messages are compared.
 */
#include "logcapture.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

NWMacroAction *addMacro(NWActionDirectory &folder, const QString &name)
{
    auto *macro = new NWMacroAction(name);
    folder.addAction(macro);
    return macro;
}

// Counts how often the folder sorts: every sort reads the two lists.
class CountingDirectory : public NWActionDirectory
{
public:
    using NWActionDirectory::NWActionDirectory;
    NWMacroActionList actions() const override
    {
        ++reads;
        return NWActionDirectory::actions();
    }
    // Mutable because actions() is const and still has to count.
    mutable int reads = 0;
};

TEST(LibraryFolder, NumericCaseSensitiveOrderWithFoldersFirst)
{
    NWActionDirectory folder(QStringLiteral("@global"));
    addMacro(folder, QStringLiteral("Macro 10"));
    addMacro(folder, QStringLiteral("Macro 2"));
    addMacro(folder, QStringLiteral("Macro 1"));
    folder.subdirectoryWithNameCreateIfNeccessary(QStringLiteral("zzz"));
    folder.subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Aaa"));

    EXPECT_EQ(folder.allItemNames(NWActionDirectory::kDefaultSorting),
              (QStringList{"Aaa", "zzz", "Macro 1", "Macro 2", "Macro 10"}));
    // Unsorted still puts folders before macros; within each kind the order is that of insertion.
    EXPECT_EQ(folder.allItemNames(NWActionDirectory::kUnsorted),
              (QStringList{"zzz", "Aaa", "Macro 10", "Macro 2", "Macro 1"}));
    // Without the folders-first part both kinds merge into one list, so "zzz" ends up after the
    // macros. "Macro 2" stays before "Macro 10" because digits compare as numbers.
    EXPECT_EQ(folder.allItemNames(NWActionDirectory::kCaseSensitive),
              (QStringList{"Aaa", "Macro 1", "Macro 2", "Macro 10", "zzz"}));
}

TEST(LibraryFolder, SortedItemsAreCachedUntilTheContentsChange)
{
    CountingDirectory folder(QStringLiteral("F"));
    addMacro(folder, QStringLiteral("b"));
    NWMacroAction *a = addMacro(folder, QStringLiteral("a"));
    // Adding items may already have read the list, so counting starts here.
    folder.reads = 0;

    // Four calls with the same sorting share one sorted list, index look-ups included, so only the
    // first reads.
    folder.allItems(3);
    folder.allItems(3);
    folder.itemAtIndex(0, 3);
    folder.indexOfItem(a, 3);
    EXPECT_EQ(folder.reads, 1);
    // Only one sorting is kept: asking for 0 replaces the list for 3, and returning to 3 sorts
    // again, which makes 1 + 2 = 3 reads.
    folder.allItems(0);
    folder.allItems(3);
    EXPECT_EQ(folder.reads, 3);

    a->setName(QStringLiteral("c"));   // a direct macro's rename clears the cache
    EXPECT_EQ(folder.allItemNames(3), (QStringList{"b", "c"}));
    EXPECT_EQ(folder.reads, 4);
}

TEST(LibraryFolder, IndexedAccess)
{
    NWActionDirectory folder(QStringLiteral("F"));
    NWMacroAction *macro = addMacro(folder, QStringLiteral("m"));
    NWActionDirectory *sub = folder.subdirectoryWithNameCreateIfNeccessary(QStringLiteral("s"));
    EXPECT_EQ(folder.itemCount(), 2);
    EXPECT_EQ(folder.itemAtIndex(-1, 3), nullptr);
    EXPECT_EQ(folder.itemAtIndex(2, 3), nullptr);
    // An index counts through the mixed list of both kinds. The folder is at 0 and the macro at 1,
    // so asking for an action at 0 gives null rather than the first macro.
    EXPECT_EQ(folder.subdirectoryAtIndex(0, 3), sub);
    EXPECT_EQ(folder.actionAtIndex(0, 3), nullptr);
    EXPECT_EQ(folder.actionAtIndex(1, 3), macro);
    EXPECT_EQ(folder.itemNameAtIndex(5, 3), QString());
    EXPECT_EQ(folder.indexOfItem(macro, 3), 1);
    EXPECT_EQ(folder.unorderedItemNames(), (QSet<QString>{"m", "s"}));
}

TEST(LibraryFolder, UniqueNames)
{
    NWActionDirectory folder(QStringLiteral("F"));
    addMacro(folder, QStringLiteral("Macro 2"));
    // A free name is returned as is, even though "Macro 2" exists. Once "Macro" is taken, counting
    // passes the used 2 and gives "Macro 3". A number already in the name isn't counted up but
    // gets its own suffix, as in "Macro 2 2", and case matters, so "macro" is free.
    EXPECT_EQ(folder.uniqueName(QStringLiteral("Macro")), QStringLiteral("Macro"));
    addMacro(folder, QStringLiteral("Macro"));
    EXPECT_EQ(folder.uniqueName(QStringLiteral("Macro")), QStringLiteral("Macro 3"));
    EXPECT_EQ(folder.uniqueName(QStringLiteral("Macro 2")), QStringLiteral("Macro 2 2"));
    EXPECT_EQ(folder.uniqueName(QStringLiteral("macro")), QStringLiteral("macro"));
}

TEST(LibraryFolder, PathLookUpAndItsWarnings)
{
    NWActionDirectory root(QStringLiteral("@global"));
    NWActionDirectory *tools = root.subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Tools"));
    // A folder and a macro may share a name. itemWithName then gives the folder, while
    // actionWithName still reaches the macro.
    NWMacroAction *sameName = addMacro(root, QStringLiteral("Tools"));
    NWMacroAction *backup = addMacro(*tools, QStringLiteral("Backup"));

    EXPECT_EQ(root.itemWithName(QStringLiteral("Tools")), tools);
    EXPECT_EQ(root.actionWithName(QStringLiteral("Tools")), sameName);
    // An empty path stands for the folder it is asked of.
    EXPECT_EQ(root.getItemByPath({}, true), &root);
    EXPECT_EQ(root.getItemByPath({"Tools"}, true), tools);
    EXPECT_EQ(root.getActionByPath({"Tools", "Backup"}, true), backup);
    EXPECT_EQ(root.getDirectoryByPath({"Tools", "Backup"}, true), nullptr);
    EXPECT_EQ(root.recursivelyGetSubdirectoryCreatingIfNecessary({}), &root);

    // The wording depends on the position in the path: a part with more parts after it is missed
    // as a subdirectory, the last one as an item. The flag silences only the folder on which the
    // look-up starts.
    const struct { QStringList path; bool warn; QStringList messages; } cases[] = {
        {{"Missing"}, false, {}},
        {{"Missing"}, true, {"\"@global\" directory: \"Missing\" item not found"}},
        {{"Missing", "X"}, true, {"\"@global\" directory: \"Missing\" subdirectory not found"}},
        {{"Missing", "X"}, false, {}},
        // Deeper levels always warn.
        {{"Tools", "Gone"}, false, {"\"Tools\" directory: \"Gone\" item not found"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.join('/').toStdString());
        LogCapture log;
        EXPECT_EQ(root.getItemByPath(c.path, c.warn), nullptr);
        EXPECT_EQ(log.messages(), c.messages);
    }
}

TEST(LibraryFolder, AddingAndRemoving)
{
    NWActionDirectory folder(QStringLiteral("F"));
    QSignalSpy actions(&folder, &NWActionDirectory::actionsChanged);
    QSignalSpy subdirectories(&folder, &NWActionDirectory::subdirectoriesChanged);
    auto *macro = new NWMacroAction(QStringLiteral("m"));
    folder.addItem(macro);
    folder.addItem(new NWActionDirectory(QStringLiteral("s")));
    EXPECT_EQ(actions.count(), 1);
    EXPECT_EQ(subdirectories.count(), 1);
    EXPECT_EQ(macro->parent(), &folder);

    {
        LogCapture log;
        NWAbstractLibraryItem neither;
        folder.addItem(&neither);
        EXPECT_EQ(log.messages(), QStringList{
            "Warning: tried to add item to a NWActionDirectory that is neither a directory nor an action!"});
    }

    folder.removeItem(macro);
    // One signal for adding and one for removing; the refused item above gave none, or this would
    // be 3.
    EXPECT_EQ(actions.count(), 2);
    EXPECT_EQ(subdirectories.count(), 1);
    EXPECT_EQ(folder.actions().size(), 0);
    EXPECT_EQ(macro->parent(), &folder);   // the remover owns it now
    // The macro is still a child but no longer listed, so a second removal changes nothing and
    // sends no signal.
    folder.removeItem(macro);
    EXPECT_EQ(actions.count(), 2);
    // Deleting a child takes it out of its parent, so the folder won't delete it again.
    delete macro;
}

TEST(LibraryFolder, ReadOnlyFoldersRefuseAddItemOnly)
{
    NWFilesystemActionDirectory folder(QStringLiteral("@global"), QString(), QStringLiteral("/nonexistent"));
    LogCapture log;
    // Given a parent at once, so the macro is owned even though addItem refuses it.
    auto *macro = new NWMacroAction(QStringLiteral("m"), &folder);
    folder.addItem(macro);
    EXPECT_EQ(folder.actions().size(), 0);
    EXPECT_EQ(log.messages(), QStringList{"Attempting to add a library item to a read only NWActionDirectory"});
    // addAction goes past the read-only check that addItem and removeItem make.
    folder.addAction(macro);
    EXPECT_EQ(folder.actions().size(), 1);
    log.clear();
    folder.removeItem(macro);
    EXPECT_EQ(folder.actions().size(), 1);
    EXPECT_EQ(log.messages(), QStringList{"Attempting to remove a library item from a read only NWActionDirectory"});
}

TEST(LibraryFolder, RewritesReachEveryMacroBelow)
{
    NWActionDirectory root(QStringLiteral("@project"));
    NWActionDirectory *deep = root.recursivelyGetSubdirectoryCreatingIfNecessary({"A", "B"});
    NWMacroAction *macro = addMacro(*deep, QStringLiteral("m"));
    auto *nested = new NWAction(QStringLiteral("macroAction"), QStringLiteral("macroActionPath"),
                                QStringList{"@project", "A", "x"}, 0);
    auto *menuAction = new NWAction(QStringLiteral("openCloseMenu"), QStringLiteral("menus"),
                                    QStringList{"Main"}, 0);
    macro->setActions({nested, menuAction});

    // Only the leading part of a stored path is exchanged: "@project", "A", "x" becomes
    // "@project", "C", "x". The macro lies two folders down, so both updates have to go through
    // the subfolders.
    root.updateNestedMacroActionPath({"@project", "A"}, {"@project", "C"});
    root.updateMenuName(QStringLiteral("Main"), QStringLiteral("Start"));
    EXPECT_EQ(nested->options()->getOption("macroActionPath").toStringList(), (QStringList{"@project", "C", "x"}));
    EXPECT_EQ(menuAction->options()->getOption("menus").toStringList(), QStringList{"Start"});
    EXPECT_EQ(root.recursivelyGetMacroActions(), NWMacroActionList{macro});
}

TEST(LibraryFolder, MacroMenuMirrorsTheTree)
{
    NWActionDirectory root(QStringLiteral("@global"));
    NWActionDirectory *sub = root.subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Sub"));
    root.subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Empty"));
    addMacro(*sub, QStringLiteral("Inner"));
    addMacro(root, QStringLiteral("Top"));

    // Declared after the library, so the menu, which keeps pointers to library items, is destroyed
    // first.
    QMenu menu;
    QList<QAction *> triggered;
    root.createMacroActionMenu(&menu, nullptr, nullptr, [&](QAction *a) { triggered.append(a); },
                               [](QWidget *parent) { return new QMenu(parent); }, 3);
    EXPECT_EQ(menu.property("libraryItem").value<NWAbstractLibraryItem *>(), &root);
    const QList<QAction *> entries = menu.actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("Empty"));
    ASSERT_NE(entries.at(0)->menu(), nullptr);
    EXPECT_TRUE(entries.at(0)->menu()->actions().isEmpty());
    ASSERT_NE(entries.at(1)->menu(), nullptr);
    // value(0) gives null for an empty list where at(0) would assert, so the next check can report
    // it.
    QAction *inner = entries.at(1)->menu()->actions().value(0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->data().toStringList(), (QStringList{"@global", "Sub", "Inner"}));
    EXPECT_EQ(entries.at(2)->property("libraryItem").value<NWAbstractLibraryItem *>()->name(), "Top");
    inner->trigger();
    EXPECT_EQ(triggered, QList<QAction *>{inner});

    // No callback this time: the entries are still made, and triggering one must do no harm.
    QMenu unconnected;
    root.createMacroActionMenu(&unconnected, nullptr, nullptr, {},
                               [](QWidget *parent) { return new QMenu(parent); }, 3);
    EXPECT_EQ(unconnected.actions().size(), 3);
    unconnected.actions().at(2)->trigger();
}

} // namespace
