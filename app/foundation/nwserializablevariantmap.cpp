/*
 * Defines the variant map's virtual members outside the class, deferring to NWSerializableMap.
 */
#include "nwserializablevariantmap.h"

NWSerializableVariantMap::~NWSerializableVariantMap() = default;

bool NWSerializableVariantMap::isSequentialStructure() const
{
    return NWSerializableMap<QVariant>::isSequentialStructure();
}
