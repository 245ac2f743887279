#pragma once

#include "abstractsettingsserializer.h"
#include "hashhelpers.h"
#include "inibytes.h"

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QHashFunctions>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <vector>

class PrivateTemporaryFile;
class QIcon;
class QMargins;
class QSettings;

// A path as a key of the store's caches, hashed by its components in order
// (the hash of a string list ignores their order).
struct StorePath
{
    QStringList components;
    bool operator==(const StorePath &other) const { return components == other.components; }
};
inline uint qHash(const StorePath &path, uint seed = 0)
{
    return qHashRange(path.components.cbegin(), path.components.cend(), seed);
}

// The children of the INI store's cache nodes by their decoded names, in one
// open-addressed table: a read asks it for every path, and one allocation
// serves a whole file. The names' characters live in the store's key texts
// or in its decoded names.
class CacheChildren
{
public:
    // Empties the table, with room for that many children.
    void reset(int expected);
    // The child of that name; -1 when there is none.
    int value(int parent, QStringView name) const;
    // The child's entry, made as 0 when there is none.
    int &entry(int parent, QStringView name);

private:
    struct Slot
    {
        uint hash = 0;
        int parent = -1;
        QStringView name;
        int child = 0;
    };
    static uint hashOf(int parent, QStringView name) { return qHash(name, uint(parent) * 0x9E3779B1u); }
    void grow();

    std::vector<Slot> table;
    size_t used = 0;
};

// The INI store: keeps an object tree as an INI file through QSettings. A leaf
// lives under the key made of its escaped path components joined by "/"; the
// store adds "__objectType" entries for objects held in variant structures and,
// with StoreVariantTypes, "<key>__type" entries for the types of variant values.
class QSettingsSerializer : public AbstractSettingsSerializer
{
public:
    enum Option {
        DontCreateFile = 1,
        StoreVariantTypes = 2,
        DontUseCaches = 4,
        // Each list of the root object ends in a "size" entry that says how
        // many items it holds, as QSettings' arrays do: the last entry of
        // its section, which a file cut short loses first.
        WriteRootListSizes = 8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct KeysAndGroups
    {
        QStringList keys;
        QStringList groups;
    };

    QSettingsSerializer(const QString &fileName, Options options);
    QSettingsSerializer(const QSharedPointer<QSettings> &settings, Options options);
    // A store of INI text held in memory: written values give the text
    // through iniText, and readIniText gives the values to read.
    explicit QSettingsSerializer(Options options);
    virtual ~QSettingsSerializer();

    QSharedPointer<QSettings> settings();

    // In-memory stores. The text that QSettings would write for the values
    // written so far; a value form that only QSettings writes goes through
    // QSettings on a private temporary file. Returns the store's status.
    int iniText(QByteArray &text);
    // Takes the text to read. Text that only QSettings reads is read by
    // QSettings from a private temporary file that lives with the store.
    // Returns InvalidFormat for text that QSettings would find badly formed
    // (in a store held in memory) or whose streamed values it could not read
    // safely, else a file error of that temporary file (NoError when none).
    int readIniText(const QByteArray &text);
    bool holdsTextInMemory() const { return inMemory; }

    void writeValue(const QStringList &path, const QVariant &value, int declaredType) override;
    QVariant readValue(const QStringList &path, int declaredType) override;
    void preWriteOperation(const QString &rootName) override;
    void preReadOperation(const QString &rootName) override;
    void postWriteOperation(const QString &rootName) override;
    void postReadOperation(const QString &rootName) override;
    void writeInfoForSerializableStructure(const QStringList &path,
                                           const NWSerializableStructureBase *structure) override;
    QList<KeyAndValuePath> keysAndValuePathsFromStructureWrittenAtPath(
        const QStringList &path, const NWSerializableStructureBase *structure) override;
    QList<KeyAndValuePath> readKeysAndValuePathsForStructureAtPath(
        const QStringList &path, const NWSerializableStructureBase *structure) override;
    bool itemAtPathIsObjectOrStructure(const QStringList &path) override;
    int objectTypeAtPath(const QStringList &path) override;
    bool itemAtPathExists(const QStringList &path) override;
    int status() override;
    void clear() override;
    void synchronize() override;
    bool utilizeDirtyMarksAndSetCleanWhenWriting() override;
    void writeInfoForSimpleMapStructure(const QStringList &path,
                                        const NWSerializableStructureBase *structure) override;
    QList<KeyAndValuePath> simpleMapKeysAndValuePathsFromStructureWrittenAtPath(
        const QStringList &path, const NWSerializableStructureBase *structure) override;
    QList<KeyAndValuePath> readSimpleMapKeysAndValuePathsForStructureAtPath(
        const QStringList &path, const NWSerializableStructureBase *structure) override;
    void reportTreeTooDeep() override;

    // Keys
    QString encodedPathString(const QStringList &path);
    QString encodedPathComponent(const QString &component);
    QString decodedPathComponent(const QString &component);
    QStringList decodedPath(const QStringList &path);
    static QString computeEncodedPathComponent(const QString &component);
    static QString computeDecodedPathComponent(const QString &component);
    static QStringList pathForItemInSequentialStructure(const QStringList &path, int index);
    static QStringList pathForItemInAssociativeStructure(const QStringList &path, const QVariant &key);
    // The path with one more component.
    static QStringList extendedPath(const QStringList &path, const QString &component);
    // Whether a stored key name is one of the store's own companion entries.
    static bool isCompanionKeyName(QStringView name);
    // The name of a list's entry that says how many items it holds.
    static const QString listSizeName;
    // What reading a list makes of one of its item names: an item at
    // `index`, the list's size entry, or a name it skips (with a warning).
    enum class ListItemName { Index, Size, NotAnIndex, OutOfRange };
    static ListItemName listItemName(const QString &name, int &index);
    // The items that reading the INI text takes into the list at `path`,
    // counted in one walk of the text without keeping its values, in memory
    // of the size of the item names, whatever spelling the text is in: a
    // count above `limit` stops the walk and is returned as it stands then.
    // Text that QSettings finds badly formed loads nothing: 0.
    static qint64 listItemsInIniText(const QByteArray &text, const QStringList &path, qint64 limit);

    // Reading
    QStringList childItemsAtPath(const QStringList &path);
    QStringList childItemsAtPathUsingCache(const QStringList &path);
    bool itemAtPathIsObjectOrStructureUsingCache(const QStringList &path);
    bool itemAtPathExistsUsingCache(const QStringList &path);
    static QMargins marginsFromString(const QString &text);

    bool builtCache() const { return cacheBuilt; }

protected:
    void initializeOptions(Options options);
    void writeInfoForSequentialStructure(const QStringList &path, const NWSerializableStructureBase *structure);
    void writeInfoForAssociativeStructure(const QStringList &path, const NWSerializableStructureBase *structure);
    void writeObjectTypesOfItems(const QStringList &path, const NWSerializableStructureBase *structure);
    void writeObjectTypeForItem(const QStringList &itemPath, const QVariant &value);
    // Builds the cache from the store's keys, sorted, and in memory their
    // values (null for the keys of QSettings), which it keeps.
    void recursivelyBuildChildGroupAndKeyStructures(QVector<IniEntry> entries);
    // The key and, in memory, the value of a key node.
    const QString &storedKeyOf(int node) const;
    const QVariant &storedValueOf(int node) const;
    // readValue for the value already read from the store under its key.
    QVariant readStoredValue(const QStringList &path, const QString &key, const QVariant &stored, int declaredType);
    // Reads a value that carries a "<key>__type" entry back as that type.
    QVariant restoreStoredType(const QString &key, const QVariant &stored);
    // The type name in the "<key>__type" entry; empty when there is none.
    QString storedTypeName(const QString &key);
    QString decodedStoredName(const QString &name);
    static bool isPlainComponent(QStringView name);
    QString joinedEncodedComponents(const QStringList &path, int from, int to);
    QString encodedParentPathString(const QStringList &path);
    // The cache's node of the path's first `size` components; -1 when the
    // store holds nothing there.
    int cachedNode(const QStringList &path, int size);
    // The node of the whole path (the top's for the empty path).
    int cachedNodeOfPath(const QStringList &path);
    // The child node of that name, made when there is none.
    int cachedChildCreatingIfNeeded(int parent, QStringView name);
    static bool startsWith(const QStringList &path, const QStringList &parent, int parentSize);
    void forgetRememberedPaths();
    // Every value goes through these two, to QSettings or to the text in memory.
    void storeValue(const QString &key, const QVariant &value);
    QVariant storedValue(const QString &key);
    // storedValue for the key of that path, which it gives too.
    QVariant storedValueAtPath(const QStringList &path, QString &key);
    QString encodedPathStringOutsideCache(const QStringList &path);

    QSharedPointer<QSettings> settingsPointer;
    QString fileName;
    bool fileWasMissing = false;
    bool treeTooDeep = false;
    bool dontCreateFile = false;
    bool storeVariantTypes = false;
    bool writeRootListSizes = false;
    // The components of the root the tree is written at.
    int rootDepth = 0;
    bool useCaches = true;
    bool cacheBuilt = false;
    bool writingTree = false;
    bool inMemory = false;
    // In memory: the values written, in order, and the values read (those of
    // the store's own entries here, the others in the cache's nodes).
    QVector<IniEntry> writtenEntries;
    QHash<QString, QVariant> readValues;
    QHash<QString, int> nodesOfStoredKeys;
    QSharedPointer<PrivateTemporaryFile> readFile;
    // What the store holds, as a tree built in one pass over its keys: a
    // node is a group, a key or both; each is found from its parent by its
    // decoded name, so that a path costs one entry however deep it is.
    struct CacheNode
    {
        // The decoded names of the keys and of the child groups, in the
        // store's order.
        QVector<QStringView> keys;
        QVector<QStringView> groups;
        // The entry of a key node: its key and, in memory, its value.
        int entry = -1;
        bool isGroup = false;
    };
    std::vector<CacheNode> cacheNodes;
    CacheChildren cacheChildren;
    // The store's keys and values, which the cache's names point into.
    QVector<IniEntry> cacheEntries;
    // Keys made for paths the store did not list.
    QHash<StorePath, QString> encodedPathStringCache;
    QHash<QString, QString> encodedComponentCache;
    QHash<QString, QString> decodedComponentCache;
    // The last parent path asked about, with its key and its cache entry.
    QStringList lastParentPath;
    QString lastParentKey;
    QVector<int> lastParentPrefixLengths;
    // The last path asked about, with the node of each of its prefixes
    // (the first is the top's).
    QStringList lastEntryPath;
    QVector<int> lastEntryNodes;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QSettingsSerializer::Options)

// The type name recorded under "__objectType": an object class without "*",
// or a structure's name; empty (after a warning) for any other type.
QByteArray objectTypeNameForMetaTypeId(int typeId);

QByteArray iconToSerializableData(const QIcon &icon);
QIcon serializableDataToIcon(const QByteArray &data);
QIcon entityVariantToIcon(const QVariant &value);
