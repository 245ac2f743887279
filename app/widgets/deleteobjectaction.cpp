/*
 * Reverses the creating action: doing calls takeObject, undoing calls returnObject.
 */
#include "deleteobjectaction.h"

DeleteObjectAction::DeleteObjectAction(QObject *object)
    : ObjectOwnershipAction(object)
{
}

void DeleteObjectAction::doIt()
{
    takeObject();
}

void DeleteObjectAction::undoIt()
{
    returnObject();
}
