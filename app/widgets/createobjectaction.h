#pragma once

#include "objectownershipaction.h"

// Registers an object that an editor has created and placed under its model
// parent: doing leaves (or puts) it there, undoing takes it out.
class CreateObjectAction : public ObjectOwnershipAction
{
    Q_OBJECT
public:
    explicit CreateObjectAction(QObject *object);

    void doIt() override;
    void undoIt() override;
};
