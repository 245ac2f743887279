#pragma once

#include "nwdataerror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class NWQuintaroEntity;

// Entity files: the INI text of an entity's tree written by the application
// store at the empty root, optionally followed by the "sourceHash" and
// "checksum" trailer lines. Every file is written in one commit; the byte
// forms work in a private temporary folder.

NWDataError saveObjectToFile(const QString &filePath, NWQuintaroEntity *entity);
// saveObjectToFile for a file that goes without trailer lines but must tell
// whether it is whole: each list of the entity ends in an entry that says
// how many items it holds, the last line of its section, which a file cut
// at a line end in or before that section loses (see FileVouch::Nothing).
NWDataError saveObjectToFileWithListSizes(const QString &filePath, NWQuintaroEntity *entity);
// A missing file gives FileNotFound and leaves the entity untouched; a file
// without a single value (empty, or comments only) is no entity's file and
// gives InvalidFormat.
NWDataError loadObjectFromFile(const QString &filePath, NWQuintaroEntity *entity);

// What vouches for the bytes of an entity file, and so what they must show
// of themselves to be taken as whole.
enum class FileVouch {
    // A matching checksum: they are read as they stand.
    Checksum,
    // Trailer lines without a matching checksum: every entry must be one
    // that the entity read from them writes back as it stands.
    Trailers,
    // No trailer lines: as Trailers, and each list of the entity must end in
    // the entry that says how many items it holds.
    Nothing,
};
// loadObjectFromFile for the bytes of a file that was read already. Bytes
// that do not read whole by their vouch give InvalidFormat with `flaw` (when
// given) saying why, in words for the user, and `unverifiable` (when given)
// telling whether that is only that nothing shows them whole (a list without
// its size entry, where every entry reads back) rather than damage.
NWDataError loadObjectFromFileBytes(const QByteArray &bytes, NWQuintaroEntity *entity,
                                    FileVouch vouch = FileVouch::Checksum, QString *flaw = nullptr,
                                    bool *unverifiable = nullptr);
// loadObjectFromFile for a file that saveObjectToFileWithListSizes writes.
// One without trailer lines that lacks only its size entries (each other
// entry reads back as written), as an earlier writer left it, is written
// again with them; the read stands whether that write succeeds or not.
NWDataError loadObjectFromFileWithListSizes(const QString &filePath, NWQuintaroEntity *entity);
// The items that loading the bytes reads into the entity's list `property`,
// counted before anything is built: a count above `limit` is given as soon
// as it is found.
qint64 listItemsInFileBytes(const QByteArray &bytes, const QString &property, qint64 limit);

// Whether a file holds a value or a subtree at a path.
using ItemInFile = std::function<bool(const QStringList &path)>;
// loadObjectFromFile for a file without trailer lines that must be whole:
// its last line ends with its line end, as the writer ends every line, and
// `isWhole`, asked once the entity was read, finds what every such file of
// the program holds, and it reads whole as bytes vouched for by trailers
// alone do (see FileVouch). Otherwise InvalidFormat, and the entity may hold
// what was read.
NWDataError loadWholeObjectFromFile(const QString &filePath, NWQuintaroEntity *entity,
                                    const std::function<bool(const ItemInFile &)> &isWhole);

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
