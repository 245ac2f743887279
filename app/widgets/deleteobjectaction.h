#pragma once

#include "objectownershipaction.h"

// Takes an object out of the model without destroying it: doing makes the
// action its owner, undoing puts it back under its model parent.
class DeleteObjectAction : public ObjectOwnershipAction
{
    Q_OBJECT
public:
    explicit DeleteObjectAction(QObject *object);

    void doIt() override;
    void undoIt() override;
};
