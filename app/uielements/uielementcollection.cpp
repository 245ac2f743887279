#include "uielementcollection.h"

#include "nwmetatyperegistrar.h"
#include "uielement.h"

template class NWMetaTypeObjectRegistrar<UIElementCollection>;

UIElementCollection::UIElementCollection(QObject *parent)
    : UIElementIdentifier(parent)
{
}

QString UIElementCollection::shortDescription(bool withRoleDescription, bool withApplication,
                                              bool withTargetType) const
{
    if (m_elements.isEmpty())
        return tr("< No UI element >");
    if (m_elements.size() > 1)
        return tr("< Multiple UI elements >");
    const UIElement *element = m_elements.first();
    return element ? element->shortDescription(withRoleDescription, withApplication, withTargetType)
                   : tr("< Invalid UI element >");
}

void UIElementCollection::setElements(const UIElementList &list)
{
    for (UIElement *element : list) {
        if (element)
            element->setParent(this);
    }
    m_elements = list;
    emit elementsChanged();
}
