/*
 * Turns edits of an entity's item list into undo steps while keeping the views in step. Add,
 * remove, move and copy each build a complete new list from itemsList() and hand it to
 * recordItemsList, which opens an undo block, adds object actions for entering and leaving items,
 * and ends with the list action made by the subclass. During that time m_isSettingItemsList mutes
 * resetData, because the editing method announces the row changes itself. Drops enter through
 * dropMimeData and go either to the row handlers here or to the subclass.
 */
#include "qtabstractlisteditortablemodel.h"

#include "createobjectaction.h"
#include "deleteobjectaction.h"
#include "editoractionmanager.h"
#include "entityfiles.h"
#include "inprocessmimedata.h"
#include "nwprojectentity.h"

#include <QDataStream>
#include <QMimeData>

#include <algorithm>
#include <iterator>
#include <vector>

const QString QtAbstractListEditorTableModel::internalMimeType =
    QStringLiteral("application/x-qabstractitemmodeldatalist");

namespace {
// Which model a rows payload came from.
const QString sourceModelMimeType = QStringLiteral("application/x-quintaro-list-model");

// The address as decimal text tells models within one process apart. It means nothing in another
// process, so droppedInternalRows checks isFromThisProcess first.
QByteArray modelIdentity(const QObject *model)
{
    return QByteArray::number(quintptr(model));
}

// Long lists are compared as sorted vectors: cheaper than hashing every item.
std::vector<NWProjectEntity *> sortedItems(const QList<NWProjectEntity *> &list)
{
    std::vector<NWProjectEntity *> items(list.cbegin(), list.cend());
    // Ordering by address has no meaning of its own but is what difference() needs. An item listed
    // twice counts once, so it gets a single create or delete action.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

// Where each of `count` rows goes when `rows` (ascending, in range) move
// together, in their order, to `insertAt` among the rows that stay.
std::vector<int> rowsAfterMove(int count, const QList<int> &rows, int insertAt)
{
    // With count 5, rows {1, 3} and insertAt 2, the staying rows 0, 2 and 4 go to 0, 1 and 4 and
    // the moved rows go to 2 and 3, so the result is {0, 2, 1, 3, 4}.
    std::vector<int> newRows(count);
    int moved = 0;
    int stayed = 0;
    for (int row = 0; row < count; ++row) {
        // The bound is tested first, since rows.at(moved) would be out of range once the last
        // moved row is passed.
        if (moved < rows.size() && rows.at(moved) == row)
            newRows[row] = insertAt + moved++;
        else
            newRows[row] = stayed < insertAt ? stayed++ : rows.size() + stayed++;
    }
    return newRows;
}

// The list with the items at `rows` (ascending, in range) taken out and put
// back together, in their order, at `insertAt` among the others.
QList<NWProjectEntity *> listWithRowsMoved(const QList<NWProjectEntity *> &list, const QList<int> &rows, int insertAt)
{
    // constFirst and constLast below need at least one row.
    if (rows.isEmpty())
        return list;
    QList<NWProjectEntity *> result;
    result.reserve(list.size());
    const int first = rows.constFirst();
    const int end = rows.constLast() + 1;
    // Ascending rows without repeats form a block when their span equals their number: {2, 3, 4}
    // spans 5 - 2 = 3, while {2, 4} spans 3 for two rows and takes the general path below.
    if (end - first == rows.size()) {
        // A block: the list in four stretches.
        const int count = end - first;
        if (insertAt <= first) {
            // Moving up: for A B C D E with rows {2, 3} and insertAt 1 the stretches are A, C D, B
            // and E.
            result.append(list.mid(0, insertAt));
            result.append(list.mid(first, count));
            result.append(list.mid(insertAt, first - insertAt));
            result.append(list.mid(end));
        } else {
            // Moving down: insertAt counts only the items that stay, so for A B C D E with rows
            // {1, 2} and insertAt 2 the stretches are A, D, B C and E, the last one starting at 2
            // + 2.
            result.append(list.mid(0, first));
            result.append(list.mid(end, insertAt - first));
            result.append(list.mid(first, count));
            result.append(list.mid(insertAt + count));
        }
        return result;
    }
    QList<NWProjectEntity *> moved;
    QList<NWProjectEntity *> stayed;
    moved.reserve(rows.size());
    stayed.reserve(list.size() - rows.size());
    int next = 0;
    for (int row = 0; row < list.size(); ++row) {
        if (next < rows.size() && rows.at(next) == row) {
            moved.append(list.at(row));
            ++next;
        } else {
            stayed.append(list.at(row));
        }
    }
    // For A B C D E with rows {1, 3} and insertAt 2, stayed is A C E and moved is B D, which gives
    // A C B D E. These places must agree with rowsAfterMove, which moves the persistent indexes.
    result.append(stayed.mid(0, insertAt));
    result.append(moved);
    result.append(stayed.mid(insertAt));
    return result;
}

// The items of `a` that are not in `b`.
std::vector<NWProjectEntity *> difference(const std::vector<NWProjectEntity *> &a,
                                          const std::vector<NWProjectEntity *> &b)
{
    std::vector<NWProjectEntity *> result;
    // Both inputs must be sorted in the same order, as sortedItems leaves them.
    std::set_difference(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(result));
    return result;
}
} // namespace

// The undo texts are defaults that a subclass can replace in its own constructor.
QtAbstractListEditorTableModel::QtAbstractListEditorTableModel(QObject *parent)
    : QAbstractTableModel(parent),
      moveItemUndoText(tr("Move Item")),
      moveItemsUndoText(tr("Move Items")),
      copyItemUndoText(tr("Copy Item")),
      copyItemsUndoText(tr("Copy Items")),
      addItemUndoText(tr("Add Item"))
{
}

QtAbstractListEditorTableModel::~QtAbstractListEditorTableModel() = default;

// ---- The containing entity ----

void QtAbstractListEditorTableModel::setContainingEntity(NWProjectEntity *entity)
{
    // A new entity at the address of a destroyed one is a different entity.
    if (entity == m_lastContainingEntity && entity == m_containingEntity.data())
        return;
    // The pointer is null once the entity is destroyed; Qt has dropped its connections by then, so
    // nothing is left to disconnect.
    if (m_containingEntity) {
        if (!itemsListChangedSignal.isEmpty())
            disconnect(m_containingEntity, itemsListChangedSignal.constData(), this, SLOT(resetData()));
        if (!itemChangedSignal.isEmpty())
            disconnect(m_containingEntity, itemChangedSignal.constData(), this, SLOT(onOptionsChanged(int)));
    }
    beginResetModel();
    m_containingEntity = entity;
    // The raw address outlives the entity. Setting null after a destruction therefore still
    // differs from it and resets the views, where the guarded pointer alone would look unchanged.
    m_lastContainingEntity = entity;
    endResetModel();
    if (entity) {
        // A signal name the subclass left empty gets no connection.
        if (!itemsListChangedSignal.isEmpty())
            connect(entity, itemsListChangedSignal.constData(), this, SLOT(resetData()));
        if (!itemChangedSignal.isEmpty())
            connect(entity, itemChangedSignal.constData(), this, SLOT(onOptionsChanged(int)));
    }
}

void QtAbstractListEditorTableModel::clearContainingEntity()
{
    setContainingEntity(nullptr);
}

void QtAbstractListEditorTableModel::resetData()
{
    // The entity's list signal can arrive while recordItemsList executes its step. A reset at that
    // moment would fall inside the caller's row insertion or move and cost the views their
    // selection.
    if (m_isSettingItemsList)
        return;
    beginResetModel();
    endResetModel();
}

void QtAbstractListEditorTableModel::onOptionsChanged(int row)
{
    // An empty role list tells the views that any role of the cell may have changed.
    const QModelIndex cell = index(row, 1);
    emit dataChanged(cell, cell, {});
}

// ---- Changes ----

bool QtAbstractListEditorTableModel::canChangeList() const
{
    const EditorActionManager *manager = actionManager();
    // An empty retriever also answers false, so a model without one takes no edits through
    // addItems, removeItems or dropped rows.
    return hasItemsList() && manager && !manager->isUndoBlockOpen() && getUIStateRetriever();
}

void QtAbstractListEditorTableModel::setItemsList(const QList<NWProjectEntity *> &newList, const QString &label,
                                                  UIState state)
{
    // The given list may hold new items or lack old ones, so it has to be compared with the
    // current one.
    recordItemsList(newList, label, state, true);
}

void QtAbstractListEditorTableModel::recordItemsList(const QList<NWProjectEntity *> &newList, const QString &label,
                                                     UIState state, bool itemsMayChange)
{
    EditorActionManager *manager = actionManager();
    if (!manager)
        return;
    m_isSettingItemsList = true;
    const UIStateRetriever retriever = getUIStateRetriever();
    // A state with flags 0 is replaced by one taken now, before the step executes. The move and
    // copy handlers pass a state they took before announcing the change.
    if (state.flags == 0 && retriever)
        state = retriever();
    manager->beginUndoBlock(label, state, retriever);
    // When no block is open, no action is created or executed, and the flag is still cleared at
    // the end.
    if (manager->isUndoBlockOpen()) {
        if (itemsMayChange) {
            // itemsList() still gives the old list here, as nothing executes before the block
            // ends. With {A, B} before and {B, C} after, C gets a create action and A a delete
            // action.
            const std::vector<NWProjectEntity *> before = sortedItems(itemsList());
            const std::vector<NWProjectEntity *> after = sortedItems(newList);
            for (NWProjectEntity *item : difference(after, before))
                manager->addActionToUndoBlock(new CreateObjectAction(item));
            for (NWProjectEntity *item : difference(before, after))
                manager->addActionToUndoBlock(new DeleteObjectAction(item));
        }
        manager->addActionToUndoBlock(createSetItemsListPropertyAction(newList));
        manager->endUndoBlockAndExecute();
    }
    m_isSettingItemsList = false;
}

bool QtAbstractListEditorTableModel::addItem(NWProjectEntity *item, int row)
{
    return addItems({item}, row, addItemUndoText);
}

bool QtAbstractListEditorTableModel::addItems(const QList<NWProjectEntity *> &items, int row, const QString &label)
{
    if (!canChangeList() || items.isEmpty())
        return false;
    const QList<NWProjectEntity *> current = itemsList();
    // Any row is accepted: -1 becomes 0, and a row past the end appends.
    row = qBound(0, row, current.size());
    emit itemsListAboutToChange();
    // The last row is inclusive, so three items at row 2 announce 2 to 4. An empty list would put
    // the last row before the first, which is why it was turned away above.
    beginInsertRows(QModelIndex(), row, row + items.size() - 1);
    const QList<NWProjectEntity *> newList = current.mid(0, row) + items + current.mid(row);
    setItemsList(newList, label, UIState());
    endInsertRows();
    emit itemsListChanged();
    // Sent after endInsertRows, so that a receiver finds the new rows in place.
    QList<int> rows;
    for (int i = 0; i < items.size(); ++i)
        rows.append(row + i);
    emit itemsAdded(rows);
    return true;
}

void QtAbstractListEditorTableModel::removeItems(const QList<int> &rows, const QString &label)
{
    if (!canChangeList())
        return;
    QList<NWProjectEntity *> work = itemsList();
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // A row named twice goes once.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    emit itemsListAboutToChange();
    // The highest row goes first, so that taking it out does not shift the ones still to come: for
    // {1, 3}, removing 3 leaves row 1 the same item.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        const int row = *it;
        if (row < 0 || row >= work.size())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        work.removeAt(row);
        endRemoveRows();
    }
    // One step covers the whole removal, however many rows were named.
    setItemsList(work, label, UIState());
    emit itemsListChanged();
}

// ---- Dragging and dropping ----

Qt::DropActions QtAbstractListEditorTableModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList QtAbstractListEditorTableModel::mimeTypes() const
{
    // The inherited mimeData encodes dragged rows in the first format of this list, so the
    // internal type must stay in front. The inherited canDropMimeData accepts only formats named
    // here.
    return QStringList{internalMimeType} + additionalMimeTypes();
}

QMimeData *QtAbstractListEditorTableModel::mimeData(const QModelIndexList &indexes) const
{
    QMimeData *data = QAbstractTableModel::mimeData(indexes);
    // The base class answers null when there are no indexes to drag.
    if (data) {
        markAsFromThisProcess(data);
        data->setData(sourceModelMimeType, modelIdentity(this));
    }
    return data;
}

Qt::ItemFlags QtAbstractListEditorTableModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!m_containingEntity)
        return flags | Qt::ItemIsDropEnabled;
    // The rows of a read-only entity keep the base flags: they can be selected, but neither
    // dragged nor dropped between.
    if (m_containingEntity->isReadOnly())
        return flags;
    // Rows are never drop targets: a drop lands between rows or after the last.
    return flags | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled);
}

bool QtAbstractListEditorTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                                  const QModelIndex &parent)
{
    if (!m_containingEntity || !data)
        return false;
    int target;
    // Qt passes -1 throughout for a drop on the empty area of the view, which appends.
    if (row == -1 && column == -1 && parent.row() == -1 && parent.column() == -1) {
        target = rowCount();
    } else {
        // A drop between rows gives the row itself, while a drop on an item gives row -1 with the
        // item as parent. rowCount() is a valid target too, the place after the last row.
        target = row >= 0 ? row : parent.row();
        if (target < 0 || target > rowCount())
            return false;
    }
    // Rows from another model carry this format as well; they are refused here and not offered to
    // the subclass.
    if (data->hasFormat(internalMimeType))
        return handleDroppedInternalListItem(data, action, target);
    return handleNonInternalDropMimeData(data, action, target);
}

QList<int> QtAbstractListEditorTableModel::droppedInternalRows(const QMimeData *data) const
{
    if (!isFromThisProcess(data) || data->data(sourceModelMimeType) != modelIdentity(this))
        return {};
    QList<int> rows;
    QDataStream stream(data->data(internalMimeType));
    // The payload has one record of row, column and role map for each dragged cell. The role map
    // is read only to reach the next record.
    while (!stream.atEnd()) {
        qint32 row = 0;
        qint32 column = 0;
        QMap<int, QVariant> itemData;
        stream >> row >> column >> itemData;
        // A payload that cannot be read to its end is dropped whole, so that no partial set of
        // rows moves.
        if (stream.status() != QDataStream::Ok)
            return {};
        // A fully selected row writes one record per column; column 0 alone names it once.
        if (column == 0)
            rows.append(row);
    }
    return rows;
}

bool QtAbstractListEditorTableModel::handleDroppedInternalListItem(const QMimeData *data, Qt::DropAction action,
                                                                   int row)
{
    QList<int> rows = droppedInternalRows(data);
    // Records follow the order of the dragged indexes, but the move helpers need ascending rows
    // without repeats.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int count = rowCount();
    // One row outside the list refuses the whole drop. As the rows are sorted, testing the first
    // and the last is enough.
    if (rows.isEmpty() || rows.first() < 0 || rows.last() >= count || !canChangeList())
        return false;
    switch (action) {
    case Qt::CopyAction:
        handleMoveCopyItem(rows, row);
        return true;
    case Qt::MoveAction:
        handleMoveDropItem(rows, row);
        return true;
    default:
        return false;
    }
}

void QtAbstractListEditorTableModel::handleMoveDropItem(QList<int> rows, int row)
{
    const QList<NWProjectEntity *> before = itemsList();
    // This method can be called without the drop handler, so it puts the rows in order and within
    // the list itself.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= before.size(); }),
               rows.end());
    row = qBound(0, row, before.size());
    const UIStateRetriever retriever = getUIStateRetriever();
    const UIState state = retriever ? retriever() : UIState();
    emit itemsListAboutToChange();
    // row counts all items but insertAt only those that stay, so the moved rows above the target
    // are subtracted: rows {1, 3} dropped at 4 give 4 - 2 = 2.
    const int insertAt = row - int(std::lower_bound(rows.cbegin(), rows.cend(), row) - rows.cbegin());
    const QList<NWProjectEntity *> after = listWithRowsMoved(before, rows, insertAt);
    const QString label = rows.size() == 1 ? moveItemUndoText : moveItemsUndoText;
    // The views hear of the whole move at once: a block of rows moves, any
    // other selection rearranges the rows. A move that leaves every row
    // where it was is still recorded, and announced to no one.
    if (after == before) {
        // An empty selection also ends here, since listWithRowsMoved returns the list as it was;
        // the constLast call below thus has a row to read.
        recordItemsList(after, label, state, false);
    } else if (rows.constLast() - rows.constFirst() + 1 == rows.size()) {
        // beginMoveRows wants the target in the numbering before the move, hence row and not
        // insertAt. It refuses a target inside or right behind the block, but such a drop changes
        // nothing and took the branch above.
        beginMoveRows(QModelIndex(), rows.constFirst(), rows.constLast(), QModelIndex(), row);
        recordItemsList(after, label, state, false);
        endMoveRows();
    } else {
        emit layoutAboutToBeChanged();
        const std::vector<int> newRows = rowsAfterMove(before.size(), rows, insertAt);
        // Views keep their selection in persistent indexes. Each one is pointed at its row's new
        // place, so the selection follows the items.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from) {
            const bool inList = index.isValid() && index.row() < int(newRows.size());
            to.append(inList ? this->index(newRows[index.row()], index.column()) : index);
        }
        changePersistentIndexList(from, to);
        recordItemsList(after, label, state, false);
        emit layoutChanged();
    }
    emit itemsListChanged();
}

// Expects rows within the list and a target from 0 to its size, as the drop path ensures. In A B
// C, copying rows {0, 2} to 1 gives A, copy of A, copy of C, B, C, and reports rows 1 and 2 as
// added.
void QtAbstractListEditorTableModel::handleMoveCopyItem(QList<int> rows, int row)
{
    // source stays as it was while work grows, so the numbers in rows still name the originals
    // after copies went in above them.
    const QList<NWProjectEntity *> source = itemsList();
    QList<NWProjectEntity *> work = source;
    const UIStateRetriever retriever = getUIStateRetriever();
    const UIState state = retriever ? retriever() : UIState();
    emit itemsListAboutToChange();
    QList<int> added;
    int target = row;
    for (int from : qAsConst(rows)) {
        NWProjectEntity *original = source.at(from);
        NWProjectEntity *copy = createItem();
        // The copy gets the original's parent, so both have the same owner whatever createItem
        // set.
        copy->setParent(original->parent());
        duplicateQuintaroEntities(original, copy, false);
        beginInsertRows(QModelIndex(), target, target);
        work.insert(target, copy);
        endInsertRows();
        added.append(target);
        ++target;
    }
    // Copies are new items, so this goes through the comparing path, which gives each a create
    // action.
    setItemsList(work, rows.size() == 1 ? copyItemUndoText : copyItemsUndoText, state);
    emit itemsListChanged();
    emit itemsAdded(added);
}

QStringList QtAbstractListEditorTableModel::additionalMimeTypes() const
{
    return {};
}

bool QtAbstractListEditorTableModel::handleNonInternalDropMimeData(const QMimeData *, Qt::DropAction, int)
{
    return false;
}
