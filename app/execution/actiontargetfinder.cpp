/*
 * Finds recorded UI elements and checks presses on them by handing each request to the identifier
 * or element concerned, and holds the finder that callers share. get() gives the installed finder,
 * or a built-in one when there is none. For a press, findInteractionPoint() fills the press target
 * that checkPressAt() tests later.
 */
#include "actiontargetfinder.h"

#include "uielement.h"

#include <atomic>

namespace {

// Atomic because get() may be called on one thread while install() swaps the pointer on another;
// null stands for the default.
std::atomic<ActionTargetFinder *> installedFinder{nullptr};

} // namespace

bool ActionTargetFinder::isNull(const UIElementIdentifier *identifier)
{
    return !identifier || identifier->isNull();
}

int ActionTargetFinder::findInteractionPoint(const UIElementIdentifier *identifier, QPoint &point, bool clickable,
                                             UIElementSearchOptions options, const QVariant &hint,
                                             UIElement **matchedElement, UIElementPressTarget *pressTarget)
{
    // A null identifier gives the invalid code, not "not found", and leaves `point` untouched.
    if (!identifier)
        return UIElementInvalid;
    return identifier->findUIElementAndGetInteractionPoint(point, clickable, options, hint, matchedElement, nullptr,
                                                           pressTarget);
}

int ActionTargetFinder::checkPressAt(const UIElementPressTarget &target, const QPoint &point)
{
    return UIElement::checkPressAt(target, point);
}

void ActionTargetFinder::raiseElement(UIElement *matchedElement, int attempt, UIElementSearchOptions options)
{
    if (matchedElement)
        matchedElement->raiseElement(attempt, options);
}

int ActionTargetFinder::findElement(const UIElementIdentifier *identifier, NativeUIElement &element,
                                    UIElementSearchOptions options, const QVariant &hint)
{
    if (!identifier)
        return UIElementInvalid;
    return identifier->findUIElementAndCreateOSSpecificRepresentation(element, options, hint, nullptr);
}

ActionTargetFinder *ActionTargetFinder::get()
{
    static ActionTargetFinder identifierFinder;
    ActionTargetFinder *finder = installedFinder.load();
    return finder ? finder : &identifierFinder;
}

ActionTargetFinder *ActionTargetFinder::install(ActionTargetFinder *finder)
{
    // Swaps in one step and returns null if the default was in use, so passing the result back to
    // install() restores the earlier state.
    return installedFinder.exchange(finder);
}
