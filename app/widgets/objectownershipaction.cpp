/*
 * Moves an object between its model parent and the action, with the object's current parent as the
 * only record of who holds it.
 */
#include "objectownershipaction.h"

ObjectOwnershipAction::ObjectOwnershipAction(QObject *object)
    : m_object(object), m_parent(object ? object->parent() : nullptr)
{
}

bool ObjectOwnershipAction::holdsObject() const
{
    return m_object && m_object->parent() == this;
}

void ObjectOwnershipAction::takeObject()
{
    // A second take would otherwise remember the action itself as the model parent.
    if (!m_object || holdsObject())
        return;
    m_parent = m_object->parent();
    m_object->setParent(this);
}

void ObjectOwnershipAction::returnObject()
{
    if (holdsObject())
        m_object->setParent(m_parent);
}
