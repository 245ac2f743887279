#pragma once

#include "nwserializablestructure.h"

#include "uielement.h"

// Serializable list of recorded UI elements; a value that is not a UIElement
// is stored as null.
class UIElementList : public NWSerializableSequence<QList<UIElement *>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<UIElement *>>::NWSerializableSequence;
    UIElementList() = default;
    virtual ~UIElementList();

    Q_INVOKABLE bool isSequentialStructure() const override;
};

Q_DECLARE_METATYPE(UIElementList)
