/*
 * Encrypts and decrypts password-protected streams, either a whole device at once or piece by
 * piece. BlowFishZ() keys a cipher and runs encryptStream() or decryptStream(), with a scratch
 * file between them and gzip when compressing. BlowFishEncryptZ() and BlowFishDecryptLineZ() work
 * inside a zlib stream and keep their progress in theStates, keyed by device, from the first call
 * until the stream ends or fails. Both forms put the check text first and a padded, counted block
 * last, so the readers hold back the final 8 bytes until the input ends.
 */
#include "blowfishz.h"

#include "cblowfish.h"
#include "kvftempfile.h"
#include "kvfutil.h"
#include "qtiocompressor.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIODevice>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// Must be the same in every program that exchanges encrypted streams.
const char kCheckText[8] = {'K', 'V', 'F', 'B', 'l', 'o', 'w', 'Z'};
const int kBlock = 8;
const int kLineReadSize = 1024;
const int kCompressionLevel = 6;
const int kCompressorBuffer = 65500;

QByteArray checkText(int length = kBlock)
{
    return QByteArray(kCheckText, length);
}

unsigned char *ucharData(QByteArray &bytes)
{
    return reinterpret_cast<unsigned char *>(bytes.data());
}

[[noreturn]] void throwFileError()
{
    KVFThrow(QCoreApplication::translate("QObject", "File error"));
}

void reportWrongPassword()
{
    std::fputs("Failed. Incorrect password?\n", stdout);
    std::fflush(stdout);
}

void writeAll(QIODevice *out, const char *data, qint64 length)
{
    if (out->write(data, length) != length)
        throwFileError();
}

// The last block of a stream: the remaining 0 to 7 bytes, the start of the
// check text, and the count.
QByteArray lastBlockPlain(const QByteArray &remaining)
{
    const int n = remaining.size();
    // Three remaining bytes abc give abc, then KVFB (8 - 1 - 3 = 4 filler bytes), then the count
    // 3. With none remaining the block is seven filler bytes and a 0, so a stream whose length is
    // a multiple of 8 still gets its own last block.
    QByteArray block = remaining + checkText(kBlock - 1 - n);
    block.append(char(n));
    return block;
}

// Reads until `size` bytes or the end of the device.
qint64 readFully(QIODevice *in, char *data, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const qint64 n = in->read(data + got, size - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

bool encryptStream(const CBlowFish &cipher, QIODevice *source, QIODevice *out)
{
    QByteArray pending = checkText();
    qint64 total = 0;
    const bool read = forEachChunk(source, [&](const char *data, int n) {
        total += n;
        pending.append(data, n);
        // Whole blocks go out and 0 to 7 bytes stay for the next chunk: 8 check bytes and 13 of
        // data make 21, of which 16 are written and 5 kept.
        const int whole = pending.size() / kBlock * kBlock;
        cipher.Encrypt(ucharData(pending), size_t(whole));
        writeAll(out, pending.constData(), whole);
        pending.remove(0, whole);
        return true;
    });
    if (!read)
        return false;
    if (total == 0)
        return true;
    QByteArray last = lastBlockPlain(pending);
    cipher.Encrypt(ucharData(last), kBlock);
    writeAll(out, last.constData(), kBlock);
    return true;
}

bool decryptStream(const CBlowFish &cipher, QIODevice *source, QIODevice *out)
{
    QByteArray pending;
    bool checked = false;
    const bool read = forEachChunk(source, [&](const char *data, int n) {
        pending.append(data, n);
        // The last block is held back until the end shows which one it is.
        const int take = (pending.size() - 1) / kBlock * kBlock;
        if (take == 0)
            return true;
        // take is 8 for 16 pending bytes and 16 for 17, so 1 to 8 bytes stay behind still
        // encrypted. Decrypting them here would decrypt them twice, as they come round again with
        // the next chunk.
        cipher.Decrypt(ucharData(pending), size_t(take));
        int offset = 0;
        if (!checked) {
            if (pending.left(kBlock) != checkText()) {
                reportWrongPassword();
                return false;
            }
            checked = true;
            offset = kBlock;
        }
        writeAll(out, pending.constData() + offset, take - offset);
        pending.remove(0, take);
        return true;
    });
    if (!read)
        return false;

    if (pending.isEmpty() && !checked)
        return true; // the empty stream
    if (pending.size() != kBlock)
        return false; // not a whole number of blocks
    cipher.Decrypt(ucharData(pending), kBlock);
    if (!checked) {
        if (pending != checkText())
            reportWrongPassword();
        return false; // a check block alone is no stream
    }
    // The count is 0 to 7; a greater value shows a damaged stream. Earlier blocks have already
    // gone to out by then, so false does not mean that out is empty.
    const int count = static_cast<unsigned char>(pending.at(kBlock - 1));
    if (count >= kBlock)
        return false;
    writeAll(out, pending.constData(), count);
    return true;
}

} // namespace

bool BlowFishZ(bool encrypt, const QString &password, QIODevice *in, QIODevice *out, bool compress)
{
    if (!out || !out->isOpen())
        qFatal("BlowFishZ: the output device must be open");

    // The key is as many of the password's UTF-8 bytes as it has UTF-16
    // characters, as every peer keys it: a non-ASCII password loses its tail.
    QByteArray key = password.toUtf8().left(password.size());
    const CBlowFish cipher(ucharData(key), size_t(key.size()));

    if (!compress)
        return encrypt ? encryptStream(cipher, in, out) : decryptStream(cipher, in, out);

    KVFTempFile scratch;
    if (encrypt) {
        const bool compressed = gzipCopy(in, &scratch);
        if (!scratch.open(QIODevice::ReadWrite))
            throwFileError();
        return compressed && encryptStream(cipher, &scratch, out);
    }
    if (!scratch.open(QIODevice::ReadWrite))
        throwFileError();
    // Decrypting into the scratch file first keeps out untouched when the password or the stream's
    // form is wrong.
    if (!decryptStream(cipher, in, &scratch))
        return false;
    scratch.close();
    return gunzipCopy(&scratch, out);
}

namespace {

// Progress of one device between calls. When writing, pending holds 0 to 7 plain bytes short of a
// block; when reading, it holds decrypted bytes not yet returned, and undecrypted holds encrypted
// bytes short of a block.
struct PiecewiseState
{
    std::unique_ptr<QtIOCompressor> compressor;
    QByteArray pending;
    QByteArray undecrypted;
    bool ended = false;
    QMetaObject::Connection watch;
};

// State per device. The functions are called from one thread at a time, but
// a device may be destroyed on another, so the table has a lock.
std::mutex theStateLock;
QHash<QIODevice *, std::shared_ptr<PiecewiseState>> theStates;

std::shared_ptr<PiecewiseState> findState(QIODevice *device)
{
    std::lock_guard<std::mutex> locker(theStateLock);
    return theStates.value(device);
}

void forgetState(QIODevice *device)
{
    // Declared outside the locked block, so that a compressor destroyed with it goes after
    // theStateLock is released.
    std::shared_ptr<PiecewiseState> state;
    {
        std::lock_guard<std::mutex> locker(theStateLock);
        state = theStates.take(device);
    }
    if (state)
        QObject::disconnect(state->watch);
}

std::shared_ptr<PiecewiseState> newState(QIODevice *device, QIODevice::OpenMode mode,
                                         QtIOCompressor::StreamFormat format)
{
    auto state = std::make_shared<PiecewiseState>();
    state->compressor = std::make_unique<QtIOCompressor>(device, kCompressionLevel, kCompressorBuffer);
    state->compressor->setStreamFormat(format);
    if (!state->compressor->open(mode))
        throwFileError();
    // A later device at the same address must not inherit this state.
    state->watch = QObject::connect(device, &QObject::destroyed, [device] { forgetState(device); });
    std::lock_guard<std::mutex> locker(theStateLock);
    theStates.insert(device, state);
    return state;
}

} // namespace

void BlowFishEncryptZ(const CBlowFish &cipher, const QByteArray &piece, QIODevice *out, bool last)
{
    auto state = findState(out);
    if (!state) {
        state = newState(out, QIODevice::WriteOnly, QtIOCompressor::ZlibFormat);
        QByteArray check = checkText();
        cipher.Encrypt(ucharData(check), kBlock);
        if (state->compressor->write(check) != kBlock) {
            forgetState(out);
            throwFileError();
        }
    }

    QByteArray &pending = state->pending;
    pending.append(piece);
    if (last) {
        // A final total of 21 bytes gives n = 5: 16 bytes stay and the last 5 become a padded
        // block, 24 in all. A total of 16 gives n = 0 and a block of padding alone, also 24.
        const int n = pending.size() % kBlock;
        pending = pending.left(pending.size() - n) + lastBlockPlain(pending.right(n));
    }
    const int whole = pending.size() / kBlock * kBlock;
    // The cipher raises an exception for a length of 0, so a piece that fills no block just waits
    // in pending.
    if (whole > 0) {
        cipher.Encrypt(ucharData(pending), size_t(whole));
        if (state->compressor->write(pending.constData(), whole) != whole) {
            forgetState(out);
            throwFileError();
        }
        pending.remove(0, whole);
    }
    if (last) {
        // Closing finishes the zlib stream, so a caller has to pass last once. A later call for
        // the same device finds no state and starts a new stream with its own check block.
        state->compressor->close();
        forgetState(out);
    }
}

bool BlowFishDecryptLineZ(const CBlowFish &cipher, QByteArray &line, QIODevice *in)
{
    auto state = findState(in);
    if (!state) {
        state = newState(in, QIODevice::ReadOnly, QtIOCompressor::ZlibFormat);
        QByteArray check(kBlock, '\0');
        const qint64 got = readFully(state->compressor.get(), check.data(), kBlock);
        if (got < 0) {
            const QString error = state->compressor->errorString();
            forgetState(in);
            KVFThrow(error);
        }
        if (got < kBlock) {
            forgetState(in);
            line.clear();
            return false; // an empty stream
        }
        cipher.Decrypt(ucharData(check), kBlock);
        if (check != checkText()) {
            forgetState(in);
            reportWrongPassword();
            return false;
        }
    }

    QByteArray &pending = state->pending;
    QByteArray &undecrypted = state->undecrypted;
    for (;;) {
        // The last block is not searched until the end of the stream shows
        // which block it is and its padding is gone.
        const int searchable = state->ended ? pending.size() : pending.size() - kBlock;
        // Before the end, 20 pending bytes have their first 12 searched, and 8 or fewer none.
        const int lineFeed = searchable > 0 ? pending.left(searchable).indexOf('\n') : -1;
        if (lineFeed >= 0) {
            line = pending.left(lineFeed + 1);
            pending.remove(0, lineFeed + 1);
            return true;
        }
        if (state->ended) {
            // The rest may be empty when the text ended in a line feed. With the state gone,
            // another call would take the device's next bytes as a new stream.
            line = pending;
            forgetState(in);
            return false;
        }

        const int had = undecrypted.size();
        // New bytes go behind the 0 to 7 left from the last read, since a block may straddle two
        // reads.
        undecrypted.resize(had + kLineReadSize);
        const qint64 n = state->compressor->read(undecrypted.data() + had, kLineReadSize);
        if (n < 0) {
            const QString error = state->compressor->errorString();
            forgetState(in);
            KVFThrow(error);
        }
        undecrypted.resize(had + int(n));
        if (n == 0) {
            // End of stream: drop the padding and the count of the last block.
            const int count = pending.isEmpty() ? 0 : static_cast<unsigned char>(pending.at(pending.size() - 1));
            if (!undecrypted.isEmpty() || count >= kBlock) {
                forgetState(in);
                throw std::invalid_argument("Incorrect buffer length");
            }
            // A count of 3 removes 5 bytes, the filler and the count itself; 0 removes the whole
            // block. The block is still whole here, because the search above never reached into
            // it.
            if (!pending.isEmpty())
                pending.chop(kBlock - count);
            state->ended = true;
            continue;
        }
        const int whole = undecrypted.size() / kBlock * kBlock;
        if (whole > 0) {
            cipher.Decrypt(ucharData(undecrypted), size_t(whole));
            pending.append(undecrypted.constData(), whole);
            undecrypted.remove(0, whole);
        }
    }
}

bool BlowFishDecryptReset(QIODevice *in)
{
    forgetState(in);
    // A closed device is not rewound and still counts as success.
    return in->isOpen() ? in->seek(0) : true;
}
