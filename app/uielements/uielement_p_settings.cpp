// What steers finding a recorded level: defining attributes, level options,
// the degenerate mark and validation.

#include "uielement_p.h"

QStringList UIElement_p::definingAttributesForElementAtHierarchyLevel(int level) const
{
    const UIElement_p *l = levelAt(level);
    return l ? l->m_definingAttributes : QStringList();
}

// Does nothing when the hierarchy has no such level. The getter above answers an empty list for
// it, so a caller cannot tell a missing level from one without attributes.
void UIElement_p::setDefiningAttributesForElementAtHierarchyLevel(int level, const QStringList &attributes)
{
    if (UIElement_p *l = levelAt(level))
        l->setDefiningAttributes(attributes);
}

bool UIElement_p::canEditDefiningAttributesAtHierarchyLevel(int level) const
{
    Q_UNUSED(level)
    return true;
}

void UIElement_p::selectDefaultDefiningAttributesForHierarchy()
{
    QList<UIElement_p *> levels;
    topDownElementList(levels);
    // Works through the list from its last entry back to its first, so with a top-down list each
    // ancestor is handled after the levels below it.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        (*it)->selectDefaultDefiningAttributes();
}

QVariant UIElement_p::optionForElementAtHierarchyLevel(int level, const QString &key) const
{
    const UIElement_p *l = levelAt(level);
    return l ? l->m_options.value(key) : QVariant();
}

void UIElement_p::setOptionForElementAtHierarchyLevel(int level, const QString &key, QVariant value)
{
    UIElement_p *l = levelAt(level);
    if (!l)
        return;
    // Changes a copy and hands the whole map to setOptions, so the level's other options are kept
    // and the change takes the same path as any other call of that setter.
    NWSerializableVariantMap options = l->m_options;
    options.insert(key, value);
    l->setOptions(options);
}

// True as soon as one of the two options is set and true. A missing level yields an invalid option
// and so counts as false.
bool UIElement_p::usesSpecializedMatchingMethodAtHierarchyLevel(int level) const
{
    for (const char *key : {"syncToProToolsSelectedTrack", "logicProSelectFirstEmptyPluginSlot"}) {
        const QVariant option = optionForElementAtHierarchyLevel(level, QString::fromLatin1(key));
        if (option.isValid() && option.toBool())
            return true;
    }
    return false;
}

void UIElement_p::markAsDegenerate()
{
    m_degenerate = true;
}

// A null element passes without a search. The explanation is written only on failure, so it keeps
// its old content when the result is true.
bool UIElement_p::validate(QString &explanation, UIElementSearchOptions options) const
{
    if (m_null)
        return true;
    // The search result is needed only for the null test; adopting it lets the reference be
    // released on return.
    const UIElementRef found
        = UIElementRef::adopt(createOSSpecificUIElementRepresentation(QVariant(), options, nullptr));
    if (found)
        return true;
    explanation = tr("This UI element is degenerate and cannot be found by searching the application's UI element "
                     "hierarchy. In order for actions to be performed on it, there must be a previous action that "
                     "clicks or move the mouse cursor over the portion of the screen occupied by this UI element.");
    return false;
}
