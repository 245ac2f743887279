#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class AbstractSettingsSerializer;
class NWSerializableStructureBase;
class QMetaObject;
class QObject;

// Writes and reads object trees through a path-and-value store. Only the
// properties that an object's own class declares take part, in declaration
// order; class-information entries of the class steer what is written:
// "NWDisableWriteToDisk", "NWOpaqueProperties", "NWSimpleMapProperties",
// "NWDontIncludeIfEmpty", "NWDontIncludeInSerializationPath" (and USER
// properties) and, when reading, "NWReconstituteAs".

// Root operations. A non-empty root is a single path component.
void saveObject(AbstractSettingsSerializer &store, QObject *object, const QString &root = QString());
void saveObjectSkippingProperties(AbstractSettingsSerializer &store, QObject *object,
                                  const QSet<QByteArray> &skip, const QString &root = QString());
void loadObject(AbstractSettingsSerializer &store, QObject *object, const QString &root = QString());
void loadObjectSkippingProperties(AbstractSettingsSerializer &store, QObject *object,
                                  const QSet<QByteArray> &skip, const QString &root = QString());

// The INI text of an object's tree with the types of variant values, and
// back. Both work in a private temporary folder.
QByteArray serializeObjectToByteArray(QObject *object);
void deserializeObjectFromByteArray(QObject *object, const QByteArray &bytes);

// Tree operations
void saveObject(AbstractSettingsSerializer &store, QObject *object, const QStringList &path, bool force,
                const QSet<QByteArray> &skip);
void saveVariant(AbstractSettingsSerializer &store, const QVariant &value, int declaredType,
                 const QStringList &path, bool force, const QSet<QVariant> *dirtyKeys);
void saveStructureOrChildObject(AbstractSettingsSerializer &store, const QVariant &value, const QStringList &path,
                                bool force, const QSet<QVariant> *dirtyKeys);
void saveStructure(AbstractSettingsSerializer &store, const NWSerializableStructureBase *structure,
                   const QStringList &path, bool force, bool simpleMap, const QSet<QVariant> *dirtyKeys);
void saveOpaqueProperty(AbstractSettingsSerializer &store, const QVariant &value, const QStringList &path,
                        bool force);
void saveSimpleMapProperty(AbstractSettingsSerializer &store, const QVariant &value, const QStringList &path,
                           bool force, const QSet<QVariant> *dirtyKeys);

void loadObject(AbstractSettingsSerializer &store, QObject *object, const QStringList &path,
                const QSet<QByteArray> &skip);
QVariant loadProperty(AbstractSettingsSerializer &store, QObject *owner, int typeId, const QStringList &path);
QVariant loadStructureOrChildObject(AbstractSettingsSerializer &store, QObject *owner, int typeId,
                                    const QStringList &path);
QVariant loadChildObject(AbstractSettingsSerializer &store, QObject *owner, QObject *child,
                         const QStringList &path);
QVariant loadStructure(AbstractSettingsSerializer &store, QObject *owner, int typeId, const QStringList &path);
QVariant loadOpaqueProperty(AbstractSettingsSerializer &store, QObject *owner, int typeId,
                            const QStringList &path);
QVariant loadSimpleMapProperty(AbstractSettingsSerializer &store, int typeId, const QStringList &path);
QVariant loadSimpleMapStructure(AbstractSettingsSerializer &store, int typeId, const QStringList &path);

// Class-information readers
QSet<QByteArray> propertiesNotWrittenWhenSerializing(const QMetaObject *metaObject);
QSet<QByteArray> opaqueProperties(const QMetaObject *metaObject);
QSet<QByteArray> simpleMapProperties(const QMetaObject *metaObject);
QSet<QByteArray> dontIncludeIfEmptyProperties(const QMetaObject *metaObject);
QSet<QByteArray> notIncludedInPathProperties(const QMetaObject *metaObject);

// A null variant, an empty text or an invalid date.
bool propertyValueIsEmpty(const QVariant &value);

// Longest path of an object or structure that the walk writes or reads; a
// deeper tree (a cycle, hostile input) makes the save or load fail.
constexpr int maximumTreeDepth = 128;
// Longest key a store may hold: a leaf of the deepest object or structure.
constexpr int maximumStoredKeyDepth = maximumTreeDepth + 1;
