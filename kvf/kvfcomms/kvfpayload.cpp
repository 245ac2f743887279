#include "kvfpayload.h"

#include "blowfishz.h"
#include "kvfargs.h"

#include <QBuffer>

#include <QtEndian>

#include <zlib.h>

int KVFPayload::theMaxDecodedBytes = 256 * 1024 * 1024;

QByteArray KVFPayload::Encode(const std::vector<QString> &anArgs, const QString &aPassword)
{
    const QByteArray bytes = KVFArgs::AsByteArray(anArgs);
    if (aPassword.isEmpty())
        return qCompress(bytes);
    QByteArray out;
    if (!Cipher(true, aPassword, bytes, out))
        return QByteArray();
    return out;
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

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(aCompressed.constData() + 4));
    zs.avail_in = uInt(aCompressed.size() - 4);
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && zs.total_out == announced;
    inflateEnd(&zs);
    if (ok)
        anOut = out;
    return ok;
}
