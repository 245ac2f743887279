/*
 * Defines the variant list's virtual members outside the class, deferring to
 * NWSerializableSequence.
 */
#include "nwserializablevariantlist.h"

NWSerializableVariantList::~NWSerializableVariantList() = default;

bool NWSerializableVariantList::isSequentialStructure() const
{
    return NWSerializableSequence<QList<QVariant>>::isSequentialStructure();
}
