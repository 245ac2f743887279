#pragma once

#include "abstractaction.h"

#include <QPointer>

#include <functional>

// Runs a stored function to do the change and another to revert it, while
// the guard object lives.
class FunctionAction : public AbstractAction
{
    Q_OBJECT
public:
    FunctionAction(QObject *guard, const std::function<void()> &doFunction,
                   const std::function<void()> &undoFunction);

    void doIt() override;
    void undoIt() override;

private:
    QPointer<QObject> m_guard;
    std::function<void()> m_doFunction;
    std::function<void()> m_undoFunction;
};
