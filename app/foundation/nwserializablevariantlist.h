/*
 * Binds the sequence template to QVariant, so elements may differ in type, and adds the gadget
 * meta-object that moc cannot generate for a template.
 */
#pragma once

#include "nwserializablestructure.h"

// Serializable structure: a list of variants.
class NWSerializableVariantList : public NWSerializableSequence<QList<QVariant>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<QVariant>>::NWSerializableSequence;
    NWSerializableVariantList() = default;
    virtual ~NWSerializableVariantList();

    Q_INVOKABLE bool isSequentialStructure() const override;
};

Q_DECLARE_METATYPE(NWSerializableVariantList)
