#pragma once

#include "nwdataerror.h"

#include <QByteArray>
#include <QString>

class NWQuintaroEntity;

// Entity files: the INI text of an entity's tree written by the application
// store at the empty root, optionally followed by the "sourceHash" and
// "checksum" trailer lines. Every file is written in one commit; the byte
// forms work in a private temporary folder.

NWDataError saveObjectToFile(const QString &filePath, NWQuintaroEntity *entity);
// A missing file gives FileNotFound and leaves the entity untouched.
NWDataError loadObjectFromFile(const QString &filePath, NWQuintaroEntity *entity);

NWDataError serializeQuintaroObjectToByteArray(NWQuintaroEntity *entity, QByteArray &bytes);
// With `setupAfterDuplication` the pasted entities are prepared like
// duplicates.
NWDataError deserializeQuintaroObjectFromByteArray(NWQuintaroEntity *entity, const QByteArray &bytes,
                                                   bool setupAfterDuplication);

NWDataError saveObjectToFileWithSourceHashAndChecksum(const QString &filePath, NWQuintaroEntity *entity);
// Loads the file and reports its source hash (null without one) and whether
// its checksum is valid; both are left null and false when loading fails.
NWDataError loadObjectFromFileWithSourceHashAndValidateChecksum(const QString &filePath, NWQuintaroEntity *entity,
                                                                QString &sourceHash, bool &checksumValid);

// Deep copy, then set-up after duplication of the target and everything in it.
void duplicateQuintaroEntities(const NWQuintaroEntity *source, NWQuintaroEntity *target, bool sameClassRequired);
// setupObjectAfterDuplication on the entity, then on every NWQuintaroEntity
// below it, parents before their children.
void setupObjectHierarchyAfterDuplication(NWQuintaroEntity *entity);
