#pragma once

#include "nwdataerror.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class QIODevice;

// Trailer lines of entity files: "; key=value" lines after the INI text. The
// "checksum" trailer carries a SHA-256 digest of every other line, the
// "sourceHash" trailer the machine key of the computer that wrote the file.

// Replaces the file's content in one piece: on any failure (a full disk, a
// read-only file system, a missing folder, the file-size limit) the old file
// stays whole and the reason is returned and logged; NoError on success.
// WrittenButNotSynced when the new file is in place but its folder could not
// be synced.
NWDataError writeWholeFile(const QString &path, const QByteArray &data);
// Largest project, menu, button or macro file that is read.
constexpr qint64 maximumEntityFileSize = qint64(128) << 20;
// Reads the whole of a regular file of at most `maxSize` bytes. Anything else
// (a FIFO, a device, a folder) is refused before it is opened, so nothing
// blocks; a read error, a file past the limit and a file that ends before
// its size are failures, and the reason is logged. FileNotFound for a
// missing file or a link that leads nowhere, InvalidFormat when it is not a
// regular file, InvalidData past the limit, IOError for a file that ends
// before its size; otherwise the system's reason (readErrorToNWDataError).
NWDataError readRegularFile(const QString &path, QByteArray &data, qint64 maxSize = maximumEntityFileSize);
// readRegularFile as a file error: NoError on success.
QFileDevice::FileError readWholeFile(const QString &path, QByteArray &data);

// Digest of the lines of the device's content (see calculateChecksumForData).
QByteArray calculateChecksumForDevice(QIODevice *device);
QByteArray calculateChecksumForFile(const QString &path);
// SHA-256 over every line that does not begin with "; checksum=", each with
// its line feed (a carriage return before it dropped, a last line without one
// taken as is), followed by the checksum suffix.
QByteArray calculateChecksumForData(const QByteArray &data);

// Appends "; key=value\n". The file form rewrites the file in one commit.
void appendMetadataToDevice(QIODevice *device, const QByteArray &key, const QByteArray &value);
void appendMetadataToIniFile(const QString &path, const QByteArray &key, const QByteArray &value);
void appendMetadataToIniData(QByteArray &data, const QByteArray &key, const QByteArray &value);

// The value of the first "; key=" line, trimmed; null when there is none.
QByteArray readMetadataFromDevice(QIODevice *device, const QByteArray &key);
QByteArray readMetadataFromIniFile(const QString &path, const QByteArray &key);
QByteArray readMetadataFromIniData(const QByteArray &data, const QByteArray &key);

void appendChecksumToFile(const QString &path);
void appendChecksumToData(QByteArray &data);
// The stored digest; empty when the line is missing or not canonical base64.
QByteArray readChecksumFromFile(const QString &path);
QByteArray readChecksumFromData(const QByteArray &data);

void appendSourceHashToFile(const QString &path);
void appendSourceHashToData(QByteArray &data);
QString readSourceHashFromFile(const QString &path);
QString readSourceHashFromData(const QByteArray &data);

// How a file's bytes end: in trailer lines as the writer leaves them (a
// "checksum" line of a whole digest, and a line end at the very end), without
// any trailer line (but with a line end at the very end), or cut short or
// damaged there (a "sourceHash" line without a "checksum" line of a whole
// digest, or no line end at the very end). Says nothing of whether the
// checksum matches.
enum class FileTrailers { Whole, Missing, Cut };
FileTrailers trailersOfData(const QByteArray &data);

void getSourceHashAndValidateChecksumFromFile(const QString &path, QString &sourceHash, bool &checksumValid);
void getSourceHashAndValidateChecksumFromData(const QByteArray &data, QString &sourceHash, bool &checksumValid);

// Settings that hold the suffixes hashed after the checksummed lines and
// after the platform UUID, and their default values.
extern const char *const checksumSuffixSettingKey;
extern const char *const machineKeySuffixSettingKey;
QByteArray defaultChecksumSuffix();
QString defaultMachineKeySuffix();
QByteArray checksumSuffix();
QString machineKeySuffix();

// The platform UUID (8-4-4-4-12, upper case) from the contents of a machine
// identity file; empty when they hold no 32-digit identity.
QString platformUuidFromMachineId(const QByteArray &machineId);
// SHA-1 of the upper-case UUID followed by the key suffix, in upper-case
// hexadecimal; empty for an empty UUID.
QString computerKeyForPlatformUuid(const QString &uuid);
// The machine key of this computer, computed once per process from
// /etc/machine-id (or /var/lib/dbus/machine-id); empty when neither holds an
// identity, in which case the next call tries again.
QString getComputerKey();
