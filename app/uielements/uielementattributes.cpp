/*
 * Decides whether a recorded UI element and a live one are the same, and picks or climbs to live
 * elements. Attribute maps are first cut down with the named key sets and the remove helpers, then
 * compared key by key, with lists, missing values and translated texts each treated by their own
 * rule. Live elements are compared directly, and that equality drives the climb through parents,
 * where each step must be confirmed by a child list. Functions with copy in their name hand the
 * caller a reference to release, while the arrays hold their own.
 */
#include "uielementattributes.h"

#include "platform.h"

#include <QDebug>

#include <algorithm>

namespace {

QSet<QString> setOf(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

bool isListValue(const QVariant &value)
{
    return value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList;
}

// Invalid against a default value of the valid one's own type counts as the
// same: a missing title and an empty one describe the same element.
bool isDefaultOfItsType(const QVariant &value)
{
    // A null pointer makes QVariant build the type's default value, so an absent value equals an
    // empty string, false or 0, but not true or 5.
    return value == QVariant(value.userType(), nullptr);
}

bool valuesAreTheSame(const QString &key, const QVariant &first, const QVariant &second, int pid,
                      bool useTranslations)
{
    if (!first.isValid() && !second.isValid())
        return true;
    if (!first.isValid() || !second.isValid())
        return isDefaultOfItsType(first.isValid() ? first : second);
    const bool translate = useTranslations && localizedAttributes().contains(key);
    const bool firstIsList = isListValue(first);
    const bool secondIsList = isListValue(second);
    // Two lists must agree in length and order: a, b is not the same as b, a. Only a list against
    // a single value is read as a choice.
    if (firstIsList && secondIsList)
        return first.toList() == second.toList();
    if (firstIsList || secondIsList) {
        // The list may be on either side, so the roles are sorted out here and the rest of the
        // branch needs no second version.
        const QVariant &single = firstIsList ? second : first;
        const QVariantList list = (firstIsList ? first : second).toList();
        if (translate) {
            // A text is among its own translations, which are asked for
            // only when no text is the same.
            const QString text = single.toString();
            const auto sameText = [&](const QVariant &entry) { return entry.toString() == text; };
            if (std::any_of(list.begin(), list.end(), sameText))
                return true;
            const QSet<QString> translations = translationsOfStringForProcess(text, pid);
            return std::any_of(list.begin(), list.end(),
                               [&](const QVariant &entry) { return translations.contains(entry.toString()); });
        }
        return list.contains(single);
    }
    if (translate) {
        // The translations are looked up only when the plain texts differ, and they are those of
        // the first text, so the order of the arguments matters here.
        return first.toString() == second.toString()
            || translationsOfStringForProcess(first.toString(), pid).contains(second.toString());
    }
    return first == second;
}

} // namespace

const QSet<QString> &interestingUIElementAttributes()
{
    static const QSet<QString> set = setOf({"AXSubrole", "AXFilename", "AXLabelValue", "AXModal", "AXValueIncrement",
                                            "AXRoleDescription", "AXPlaceholderValue", "AXDescription",
                                            "AXDOMIdentifier", "AXDOMClassList"});
    return set;
}

const QSet<QString> &importantUIElementAttributes()
{
    // Built from the interesting set, as is the strict one, so a name added there also reaches
    // both of these.
    static const QSet<QString> set = interestingUIElementAttributes() + setOf({"AXRole"});
    return set;
}

const QSet<QString> &questionableUIElementAttributes()
{
    static const QSet<QString> set = setOf({"AXURL", "AXDescription", "AXPlaceholderValue", "AXRoleDescription"});
    return set;
}

const QSet<QString> &strictMatchingUIElementAttributes()
{
    static const QSet<QString> set
        = interestingUIElementAttributes() + setOf({"AXIdentifier", "AXTitle", "AXHelp", "AXRole"});
    return set;
}

const QSet<QString> &rolesWhereTitleIdentifiesAnElement()
{
    static const QSet<QString> set = setOf({"AXMenuItem", "AXMenuBarItem", "AXWindow"});
    return set;
}

const QSet<QString> &localizedAttributes()
{
    static const QSet<QString> set = setOf({"AXTitle", "AXDescription", "AXRoleDescription"});
    return set;
}

const QSet<QString> &nonAccessibilityAttributes()
{
    static const QSet<QString> set = setOf({"childIndex", "matchingRoleChildIndex", "childCount", "localRect"});
    return set;
}

UIElementArray filterElements(const UIElementArray &elements, const std::function<bool(AXUIElementRef)> &keep)
{
    UIElementArray kept;
    for (const UIElementRef &element : elements) {
        if (keep(element.get()))
            kept << element;
    }
    return kept;
}

bool attributeMapsAreEquivalent(const UIElementAttributeMap &first, const UIElementAttributeMap &second, int pid,
                                bool useTranslations)
{
    // QMap keys come sorted, so this compares the key sets regardless of insertion order. A key
    // absent from one map fails here; the leniency for invalid values applies only when both maps
    // hold the key.
    if (first.keys() != second.keys())
        return false;
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        if (!valuesAreTheSame(it.key(), it.value(), second.value(it.key()), pid, useTranslations))
            return false;
    }
    return true;
}

UIElementAttributeMap removeOtherKeys(UIElementAttributeMap map, const QSet<QString> &keys)
{
    // erase returns the entry after the removed one, so the loop must not advance again in that
    // case. The map was passed by value, so the caller's own stays as it was.
    for (auto it = map.begin(); it != map.end();)
        it = keys.contains(it.key()) ? std::next(it) : map.erase(it);
    return map;
}

UIElementAttributeMap removeKeys(UIElementAttributeMap map, const QSet<QString> &keys)
{
    for (const QString &key : keys)
        map.remove(key);
    return map;
}

bool UIElementsAreEqual(AXUIElementRef a, AXUIElementRef b, bool compareDeeply)
{
    if (axEqual(a, b))
        return true;
    if (!compareDeeply || !a || !b)
        return false;
    // Only menus and menu items get the comparison by role, frame and title; for other roles,
    // differing references mean different elements even in a deep comparison.
    const QString role = UIElementRole(a);
    if (role != QLatin1String("AXMenuItem") && role != QLatin1String("AXMenu"))
        return false;
    return UIElementRole(b) == role && UIElementRect(a) == UIElementRect(b) && UIElementTitle(a) == UIElementTitle(b);
}

AXUIElementRef verifyAndCopyUIElementParent(AXUIElementRef element, bool compareDeeply)
{
    UIElementRef parent = UIElementRef::adopt(copyUIElementParent(element));
    if (!parent)
        return nullptr;
    const UIElementArray children = copyUIElementChildren(parent.get());
    for (const UIElementRef &child : children) {
        if (UIElementsAreEqual(child.get(), element, compareDeeply))
            return parent.take();
    }
    // The reported parent does not list the element, so a level in between may have been skipped.
    // If window W is reported but its child group G lists the element, G is returned. This reads
    // the children of each child of W, so it runs only after the direct check fails.
    for (const UIElementRef &child : children) {
        for (const UIElementRef &grandchild : copyUIElementChildren(child.get())) {
            // The array releases its own reference on return, so a copy is made and its reference
            // is given to the caller.
            if (UIElementsAreEqual(grandchild.get(), element, compareDeeply))
                return UIElementRef(child).take();
        }
    }
    return nullptr;
}

AXUIElementRef copyFarthestVerifiableAncestor(AXUIElementRef element, bool compareDeeply)
{
    UIElementRef current = UIElementRef::retain(element);
    // The start counts as seen, so a parent chain leading back to it ends the climb as well.
    QSet<UIElementRef> seen{current};
    while (UIElementRef parent = UIElementRef::adopt(verifyAndCopyUIElementParent(current.get(), compareDeeply))) {
        // After n accepted steps the set holds n + 1 elements, so with a maximum of 3 the fourth
        // step is refused. The break leaves current at the last accepted ancestor, which is still
        // returned.
        if (seen.size() > maximumUIElementTreeDepth || seen.contains(parent)) {
            qWarning().noquote() << "Error: UI element hierarchy is cyclic or deeper than"
                                 << maximumUIElementTreeDepth << "levels above:" << UIElementDebugInfo(element);
            break;
        }
        seen.insert(parent);
        current = std::move(parent);
    }
    return current.take();
}

UIElementArray getElementsWithIndices(const UIElementArray &children, const QSet<int> &indices)
{
    QList<int> sorted = indices.values();
    // QSet has no fixed order, so sorting is what puts the result in child order. Of three
    // children, the indices 5, 2 and 0 give the first and the third; 5 is out of range and
    // dropped.
    std::sort(sorted.begin(), sorted.end());
    UIElementArray selected;
    for (int index : sorted) {
        if (index >= 0 && index < children.size())
            selected << children.at(index);
    }
    return selected;
}

UIElementArray getElementsWithMatchingRoleIndices(const UIElementArray &children, const QString &role,
                                                  const QSet<int> &indices,
                                                  const std::function<QString(AXUIElementRef)> &roleOf)
{
    UIElementArray selected;
    // Returns before any role is read, as nothing could be selected.
    if (indices.isEmpty())
        return selected;
    int sameRole = 0;
    for (const UIElementRef &child : children) {
        if ((roleOf ? roleOf(child.get()) : UIElementRole(child.get())) != role)
            continue;
        // The count covers only children of the wanted role. For the roles button, text, button
        // and index 1, the text is skipped without counting and the third child is selected.
        if (indices.contains(sameRole)) {
            selected << child;
            // Once each index has its child, the remaining roles need not be read. An index beyond
            // the last match is never met, so the loop then runs to the end and returns fewer
            // elements than indices.
            if (selected.size() == indices.size())
                break;
        }
        ++sameRole;
    }
    return selected;
}
