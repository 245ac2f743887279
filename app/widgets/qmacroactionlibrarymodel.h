#pragma once

#include "nwactiondirectory.h"
#include "qtcolumnviewmodel.h"
#include "uistate.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <deque>

class EditorActionManager;
class MacroEditorServices;
class NWActionDirectory;
class NWMacroAction;

// Library items kept across an event loop (a question to the user), in
// which a project closed or a library read again from disk deletes them.
class LibraryItemsGuard
{
public:
    explicit LibraryItemsGuard(const NWAbstractLibraryItemList &items);
    // True when none of the items (nulls aside) was deleted since.
    bool allAlive() const;

private:
    QList<QPointer<NWAbstractLibraryItem>> m_items;
};

// The macro libraries as one tree for the macro editor's browser: the
// built-in, the global and the active project's library at the top, their
// folders and macros (folders first, by name) below. An index names a library
// path, so it stays usable when the object at the path is replaced (undo,
// re-reading a disk library). Only items that are not read-only can be
// renamed, dragged or receive drops. Every change is one undo step of the
// active project; drags carry the items' identities within this process.
class QMacroActionLibraryModel : public QtColumnViewModel
{
    Q_OBJECT
public:
    static const QString libraryItemsMimeType; // "application/quintaro-action-library-items"

    QMacroActionLibraryModel(MacroEditorServices *window, QObject *parent);
    ~QMacroActionLibraryModel() override;

    void setProjectActionsTopLevelDirectory(NWActionDirectory *folder);
    NWActionDirectory *projectActionsTopLevelDirectory() const { return m_projectActionsDirectory; }
    void refresh();

    NWAbstractLibraryItem *itemForModelIndex(const QModelIndex &index) const;
    NWActionDirectory *directoryForModelIndex(const QModelIndex &index) const;
    NWMacroAction *actionForModelIndex(const QModelIndex &index) const;
    QModelIndex indexCorrespondingToItem(NWAbstractLibraryItem *item) const;

    // False when the macro was not added (it stays the caller's).
    bool addQuintaroAction(NWMacroAction *macro, const QModelIndex &folderIndex);
    // False when the folder was not added (it stays the caller's).
    bool addDirectory(NWActionDirectory *folder, const QModelIndex &parentIndex);
    void addDirectoryUsingExistingUndoBlock(NWActionDirectory *folder, NWActionDirectory *parent);
    NWActionDirectory *createDirectoryTreeUsingExistingUndoBlock(NWActionDirectory *base, const QStringList &names);
    void insertAndReplaceItemsUsingExistingUndoBlock(const NWAbstractLibraryItemList &items,
                                                     NWActionDirectory *folder);
    void insertAndReplaceItems(const NWAbstractLibraryItemList &items, NWActionDirectory *folder,
                               const QString &label);
    // insertItems() and pasteItems() take the items into the library when
    // they answer true; items they refuse stay the caller's to free.
    bool insertItems(const NWAbstractLibraryItemList &items, NWActionDirectory *folder, const QString &label);
    bool insertItems(const NWAbstractLibraryItemList &items, const QModelIndex &folderIndex, const QString &label);
    bool insertItems(const NWAbstractLibraryItemList &items, NWActionDirectory *base, const QStringList &path,
                     const QString &label);
    bool insertCopyOfItems(const NWAbstractLibraryItemList &items, NWActionDirectory *folder, const QString &label);
    bool pasteItems(const NWAbstractLibraryItemList &items, const QModelIndex &folderIndex);
    void duplicateItems(const NWAbstractLibraryItemList &items, const QModelIndex &folderIndex);
    void removeItems(const QList<QModelIndex> &indexes, const QString &label);
    bool moveItems(const NWAbstractLibraryItemList &items, const QModelIndex &targetIndex);

    // The drag format: one 64-bit address per item whose index resolves,
    // beside this process's token.
    void serializeltemsAsMimeData(QMimeData *mimeData, const QModelIndexList &indexes) const;
    // The dragged items that are alive in this process; nothing for data
    // from elsewhere.
    static NWAbstractLibraryItemList parseMimeDataAsItems(const QMimeData *data);
    // The dragged macro when exactly one item, a macro, is dragged.
    static NWMacroAction *macroActionFromMimeData(const QMimeData *data);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct LibraryIndexEntry
    {
        QPointer<NWAbstractLibraryItem> item;
        QStringList path;
    };

    QModelIndex createIndexWithItem(int row, int column, NWAbstractLibraryItem *item) const;
    // The row of a library root (built-in, global, project), else -1.
    int topLevelRow(const NWAbstractLibraryItem *item) const;
    // The item at its place in its folder, or at the top for a root.
    QModelIndex indexForItem(NWAbstractLibraryItem *item, int column) const;
    // The folder at the index, or the folder of the macro at it.
    NWActionDirectory *targetFolderForIndex(const QModelIndex &index) const;
    UIStateRetriever libraryStateRetriever() const;
    // The window's question about same-named items. It runs an event loop,
    // in which the folder or the items may go or another project become
    // active: true only when the user agreed and all is as it was asked.
    bool itemsMayGoIn(const NWAbstractLibraryItemList &items, NWActionDirectory *folder) const;
    // False, after telling the user, when the items would nest folders
    // deeper than a library keeps (`levels` new folders further down), or
    // hold a UI element deeper than a macro keeps.
    bool nestingFits(const NWActionDirectory *folder, const NWAbstractLibraryItemList &items, int levels = 0) const;
    // Opens a step of the active project's history; null without one.
    EditorActionManager *beginStep(const QString &label) const;
    void endStepAndReset(EditorActionManager *manager);

    QPointer<NWActionDirectory> m_projectActionsDirectory;
    MacroEditorServices *m_macroEditorWindow = nullptr;
    // Entries never move or go, so indexes can point at them.
    mutable std::deque<LibraryIndexEntry> m_entryStorage;
    mutable QHash<QStringList, LibraryIndexEntry *> m_indexEntries;
};
