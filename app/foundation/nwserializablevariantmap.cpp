#include "nwserializablevariantmap.h"

#include "nwmetatyperegistrar.h"

template class NWMetaTypeRegistrar<NWSerializableVariantMap>;

NWSerializableVariantMap::~NWSerializableVariantMap() = default;

bool NWSerializableVariantMap::isSequentialStructure() const
{
    return NWSerializableMap<QVariant>::isSequentialStructure();
}
