#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class NWEmbeddedImage;
class NWSerializableStructureBase;

// The key of one element of a structure and the path at which its value is
// stored.
struct KeyAndValuePath
{
    QVariant key;
    QStringList valuePath;
};

// A store of values addressed by paths (lists of components), written and read
// by the object-tree walk. A store is created for one save or load.
class AbstractSettingsSerializer
{
public:
    virtual void writeValue(const QStringList &path, const QVariant &value, int declaredType) = 0;
    virtual QVariant readValue(const QStringList &path, int declaredType) = 0;
    virtual void preWriteOperation(const QString &rootName) = 0;
    virtual void preReadOperation(const QString &rootName) = 0;
    virtual void postWriteOperation(const QString &rootName) = 0;
    virtual void postReadOperation(const QString &rootName) = 0;
    virtual void writeInfoForSerializableStructure(const QStringList &path,
                                                   const NWSerializableStructureBase *structure) = 0;
    virtual QList<KeyAndValuePath> keysAndValuePathsFromStructureWrittenAtPath(
        const QStringList &path, const NWSerializableStructureBase *structure) = 0;
    virtual QList<KeyAndValuePath> readKeysAndValuePathsForStructureAtPath(
        const QStringList &path, const NWSerializableStructureBase *structure) = 0;
    virtual bool itemAtPathIsObjectOrStructure(const QStringList &path) = 0;
    virtual int objectTypeAtPath(const QStringList &path) = 0;
    virtual bool itemAtPathExists(const QStringList &path) = 0;
    // The store's NWDataError.
    virtual int status() = 0;
    virtual void clear() = 0;
    virtual void synchronize() = 0;
    virtual bool utilizeDirtyMarksAndSetCleanWhenWriting() = 0;
    virtual void writeInfoForSimpleMapStructure(const QStringList &path,
                                                const NWSerializableStructureBase *structure) = 0;
    virtual QList<KeyAndValuePath> simpleMapKeysAndValuePathsFromStructureWrittenAtPath(
        const QStringList &path, const NWSerializableStructureBase *structure) = 0;
    virtual QList<KeyAndValuePath> readSimpleMapKeysAndValuePathsForStructureAtPath(
        const QStringList &path, const NWSerializableStructureBase *structure) = 0;
    // The walk met a tree nested deeper than it follows: from then on the
    // store's status is an error, so that nothing half written or half read
    // passes for whole.
    virtual void reportTreeTooDeep() = 0;
    // An embedded image as the store holds it, left undecoded; false when
    // this store keeps no images that way (the value is then read with
    // readValue()).
    virtual bool readEmbeddedImage(const QStringList &, NWEmbeddedImage &) { return false; }
    // Writes an image that readEmbeddedImage() may have read; false when the
    // store writes images only through writeValue().
    virtual bool writeEmbeddedImage(const QStringList &, const NWEmbeddedImage &) { return false; }

protected:
    AbstractSettingsSerializer() = default;
    AbstractSettingsSerializer(const AbstractSettingsSerializer &) = default;
    AbstractSettingsSerializer &operator=(const AbstractSettingsSerializer &) = default;
    ~AbstractSettingsSerializer() = default;
};
