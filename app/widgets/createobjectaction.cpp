/*
 * Maps doing to the base class's returnObject and undoing to takeObject.
 */
#include "createobjectaction.h"

CreateObjectAction::CreateObjectAction(QObject *object)
    : ObjectOwnershipAction(object)
{
}

void CreateObjectAction::doIt()
{
    returnObject();
}

void CreateObjectAction::undoIt()
{
    takeObject();
}
