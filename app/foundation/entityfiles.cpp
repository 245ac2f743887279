#include "entityfiles.h"

#include "deepcopy.h"
#include "filetrailers.h"
#include "inibytes.h"
#include "nwquintaroentity.h"
#include "objecttreeserialization.h"
#include "quintaroqsettingsserializer.h"
#include "reflectionhelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaProperty>

namespace {

// The INI bytes of the entity's tree; empty bytes (and NoError) for a tree
// without values.
NWDataError iniBytesOfEntity(NWQuintaroEntity *entity, QByteArray &bytes,
                             QSettingsSerializer::Options options = QSettingsSerializer::Options())
{
    QuintaroQSettingsSerializer store{options};
    saveObject(store, entity);
    return NWDataError(store.iniText(bytes));
}

// What a file must be beyond readable INI text; null checks nothing.
struct FileRules
{
    bool needsValues = false;
    const std::function<bool(const ItemInFile &)> *isWhole = nullptr;
    // The text ends with a line end, and every entry is one that the entity
    // read from it writes back.
    bool readsBack = false;
    // Each list of the entity ends in the entry that says its size.
    bool listsSayTheirSize = false;
};

QString flawText(const char *text)
{
    return QCoreApplication::translate("EntityFiles", text);
}

// The first entry of the INI text that the entity read from it does not
// write back as it stands: damage that turned a line into another key, or a
// value into one that reads as something else or not at all. Null when
// every entry reads back.
QString firstEntryNotReadBack(NWQuintaroEntity *entity, const QByteArray &text)
{
    QVector<IniEntry> read;
    bool plain = false;
    if (readIniBytes(text, read, IniStreamedValues::Decoded, &plain) != IniReading::Read || !plain)
        return flawText("a line is of a form that Quintaro never writes");
    QByteArray written;
    QVector<IniEntry> writtenEntries;
    // A list's size entry, where the text has one, must be its size.
    if (iniBytesOfEntity(entity, written, QSettingsSerializer::WriteRootListSizes) != NoError
        || readIniBytes(written, writtenEntries) != IniReading::Read)
        return flawText("what it holds cannot be written again");
    // Both lists are sorted by key.
    auto next = writtenEntries.cbegin();
    for (const IniEntry &entry : qAsConst(read)) {
        while (next != writtenEntries.cend() && next->key < entry.key)
            ++next;
        if (next == writtenEntries.cend() || next->key != entry.key || next->value != entry.value)
            return flawText("the entry \"%1\" does not read as it is written").arg(entry.key);
    }
    return QString();
}

// The first list of the entity whose size entry the store does not hold:
// the entry a file cut at a line end loses first. Null when every list has
// one.
QString firstListWithoutSize(NWQuintaroEntity *entity, QSettingsSerializer &store)
{
    const QMetaObject *type = entity->metaObject();
    const QSet<QByteArray> notWritten = propertiesNotWrittenWhenSerializing(type);
    const QSet<QByteArray> notInPath = notIncludedInPathProperties(type);
    for (int i = type->propertyOffset(); i < type->propertyCount(); ++i) {
        const QMetaProperty property = type->property(i);
        if (!property.isStored(entity) || notWritten.contains(property.name())
            || propertyIsNotIncludedInSerializationPath(property, notInPath))
            continue;
        const QVariant value = property.read(entity);
        const NWSerializableStructureBase *list = serializableStructureInVariant(value);
        if (!list || !list->isSequentialStructure())
            continue;
        const QString name = QString::fromLatin1(property.name());
        if (!store.itemAtPathExists({name, QSettingsSerializer::listSizeName}))
            return flawText("no line says how many %1 it holds").arg(name);
    }
    return QString();
}

// What keeps bytes from reading whole by their rules.
struct FileFlaw
{
    QString text;
    // Only that nothing shows them whole (a list without its size entry),
    // where every entry reads back: no damage that they show.
    bool unverifiable = false;
};

// Loads the entity from the bytes and finds their flaw, which is no error
// here.
NWDataError readEntityFromIniBytes(NWQuintaroEntity *entity, const QByteArray &bytes, const FileRules &rules,
                                   FileFlaw &flaw)
{
    // Pasted and dropped bytes are held to the limit of files.
    if (bytes.size() > maximumEntityFileSize)
        return InvalidData;
    // The writer ends every line with its line end.
    if (rules.readsBack && !bytes.endsWith('\n')) {
        flaw.text = flawText("it ends within a line");
        return InvalidFormat;
    }
    QuintaroQSettingsSerializer store{QSettingsSerializer::DontCreateFile};
    const int error = store.readIniText(bytes);
    if (error != NoError)
        return NWDataError(error);
    store.synchronize();
    const int status = store.status();
    if (status != NoError)
        return NWDataError(status);
    if (rules.needsValues && store.childItemsAtPath(QStringList()).isEmpty())
        return InvalidFormat;
    loadObject(store, entity);
    if (store.status() != NoError)
        return NWDataError(store.status());
    if (rules.isWhole && !(*rules.isWhole)([&store](const QStringList &path) { return store.itemAtPathExists(path); }))
        return InvalidFormat;
    // Damage first: a missing size only leaves the rest unchecked.
    if (rules.readsBack)
        flaw.text = firstEntryNotReadBack(entity, bytes);
    if (flaw.text.isNull() && rules.listsSayTheirSize) {
        flaw.text = firstListWithoutSize(entity, store);
        flaw.unverifiable = !flaw.text.isNull();
    }
    return NoError;
}

// readEntityFromIniBytes with a flaw as InvalidFormat.
NWDataError loadEntityFromIniBytes(NWQuintaroEntity *entity, const QByteArray &bytes, const FileRules &rules = {},
                                   FileFlaw *flaw = nullptr)
{
    FileFlaw found;
    const NWDataError error = readEntityFromIniBytes(entity, bytes, rules, found);
    if (flaw)
        *flaw = found;
    if (error != NoError || found.text.isNull())
        return error;
    qWarning().noquote() << QStringLiteral("Error: the file does not read whole: %1").arg(found.text);
    return InvalidFormat;
}

const FileRules entityFile{true, nullptr, false, false};

FileRules rulesOfVouch(FileVouch vouch)
{
    return {true, nullptr, vouch != FileVouch::Checksum, vouch == FileVouch::Nothing};
}

NWDataError readEntityFile(const QString &filePath, QByteArray &bytes)
{
    return readRegularFile(filePath, bytes);
}

NWDataError writeEntityFile(const QString &filePath, const QByteArray &bytes)
{
    // What is saved must open again.
    if (bytes.size() > maximumEntityFileSize) {
        qWarning().noquote() << QStringLiteral("Error: refused to write \"%1\": %2 bytes are more than the %3 that "
                                               "a file may have to be opened")
                                    .arg(filePath)
                                    .arg(bytes.size())
                                    .arg(maximumEntityFileSize);
        return FileTooLargeToOpen;
    }
    return writeWholeFile(filePath, bytes);
}

NWDataError saveEntityFile(const QString &filePath, NWQuintaroEntity *entity,
                           QSettingsSerializer::Options options = QSettingsSerializer::Options())
{
    QByteArray bytes;
    const NWDataError error = iniBytesOfEntity(entity, bytes, options);
    if (error != NoError)
        return error;
    return writeEntityFile(filePath, bytes);
}

} // namespace

NWDataError saveObjectToFile(const QString &filePath, NWQuintaroEntity *entity)
{
    return saveEntityFile(filePath, entity);
}

NWDataError loadObjectFromFile(const QString &filePath, NWQuintaroEntity *entity)
{
    QByteArray bytes;
    const NWDataError error = readEntityFile(filePath, bytes);
    if (error != NoError)
        return error;
    return loadObjectFromFileBytes(bytes, entity);
}

NWDataError saveObjectToFileWithListSizes(const QString &filePath, NWQuintaroEntity *entity)
{
    return saveEntityFile(filePath, entity, QSettingsSerializer::WriteRootListSizes);
}

NWDataError loadObjectFromFileBytes(const QByteArray &bytes, NWQuintaroEntity *entity, FileVouch vouch,
                                    QString *flaw, bool *unverifiable)
{
    FileFlaw found;
    const NWDataError error = loadEntityFromIniBytes(entity, bytes, rulesOfVouch(vouch), &found);
    if (flaw)
        *flaw = found.text;
    if (unverifiable)
        *unverifiable = found.unverifiable;
    return error;
}

NWDataError loadObjectFromFileWithListSizes(const QString &filePath, NWQuintaroEntity *entity)
{
    QByteArray bytes;
    NWDataError error = readEntityFile(filePath, bytes);
    if (error != NoError)
        return error;
    // Only whole lines can show that every entry reads back.
    const bool sizesMayBeMissing = trailersOfData(bytes) == FileTrailers::Missing && bytes.endsWith('\n');
    FileFlaw flaw;
    error = readEntityFromIniBytes(entity, bytes, sizesMayBeMissing ? rulesOfVouch(FileVouch::Nothing) : entityFile,
                                   flaw);
    if (error != NoError || !flaw.unverifiable)
        return error;
    // Through a link it would be another file's.
    if (QFileInfo(filePath).isSymLink())
        return NoError;
    if (saveObjectToFileWithListSizes(filePath, entity) == NoError)
        qInfo().noquote() << QStringLiteral("Note: \"%1\" now says how many items each of its lists holds")
                                 .arg(filePath);
    return NoError;
}

qint64 listItemsInFileBytes(const QByteArray &bytes, const QString &property, qint64 limit)
{
    return QSettingsSerializer::listItemsInIniText(bytes, {property}, limit);
}

NWDataError loadWholeObjectFromFile(const QString &filePath, NWQuintaroEntity *entity,
                                    const std::function<bool(const ItemInFile &)> &isWhole)
{
    QByteArray bytes;
    const NWDataError error = readEntityFile(filePath, bytes);
    if (error != NoError)
        return error;
    return loadEntityFromIniBytes(entity, bytes, {true, &isWhole, true, false});
}

NWDataError serializeQuintaroObjectToByteArray(NWQuintaroEntity *entity, QByteArray &bytes)
{
    const NWDataError error = iniBytesOfEntity(entity, bytes);
    if (error != NoError)
        return error;
    return bytes.isEmpty() ? InvalidData : NoError;
}

NWDataError deserializeQuintaroObjectFromByteArray(NWQuintaroEntity *entity, const QByteArray &bytes,
                                                   bool setupAfterDuplication)
{
    const NWDataError error = loadEntityFromIniBytes(entity, bytes);
    if (setupAfterDuplication)
        setupObjectHierarchyAfterDuplication(entity);
    return error;
}

NWDataError saveObjectToFileWithSourceHashAndChecksum(const QString &filePath, NWQuintaroEntity *entity)
{
    QByteArray bytes;
    const NWDataError error = iniBytesOfEntity(entity, bytes);
    if (error != NoError)
        return error;
    appendSourceHashToData(bytes);
    appendChecksumToData(bytes);
    return writeEntityFile(filePath, bytes);
}

NWDataError loadObjectFromFileWithSourceHashAndValidateChecksum(const QString &filePath, NWQuintaroEntity *entity,
                                                                QString &sourceHash, bool &checksumValid)
{
    sourceHash = QString();
    checksumValid = false;
    QByteArray bytes;
    NWDataError error = readEntityFile(filePath, bytes);
    if (error != NoError)
        return error;
    error = loadEntityFromIniBytes(entity, bytes, entityFile);
    if (error != NoError)
        return error;
    getSourceHashAndValidateChecksumFromData(bytes, sourceHash, checksumValid);
    return NoError;
}

void duplicateQuintaroEntities(const NWQuintaroEntity *source, NWQuintaroEntity *target, bool sameClassRequired)
{
    deepCopyObject(source, target, sameClassRequired);
    setupObjectHierarchyAfterDuplication(target);
}

void setupObjectHierarchyAfterDuplication(NWQuintaroEntity *entity)
{
    if (!entity)
        return;
    entity->setupObjectAfterDuplication();
    const QList<NWQuintaroEntity *> descendants = entity->findChildren<NWQuintaroEntity *>();
    for (NWQuintaroEntity *descendant : descendants)
        descendant->setupObjectAfterDuplication();
}
