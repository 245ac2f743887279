#pragma once

#include "nwmetatyperegistrar.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QVariant>

class NWEntity;
class QMetaObject;
class QMetaProperty;
class QObject;

// Class information

// The comma-separated list of the class-information entry `name` that the
// class itself declares (never a superclass's); empty when it has none.
QList<QByteArray> valueOfCommaSeparatedItemizedClassInfo(const QMetaObject *metaObject, const char *name);
bool propertyIsNotIncludedInSerializationPath(const QMetaProperty &property, const QSet<QByteArray> &names);
// The class named by the class's own "NWReconstituteAs" entry, or null.
const QMetaObject *alternateTypeForReconstitution(const QMetaObject *metaObject);

// Type tests

bool typeIsObjectOrStructure(int typeId);
bool isSerializableStructure(const QMetaObject *metaObject);
bool isMetaTypeSerializableStructure(int typeId);
bool isQObjectType(int typeId);

// Object types and values

int metaTypeIdOfQObjectDerivedClass(QObject *object);
int metaTypeIdOfObjectPointer(const QObject *object);
QVariant variantFromQObjectDerivedClass(QObject *object);
// The type by which reflection treats a value: the actual class of a held
// object, else the value's own type.
int determineVariantType(const QVariant &value);
// The object held by a value of an object pointer type (or convertible to
// one, like a shared pointer), else null.
QObject *objectInVariant(const QVariant &value);

// Whether reflection may create objects of the class: model entities and
// the classes registered as model object types. Class names read from data
// never create anything else.
bool isModelObjectClass(const QMetaObject *metaObject);
// A new object, without parent, of the class of `typeId` (or the class its
// "NWReconstituteAs" names when `reconstitute`); null when the type is not
// a model class or has no invokable constructor without arguments.
QObject *createObjectOfTypeIfTypeIsQObjectDerived(int typeId, bool reconstitute);

// Being-written and being-read marks of entities

void setObjectBeingSerializedIfEntity(QObject *object, bool value);
void setObjectBeingDeserializedIfEntity(QObject *object, bool value);
void recursivelyMarkObjectHierarchyAsNotBeingSerialized(QObject *object);
void recursivelyMarkObjectHierarchyAsNotBeingDeserialized(QObject *object);
