/*
 * Writes a value to a named property and writes the earlier value back on undo. Both directions
 * look the property up afresh through findProperty, which gives an invalid property when the
 * target is gone or lacks it, so the callers need only test isValid(). Unless the old value was
 * given, doIt must run before undoIt, because it captures that value.
 */
#include "propertyaction.h"

#include <QDebug>
#include <QMetaProperty>

PropertyAction::PropertyAction(QObject *target, const char *propertyName, const QVariant &newValue)
    : PropertyAction(target, propertyName, newValue, QVariant())
{
}

PropertyAction::PropertyAction(QObject *target, const char *propertyName, const QVariant &newValue,
                               const QVariant &oldValue)
    : m_target(target), m_propertyName(propertyName), m_newValue(newValue), m_oldValue(oldValue)
{
}

QMetaProperty PropertyAction::findProperty() const
{
    if (!m_target) {
        qWarning().noquote() << "Error: tried to set property" << m_propertyName << "of a deleted object";
        return QMetaProperty();
    }
    const QMetaObject *metaObject = m_target->metaObject();
    const int index = metaObject->indexOfProperty(m_propertyName.constData());
    if (index < 0) {
        qWarning().noquote() << "Error: tried to set non-existent property" << m_propertyName << "of" << m_target.data();
        return QMetaProperty();
    }
    return metaObject->property(index);
}

void PropertyAction::doIt()
{
    const QMetaProperty property = findProperty();
    if (!property.isValid())
        return;
    // Must be read before the write below. A redo finds the value already valid and keeps the
    // first one.
    if (!m_oldValue.isValid())
        m_oldValue = property.read(m_target);
    property.write(m_target, m_newValue);
}

void PropertyAction::undoIt()
{
    const QMetaProperty property = findProperty();
    if (property.isValid())
        property.write(m_target, m_oldValue);
}
