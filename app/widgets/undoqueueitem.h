#pragma once

#include "uistate.h"

#include <QList>
#include <QObject>
#include <QString>

class AbstractAction;

// One undo step: the actions of one user operation, the label shown after
// "Undo " and "Redo ", and the editor's state before and after it. The step
// owns its actions. Doing runs them first to last; undoing runs them last to
// first, so that each is reverted in the state it left.
class UndoQueueItem : public QObject
{
    Q_OBJECT
public:
    UndoQueueItem(const QString &label, const UIState &before, QObject *parent);
    ~UndoQueueItem() override;

    // Takes the action over without running it.
    void addAction(AbstractAction *action);
    // Deletes every action.
    void clear();

    void doIt();
    void undoIt();

    QString label() const { return m_label; }
    UIState uiStateBefore() const { return m_before; }
    UIState uiStateAfter() const { return m_after; }
    QList<AbstractAction *> actions() const { return m_actions; }

public slots:
    void setUIStateAfter(UIState state);

private:
    QList<AbstractAction *> m_actions;
    QString m_label;
    UIState m_before;
    UIState m_after;
};
