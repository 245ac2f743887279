/*
 * Binds the map template to string values under string keys, and adds the gadget meta-object that
 * moc cannot generate for a template.
 */
#pragma once

#include "nwserializablestructure.h"

// Serializable structure: a map of names to strings.
class NWSerializableStringMap : public NWSerializableMap<QString>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableMap<QString>::NWSerializableMap;
    NWSerializableStringMap() = default;
    virtual ~NWSerializableStringMap();

    Q_INVOKABLE bool isSequentialStructure() const override;
};

Q_DECLARE_METATYPE(NWSerializableStringMap)
