#pragma once

#include "nwprojectentity.h"

// Something recorded in another application's user interface: one element or
// a set of alternatives.
class UIElementIdentifier : public NWProjectEntity
{
    Q_OBJECT
public:
    using NWProjectEntity::NWProjectEntity;

    // A one-line text naming the identifier: with the role description
    // before the title, with the application name after it, with the target
    // type in front.
    virtual QString shortDescription(bool withRoleDescription, bool withApplication,
                                     bool withTargetType) const = 0;
};
