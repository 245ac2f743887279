/*
 * Passes the same bytes through each decompression and decryption path in turn. Every block has
 * its own output, so a failure in one does not stop the next. Decrypted results are discarded: the
 * target only looks for crashes and hangs.
 */
#include "fuzztargets.h"

#include "blowfishz.h"
#include "cblowfish.h"
#include "commonsocket.h"
#include "kvferror.h"
#include "kvfpayload.h"
#include "qtiocompressor.h"

#include <QBuffer>

#include <stdexcept>

namespace {

const QString password = QStringLiteral("secret");

} // namespace

int fuzzStreams(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QBuffer in(&bytes);
        QByteArray plain;
        QBuffer out(&plain);
        out.open(QIODevice::WriteOnly);
        CommonSocket::Uncompress(in, out);
    }
    // New buffers for each pass, so the second also reads from the first byte.
    for (const bool compressed : {false, true}) {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QByteArray plain;
        QBuffer out(&plain);
        out.open(QIODevice::WriteOnly);
        try {
            // These two exception types count as rejected input; any other type escapes and ends
            // the run.
            BlowFishZ(false, password, &in, &out, compressed);
        } catch (const KVFError &) {
        } catch (const std::invalid_argument &) {
        }
    }
    {
        QByteArray plain;
        KVFPayload::Cipher(false, password, bytes, plain);
    }
    {
        // Line by line, as encrypted settings files are read.
        const QByteArray key = password.toUtf8();
        const CBlowFish cipher(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QByteArray line;
        try {
            // Ends when no line is left, on an exception, or after 10000 lines, which bounds the
            // time one input can take.
            for (int lines = 0; lines < 10000 && BlowFishDecryptLineZ(cipher, line, &in); ++lines)
                line.clear();
        } catch (const KVFError &) {
        } catch (const std::invalid_argument &) {
        }
    }
    return 0;
}
