#pragma once

#include "nwserializablestructure.h"

#include <QMargins>
#include <QMetaType>

#include <type_traits>

// Platform value types that model properties hold; registered with their
// data-stream operators before main.
Q_DECLARE_METATYPE(QMargins)

void registerModelObjectClass(const QMetaObject *metaObject);

// Static registrars: an explicit instantiation of one of these templates in a
// source file registers its type during static initialisation, before main.

// A value type under its declared name (structures with their gadget
// meta-object).
template <typename T>
class NWMetaTypeRegistrar
{
public:
    NWMetaTypeRegistrar()
    {
        const int typeId = qRegisterMetaType<T>();
        if constexpr (std::is_base_of<NWSerializableStructureBase, T>::value) {
            registerSerializableStructureType(typeId, [](void *data) -> NWSerializableStructureBase * {
                return static_cast<T *>(data);
            });
        }
    }
    static NWMetaTypeRegistrar _registrar;
};
template <typename T>
NWMetaTypeRegistrar<T> NWMetaTypeRegistrar<T>::_registrar;

// The pointer type "<Class>*" with the class's meta-object; the class becomes
// one that reflection may create from a type named in data.
template <typename T>
class NWMetaTypeObjectRegistrar
{
public:
    NWMetaTypeObjectRegistrar()
    {
        qRegisterMetaType<T *>();
        registerModelObjectClass(&T::staticMetaObject);
    }
    static NWMetaTypeObjectRegistrar _registrar;
};
template <typename T>
NWMetaTypeObjectRegistrar<T> NWMetaTypeObjectRegistrar<T>::_registrar;

// A value type together with its data-stream operators.
template <typename T>
class NWMetaTypeAndStreamOperatorsRegistrar
{
public:
    NWMetaTypeAndStreamOperatorsRegistrar()
    {
        qRegisterMetaType<T>();
        qRegisterMetaTypeStreamOperators<T>();
    }
    static NWMetaTypeAndStreamOperatorsRegistrar _registrar;
};
template <typename T>
NWMetaTypeAndStreamOperatorsRegistrar<T> NWMetaTypeAndStreamOperatorsRegistrar<T>::_registrar;
