#include "uielement.h"

#include "nwmetatyperegistrar.h"
#include "uielement_p.h"

template class NWMetaTypeObjectRegistrar<UIElement>;

UIElement::UIElement(QObject *parent)
    : UIElementIdentifier(parent)
    , m_impl(new UIElement_p(this))
{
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

QString UIElement::shortDescription(bool withRoleDescription, bool withApplication, bool withTargetType) const
{
    if (!m_impl)
        return QStringLiteral("<uninitialized>");
    return m_impl->shortDescription(withRoleDescription, withApplication, withTargetType);
}

void UIElement::setMatchingMethod(int value)
{
    if (m_impl)
        m_impl->setMatchingMethod(value);
}
