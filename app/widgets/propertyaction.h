#pragma once

#include "abstractaction.h"

#include <QByteArray>
#include <QPointer>
#include <QVariant>

// Sets a declared property of an object. Without an old value it reads the
// property at the first doIt and keeps that value for every later undo.
class PropertyAction : public AbstractAction
{
    Q_OBJECT
public:
    PropertyAction(QObject *target, const char *propertyName, const QVariant &newValue);
    // Both values given: the property has already been changed live.
    PropertyAction(QObject *target, const char *propertyName, const QVariant &newValue, const QVariant &oldValue);

    void doIt() override;
    void undoIt() override;

    QObject *target() const { return m_target; }
    QByteArray propertyName() const { return m_propertyName; }
    QVariant newValue() const { return m_newValue; }
    QVariant oldValue() const { return m_oldValue; }

private:
    // The target's declared property, or an invalid one after a warning.
    QMetaProperty findProperty() const;

    QPointer<QObject> m_target;
    QByteArray m_propertyName;
    QVariant m_newValue;
    QVariant m_oldValue;
};
