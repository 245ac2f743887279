#include "qtactionslisttablemodel.h"

#include "librarylookup.h"
#include "macroeditorservices.h"
#include "macroengineservices.h"
#include "nwaction.h"
#include "nwmacroaction.h"
#include "propertyaction.h"
#include "qtdraggableitemmenu.h"
#include "uiconstants.h"

#include <QColor>
#include <QMimeData>

const QString QtActionsListTableModel::actionKindMimeType = QStringLiteral("application/quintaro-action");
const QString QtActionsListTableModel::macroPathMimeType = QStringLiteral("application/quintaro-macro-action-path");

namespace {
const QString nestedMacroKind = QStringLiteral("macroAction");
} // namespace

QtActionsListTableModel::QtActionsListTableModel(MacroEditorServices *window, QObject *parent)
    : QtAbstractListEditorTableModel(parent), m_macroEditorWindow(window)
{
    moveItemUndoText = tr("Move Action");
    moveItemsUndoText = tr("Move Actions");
    copyItemUndoText = tr("Copy Action");
    copyItemsUndoText = tr("Copy Actions");
    addItemUndoText = tr("Add Action");
    itemsListChangedSignal = SIGNAL(actionsChanged());
    itemsListPropertyName = "actions";
    itemChangedSignal = SIGNAL(optionsChanged(int));
}

NWMacroAction *QtActionsListTableModel::macro() const
{
    return qobject_cast<NWMacroAction *>(containingEntity());
}

int QtActionsListTableModel::rowCount(const QModelIndex &parent) const
{
    const NWMacroAction *shown = macro();
    return shown && !parent.isValid() ? shown->actions().size() : 0;
}

int QtActionsListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant QtActionsListTableModel::data(const QModelIndex &index, int role) const
{
    const NWMacroAction *shown = macro();
    if (!shown || !isValidRow(index.row()))
        return QVariant(QString());
    const NWAction *action = shown->actions().at(index.row());
    if (!action)
        return QVariant(QString());
    const bool even = index.row() % 2 == 0;
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? MacroEngineServices::get()->displayNameForActionName(action->name())
                                   : action->actionOptionsDescription();
    case Qt::BackgroundRole:
        if (action->name() == nestedMacroKind)
            return even ? UIConstants::actionListMacroActionColorA : UIConstants::actionListMacroActionColorB;
        return even ? UIConstants::actionListRegularColorA : UIConstants::actionListRegularColorB;
    default:
        return QVariant();
    }
}

QVariant QtActionsListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    return orientation == Qt::Horizontal ? QString() : QStringLiteral("%1").arg(section + 1);
}

QStringList QtActionsListTableModel::additionalMimeTypes() const
{
    return {actionKindMimeType, macroPathMimeType};
}

bool QtActionsListTableModel::handleNonInternalDropMimeData(const QMimeData *data, Qt::DropAction, int row)
{
    NWMacroAction *shown = macro();
    // A drop that no step records would leave its action in the macro but
    // outside its list.
    if (!shown || !canChangeList())
        return false;
    if (data->hasFormat(actionKindMimeType)) {
        const QString kind = QtDraggableItemMenu::convertToStringList(data->data(actionKindMimeType)).join('\n');
        // A kind the engine cannot run would only fail later, at run time.
        if (!MacroEngineServices::get()->isKnownActionName(kind))
            return false;
        auto *action = new NWAction(shown);
        action->setName(kind);
        return addOrDiscard(action, row);
    }
    if (data->hasFormat(macroPathMimeType)) {
        const QStringList path = QtDraggableItemMenu::convertToStringList(data->data(macroPathMimeType));
        const NWProjectSharedPtr project = m_macroEditorWindow ? m_macroEditorWindow->currentProject()
                                                               : NWProjectSharedPtr();
        if (!macroActionAtPath(path, project, true))
            return false;
        auto *action = new NWAction(shown);
        action->setName(nestedMacroKind);
        action->options()->setOption(QStringLiteral("macroActionPath"), path);
        return addOrDiscard(action, row);
    }
    return false;
}

bool QtActionsListTableModel::addOrDiscard(NWAction *action, int row)
{
    if (addItem(action, row))
        return true;
    delete action;
    return false;
}

QList<NWProjectEntity *> QtActionsListTableModel::itemsList() const
{
    QList<NWProjectEntity *> items;
    if (const NWMacroAction *shown = macro()) {
        for (NWAction *action : shown->actions())
            items.append(action);
    }
    return items;
}

AbstractAction *QtActionsListTableModel::createSetItemsListPropertyAction(QList<NWProjectEntity *> list) const
{
    NWActionList actions;
    for (NWProjectEntity *item : list)
        actions.append(qobject_cast<NWAction *>(item));
    return new PropertyAction(macro(), itemsListPropertyName.constData(), QVariant::fromValue(actions));
}

NWProjectEntity *QtActionsListTableModel::createItem() const
{
    return new NWAction(nullptr);
}

UIStateRetriever QtActionsListTableModel::getUIStateRetriever() const
{
    if (!m_macroEditorWindow)
        return UIStateRetriever();
    return m_macroEditorWindow->getUIStateRetriever(MacroEditorServices::kLibrarySelectionState
                                                    | MacroEditorServices::kActionSelectionState);
}

EditorActionManager *QtActionsListTableModel::actionManager() const
{
    return m_macroEditorWindow ? m_macroEditorWindow->actionManager() : nullptr;
}
