#pragma once

#include "nwaction.h"
#include "qtabstractlisteditortablemodel.h"

class MacroEditorServices;
class NWMacroAction;

// The table of a macro's actions in the macro editor: the kind's display
// name and a description of the options, rows tinted apart for nested
// macros. Besides moving and copying rows it takes drops of an action kind
// (a new action of that kind) and of a macro's library path (a new action
// that runs it).
class QtActionsListTableModel : public QtAbstractListEditorTableModel
{
    Q_OBJECT
public:
    static const QString actionKindMimeType; // "application/quintaro-action"
    static const QString macroPathMimeType;  // "application/quintaro-macro-action-path"

    QtActionsListTableModel(MacroEditorServices *window, QObject *parent);

    // The macro shown, or null.
    NWMacroAction *macro() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The roles that data serves; dragged rows carry them without asking
    // for each of Qt's roles.
    QMap<int, QVariant> itemData(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QStringList additionalMimeTypes() const override;
    bool handleNonInternalDropMimeData(const QMimeData *data, Qt::DropAction action, int row) override;
    QList<NWProjectEntity *> itemsList() const override;
    AbstractAction *createSetItemsListPropertyAction(QList<NWProjectEntity *> list) const override;
    NWProjectEntity *createItem() const override;
    UIStateRetriever getUIStateRetriever() const override;
    EditorActionManager *actionManager() const override;

    // Adds a new action of the macro shown as one step; a refused one is
    // deleted.
    bool addOrDiscard(NWAction *action, int row);

private:
    MacroEditorServices *m_macroEditorWindow = nullptr;
    // The macro's list as itemsList last gave it, and the same items as
    // entities: a long list is converted once, not at every step.
    mutable NWActionList m_listedActions;
    mutable QList<NWProjectEntity *> m_listedItems;
};
