/*
 * Finds out whether an entity holds unsaved changes, from its own marks first and then by a
 * recursive search of its property values. doesVariantContainDirtyElements follows entities and
 * serializable structures found in a value and calls isDirty again on each entity, so the search
 * goes down until it meets a mark. No code here adds marks. Searching goes through properties,
 * whereas recursivelyMarkClean goes through the QObject child tree.
 */
#include "nwdirtyableentity.h"

#include "nwmetatyperegistrar.h"
#include "reflectionhelpers.h"

#include <QAtomicPointer>
#include <QDebug>
#include <QMetaProperty>

template class NWMetaTypeObjectRegistrar<NWDirtyableEntity>;

NWDirtyableEntity::NWDirtyableEntity(QObject *parent)
    : NWEntity(parent)
{
}

bool NWDirtyableEntity::isDirty() const
{
    // The object's own marks are tested first because they spare reading and searching every
    // property.
    if (!dirtyPropertyIndexes.isEmpty() || anyStructureKeysMarkedDirty())
        return true;
    const QMetaObject *mo = metaObject();
    // Starting at propertyOffset leaves out inherited properties: those searched are the ones
    // declared by the object's most derived class.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        if (doesVariantContainDirtyElements(mo->property(i).read(this)))
            return true;
    }
    return false;
}

bool NWDirtyableEntity::isPropertyDirty(int propertyIndex) const
{
    return doesVariantContainDirtyElements(metaObject()->property(propertyIndex).read(this));
}

bool NWDirtyableEntity::anyStructureKeysMarkedDirty() const
{
    // A property may map to an empty key set, which does not count as dirty, so testing whether
    // the map is empty would not be enough.
    for (const QSet<QVariant> &keys : dirtyStructureKeys) {
        if (!keys.isEmpty())
            return true;
    }
    return false;
}

// Drops this object's marks only and emits nothing. Entities held in its properties keep theirs,
// so isDirty may still return true afterwards.
void NWDirtyableEntity::markClean()
{
    dirtyPropertyIndexes.clear();
    dirtyStructureKeys.clear();
}

void NWDirtyableEntity::recursivelyMarkClean()
{
    markClean();
    // findChildren already returns children of children, so a plain markClean on each is enough
    // and no recursion is needed.
    const QList<NWDirtyableEntity *> descendants = findChildren<NWDirtyableEntity *>();
    for (NWDirtyableEntity *entity : descendants)
        entity->markClean();
}

void NWDirtyableEntity::printDebugInfo() const
{
    const QMetaObject *mo = metaObject();
    qDebug().noquote() << "Debug info for:" << this;
    qDebug().noquote() << "Is dirty:" << (isDirty() ? "true" : "false");
    qDebug().noquote() << "Dirty properties:";
    for (int index : dirtyPropertyIndexes)
        qDebug().noquote().nospace() << "  " << index << ":" << mo->property(index).name();
    qDebug().noquote() << "Dirty structure keys:";
    for (auto it = dirtyStructureKeys.constBegin(); it != dirtyStructureKeys.constEnd(); ++it) {
        for (const QVariant &key : it.value()) {
            qDebug().noquote().nospace() << "  " << it.key() << " / " << mo->property(it.key()).name()
                                         << " : " << key;
        }
    }
}

bool NWDirtyableEntity::doesVariantContainDirtyElements(const QVariant &value)
{
    const int type = value.userType();
    if (isDerivedFromDirtyableEntity(QMetaType::metaObjectForType(type))) {
        auto *entity = qobject_cast<NWDirtyableEntity *>(objectInVariant(value));
        // A null entity pointer counts as clean.
        return entity && entity->isDirty();
    }
    if (isMetaTypeSerializableStructure(type)) {
        const NWSerializableStructureBase *structure = serializableStructureInVariant(value);
        if (!structure) {
            qWarning() << "Could not instantiate serializable structure from variant value";
            return false;
        }
        return doesSerializableStructureContainDirtyElements(structure);
    }
    // Other values, such as numbers and strings, cannot carry marks. A change to one can show only
    // in the marks of the entity that owns it.
    return false;
}

bool NWDirtyableEntity::doesSerializableStructureContainDirtyElements(const NWSerializableStructureBase *structure)
{
    // Only the values are searched, not the keys, and the first dirty one ends the loop. An empty
    // structure is clean.
    const QList<QVariant> keys = structure->keysAsVariants();
    for (const QVariant &key : keys) {
        if (doesVariantContainDirtyElements(structure->valueForKey(key)))
            return true;
    }
    return false;
}

bool NWDirtyableEntity::isDerivedFromDirtyableEntity(const QMetaObject *metaObject)
{
    // Caches the result of the lookup by type name. Threads that arrive together may both look it
    // up, but they store the same pointer. A failed lookup is not cached, so the next call tries
    // again.
    static QAtomicPointer<const QMetaObject> dirtyableMetaObject;
    const QMetaObject *known = dirtyableMetaObject.loadAcquire();
    if (!known) {
        known = QMetaType::metaObjectForType(QMetaType::type("NWDirtyableEntity*"));
        if (!known) {
            qWarning() << "Couldn't get QMetaObject of NWDirtyableEntity? Is it registered using qRegisterMetaType?";
            return false;
        }
        dirtyableMetaObject.storeRelease(known);
    }
    // A type without a meta-object passes null, which skips the loop and gives false.
    // NWDirtyableEntity itself counts as derived.
    for (const QMetaObject *mo = metaObject; mo; mo = mo->superClass()) {
        if (mo == known)
            return true;
    }
    return false;
}

bool NWDirtyableEntity::isMetaTypeDerivedFromDirtyableEntity(int typeId)
{
    return isDerivedFromDirtyableEntity(QMetaType::metaObjectForType(typeId));
}
