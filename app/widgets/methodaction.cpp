/*
 * Stores a target, two method names and two argument lists, and turns them into calls by name
 * through Qt's meta-object system. The shorter constructors wrap their arguments in lists and end
 * in the list constructor. doIt and undoIt first check that the target still exists, then hand
 * their own name and list to invoke. The guarded pointer turns null when the target is destroyed,
 * so an action may outlive its target.
 */
#include "methodaction.h"

#include <QDebug>
#include <QMetaObject>

#include <array>

MethodAction::MethodAction(QObject *target, const char *doMethod, const char *undoMethod)
    : MethodAction(target, doMethod, QList<QVariant>(), undoMethod, QList<QVariant>())
{
}

MethodAction::MethodAction(QObject *target, const char *doMethod, const QVariant &doArg1, const char *undoMethod,
                           const QVariant &undoArg1)
    : MethodAction(target, doMethod, QList<QVariant>{doArg1}, undoMethod, QList<QVariant>{undoArg1})
{
}

MethodAction::MethodAction(QObject *target, const char *doMethod, const QVariant &doArg1, const QVariant &doArg2,
                           const char *undoMethod, const QVariant &undoArg1, const QVariant &undoArg2)
    : MethodAction(target, doMethod, QList<QVariant>{doArg1, doArg2}, undoMethod,
                   QList<QVariant>{undoArg1, undoArg2})
{
}

MethodAction::MethodAction(QObject *target, const char *doMethod, const QVariant &doArg1, const QVariant &doArg2,
                           const QVariant &doArg3, const char *undoMethod, const QVariant &undoArg1,
                           const QVariant &undoArg2, const QVariant &undoArg3)
    : MethodAction(target, doMethod, QList<QVariant>{doArg1, doArg2, doArg3}, undoMethod,
                   QList<QVariant>{undoArg1, undoArg2, undoArg3})
{
}

MethodAction::MethodAction(QObject *target, const char *doMethod, const QList<QVariant> &doArgs,
                           const char *undoMethod, const QList<QVariant> &undoArgs)
    : m_target(target), m_doMethod(doMethod), m_doArgs(doArgs), m_undoMethod(undoMethod), m_undoArgs(undoArgs)
{
}

bool MethodAction::invoke(const QByteArray &method, const QList<QVariant> &args) const
{
    // The array below holds three entries, so a longer list is turned away before the loop could
    // write past its end.
    if (args.size() > maximumArguments) {
        qWarning() << "Error: MethodAction does not currently support more than 3 args";
        return false;
    }
    // Entries left at their default have no name, and Qt reads that as the end of the arguments: a
    // list of one fills generic[0] and the other two count as absent.
    std::array<QGenericArgument, maximumArguments> generic;
    // Each entry points into the variant's own storage, so the list must stay alive until the call
    // returns.
    for (int i = 0; i < args.size(); ++i)
        generic[i] = QGenericArgument(args.at(i).typeName(), args.at(i).constData());
    // A target living in another thread gets the call through its event loop; true then means
    // queued, not yet run.
    return QMetaObject::invokeMethod(m_target, method.constData(), Qt::AutoConnection, generic[0], generic[1],
                                     generic[2]);
}

void MethodAction::doIt()
{
    if (!m_target) {
        qWarning() << "Tried to perform method action on deleted object";
        return;
    }
    // invoke has already warned about a list that is too long, so only the other failures are
    // reported here.
    if (!invoke(m_doMethod, m_doArgs) && m_doArgs.size() <= maximumArguments)
        qDebug().noquote() << "MethodAction error: unable to call method:" << m_doMethod << "with"
                           << m_doArgs.size() << "arguments.";
}

void MethodAction::undoIt()
{
    if (!m_target) {
        qWarning() << "Tried to undo method action on deleted object";
        return;
    }
    invoke(m_undoMethod, m_undoArgs);
}
