#include "filetrailers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

namespace {

const QByteArray checksumKey = QByteArrayLiteral("checksum");
const QByteArray sourceHashKey = QByteArrayLiteral("sourceHash");

QByteArray metadataPrefix(const QByteArray &key)
{
    return "; " + key + '=';
}

// Calls `visit` with every line of `data` as text mode reads it: with its
// line feed, a carriage return before the line feed dropped.
template<typename Visitor>
void forEachTextLine(const QByteArray &data, Visitor visit)
{
    int start = 0;
    while (start < data.size()) {
        const int feed = data.indexOf('\n', start);
        if (feed < 0) {
            visit(QByteArray::fromRawData(data.constData() + start, data.size() - start));
            return;
        }
        int end = feed;
        if (end > start && data.at(end - 1) == '\r') {
            QByteArray line(data.constData() + start, end - 1 - start);
            line.append('\n');
            visit(line);
        } else {
            visit(QByteArray::fromRawData(data.constData() + start, feed + 1 - start));
        }
        start = feed + 1;
    }
}

QByteArray readAllOf(QIODevice *device)
{
    if (!device || !device->open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray data = device->readAll();
    device->close();
    return data;
}

QByteArray readFileOrEmpty(const QString &path)
{
    QByteArray data;
    readWholeFile(path, data);
    return data;
}

QSettings applicationSettings()
{
    return QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro"));
}

} // namespace

QFileDevice::FileError writeWholeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.error();
    if (file.write(data) != data.size()) {
        const QFileDevice::FileError error = file.error();
        file.cancelWriting();
        return error != QFileDevice::NoError ? error : QFileDevice::WriteError;
    }
    if (!file.commit())
        return file.error() != QFileDevice::NoError ? file.error() : QFileDevice::WriteError;
    return QFileDevice::NoError;
}

QFileDevice::FileError readWholeFile(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.error();
    data = file.readAll();
    const QFileDevice::FileError error = file.error();
    file.close();
    return error;
}

QByteArray calculateChecksumForDevice(QIODevice *device)
{
    return calculateChecksumForData(readAllOf(device));
}

QByteArray calculateChecksumForFile(const QString &path)
{
    return calculateChecksumForData(readFileOrEmpty(path));
}

QByteArray calculateChecksumForData(const QByteArray &data)
{
    const QByteArray excluded = metadataPrefix(checksumKey);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    forEachTextLine(data, [&](const QByteArray &line) {
        if (!line.startsWith(excluded))
            hash.addData(line);
    });
    hash.addData(checksumSuffix());
    return hash.result();
}

void appendMetadataToDevice(QIODevice *device, const QByteArray &key, const QByteArray &value)
{
    if (!device || !device->open(QIODevice::Append))
        return;
    device->write(metadataPrefix(key) + value + '\n');
    device->close();
}

void appendMetadataToIniFile(const QString &path, const QByteArray &key, const QByteArray &value)
{
    QByteArray data;
    if (readWholeFile(path, data) != QFileDevice::NoError)
        return;
    appendMetadataToIniData(data, key, value);
    writeWholeFile(path, data);
}

void appendMetadataToIniData(QByteArray &data, const QByteArray &key, const QByteArray &value)
{
    data.append(metadataPrefix(key) + value + '\n');
}

QByteArray readMetadataFromDevice(QIODevice *device, const QByteArray &key)
{
    return readMetadataFromIniData(readAllOf(device), key);
}

QByteArray readMetadataFromIniFile(const QString &path, const QByteArray &key)
{
    return readMetadataFromIniData(readFileOrEmpty(path), key);
}

QByteArray readMetadataFromIniData(const QByteArray &data, const QByteArray &key)
{
    // The first line that starts with the prefix: at the very start or after
    // a line feed. Trimming drops a carriage return before the next feed.
    const QByteArray prefix = metadataPrefix(key);
    int start = 0;
    if (!data.startsWith(prefix)) {
        start = data.indexOf('\n' + prefix);
        if (start < 0)
            return QByteArray();
        ++start;
    }
    const int valueStart = start + prefix.size();
    const int feed = data.indexOf('\n', valueStart);
    QByteArray value = data.mid(valueStart, feed < 0 ? -1 : feed - valueStart).trimmed();
    if (value.isNull())
        value = QByteArray("");
    return value;
}

void appendChecksumToFile(const QString &path)
{
    QByteArray data;
    if (readWholeFile(path, data) != QFileDevice::NoError)
        return;
    appendChecksumToData(data);
    writeWholeFile(path, data);
}

void appendChecksumToData(QByteArray &data)
{
    appendMetadataToIniData(data, checksumKey, calculateChecksumForData(data).toBase64());
}

QByteArray readChecksumFromFile(const QString &path)
{
    return readChecksumFromData(readFileOrEmpty(path));
}

QByteArray readChecksumFromData(const QByteArray &data)
{
    const QByteArray stored = readMetadataFromIniData(data, checksumKey);
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(stored, QByteArray::AbortOnBase64DecodingErrors);
    // Only the canonical text counts, so a line that lost its padding fails.
    if (!decoded || decoded.decoded.toBase64() != stored)
        return QByteArray();
    return decoded.decoded;
}

void appendSourceHashToFile(const QString &path)
{
    appendMetadataToIniFile(path, sourceHashKey, getComputerKey().toUtf8());
}

void appendSourceHashToData(QByteArray &data)
{
    appendMetadataToIniData(data, sourceHashKey, getComputerKey().toUtf8());
}

QString readSourceHashFromFile(const QString &path)
{
    return readSourceHashFromData(readFileOrEmpty(path));
}

QString readSourceHashFromData(const QByteArray &data)
{
    const QByteArray value = readMetadataFromIniData(data, sourceHashKey);
    return value.isNull() ? QString() : QString::fromUtf8(value);
}

void getSourceHashAndValidateChecksumFromFile(const QString &path, QString &sourceHash, bool &checksumValid)
{
    getSourceHashAndValidateChecksumFromData(readFileOrEmpty(path), sourceHash, checksumValid);
}

void getSourceHashAndValidateChecksumFromData(const QByteArray &data, QString &sourceHash, bool &checksumValid)
{
    sourceHash = readSourceHashFromData(data);
    const QByteArray stored = readChecksumFromData(data);
    // Every written file ends with the checksum line's line feed; without it
    // the file was cut short.
    checksumValid = data.endsWith('\n') && !stored.isEmpty() && stored == calculateChecksumForData(data);
}

const char *const checksumSuffixSettingKey = "fileChecksumSuffix";
const char *const machineKeySuffixSettingKey = "machineKeySuffix";

QByteArray defaultChecksumSuffix()
{
    static const char suffix[] = "Q7n#tRo-L1ne*Int3grity~Sa1t!2x";
    static_assert(sizeof(suffix) - 1 == 30, "the checksum suffix has 30 characters");
    return QByteArray(suffix);
}

QString defaultMachineKeySuffix()
{
    static const char suffix[] = "5A1C93E07B4D2F86C1E9A3370D8B64F2A59C1E07";
    static_assert(sizeof(suffix) - 1 == 40, "the machine key suffix has 40 digits");
    return QString::fromLatin1(suffix);
}

QByteArray checksumSuffix()
{
    const QString value = applicationSettings().value(checksumSuffixSettingKey).toString();
    return value.isEmpty() ? defaultChecksumSuffix() : value.toLatin1();
}

QString machineKeySuffix()
{
    const QString value = applicationSettings().value(machineKeySuffixSettingKey).toString();
    return value.isEmpty() ? defaultMachineKeySuffix() : value;
}

QString platformUuidFromMachineId(const QByteArray &machineId)
{
    const QString digits = QString::fromLatin1(machineId).trimmed();
    static const QRegularExpression identity(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!identity.match(digits).hasMatch())
        return QString();
    const QString upper = digits.toUpper();
    return upper.mid(0, 8) + '-' + upper.mid(8, 4) + '-' + upper.mid(12, 4) + '-' + upper.mid(16, 4) + '-'
        + upper.mid(20, 12);
}

QString computerKeyForPlatformUuid(const QString &uuid)
{
    if (uuid.isEmpty())
        return QString();
    const QByteArray digest =
        QCryptographicHash::hash((uuid.toUpper() + machineKeySuffix()).toLatin1(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex().toUpper());
}

QString getComputerKey()
{
    static QMutex mutex;
    static QString key;
    QMutexLocker lock(&mutex);
    if (!key.isEmpty())
        return key;
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const QString uuid = platformUuidFromMachineId(readFileOrEmpty(QString::fromLatin1(path)));
        if (!uuid.isEmpty()) {
            key = computerKeyForPlatformUuid(uuid);
            break;
        }
    }
    return key;
}
