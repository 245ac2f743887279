#pragma once

#include "nwentity.h"

// Base of everything that can be part of the content a user builds. It tells
// an entity when it joins or leaves a parent entity, and lets a class finish
// its set-up after it was produced by duplication or pasted.
class NWQuintaroEntity : public NWEntity
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit NWQuintaroEntity(QObject *parent = nullptr);

    // Called with the new parent entity, or null when the entity left it.
    virtual void parentEntityChanged(NWQuintaroEntity *newParent);
    virtual void setupObjectAfterDuplication();

    bool event(QEvent *event) override;
};
