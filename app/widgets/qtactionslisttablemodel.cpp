/*
 * Shows the actions of one macro as a table, with the display name in the first column and a
 * description of the options in the second, and accepts new actions by drop. The base class does
 * the list editing, while this class supplies the list, the action that stores it and the signals
 * to listen to. itemsList and createSetItemsListPropertyAction share a cache, m_listedActions and
 * m_listedItems, that spares converting the whole list between its two types at each edit. A
 * dropped action kind or macro path becomes a new NWAction that goes through addItem.
 */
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
    // The signal names must be set before the first setContainingEntity call, which reads them to
    // connect.
    itemsListChangedSignal = SIGNAL(actionsChanged());
    itemsListPropertyName = "actions";
    itemChangedSignal = SIGNAL(optionsChanged(int));
}

NWMacroAction *QtActionsListTableModel::macro() const
{
    // Null without an entity, and also when the entity is not a macro.
    return qobject_cast<NWMacroAction *>(containingEntity());
}

int QtActionsListTableModel::rowCount(const QModelIndex &parent) const
{
    const NWMacroAction *shown = macro();
    // Cells have no children, so a valid parent answers 0.
    return shown && !parent.isValid() ? shown->actions().size() : 0;
}

int QtActionsListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant QtActionsListTableModel::data(const QModelIndex &index, int role) const
{
    const NWMacroAction *shown = macro();
    // An invalid index has row -1 and ends here too.
    if (!shown || !isValidRow(index.row()))
        return QVariant(QString());
    const NWAction *action = shown->actions().at(index.row());
    if (!action)
        return QVariant(QString());
    // Rows alternate between two colors, with 0, 2 and 4 taking the A one. Nested macros have a
    // pair of their own.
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

// Asks only for the two roles that data answers, where the base class would try every role below
// Qt::UserRole. The inherited mimeData calls this for each dragged cell, so the saving grows with
// the selection.
QMap<int, QVariant> QtActionsListTableModel::itemData(const QModelIndex &index) const
{
    if (!macro() || !isValidRow(index.row()))
        return QtAbstractListEditorTableModel::itemData(index);
    QMap<int, QVariant> roles;
    for (int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole)}) {
        const QVariant value = data(index, role);
        if (value.isValid())
            roles.insert(role, value);
    }
    return roles;
}

QVariant QtActionsListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row headers count from 1, so section 0 shows 1.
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
        // A payload with a single string joins to that string unchanged.
        const QString kind = QtDraggableItemMenu::convertToStringList(data->data(actionKindMimeType)).join('\n');
        // A kind the engine cannot run would only fail later, at run time.
        if (!MacroEngineServices::get()->isKnownActionName(kind))
            return false;
        // The macro is the parent from the start; addOrDiscard deletes the action again if it does
        // not get into the list.
        auto *action = new NWAction(shown);
        action->setName(kind);
        return addOrDiscard(action, row);
    }
    if (data->hasFormat(macroPathMimeType)) {
        const QStringList path = QtDraggableItemMenu::convertToStringList(data->data(macroPathMimeType));
        const NWProjectSharedPtr project = m_macroEditorWindow ? m_macroEditorWindow->currentProject()
                                                               : NWProjectSharedPtr();
        // The macro found here only proves that the path leads to one. The new action stores the
        // path, not the macro.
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
    // After a refusal the action still belongs to this side. As a child of the macro it would
    // otherwise live on, unlisted, until the macro is destroyed.
    if (addItem(action, row))
        return true;
    delete action;
    return false;
}

QList<NWProjectEntity *> QtActionsListTableModel::itemsList() const
{
    const NWMacroAction *shown = macro();
    const NWActionList actions = shown ? shown->actions() : NWActionList();
    // Comparing a list with its own copy costs nothing.
    if (actions != m_listedActions) {
        // The two list types cannot be assigned to each other, so the pointers are converted one
        // by one, but only when the macro's list is not the cached one.
        m_listedItems.clear();
        m_listedItems.reserve(actions.size());
        for (NWAction *action : actions)
            m_listedItems.append(action);
        m_listedActions = actions;
    }
    return m_listedItems;
}

AbstractAction *QtActionsListTableModel::createSetItemsListPropertyAction(QList<NWProjectEntity *> list) const
{
    // Items as itemsList gave them are known actions: stretches of them are
    // copied as they stand (a reordered list is mostly such stretches), and
    // only the others are cast.
    NWActionList actions;
    actions.reserve(list.size());
    const int listed = m_listedItems.size();
    int next = 0; // where the next item is looked for among the listed ones
    for (int i = 0; i < list.size();) {
        NWProjectEntity *item = list.at(i);
        // When next does not fit, two other places are tried: the one after it, and index i
        // itself. With A B C D E listed and C D A B E wanted, C and D are cast, A B is copied as a
        // run, and E is then found at its own index 4.
        if (next >= listed || m_listedItems.at(next) != item) {
            // This finds the place after a removed item. With A B C D listed and A C D wanted,
            // next is 1 when C comes up; B does not match, so next becomes 2 and C D is copied as
            // one run.
            if (next + 1 < listed && m_listedItems.at(next + 1) == item)
                ++next;
            else if (i < listed && m_listedItems.at(i) == item)
                next = i;
        }
        int run = 0;
        // Either list can end first, so both bounds are tested before the items are compared.
        while (i + run < list.size() && next + run < listed && list.at(i + run) == m_listedItems.at(next + run))
            ++run;
        if (run > 0) {
            actions.append(m_listedActions.mid(next, run));
            i += run;
            next += run;
        } else {
            // An item not found at the tried places, such as a new copy, is cast alone. A wrong
            // guess costs only this cast, not the correctness of the result.
            actions.append(qobject_cast<NWAction *>(item));
            ++i;
        }
    }
    // The cache takes the new list before the step executes. Should the macro end up with another
    // list, itemsList notices the difference and rebuilds.
    m_listedActions = actions;
    m_listedItems = list;
    return new PropertyAction(macro(), itemsListPropertyName.constData(), QVariant::fromValue(actions));
}

NWProjectEntity *QtActionsListTableModel::createItem() const
{
    // Made without a parent, since handleMoveCopyItem gives the copy its original's parent.
    return new NWAction(nullptr);
}

UIStateRetriever QtActionsListTableModel::getUIStateRetriever() const
{
    // Without a window this retriever is empty and actionManager is null, so canChangeList refuses
    // edits.
    if (!m_macroEditorWindow)
        return UIStateRetriever();
    return m_macroEditorWindow->getUIStateRetriever(MacroEditorServices::kLibrarySelectionState
                                                    | MacroEditorServices::kActionSelectionState);
}

EditorActionManager *QtActionsListTableModel::actionManager() const
{
    return m_macroEditorWindow ? m_macroEditorWindow->actionManager() : nullptr;
}
