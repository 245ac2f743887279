/*
 * Presents three macro libraries, built-in, global and project, as one tree for a column view, and
 * turns edits, drops and pastes on it into undoable steps. An index points to an entry kept per
 * library path, through which the item is found again. Changing methods check the target folder,
 * open an undo block, queue actions that replace a folder's whole child lists, then run the block
 * and in most cases reset the model. Methods ending in UsingExistingUndoBlock only queue, so their
 * caller must have opened the block and must close or cancel it. Dragged items travel as object
 * addresses that count only within this process.
 */
#include "qmacroactionlibrarymodel.h"

#include "applicationmanager.h"
#include "createobjectaction.h"
#include "deepcopy.h"
#include "deleteobjectaction.h"
#include "editoractionmanager.h"
#include "librarylookup.h"
#include "macroeditorservices.h"
#include "nwactiondirectory.h"
#include "nwentityidentifier.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "inprocessmimedata.h"
#include "propertyaction.h"
#include "restorereferencesaction.h"
#include "uiconstants.h"
#include "uielement.h"
#include "uiutilities.h"

#include <QDataStream>
#include <QDebug>
#include <QMimeData>

#include <algorithm>

const QString QMacroActionLibraryModel::libraryItemsMimeType =
    QStringLiteral("application/quintaro-action-library-items");

namespace {

// Used both for finding the item at a row and for finding the row of an item. The two must agree,
// or parent() and index() would contradict each other.
constexpr int sorting = NWActionDirectory::kDefaultSorting;

// The values are row numbers under the invisible root, and index(), data() and topLevelRow() all
// rely on them. kTopLevelRows is the count that rowCount() returns, so it has to stay last.
enum TopLevelRow { kBuiltInRow = 0, kGlobalRow = 1, kProjectRow = 2, kTopLevelRows = 3 };

NWActionDirectory *builtInRoot()
{
    return NWFilesystemActionDirectory::builtinActionLibrary();
}

NWActionDirectory *globalRoot()
{
    return NWFilesystemActionDirectory::globalActionLibrary();
}

// A read-only folder (a disk library's, or one of a read-only project)
// takes no items.
bool takesItems(const NWActionDirectory *folder)
{
    return folder && !folder->isReadOnly();
}

// Takes out every occurrence and leaves the list alone if the item is not in it, so callers need
// not know which list holds the item.
template <typename List>
void removeItem(List &list, NWAbstractLibraryItem *item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The folder's lists as they will be once the step has run.
struct FolderLists
{
    // Copies the current lists. The folder itself stays untouched until the actions queued by
    // addActions() run, so changes made to it in between would be overwritten.
    explicit FolderLists(NWActionDirectory *folder)
        : folder(folder), subdirectories(folder->subdirectories()), actions(folder->actions())
    {
    }

    void remove(NWAbstractLibraryItem *item)
    {
        removeItem(subdirectories, item);
        removeItem(actions, item);
    }
    // False (logged) for an item that is neither folder nor macro.
    bool append(NWAbstractLibraryItem *item)
    {
        if (auto *subfolder = qobject_cast<NWActionDirectory *>(item)) {
            subdirectories.append(subfolder);
        } else if (auto *macro = qobject_cast<NWMacroAction *>(item)) {
            actions.append(macro);
        } else {
            qWarning() << "Internal error: library item not an action or directory!";
            return false;
        }
        return true;
    }
    // Appends the item; a same-named item of the folder leaves the lists
    // and is kept alive by the step.
    void appendReplacing(NWAbstractLibraryItem *item, EditorActionManager *manager)
    {
        // The name is looked up in the folder as it is now, not in the lists, so an item appended
        // earlier in the same step is not found here.
        if (NWAbstractLibraryItem *existing = folder->itemWithName(item->name())) {
            remove(existing);
            manager->addActionToUndoBlock(new DeleteObjectAction(existing));
        }
        append(item);
    }
    // Queues both lists, even if only one changed. Each action sets a complete list, so call this
    // once per folder, after the last remove or append.
    void addActions(EditorActionManager *manager) const
    {
        manager->addActionToUndoBlock(
            new PropertyAction(folder, "subdirectories", QVariant::fromValue(subdirectories)));
        manager->addActionToUndoBlock(new PropertyAction(folder, "actions", QVariant::fromValue(actions)));
    }

    NWActionDirectory *folder;
    NWActionDirectoryList subdirectories;
    NWMacroActionList actions;
};

} // namespace

// The window may be null: the model can then still be browsed, but beginStep() returns null and no
// step is made.
QMacroActionLibraryModel::QMacroActionLibraryModel(MacroEditorServices *window, QObject *parent)
    : QtColumnViewModel(parent), m_macroEditorWindow(window)
{
}

QMacroActionLibraryModel::~QMacroActionLibraryModel() = default;

void QMacroActionLibraryModel::setProjectActionsTopLevelDirectory(NWActionDirectory *folder)
{
    // A null folder is allowed. The third top-level row is still counted then, but index() gives
    // an invalid index for it.
    beginResetModel();
    m_projectActionsDirectory = folder;
    endResetModel();
}

void QMacroActionLibraryModel::refresh()
{
    // Makes views drop their indexes and read the tree anew. The path entries are kept, so the
    // internal pointer of an older index still leads to an entry.
    beginResetModel();
    endResetModel();
}

// ---- Indexes ----

QModelIndex QMacroActionLibraryModel::createIndexWithItem(int row, int column, NWAbstractLibraryItem *item) const
{
    // The item must not be null. Entries are keyed by full path, so asking twice for the same item
    // at the same path gives the same internal pointer, and the two indexes compare equal, as Qt
    // requires.
    const QStringList path = item->fullPath();
    LibraryIndexEntry *entry = m_indexEntries.value(path);
    if (!entry) {
        m_entryStorage.push_back({item, path});
        // This address is handed out inside model indexes and kept in the map, so the storage must
        // never move or drop an entry while either is in use.
        entry = &m_entryStorage.back();
        m_indexEntries.insert(path, entry);
    }
    // Another object may have taken over the path, for instance after a replacement. Setting the
    // item each time makes older indexes for that path lead to the new object too.
    entry->item = item;
    return createIndex(row, column, entry);
}

NWAbstractLibraryItem *QMacroActionLibraryModel::itemForModelIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    auto *entry = static_cast<LibraryIndexEntry *>(index.internalPointer());
    if (!entry) {
        qWarning() << "Internal error: Valid model index with null ref!";
        return nullptr;
    }
    // An entry without an item is resolved again by its path, in the project that is current now.
    // The result is stored, so the search is repeated only while nothing is found.
    if (!entry->item) {
        const NWProjectSharedPtr project = m_macroEditorWindow ? m_macroEditorWindow->currentProject()
                                                               : NWProjectSharedPtr();
        entry->item = libraryItemAtPath(entry->path, project, true);
    }
    return entry->item;
}

NWActionDirectory *QMacroActionLibraryModel::directoryForModelIndex(const QModelIndex &index) const
{
    return qobject_cast<NWActionDirectory *>(itemForModelIndex(index));
}

NWMacroAction *QMacroActionLibraryModel::actionForModelIndex(const QModelIndex &index) const
{
    return qobject_cast<NWMacroAction *>(itemForModelIndex(index));
}

QModelIndex QMacroActionLibraryModel::index(int row, int column, const QModelIndex &parent) const
{
    // Rejects rows and columns outside rowCount() and columnCount(), so the switch below sees only
    // rows 0 to 2.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (parent.isValid()) {
        NWActionDirectory *folder = directoryForModelIndex(parent);
        NWAbstractLibraryItem *item = folder ? folder->itemAtIndex(row, sorting) : nullptr;
        return item ? createIndexWithItem(row, column, item) : QModelIndex();
    }
    switch (row) {
    case kBuiltInRow:
        return createIndexWithItem(row, column, builtInRoot());
    case kGlobalRow:
        return createIndexWithItem(row, column, globalRoot());
    default:
        return m_projectActionsDirectory ? createIndexWithItem(row, column, m_projectActionsDirectory)
                                         : QModelIndex();
    }
}

int QMacroActionLibraryModel::topLevelRow(const NWAbstractLibraryItem *item) const
{
    // Returns -1 for null and for anything that is not one of the three roots. parent() and
    // indexForItem() use this to tell where the tree ends.
    if (!item)
        return -1;
    if (item == m_projectActionsDirectory)
        return kProjectRow;
    if (item == globalRoot())
        return kGlobalRow;
    if (item == builtInRoot())
        return kBuiltInRow;
    return -1;
}

QModelIndex QMacroActionLibraryModel::indexForItem(NWAbstractLibraryItem *item, int column) const
{
    if (!item)
        return QModelIndex();
    const int top = topLevelRow(item);
    // The roots have their fixed rows and are not looked up in a parent folder. Their index is in
    // column 0 whatever column was asked for.
    if (top >= 0)
        return createIndexWithItem(top, 0, item);
    // An item without a parent folder, or one its folder does not list, gets row -1 and so an
    // invalid index.
    NWActionDirectory *folder = item->parentDirectory();
    const int row = folder ? folder->indexOfItem(item, sorting) : -1;
    return row < 0 ? QModelIndex() : createIndexWithItem(row, column, item);
}

QModelIndex QMacroActionLibraryModel::parent(const QModelIndex &index) const
{
    NWAbstractLibraryItem *item = itemForModelIndex(index);
    // The roots answer with an invalid parent, which is what makes them top-level for Qt. An item
    // that can no longer be found does the same.
    if (!item || topLevelRow(item) >= 0)
        return QModelIndex();
    return indexForItem(item->parentDirectory(), index.column());
}

QModelIndex QMacroActionLibraryModel::indexCorrespondingToItem(NWAbstractLibraryItem *item) const
{
    return indexForItem(item, 0);
}

int QMacroActionLibraryModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return kTopLevelRows;
    NWActionDirectory *folder = directoryForModelIndex(parent);
    return folder ? folder->itemCount() : 0;
}

int QMacroActionLibraryModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// ---- Cells ----

QVariant QMacroActionLibraryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // The roots show fixed, translated titles instead of their folder names, and get no icon.
    const bool topLevel = !index.parent().isValid();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (topLevel) {
            switch (index.row()) {
            case kGlobalRow:
                return tr("Global Macros");
            case kBuiltInRow:
                return tr("Built-in Macros");
            default:
                return tr("Project Macros");
            }
        }
        NWAbstractLibraryItem *item = itemForModelIndex(index);
        // The edit role gives the same text as the display role, so an editor opens with the
        // display name, while setData() writes the "name" property.
        if (qobject_cast<NWActionDirectory *>(item) || qobject_cast<NWMacroAction *>(item))
            return item->displayName();
        return QVariant();
    }
    if (role == Qt::DecorationRole && index.column() == 0 && !topLevel) {
        NWAbstractLibraryItem *item = itemForModelIndex(index);
        if (qobject_cast<NWActionDirectory *>(item))
            return UIConstants::macroFolderIcon();
        if (qobject_cast<NWMacroAction *>(item))
            return UIConstants::macroIcon();
    }
    return QVariant();
}

QVariant QMacroActionLibraryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? tr("Name") : tr("Description");
}

Qt::ItemFlags QMacroActionLibraryModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the empty area of the view. Drops are let through here and
    // decided by canDropMimeData().
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    NWAbstractLibraryItem *item = itemForModelIndex(index);
    if (!item)
        return Qt::NoItemFlags;
    const Qt::ItemFlags selectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Read-only items can be selected but not renamed, dragged or dropped on. This comes before
    // the root test, so a read-only root refuses drops as well.
    if (item->isReadOnly())
        return selectable;
    // A writable root takes drops but can be neither renamed nor dragged.
    if (!index.parent().isValid())
        return selectable | Qt::ItemIsDropEnabled;
    if (qobject_cast<NWActionDirectory *>(item))
        return selectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (qobject_cast<NWMacroAction *>(item))
        return selectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return selectable;
}

// ---- Steps ----

UIStateRetriever QMacroActionLibraryModel::libraryStateRetriever() const
{
    // Needs a window. beginStep() calls this only after it got an action manager from that window.
    return m_macroEditorWindow->getUIStateRetriever(MacroEditorServices::kLibrarySelectionState);
}

EditorActionManager *QMacroActionLibraryModel::beginStep(const QString &label) const
{
    // Returns the manager only if a block is really open. On null the caller must queue nothing;
    // otherwise it must end or cancel the block on every path.
    EditorActionManager *manager = m_macroEditorWindow ? m_macroEditorWindow->actionManager() : nullptr;
    if (manager)
        manager->beginUndoBlock(label, libraryStateRetriever());
    return manager && manager->isUndoBlockOpen() ? manager : nullptr;
}

void QMacroActionLibraryModel::endStepAndReset(EditorActionManager *manager)
{
    // The queued actions run here, not when they were added. Indexes the caller still holds are
    // out of date after the reset.
    manager->endUndoBlockAndExecute();
    refresh();
}

bool QMacroActionLibraryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    NWAbstractLibraryItem *item = itemForModelIndex(index);
    NWActionDirectory *folder = item ? item->parentDirectory() : nullptr;
    if (!folder || !m_macroEditorWindow || !m_macroEditorWindow->actionManager())
        return false;
    const QString text = value.toString();
    // Entering the item's own name counts as success but leaves no empty step in the undo history.
    if (folder->itemWithName(text) == item)
        return true;
    // A name already taken in the folder is changed to a free one instead of replacing the other
    // item.
    const QString newName = folder->uniqueName(text);
    EditorActionManager *manager = beginStep(tr("Edit Library Item Name"));
    if (!manager)
        return false;
    manager->addActionToUndoBlock(new RestoreReferencesAction(item->project()));
    manager->addActionToUndoBlock(new PropertyAction(item, "name", newName));
    manager->endUndoBlockAndExecute();
    // The new name can change the sorted position and always changes the path, so the row is
    // looked up after the step has run. This case announces the move with rowMoved instead of
    // resetting the model, and the two indexes have different entries.
    const QModelIndex moved = createIndexWithItem(folder->indexOfItem(item, sorting), index.column(), item);
    emit rowMoved(index, moved);
    return true;
}

bool QMacroActionLibraryModel::addQuintaroAction(NWMacroAction *macro, const QModelIndex &folderIndex)
{
    NWActionDirectory *folder = directoryForModelIndex(folderIndex);
    if (!takesItems(folder) || !macro || !nestingFits(folder, {macro}))
        return false;
    macro->setParentDirectory(folder);
    // Unlike insertItems(), adding a macro never replaces one of the same name: the new one is
    // given a free name.
    macro->setName(folder->uniqueName(macro->name()));
    EditorActionManager *manager = beginStep(tr("Add Macro"));
    if (!manager)
        return false;
    // The property holds the whole list, so the macro is appended to a copy, and the copy is set
    // as a whole when the step runs.
    NWMacroActionList actions = folder->actions();
    actions.append(macro);
    manager->addActionToUndoBlock(new CreateObjectAction(macro));
    manager->addActionToUndoBlock(new PropertyAction(folder, "actions", QVariant::fromValue(actions)));
    endStepAndReset(manager);
    return true;
}

bool QMacroActionLibraryModel::nestingFits(const NWActionDirectory *folder, const NWAbstractLibraryItemList &items,
                                           int levels) const
{
    // A macro of a project file from before the limit may hold a deeper
    // chain: it stays where it is.
    for (const NWAbstractLibraryItem *item : items) {
        // Checked for each item before the folder depth, and also when the folder is null. No
        // dialog is shown from here for this refusal.
        if (!UIElement::fitsInAMacro(item))
            return false;
    }
    // Levels is the number of folders between this folder and the items. With the path "A", "B"
    // below the folder it is 2, so the items are measured as if already inside B. Without a folder
    // there is no depth to exceed.
    if (!folder || folder->canHoldItems(items, levels))
        return true;
    ApplicationManager::get()->displayErrorDialog(
        tr("Folders Nested Too Deeply"),
        tr("Folders of a macro library can be nested at most %1 levels deep, so nothing was added to the folder "
           "\"%2\".")
            .arg(NWActionDirectory::maximumNestingDepth)
            .arg(folder->displayName()),
        QMessageBox::Warning);
    return false;
}

bool QMacroActionLibraryModel::addDirectory(NWActionDirectory *folder, const QModelIndex &parentIndex)
{
    NWActionDirectory *parent = directoryForModelIndex(parentIndex);
    if (!takesItems(parent) || !folder || !nestingFits(parent, {folder}))
        return false;
    EditorActionManager *manager = beginStep(tr("Add Folder"));
    if (!manager)
        return false;
    addDirectoryUsingExistingUndoBlock(folder, parent);
    endStepAndReset(manager);
    return true;
}

void QMacroActionLibraryModel::addDirectoryUsingExistingUndoBlock(NWActionDirectory *folder,
                                                                  NWActionDirectory *parent)
{
    // Only queues, and does nothing without a manager, folder or parent. The parent's list is read
    // as it is before the step runs, so a second folder for the same parent in one block would set
    // a list without the first.
    EditorActionManager *manager = m_macroEditorWindow ? m_macroEditorWindow->actionManager() : nullptr;
    if (!manager || !folder || !parent)
        return;
    folder->setParentDirectory(parent);
    folder->setName(parent->uniqueName(folder->name()));
    NWActionDirectoryList subdirectories = parent->subdirectories();
    subdirectories.append(folder);
    manager->addActionToUndoBlock(new CreateObjectAction(folder));
    manager->addActionToUndoBlock(
        new PropertyAction(parent, "subdirectories", QVariant::fromValue(subdirectories)));
}

NWActionDirectory *QMacroActionLibraryModel::createDirectoryTreeUsingExistingUndoBlock(NWActionDirectory *base,
                                                                                   const QStringList &names)
{
    // The end of the recursion: with no names left, the folder reached is the result. For "A",
    // "B", "C" where only A exists, the call goes into A, makes B in it and C in B, and returns C.
    if (!base || names.isEmpty())
        return base;
    const QString &name = names.first();
    NWAbstractLibraryItem *existing = base->itemWithName(name);
    // Existing folders are reused and nothing is queued for them.
    if (auto *folder = qobject_cast<NWActionDirectory *>(existing))
        return createDirectoryTreeUsingExistingUndoBlock(folder, names.mid(1));
    // A macro has the name, and a folder cannot take its place. Null goes back through all levels,
    // and the caller must then cancel the undo block.
    if (existing) {
        qWarning().noquote() << "Error: cannot create directory tree in '" + base->name()
                                    + "' due to conflicting item '" + name + "'";
        return nullptr;
    }
    auto *folder = new NWActionDirectory(name, base);
    // Queued before going deeper, so each folder's creation comes before that of the folders
    // inside it. Every level has another parent, so no list is set twice.
    addDirectoryUsingExistingUndoBlock(folder, base);
    NWActionDirectory *last = createDirectoryTreeUsingExistingUndoBlock(folder, names.mid(1));
    // A clash further down cancels the step: the folder made here goes, and
    // with it whatever was made inside it.
    if (!last)
        delete folder;
    return last;
}

void QMacroActionLibraryModel::insertAndReplaceItemsUsingExistingUndoBlock(const NWAbstractLibraryItemList &items,
                                                                           NWActionDirectory *folder)
{
    EditorActionManager *manager = m_macroEditorWindow ? m_macroEditorWindow->actionManager() : nullptr;
    if (!manager || !folder)
        return;
    // One set of lists serves all items, because each queued property action replaces the whole
    // list. Null items are skipped.
    FolderLists lists(folder);
    for (NWAbstractLibraryItem *item : items) {
        if (item)
            lists.appendReplacing(item, manager);
    }
    lists.addActions(manager);
}

void QMacroActionLibraryModel::insertAndReplaceItems(const NWAbstractLibraryItemList &items,
                                                     NWActionDirectory *folder, const QString &label)
{
    // Replaces same-named items without asking. Callers that want the user to have a say go
    // through itemsMayGoIn() first.
    if (items.isEmpty() || !takesItems(folder))
        return;
    EditorActionManager *manager = beginStep(label);
    if (!manager)
        return;
    insertAndReplaceItemsUsingExistingUndoBlock(items, folder);
    endStepAndReset(manager);
}

LibraryItemsGuard::LibraryItemsGuard(const NWAbstractLibraryItemList &items)
{
    // Nulls are left out here, so that a null in the input is not later taken for an item that was
    // deleted. The guarded pointers become null by themselves when an item is destroyed.
    for (NWAbstractLibraryItem *item : items) {
        if (item)
            m_items.append(item);
    }
}

bool LibraryItemsGuard::allAlive() const
{
    return std::none_of(m_items.cbegin(), m_items.cend(),
                        [](const QPointer<NWAbstractLibraryItem> &item) { return item.isNull(); });
}

bool QMacroActionLibraryModel::itemsMayGoIn(const NWAbstractLibraryItemList &items, NWActionDirectory *folder) const
{
    if (!m_macroEditorWindow || !folder)
        return false;
    const QPointer<NWActionDirectory> target(folder);
    const LibraryItemsGuard asked(items);
    const NWProjectSharedPtr project = m_macroEditorWindow->currentProject();
    // The folder, the items and the project are compared after the name check, since any of them
    // may have gone while it ran. Callers continue with the raw pointers they passed in, so a yes
    // must mean that these are still valid.
    if (!m_macroEditorWindow->checkForAndHandleConflictingNames(items, folder, QString()))
        return false;
    return target && asked.allAlive() && m_macroEditorWindow->currentProject() == project;
}

bool QMacroActionLibraryModel::insertItems(const NWAbstractLibraryItemList &items, NWActionDirectory *folder,
                                           const QString &label)
{
    // The refusals that need no name check come first, so the user is not asked about conflicts
    // for an insertion that cannot happen.
    if (!takesItems(folder) || items.isEmpty() || !nestingFits(folder, items))
        return false;
    if (!itemsMayGoIn(items, folder))
        return false;
    insertAndReplaceItems(items, folder, label);
    return true;
}

bool QMacroActionLibraryModel::insertItems(const NWAbstractLibraryItemList &items, const QModelIndex &folderIndex,
                                           const QString &label)
{
    return insertItems(items, directoryForModelIndex(folderIndex), label);
}

bool QMacroActionLibraryModel::insertItems(const NWAbstractLibraryItemList &items, NWActionDirectory *base,
                                           const QStringList &path, const QString &label)
{
    if (items.isEmpty() || !takesItems(base))
        return false;
    // If the whole path exists this is an ordinary insertion with its name check. Otherwise at
    // least the last folder is new and therefore empty, so the steps below need no such check.
    if (NWActionDirectory *existing = base->getDirectoryByPath(path, false))
        return insertItems(items, existing, label);
    if (!nestingFits(base, items, path.size()))
        return false;
    EditorActionManager *manager = beginStep(label);
    if (!manager)
        return false;
    NWActionDirectory *folder = createDirectoryTreeUsingExistingUndoBlock(base, path);
    if (!folder) {
        // Some folders may already be queued when a name further down clashes. Cancelling drops
        // those actions and leaves no block open for the next step.
        manager->cancelUndoBlock();
        return false;
    }
    // The new folders and the items are in the same block, so one undo takes back both.
    insertAndReplaceItemsUsingExistingUndoBlock(items, folder);
    endStepAndReset(manager);
    return true;
}

bool QMacroActionLibraryModel::insertCopyOfItems(const NWAbstractLibraryItemList &items, NWActionDirectory *folder,
                                                 const QString &label)
{
    if (!takesItems(folder) || items.isEmpty() || !nestingFits(folder, items))
        return false;
    if (!itemsMayGoIn(items, folder))
        return false;
    // Copies are made only after the name check said yes, so a refusal leaves no stray objects
    // behind. An item that cannot be copied is logged and left out, and the others still go in.
    NWAbstractLibraryItemList copies;
    for (NWAbstractLibraryItem *item : items) {
        if (auto *copy = qobject_cast<NWAbstractLibraryItem *>(duplicateObject(item, false)))
            copies.append(copy);
    }
    if (copies.size() != items.size())
        qWarning() << "Warning: failed to copy one or more dropped items";
    insertAndReplaceItems(copies, folder, label);
    return true;
}

bool QMacroActionLibraryModel::pasteItems(const NWAbstractLibraryItemList &items, const QModelIndex &folderIndex)
{
    NWActionDirectory *folder = directoryForModelIndex(folderIndex);
    // The given objects themselves go into the folder; no copies are made here.
    return folder && insertItems(items, folder, tr("Paste Library Items"));
}

void QMacroActionLibraryModel::duplicateItems(const NWAbstractLibraryItemList &items,
                                              const QModelIndex &folderIndex)
{
    NWActionDirectory *folder = directoryForModelIndex(folderIndex);
    if (items.isEmpty() || !takesItems(folder))
        return;
    // Expects items that are already copies, since they are renamed directly and not through the
    // undo block. If the folder has "Login", the new item becomes "Login copy", or a free variant
    // of it. Without this, the insertion below would replace the original.
    for (NWAbstractLibraryItem *item : items) {
        if (item && folder->itemWithName(item->name()))
            item->setName(folder->uniqueName(tr("%1 copy").arg(item->name())));
    }
    insertAndReplaceItems(items, folder, tr("Duplicate Library Items"));
}

void QMacroActionLibraryModel::removeItems(const QList<QModelIndex> &indexes, const QString &label)
{
    if (indexes.isEmpty())
        return;
    // The first index decides the folder. All items are expected to be from it, and those from
    // elsewhere are logged and skipped.
    NWAbstractLibraryItem *first = itemForModelIndex(indexes.first());
    NWActionDirectory *folder = first ? first->parentDirectory() : nullptr;
    if (!folder)
        return;
    EditorActionManager *manager = beginStep(label);
    if (!manager)
        return;
    FolderLists lists(folder);
    for (const QModelIndex &index : indexes) {
        NWAbstractLibraryItem *item = itemForModelIndex(index);
        if (!qobject_cast<NWActionDirectory *>(item) && !qobject_cast<NWMacroAction *>(item))
            continue;
        if (item->parent() != folder) {
            qWarning() << "Internal error: trying to remove item not from active directory";
            continue;
        }
        lists.remove(item);
        manager->addActionToUndoBlock(new DeleteObjectAction(item));
    }
    // Queued once after the loop, so the folder's lists are set without any of the removed items
    // and one undo brings them all back.
    lists.addActions(manager);
    endStepAndReset(manager);
}

bool QMacroActionLibraryModel::moveItems(const NWAbstractLibraryItemList &items, const QModelIndex &targetIndex)
{
    if (items.isEmpty() || !items.first())
        return false;
    // The source is the parent of the first item, which is why that item must not be null. Others
    // from a different folder are skipped below.
    auto *source = qobject_cast<NWActionDirectory *>(items.first()->parent());
    NWActionDirectory *target = targetFolderForIndex(targetIndex);
    // Items moved into a read-only (disk) library would be lost from the
    // project.
    if (!source || !target || target->isReadOnly() || !nestingFits(target, items))
        return false;
    if (!itemsMayGoIn(items, target))
        return false;
    EditorActionManager *manager = beginStep(tr("Move Library Items"));
    if (!manager)
        return false;
    manager->addActionToUndoBlock(new RestoreReferencesAction(source->project()));
    // Two separate copies of the lists, so source and target must be different folders: for the
    // same folder the second set would overwrite the first. canDropMimeData() refuses a drop into
    // the folder the first item is in.
    FolderLists from(source);
    FolderLists to(target);
    for (NWAbstractLibraryItem *item : items) {
        if (!item || item->parentDirectory() != source) {
            qWarning() << "Internal error: trying to move items that are not all from the same directory";
            continue;
        }
        from.remove(item);
        to.appendReplacing(item, manager);
    }
    from.addActions(manager);
    to.addActions(manager);
    endStepAndReset(manager);
    return true;
}

// ---- Dragging and dropping ----

QStringList QMacroActionLibraryModel::mimeTypes() const
{
    return {libraryItemsMimeType};
}

QMimeData *QMacroActionLibraryModel::mimeData(const QModelIndexList &indexes) const
{
    // The caller owns the returned object, as usual in Qt.
    auto *mimeData = new QMimeData;
    serializeltemsAsMimeData(mimeData, indexes);
    return mimeData;
}

void QMacroActionLibraryModel::serializeltemsAsMimeData(QMimeData *mimeData, const QModelIndexList &indexes) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (const QModelIndex &index : indexes) {
        NWAbstractLibraryItem *item = itemForModelIndex(index);
        if (!item)
            continue;
        // Registered, so that a drop can tell a live item from a stale address.
        NWEntityIdentifier identifier(item);
        // Written as 64 bits whatever the pointer size, and parseMimeDataAsItems() must read the
        // same type. Three items give 24 bytes.
        stream << qint64(reinterpret_cast<quintptr>(identifier.entityAddress()));
    }
    mimeData->setData(libraryItemsMimeType, bytes);
    // The addresses mean nothing in another process. The mark lets parseMimeDataAsItems() ignore
    // data that came from elsewhere.
    markAsFromThisProcess(mimeData);
}

NWAbstractLibraryItemList QMacroActionLibraryModel::parseMimeDataAsItems(const QMimeData *data)
{
    NWAbstractLibraryItemList items;
    if (!data || !data->hasFormat(libraryItemsMimeType) || !isFromThisProcess(data))
        return items;
    QDataStream stream(data->data(libraryItemsMimeType));
    while (!stream.atEnd()) {
        qint64 address = 0;
        stream >> address;
        // Data that ends in the middle of an address stops the reading; the items found so far are
        // returned.
        if (stream.status() != QDataStream::Ok)
            break;
        // The address is only looked up among the tracked entities, not followed. Anything unknown
        // or not a library item is left out, so the list can be shorter than what was dragged but
        // never holds a null.
        NWEntity *entity = NWEntityIdentifier::trackedEntity(reinterpret_cast<const void *>(quintptr(address)));
        if (auto *item = qobject_cast<NWAbstractLibraryItem *>(entity))
            items.append(item);
    }
    return items;
}

NWMacroAction *QMacroActionLibraryModel::macroActionFromMimeData(const QMimeData *data)
{
    const NWAbstractLibraryItemList items = parseMimeDataAsItems(data);
    // Null unless exactly one item was dragged and it is a macro.
    return items.size() == 1 ? qobject_cast<NWMacroAction *>(items.first()) : nullptr;
}

NWActionDirectory *QMacroActionLibraryModel::targetFolderForIndex(const QModelIndex &index) const
{
    NWAbstractLibraryItem *item = itemForModelIndex(index);
    if (auto *folder = qobject_cast<NWActionDirectory *>(item))
        return folder;
    // A macro stands for the folder it is in.
    if (auto *macro = qobject_cast<NWMacroAction *>(item))
        return macro->parentDirectory();
    return nullptr;
}

bool QMacroActionLibraryModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                               const QModelIndex &parent) const
{
    // Read-only folders take no drops, also on the empty area of their
    // column, which the flags cannot refuse.
    NWActionDirectory *target = targetFolderForIndex(parent);
    if (!target || target->isReadOnly())
        return false;
    const NWAbstractLibraryItemList items = parseMimeDataAsItems(data);
    // Also refuses drops into the folder the first item is already in, for copies as well as
    // moves.
    if (items.isEmpty() || items.first()->parent() == target)
        return false;
    if (items.contains(target))
        return false;
    // A folder must not end up inside itself. If A is dragged onto B and B lies within A, A is
    // among the ancestors of B and the drop is refused. Ancestors that are not library items
    // become null in the cast and match nothing, as the list has no nulls.
    for (QObject *ancestor : ancestors(target)) {
        if (items.contains(qobject_cast<NWAbstractLibraryItem *>(ancestor)))
            return false;
    }
    return true;
}

bool QMacroActionLibraryModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                            const QModelIndex &parent)
{
    // Asked again here, so the code below can count on a writable target and at least one item.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const NWAbstractLibraryItemList items = parseMimeDataAsItems(data);
    switch (action) {
    case Qt::CopyAction: {
        // A copy needs a folder as the drop's parent, while moveItems() also accepts a macro and
        // uses its folder.
        NWActionDirectory *folder = directoryForModelIndex(parent);
        return folder && insertCopyOfItems(items, folder, tr("Copy Library Items"));
    }
    case Qt::MoveAction:
        return moveItems(items, parent);
    default:
        return false;
    }
}

Qt::DropActions QMacroActionLibraryModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}
