#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QVariant>

class NWSerializableStructureBase;
class QMetaObject;
class QMetaProperty;
class QObject;

// Properties skipped when comparing two objects of exactly the given class.
using NWEqualityIgnoreMap = QMap<const QMetaObject *, QList<QByteArray>>;

// Deep copy: copies the properties that the source's class declares itself,
// duplicating held child objects and structures, so that the destination
// shares no object with the source. With `exactTypes` the two classes must
// be the same and children are created as declared; otherwise properties are
// matched by name and children are created as their "NWReconstituteAs" class.
void deepCopyObject(const QObject *source, QObject *destination, bool exactTypes);
void deepCopyObjectSkippingProperties(const QObject *source, QObject *destination,
                                      const QSet<QByteArray> &skip, bool exactTypes);
void deepCopyObjectInternal(const QObject *source, QObject *destination, bool exactTypes,
                            const QSet<QByteArray> &skip);
void deepCopyProperty(const QObject *source, QObject *destination, const QMetaProperty &sourceProperty,
                      const QMetaProperty &destinationProperty, bool exactTypes);
QVariant deepCopyStructureOrObject(QObject *parent, int typeId, const QVariant &value, bool exactTypes);
QVariant deepCopyChildObject(QObject *parent, int typeId, const QVariant &value, QObject *newObject,
                             bool exactTypes);
// Makes `destination` a deep copy of `source`: it is emptied first. New
// objects become children of `parent` (the caller owns them when null).
void deepCopyStructure(const NWSerializableStructureBase *source, NWSerializableStructureBase *destination,
                       bool exactTypes, QObject *parent);
// A new parentless object of the source's class holding a deep copy, or null.
QObject *duplicateObject(const QObject *source, bool exactTypes);

// Structural equality over the properties that a class declares itself.
bool objectsAreEqual(const QObject *a, const QObject *b);
bool objectsAreEqual(const QObject *a, const QObject *b, const NWEqualityIgnoreMap &ignore);
bool propertiesAreEqual(const QObject *a, const QObject *b, const QMetaProperty &property,
                        const NWEqualityIgnoreMap &ignore);
bool objectsOrStructuresAreEqual(const QVariant &a, const QVariant &b, const NWEqualityIgnoreMap &ignore);
bool serializableStructuresAreEqual(const NWSerializableStructureBase *a, const NWSerializableStructureBase *b,
                                    const NWEqualityIgnoreMap &ignore);
