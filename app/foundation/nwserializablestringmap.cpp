/*
 * Defines the string map's virtual members, deferring to NWSerializableMap.
 */
#include "nwserializablestringmap.h"

NWSerializableStringMap::~NWSerializableStringMap() = default;

bool NWSerializableStringMap::isSequentialStructure() const
{
    return NWSerializableMap<QString>::isSequentialStructure();
}
