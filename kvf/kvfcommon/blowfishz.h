#pragma once

#include <QByteArray>
#include <QString>

class CBlowFish;
class QIODevice;

// Password-encrypted streams. A stream is a check block (the encrypted check
// text, by which a wrong password shows), the plain bytes 8 at a time, and a
// last block holding the 0 to 7 remaining bytes, padding and their count,
// all encrypted with Blowfish in ECB mode.

// Encrypts or decrypts `in` from its position to its end into `out`, which
// must be open. With `compress` the plain bytes are the gzip form of the
// input. False when the password is wrong, the stream is malformed, or the
// compression or uncompression fails. Raises KVFError "File error" when the
// scratch file cannot be opened or a write falls short, and the cipher's
// std::invalid_argument "Incorrect key length" for an empty password.
bool BlowFishZ(bool encrypt, const QString &password, QIODevice *in, QIODevice *out, bool compress);

// Writes an encrypted stream to `out` piece by piece, inside one zlib stream;
// `last` ends it. State per device is kept between calls and dropped when
// the device is destroyed.
void BlowFishEncryptZ(const CBlowFish &cipher, const QByteArray &piece, QIODevice *out, bool last);

// Reads a stream written by BlowFishEncryptZ one line at a time: true with a
// line ending in a line feed, false with the rest at the end of the stream or
// on a wrong password (line unchanged). A stream that does not end in whole
// blocks raises the cipher's std::invalid_argument "Incorrect buffer length";
// one that cannot be uncompressed raises KVFError.
bool BlowFishDecryptLineZ(const CBlowFish &cipher, QByteArray &line, QIODevice *in);

// Forgets the reading state of `in` and rewinds it.
bool BlowFishDecryptReset(QIODevice *in);
