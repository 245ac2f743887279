/*
 * Runs the argument parsers on the raw input, then again on whatever decodes as a payload. Parsing
 * the raw bytes first reaches the parsers even when the input is no valid payload.
 */
#include "fuzztargets.h"

#include "kvfargs.h"
#include "kvfparsedargs.h"
#include "kvfpayload.h"

#include <vector>

namespace {

void parse(const QByteArray &argumentBytes)
{
    KVFParsedArgs parsed;
    parsed.FromRaw(argumentBytes);
    parsed.Parse();
    // Every name the parser produced is looked up again, so the lookups see hostile names too.
    for (const auto &entry : parsed.Scalars())
        parsed.NamedScalar(entry.first, true);
    for (const auto &entry : parsed.Vectors())
        parsed.NamedScalarFromVector(entry.first, true);
    std::vector<QString> args;
    KVFArgs::FromByteArray(argumentBytes, args);
}

} // namespace

int fuzzPayloads(const uint8_t *data, size_t size)
{
    // What a payload may announce is allocated before it is inflated.
    KVFPayload::theMaxDecodedBytes = 1 << 20;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    parse(bytes);
    // Tried without a password and with a fixed one.
    for (const QString &password : {QString(), QStringLiteral("secret")}) {
        QByteArray decoded;
        if (KVFPayload::Decode(bytes, password, decoded))
            parse(decoded);
    }
    QByteArray out;
    KVFPayload::Uncompress(bytes, 1 << 16, out);
    return 0;
}
