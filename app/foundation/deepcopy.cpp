/*
 * Copies and compares trees of objects through Qt's property system, so no class needs copying
 * code of its own. A copy walks the properties of one object; a value that is itself an object or
 * structure is rebuilt by deepCopyStructureOrObject, which recurses until plain values remain, and
 * comparison descends in the same way. Objects are flagged as being deserialized while they are
 * filled, and the outer entry points clear the flag over the finished hierarchy. Code that calls
 * deepCopyObjectInternal directly does without that last step.
 */
#include "deepcopy.h"

#include "nwembeddedimage.h"
#include "nwentity.h"
#include "nwserializablestructure.h"
#include "reflectionhelpers.h"

#include <QDebug>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMetaType>

namespace {

// Separates values that need a recursive copy or comparison from plain ones such as int or
// QString, which have no meta-object and are handled as whole variants.
bool hasMetaObject(int typeId)
{
    return QMetaType::metaObjectForType(typeId) != nullptr;
}

void setBeingDeserialized(QObject *object, bool value)
{
    setObjectBeingDeserializedIfEntity(object, value);
}

// An embedded image passes as it is held, still undecoded if it was.
bool copyEmbeddedImage(const QObject *source, QObject *destination, const QMetaProperty &sourceProperty)
{
    // False when either side is no NWEntity, when no image is held or when the setter refuses it;
    // deepCopyProperty then copies the pixmap through the ordinary property read and write.
    const NWEntity *from = qobject_cast<const NWEntity *>(source);
    NWEntity *to = qobject_cast<NWEntity *>(destination);
    const NWEmbeddedImage *image = from ? from->embeddedImageOfProperty(sourceProperty.name()) : nullptr;
    return image && to && to->setEmbeddedImageOfProperty(sourceProperty.name(), *image);
}

} // namespace

void deepCopyObject(const QObject *source, QObject *destination, bool exactTypes)
{
    deepCopyObjectSkippingProperties(source, destination, {}, exactTypes);
}

void deepCopyObjectSkippingProperties(const QObject *source, QObject *destination,
                                      const QSet<QByteArray> &skip, bool exactTypes)
{
    if (!source) {
        qWarning() << "Error: tried to deep copy null pointer";
        return;
    }
    if (!destination) {
        qWarning() << "Error: tried to deep copy onto null pointer";
        return;
    }
    // The skip list reaches the outermost object alone: children are copied with an empty list, so
    // a property of the same name inside a child is still copied.
    deepCopyObjectInternal(source, destination, exactTypes, skip);
    // Runs even when deepCopyObjectInternal returned early, before the reset at its own end.
    recursivelyMarkObjectHierarchyAsNotBeingDeserialized(destination);
}

void deepCopyObjectInternal(const QObject *source, QObject *destination, bool exactTypes,
                            const QSet<QByteArray> &skip)
{
    if (!source || !destination)
        return;
    // Set before the first property is written, so that setters called during the copy already
    // find the object flagged.
    setBeingDeserialized(destination, true);
    const QMetaObject *sourceClass = source->metaObject();
    const QMetaObject *destinationClass = destination->metaObject();
    if (sourceClass != destinationClass && exactTypes) {
        qWarning() << "Error: tried to do a deep copy on two objects that are not of the same type!";
        return;
    }
    // propertyOffset() counts the inherited properties. A class that inherits 1 and declares 3 has
    // offset 1 and count 4, so indexes 1 to 3 are copied; one that declares none has offset equal
    // to count and stops here.
    if (sourceClass->propertyOffset() >= sourceClass->propertyCount()) {
        qWarning() << "Warning: trying to copy object with no properties!";
        return;
    }
    // objectName belongs to QObject, below the offset of a derived class, so the loop would miss
    // it.
    destination->setObjectName(source->objectName());
    for (int i = sourceClass->propertyOffset(); i < sourceClass->propertyCount(); ++i) {
        const QMetaProperty sourceProperty = sourceClass->property(i);
        if (skip.contains(sourceProperty.name()))
            continue;
        // Looked up by name because the two classes may differ and number their properties
        // differently. A property that the destination lacks is reported and left out, and the
        // copy goes on.
        const int destinationIndex = destinationClass->indexOfProperty(sourceProperty.name());
        if (destinationIndex < 0) {
            qWarning().noquote().nospace() << "Warning: cannot copy property '" << sourceProperty.name()
                                           << "' of class '" << sourceClass->className() << "' on to class '"
                                           << destinationClass->className() << "'";
            continue;
        }
        deepCopyProperty(source, destination, sourceProperty, destinationClass->property(destinationIndex),
                         exactTypes);
    }
    setBeingDeserialized(destination, false);
}

void deepCopyProperty(const QObject *source, QObject *destination, const QMetaProperty &sourceProperty,
                      const QMetaProperty &destinationProperty, bool exactTypes)
{
    const int type = sourceProperty.userType();
    if (type == QMetaType::QPixmap && copyEmbeddedImage(source, destination, sourceProperty))
        return;
    const QVariant value = sourceProperty.read(source);
    if (hasMetaObject(type))
        destinationProperty.write(destination, deepCopyStructureOrObject(destination, type, value, exactTypes));
    else
        destinationProperty.write(destination, value);
}

QVariant deepCopyStructureOrObject(QObject *parent, int typeId, const QVariant &value, bool exactTypes)
{
    // Creating the object doubles as the type test: null means the type is not an object type, and
    // structures are tried next.
    if (QObject *object = createObjectOfTypeIfTypeIsQObjectDerived(typeId, !exactTypes))
        return deepCopyChildObject(parent, typeId, value, object, exactTypes);
    if (isMetaTypeSerializableStructure(typeId)) {
        QVariant copy = emptySerializableStructureOfType(typeId);
        NWSerializableStructureBase *destination = serializableStructureInVariant(copy);
        const NWSerializableStructureBase *source = serializableStructureInVariant(value);
        // The copy is filled through the pointer taken from it. When the source variant yields no
        // structure, the result is an empty structure of the right type.
        if (destination) {
            if (source)
                deepCopyStructure(source, destination, exactTypes, parent);
            return copy;
        }
    }
    qWarning() << "Error during deep copy: cannot determine type of object:" << QMetaType::typeName(typeId);
    return QVariant();
}

QVariant deepCopyChildObject(QObject *parent, int typeId, const QVariant &value, QObject *newObject,
                             bool exactTypes)
{
    Q_UNUSED(typeId)
    const QObject *sourceChild = objectInVariant(value);
    // Taken from the new object, as its class can differ from the declared one when exactTypes is
    // false.
    const int newType = metaTypeIdOfQObjectDerivedClass(newObject);
    // The object was created before the source was known to be null, so it is deleted here. The
    // result is a null pointer that still carries its type, not an invalid variant.
    if (!sourceChild) {
        delete newObject;
        QObject *null = nullptr;
        return QVariant(newType, &null);
    }
    newObject->setParent(parent);
    // No record is kept of objects already copied: a child held by two properties becomes two
    // separate copies.
    deepCopyObjectInternal(sourceChild, newObject, exactTypes, {});
    return QVariant(newType, &newObject);
}

void deepCopyStructure(const NWSerializableStructureBase *source, NWSerializableStructureBase *destination,
                       bool exactTypes, QObject *parent)
{
    if (!source || !destination)
        return;
    // Keys that only the destination holds stay as they are.
    const QList<QVariant> keys = source->keysAsVariants();
    for (const QVariant &key : keys) {
        const QVariant value = source->valueForKey(key);
        // The type is determined for each value, since entries of one structure may differ in
        // type. A structure is no QObject and cannot be a parent, so objects inside it, however
        // deeply nested, get the object that holds the outermost structure.
        const int type = determineVariantType(value);
        if (hasMetaObject(type))
            destination->setValueForKey(key, deepCopyStructureOrObject(parent, type, value, exactTypes));
        else
            destination->setValueForKey(key, value);
    }
}

QObject *duplicateObject(const QObject *source, bool exactTypes)
{
    const int type = metaTypeIdOfObjectPointer(source);
    if (!type)
        return nullptr;
    QObject *copy = createObjectOfTypeIfTypeIsQObjectDerived(type, !exactTypes);
    if (!copy)
        return nullptr;
    // Not exactTypes: the copy may have been created as another class than the source, which an
    // exact copy would reject.
    deepCopyObject(source, copy, false);
    return copy;
}

bool objectsAreEqual(const QObject *a, const QObject *b)
{
    return objectsAreEqual(a, b, {});
}

bool objectsAreEqual(const QObject *a, const QObject *b, const NWEqualityIgnoreMap &ignore)
{
    // Two nulls are equal; a null and an object are not.
    if (!a || !b)
        return !a && !b;
    const QMetaObject *metaObject = a->metaObject();
    // The classes must be identical: an object never equals one of a derived class. Inherited
    // properties and the object name are not compared.
    if (metaObject != b->metaObject())
        return false;
    // Looked up again for each object reached, so an entry for a child's class takes effect at any
    // depth.
    const QList<QByteArray> ignored = ignore.value(metaObject);
    for (int i = metaObject->propertyOffset(); i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        if (ignored.contains(property.name()))
            continue;
        if (!propertiesAreEqual(a, b, property, ignore))
            return false;
    }
    return true;
}

bool propertiesAreEqual(const QObject *a, const QObject *b, const QMetaProperty &property,
                        const NWEqualityIgnoreMap &ignore)
{
    const QVariant valueA = property.read(a);
    const QVariant valueB = property.read(b);
    if (hasMetaObject(property.userType()))
        return objectsOrStructuresAreEqual(valueA, valueB, ignore);
    return valueA == valueB;
}

bool objectsOrStructuresAreEqual(const QVariant &a, const QVariant &b, const NWEqualityIgnoreMap &ignore)
{
    // Goes by what the variants hold, not by the declared property type, so two values of one
    // property can already differ here.
    const int type = determineVariantType(a);
    if (type != determineVariantType(b))
        return false;
    if (isQObjectType(type))
        return objectsAreEqual(objectInVariant(a), objectInVariant(b), ignore);
    if (isMetaTypeSerializableStructure(type)) {
        const NWSerializableStructureBase *structureA = serializableStructureInVariant(a);
        const NWSerializableStructureBase *structureB = serializableStructureInVariant(b);
        if (structureA && structureB)
            return serializableStructuresAreEqual(structureA, structureB, ignore);
    }
    qWarning() << "Warning: cannot determine type of object in objectsOrStructuresAreEqual";
    return false;
}

bool serializableStructuresAreEqual(const NWSerializableStructureBase *a, const NWSerializableStructureBase *b,
                                    const NWEqualityIgnoreMap &ignore)
{
    const QList<QVariant> keys = a->keysAsVariants();
    // List comparison includes order: keys 1, 2 against 2, 1 count as different. Once it passes,
    // each key exists on both sides and the loop needs to walk one list.
    if (keys != b->keysAsVariants())
        return false;
    for (const QVariant &key : keys) {
        const QVariant valueA = a->valueForKey(key);
        const QVariant valueB = b->valueForKey(key);
        const int type = determineVariantType(valueA);
        if (type != determineVariantType(valueB))
            return false;
        const bool equal = hasMetaObject(type) ? objectsOrStructuresAreEqual(valueA, valueB, ignore)
                                               : valueA == valueB;
        if (!equal)
            return false;
    }
    return true;
}
