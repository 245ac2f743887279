#include "nwserializablevariantlist.h"

#include "nwmetatyperegistrar.h"

template class NWMetaTypeRegistrar<NWSerializableVariantList>;

NWSerializableVariantList::~NWSerializableVariantList() = default;

bool NWSerializableVariantList::isSequentialStructure() const
{
    return NWSerializableSequence<QList<QVariant>>::isSequentialStructure();
}
