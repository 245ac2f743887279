/*
 * Wraps a QIODevice so that writes go through zlib's deflate and reads through inflate, and builds
 * two whole-stream gzip copies on that. open() picks one direction, sets up the z_stream and opens
 * the underlying device if it is closed; close() closes that device only in this case. In between,
 * writeData() and readData() share one buffer, which holds compressed bytes in both directions.
 * The state field decides what a call may do, and an error lasts until the next open(). The stream
 * format must be set before open(), which reads it.
 */
#include "qtiocompressor.h"

#include <QFileDevice>
#include <QPointer>
#include <QVector>
#include <QtDebug>

#include <zlib.h>

#include <cstring>
#include <limits>

class QtIOCompressorPrivate
{
public:
    // Reading goes from NotReadFirstByte to InStream to EndOfStream, writing from NoBytesWritten
    // to BytesWritten. Error can follow in either direction and makes reads and non-empty writes
    // return -1.
    enum State {
        NotReadFirstByte = 0,
        InStream = 1,
        EndOfStream = 2,
        NoBytesWritten = 3,
        BytesWritten = 4,
        Closed = 5,
        Error = 6
    };

    QtIOCompressorPrivate(QtIOCompressor *q, QIODevice *device, int level, int bufferSize)
        : q(q), device(device), compressionLevel(level), bufferSize(bufferSize),
          buffer(bufferSize)
    {
        std::memset(&zlibStream, 0, sizeof zlibStream);
    }

    void setZlibError(const QString &text, int zlibResult);
    bool writeBytes(const uchar *bytes, qint64 count);
    void flushZlib(int flushMode);
    void giveBackUnconsumedInput();

    QtIOCompressor *q;
    // Guarded: a device destroyed before the compressor is never touched again.
    QPointer<QIODevice> device;
    bool manageDevice = false;
    z_stream zlibStream;
    bool zlibInitialized = false;
    const int compressionLevel;
    const int bufferSize;
    QVector<uchar> buffer;
    State state = Closed;
    QtIOCompressor::StreamFormat streamFormat = QtIOCompressor::ZlibFormat;
    qint64 maxInflated = QtIOCompressor::DefaultMaxInflatedSize;
    // Bytes delivered since open(), compared with maxInflated. The bytes of the readData() call in
    // progress are added only when it returns them.
    qint64 inflated = 0;
};

void QtIOCompressorPrivate::setZlibError(const QString &text, int zlibResult)
{
    const char *message = zlibStream.msg;
    if (message)
        q->setErrorString(text + QString::fromLatin1(message));
    else
        q->setErrorString(text + QStringLiteral(" Unknown error, code ") + QString::number(zlibResult));
}

bool QtIOCompressorPrivate::writeBytes(const uchar *bytes, qint64 count)
{
    qint64 written = 0;
    while (written < count) {
        const qint64 n = device ? device->write(reinterpret_cast<const char *>(bytes) + written,
                                                count - written)
                                : -1;
        // A write of 0 bytes counts as a failure too, or the loop would never end on a device that
        // accepts nothing. A partial write is continued where it stopped.
        if (n <= 0) {
            q->setErrorString(QStringLiteral("Error writing to underlying device: ")
                              + (device ? device->errorString() : QStringLiteral("device destroyed")));
            return false;
        }
        written += n;
    }
    // Set for a count of 0 as well: deflate may keep small input to itself without any output, and
    // close() finishes the stream only in this state.
    state = BytesWritten;
    return true;
}

void QtIOCompressorPrivate::flushZlib(int flushMode)
{
    zlibStream.next_in = nullptr;
    zlibStream.avail_in = 0;
    int status;
    // Z_FINISH is repeated until zlib reports the stream's end, since the rest may not fit in one
    // buffer. A sync flush is done once a call leaves room in the buffer.
    do {
        zlibStream.next_out = buffer.data();
        zlibStream.avail_out = uInt(bufferSize);
        status = deflate(&zlibStream, flushMode);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            state = Error;
            setZlibError(QStringLiteral("Internal zlib error when compressing: "), status);
            return;
        }
        const qint64 produced = bufferSize - zlibStream.avail_out;
        if (!writeBytes(buffer.constData(), produced)) {
            state = Error;
            return;
        }
        // A second sync flush with no data written in between gets this status. It is not an
        // error, so the state stays usable.
        if (status == Z_BUF_ERROR)
            break; // nothing left to flush
    } while (flushMode == Z_FINISH ? status != Z_STREAM_END : zlibStream.avail_out == 0);
}

// Bytes after the end of the compressed stream belong to whoever reads the
// underlying device next.
void QtIOCompressorPrivate::giveBackUnconsumedInput()
{
    if (!device)
        return;
    // ungetChar() puts each byte in front of the one before, so they go back last first: for a
    // rest of AB, B is pushed, then A, and the next read gives AB.
    for (uInt i = zlibStream.avail_in; i > 0; --i)
        device->ungetChar(char(zlibStream.next_in[i - 1]));
    zlibStream.avail_in = 0;
}

QtIOCompressor::QtIOCompressor(QIODevice *device, int compressionLevel, int bufferSize)
    : d(new QtIOCompressorPrivate(this, device, compressionLevel, bufferSize))
{
}

QtIOCompressor::~QtIOCompressor()
{
    // Ends the stream if the caller did not. It needs the private object alive, and the caller can
    // no longer ask for its error.
    close();
}

void QtIOCompressor::setStreamFormat(StreamFormat format)
{
    d->streamFormat = format;
}

QtIOCompressor::StreamFormat QtIOCompressor::streamFormat() const
{
    return d->streamFormat;
}

void QtIOCompressor::setMaxInflatedSize(qint64 bytes)
{
    d->maxInflated = bytes;
}

qint64 QtIOCompressor::maxInflatedSize() const
{
    return d->maxInflated;
}

bool QtIOCompressor::isGzipSupported()
{
    return checkGzipSupport(zlibVersion());
}

bool QtIOCompressor::checkGzipSupport(const char *version)
{
    // Only the first and third characters count: versions beginning with 0, 1.0 or 1.1 are
    // refused, and 1.2 is accepted.
    if (!version || std::strlen(version) < 3)
        return false;
    if (version[0] == '0')
        return false;
    if (version[0] == '1' && (version[2] == '0' || version[2] == '1'))
        return false;
    return true;
}

bool QtIOCompressor::isSequential() const
{
    return true;
}

bool QtIOCompressor::open(OpenMode mode)
{
    if (isOpen()) {
        qWarning("QtIOCompressor::open: device already open");
        return false;
    }
    const bool read = mode & ReadOnly;
    const bool write = mode & WriteOnly;
    if (read == write) {
        qWarning("QtIOCompressor::open: QtIOCompressor can only be opened in the ReadOnly or WriteOnly modes");
        return false;
    }
    if (!d->device) {
        setErrorString(QStringLiteral("Error opening underlying device: no device"));
        return false;
    }
    if (d->device->isOpen()) {
        const OpenMode deviceMode = d->device->openMode();
        if ((read && !(deviceMode & ReadOnly)) || (write && !(deviceMode & WriteOnly))) {
            qWarning("QtIOCompressor::open: underlying device must be open in one of the ReadOnly or WriteOnly modes");
            return false;
        }
        d->manageDevice = false;
    } else {
        if (!d->device->open(mode)) {
            setErrorString(QStringLiteral("Error opening underlying device: ") + d->device->errorString());
            return false;
        }
        d->manageDevice = true;
    }

    std::memset(&d->zlibStream, 0, sizeof d->zlibStream);
    // Indexed by the StreamFormat value, so both orders must agree. 15 is the largest window with
    // a zlib header, 31 is 15 plus 16 for a gzip header, and the negative value means raw deflate
    // without header or checksum.
    static const int windowBits[] = {15, 31, -15};
    const int bits = windowBits[d->streamFormat];
    int status;
    if (read) {
        if (d->streamFormat != ZlibFormat && !isGzipSupported()) {
            setErrorString(QStringLiteral("The gzip format not supported in this version of zlib."));
            // A device opened above is closed again, so a failed open() leaves it as it was found.
            if (d->manageDevice)
                d->device->close();
            return false;
        }
        d->state = QtIOCompressorPrivate::NotReadFirstByte;
        d->inflated = 0;
        status = inflateInit2(&d->zlibStream, bits);
    } else {
        d->state = QtIOCompressorPrivate::NoBytesWritten;
        status = deflateInit2(&d->zlibStream, d->compressionLevel, Z_DEFLATED, bits, 8,
                              Z_DEFAULT_STRATEGY);
    }
    if (status != Z_OK) {
        d->setZlibError(QStringLiteral("Internal zlib error: "), status);
        if (d->manageDevice)
            d->device->close();
        return false;
    }
    d->zlibInitialized = true;
    return QIODevice::open(mode);
}

void QtIOCompressor::close()
{
    if (!isOpen())
        return;
    if (openMode() & ReadOnly) {
        d->state = QtIOCompressorPrivate::NotReadFirstByte;
        inflateEnd(&d->zlibStream);
    } else {
        // The end must be written before deflateEnd() frees the pending data and before the device
        // is closed. After an error it is skipped and the output stays cut short; with nothing
        // written, no header or trailer appears.
        if (d->state == QtIOCompressorPrivate::BytesWritten) {
            d->flushZlib(Z_FINISH);
            if (d->state != QtIOCompressorPrivate::Error)
                d->state = QtIOCompressorPrivate::NoBytesWritten;
        }
        deflateEnd(&d->zlibStream);
    }
    d->zlibInitialized = false;
    if (d->manageDevice && d->device)
        d->device->close();
    QIODevice::close();
}

void QtIOCompressor::flush()
{
    if (!isOpen() || (openMode() & ReadOnly))
        return;
    if (d->state == QtIOCompressorPrivate::Error)
        return;
    d->flushZlib(Z_SYNC_FLUSH);
}

qint64 QtIOCompressor::bytesAvailable() const
{
    if (!(openMode() & ReadOnly))
        return 0;
    // The inflated size of the remaining input is unknown, so 1 only means that there may be more;
    // a read can still deliver nothing.
    qint64 mayRead = 0;
    if (d->state == QtIOCompressorPrivate::NotReadFirstByte)
        mayRead = (d->device && d->device->bytesAvailable() > 0) ? 1 : 0;
    else if (d->state == QtIOCompressorPrivate::InStream)
        mayRead = 1;
    return qMax(mayRead, QIODevice::bytesAvailable());
}

qint64 QtIOCompressor::readData(char *data, qint64 maxSize)
{
    if (d->state == QtIOCompressorPrivate::EndOfStream)
        return 0;
    if (d->state == QtIOCompressorPrivate::Error)
        return -1;
    if (maxSize <= 0)
        return 0;

    z_stream &zs = d->zlibStream;
    const uInt room = uInt(qMin<qint64>(maxSize, std::numeric_limits<uInt>::max()));
    zs.next_out = reinterpret_cast<Bytef *>(data);
    zs.avail_out = room;
    auto produced = [&] { return qint64(room - zs.avail_out); };
    // Runs once on a successful return, as it adds this call's bytes to the running total; a
    // second run would count them twice.
    auto delivered = [&] {
        d->inflated += produced();
        return produced();
    };

    const auto fail = [&](const QString &text) {
        d->state = QtIOCompressorPrivate::Error;
        setErrorString(text);
        return qint64(-1);
    };

    int status;
    do {
        if (zs.avail_in == 0) {
            const qint64 n = d->device ? d->device->read(reinterpret_cast<char *>(d->buffer.data()),
                                                         d->bufferSize)
                                       : -1;
            if (n == -1)
                return fail(QStringLiteral("Error reading data from underlying device: ")
                            + (d->device ? d->device->errorString() : QStringLiteral("device destroyed")));
            if (n == 0) {
                // Input without a single byte reads as empty data, not as an error, and the
                // unchanged state lets a later read try again.
                if (d->state == QtIOCompressorPrivate::NotReadFirstByte)
                    return 0;
                // A file that ends inside the stream will never deliver more.
                if (!d->device->isSequential() && d->device->atEnd() && produced() == 0)
                    return fail(QStringLiteral("Internal zlib error when decompressing: unexpected end of stream"));
                // Output already made goes to the caller first; for a file cut short, the next
                // call produces nothing and fails. A sequential device may just have no data yet.
                return delivered();
            }
            d->state = QtIOCompressorPrivate::InStream;
            zs.next_in = d->buffer.data();
            zs.avail_in = uInt(n);
        }

        // Let at most one byte past the limit through, so that exceeding it shows.
        const qint64 budget = d->maxInflated - d->inflated - produced() + 1;
        // With a limit of 10 and 8 bytes delivered, the budget is 3, so inflate can reach 11 and
        // be caught. A stream of exactly 10 bytes still has a budget of 1 at its end, which leaves
        // inflate room to finish normally.
        const uInt before = zs.avail_out;
        const uInt allowed = uInt(qMin<qint64>(before, qMax<qint64>(budget, 0)));
        zs.avail_out = allowed;
        status = inflate(&zs, Z_SYNC_FLUSH);
        // Gives back the room withheld from inflate, or produced() would count it as output: of
        // 100 free bytes with 3 allowed and used, 0 + 97 remain, so 3 were produced.
        zs.avail_out += before - allowed;

        switch (status) {
        case Z_NEED_DICT:
        case Z_DATA_ERROR:
        case Z_MEM_ERROR:
        case Z_STREAM_ERROR: {
            const QString text = QStringLiteral("Internal zlib error when decompressing: ");
            d->setZlibError(text, status);
            d->state = QtIOCompressorPrivate::Error;
            return -1;
        }
        case Z_BUF_ERROR:
            if (d->inflated + produced() > d->maxInflated)
                break;
            // The continue jumps to the loop condition, which holds while the caller has room, and
            // the next round refills the buffer. The break above leaves only the switch, so the
            // limit check after it reports the error.
            if (zs.avail_in == 0)
                continue; // needs more input
            return delivered();
        default:
            break;
        }
        if (d->inflated + produced() > d->maxInflated)
            return fail(QStringLiteral("Internal zlib error when decompressing: inflated data exceeds %1 bytes")
                            .arg(d->maxInflated));
    } while (status != Z_STREAM_END && zs.avail_out != 0);

    if (status == Z_STREAM_END) {
        // Later reads return 0 without touching the device; what follows this stream is put back,
        // not inflated.
        d->state = QtIOCompressorPrivate::EndOfStream;
        d->giveBackUnconsumedInput();
    }
    return delivered();
}

qint64 QtIOCompressor::writeData(const char *data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    if (d->state == QtIOCompressorPrivate::Error)
        return -1;

    z_stream &zs = d->zlibStream;
    qint64 remaining = maxSize;
    const char *next = data;
    while (remaining > 0) {
        const uInt chunk = uInt(qMin<qint64>(remaining, std::numeric_limits<uInt>::max()));
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(next));
        zs.avail_in = chunk;
        // deflate stops when its input is used up or the buffer is full, so room left in the
        // buffer proves that the whole chunk was taken. Compressed bytes may still wait inside
        // zlib until flush() or close().
        do {
            zs.next_out = d->buffer.data();
            zs.avail_out = uInt(d->bufferSize);
            const int status = deflate(&zs, Z_NO_FLUSH);
            if (status != Z_OK) {
                d->state = QtIOCompressorPrivate::Error;
                d->setZlibError(QStringLiteral("Internal zlib error when compressing: "), status);
                return -1;
            }
            if (!d->writeBytes(d->buffer.constData(), d->bufferSize - zs.avail_out)) {
                d->state = QtIOCompressorPrivate::Error;
                return -1;
            }
        } while (zs.avail_out == 0);
        next += chunk;
        remaining -= chunk;
    }
    d->state = QtIOCompressorPrivate::BytesWritten;
    return maxSize;
}

namespace {
const int kCopyLevel = 6;
const int kCopyBuffer = 65500;
const int kCopyChunk = 65536;
} // namespace

bool forEachChunk(QIODevice *source, const std::function<bool(const char *, int)> &sink)
{
    QByteArray chunk(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source->read(chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!sink(chunk.constData(), int(n)))
            return false;
    }
}

bool gzipCopy(QIODevice *in, QIODevice *out, const std::function<bool(qint64)> &progress)
{
    QtIOCompressor compressor(out, kCopyLevel, kCopyBuffer);
    compressor.setStreamFormat(QtIOCompressor::GzipFormat);
    if (!compressor.open(QIODevice::WriteOnly))
        return false;
    const QString noError = compressor.errorString();
    qint64 copied = 0;
    // The copy stops on a short write or when progress returns false; the total that progress
    // hears includes the chunk just written.
    const bool complete = forEachChunk(in, [&](const char *data, int n) {
        copied += n;
        return compressor.write(data, n) == n && (!progress || progress(copied));
    });
    compressor.close(); // ends the stream and closes `out`
    // QFileDevice buffers its writes and may fail only when closing empties that buffer, so the
    // file's own error is asked after the close.
    const auto *file = qobject_cast<const QFileDevice *>(out);
    return complete && compressor.errorString() == noError
        && (!file || file->error() == QFileDevice::NoError);
}

bool gunzipCopy(QIODevice *in, QIODevice *out)
{
    // The level has no effect on reading and is passed only to reach the buffer size. The
    // destructor closes `in` on return, since open() was the one to open it.
    QtIOCompressor decompressor(in, kCopyLevel, kCopyBuffer);
    decompressor.setStreamFormat(QtIOCompressor::GzipFormat);
    return decompressor.open(QIODevice::ReadOnly)
        && forEachChunk(&decompressor, [&](const char *data, int n) { return out->write(data, n) == n; });
}

