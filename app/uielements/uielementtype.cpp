/*
 * Constructs the entity with or without initial values and sends later changes through
 * nwSetPropertyAndNotify(). The constructors fill the members directly, so initial values emit no
 * change signal.
 */
#include "uielementtype.h"

#include "nwmetatyperegistrar.h"

template class NWMetaTypeObjectRegistrar<UIElementType>;

UIElementType::UIElementType(QObject *parent)
    : NWProjectEntity(parent)
{
}

UIElementType::UIElementType(const QMap<QString, QString> &identifiers, QObject *parent)
    : NWProjectEntity(parent)
    , m_identifiers(identifiers)
{
}

// The initialisers follow the members' declaration order, description first, although the
// parameters come the other way round.
UIElementType::UIElementType(const QMap<QString, QString> &identifiers, const QString &description,
                             QObject *parent)
    : NWProjectEntity(parent)
    , m_description(description)
    , m_identifiers(identifiers)
{
}

// Passes the member with both of its signals; setIdentifiers() follows the same pattern.
void UIElementType::setDescription(const QString &value)
{
    nwSetPropertyAndNotify(this, m_description, value, &UIElementType::descriptionChanged,
                           &UIElementType::descriptionChangedToValue);
}

void UIElementType::setIdentifiers(const NWSerializableStringMap &value)
{
    nwSetPropertyAndNotify(this, m_identifiers, value, &UIElementType::identifiersChanged,
                           &UIElementType::identifiersChangedToValue);
}
