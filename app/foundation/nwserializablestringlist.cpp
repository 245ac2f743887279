#include "nwserializablestringlist.h"

#include "nwmetatyperegistrar.h"

template class NWMetaTypeRegistrar<NWSerializableStringList>;

NWSerializableStringList::~NWSerializableStringList() = default;

bool NWSerializableStringList::isSequentialStructure() const
{
    return NWSerializableSequence<QList<QString>>::isSequentialStructure();
}
