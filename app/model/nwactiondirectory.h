#pragma once

#include "nwabstractlibraryitem.h"
#include "nwmacroaction.h"
#include "objecttreeserialization.h"
#include "uielement.h"

#include <QSet>
#include <functional>

class NWActionDirectory;
class QAction;
class QMenu;
class QWidget;

// The subfolders of a library folder.
class NWActionDirectoryList : public NWSerializableSequence<QList<NWActionDirectory *>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<NWActionDirectory *>>::NWSerializableSequence;
    NWActionDirectoryList() = default;
    virtual ~NWActionDirectoryList();
    Q_INVOKABLE bool isSequentialStructure() const override;
};
Q_DECLARE_METATYPE(NWActionDirectoryList)

// A folder of a macro library. It owns its subfolders and macros, shows them
// in a sorted order that it caches until its contents change, finds items by
// name and path, and passes path and menu-name rewrites to every macro below.
class NWActionDirectory : public NWAbstractLibraryItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(NWActionDirectoryList subdirectories READ subdirectories WRITE setSubdirectories NOTIFY subdirectoriesChanged)
    Q_PROPERTY(NWMacroActionList actions READ actions WRITE setActions NOTIFY actionsChanged)
public:
    enum SortingFlags {
        kUnsorted = 0,
        kCaseSensitive = 1,
        kDirectoriesFirst = 2,
    };
    static constexpr int kDefaultSorting = kCaseSensitive | kDirectoriesFirst;

    using TriggerCallback = std::function<void(QAction *)>;
    using MenuFactory = std::function<QMenu *(QWidget *parent)>;

    Q_INVOKABLE explicit NWActionDirectory(QObject *parent = nullptr);
    Q_INVOKABLE explicit NWActionDirectory(const QString &inName, QObject *parent = nullptr);
    Q_INVOKABLE NWActionDirectory(const QString &inName, const QString &inDisplayName, QObject *parent = nullptr);
    // Shares the other folder's items, which stay its children.
    NWActionDirectory(const NWActionDirectory &other, QObject *parent);

    virtual NWActionDirectoryList subdirectories() const;
    virtual void setSubdirectories(const NWActionDirectoryList &list);
    virtual NWMacroActionList actions() const;
    virtual void setActions(const NWMacroActionList &list);

    static bool pathIsInGlobalLibrary(const QStringList &path);
    static bool pathIsInProjectLibrary(const QStringList &path);
    static bool pathIsInBuiltInLibrary(const QStringList &path);

    NWActionDirectory *subdirectoryWithName(const QString &name) const;
    NWMacroAction *actionWithName(const QString &name) const;
    NWAbstractLibraryItem *itemWithName(const QString &name) const;
    // A path relative to this folder; the empty path gives the folder.
    NWAbstractLibraryItem *getItemByPath(const QStringList &path, bool warn) const;
    NWActionDirectory *getDirectoryByPath(const QStringList &path, bool warn) const;
    NWMacroAction *getActionByPath(const QStringList &path, bool warn) const;

    NWAbstractLibraryItemList allItems(int flags) const;
    QStringList allItemNames(int flags) const;
    NWAbstractLibraryItem *itemAtIndex(int index, int flags) const;
    NWActionDirectory *subdirectoryAtIndex(int index, int flags) const;
    NWMacroAction *actionAtIndex(int index, int flags) const;
    QString itemNameAtIndex(int index, int flags) const;
    int indexOfItem(const NWAbstractLibraryItem *item, int flags) const;
    int itemCount() const;
    QSet<QString> unorderedItemNames() const;
    // The name itself when free, else "name 2", "name 3" and so on.
    QString uniqueName(const QString &name) const;

    // A project's object tree spends two levels of the writer's depth on each
    // library folder (its place in its parent's list of folders), after one
    // above the library's root and before those kept for what a macro in
    // the deepest folder holds: its place in its folder's list, then its
    // list of actions, an action's options and a UI-element collection's
    // list of elements (a name or key and a place each), then the deepest
    // chain that a recorded element keeps. The editors make no deeper folder
    // and take in no deeper chain, so every library that they build saves
    // and loads.
    static constexpr int treeLevelsPerFolder = 2;
    static constexpr int treeLevelsAboveLibraryRoot = 1;
    static constexpr int treeLevelsPerMacro = 2;
    static constexpr int treeLevelsAboveRecordedElement = 6;
    static constexpr int treeLevelsForMacroContent = treeLevelsPerMacro + treeLevelsAboveRecordedElement
        + UIElement::treeLevelsOfHierarchy(UIElement::maximumHierarchySize);
    static constexpr int maximumNestingDepth =
        (maximumTreeDepth - treeLevelsAboveLibraryRoot - treeLevelsForMacroContent) / treeLevelsPerFolder;
    static_assert(maximumNestingDepth >= 8, "the object tree's depth leaves too little room for library folders");
    // How many folders lie between this folder and its library's root (the
    // root: 0).
    int nestingDepth() const;
    // The most folders below this one on any path (none: 0).
    int nestedFolderDepth() const;
    // Whether the items can go into this folder, `levels` new folders further
    // down, without a folder nested deeper than maximumNestingDepth.
    bool canHoldItems(const NWAbstractLibraryItemList &items, int levels = 0) const;

    void addSubdirectory(NWActionDirectory *folder);
    void addAction(NWMacroAction *macro);
    // Refused with a warning on a read-only folder.
    void addItem(NWAbstractLibraryItem *item);
    void removeItem(NWAbstractLibraryItem *item);
    NWActionDirectory *subdirectoryWithNameCreateIfNeccessary(const QString &name);
    NWActionDirectory *recursivelyGetSubdirectoryCreatingIfNecessary(const QStringList &path);
    void setupChildDirectory(NWActionDirectory *folder);
    void setupChildAction(NWMacroAction *macro);

    void recursivelyGetMacroActions(NWMacroActionList &list) const;
    NWMacroActionList recursivelyGetMacroActions() const;
    void updateNestedMacroActionPath(const QStringList &oldPath, const QStringList &newPath);
    void updateMenuName(const QString &oldName, const QString &newName);

    // Fills `menu` with this folder's tree: one entry per item carrying the
    // item ("libraryItem") and its path (data), a submenu per folder.
    void createMacroActionMenu(QMenu *menu, QObject *receiver, const char *slot,
                               const TriggerCallback &trigger, const MenuFactory &menuFactory,
                               int flags) const;

    static NWAbstractLibraryItemList sorted(const NWActionDirectoryList &subdirectories,
                                            const NWMacroActionList &macros, int flags);

public slots:
    void clearSortedItemsCache();

signals:
    void subdirectoriesChanged();
    void subdirectoriesChangedToValue(const NWActionDirectoryList &oldValue, const NWActionDirectoryList &newValue);
    void actionsChanged();
    void actionsChangedToValue(const NWMacroActionList &oldValue, const NWMacroActionList &newValue);
    void contentsChanged();
    void appearanceChanged();

protected:
    NWActionDirectoryList m_subdirectories;
    NWMacroActionList m_actions;

private:
    mutable NWAbstractLibraryItemList m_sortedItems;
    mutable int m_cachedFlags = -1;
};
