#pragma once

#include "abstractaction.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QVariant>

// Calls a named slot or invokable method of an object with stored arguments
// (at most three) to do the change, and another (or the same one with other
// arguments) to revert it. The parameter types of the method must be the
// type names of the variants.
class MethodAction : public AbstractAction
{
    Q_OBJECT
public:
    static constexpr int maximumArguments = 3;

    MethodAction(QObject *target, const char *doMethod, const char *undoMethod);
    MethodAction(QObject *target, const char *doMethod, const QVariant &doArg1, const char *undoMethod,
                 const QVariant &undoArg1);
    MethodAction(QObject *target, const char *doMethod, const QVariant &doArg1, const QVariant &doArg2,
                 const char *undoMethod, const QVariant &undoArg1, const QVariant &undoArg2);
    MethodAction(QObject *target, const char *doMethod, const QVariant &doArg1, const QVariant &doArg2,
                 const QVariant &doArg3, const char *undoMethod, const QVariant &undoArg1,
                 const QVariant &undoArg2, const QVariant &undoArg3);
    MethodAction(QObject *target, const char *doMethod, const QList<QVariant> &doArgs, const char *undoMethod,
                 const QList<QVariant> &undoArgs);

    void doIt() override;
    void undoIt() override;

private:
    // False when the target is gone, the list is too long or the call failed.
    bool invoke(const QByteArray &method, const QList<QVariant> &args) const;

    QPointer<QObject> m_target;
    QByteArray m_doMethod;
    QList<QVariant> m_doArgs;
    QByteArray m_undoMethod;
    QList<QVariant> m_undoArgs;
};
