#pragma once

#include <QObject>

class NWEmbeddedImage;
class NWEntity;
void _setEntityBeingSerialized(NWEntity *entity, bool value);
void _setEntityBeingDeserialized(NWEntity *entity, bool value);

// Base of every model object. Every stored field of a model class is a Qt
// property declared by the class itself; its setter stores the value and then
// emits "<name>Changed" and "<name>ChangedToValue"(old, new), on every call.
class NWEntity : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit NWEntity(QObject *parent = nullptr);

    bool isBeingSerialized() const { return m_beingSerialized; }
    bool isBeingDeserialized() const { return m_beingDeserialized; }

    static bool isDerivedFromEntity(const QMetaObject *metaObject);
    static bool isMetaTypeDerivedFromEntity(int typeId);

    virtual void entityPropertyAboutToChange(int propertyIndex);
    virtual void entityPropertyChanged(int propertyIndex);

    // The image behind a QPixmap property, for the files to read and write
    // it undecoded; null when the class keeps that property as plain pixels.
    virtual const NWEmbeddedImage *embeddedImageOfProperty(const QByteArray &name) const;
    // Sets such a property from its image as the file held it, as its setter
    // would; false when the class keeps no image for it.
    virtual bool setEmbeddedImageOfProperty(const QByteArray &name, const NWEmbeddedImage &image);

signals:
    void propertyChanged();

private:
    friend void _setEntityBeingSerialized(NWEntity *entity, bool value);
    friend void _setEntityBeingDeserialized(NWEntity *entity, bool value);

    bool m_beingSerialized = false;
    bool m_beingDeserialized = false;
};

// The body of a model setter: stores `value`, then emits `changed` and
// `changedToValue` with the old and the new value, without comparing them.
template <typename Object, typename T>
void nwSetPropertyAndNotify(Object *object, T &member, const T &value,
                            void (Object::*changed)(),
                            void (Object::*changedToValue)(const T &, const T &))
{
    const T oldValue = member;
    member = value;
    (object->*changed)();
    (object->*changedToValue)(oldValue, member);
}
