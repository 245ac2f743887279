/*
 * Registers the foundation's types through explicit template instantiations and gives the base
 * entity its neutral defaults. The change hooks do nothing and the image hooks answer that no
 * image is kept, so a subclass overrides only what it needs.
 */
#include "nwentity.h"

#include "nwentityidentifier.h"
#include "nwmetatyperegistrar.h"
#include "nwserializablestringlist.h"
#include "nwserializablestringmap.h"
#include "nwserializablevariantlist.h"
#include "nwserializablevariantmap.h"

#include <QMetaType>

// The foundation's types, registered before main in every program that has
// model objects (files name them, so they must be known even where no code
// of the program uses them).
template class NWMetaTypeRegistrar<NWSerializableVariantMap>;
template class NWMetaTypeRegistrar<NWSerializableVariantList>;
template class NWMetaTypeRegistrar<NWSerializableStringList>;
template class NWMetaTypeRegistrar<NWSerializableStringMap>;
template class NWMetaTypeAndStreamOperatorsRegistrar<QMargins>;
template class NWMetaTypeObjectRegistrar<NWEntity>;
template class NWMetaTypeRegistrar<NWEntityIdentifier>;

NWEntity::NWEntity(QObject *parent)
    : QObject(parent)
{
}

bool NWEntity::isDerivedFromEntity(const QMetaObject *metaObject)
{
    // Comparing addresses works because a class has one static meta-object. NWEntity itself counts
    // as derived, and a null start gives false.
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

const NWEmbeddedImage *NWEntity::embeddedImageOfProperty(const QByteArray &) const
{
    return nullptr;
}

bool NWEntity::setEmbeddedImageOfProperty(const QByteArray &, const NWEmbeddedImage &)
{
    return false;
}

// Friendship lets this set a flag that the class otherwise only exposes for reading. The flag is
// not a counter: with nested calls, the first one to pass false clears it. `entity` must not be
// null.
void _setEntityBeingSerialized(NWEntity *entity, bool value)
{
    entity->m_beingSerialized = value;
}

void _setEntityBeingDeserialized(NWEntity *entity, bool value)
{
    entity->m_beingDeserialized = value;
}
