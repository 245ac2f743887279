#pragma once

#include "hashhelpers.h"
#include "nwentity.h"

#include <QMap>
#include <QSet>
#include <QVariant>

class NWSerializableStructureBase;

// An entity that records which properties, and which keys of its structure
// properties, hold unsaved changes. A subclass adds the marks.
class NWDirtyableEntity : public NWEntity
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit NWDirtyableEntity(QObject *parent = nullptr);

    // True when anything reachable through the object's own properties,
    // directly or inside structures, is marked dirty.
    bool isDirty() const;
    bool isPropertyDirty(int propertyIndex) const;
    bool anyStructureKeysMarkedDirty() const;
    void markClean();
    void recursivelyMarkClean();
    void printDebugInfo() const;

    static bool doesVariantContainDirtyElements(const QVariant &value);
    static bool doesSerializableStructureContainDirtyElements(const NWSerializableStructureBase *structure);
    static bool isDerivedFromDirtyableEntity(const QMetaObject *metaObject);
    static bool isMetaTypeDerivedFromDirtyableEntity(int typeId);

signals:
    void propertyBecameDirty(int propertyIndex);

protected:
    // Meta-object indexes of properties marked dirty.
    QSet<int> dirtyPropertyIndexes;
    // Per structure property: the keys whose values are marked dirty.
    QMap<int, QSet<QVariant>> dirtyStructureKeys;
};
