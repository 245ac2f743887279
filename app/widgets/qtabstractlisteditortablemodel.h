#pragma once

#include "uistate.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QPointer>

class AbstractAction;
class EditorActionManager;
class NWProjectEntity;

// A table of one list-valued property of a model entity (the containing
// entity), one row per item. The list is never changed in place: every add,
// remove, move and copy stores the complete new list as one undo step,
// with object-creation and -deletion actions for the items that enter or
// leave it. Rows are moved and copied by dragging them inside the view; a
// subclass accepts other drops through handleNonInternalDropMimeData.
class QtAbstractListEditorTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static const QString internalMimeType; // "application/x-qabstractitemmodeldatalist"

    explicit QtAbstractListEditorTableModel(QObject *parent = nullptr);
    ~QtAbstractListEditorTableModel() override;

    void setContainingEntity(NWProjectEntity *entity);
    NWProjectEntity *containingEntity() const { return m_containingEntity; }
    bool hasItemsList() const { return !m_containingEntity.isNull(); }
    bool isValidRow(int row) const { return row >= 0 && row < rowCount(); }

    // False, with nothing changed, when no history takes the step: the
    // caller still owns the items then.
    bool addItem(NWProjectEntity *item, int row);
    bool addItems(const QList<NWProjectEntity *> &items, int row, const QString &label);
    void removeItems(const QList<int> &rows, const QString &label);
    void setItemsList(const QList<NWProjectEntity *> &newList, const QString &label, UIState state);

    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    // The standard rows payload, marked as this model's own so that rows
    // dragged from another table are never taken for these.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    bool handleDroppedInternalListItem(const QMimeData *data, Qt::DropAction action, int row);
    void handleMoveDropItem(QList<int> rows, int row);
    void handleMoveCopyItem(QList<int> rows, int row);

    virtual QStringList additionalMimeTypes() const;
    virtual bool handleNonInternalDropMimeData(const QMimeData *data, Qt::DropAction action, int row);
    virtual QList<NWProjectEntity *> itemsList() const = 0;
    virtual AbstractAction *createSetItemsListPropertyAction(QList<NWProjectEntity *> list) const = 0;
    virtual NWProjectEntity *createItem() const = 0;
    virtual UIStateRetriever getUIStateRetriever() const = 0;
    virtual EditorActionManager *actionManager() const = 0;

    // A change can be recorded: an entity to change and a history that
    // takes a step now (none while another step is being built).
    bool canChangeList() const;

public slots:
    void clearContainingEntity();
    void resetData();
    void onOptionsChanged(int row);

signals:
    void itemsListAboutToChange();
    void itemsListChanged();
    void itemsAdded(QList<int> rows);

protected:
    // Set by the subclass: the list property and the containing entity's
    // signals in the string form of connect ("2actionsChanged()").
    QByteArray itemsListPropertyName;
    QByteArray itemsListChangedSignal;
    QByteArray itemChangedSignal;
    QString moveItemUndoText;
    QString moveItemsUndoText;
    QString copyItemUndoText;
    QString copyItemsUndoText;
    QString addItemUndoText;

private:
    // Stores the list as one step; `itemsMayChange` false when it holds the
    // same items as before (a move), which then need no object actions.
    void recordItemsList(const QList<NWProjectEntity *> &newList, const QString &label, UIState state,
                         bool itemsMayChange);
    // The rows of the column-0 records of a rows payload from this model;
    // empty for any other data.
    QList<int> droppedInternalRows(const QMimeData *data) const;

    QPointer<NWProjectEntity> m_containingEntity;
    NWProjectEntity *m_lastContainingEntity = nullptr;
    bool m_isSettingItemsList = false;
};
