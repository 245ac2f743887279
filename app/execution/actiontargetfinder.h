#pragma once

#include "accessibility.h"   // axUnansweredRequests
#include "nativeuielement.h"
#include "uielementpresstarget.h"
#include "uielementsearchoption.h"

#include <QPoint>
#include <QVariant>

class UIElement;
class UIElementIdentifier;

// How the targets of actions find recorded UI elements: the identifier's own
// lookups by default. Lookups run on the main thread; isNull only reads
// values and may run on the action thread. Tests install a finder that
// scripts the results.
//
// Lookup result codes: 0 found, 1 not found, 2 found but not clickable,
// 3 invalid, 5 aborted; where it must be clickable also 6 found but disabled,
// 7 found but blocked by a modal window of its application, 8 found but an
// open pop-up of its application takes the click and 9 found but another
// application holds the pointer.
class ActionTargetFinder
{
public:
    virtual ~ActionTargetFinder() = default;

    // Whether a recorded identifier holds nothing to look for.
    virtual bool isNull(const UIElementIdentifier *identifier);
    // The screen point to act on of the recorded element; with `clickable`
    // it must be enabled and its centre on screen and uncovered.
    // `matchedElement` receives the recorded element that produced the
    // result, `pressTarget` (when given) what the check below needs.
    virtual int findInteractionPoint(const UIElementIdentifier *identifier, QPoint &point, bool clickable,
                                     UIElementSearchOptions options, const QVariant &hint,
                                     UIElement **matchedElement, UIElementPressTarget *pressTarget);
    // Whether a press at a clickable point found above would still reach
    // the element: a lookup result code.
    virtual int checkPressAt(const UIElementPressTarget &target, const QPoint &point);
    // Brings a found element forward: its window while `attempt` is below 2,
    // its application after that.
    virtual void raiseElement(UIElement *matchedElement, int attempt, UIElementSearchOptions options);
    // The live element (a window, a menu item, any element) recorded in the
    // identifier.
    virtual int findElement(const UIElementIdentifier *identifier, NativeUIElement &element,
                            UIElementSearchOptions options, const QVariant &hint);

    static ActionTargetFinder *get();
    // Installs `finder` (not owned; null restores the default) and returns
    // the one it replaces.
    static ActionTargetFinder *install(ActionTargetFinder *finder);
};

// Runs a look-up (main thread) and tells whether an application left any of
// its requests unanswered meanwhile: an element missed so may still be there.
template <typename Lookup>
int lookUpNotingSilence(bool &unanswered, Lookup lookup)
{
    const quint64 before = axUnansweredRequests();
    const int code = lookup();
    unanswered = axUnansweredRequests() != before;
    return code;
}
