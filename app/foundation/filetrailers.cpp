/*
 * Reads and replaces whole files, and adds, finds and checks the "; key=value" lines after their
 * text. The forms that read a file or device load all its bytes and leave the work to the data
 * forms; the file forms that append then write everything back through writeWholeFile. The
 * checksum also covers the source hash line, so that line has to be appended before the checksum.
 * The suffixes come from the settings or the defaults, and the machine key is kept for the process
 * behind a mutex.
 */
#include "filetrailers.h"

#include "apppreferences.h"

#include "filepaths.h"
#include "kvfsavefile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray checksumKey = QByteArrayLiteral("checksum");
const QByteArray sourceHashKey = QByteArrayLiteral("sourceHash");

// Writers and searches share this text, so they agree to the byte: "checksum" gives "; checksum=".
QByteArray metadataPrefix(const QByteArray &key)
{
    return "; " + key + '=';
}

// A null device or a failed open gives the same empty result as a device without content.
QByteArray readAllOf(QIODevice *device)
{
    if (!device || !device->open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray data = device->readAll();
    device->close();
    return data;
}

// The error is dropped: a file that cannot be read counts as empty, so a search in it finds no
// line.
QByteArray readFileOrEmpty(const QString &path)
{
    QByteArray data;
    readWholeFile(path, data);
    return data;
}

// SHA-256 through libcrypto, several times faster here than QCryptographicHash.
class Sha256
{
public:
    // If no context can be allocated it stays null: add then does nothing and result gives an
    // empty digest.
    Sha256()
        : context(EVP_MD_CTX_new())
    {
        if (context)
            EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    }
    ~Sha256() { EVP_MD_CTX_free(context); }
    // The object owns its context; a copy would free it a second time.
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const char *bytes, qint64 size)
    {
        if (context && size > 0)
            EVP_DigestUpdate(context, bytes, size_t(size));
    }
    QByteArray result()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        // Finalizing ends the hash, so result gives the digest once and nothing can be added after
        // it.
        if (!context || EVP_DigestFinal_ex(context, digest, &size) != 1)
            return QByteArray();
        return QByteArray(reinterpret_cast<const char *>(digest), int(size));
    }

private:
    EVP_MD_CTX *context;
};

} // namespace

NWDataError writeWholeFile(const QString &path, const QByteArray &data)
{
    if (!isUsableFilePath(path))
        return AccessDenied;
    bool written = false;
    // The error code alone does not tell whether the new content is in place; `written` does.
    const int error = KVFSaveFile::WriteWholeFile(path, data, &written);
    if (error == 0)
        return NoError;
    const QString reason = KVFSaveFile::ErrorText(error);
    if (written) {
        qWarning().noquote() << QStringLiteral("Warning: wrote \"%1\", but its folder could not be synced: %2")
                                    .arg(path, reason);
        return WrittenButNotSynced;
    }
    qWarning().noquote() << QStringLiteral("Error: cannot write \"%1\": %2").arg(path, reason);
    return writeErrorToNWDataError(error);
}

namespace {

// Takes errno as a value, so the logging cannot change the code that is mapped.
NWDataError openError(const QString &path, int error)
{
    // A missing file is an answer of its own, not worth a line.
    if (error != ENOENT)
        qWarning().noquote() << QStringLiteral("Error: cannot open \"%1\": %2").arg(path, KVFSaveFile::ErrorText(error));
    return readErrorToNWDataError(error);
}

// Closes the descriptor on every path out.
struct FileDescriptor
{
    explicit FileDescriptor(int fd)
        : fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor twice.
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int fd;
};

// Reads to the end; false on a read error.
bool readToEnd(int fd, QByteArray &data, qint64 maxSize)
{
    constexpr qint64 chunk = 64 * 1024;
    qint64 used = 0;
    for (;;) {
        // One byte past the limit shows that the file is longer.
        const qint64 room = qMin(chunk, maxSize + 1 - used);
        // With a maxSize of 10 the loop ends once 11 bytes are in, as 10 + 1 - 11 leaves no room;
        // the caller then sees 11 > 10.
        if (room <= 0)
            break;
        // The buffer grows ahead of each read; the unused tail is cut off after the loop.
        if (data.size() < used + room)
            data.resize(int(used + room));
        const ssize_t got = ::read(fd, data.data() + used, size_t(room));
        if (got < 0) {
            // A signal came before any byte was read, so the same read is tried again.
            if (errno == EINTR)
                continue;
            // errno still holds the reason here, and the caller reads it.
            return false;
        }
        if (got == 0)
            break;
        used += got;
    }
    data.resize(int(used));
    return true;
}

} // namespace

NWDataError readRegularFile(const QString &path, QByteArray &data, qint64 maxSize)
{
    // Cleared first, and again on failures after reading, so `data` is empty whenever the result
    // is not NoError.
    data.clear();
    QByteArray name;
    if (!nativeFilePath(path, name))
        return FileNotFound;
    // Opening a FIFO for reading blocks until a writer comes: never wait.
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0)
        return openError(path, errno);
    // Type and size are asked of the open descriptor, so they belong to the file that is read even
    // if the path is replaced meanwhile.
    struct stat status = {};
    if (::fstat(file.fd, &status) != 0)
        return openError(path, errno);
    if (!S_ISREG(status.st_mode)) {
        qWarning().noquote() << QStringLiteral("Error: \"%1\" is not a regular file").arg(path);
        return InvalidFormat;
    }
    const auto tooLarge = [&] {
        qWarning().noquote() << QStringLiteral("Error: \"%1\" is larger than %2 bytes").arg(path).arg(maxSize);
        return InvalidData;
    };
    // Refuses a large file before reading it. The size is tested again after the read, since the
    // file may have grown.
    if (status.st_size > maxSize)
        return tooLarge();
    // Not waiting was needed for the open alone; the reads go back to normal blocking mode.
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags != -1)
        ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    // Sizes are cast to int, so maxSize has to fit one; the default of 128 << 20 is 134217728 and
    // does.
    data.reserve(int(status.st_size));
    if (!readToEnd(file.fd, data, maxSize)) {
        // Saved at once, because the calls that follow may change errno.
        const int error = errno;
        data.clear();
        qWarning().noquote() << QStringLiteral("Error: cannot read \"%1\": %2").arg(path, KVFSaveFile::ErrorText(error));
        return readErrorToNWDataError(error);
    }
    if (data.size() > maxSize) {
        data.clear();
        return tooLarge();
    }
    // A file cut while it was read.
    if (data.size() < status.st_size) {
        data.clear();
        qWarning().noquote() << QStringLiteral("Error: \"%1\" ended before its size of %2 bytes")
                                    .arg(path)
                                    .arg(qint64(status.st_size));
        return IOError;
    }
    return NoError;
}

// Codes without a case of their own, such as IOError for a file that ended early, become
// ReadError.
QFileDevice::FileError readWholeFile(const QString &path, QByteArray &data)
{
    switch (readRegularFile(path, data)) {
    case NoError:
        return QFileDevice::NoError;
    case FileNotFound:
    case InvalidFormat:
        return QFileDevice::OpenError;
    case AccessDenied:
        return QFileDevice::PermissionsError;
    case InvalidData:
        return QFileDevice::ResourceError;
    default:
        return QFileDevice::ReadError;
    }
}

QByteArray calculateChecksumForDevice(QIODevice *device)
{
    return calculateChecksumForData(readAllOf(device));
}

// An unreadable file gives the digest of the suffix alone, not an empty result, so the digest does
// not show that the read failed.
QByteArray calculateChecksumForFile(const QString &path)
{
    return calculateChecksumForData(readFileOrEmpty(path));
}

// `run` marks the first byte not yet hashed and `line` the line being looked at. For "a\r\n;
// checksum=x\nb" the hash gets "a", "\n" and "b", then the suffix.
QByteArray calculateChecksumForData(const QByteArray &data)
{
    Sha256 hash;
    // Runs of lines go to the hash in one piece: a run ends before a carriage
    // return that ends a line and before a "; checksum=" line.
    const QByteArray excluded = metadataPrefix(checksumKey);
    const char *const begin = data.constData();
    const char *const end = begin + data.size();
    const char *run = begin;
    const char *line = begin;
    while (line < end) {
        const char *feed = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        const char *next = feed ? feed + 1 : end;
        // The size test keeps the comparison inside the data when the last line is shorter than
        // the prefix.
        if (size_t(end - line) >= size_t(excluded.size())
            && std::memcmp(line, excluded.constData(), size_t(excluded.size())) == 0) {
            hash.add(run, line - run);
            // Skips the checksum line with its line feed. If it is the last line, `run` reaches
            // the end and the final add has nothing to hash.
            run = next;
        } else if (feed && feed > line && feed[-1] == '\r') {
            hash.add(run, feed - 1 - run);
            // The next run starts at the line feed itself, so "a\r\n" hashes like "a\n". A
            // carriage return elsewhere in a line is hashed.
            run = feed;
        }
        line = next;
    }
    hash.add(run, end - run);
    // The suffix is part of each digest, so a checksum written under another suffix no longer
    // matches.
    const QByteArray suffix = checksumSuffix();
    hash.add(suffix.constData(), suffix.size());
    return hash.result();
}

void appendMetadataToDevice(QIODevice *device, const QByteArray &key, const QByteArray &value)
{
    if (!device || !device->open(QIODevice::Append))
        return;
    device->write(metadataPrefix(key) + value + '\n');
    device->close();
}

// The early return matters: going on with the empty buffer of a failed read would replace the file
// by the new line alone.
void appendMetadataToIniFile(const QString &path, const QByteArray &key, const QByteArray &value)
{
    QByteArray data;
    if (readWholeFile(path, data) != QFileDevice::NoError)
        return;
    appendMetadataToIniData(data, key, value);
    writeWholeFile(path, data);
}

// The data has to be empty or end in a line feed. After "a=1" without one, the new text would join
// that line and readMetadataFromIniData would not find it.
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
    // The search below needs a line feed before the prefix, so a match at the very start is tested
    // apart.
    if (!data.startsWith(prefix)) {
        start = data.indexOf('\n' + prefix);
        if (start < 0)
            return QByteArray();
        ++start;
    }
    // For key "k" in "a\n; k=v\n" the line feed is found at 1, the line starts at 2 and the value
    // at 2 + 4 = 6.
    const int valueStart = start + prefix.size();
    const int feed = data.indexOf('\n', valueStart);
    QByteArray value = data.mid(valueStart, feed < 0 ? -1 : feed - valueStart).trimmed();
    // Null is kept for "no such line", so a line with an empty value gives an empty array that is
    // not null.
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

// The digest is taken before the line is added and covers all the data so far; any other line
// appended later makes it fail. Its 32 bytes become 44 base64 characters.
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
    // A missing line decodes to nothing, so the result is empty for it as well as for a damaged
    // one.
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

// Without a machine key the line is still written, with an empty value.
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
    // Keeps a missing line (null) apart from one with an empty value.
    return value.isNull() ? QString() : QString::fromUtf8(value);
}

FileTrailers trailersOfData(const QByteArray &data)
{
    if (!data.endsWith('\n'))
        return FileTrailers::Cut;
    constexpr int digestSize = 32;
    // 32 bytes is the size of a SHA-256 digest; a shorter or undecodable value does not count as
    // whole.
    if (readChecksumFromData(data).size() == digestSize)
        return FileTrailers::Whole;
    // The raw lines are asked for, since readChecksumFromData is empty for a damaged line too. ";
    // checksum=abc" is therefore Cut, not Missing.
    if (readMetadataFromIniData(data, checksumKey).isNull() && readMetadataFromIniData(data, sourceHashKey).isNull())
        return FileTrailers::Missing;
    return FileTrailers::Cut;
}

// An unreadable file counts as empty, which gives a null source hash and an invalid checksum.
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
    // sizeof counts the closing zero, hence the - 1.
    static_assert(sizeof(suffix) - 1 == 30, "the checksum suffix has 30 characters");
    return QByteArray(suffix);
}

QString defaultMachineKeySuffix()
{
    static const char suffix[] = "5A1C93E07B4D2F86C1E9A3370D8B64F2A59C1E07";
    static_assert(sizeof(suffix) - 1 == 40, "the machine key suffix has 40 digits");
    return QString::fromLatin1(suffix);
}

// An empty setting counts as unset, so the default applies.
QByteArray checksumSuffix()
{
    const QString value = appSettingValue(checksumSuffixSettingKey).toString();
    return value.isEmpty() ? defaultChecksumSuffix() : value.toLatin1();
}

// A changed setting does not reach a key that getComputerKey has already stored.
QString machineKeySuffix()
{
    const QString value = appSettingValue(machineKeySuffixSettingKey).toString();
    return value.isEmpty() ? defaultMachineKeySuffix() : value;
}

QString platformUuidFromMachineId(const QByteArray &machineId)
{
    // Trimming drops the line feed that ends the identity file, so that just the digits are
    // matched.
    const QString digits = QString::fromLatin1(machineId).trimmed();
    static const QRegularExpression identity(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!identity.match(digits).hasMatch())
        return QString();
    // The cuts at 8, 12, 16 and 20 use up all 32 digits: 0123456789abcdef0123456789abcdef becomes
    // 01234567-89AB-CDEF-0123-456789ABCDEF.
    const QString upper = digits.toUpper();
    return upper.mid(0, 8) + '-' + upper.mid(8, 4) + '-' + upper.mid(12, 4) + '-' + upper.mid(16, 4) + '-'
        + upper.mid(20, 12);
}

QString computerKeyForPlatformUuid(const QString &uuid)
{
    if (uuid.isEmpty())
        return QString();
    // The UUID is put in upper case first, so its case does not change the key. The 20 digest
    // bytes give 40 digits.
    const QByteArray digest =
        QCryptographicHash::hash((uuid.toUpper() + machineKeySuffix()).toLatin1(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex().toUpper());
}

QString getComputerKey()
{
    static std::mutex mutex;
    static QString key;
    // Held through the computation, so threads that call at the same time wait and then get the
    // stored key.
    std::lock_guard<std::mutex> lock(mutex);
    if (!key.isEmpty())
        return key;
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        // A file that is missing or holds no valid identity gives an empty UUID, and the next path
        // is tried.
        const QString uuid = platformUuidFromMachineId(readFileOrEmpty(QString::fromLatin1(path)));
        if (!uuid.isEmpty()) {
            key = computerKeyForPlatformUuid(uuid);
            break;
        }
    }
    return key;
}
