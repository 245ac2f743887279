/*
 * Answers the questions asked of a recorded set by passing them on to its elements in list order.
 * The three const lookups differ in the call they hand to firstAnswer(), which alone holds the
 * order and the stopping rule. The two descriptions speak for a set of one and use fixed texts
 * otherwise, while the action names, their descriptions and the interaction point come from the
 * first entry. Entries may be null, so each path checks the pointer before using it.
 */
#include "uielementcollection.h"

#include "nwmetatyperegistrar.h"
#include "uielement.h"

template class NWMetaTypeObjectRegistrar<UIElementCollection>;

UIElementCollection::UIElementCollection(QObject *parent)
    : UIElementIdentifier(parent)
{
}

// Order decides, not quality: results 1, 6, 0 from three elements give 6 (disabled), and the
// third, which would have been found, is not asked. A list holding nothing but null entries gives
// UIElementNotFound, unlike an empty one.
int UIElementCollection::firstAnswer(const std::function<int(const UIElement *)> &lookup,
                                     const UIElement **answering) const
{
    // A copy is walked, so replacing m_elements during a lookup does not disturb the loop. It
    // copies pointers and does not keep the elements alive.
    const UIElementList elements = m_elements;
    if (elements.isEmpty())
        return UIElementInvalid;
    for (const UIElement *element : elements) {
        if (!element)
            continue;
        const int result = lookup(element);
        // An element that reports UIElementSearchAborted (5) ends the walk too, so the rest are
        // not searched after an abort.
        if (result != UIElementNotFound) {
            if (answering)
                *answering = element;
            return result;
        }
    }
    return UIElementNotFound;
}

int UIElementCollection::findUIElementAndGetInteractionPoint(QPoint &point, bool visible,
                                                             UIElementSearchOptions options, QVariant hint,
                                                             UIElement **found, bool *abort,
                                                             UIElementPressTarget *pressTarget) const
{
    // Stays null when no element answered; `found` is then left as the caller set it. It is
    // written for failures such as UIElementFoundButDisabled as well, so it does not by itself
    // mean success.
    const UIElement *answering = nullptr;
    const int result = firstAnswer(
        [&](const UIElement *recorded) {
            return recorded->findUIElementAndGetInteractionPoint(point, visible, options, hint, nullptr, abort,
                                                                 pressTarget);
        },
        &answering);
    if (found && answering)
        *found = const_cast<UIElement *>(answering);
    return result;
}

int UIElementCollection::findUIElementAndGetScreenRect(QRect &rect, UIElementSearchOptions options, QVariant hint,
                                                       bool *abort) const
{
    return firstAnswer(
        [&](const UIElement *element) { return element->findUIElementAndGetScreenRect(rect, options, hint, abort); },
        nullptr);
}

int UIElementCollection::findUIElementAndCreateOSSpecificRepresentation(NativeUIElement &native,
                                                                        UIElementSearchOptions options,
                                                                        QVariant hint, bool *abort) const
{
    return firstAnswer(
        [&](const UIElement *element) {
            return element->findUIElementAndCreateOSSpecificRepresentation(native, options, hint, abort);
        },
        nullptr);
}

bool UIElementCollection::matchingElementUnderElement(NativeUIElement &match, int &steps,
                                                      const NativeUIElement &under, UIElementSearchOptions options)
{
    const UIElementList elements = m_elements;
    // List order wins over closeness: a first element matching 3 steps up is reported even if a
    // second one would match at 0.
    for (UIElement *element : elements) {
        if (element && element->matchingElementUnderElement(match, steps, under, options))
            return true;
    }
    return false;
}

QString UIElementCollection::shortDescription(bool withRoleDescription, bool withApplication,
                                              bool withTargetType) const
{
    if (m_elements.isEmpty())
        return tr("< No UI element >");
    // Null entries count here: one element plus one null is already "multiple".
    if (m_elements.size() > 1)
        return tr("< Multiple UI elements >");
    const UIElement *element = m_elements.first();
    return element ? element->shortDescription(withRoleDescription, withApplication, withTargetType)
                   : tr("< Invalid UI element >");
}

QString UIElementCollection::hierarchyDescription() const
{
    if (m_elements.isEmpty())
        return tr("< No UI element >");
    if (m_elements.size() > 1)
        return tr("< Multiple UI elements >");
    const UIElement *element = m_elements.first();
    return element ? element->hierarchyDescription() : tr("< Invalid UI element >");
}

bool UIElementCollection::isNull() const
{
    // An empty list, or one of null pointers and null elements, falls through to true.
    for (const UIElement *element : m_elements) {
        if (element && !element->isNull())
            return false;
    }
    return true;
}

QStringList UIElementCollection::actionNames() const
{
    // value(0) yields a null pointer for an empty list, so one test covers both the empty set and
    // a null first entry.
    const UIElement *first = m_elements.value(0);
    return first ? first->actionNames() : QStringList();
}

QStringList UIElementCollection::actionDescriptions() const
{
    const UIElement *first = m_elements.value(0);
    return first ? first->actionDescriptions() : QStringList();
}

QPoint UIElementCollection::localInteractionPoint() const
{
    const UIElement *first = m_elements.value(0);
    return first ? first->localInteractionPoint() : QPoint(0, 0);
}

void UIElementCollection::setElements(const UIElementList &list)
{
    // Parents are set before the list is stored and announced, so receivers of elementsChanged()
    // see elements that already belong here. The signal is emitted even for an equal list.
    for (UIElement *element : list) {
        if (element)
            element->setParent(this);
    }
    m_elements = list;
    emit elementsChanged();
}
