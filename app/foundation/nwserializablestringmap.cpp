#include "nwserializablestringmap.h"

#include "nwmetatyperegistrar.h"

template class NWMetaTypeRegistrar<NWSerializableStringMap>;

NWSerializableStringMap::~NWSerializableStringMap() = default;

bool NWSerializableStringMap::isSequentialStructure() const
{
    return NWSerializableMap<QString>::isSequentialStructure();
}
