#pragma once

#include "kvfexport.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QObject;
class QPixmap;

// File, network and image helpers of the framework's common module.

// SHA-1 of the whole file, the raw 20 bytes; empty when it cannot be read.
KVF_EXPORT QByteArray KVFGetFileHash(const QString &path);
// SHA-256 of the whole file as lower-case hexadecimal; empty when it cannot be read.
KVF_EXPORT QString KVFGetFileHash256(const QString &path);

// A path holds no zero byte: the system's calls (and QFile's own open) would
// cut it there and reach another file. A path with one is refused, with an
// error in the log.
bool KVFIsUsableFilePath(const QString &path);

// Whether any write bit (owner, group or other) is set.
KVF_EXPORT bool KVFIsFileWriteable(const QString &path);
// Clears every write bit.
KVF_EXPORT bool KVFSetFileReadOnly(const QString &path);
// Lets the owner write; never grants group or other write.
KVF_EXPORT bool KVFSetFileWriteable(const QString &path);

// Removes a folder with everything under it. Symbolic links are removed as
// links: the walk never descends into what they point at.
KVF_EXPORT bool KVFRemoveDirAndContents(const QString &folder);
// Copies a folder tree into the destination, keeping what is already there.
// Symbolic links are copied as links.
KVF_EXPORT void KVFCopyFolder(const QString &source, const QString &destination);

// The environment variable "APPDATA"; empty when it is not set.
KVF_EXPORT QString KVFGetAppData();
// Creates an empty file of a unique name in the temporary folder and
// returns its path; empty when it cannot be created.
KVF_EXPORT QString KVFGetTempFileName();

// Blocking HTTP GET of a path on the configured web host ("kvf"/"regserver").
// Answers the body, or the bytes "<error>" with *ok false when the request
// fails, answers an error status or takes longer than the time-out.
KVF_EXPORT QByteArray KVFExecHttpGet(QObject *parent, const QString &path, bool *ok = nullptr,
                                     int timeoutMs = 30000);

// A horizontal strip of resource images (":/" + name), cached per name list.
KVF_EXPORT QPixmap KVFConcatPixmaps(const std::vector<QString> &names);
// A horizontal strip of the given pixmaps.
KVF_EXPORT QPixmap KVFConcatPixmaps(const std::vector<QPixmap> &pixmaps);
