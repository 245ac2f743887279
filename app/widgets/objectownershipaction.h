#pragma once

#include "abstractaction.h"

#include <QPointer>

// Base of the actions that bring an object into the model tree and take it
// out by reparenting. While the object is out, the action is its parent and
// owns it (deleting the action deletes the object); while it is in, it
// belongs to its model parent and outlives the action.
class ObjectOwnershipAction : public AbstractAction
{
    Q_OBJECT
public:
    QObject *object() const { return m_object; }
    // The parent the object has while it is part of the model.
    QObject *modelParent() const { return m_parent; }
    // Whether the action holds the object (it is out of the model).
    bool holdsObject() const;

protected:
    explicit ObjectOwnershipAction(QObject *object);

    // Remembers the object's current parent and takes the object.
    void takeObject();
    // Gives the object back to the remembered parent.
    void returnObject();

private:
    QPointer<QObject> m_object;
    QPointer<QObject> m_parent;
};
