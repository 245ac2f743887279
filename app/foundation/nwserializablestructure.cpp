/*
 * Keeps a process-wide table from meta-type id to a function that reaches the structure inside a
 * variant, and converts variant keys to the string or int a structure uses. Registration fills the
 * table, and the lookups return null for a type that is not in it.
 */
#include "nwserializablestructure.h"

#include <QDebug>
#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace {

using StructureAccess = NWSerializableStructureBase *(*)(void *);

struct StructureTypes
{
    std::shared_mutex lock; // seen by ThreadSanitizer, unlike Qt's locks
    QHash<int, StructureAccess> access;
};

// Built on first use, because registrars in other source files call in during static
// initialisation, whose order across files is not fixed.
StructureTypes &structureTypes()
{
    static StructureTypes types;
    return types;
}

StructureAccess accessForType(int typeId)
{
    StructureTypes &types = structureTypes();
    std::shared_lock<std::shared_mutex> lock(types.lock);
    // An unknown type gives a null function pointer, which callers test before the call.
    return types.access.value(typeId);
}

} // namespace

void registerSerializableStructureType(int typeId, StructureAccess access)
{
    StructureTypes &types = structureTypes();
    std::unique_lock<std::shared_mutex> lock(types.lock);
    types.access.insert(typeId, access);
}

const NWSerializableStructureBase *serializableStructureInVariant(const QVariant &value)
{
    StructureAccess access = accessForType(value.userType());
    return access ? access(const_cast<void *>(value.constData())) : nullptr;
}

NWSerializableStructureBase *serializableStructureInVariant(QVariant &value)
{
    StructureAccess access = accessForType(value.userType());
    // data() detaches the variant first, so changes made through the result do not reach other
    // copies of the value.
    return access ? access(value.data()) : nullptr;
}

QVariant emptySerializableStructureOfType(int typeId)
{
    if (!accessForType(typeId))
        return QVariant();
    return QVariant(typeId, nullptr);
}

bool NWSerializableStructureBase::isUsableListIndex(int index)
{
    if (isListIndexInRange(index))
        return true;
    qWarning() << "Warning: refused list index out of range:" << index;
    return false;
}

QString NWStructureElement::keyToString(const QVariant &key)
{
    if (key.userType() == QMetaType::QString)
        return key.toString();
    // convert() changes the variant in place, so it works on a copy.
    QVariant converted = key;
    return converted.convert(QMetaType::QString) ? converted.toString() : QString();
}

int NWStructureElement::keyToInt(const QVariant &key)
{
    if (key.userType() == QMetaType::Int)
        return key.toInt();
    // A key that is not a number, or does not fit an int, is index 0; one that
    // does but lies outside the list is refused where it is used.
    bool ok = false;
    const qlonglong index = key.toLongLong(&ok);
    if (!ok)
        return 0;
    // For example 3000000000 becomes -1, which isListIndexInRange() refuses, instead of wrapping
    // to some other index.
    if (index < INT_MIN || index > INT_MAX)
        return -1;
    return int(index);
}
