/*
 * Keeps a step's actions in the order they were added and owns them as their QObject parent.
 */
#include "undoqueueitem.h"

#include "abstractaction.h"

// The after state starts as the before state and stays so until setUIStateAfter().
UndoQueueItem::UndoQueueItem(const QString &label, const UIState &before, QObject *parent)
    : QObject(parent), m_label(label), m_before(before), m_after(before)
{
}

UndoQueueItem::~UndoQueueItem() = default;

void UndoQueueItem::addAction(AbstractAction *action)
{
    if (!action)
        return;
    action->setParent(this);
    m_actions.append(action);
}

void UndoQueueItem::clear()
{
    // The list is emptied before the deletions, so m_actions holds no deleted action.
    const QList<AbstractAction *> actions = m_actions;
    m_actions.clear();
    qDeleteAll(actions);
}

void UndoQueueItem::doIt()
{
    for (AbstractAction *action : qAsConst(m_actions))
        action->doIt();
}

void UndoQueueItem::undoIt()
{
    for (auto it = m_actions.crbegin(); it != m_actions.crend(); ++it)
        (*it)->undoIt();
}

void UndoQueueItem::setUIStateAfter(UIState state)
{
    m_after = state;
}
