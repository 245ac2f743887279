#pragma once

#include "kvfargs.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// The payload of a command or response: the argument list bytes compressed
// as qCompress writes them, or compressed and enciphered with BlowFishZ when
// the link has a password.
class KVFPayload
{
public:
    KVFPayload() = delete;

    // Largest argument list a received payload may expand to.
    static int theMaxDecodedBytes;

    // Bytes that are compressed together, in order.
    using Piece = KVFArgs::Layout::Piece;

    // qCompress's bytes (its default level), made on a zlib stream that each
    // thread keeps and resets between messages. Empty on failure.
    static QByteArray Compress(const QByteArray &aBytes);
    static QByteArray Compress(const std::vector<Piece> &aPieces);
    // Readies the calling thread's compressor for its next message now,
    // while nothing waits for this thread, instead of when the message comes.
    static void PrepareNextCompress();

    // Empty when enciphering fails.
    static QByteArray Encode(const std::vector<QString> &anArgs, const QString &aPassword);
    // False when the bytes are not a payload of that password or would
    // expand beyond the limit.
    static bool Decode(const QByteArray &aPayload, const QString &aPassword, QByteArray &anArgBytes);

    // BlowFishZ over byte arrays, with compression.
    static bool Cipher(bool anEncipher, const QString &aPassword, const QByteArray &anIn, QByteArray &anOut);
    // qUncompress that trusts neither the announced size nor the stream.
    static bool Uncompress(const QByteArray &aCompressed, int aLimit, QByteArray &anOut);
};
