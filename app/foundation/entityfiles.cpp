#include "entityfiles.h"

#include "deepcopy.h"
#include "filetrailers.h"
#include "nwquintaroentity.h"
#include "objecttreeserialization.h"
#include "quintaroqsettingsserializer.h"

#include <QDebug>

namespace {

// The INI bytes of the entity's tree; empty bytes (and NoError) for a tree
// without values.
NWDataError iniBytesOfEntity(NWQuintaroEntity *entity, QByteArray &bytes)
{
    QuintaroQSettingsSerializer store{QSettingsSerializer::Options()};
    saveObject(store, entity);
    return NWDataError(store.iniText(bytes));
}

NWDataError loadEntityFromIniBytes(NWQuintaroEntity *entity, const QByteArray &bytes)
{
    // Pasted and dropped bytes are held to the limit of files.
    if (bytes.size() > maximumEntityFileSize)
        return InvalidData;
    QuintaroQSettingsSerializer store{QSettingsSerializer::DontCreateFile};
    const int error = store.readIniText(bytes);
    if (error != NoError)
        return NWDataError(error);
    store.synchronize();
    const int status = store.status();
    if (status != NoError)
        return NWDataError(status);
    loadObject(store, entity);
    return NWDataError(store.status());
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

} // namespace

NWDataError saveObjectToFile(const QString &filePath, NWQuintaroEntity *entity)
{
    QByteArray bytes;
    const NWDataError error = iniBytesOfEntity(entity, bytes);
    if (error != NoError)
        return error;
    return writeEntityFile(filePath, bytes);
}

NWDataError loadObjectFromFile(const QString &filePath, NWQuintaroEntity *entity)
{
    QByteArray bytes;
    const NWDataError error = readEntityFile(filePath, bytes);
    if (error != NoError)
        return error;
    return loadEntityFromIniBytes(entity, bytes);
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
    error = loadEntityFromIniBytes(entity, bytes);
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
