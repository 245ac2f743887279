/*
 * Stores a tree of values in an INI store and reads it back, turning each path of names into one
 * key whose parts are joined with "/" after escaping. The store is either a QSettings opened on
 * first use or, in memory, a list of entries that iniText() turns into text and readIniText()
 * parses. A write starts with preWriteOperation(), which empties the root's old entries. A read
 * from a file starts with preReadOperation(), which builds a node cache from the sorted keys; in
 * memory readIniText() builds it. Path questions then go to that cache, while companion entries
 * holding type names stay out of its listings.
 */
#include "qsettingsserializer.h"

#include "geometryhelpers.h"
#include "hashhelpers.h"
#include "inistreamedforms.h"
#include "nwdataerror.h"
#include "nwmetatyperegistrar.h"
#include "nwserializablestructure.h"
#include "objecttreeserialization.h"
#include "privatetemporaryfile.h"
#include "reflectionhelpers.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QMargins>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reading a store opened on a missing file with DontCreateFile finds nothing
// and creates nothing.
const QString nullDevicePath = QStringLiteral("/dev/null");

// Companion entries stand beside the tree's own: an item at "cfg/items/0" has its class under
// "cfg/items/0/__objectType", and a value at "cfg/x" has its type under "cfg/x__type". A component
// that would read as either is escaped in full, so the two kinds cannot meet.
const QString objectTypeKeyName = QStringLiteral("__objectType");
const QString typeKeySuffix = QStringLiteral("__type");

// Components that the four replacements below cannot carry (a "/" or "\"
// followed by "_", names that read as the store's own entries, the empty
// name) are stored as this prefix followed by an escape of every "@", "/",
// "\" and "_". The result holds a single "_", so it never ends in "__type".
const QString fullEscapePrefix = QStringLiteral("@QNesc_");

// Markers already in the text get one more "_" before the slashes are replaced. In the other order
// the markers just made for real slashes would be lengthened too, and decoding would take them for
// literal text. "a/b" becomes "a@QNfslash_b", while a literal "@QNfslash_" becomes "@QNfslash__".
QString replacementEncoded(QString component)
{
    component.replace(QLatin1String("@QNfslash_"), QLatin1String("@QNfslash__"));
    component.replace(QLatin1String("@QNbslash_"), QLatin1String("@QNbslash__"));
    component.replace(QLatin1Char('/'), QLatin1String("@QNfslash_"));
    component.replace(QLatin1Char('\\'), QLatin1String("@QNbslash_"));
    return component;
}

// Undoes replacementEncoded(): a marker with exactly one "_" is a slash, and a longer run of "_"
// loses one. The slash patterns have to run first, since a marker just shortened from
// "@QNfslash__" to "@QNfslash_" would otherwise be turned into "/".
QString replacementDecoded(QString component)
{
    static const QRegularExpression forwardSlash(QStringLiteral("@QNfslash_(?!_)"));
    static const QRegularExpression backSlash(QStringLiteral("@QNbslash_(?!_)"));
    static const QRegularExpression escapedForward(QStringLiteral("(@QNfslash_+)_"));
    static const QRegularExpression escapedBack(QStringLiteral("(@QNbslash_+)_"));
    component.replace(forwardSlash, QStringLiteral("/"));
    component.replace(backSlash, QStringLiteral("\\"));
    component.replace(escapedForward, QStringLiteral("\\1"));
    component.replace(escapedBack, QStringLiteral("\\1"));
    return component;
}

// Since every "@" of the component turns into "@a", an "@" after the prefix can only start an
// escape, which makes the form reversible for any text. "/_x" gives "@QNesc_@s@ux", and the empty
// name gives the prefix alone.
QString fullyEscaped(const QString &component)
{
    QString result = fullEscapePrefix;
    result.reserve(fullEscapePrefix.size() + component.size() * 2);
    for (const QChar c : component) {
        switch (c.unicode()) {
        case '@': result += QLatin1String("@a"); break;
        case '/': result += QLatin1String("@s"); break;
        case '\\': result += QLatin1String("@b"); break;
        case '_': result += QLatin1String("@u"); break;
        default: result += c;
        }
    }
    return result;
}

// Expects text that starts with the prefix, which it skips without checking;
// computeDecodedPathComponent() makes that test.
QString fullyUnescaped(const QString &escaped)
{
    QString result;
    result.reserve(escaped.size());
    for (int i = fullEscapePrefix.size(); i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c == QLatin1Char('@') && i + 1 < escaped.size()) {
            const QChar code = escaped.at(i + 1);
            const QChar decoded = code == QLatin1Char('a') ? QLatin1Char('@')
                : code == QLatin1Char('s')                 ? QLatin1Char('/')
                : code == QLatin1Char('b')                 ? QLatin1Char('\\')
                : code == QLatin1Char('u')                 ? QLatin1Char('_')
                                                           : QChar();
            // A null character means the letter after "@" is no known code. The "@" is then kept
            // as it stands, as is one at the very end, so a name not made by fullyEscaped() still
            // decodes to something.
            if (!decoded.isNull()) {
                result += decoded;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// Decides whether the short replacement form may be used for a component, given its encoded text.
// The empty name, a name that starts with the full prefix and a name whose encoding looks like a
// companion entry are refused.
bool replacementsCarry(const QString &component, const QString &encoded)
{
    if (component.isEmpty() || component.startsWith(fullEscapePrefix))
        return false;
    if (encoded == objectTypeKeyName || encoded.endsWith(typeKeySuffix))
        return false;
    const bool touched = component.contains(QLatin1Char('@')) || component.contains(QLatin1Char('/'))
        || component.contains(QLatin1Char('\\'));
    // Without "@", "/" or "\" neither direction changes anything, so the regular expressions run
    // only for the rest. "/_" fails here: it encodes to "@QNfslash__", which decodes to
    // "@QNfslash_".
    return !touched || replacementDecoded(encoded) == component;
}

const QRegularExpression &marginsPattern()
{
    // Digits only: a stored negative margin does not match and reads as zero
    // margins.
    static const QRegularExpression pattern(QStringLiteral("^@Margins\\((\\d+) (\\d+) (\\d+) (\\d+)\\)$"));
    return pattern;
}

// The pattern is anchored at its prefix, which rules out most texts cheaply.
bool looksLikeMargins(const QString &text)
{
    return text.startsWith(QLatin1String("@Margins(")) && marginsPattern().match(text).hasMatch();
}

int marginsTypeId()
{
    return qMetaTypeId<QMargins>();
}

// A null structure counts as not sequential, so callers treat it as an associative one.
bool isSequential(const NWSerializableStructureBase *structure)
{
    return structure && structure->isSequentialStructure();
}

// Paths share their components' texts with the paths they grew from: those
// compare without looking at their characters.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Expects a path with at least one component; its callers turn the empty path away first.
QStringList parentOf(const QStringList &path)
{
    return path.mid(0, path.size() - 1);
}

} // namespace

// Opens nothing yet: settings() does that on first use, and the options set here decide how.
QSettingsSerializer::QSettingsSerializer(const QString &fileName, Options options)
    : fileName(fileName)
{
    initializeOptions(options);
}

// With a store handed in, settings() returns it at once, so neither a file name nor DontCreateFile
// plays a part.
QSettingsSerializer::QSettingsSerializer(const QSharedPointer<QSettings> &settings, Options options)
    : settingsPointer(settings)
{
    initializeOptions(options);
}

QSettingsSerializer::QSettingsSerializer(Options options)
    : inMemory(true)
{
    initializeOptions(options);
    // The text in memory is always read through the cache.
    useCaches = true;
    // Marked as built although it has no nodes yet: look-ups by path then find nothing until
    // readIniText() fills it, and no question goes to a QSettings.
    cacheBuilt = true;
}

QSettingsSerializer::~QSettingsSerializer() = default;

// Turns the entries written in memory into INI text. The direct writer is tried first; when it
// declines, the same entries go through a QSettings on a private temporary file, whose content
// becomes the text.
int QSettingsSerializer::iniText(QByteArray &text)
{
    text.clear();
    if (treeTooDeep)
        return InvalidData;
    if (writeIniBytes(writtenEntries, text))
        return NoError;
    // Cleared again so that nothing the direct writer may have left ends up in the result.
    text.clear();
    PrivateTemporaryFile file;
    if (!file.isValid())
        return AccessDenied;
    {
        // The inner block ends this store before its file is read back. Synchronizing comes before
        // asking for the status, because a failed write shows only once the entries have been sent
        // to the file.
        QSettingsSerializer store(file.path(), Options());
        for (const IniEntry &entry : qAsConst(writtenEntries))
            store.storeValue(entry.key, entry.value);
        store.synchronize();
        const int status = store.status();
        if (status != NoError)
            return status;
    }
    // A store without values may leave no file at all.
    if (!QFileInfo::exists(file.path()))
        return NoError;
    return file.read(text);
}

// Loads INI text for the reads that follow. In memory the text is parsed straight into the node
// cache; a text that the parser leaves to QSettings goes to a temporary file, and from then on the
// serializer works as one on a file. NoError speaks only for the text's form: keys nested too
// deeply show up in status().
int QSettingsSerializer::readIniText(const QByteArray &text)
{
    if (inMemory) {
        QVector<IniEntry> entries;
        switch (readIniBytes(text, entries)) {
        case IniReading::Read:
            // Companion values and the index from keys to nodes belong to the text read before.
            // The index is filled on demand and only when empty, so old contents would give
            // numbers of nodes that no longer exist.
            readValues.clear();
            nodesOfStoredKeys.clear();
            recursivelyBuildChildGroupAndKeyStructures(std::move(entries));
            return NoError;
        case IniReading::BadlyFormed:
            // As QSettings would report it, before it holds the whole text.
            return InvalidFormat;
        case IniReading::LeftToQSettings:
            break;
        }
    }
    // QSettings would trust the counts of streamed values.
    if (!iniStreamedFormsAreSafe(text)) {
        qWarning() << "Error: refused INI text with a streamed value that cannot be read safely";
        return InvalidFormat;
    }
    // Held by a member, not a local, because the file is opened only later, through settings().
    readFile.reset(new PrivateTemporaryFile);
    const QFileDevice::FileError error = readFile->write(text);
    if (error != QFileDevice::NoError)
        return qtFileErrorToNWDataError(error);
    // The mode changes only after the text has been written. The cache is marked as not built, so
    // preReadOperation() has to run before path questions can use it again, and dropping the old
    // store makes settings() open the new file.
    inMemory = false;
    cacheBuilt = false;
    fileName = readFile->path();
    settingsPointer.reset();
    return NoError;
}

// In memory the entry is appended without a search for an earlier one with the same key;
// preWriteOperation() is what removes the entries of the previous tree.
void QSettingsSerializer::storeValue(const QString &key, const QVariant &value)
{
    if (inMemory)
        writtenEntries.append({key, value});
    else
        settings()->setValue(key, value);
}

// Looks a value up by its full key text. In memory, companion entries come from their own table,
// and any other key goes through an index from stored keys to nodes.
QVariant QSettingsSerializer::storedValue(const QString &key)
{
    if (!inMemory)
        return settings()->value(key);
    // The store's own entries are never nodes of the tree.
    if (key.endsWith(typeKeySuffix) || key == objectTypeKeyName
        || (key.endsWith(objectTypeKeyName) && key.at(key.size() - objectTypeKeyName.size() - 1) == QLatin1Char('/')))
        return readValues.value(key);
    // A key of the tree asked for by a text that is not its path's.
    if (nodesOfStoredKeys.isEmpty()) {
        // Built on the first look-up that needs it, because reads by path normally get their value
        // from the node directly. Nodes that are only groups have no key and are passed over.
        for (size_t node = 0; node < cacheNodes.size(); ++node) {
            if (cacheNodes[node].entry >= 0)
                nodesOfStoredKeys.insert(storedKeyOf(int(node)), int(node));
        }
    }
    const int node = nodesOfStoredKeys.value(key, -1);
    return node >= 0 ? storedValueOf(node) : QVariant();
}

// Gives the value at a path and puts its key in `key`, which the caller needs for the type
// companion. The key comes from the node when the cache has an entry there, so it is the text as
// stored; otherwise it is encoded from the path.
QVariant QSettingsSerializer::storedValueAtPath(const QStringList &path, QString &key)
{
    // One look-up of the path's node gives both its key and its value.
    const int node = cacheBuilt && useCaches ? cachedNodeOfPath(path) : -1;
    const bool keyNode = node >= 0 && cacheNodes[size_t(node)].entry >= 0;
    key = keyNode ? storedKeyOf(node) : encodedPathStringOutsideCache(path);
    if (!inMemory)
        return settings()->value(key);
    if (keyNode)
        return storedValueOf(node);
    // Components that escaping leaves as they are have no other text, so
    // the store holds nothing under the key.
    if (node < 0 && std::all_of(path.cbegin(), path.cend(), isPlainComponent))
        return QVariant();
    return storedValue(key);
}

// The in-memory constructor sets useCaches again after this call, so DontUseCaches has no effect
// there.
void QSettingsSerializer::initializeOptions(Options options)
{
    dontCreateFile = options.testFlag(DontCreateFile);
    storeVariantTypes = options.testFlag(StoreVariantTypes);
    writeRootListSizes = options.testFlag(WriteRootListSizes);
    useCaches = !options.testFlag(DontUseCaches);
}

// Opens the store once and keeps it. Whether the file is missing is therefore decided at the first
// call, and a file that appears later is not picked up.
QSharedPointer<QSettings> QSettingsSerializer::settings()
{
    if (settingsPointer)
        return settingsPointer;
    if (!dontCreateFile || QFileInfo::exists(fileName)) {
        settingsPointer.reset(new QSettings(fileName, QSettings::IniFormat));
    } else {
        // status() reports this as FileNotFound, since the null device itself opens without an
        // error.
        fileWasMissing = true;
        settingsPointer.reset(new QSettings(nullDevicePath, QSettings::IniFormat));
    }
    return settingsPointer;
}

// Keys

QString QSettingsSerializer::encodedPathString(const QStringList &path)
{
    if (useCaches && cacheBuilt) {
        // The cache knows the key as the file spells it, which can differ from what encoding would
        // give. A stored "@QNesc_a" decodes to "a", and path "a" must lead back to "@QNesc_a", not
        // to "a".
        const int node = cachedNodeOfPath(path);
        if (node >= 0 && cacheNodes[size_t(node)].entry >= 0)
            return storedKeyOf(node);
    }
    return encodedPathStringOutsideCache(path);
}

// The key of a path that the cache's nodes do not give.
QString QSettingsSerializer::encodedPathStringOutsideCache(const QStringList &path)
{
    // Without caches every component is encoded afresh. With them, a key not remembered yet is
    // made from its parent's key plus the last component, so that sibling keys share the work on
    // their common part.
    if (!useCaches)
        return joinedEncodedComponents(path, 0, path.size());
    const QString cached = encodedPathStringCache.value({path});
    if (!cached.isEmpty())
        return cached;
    const QString key = path.size() < 2 ? joinedEncodedComponents(path, 0, path.size())
                                        : encodedParentPathString(path) + QLatin1Char('/')
            + encodedPathComponent(path.last());
    // While a tree is being written the keys are not remembered, which keeps the table from
    // growing with every value written.
    if (!writingTree)
        encodedPathStringCache.insert({path}, key);
    return key;
}

// Encodes the components from `from` up to but not including `to`; an empty range gives an empty
// key.
QString QSettingsSerializer::joinedEncodedComponents(const QStringList &path, int from, int to)
{
    QString key;
    for (int i = from; i < to; ++i) {
        if (i > from)
            key += QLatin1Char('/');
        key += encodedPathComponent(path.at(i));
    }
    return key;
}

// The walk goes depth first, so a path shares most of its parent with the
// one before: the key of the last parent is kept with the length of each of
// its prefixes, and only the components after the shared ones are encoded.
QString QSettingsSerializer::encodedParentPathString(const QStringList &path)
{
    // Called only for paths of two or more components, so the parent has at least one.
    const int parentSize = path.size() - 1;
    const int comparable = qMin(lastParentPath.size(), parentSize);
    int shared = 0;
    while (shared < comparable && lastParentPath.at(shared) == path.at(shared))
        ++shared;
    // Both sizes must agree: when the remembered parent is longer than the wanted one, its key
    // still has to be cut back below.
    if (shared == parentSize && lastParentPath.size() == parentSize)
        return lastParentKey;
    // The stored lengths count encoded characters, separators included. After parent a/b/c they
    // are 1, 3 and 5; for parent a/b/d two components are shared, so the key is cut to 3
    // characters, "a/b", and "/d" is added.
    lastParentKey.truncate(shared == 0 ? 0 : lastParentPrefixLengths.at(shared - 1));
    lastParentPrefixLengths.resize(shared);
    lastParentPath.erase(lastParentPath.begin() + shared, lastParentPath.end());
    for (int i = shared; i < parentSize; ++i) {
        if (i > 0)
            lastParentKey += QLatin1Char('/');
        lastParentKey += encodedPathComponent(path.at(i));
        lastParentPrefixLengths.append(lastParentKey.size());
        lastParentPath.append(path.at(i));
    }
    return lastParentKey;
}

// The sizes are tested before the components, because the comparison walks the whole of `parent`
// and would read past the end of a shorter path.
bool QSettingsSerializer::startsWith(const QStringList &path, const QStringList &parent, int parentSize)
{
    return parent.size() == parentSize && path.size() >= parentSize
        && std::equal(parent.cbegin(), parent.cend(), path.cbegin());
}

// Drops what is remembered about the last key built and the last path looked up. Rebuilding the
// cache depends on it, since the remembered node numbers would otherwise point into the new nodes.
void QSettingsSerializer::forgetRememberedPaths()
{
    lastParentPath.clear();
    lastParentKey.clear();
    lastParentPrefixLengths.clear();
    lastEntryPath.clear();
    lastEntryNodes.clear();
}

// An empty cached text can stand for "not known", because encoding never gives one: the empty
// component becomes the full prefix. While a store is read, decodedStoredName() puts stored
// spellings into the same table, and those win over a fresh encoding.
QString QSettingsSerializer::encodedPathComponent(const QString &component)
{
    if (!useCaches)
        return computeEncodedPathComponent(component);
    const QString cached = encodedComponentCache.value(component);
    if (!cached.isEmpty())
        return cached;
    const QString encoded = computeEncodedPathComponent(component);
    encodedComponentCache.insert(component, encoded);
    return encoded;
}

// Searches with an iterator rather than testing for an empty text, because a decoded name can be
// empty: the full prefix alone stands for the empty name.
QString QSettingsSerializer::decodedPathComponent(const QString &component)
{
    if (!useCaches)
        return computeDecodedPathComponent(component);
    const auto cached = decodedComponentCache.constFind(component);
    if (cached != decodedComponentCache.constEnd())
        return cached.value();
    const QString decoded = computeDecodedPathComponent(component);
    decodedComponentCache.insert(component, decoded);
    return decoded;
}

QStringList QSettingsSerializer::decodedPath(const QStringList &path)
{
    QStringList result;
    result.reserve(path.size());
    for (const QString &component : path)
        result.append(decodedPathComponent(component));
    return result;
}

// Prefers the replacement form and falls back to the full escape when decoding would not give the
// component back. "a/b" is stored as "a@QNfslash_b", but "/_x" as "@QNesc_@s@ux".
QString QSettingsSerializer::computeEncodedPathComponent(const QString &component)
{
    const QString encoded = replacementEncoded(component);
    return replacementsCarry(component, encoded) ? encoded : fullyEscaped(component);
}

// The prefix alone tells the two forms apart. That works because the encoder never gives a
// replacement form to a component that starts with the prefix itself.
QString QSettingsSerializer::computeDecodedPathComponent(const QString &component)
{
    if (component.startsWith(fullEscapePrefix))
        return fullyUnescaped(component);
    return replacementDecoded(component);
}

QStringList QSettingsSerializer::pathForItemInSequentialStructure(const QStringList &path, int index)
{
    return extendedPath(path, QString::number(index));
}

// The key's type decides, not its value: an integer key 5 becomes the component "5". A type
// without a string form is warned about and gets a fixed component instead.
QStringList QSettingsSerializer::pathForItemInAssociativeStructure(const QStringList &path, const QVariant &key)
{
    if (key.canConvert(QMetaType::QString))
        return extendedPath(path, key.toString());
    qWarning() << "Error: QSettingsSerializer can only serialize associative structures whose key type is "
                  "representable as a string. Key type:"
               << key.typeName();
    return extendedPath(path, QStringLiteral("@invalid"));
}

// The components are implicitly shared with the path they come from, not copied. The quick pointer
// comparison in sameText() pays off because of this.
QStringList QSettingsSerializer::extendedPath(const QStringList &path, const QString &component)
{
    QStringList extended;
    extended.reserve(path.size() + 1);
    extended.append(path);
    extended.append(component);
    return extended;
}

bool QSettingsSerializer::isCompanionKeyName(QStringView name)
{
    // Both companions end in "ype": most names are told apart by that.
    const int size = name.size();
    // Six is the length of "__type", the shortest companion name, so the two characters read from
    // the end exist as well.
    if (size < 6 || name.at(size - 1) != QLatin1Char('e') || name.at(size - 2) != QLatin1Char('p'))
        return false;
    return name == objectTypeKeyName || name.endsWith(typeKeySuffix);
}

// Writing

void QSettingsSerializer::preWriteOperation(const QString &rootName)
{
    // A written tree uses each path once; only the component caches pay.
    writingTree = true;
    // The remembered parent key may come from a read, where components can carry the stored file's
    // spelling.
    forgetRememberedPaths();
    // Tells writeInfoForSequentialStructure() how many components come before the tree's first
    // level.
    rootDepth = rootName.isEmpty() ? 0 : 1;
    // Without a root name the tree is the whole store, so everything in it goes.
    if (rootName.isEmpty()) {
        clear();
        return;
    }
    // The tree is written under the escaped root, so that is what goes.
    if (inMemory) {
        const QString group = encodedPathComponent(rootName);
        const QString prefix = group + QLatin1Char('/');
        // The prefix ends in "/", so replacing root "ab" leaves a neighbouring "abc/x" alone,
        // while a value stored under the root's own key goes too.
        writtenEntries.erase(std::remove_if(writtenEntries.begin(), writtenEntries.end(),
                                            [&](const IniEntry &entry) {
                                                return entry.key == group || entry.key.startsWith(prefix);
                                            }),
                             writtenEntries.end());
        return;
    }
    QSharedPointer<QSettings> store = settings();
    store->beginGroup(encodedPathComponent(rootName));
    // Inside a group, QSettings takes an empty key as the whole group.
    store->remove(QString());
    store->endGroup();
}

// Builds the node cache for a read from QSettings. In memory there is nothing to do, since
// readIniText() has built it already. Each call rebuilds it, so keys written since the last read
// are seen.
void QSettingsSerializer::preReadOperation(const QString &)
{
    if (!useCaches || inMemory)
        return;
    QStringList keys = settings()->allKeys();
    // The builder compares each key only with the one before, so the keys have to be in order.
    // Checking first saves the sort when they already are.
    if (!std::is_sorted(keys.cbegin(), keys.cend()))
        std::sort(keys.begin(), keys.end());
    // The values stay with QSettings.
    QVector<IniEntry> entries;
    entries.reserve(keys.size());
    for (const QString &key : qAsConst(keys))
        entries.append({key, QVariant()});
    recursivelyBuildChildGroupAndKeyStructures(std::move(entries));
    // Set even when the keys were nested too deeply. The cache is then empty, every path is
    // reported missing, and status() gives the reason.
    cacheBuilt = true;
}

void QSettingsSerializer::postWriteOperation(const QString &)
{
    writingTree = false;
}

void QSettingsSerializer::postReadOperation(const QString &)
{
}

// Stores one simple value in a form that readStoredValue() can turn back. Objects and structures
// are refused with a warning, since their parts are written under paths of their own.
void QSettingsSerializer::writeValue(const QStringList &path, const QVariant &value, int declaredType)
{
    const QString key = encodedPathString(path);
    const int valueType = value.userType();
    if (typeIsObjectOrStructure(valueType)) {
        qWarning() << "QSettingsSerializer error: cannot write out complex data format for path:" << path;
    } else if (valueType == marginsTypeId()) {
        const QMargins margins = value.value<QMargins>();
        // Margins become text such as "@Margins(1 2 3 4)", in the order left, top, right, bottom
        // that marginsFromString() expects.
        storeValue(key, QStringLiteral("@Margins(%1 %2 %3 %4)")
                                 .arg(margins.left())
                                 .arg(margins.top())
                                 .arg(margins.right())
                                 .arg(margins.bottom()));
    } else if (valueType == QMetaType::QIcon) {
        storeValue(key, iconToSerializableData(value.value<QIcon>()));
    } else if (declaredType == QMetaType::QVariant && !storeVariantTypes && valueType == QMetaType::Bool) {
        // A bool inside a variant goes in as 1 or 0 when no type names are stored. With them it is
        // stored as it is, and the recorded name tells the reader to make it a bool again.
        storeValue(key, value.toBool() ? 1 : 0);
    } else {
        storeValue(key, value);
    }

    // The same test as in readStoredValue(), which looks for the type name under just these
    // conditions. A value with a definite declared type needs no name, because the reader already
    // knows what to convert to.
    if (storeVariantTypes && (declaredType == QMetaType::QVariant || declaredType == 0))
        storeValue(key + typeKeySuffix, QString::fromLatin1(value.typeName()));
}

void QSettingsSerializer::writeInfoForSerializableStructure(const QStringList &path,
                                                            const NWSerializableStructureBase *structure)
{
    // A null structure takes the associative branch, which records nothing for it.
    if (isSequential(structure))
        writeInfoForSequentialStructure(path, structure);
    else
        writeInfoForAssociativeStructure(path, structure);
}

void QSettingsSerializer::writeInfoForSimpleMapStructure(const QStringList &path,
                                                         const NWSerializableStructureBase *structure)
{
    writeInfoForSerializableStructure(path, structure);
}

void QSettingsSerializer::writeInfoForSequentialStructure(const QStringList &path,
                                                          const NWSerializableStructureBase *structure)
{
    // A list directly below the root also gets its length when that option is on. With root "cfg",
    // path cfg/items has two components, one more than the root depth, and the entry is
    // "cfg/items/size". An empty list thus still leaves an entry, and listItemName() keeps readers
    // from taking it for an item.
    writeObjectTypesOfItems(path, structure);
    // Under its own name, as the "__objectType" entries.
    if (writeRootListSizes && structure && path.size() == rootDepth + 1)
        storeValue(encodedPathString(path) + QLatin1Char('/') + listSizeName, structure->keysAsVariants().size());
}

void QSettingsSerializer::writeInfoForAssociativeStructure(const QStringList &path,
                                                           const NWSerializableStructureBase *structure)
{
    writeObjectTypesOfItems(path, structure);
}

// Only structures of variants record the types of their items.
void QSettingsSerializer::writeObjectTypesOfItems(const QStringList &path,
                                                  const NWSerializableStructureBase *structure)
{
    if (!structure || structure->valueTypeId() != QMetaType::QVariant)
        return;
    const QList<KeyAndValuePath> items = keysAndValuePathsFromStructureWrittenAtPath(path, structure);
    for (const KeyAndValuePath &item : items)
        writeObjectTypeForItem(item.valuePath, structure->valueForKey(item.key));
}

// The entry is written under its own name, never escaped, so that it cannot
// meet an element that a user named "__objectType".
void QSettingsSerializer::writeObjectTypeForItem(const QStringList &itemPath, const QVariant &value)
{
    // The variant's content decides here, not the declared type; simple values need no class
    // entry.
    const int type = determineVariantType(value);
    if (!typeIsObjectOrStructure(type))
        return;
    // A null object writes nothing, so it records no class either.
    if (isQObjectType(type) && !objectInVariant(value))
        return;
    // For objects this is the class name without the "*" of the pointer type; objectTypeAtPath()
    // adds it again to find the type.
    const QString name = QString::fromUtf8(objectTypeNameForMetaTypeId(type));
    storeValue(encodedPathString(itemPath) + QLatin1Char('/') + objectTypeKeyName, name);
}

// Gives each key of the structure with the path of its value, in the structure's own key order.
// List items are named by index and others by the key's text. A null structure gives an empty
// list.
QList<KeyAndValuePath> QSettingsSerializer::keysAndValuePathsFromStructureWrittenAtPath(
    const QStringList &path, const NWSerializableStructureBase *structure)
{
    QList<KeyAndValuePath> result;
    if (!structure)
        return result;
    const bool sequential = structure->isSequentialStructure();
    const QList<QVariant> keys = structure->keysAsVariants();
    result.reserve(keys.size());
    for (const QVariant &key : keys) {
        result.append({key, sequential ? pathForItemInSequentialStructure(path, key.toInt())
                                       : pathForItemInAssociativeStructure(path, key)});
    }
    return result;
}

QList<KeyAndValuePath> QSettingsSerializer::simpleMapKeysAndValuePathsFromStructureWrittenAtPath(
    const QStringList &path, const NWSerializableStructureBase *structure)
{
    return keysAndValuePathsFromStructureWrittenAtPath(path, structure);
}

int QSettingsSerializer::status()
{
    if (inMemory)
        return treeTooDeep ? InvalidData : NoError;
    // Asked for before the missing-file flag is tested, because the call that opens the store is
    // what sets that flag.
    QSharedPointer<QSettings> store = settings();
    if (fileWasMissing)
        return FileNotFound;
    if (treeTooDeep)
        return InvalidData;
    switch (store->status()) {
    case QSettings::NoError: return NoError;
    case QSettings::AccessError: return AccessDenied;
    case QSettings::FormatError: return InvalidFormat;
    }
    return UnknownError;
}

// In memory only the written entries go; what readIniText() loaded stays readable.
void QSettingsSerializer::clear()
{
    if (inMemory) {
        writtenEntries.clear();
        return;
    }
    settings()->clear();
}

void QSettingsSerializer::synchronize()
{
    if (!inMemory)
        settings()->sync();
}

bool QSettingsSerializer::utilizeDirtyMarksAndSetCleanWhenWriting()
{
    return false;
}

// Neither a later read nor a later write takes the flag back, so one tree that is too deep marks
// the serializer for good.
void QSettingsSerializer::reportTreeTooDeep()
{
    treeTooDeep = true;
}

// Reading

QVariant QSettingsSerializer::readValue(const QStringList &path, int declaredType)
{
    // One look-up fills both: readStoredValue() needs the key to find the type companion next to
    // the value.
    QString key;
    const QVariant stored = storedValueAtPath(path, key);
    return readStoredValue(path, key, stored, declaredType);
}

QVariant QSettingsSerializer::readStoredValue(const QStringList &path, const QString &key, const QVariant &stored,
                                              int declaredType)
{
    // From here the first matching rule decides: margins by declared type, then variants without
    // type names, then icons, then variants with type names. Whatever is left is returned as
    // stored, for the caller to convert.
    if (typeIsObjectOrStructure(declaredType)) {
        qWarning() << "QSettingsSerializer error: cannot read in complex data format for path:" << path;
        return QVariant();
    }
    if (declaredType == marginsTypeId())
        return QVariant::fromValue(marginsFromString(stored.toString()));
    if (declaredType == QMetaType::QVariant && !storeVariantTypes) {
        // Without a type name only the text's form can tell. A string in a variant that reads
        // "@Margins(1 2 3 4)" therefore comes back as margins, even if it was written as a string.
        if (stored.userType() == QMetaType::QString && looksLikeMargins(stored.toString()))
            return QVariant::fromValue(marginsFromString(stored.toString()));
        return stored;
    }
    if (declaredType == QMetaType::QIcon)
        return QVariant::fromValue(entityVariantToIcon(QVariant(stored.toByteArray())));
    // A missing value is left out, as it would only raise the warning about a missing type name.
    if (storeVariantTypes && (declaredType == QMetaType::QVariant || declaredType == 0) && stored.isValid())
        return restoreStoredType(key, stored);
    return stored;
}

QString QSettingsSerializer::storedTypeName(const QString &key)
{
    return storedValue(key + typeKeySuffix).toString();
}

// Converts a value to the type recorded beside it. When the name is missing, or is not registered
// in this program, the stored value is returned unconverted with a warning.
QVariant QSettingsSerializer::restoreStoredType(const QString &key, const QVariant &stored)
{
    const QString typeName = storedTypeName(key);
    if (typeName.isEmpty()) {
        qWarning() << "Error: no saved type for setting at path:" << key;
        return stored;
    }
    const int typeId = QMetaType::type(typeName.toUtf8().constData());
    if (typeId == 0) {
        qWarning() << "Error: unknown or invalid saved type:" << typeName << "...for setting at path:" << key;
        return stored;
    }
    // Margins were stored as text in the serializer's own form, which needs its own parser rather
    // than QVariant's conversion.
    if (typeId == marginsTypeId())
        return QVariant::fromValue(marginsFromString(stored.toString()));
    QVariant converted = stored;
    converted.convert(typeId);
    return converted;
}

// Text of any other form gives zero margins and a debug message. A number too large for an int
// reads as 0, which is what toInt() returns on failure.
QMargins QSettingsSerializer::marginsFromString(const QString &text)
{
    const QRegularExpressionMatch match = marginsPattern().match(text);
    if (!match.hasMatch()) {
        qDebug() << "Error: invalid Margins value when parsing using QSettingsSerializer:" << text;
        return QMargins(0, 0, 0, 0);
    }
    return QMargins(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                    match.captured(4).toInt());
}

// Gives the type id recorded for the item at the path, or 0 when there is no entry or the type is
// not registered.
int QSettingsSerializer::objectTypeAtPath(const QStringList &path)
{
    const QString name =
        storedValue(encodedPathString(path) + QLatin1Char('/') + objectTypeKeyName).toString();
    if (name.isEmpty())
        return 0;
    const QByteArray typeName = name.toUtf8();
    const int typeId = QMetaType::type(typeName.constData());
    // Structures are recorded under their full name and tried first. Any other name is taken as a
    // class that was recorded without its "*", so "Shape" is looked up as "Shape*".
    if (typeId != 0 && isMetaTypeSerializableStructure(typeId))
        return typeId;
    return QMetaType::type((typeName + '*').constData());
}

// Lists the decoded names directly below a path, first those with a value and then those with
// children. A name that has both comes twice. Companion entries are filtered from the values only,
// since they are values themselves.
QStringList QSettingsSerializer::childItemsAtPath(const QStringList &path)
{
    if (cacheBuilt)
        return childItemsAtPathUsingCache(path);
    QSharedPointer<QSettings> store = settings();
    store->beginGroup(encodedPathString(path));
    const QStringList keys = store->childKeys();
    const QStringList groups = store->childGroups();
    store->endGroup();
    QStringList items;
    items.reserve(keys.size() + groups.size());
    for (const QString &name : keys) {
        if (!isCompanionKeyName(name))
            items.append(decodedPathComponent(name));
    }
    for (const QString &name : groups)
        items.append(decodedPathComponent(name));
    return items;
}

QStringList QSettingsSerializer::childItemsAtPathUsingCache(const QStringList &path)
{
    const int node = cachedNode(path, path.size());
    if (node < 0)
        return QStringList();
    const CacheNode &entry = cacheNodes[size_t(node)];
    QStringList items;
    items.reserve(entry.keys.size() + entry.groups.size());
    for (const QStringView name : entry.keys)
        items.append(name.toString());
    for (const QStringView name : entry.groups)
        items.append(name.toString());
    return items;
}

// An item counts as an object or structure when something is stored below it, whatever its own
// value. The empty path has no parent to look in and is answered with false.
bool QSettingsSerializer::itemAtPathIsObjectOrStructure(const QStringList &path)
{
    if (path.isEmpty())
        return false;
    if (cacheBuilt)
        return itemAtPathIsObjectOrStructureUsingCache(path);
    QSharedPointer<QSettings> store = settings();
    store->beginGroup(encodedPathString(parentOf(path)));
    // QSettings lists names as stored, so the component is compared in its encoded form.
    const bool found = store->childGroups().contains(encodedPathComponent(path.last()));
    store->endGroup();
    return found;
}

// Unlike itemAtPathIsObjectOrStructure(), a plain value counts as well as a group.
bool QSettingsSerializer::itemAtPathExists(const QStringList &path)
{
    if (path.isEmpty())
        return false;
    if (cacheBuilt)
        return itemAtPathExistsUsingCache(path);
    QSharedPointer<QSettings> store = settings();
    store->beginGroup(encodedPathString(parentOf(path)));
    const QString name = encodedPathComponent(path.last());
    const bool found = store->childGroups().contains(name) || store->childKeys().contains(name);
    store->endGroup();
    return found;
}

bool QSettingsSerializer::itemAtPathIsObjectOrStructureUsingCache(const QStringList &path)
{
    const int node = path.isEmpty() ? -1 : cachedNodeOfPath(path);
    return node >= 0 && cacheNodes[size_t(node)].isGroup;
}

bool QSettingsSerializer::itemAtPathExistsUsingCache(const QStringList &path)
{
    const int node = path.isEmpty() ? -1 : cachedNodeOfPath(path);
    return node >= 0 && (cacheNodes[size_t(node)].isGroup || cacheNodes[size_t(node)].entry >= 0);
}

// The questions come property after property for one object, depth first:
// the nodes of the last path asked about are kept for each of its prefixes
// (the cache does not change after it is built), and only the components
// after the prefix a path shares with it are looked up.
int QSettingsSerializer::cachedNode(const QStringList &path, int size)
{
    // No nodes means nothing has been read yet or the keys were nested too deeply; every path is
    // then missing.
    if (cacheNodes.empty())
        return -1;
    // lastEntryNodes holds one node more than lastEntryPath has components: position i is the node
    // of the first i components, and position 0 is the top. The code below keeps that balance.
    if (lastEntryNodes.isEmpty())
        lastEntryNodes.append(0);
    const int comparable = qMin(lastEntryPath.size(), size);
    int shared = 0;
    while (shared < comparable && sameText(lastEntryPath.at(shared), path.at(shared)))
        ++shared;
    // The whole path is a prefix of the remembered one. Its node may still be -1, since missing
    // prefixes are remembered too.
    if (shared == size)
        return lastEntryNodes.at(size);
    // Only the parent is kept: its children asked about one after another
    // then cost one look-up each.
    if (shared < lastEntryPath.size()) {
        lastEntryPath.erase(lastEntryPath.begin() + shared, lastEntryPath.end());
        lastEntryNodes.resize(shared + 1);
    }
    int node = lastEntryNodes.at(shared);
    // After a/b/x the remembered path is a/b. Asking for a/b/y then shares two components, skips
    // this loop and costs a single look-up of "y" under b's node. Once a component is missing, the
    // rest of the path stays at -1 without further look-ups.
    for (int i = shared; i < size - 1; ++i) {
        node = node < 0 ? -1 : cacheChildren.value(node, path.at(i));
        lastEntryPath.append(path.at(i));
        lastEntryNodes.append(node);
    }
    return node < 0 ? -1 : cacheChildren.value(node, path.at(size - 1));
}

// The node must have an entry (0 or above); a node that is only a group has none. The reference
// holds until the next rebuild of the cache.
const QString &QSettingsSerializer::storedKeyOf(int node) const
{
    return cacheEntries.at(cacheNodes[size_t(node)].entry).key;
}

const QVariant &QSettingsSerializer::storedValueOf(int node) const
{
    return cacheEntries.at(cacheNodes[size_t(node)].entry).value;
}

int QSettingsSerializer::cachedNodeOfPath(const QStringList &path)
{
    return cachedNode(path, path.size());
}

int QSettingsSerializer::cachedChildCreatingIfNeeded(int parent, QStringView name)
{
    // The top node is nobody's child: 0 marks an entry made just now.
    int &child = cacheChildren.entry(parent, name);
    if (child == 0) {
        // Adding a node can move the others in memory, which is why nodes are known by number here
        // and not by pointer or reference.
        cacheNodes.emplace_back();
        child = int(cacheNodes.size()) - 1;
    }
    return child;
}

// Lists the items of a stored structure with the paths to read them from. Without a structure, or
// with an associative one, each name is a key; for a list, names that are not usable indexes are
// passed over.
QList<KeyAndValuePath> QSettingsSerializer::readKeysAndValuePathsForStructureAtPath(
    const QStringList &path, const NWSerializableStructureBase *structure)
{
    QList<KeyAndValuePath> result;
    const bool sequential = isSequential(structure);
    const QStringList items = childItemsAtPath(path);
    // Told once for the list, however many there are.
    bool outOfRange = false;
    for (const QString &item : items) {
        if (!sequential) {
            result.append({QVariant(item), pathForItemInAssociativeStructure(path, item)});
            continue;
        }
        int index = 0;
        switch (listItemName(item, index)) {
        case ListItemName::Index:
            break;
        case ListItemName::Size:
            continue;
        case ListItemName::NotAnIndex:
            qWarning() << "Warning: non-integer list index at:" << path;
            continue;
        case ListItemName::OutOfRange:
            outOfRange = true;
            continue;
        }
        // The item's own text where it is the index's decimal form.
        const bool canonical = item.size() < 10 && (item == QLatin1String("0") || item.at(0) != QLatin1Char('0'))
            && std::all_of(item.cbegin(), item.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        // Using the item's own text keeps key and path sharing the same characters and saves
        // making the number's text again. Any other spelling, such as "007", gets the path of its
        // number, "7". The key holds the name as text in both cases.
        result.append({QVariant(item), canonical ? extendedPath(path, item)
                                                 : pathForItemInSequentialStructure(path, index)});
    }
    if (outOfRange)
        qWarning() << "Warning: list index out of range at:" << path;
    return result;
}

namespace {

// The index that a list item name as the writer gives it stands for ("0",
// "17": decimal digits without a leading zero), or -1 for any other name.
int canonicalListIndex(QStringView name)
{
    // Nine digits at most, so the sum below stays under 1,000,000,000 and cannot overflow an int.
    // "0" passes, but "017" does not.
    if (name.isEmpty() || name.size() > 9 || (name.size() > 1 && name.front() == QLatin1Char('0')))
        return -1;
    int index = 0;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        index = index * 10 + (c.unicode() - '0');
    }
    return NWSerializableStructureBase::isListIndexInRange(index) ? index : -1;
}

} // namespace

const QString QSettingsSerializer::listSizeName = QStringLiteral("size");

// Sorts a decoded name into the cases that list readers tell apart. `index` is set only for names
// that are integers, also when the number is out of range.
QSettingsSerializer::ListItemName QSettingsSerializer::listItemName(const QString &name, int &index)
{
    if (name == listSizeName)
        return ListItemName::Size;
    if (!stringIsInteger(name))
        return ListItemName::NotAnIndex;
    index = name.toInt();
    return NWSerializableStructureBase::isListIndexInRange(index) ? ListItemName::Index : ListItemName::OutOfRange;
}

// Counts the items that a list at `path` would have, straight from the text and without loading
// it. With path cfg/items, the keys cfg/items/0/x, cfg/items/0/y, cfg/items/1 and cfg/items/size
// give 2. The callback answers false once the count is above `limit`, so a result over the limit
// says only that there are more.
qint64 QSettingsSerializer::listItemsInIniText(const QByteArray &text, const QStringList &path, qint64 limit)
{
    // The item names met so far as the store's cache lists them (decoded,
    // each once, the store's own entries left out): those the writer gives
    // by their index, the others by their names.
    std::vector<bool> indexes;
    QSet<QString> otherNames;
    qint64 items = 0;
    QString lastName;
    const auto decoded = [](QStringView stored) {
        return isPlainComponent(stored) ? stored.toString() : computeDecodedPathComponent(stored.toString());
    };
    const auto count = [&](const QString &key) {
        int start = 0;
        for (const QString &component : path) {
            // No further "/" means the key ends within the path, so it names no item below it.
            const int slash = key.indexOf(QLatin1Char('/'), start);
            if (slash < 0)
                return true;
            const QStringView stored = QStringView(key).mid(start, slash - start);
            // A plain name is compared as it stands, which spares making a string for most keys;
            // only the others are decoded.
            if (isPlainComponent(stored) ? stored != component : decoded(stored) != component)
                return true;
            start = slash + 1;
        }
        const int slash = key.indexOf(QLatin1Char('/'), start);
        const QStringView stored = QStringView(key).mid(start, slash < 0 ? key.size() - start : slash - start);
        // The entries of one item come together.
        if (stored == lastName || (slash < 0 && isCompanionKeyName(stored)))
            return true;
        // `stored` is a view of this call's key, so the name has to be copied to be compared with
        // the next one. Resizing and copying into one string avoids a new string per item.
        lastName.resize(int(stored.size()));
        std::copy(stored.begin(), stored.end(), lastName.begin());
        const int index = canonicalListIndex(stored);
        if (index >= 0) {
            // The flags grow up to the highest index met, which canonicalListIndex() has already
            // held to the range that lists allow.
            if (size_t(index) >= indexes.size())
                indexes.resize(size_t(index) + 1);
            if (!indexes[size_t(index)]) {
                indexes[size_t(index)] = true;
                ++items;
            }
        } else {
            // Names in another spelling, such as "007" or an escaped one, count if they decode to
            // a usable index. Each name counts once, just as the reader makes one item per name.
            const QString name = decoded(stored);
            int other = 0;
            if (listItemName(name, other) == ListItemName::Index && !otherNames.contains(name)) {
                otherNames.insert(name);
                ++items;
            }
        }
        return items <= limit;
    };
    // Text that does not load at all has none.
    return forEachIniKey(text, count) == IniReading::BadlyFormed ? 0 : items;
}

QList<KeyAndValuePath> QSettingsSerializer::readSimpleMapKeysAndValuePathsForStructureAtPath(
    const QStringList &path, const NWSerializableStructureBase *structure)
{
    return readKeysAndValuePathsForStructureAtPath(path, structure);
}

// Remembers both directions, so that the keys of the read come from the
// names as stored. A name that escaping leaves as it is needs no entry.
QString QSettingsSerializer::decodedStoredName(const QString &name)
{
    // (Unless another stored name already decodes to it.)
    if (isPlainComponent(name) && !encodedComponentCache.contains(name))
        return name;
    // From here on a name is entered in both tables. When two stored names decode to the same
    // text, the later one replaces the earlier as the spelling used for keys, which matches the
    // builder, where the later entry wins too.
    const auto known = decodedComponentCache.constFind(name);
    if (known != decodedComponentCache.constEnd())
        return known.value();
    // Both escaped forms start with "@", so a name without one is its own decoded form.
    const QString decoded = name.contains(QLatin1Char('@')) ? computeDecodedPathComponent(name) : name;
    encodedComponentCache.insert(decoded, name);
    decodedComponentCache.insert(name, decoded);
    return decoded;
}

// Whether both escaping and unescaping give the name back unchanged.
bool QSettingsSerializer::isPlainComponent(QStringView name)
{
    // The encoder escapes the empty name and names that look like companions, although they may
    // hold none of the characters tested below.
    if (name.isEmpty() || isCompanionKeyName(name))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('@') || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

// Fills the cache in one pass over the store's keys. Sorted, the keys of one
// group come together: only the groups that a key does not share with the
// key before it are new.
void QSettingsSerializer::recursivelyBuildChildGroupAndKeyStructures(QVector<IniEntry> entries)
{
    forgetRememberedPaths();
    cacheNodes.clear();
    // Names are views of these texts (or of decoded names the component
    // caches keep), which live as long as the cache.
    cacheEntries = std::move(entries);
    // Node 0 is the top, the parent of all first components. It has to exist before the first key,
    // and since it is nobody's child, 0 is free to mark a new slot in
    // cachedChildCreatingIfNeeded().
    cacheNodes.emplace_back();
    cacheNodes.reserve(size_t(cacheEntries.size()) + 1);
    cacheChildren.reset(cacheEntries.size());

    // The groups of the current key from the top: their nodes (the first is
    // the top) and where their names end in the key before. Sorted keys keep
    // a group's keys together, so each group is met once and costs one node.
    std::vector<int> open{0};
    QString openKey;
    std::vector<int> openEnds;
    std::vector<int> ends;
    // No stored name was escaped so far: a plain name then stands for
    // itself. Otherwise the decoded name that the component caches keep.
    const auto decodedName = [this](QStringView name) -> QStringView {
        if (encodedComponentCache.isEmpty() && isPlainComponent(name))
            return name;
        const QString stored = name.toString();
        const QString decoded = decodedStoredName(stored);
        // Same characters in memory means that nothing was decoded, so the view of the key itself
        // can be used. A view of the local copies would be left without its text when the lambda
        // returns.
        if (decoded.constData() == stored.constData())
            return name;
        // The entry exists, because decodedStoredName() has just put it there or found it there.
        return decodedComponentCache.constFind(stored).value();
    };

    for (int keyIndex = 0; keyIndex < cacheEntries.size(); ++keyIndex) {
        const QString &key = cacheEntries.at(keyIndex).key;
        const QChar *characters = key.constData();
        const int length = key.size();
        ends.clear();
        for (int i = 0; i < length; ++i) {
            if (characters[i] == QLatin1Char('/'))
                ends.push_back(i);
        }
        // For "a/b/x" the ends are 1, 3 and 5. The last one belongs to the value's own name, so
        // the key has two groups.
        ends.push_back(length);
        // Deeper keys than the walk follows make the file fail.
        if (int(ends.size()) > maximumStoredKeyDepth) {
            qWarning() << "Error: object tree nested too deeply at key:" << key.left(64) + QStringLiteral("...");
            reportTreeTooDeep();
            // Everything is dropped, not just the deep key, so that a read does not bring back
            // part of a tree.
            cacheNodes.clear();
            cacheChildren.reset(0);
            return;
        }

        // The groups this key shares with the key before: each of their
        // names ends at the same place and has the same characters.
        const int depth = int(ends.size()) - 1;
        // After "a/b/x" the groups a and b are open with ends 1 and 3. For "a/b/y" both are shared
        // and no group is looked up; for "a/c" only a stays open. The first key shares nothing, as
        // openEnds is still empty.
        int shared = 0;
        while (shared < int(openEnds.size()) && shared < depth && openEnds[size_t(shared)] == ends[size_t(shared)]) {
            const int start = shared == 0 ? 0 : ends[size_t(shared - 1)] + 1;
            const int size = ends[size_t(shared)] - start;
            if (std::memcmp(characters + start, openKey.constData() + start, size_t(size) * sizeof(QChar)) != 0)
                break;
            ++shared;
        }
        // `open` always has one element more than `openEnds`, for the top node; both are cut back
        // to the shared groups before new ones are added.
        openEnds.resize(size_t(shared));
        open.resize(size_t(shared) + 1);
        for (int i = shared; i < depth; ++i) {
            const int start = i == 0 ? 0 : ends[size_t(i - 1)] + 1;
            const QStringView decoded = decodedName(QStringView(key).mid(start, ends[size_t(i)] - start));
            const int node = cachedChildCreatingIfNeeded(open.back(), decoded);
            // The node may exist already, as a value of that name or because another stored name
            // decodes to the same text. The mark makes its parent list it as a group only once.
            if (!cacheNodes[size_t(node)].isGroup) {
                cacheNodes[size_t(node)].isGroup = true;
                cacheNodes[size_t(open.back())].groups.append(decoded);
            }
            open.push_back(node);
            openEnds.push_back(ends[size_t(i)]);
        }
        openKey = key;

        const int start = depth == 0 ? 0 : ends[size_t(depth - 1)] + 1;
        const QStringView name = QStringView(key).mid(start);
        // The store's own entries are read through their keys, never listed.
        if (isCompanionKeyName(name)) {
            // Kept under the stored key, because storedValue() looks companions up by text. With a
            // file, QSettings answers for them.
            if (inMemory)
                readValues.insert(key, cacheEntries.at(keyIndex).value);
            continue;
        }
        const QStringView decoded = decodedName(name);
        const int node = cachedChildCreatingIfNeeded(open.back(), decoded);
        // Two stored names can decode to the same one. The name is then listed once, and the entry
        // below is overwritten, so the later key gives the value.
        if (cacheNodes[size_t(node)].entry < 0)
            cacheNodes[size_t(open.back())].keys.append(decoded);
        cacheNodes[size_t(node)].entry = keyIndex;
    }
}

// The cache's children

void CacheChildren::reset(int expected)
{
    size_t size = 16;
    // At most about two thirds full, so that probes stay short.
    while (size * 2 < size_t(qMax(expected, 0)) * 3)
        size *= 2;
    table.assign(size, Slot());
    used = 0;
}

// Finds the child of `parent` with this name, or -1. A collision moves on to the next slot, so the
// first free slot ends the search; entry() keeps slots free, which is why the loop needs no other
// end.
int CacheChildren::value(int parent, QStringView name) const
{
    // Without this test the mask of an empty table would wrap to the largest number, and the first
    // read would be out of bounds.
    if (table.empty())
        return -1;
    const uint hash = hashOf(parent, name);
    const size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = table[i];
        if (slot.parent < 0)
            return -1;
        // The hash is compared first, so names are compared character by character only when they
        // very likely match.
        if (slot.hash == hash && slot.parent == parent && slot.name == name)
            return slot.child;
    }
}

// Finds the child's slot or takes a free one for it, leaving the child number for the caller to
// set. The reference holds only until a later call makes the table grow. The name is kept as a
// view, so its text has to outlive the table's use.
int &CacheChildren::entry(int parent, QStringView name)
{
    // Grows before searching, so the slot returned is in the final table. With 16 slots, the call
    // that finds 10 in use doubles them, as 33 is more than 32. An empty table gets its first
    // slots here too.
    if ((used + 1) * 3 > table.size() * 2)
        grow();
    const uint hash = hashOf(parent, name);
    const size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = table[i];
        if (slot.parent < 0) {
            slot.hash = hash;
            slot.parent = parent;
            slot.name = name;
            ++used;
            return slot.child;
        }
        if (slot.hash == hash && slot.parent == parent && slot.name == name)
            return slot.child;
    }
}

// Slots move by their stored hashes, without reading the names. No comparison is needed, since the
// old entries all differ, and the number in use stays the same.
void CacheChildren::grow()
{
    std::vector<Slot> old;
    old.swap(table);
    table.assign(qMax<size_t>(16, old.size() * 2), Slot());
    const size_t mask = table.size() - 1;
    for (const Slot &slot : old) {
        if (slot.parent < 0)
            continue;
        size_t i = slot.hash & mask;
        while (table[i].parent >= 0)
            i = (i + 1) & mask;
        table[i] = slot;
    }
}

// Free functions

QByteArray objectTypeNameForMetaTypeId(int typeId)
{
    const QByteArray name(QMetaType::typeName(typeId));
    if (isQObjectType(typeId)) {
        if (name.endsWith('*'))
            return name.left(name.size() - 1);
        qWarning().noquote() << "Error: tried to get type name for an object type that is not stored by pointer: "
                                    + QString::fromUtf8(name);
        return QByteArray();
    }
    if (isMetaTypeSerializableStructure(typeId))
        return name;
    qWarning().noquote()
        << "Error: tried to get type name for a value that is neither an object nor a serializable structure: "
            + QString::fromUtf8(name);
    return QByteArray();
}

// Base64 keeps the streamed bytes printable in an INI file. The stream runs at QDataStream's
// default version, as in serializableDataToIcon(), so setting a version has to be done in both.
QByteArray iconToSerializableData(const QIcon &icon)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << icon;
    return bytes.toBase64();
}

// The stream's state is not checked: empty data leaves nothing to read and gives an empty icon.
QIcon serializableDataToIcon(const QByteArray &data)
{
    const QByteArray bytes = QByteArray::fromBase64(data);
    QDataStream stream(bytes);
    QIcon icon;
    stream >> icon;
    return icon;
}

// Accepts a variant that already holds an icon as well as one with the Base64 form, which is what
// readStoredValue() passes.
QIcon entityVariantToIcon(const QVariant &value)
{
    if (value.userType() == QMetaType::QIcon)
        return value.value<QIcon>();
    return serializableDataToIcon(value.toByteArray());
}
