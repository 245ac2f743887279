/*
 * Defines the string list's virtual members outside the class, deferring to
 * NWSerializableSequence.
 */
#include "nwserializablestringlist.h"

NWSerializableStringList::~NWSerializableStringList() = default;

bool NWSerializableStringList::isSequentialStructure() const
{
    return NWSerializableSequence<QList<QString>>::isSequentialStructure();
}
