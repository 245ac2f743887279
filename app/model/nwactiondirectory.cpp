/*
 * Holds one folder of a macro tree as two lists, subfolders and macros, and builds look-up,
 * ordered views, edits and whole-tree walks on them. A change to either list, or the renaming of a
 * child, ends in contentsChanged, which drops the cached order; the next ordered access sorts
 * again. Index-based access goes through that cached view, while look-up by name scans the plain
 * lists. Walks over the tree recurse folder by folder and read the lists through the virtual
 * getters, so a subclass that supplies its own lists has to announce their changes in the same
 * way.
 */
#include "nwactiondirectory.h"

#include "nwmetatyperegistrar.h"

#include <QAction>
#include <QCollator>
#include <QMenu>

#include <algorithm>

// Explicit instantiation makes the compiler emit the registrars' members here, static data
// included, though nothing else in the code below mentions them.
template class NWMetaTypeObjectRegistrar<NWActionDirectory>;
template class NWMetaTypeRegistrar<NWActionDirectoryList>;

NWActionDirectoryList::~NWActionDirectoryList() = default;

bool NWActionDirectoryList::isSequentialStructure() const
{
    return true;
}

NWActionDirectory::NWActionDirectory(QObject *parent)
    : NWActionDirectory(QString(), QString(), parent)
{
}

NWActionDirectory::NWActionDirectory(const QString &inName, QObject *parent)
    : NWActionDirectory(inName, QString(), parent)
{
}

// The other constructors delegate to this one, so the signal chain is wired exactly once however a
// folder is made.
NWActionDirectory::NWActionDirectory(const QString &inName, const QString &inDisplayName, QObject *parent)
    : NWAbstractLibraryItem(inName, inDisplayName, parent)
{
    // Qt calls directly connected slots in the order of connection. As these links are made during
    // construction, the cache is already empty when a listener that connected later hears
    // actionsChanged, subdirectoriesChanged or contentsChanged and asks for the items.
    connect(this, &NWActionDirectory::actionsChanged, this, &NWActionDirectory::contentsChanged);
    connect(this, &NWActionDirectory::subdirectoriesChanged, this, &NWActionDirectory::contentsChanged);
    // A folder's own name does not affect the order of its contents, so a rename raises
    // appearanceChanged instead of contentsChanged. The parent folder listens to that signal and
    // sorts again.
    connect(this, &NWAbstractLibraryItem::nameChanged, this, &NWActionDirectory::appearanceChanged);
    connect(this, &NWActionDirectory::contentsChanged, this, &NWActionDirectory::clearSortedItemsCache);
}

// The lists are copied without setupChildDirectory or setupChildAction, so the items keep the
// parent that they had. The name is not taken over: the new folder starts with an empty one.
NWActionDirectory::NWActionDirectory(const NWActionDirectory &other, QObject *parent)
    : NWActionDirectory(QString(), QString(), parent)
{
    m_subdirectories = other.m_subdirectories;
    m_actions = other.m_actions;
}

NWActionDirectoryList NWActionDirectory::subdirectories() const
{
    return m_subdirectories;
}

NWMacroActionList NWActionDirectory::actions() const
{
    return m_actions;
}

void NWActionDirectory::setSubdirectories(const NWActionDirectoryList &list)
{
    // The old children are disconnected before the list is replaced. A folder that is in both
    // lists would otherwise be connected twice, and one rename would then announce contentsChanged
    // twice. Folders that drop out are not deleted here.
    for (NWActionDirectory *folder : qAsConst(m_subdirectories)) {
        if (folder)
            disconnect(folder, &NWActionDirectory::appearanceChanged, this, &NWActionDirectory::contentsChanged);
    }
    m_subdirectories = list;
    for (NWActionDirectory *folder : list) {
        if (folder)
            setupChildDirectory(folder);
    }
    emit subdirectoriesChanged();
}

void NWActionDirectory::setActions(const NWMacroActionList &list)
{
    // As with the subfolders, disconnecting first keeps a macro that is in both lists at a single
    // connection.
    for (NWMacroAction *macro : qAsConst(m_actions)) {
        if (macro)
            disconnect(macro, &NWAbstractLibraryItem::nameChanged, this, &NWActionDirectory::contentsChanged);
    }
    m_actions = list;
    for (NWMacroAction *macro : list) {
        if (macro)
            setupChildAction(macro);
    }
    emit actionsChanged();
}

namespace {

// Removes every element that is `item`; true when there was one.
template <typename List>
bool removeAllOccurrences(List &list, const NWAbstractLibraryItem *item)
{
    const auto end = std::remove_if(list.begin(), list.end(), [item](const NWAbstractLibraryItem *element) {
        return element == item;
    });
    // The comparison has to come before erase, which invalidates the iterator.
    const bool found = end != list.end();
    list.erase(end, list.end());
    return found;
}

// Only the first component counts and it must match exactly, so an empty path lies in none of the
// libraries.
bool pathHasRoot(const QStringList &path, const char *root)
{
    return !path.isEmpty() && path.first() == QLatin1String(root);
}

} // namespace

bool NWActionDirectory::pathIsInGlobalLibrary(const QStringList &path)
{
    return pathHasRoot(path, "@global");
}

bool NWActionDirectory::pathIsInProjectLibrary(const QStringList &path)
{
    return pathHasRoot(path, "@project");
}

bool NWActionDirectory::pathIsInBuiltInLibrary(const QStringList &path)
{
    return pathHasRoot(path, "@builtin");
}

// ---- Look-up ----

NWActionDirectory *NWActionDirectory::subdirectoryWithName(const QString &name) const
{
    for (NWActionDirectory *folder : subdirectories()) {
        if (folder && folder->name() == name)
            return folder;
    }
    return nullptr;
}

NWMacroAction *NWActionDirectory::actionWithName(const QString &name) const
{
    for (NWMacroAction *macro : actions()) {
        if (macro && macro->name() == name)
            return macro;
    }
    return nullptr;
}

// Folders are searched first, so a folder hides a macro of the same name. Names are therefore best
// kept unique across both kinds, which is how uniqueName checks them.
NWAbstractLibraryItem *NWActionDirectory::itemWithName(const QString &name) const
{
    if (NWActionDirectory *folder = subdirectoryWithName(name))
        return folder;
    return actionWithName(name);
}

// Resolves one component per folder. For the path A, B, m this folder finds subfolder A, A finds B
// in the remaining B, m, and B looks up m. Only the last component may name a macro; those before
// it are searched among the subfolders alone.
NWAbstractLibraryItem *NWActionDirectory::getItemByPath(const QStringList &path, bool warn) const
{
    if (path.isEmpty())
        return const_cast<NWActionDirectory *>(this);
    // A missing item is a developer line: whoever asked tells the user.
    if (path.size() == 1) {
        NWAbstractLibraryItem *item = itemWithName(path.first());
        if (!item && warn)
            qDebug().nospace() << name() << " directory: " << path.first() << " item not found";
        return item;
    }
    NWActionDirectory *folder = subdirectoryWithName(path.first());
    if (!folder) {
        if (warn)
            qDebug().nospace() << name() << " directory: " << path.first() << " subdirectory not found";
        return nullptr;
    }
    return folder->getItemByPath(path.mid(1), true);
}

NWActionDirectory *NWActionDirectory::getDirectoryByPath(const QStringList &path, bool warn) const
{
    // The cast gives null both for a missing item and for one that is a macro, so callers cannot
    // tell the two apart.
    return qobject_cast<NWActionDirectory *>(getItemByPath(path, warn));
}

NWMacroAction *NWActionDirectory::getActionByPath(const QStringList &path, bool warn) const
{
    return qobject_cast<NWMacroAction *>(getItemByPath(path, warn));
}

// ---- Ordered access ----

NWAbstractLibraryItemList NWActionDirectory::sorted(const NWActionDirectoryList &subdirectories,
                                                    const NWMacroActionList &macros, int flags)
{
    NWAbstractLibraryItemList items;
    items.reserve(subdirectories.size() + macros.size());
    for (NWActionDirectory *folder : subdirectories)
        items.append(folder);
    for (NWMacroAction *macro : macros)
        items.append(macro);
    // Unsorted means the folders in list order, followed by the macros in list order. Since
    // kUnsorted is 0, a sorted view needs at least one flag set.
    if (flags == kUnsorted)
        return items;

    // The C locale has no collation of its own (no numeric mode): English
    // stands in for it.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    // Numeric mode compares runs of digits by value, so "Macro 2" comes before "Macro 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity((flags & kCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // The numbers double as sort ranks: folders (0) come before macros (1). A null item gives -1,
    // because qobject_cast of null is null.
    const auto kindOf = [](const NWAbstractLibraryItem *item) {
        if (qobject_cast<const NWActionDirectory *>(item))
            return 0;
        return qobject_cast<const NWMacroAction *>(item) ? 1 : -1;
    };
    std::sort(items.begin(), items.end(), [&](NWAbstractLibraryItem *a, NWAbstractLibraryItem *b) {
        const int kindA = kindOf(a);
        const int kindB = kindOf(b);
        if (kindA < 0 || kindB < 0)
            return std::less<NWAbstractLibraryItem *>()(a, b);
        if ((flags & kDirectoriesFirst) && kindA != kindB)
            return kindA < kindB;
        // std::sort is not stable, so items whose names compare equal may come out in either
        // order.
        return collator.compare(a->name(), b->name()) < 0;
    });
    return items;
}

NWAbstractLibraryItemList NWActionDirectory::allItems(int flags) const
{
    // One order is kept at a time, so calls that alternate between flags sort again on each
    // switch. An empty result counts as not cached, which costs an empty folder next to nothing.
    if (flags != m_cachedFlags || m_sortedItems.isEmpty()) {
        m_sortedItems = sorted(subdirectories(), actions(), flags);
        m_cachedFlags = flags;
    }
    return m_sortedItems;
}

QStringList NWActionDirectory::allItemNames(int flags) const
{
    QStringList names;
    // A null item yields an empty name instead of being skipped, so that positions here match
    // those of allItems with the same flags.
    for (NWAbstractLibraryItem *item : allItems(flags))
        names.append(item ? item->name() : QString());
    return names;
}

// An index has meaning only together with the flags it was obtained with. One out of range, such
// as the -1 that indexOfItem returns for an unknown item, gives null.
NWAbstractLibraryItem *NWActionDirectory::itemAtIndex(int index, int flags) const
{
    const NWAbstractLibraryItemList items = allItems(flags);
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

NWActionDirectory *NWActionDirectory::subdirectoryAtIndex(int index, int flags) const
{
    return qobject_cast<NWActionDirectory *>(itemAtIndex(index, flags));
}

NWMacroAction *NWActionDirectory::actionAtIndex(int index, int flags) const
{
    return qobject_cast<NWMacroAction *>(itemAtIndex(index, flags));
}

QString NWActionDirectory::itemNameAtIndex(int index, int flags) const
{
    const NWAbstractLibraryItem *item = itemAtIndex(index, flags);
    return item ? item->name() : QString();
}

int NWActionDirectory::indexOfItem(const NWAbstractLibraryItem *item, int flags) const
{
    return allItems(flags).indexOf(const_cast<NWAbstractLibraryItem *>(item));
}

int NWActionDirectory::itemCount() const
{
    return subdirectories().size() + actions().size();
}

QSet<QString> NWActionDirectory::unorderedItemNames() const
{
    QSet<QString> names;
    // The names come through the default order, which reuses the cache when it holds that order.
    // Equal names merge, so the set can be smaller than itemCount.
    const int count = itemCount();
    for (int i = 0; i < count; ++i)
        names.insert(itemNameAtIndex(i, kDefaultSorting));
    return names;
}

// With "Copy" and "Copy 2" taken, a request for "Copy" tries 2, then returns "Copy 3". The
// comparison is case-sensitive, so "copy" would still be free.
QString NWActionDirectory::uniqueName(const QString &name) const
{
    const QSet<QString> names = unorderedItemNames();
    if (!names.contains(name))
        return name;
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 %2").arg(name).arg(number);
        if (!names.contains(candidate))
            return candidate;
    }
}

// ---- Changing the contents ----

void NWActionDirectory::setupChildDirectory(NWActionDirectory *folder)
{
    folder->setParentDirectory(this);
    connect(folder, &NWActionDirectory::appearanceChanged, this, &NWActionDirectory::contentsChanged);
}

// A macro's nameChanged is connected straight to contentsChanged, since a new name can move the
// macro within the sorted order. Each call adds a connection, so call it once per insertion.
void NWActionDirectory::setupChildAction(NWMacroAction *macro)
{
    macro->setParentDirectory(this);
    connect(macro, &NWAbstractLibraryItem::nameChanged, this, &NWActionDirectory::contentsChanged);
}

// Unlike addItem, this does not ask isReadOnly, so a read-only folder can still be filled through
// it. The signal comes last, when the folder is in the list and knows its parent.
void NWActionDirectory::addSubdirectory(NWActionDirectory *folder)
{
    m_subdirectories.append(folder);
    setupChildDirectory(folder);
    emit subdirectoriesChanged();
}

void NWActionDirectory::addAction(NWMacroAction *macro)
{
    m_actions.append(macro);
    setupChildAction(macro);
    emit actionsChanged();
}

void NWActionDirectory::addItem(NWAbstractLibraryItem *item)
{
    if (isReadOnly()) {
        qWarning() << "Attempting to add a library item to a read only NWActionDirectory";
        return;
    }
    // A null item fails both casts and ends in the warning, leaving the lists unchanged.
    if (auto *folder = qobject_cast<NWActionDirectory *>(item))
        addSubdirectory(folder);
    else if (auto *macro = qobject_cast<NWMacroAction *>(item))
        addAction(macro);
    else
        qWarning() << "Warning: tried to add item to a NWActionDirectory that is neither a directory nor an action!";
}

void NWActionDirectory::removeItem(NWAbstractLibraryItem *item)
{
    if (isReadOnly()) {
        qWarning() << "Attempting to remove a library item from a read only NWActionDirectory";
        return;
    }
    // An item is either a folder or a macro, so a hit among the subfolders ends the search. The
    // item itself is not deleted, and an item that is not in this folder causes no signal.
    if (removeAllOccurrences(m_subdirectories, item)) {
        emit subdirectoriesChanged();
        return;
    }
    if (removeAllOccurrences(m_actions, item))
        emit actionsChanged();
}

NWActionDirectory *NWActionDirectory::subdirectoryWithNameCreateIfNeccessary(const QString &name)
{
    if (NWActionDirectory *folder = subdirectoryWithName(name))
        return folder;
    // The new folder is a QObject child of this one. Subfolder listeners are notified only when a
    // folder is really created.
    auto *folder = new NWActionDirectory(name, this);
    addSubdirectory(folder);
    return folder;
}

int NWActionDirectory::nestingDepth() const
{
    int depth = 0;
    for (const NWActionDirectory *folder = parentDirectory(); folder; folder = folder->parentDirectory())
        ++depth;
    return depth;
}

int NWActionDirectory::nestedFolderDepth() const
{
    int deepest = 0;
    for (const NWActionDirectory *folder : subdirectories()) {
        if (folder)
            deepest = qMax(deepest, 1 + folder->nestedFolderDepth());
    }
    return deepest;
}

bool NWActionDirectory::canHoldItems(const NWAbstractLibraryItemList &items, int levels) const
{
    // Suppose this folder has depth 3, levels is 1 and an item is a folder with two levels below
    // it: depth becomes 4 and deepest 4 + 1 + 2 = 7. Macros add nothing, and an empty list still
    // tests whether the new folders themselves fit.
    const int depth = nestingDepth() + levels;
    int deepest = depth;
    for (const NWAbstractLibraryItem *item : items) {
        if (const auto *folder = qobject_cast<const NWActionDirectory *>(item))
            deepest = qMax(deepest, depth + 1 + folder->nestedFolderDepth());
    }
    return deepest <= maximumNestingDepth;
}

// The depth limit is not checked here; canHoldItems, given the number of folders to be created,
// answers that beforehand. An empty path returns this folder.
NWActionDirectory *NWActionDirectory::recursivelyGetSubdirectoryCreatingIfNecessary(const QStringList &path)
{
    NWActionDirectory *folder = this;
    for (const QString &name : path)
        folder = folder->subdirectoryWithNameCreateIfNeccessary(name);
    return folder;
}

void NWActionDirectory::clearSortedItemsCache()
{
    m_sortedItems.clear();
    // No combination of the sorting flags equals -1, so the next call to allItems has to rebuild.
    m_cachedFlags = -1;
}

// ---- Walking the tree ----

void NWActionDirectory::recursivelyGetMacroActions(NWMacroActionList &list) const
{
    for (NWMacroAction *macro : actions())
        list.append(macro);
    for (NWActionDirectory *folder : subdirectories()) {
        if (folder)
            folder->recursivelyGetMacroActions(list);
    }
}

NWMacroActionList NWActionDirectory::recursivelyGetMacroActions() const
{
    // The result lists a folder's own macros before those of its subfolders, in stored order and
    // not sorted. Null entries are passed on, so callers have to check for them.
    NWMacroActionList list;
    recursivelyGetMacroActions(list);
    return list;
}

void NWActionDirectory::updateNestedMacroActionPath(const QStringList &oldPath, const QStringList &newPath)
{
    // The paths go down unshortened, because each macro compares them with the full paths in its
    // own actions. The loop runs over the list copy that the getter returns, so a change to the
    // folder's list meanwhile does not disturb it.
    for (NWActionDirectory *folder : subdirectories()) {
        if (folder)
            folder->updateNestedMacroActionPath(oldPath, newPath);
    }
    for (NWMacroAction *macro : actions()) {
        if (macro)
            macro->updateNestedMacroActionPath(oldPath, newPath);
    }
}

void NWActionDirectory::updateMenuName(const QString &oldName, const QString &newName)
{
    for (NWActionDirectory *folder : subdirectories()) {
        if (folder)
            folder->updateMenuName(oldName, newName);
    }
    for (NWMacroAction *macro : actions()) {
        if (macro)
            macro->updateMenuName(oldName, newName);
    }
}

void NWActionDirectory::createMacroActionMenu(QMenu *menu, QObject *receiver, const char *slot,
                                              const TriggerCallback &trigger, const MenuFactory &menuFactory,
                                              int flags) const
{
    // The cast to the base type matters: a QVariant remembers the exact pointer type, so menus and
    // their entries can both be read back as NWAbstractLibraryItem pointers.
    menu->setProperty("libraryItem",
                      QVariant::fromValue(static_cast<NWAbstractLibraryItem *>(const_cast<NWActionDirectory *>(this))));
    for (NWAbstractLibraryItem *item : allItems(flags)) {
        if (!item)
            continue;
        QAction *action = menu->addAction(item->name());
        action->setProperty("libraryItem", QVariant::fromValue(item));
        action->setData(item->fullPath());
        // The callback takes precedence; receiver and slot are used only without one. Making the
        // action the context object ends the connection when the action is destroyed.
        if (trigger)
            QObject::connect(action, &QAction::triggered, action, [trigger, action] { trigger(action); });
        else if (receiver && slot)
            QObject::connect(action, "2triggered(bool)", receiver, slot);
        if (auto *folder = qobject_cast<NWActionDirectory *>(item)) {
            if (!menuFactory) {
                qWarning() << "Error: no menu factory for the submenu of" << folder;
                continue;
            }
            // The factory receives the outer menu as parent because QAction::setMenu does not take
            // ownership of the submenu. Without a factory, a folder's entry stays in the menu but
            // opens nothing.
            QMenu *submenu = menuFactory(menu);
            folder->createMacroActionMenu(submenu, receiver, slot, trigger, menuFactory, flags);
            action->setMenu(submenu);
        }
    }
}
