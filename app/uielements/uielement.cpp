#include "uielement.h"

#include "applicationmanager.h"
#include "nwmetatyperegistrar.h"
#include "uielement_p.h"

template class NWMetaTypeObjectRegistrar<UIElement>;

UIElement::UIElement(QObject *parent)
    : UIElementIdentifier(parent)
    , m_impl(new UIElement_p(this))
{
}

UIElement::UIElement(QPoint p, QObject *parent)
    : UIElementIdentifier(parent)
    , m_impl(new UIElement_p(p, this))
{
}

UIElement::UIElement(NativeUIElement element, QObject *parent)
    : UIElementIdentifier(parent)
{
    if (element.isNull()) {
        m_impl = new UIElement_p(this);
        setNull();
    } else {
        m_impl = new UIElement_p(element, this);
    }
}

void UIElement::setNull()
{
    if (m_impl)
        m_impl->setProperty("null", true);
}

bool UIElement::isNull() const
{
    return !m_impl || m_impl->isNull();
}

bool UIElement::isDegenerate() const
{
    return m_impl && m_impl->isDegenerate();
}

QPoint UIElement::localInteractionPoint() const
{
    return m_impl ? m_impl->localInteractionPoint() : QPoint(0, 0);
}

QString UIElement::applicationId() const
{
    return m_impl ? m_impl->applicationId() : QString(QLatin1String(""));
}

void UIElement::setInteractionPointFromLocalPoint(QPoint newOffset)
{
    if (m_impl)
        m_impl->setInteractionPointFromLocalPoint(newOffset);
}

void UIElement::setInteractionPointFromScreenPoint(QPoint p)
{
    if (m_impl)
        m_impl->setInteractionPointFromScreenPoint(p);
}

QString UIElement::shortDescription(bool withRoleDescription, bool withApplication, bool withTargetType) const
{
    if (!m_impl)
        return QStringLiteral("<uninitialized>");
    return m_impl->shortDescription(withRoleDescription, withApplication, withTargetType);
}

QString UIElement::shortDescriptionOfElementAtHierarchyLevel(int level, bool withRoleDescription, bool withApplication,
                                                            bool withTargetType) const
{
    if (!m_impl)
        return QStringLiteral("<uninitialized>");
    return m_impl->shortDescriptionOfElementAtHierarchyLevel(level, withRoleDescription, withApplication,
                                                             withTargetType);
}

QString UIElement::hierarchyDescription() const
{
    return m_impl ? m_impl->hierarchyDescription() : QStringLiteral("< uninitialized >");
}

QString UIElement::htmlHierarchyDescription() const
{
    return m_impl ? m_impl->htmlHierarchyDescription() : QStringLiteral("<uninitialized>");
}

int UIElement::findUIElementAndGetInteractionPoint(QPoint &point, bool visible, UIElementSearchOptions options,
                                                   QVariant hint, UIElement **found, bool *abort,
                                                   UIElementPressTarget *pressTarget) const
{
    if (found)
        *found = const_cast<UIElement *>(this);
    if (!m_impl)
        return UIElementInvalid;
    return m_impl->findUIElementAndGetInteractionPoint(point, visible, hint, options, abort, pressTarget);
}

int UIElement::checkPressAt(const UIElementPressTarget &target, const QPoint &point)
{
    return UIElement_p::checkPressAt(target, point);
}

int UIElement::findUIElementAndGetScreenRect(QRect &rect, UIElementSearchOptions options, QVariant hint,
                                             bool *abort) const
{
    if (!m_impl)
        return UIElementInvalid;
    return m_impl->findUIElementAndGetScreenRect(rect, hint, options, abort);
}

int UIElement::findUIElementAndCreateOSSpecificRepresentation(NativeUIElement &element,
                                                              UIElementSearchOptions options, QVariant hint,
                                                              bool *abort) const
{
    if (!m_impl)
        return UIElementInvalid;
    return m_impl->findUIElementAndCreateOSSpecificRepresentation(element, hint, options, abort);
}

bool UIElement::matchingElementUnderElement(NativeUIElement &match, int &steps, const NativeUIElement &under,
                                            UIElementSearchOptions options)
{
    return m_impl && m_impl->matchingElementUnderElement(match, steps, under, options);
}

void UIElement::raiseElement(int attempt, UIElementSearchOptions options)
{
    if (m_impl)
        m_impl->raiseElement(attempt, options);
}

int UIElement::hierarchySize() const
{
    return m_impl ? m_impl->hierarchySize() : 0;
}

int UIElement::deepestHierarchyIn(const QObject *content)
{
    int deepest = 0;
    QList<const UIElement_p *> levels;
    if (const auto *level = qobject_cast<const UIElement_p *>(content))
        levels << level;
    for (const UIElement_p *level : content ? content->findChildren<UIElement_p *>() : QList<UIElement_p *>()) {
        // A chain is measured from its lowest level.
        if (!qobject_cast<const UIElement_p *>(level->parent()))
            levels << level;
    }
    for (const UIElement_p *level : qAsConst(levels))
        deepest = qMax(deepest, level->hierarchySize());
    return deepest;
}

bool UIElement::fitsInAMacro(const QObject *content)
{
    if (deepestHierarchyIn(content) <= maximumHierarchySize)
        return true;
    ApplicationManager::get()->displayErrorDialog(
        tr("UI Element Nested Too Deeply"),
        tr("A macro keeps UI elements at most %1 levels deep in their application's hierarchy, and what was to be "
           "added holds one that lies deeper, so nothing was added.")
            .arg(maximumHierarchySize),
        QMessageBox::Warning);
    return false;
}

bool UIElement::isCutShort() const
{
    return m_impl && m_impl->hierarchySize() >= maximumHierarchySize && !m_impl->reachesItsApplication();
}

QMap<QString, QVariant> UIElement::attributeValuesForElementAtHierarchyLevel(int level) const
{
    return m_impl ? m_impl->attributeValuesForElementAtHierarchyLevel(level) : QMap<QString, QVariant>();
}

void UIElement::setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QVariant val)
{
    if (m_impl)
        m_impl->setAttributeValueForElementAtHierarchyLevel(level, attributeName, val);
}

// The typed forms wrap the value in a variant of its own type.
#define UIELEMENT_TYPED_ATTRIBUTE_SETTER(Type)                                                                 \
    void UIElement::setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, Type val)   \
    {                                                                                                          \
        setAttributeValueForElementAtHierarchyLevel(level, attributeName, QVariant::fromValue<Type>(val));   \
    }
UIELEMENT_TYPED_ATTRIBUTE_SETTER(int)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(qlonglong)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(double)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(bool)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(QString)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(QRect)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(QRectF)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(QPoint)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(QPointF)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(QStringList)
UIELEMENT_TYPED_ATTRIBUTE_SETTER(QVariantList)
#undef UIELEMENT_TYPED_ATTRIBUTE_SETTER

QStringList UIElement::definingAttributesForElementAtHierarchyLevel(int level) const
{
    return m_impl ? m_impl->definingAttributesForElementAtHierarchyLevel(level) : QStringList();
}

void UIElement::setDefiningAttributesForElementAtHierarchyLevel(int level, QStringList newValue)
{
    if (m_impl)
        m_impl->setDefiningAttributesForElementAtHierarchyLevel(level, newValue);
}

bool UIElement::canEditDefiningAttributesAtHierarchyLevel(int level) const
{
    return m_impl && m_impl->canEditDefiningAttributesAtHierarchyLevel(level);
}

void UIElement::selectDefaultDefiningAttributesForHierarchy()
{
    if (m_impl)
        m_impl->selectDefaultDefiningAttributesForHierarchy();
}

void UIElement::setTargetType(const QString &type)
{
    if (m_impl)
        m_impl->setTargetType(type);
}

bool UIElement::usesSpecializedMatchingMethodAtHierarchyLevel(int level) const
{
    return m_impl && m_impl->usesSpecializedMatchingMethodAtHierarchyLevel(level);
}

QVariant UIElement::optionForElementAtHierarchyLevel(int level, const QString &key) const
{
    return m_impl ? m_impl->optionForElementAtHierarchyLevel(level, key) : QVariant();
}

void UIElement::setOptionForElementAtHierarchyLevel(int level, QString key, QVariant val)
{
    if (m_impl)
        m_impl->setOptionForElementAtHierarchyLevel(level, key, val);
}

bool UIElement::validate(QString &explanation, UIElementSearchOptions options) const
{
    // Without a level there is nothing to find, as with a null one.
    return !m_impl || m_impl->validate(explanation, options);
}

int UIElement::matchingMethod() const
{
    return m_impl ? m_impl->matchingMethod() : 0;
}

void UIElement::setMatchingMethod(int value)
{
    if (m_impl)
        m_impl->setMatchingMethod(value);
}

void UIElement::markAsDegenerate()
{
    if (m_impl)
        m_impl->markAsDegenerate();
}

QStringList UIElement::actionNames() const
{
    return m_impl ? QStringList(m_impl->actionNames()) : QStringList();
}

QStringList UIElement::actionDescriptions() const
{
    return m_impl ? QStringList(m_impl->actionDescriptions()) : QStringList();
}

QString UIElement::attributeDisplayName(const QString &name)
{
    return UIElement_p::attributeDisplayName(name);
}

bool UIElement::attributeHasBooleanValue(const QString &name)
{
    return UIElement_p::attributeHasBooleanValue(name);
}

void UIElement::setPlatformSpecificEntity(UIElement_p *impl)
{
    if (impl == m_impl)
        return;
    // Adopt first: the new level may belong to the old one's chain.
    UIElement_p *old = m_impl;
    m_impl = impl;
    if (m_impl)
        m_impl->setParent(this);
    delete old;
}

QVariant UIElement::readInternalProperty(const char *name) const
{
    if (!m_impl || m_impl->metaObject()->indexOfProperty(name) < 0)
        return QVariant();
    return m_impl->property(name);
}
