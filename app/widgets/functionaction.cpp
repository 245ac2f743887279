/*
 * Calls the stored function for each direction, or only logs a warning once the guard has been
 * destroyed, since the functions may use it.
 */
#include "functionaction.h"

#include <QDebug>

FunctionAction::FunctionAction(QObject *guard, const std::function<void()> &doFunction,
                               const std::function<void()> &undoFunction)
    : m_guard(guard), m_doFunction(doFunction), m_undoFunction(undoFunction)
{
}

void FunctionAction::doIt()
{
    if (!m_guard) {
        qWarning() << "Tried to perform function action on deleted object";
        return;
    }
    // Calling an empty std::function would throw.
    if (m_doFunction)
        m_doFunction();
}

void FunctionAction::undoIt()
{
    if (!m_guard) {
        qWarning() << "Tried to undo function action on deleted object";
        return;
    }
    if (m_undoFunction)
        m_undoFunction();
}
