#pragma once

// The vocabulary of matching recorded elements: named sets of attribute
// names, the equivalence of attribute maps, the equality of live elements,
// the repair walk for parents that do not list their children, and the
// positional selection of children. Main thread only.

#include "accessibility.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

using UIElementAttributeMap = QMap<QString, QVariant>;

// Compared by normal matching.
const QSet<QString> &interestingUIElementAttributes();
// Where the default defining attributes start: the interesting ones and AXRole.
const QSet<QString> &importantUIElementAttributes();
// Dropped for the looser second comparison of normal matching.
const QSet<QString> &questionableUIElementAttributes();
// Compared by strict matching.
const QSet<QString> &strictMatchingUIElementAttributes();
// Roles for which the title decides between several matches.
const QSet<QString> &rolesWhereTitleIdentifiesAnElement();
// Compared through the target application's translations when asked.
const QSet<QString> &localizedAttributes();
// The system's own per-level keys, never read from an element.
const QSet<QString> &nonAccessibilityAttributes();

UIElementArray filterElements(const UIElementArray &elements, const std::function<bool(AXUIElementRef)> &keep);

// Whether the maps describe the same element. `first` holds the live
// candidate's values (of the application `pid`), `second` the recorded ones;
// a list value is a set of acceptable values.
bool attributeMapsAreEquivalent(const UIElementAttributeMap &first, const UIElementAttributeMap &second, int pid,
                                bool useTranslations);
UIElementAttributeMap removeOtherKeys(UIElementAttributeMap map, const QSet<QString> &keys);
UIElementAttributeMap removeKeys(UIElementAttributeMap map, const QSet<QString> &keys);

// The same element; deeply also two menus or menu items of equal role, frame
// and title.
bool UIElementsAreEqual(AXUIElementRef a, AXUIElementRef b, bool compareDeeply);
// The parent when it lists the element, else the parent's child that does;
// null otherwise. Retained.
AXUIElementRef verifyAndCopyUIElementParent(AXUIElementRef element, bool compareDeeply);
// The highest ancestor reached through verified parents; the element itself
// when its parent cannot be verified. Retained.
AXUIElementRef copyFarthestVerifiableAncestor(AXUIElementRef element, bool compareDeeply);

// The children at the positions.
UIElementArray getElementsWithIndices(const UIElementArray &children, const QSet<int> &indices);
// The children at the positions when only children of `role` are counted,
// in child order. `roleOf` reads a child's role (UIElementRole by default).
UIElementArray getElementsWithMatchingRoleIndices(const UIElementArray &children, const QString &role,
                                                  const QSet<int> &indices,
                                                  const std::function<QString(AXUIElementRef)> &roleOf = {});
