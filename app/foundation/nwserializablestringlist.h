/*
 * Binds the sequence template to strings, with int keys from 0, and adds the gadget meta-object
 * that moc cannot generate for a template.
 */
#pragma once

#include "nwserializablestructure.h"

// Serializable structure: a list of strings.
class NWSerializableStringList : public NWSerializableSequence<QList<QString>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<QString>>::NWSerializableSequence;
    NWSerializableStringList() = default;
    virtual ~NWSerializableStringList();

    Q_INVOKABLE bool isSequentialStructure() const override;
};

Q_DECLARE_METATYPE(NWSerializableStringList)
