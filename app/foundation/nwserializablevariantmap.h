/*
 * Binds the map template to QVariant, so values may differ in type, and adds the gadget
 * meta-object moc cannot generate for templates.
 */
#pragma once

#include "nwserializablestructure.h"

// Serializable structure: a map of names to variants.
class NWSerializableVariantMap : public NWSerializableMap<QVariant>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableMap<QVariant>::NWSerializableMap;
    NWSerializableVariantMap() = default;
    virtual ~NWSerializableVariantMap();

    Q_INVOKABLE bool isSequentialStructure() const override;
};

Q_DECLARE_METATYPE(NWSerializableVariantMap)
