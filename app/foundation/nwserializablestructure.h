#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <type_traits>

// A container-valued model property that reflection walks element by element:
// keys and values as variants, whatever the element type.
class NWSerializableStructureBase
{
    Q_GADGET
public:
    virtual QList<QVariant> keysAsVariants() const = 0;
    virtual QVariant valueForKey(const QVariant &key) const = 0;
    virtual void setValueForKey(const QVariant &key, const QVariant &value) = 0;
    virtual int valueTypeId() const = 0;
    virtual int keyTypeId() const = 0;
    virtual bool isSequentialStructure() const = 0;

    // Largest accepted list size: an index read from data beyond it (or a
    // negative one) is refused, so hostile input cannot grow a list without
    // bound or reach outside it.
    static constexpr int maximumListSize = 1000000;
    static bool isListIndexInRange(int index) { return index >= 0 && index < maximumListSize; }
    // In range, or told on standard error.
    static bool isUsableListIndex(int index);

protected:
    NWSerializableStructureBase() = default;
    NWSerializableStructureBase(const NWSerializableStructureBase &) = default;
    NWSerializableStructureBase &operator=(const NWSerializableStructureBase &) = default;
    ~NWSerializableStructureBase() = default;
};

// The structure held by a variant of a registered structure type, or null.
const NWSerializableStructureBase *serializableStructureInVariant(const QVariant &value);
NWSerializableStructureBase *serializableStructureInVariant(QVariant &value);
// A variant of the structure type `typeId` holding an empty structure; invalid
// when `typeId` is not a registered structure.
QVariant emptySerializableStructureOfType(int typeId);
// Records how to reach the structure base of a value of a structure type.
void registerSerializableStructureType(int typeId, NWSerializableStructureBase *(*access)(void *));

namespace NWStructureElement {

template <typename V>
struct Traits;

template <>
struct Traits<QVariant>
{
    static QVariant empty() { return QVariant(); }
    static QVariant toVariant(const QVariant &value) { return value; }
    static QVariant fromVariant(const QVariant &value)
    {
        return value.userType() == QMetaType::QVariant ? value.value<QVariant>() : value;
    }
};

template <>
struct Traits<QString>
{
    static QString empty() { return QString(); }
    static QVariant toVariant(const QString &value) { return QVariant(value); }
    static QString fromVariant(const QVariant &value)
    {
        if (value.userType() == QMetaType::QString)
            return value.toString();
        QVariant converted = value;
        return converted.convert(QMetaType::QString) ? converted.toString() : QString();
    }
};

template <typename T>
struct Traits<T *>
{
    static T *empty() { return nullptr; }
    static QVariant toVariant(T *value) { return QVariant::fromValue(value); }
    // Casts by class: an object of another class gives null.
    static T *fromVariant(const QVariant &value) { return value.value<T *>(); }
};

QString keyToString(const QVariant &key);
int keyToInt(const QVariant &key);

} // namespace NWStructureElement

template <typename Key, typename Value>
class NWSerializableStructureTemplateBase : public NWSerializableStructureBase
{
public:
    virtual QList<Key> keys() const = 0;
    virtual Value &valueReferenceForKey(const Key &key) = 0;
    virtual Value valueForTypedKey(const Key &key) const = 0;
    virtual Value emptyValue() const { return NWStructureElement::Traits<Value>::empty(); }

    QList<QVariant> keysAsVariants() const override
    {
        QList<QVariant> result;
        const QList<Key> typedKeys = keys();
        result.reserve(typedKeys.size());
        for (const Key &key : typedKeys)
            result.append(QVariant(key));
        return result;
    }
    QVariant valueForKey(const QVariant &key) const override
    {
        return NWStructureElement::Traits<Value>::toVariant(valueForTypedKey(convertKey(key)));
    }
    void setValueForKey(const QVariant &key, const QVariant &value) override
    {
        const Value converted = NWStructureElement::Traits<Value>::fromVariant(value);
        valueReferenceForKey(convertKey(key)) = converted;
    }
    int valueTypeId() const override { return qMetaTypeId<Value>(); }
    int keyTypeId() const override { return qMetaTypeId<Key>(); }

protected:
    static Key convertKey(const QVariant &key);
};

template <typename Key, typename Value>
Key NWSerializableStructureTemplateBase<Key, Value>::convertKey(const QVariant &key)
{
    if constexpr (std::is_same<Key, QString>::value)
        return NWStructureElement::keyToString(key);
    else
        return NWStructureElement::keyToInt(key);
}

// Leaf structures derive from one of the two templates below and add only
// the gadget meta-object, declared beside their element class, e.g.:
//
//     class NWActionList : public NWSerializableSequence<QList<NWAction *>>
//     {
//         Q_GADGET
//         Q_CLASSINFO("__NWSerializableStructure", "")
//     public:
//         using NWSerializableSequence::NWSerializableSequence;
//         NWActionList() = default;
//         virtual ~NWActionList();
//         Q_INVOKABLE bool isSequentialStructure() const override;
//     };
//     Q_DECLARE_METATYPE(NWActionList)
//
// with `template class NWMetaTypeRegistrar<NWActionList>;` in the source file
// that defines the destructor, so that the type is registered before main.

// Lists and vectors: int keys, the element index from 0.
template <typename Container>
class NWSerializableSequence
    : public NWSerializableStructureTemplateBase<int, typename Container::value_type>
    , public Container
{
public:
    using Value = typename Container::value_type;

    NWSerializableSequence() = default;
    NWSerializableSequence(const Container &other) : Container(other) {}
    NWSerializableSequence(std::initializer_list<Value> values) : Container(values) {}

    bool isSequentialStructure() const override { return true; }

    QList<int> keys() const override
    {
        QList<int> result;
        result.reserve(Container::size());
        for (int i = 0; i < Container::size(); ++i)
            result.append(i);
        return result;
    }
    Value &valueReferenceForKey(const int &index) override
    {
        if (!NWSerializableStructureBase::isUsableListIndex(index)) {
            static thread_local Value discarded;
            discarded = this->emptyValue();
            return discarded;
        }
        // Appended one by one, the container grows by a share of its size
        // whenever it is full: items read in their names' order ("1", "10",
        // "100", "2") mostly come past the end.
        while (index >= Container::size())
            Container::append(this->emptyValue());
        return (*this)[index];
    }
    Value valueForTypedKey(const int &index) const override
    {
        if (index < 0 || index >= Container::size())
            return this->emptyValue();
        return Container::at(index);
    }
};

// Maps: QString keys in QMap order.
template <typename V>
class NWSerializableMap
    : public NWSerializableStructureTemplateBase<QString, V>
    , public QMap<QString, V>
{
public:
    using Value = V;
    using Container = QMap<QString, V>;

    NWSerializableMap() = default;
    NWSerializableMap(const Container &other) : Container(other) {}
    NWSerializableMap(std::initializer_list<std::pair<QString, V>> values) : Container(values) {}

    bool isSequentialStructure() const override { return false; }

    QList<QString> keys() const override { return Container::keys(); }
    Value &valueReferenceForKey(const QString &key) override
    {
        auto it = Container::find(key);
        if (it == Container::end())
            it = Container::insert(key, this->emptyValue());
        return it.value();
    }
    Value valueForTypedKey(const QString &key) const override
    {
        auto it = Container::constFind(key);
        return it == Container::constEnd() ? this->emptyValue() : it.value();
    }
};
