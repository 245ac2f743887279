#include "uielement_p.h"

#include "nwentity.h"
#include "nwmetatyperegistrar.h"

template class NWMetaTypeObjectRegistrar<UIElement_p>;

UIElement_p::UIElement_p(QObject *parent)
    : QObject(parent)
{
}

void UIElement_p::setActionNames(const NWSerializableStringList &value)
{
    nwSetPropertyAndNotify(this, m_actionNames, value, &UIElement_p::actionNamesChanged,
                           &UIElement_p::actionNamesChangedToValue);
}

void UIElement_p::setActionDescriptions(const NWSerializableStringList &value)
{
    nwSetPropertyAndNotify(this, m_actionDescriptions, value, &UIElement_p::actionDescriptionsChanged,
                           &UIElement_p::actionDescriptionsChangedToValue);
}

void UIElement_p::setMatchingMethod(const int &value)
{
    m_matchingMethod = value;
    if (m_parentElement)
        m_parentElement->setMatchingMethod(value);
}

void UIElement_p::setDefiningAttributes(const QStringList &value)
{
    nwSetPropertyAndNotify(this, m_definingAttributes, value, &UIElement_p::definingAttributesChanged,
                           &UIElement_p::definingAttributesChangedToValue);
}

void UIElement_p::setTargetType(const QString &value)
{
    m_targetType = value;
    if (m_parentElement)
        m_parentElement->setTargetType(value);
}

void UIElement_p::setOptions(const NWSerializableVariantMap &value)
{
    nwSetPropertyAndNotify(this, m_options, value, &UIElement_p::optionsChanged, &UIElement_p::optionsChangedToValue);
}

void UIElement_p::setParentElement(UIElement_p *parentElement)
{
    if (parentElement == m_parentElement)
        return;
    // Adopt first: the new level may belong to the old one's chain.
    UIElement_p *old = m_parentElement;
    m_parentElement = parentElement;
    if (m_parentElement)
        m_parentElement->setParent(this);
    delete old;
}

QString UIElement_p::shortDescription(bool withRoleDescription, bool withApplication, bool withTargetType) const
{
    if (m_null)
        return tr("< Invalid UI element >");
    QString text;
    if (withTargetType && !m_targetType.isEmpty())
        text += tr("%1 containing").arg(m_targetType) + QLatin1Char(' ');
    const QString quotedTitle = QLatin1Char('"') + m_title + QLatin1Char('"');
    if (!withRoleDescription)
        text += quotedTitle;
    else if (m_title.isEmpty())
        text += m_roleDescription;
    else
        text += m_roleDescription + QLatin1String(": ") + quotedTitle;
    if (withApplication)
        text += QLatin1String(" - ") + m_applicationName;
    return text;
}
