#pragma once

#include "nativeuielement.h"
#include "nwprojectentity.h"
#include "uielementpresstarget.h"
#include "uielementsearchoption.h"

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QVariant>

class UIElement;

// Something recorded in another application's user interface: one element or
// a set of alternatives. The lookups return a UIElementLookupResult; `hint`
// is a screen QPoint near the element (or invalid) from which the search may
// start when the search from the top fails; `abort`, when not null, is a flag
// that another thread may set while the search runs. Main thread only.
class UIElementIdentifier : public NWProjectEntity
{
    Q_OBJECT
public:
    using NWProjectEntity::NWProjectEntity;

    // The point to act on; with `visible`, the element must be enabled and
    // its centre must show the element. `found`, when given, names the
    // element that answered; `pressTarget`, when given, receives what a
    // check right before a press needs of the element found.
    virtual int findUIElementAndGetInteractionPoint(QPoint &point, bool visible, UIElementSearchOptions options,
                                                    QVariant hint, UIElement **found, bool *abort,
                                                    UIElementPressTarget *pressTarget = nullptr) const = 0;
    virtual int findUIElementAndGetScreenRect(QRect &rect, UIElementSearchOptions options, QVariant hint,
                                              bool *abort) const = 0;
    virtual int findUIElementAndCreateOSSpecificRepresentation(NativeUIElement &element,
                                                               UIElementSearchOptions options, QVariant hint,
                                                               bool *abort) const = 0;
    // Whether `under` or one of its ancestors is the recorded element: then
    // `match` is that element and `steps` the parent steps up to it.
    virtual bool matchingElementUnderElement(NativeUIElement &match, int &steps, const NativeUIElement &under,
                                             UIElementSearchOptions options) = 0;
    // A one-line text naming the identifier: with the role description
    // before the title, with the application name after it, with the target
    // type in front.
    virtual QString shortDescription(bool withRoleDescription, bool withApplication,
                                     bool withTargetType) const = 0;
    virtual bool isNull() const = 0;
    virtual QStringList actionNames() const = 0;
    virtual QStringList actionDescriptions() const = 0;
    // The recorded interaction point relative to the element's top-left corner.
    virtual QPoint localInteractionPoint() const = 0;
    virtual QString hierarchyDescription() const = 0;
};
