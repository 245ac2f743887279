#include "kvfpayload.h"

#include "blowfishz.h"
#include "kvfargs.h"

#include <QBuffer>

#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <limits>

int KVFPayload::theMaxDecodedBytes = 256 * 1024 * 1024;

namespace {

// The zlib streams of a thread, kept for its life and reset between
// messages: setting one up costs more than compressing a short message, and
// the compressor's state is large enough that the allocator hands it back to
// the kernel when it is freed.
class ThreadStreams
{
public:
    ThreadStreams() = default;
    ~ThreadStreams()
    {
        if (theDeflating)
            deflateEnd(&theDeflater);
        if (theInflating)
            inflateEnd(&theInflater);
    }
    ThreadStreams(const ThreadStreams &) = delete;
    ThreadStreams &operator=(const ThreadStreams &) = delete;

    static ThreadStreams &OfThread()
    {
        thread_local ThreadStreams theStreams;
        return theStreams;
    }

    // qCompress's bytes for the pieces taken as one: the size, big-endian,
    // then the zlib stream. Empty on failure.
    QByteArray Compress(const std::vector<KVFPayload::Piece> &aPieces)
    {
        qint64 total = 0;
        for (const KVFPayload::Piece &piece : aPieces)
            total += piece.second;
        if (total > std::numeric_limits<int>::max())
            return QByteArray();
        // qCompress writes only the size for no bytes.
        if (total == 0)
            return QByteArray(4, '\0');
        if (!theDeflating)
            theDeflating = deflateInit(&theDeflater, Z_DEFAULT_COMPRESSION) == Z_OK;
        if (!theDeflating || !ReadyToDeflate())
            return QByteArray();
        // Whatever happens below, the stream needs a reset before its next use.
        theDeflaterUsed = true;
        const qint64 bound = qint64(deflateBound(&theDeflater, uLong(total))) + 4;
        if (bound > std::numeric_limits<int>::max())
            return QByteArray();
        QByteArray out(int(bound), Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(total), out.data());
        theDeflater.next_out = reinterpret_cast<Bytef *>(out.data() + 4);
        theDeflater.avail_out = uInt(bound - 4);
        for (size_t i = 0; i < aPieces.size(); ++i) {
            const bool last = i + 1 == aPieces.size();
            // zlib reports an empty piece as no progress.
            if (aPieces[i].second == 0 && !last)
                continue;
            theDeflater.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(aPieces[i].first));
            theDeflater.avail_in = uInt(aPieces[i].second);
            const int rc = deflate(&theDeflater, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc != (last ? Z_STREAM_END : Z_OK) || theDeflater.avail_in != 0)
                return QByteArray();
        }
        out.resize(int(theDeflater.total_out) + 4);
        return out;
    }

    // Resets a used compressor. A reset clears the compressor's tables,
    // which costs more than compressing a short message.
    bool ReadyToDeflate()
    {
        if (!theDeflaterUsed)
            return true;
        theDeflaterUsed = false;
        return deflateReset(&theDeflater) == Z_OK;
    }

    // Inflates all of the input into exactly aSize bytes at anOut.
    bool Inflate(const char *anIn, qint64 anInSize, char *anOut, qint64 aSize)
    {
        if (!theInflating)
            theInflating = inflateInit(&theInflater) == Z_OK;
        if (!theInflating || inflateReset(&theInflater) != Z_OK || anInSize > std::numeric_limits<uInt>::max())
            return false;
        theInflater.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(anIn));
        theInflater.avail_in = uInt(anInSize);
        theInflater.next_out = reinterpret_cast<Bytef *>(anOut);
        theInflater.avail_out = uInt(aSize);
        const int rc = inflate(&theInflater, Z_FINISH);
        return rc == Z_STREAM_END && qint64(theInflater.total_out) == aSize;
    }

private:
    z_stream theDeflater{};
    z_stream theInflater{};
    bool theDeflating = false;
    bool theDeflaterUsed = false;
    bool theInflating = false;
};

} // namespace

QByteArray KVFPayload::Compress(const QByteArray &aBytes)
{
    return ThreadStreams::OfThread().Compress({Piece(aBytes.constData(), aBytes.size())});
}

QByteArray KVFPayload::Compress(const std::vector<Piece> &aPieces)
{
    return ThreadStreams::OfThread().Compress(aPieces);
}

void KVFPayload::PrepareNextCompress()
{
    ThreadStreams &streams = ThreadStreams::OfThread();
    streams.ReadyToDeflate();
}

QByteArray KVFPayload::Encode(const std::vector<QString> &anArgs, const QString &aPassword)
{
    if (!aPassword.isEmpty()) {
        QByteArray out;
        if (!Cipher(true, aPassword, KVFArgs::AsByteArray(anArgs), out))
            return QByteArray();
        return out;
    }
    // The argument list's bytes go to the compressor piece by piece, without
    // being gathered first.
    const KVFArgs::Layout layout(anArgs);
    return Compress(layout.Pieces());
}

bool KVFPayload::Cipher(bool anEncipher, const QString &aPassword, const QByteArray &anIn, QByteArray &anOut)
{
    QBuffer in;
    in.setData(anIn);
    QBuffer out(&anOut);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    return BlowFishZ(anEncipher, aPassword, &in, &out, true);
}

bool KVFPayload::Decode(const QByteArray &aPayload, const QString &aPassword, QByteArray &anArgBytes)
{
    if (aPassword.isEmpty())
        return Uncompress(aPayload, theMaxDecodedBytes, anArgBytes);
    anArgBytes.clear();
    if (!Cipher(false, aPassword, aPayload, anArgBytes) || anArgBytes.size() > theMaxDecodedBytes) {
        anArgBytes.clear();
        return false;
    }
    return true;
}

bool KVFPayload::Uncompress(const QByteArray &aCompressed, int aLimit, QByteArray &anOut)
{
    anOut.clear();
    if (aCompressed.size() < 4)
        return false;
    const quint32 announced = qFromBigEndian<quint32>(aCompressed.constData());
    if (announced > quint32(aLimit))
        return false;
    if (announced == 0)
        return true; // qCompress writes nothing after the size for no bytes
    QByteArray out(int(announced), Qt::Uninitialized);
    if (!ThreadStreams::OfThread().Inflate(aCompressed.constData() + 4, aCompressed.size() - 4, out.data(), announced))
        return false;
    anOut = std::move(out);
    return true;
}
