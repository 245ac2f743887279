#include "nwentity.h"

#include "nwmetatyperegistrar.h"

#include <QMetaType>

template class NWMetaTypeObjectRegistrar<NWEntity>;
template class NWMetaTypeAndStreamOperatorsRegistrar<QMargins>;

NWEntity::NWEntity(QObject *parent)
    : QObject(parent)
{
}

bool NWEntity::isDerivedFromEntity(const QMetaObject *metaObject)
{
    for (const QMetaObject *mo = metaObject; mo; mo = mo->superClass()) {
        if (mo == &NWEntity::staticMetaObject)
            return true;
    }
    return false;
}

bool NWEntity::isMetaTypeDerivedFromEntity(int typeId)
{
    return isDerivedFromEntity(QMetaType::metaObjectForType(typeId));
}

void NWEntity::entityPropertyAboutToChange(int)
{
}

void NWEntity::entityPropertyChanged(int)
{
}

void _setEntityBeingSerialized(NWEntity *entity, bool value)
{
    entity->m_beingSerialized = value;
}

void _setEntityBeingDeserialized(NWEntity *entity, bool value)
{
    entity->m_beingDeserialized = value;
}
