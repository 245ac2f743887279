// Touch injection through the post threads, packets, HID feature reports and
// serial bytes.

#include "apibootstrap.h"
#include "apipostthread.h"
#include "apirequest.h"
#include "kvfargs.h"
#include "tactrelapiqt.h"

#include <cstring>

namespace {

// Sent as inject_flags for a caller of the shorter NWApiInjectTouch, which has no parameter for
// them.
constexpr uint64_t DefaultInjectFlags = 12;
// Bounds the log line alone; the stored last error keeps its full text.
constexpr int LoggedErrorBytes = 1024;
const QChar RequestSeparator(0x04);

// Unlike the other calls here, a touch goes through the queue of a post thread rather than
// straight through InternalApiGeneric. The function returns nothing: a missing connection is
// stored as the last error, and a batch that fails is logged by OnPosted().
void injectTouch(const QString &aFunction, const QString &aTarget, uint8_t aDevice, uint32_t x, uint32_t y,
                 uint32_t st, uint32_t aTouching, uint64_t aFlags)
{
    ApiTrace(QStringLiteral("Entering ") + aFunction);
    // Post threads live from NWApiOpen to NWApiClose; outside that time the
    // touch is lost as a failed batch would lose it.
    if (!kvfOk) {
        ApiTrace(QStringLiteral("Server reports error:Not Connected (c)"));
        ApiSetLastError(QStringLiteral("Not Connected (c)"));
        return;
    }
    // This comes after the connection check because Instance() creates and starts a thread for a
    // name it does not know yet. The empty target selects the daemon's thread.
    APIPostThread *thread = APIPostThread::Instance(aTarget);
    std::vector<QString> entries;
    KVFArgs::MakeArg(entries, QStringLiteral("mode"), QStringLiteral("injecttouch"));
    KVFArgs::MakeArg(entries, QStringLiteral("id"), QString::number(aDevice));
    KVFArgs::MakeArg(entries, QStringLiteral("x"), QString::number(x));
    KVFArgs::MakeArg(entries, QStringLiteral("y"), QString::number(y));
    KVFArgs::MakeArg(entries, QStringLiteral("st"), QString::number(st));
    KVFArgs::MakeArg(entries, QStringLiteral("touching"), QString::number(aTouching));
    KVFArgs::MakeArg(entries, QStringLiteral("inject_flags"), QString::number(aFlags));
    // With false the calling thread runs OnPosted() itself, so the touch does not depend on the
    // post thread being scheduled. Touches that other callers queued under the same name can leave
    // in the same batch.
    APIPostThread::Post(thread, entries, false);
    ApiTrace(QStringLiteral("Leaving ") + aFunction);
}

// The caller's bytes; a length that is negative as a signed int takes the
// bytes up to the first NUL instead.
QByteArray callerBytes(const unsigned char *aData, int aLength)
{
    // A null pointer gives no bytes whatever the length says, so a later entry can still state a
    // length above zero.
    if (!aData)
        return QByteArray();
    const char *data = reinterpret_cast<const char *>(aData);
    return aLength < 0 ? QByteArray(data) : QByteArray(data, aLength);
}

QString base64(const QByteArray &aBytes)
{
    // Base64 text has no control characters, so raw bytes equal to the separator 0x04 cannot split
    // the request, and the conversion to Latin-1 loses nothing. The bytes 01 04, for example,
    // travel as "AQQ=".
    return QString::fromLatin1(aBytes.toBase64());
}

// Sends entries through InternalApiGeneric; a failure is logged.
bool sendGeneric(const std::vector<QString> &anEntries, QByteArray &aReply, bool aLogFailure)
{
    // The converted text is kept in a named object because InternalApiGeneric gets a bare pointer
    // into it, which has to stay valid for the whole call.
    const QByteArray text = KVFArgs::AsString(anEntries, RequestSeparator).toLatin1();
    if (InternalApiGeneric(text.constData(), aReply))
        return true;
    if (aLogFailure)
        ApiTrace(QStringLiteral("Server reports error:")
                 + QString::fromLatin1(ApiLastError().toLatin1().left(LoggedErrorBytes)));
    return false;
}

// Both HID calls share this layout and differ in the mode and in the name of the length entry. The
// length is the caller's own number, not the size of aData: a null pointer with length 8 sends
// empty data and the length 8.
std::vector<QString> hidEntries(const QString &aMode, uint8_t aDevice, int anInterface, const QByteArray &aData,
                                const QString &aLengthName, uint32_t aLength)
{
    std::vector<QString> entries;
    KVFArgs::MakeArg(entries, QStringLiteral("mode"), aMode);
    KVFArgs::MakeArg(entries, QStringLiteral("data"), base64(aData));
    KVFArgs::MakeArg(entries, QStringLiteral("id"), QString::number(aDevice));
    KVFArgs::MakeArg(entries, aLengthName, QString::number(aLength));
    KVFArgs::MakeArg(entries, QStringLiteral("iface"), QString::number(anInterface));
    return entries;
}

} // namespace

extern "C" {

uint16_t NWApiInjectTouch(uint8_t device, uint32_t x, uint32_t y, uint32_t st, uint16_t touching)
{
    return NWApiInjectTouchEx(device, x, y, st, touching, DefaultInjectFlags);
}

uint16_t NWApiInjectTouchEx(uint8_t device, uint32_t x, uint32_t y, uint32_t st, uint16_t touching,
                            uint64_t injectFlags)
{
    ApiBoundary([&] {
        injectTouch(QStringLiteral("NWApiInjectTouchEx"), QString(), device, x, y, st, touching, injectFlags);
    });
    // The result says no more than that the call came back. Failures, exceptions included, have
    // been turned into log lines or the last error by then.
    return 1;
}

uint16_t NWApiPostPacketBytes(uint8_t device, const char *data)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiPostPacketBytes "));
        ApiRequest request;
        // The data is the caller's NUL-terminated text and goes as it is, without Base64, so it
        // ends at the first NUL byte.
        request.Number(QStringLiteral("id"), device)
            .Mode(QStringLiteral("postpacketbytes"))
            .Arg(QStringLiteral("data"), ApiText(data));
        if (!request.Send())
            return uint16_t(0);
        ApiTrace(QStringLiteral("Leaving NWApiPostPacketBytes"));
        return uint16_t(1);
    });
}

uint16_t NWApiHidSetFeature(uint8_t device, int interfaceNumber, const unsigned char *data, uint32_t length)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiHidSetFeature "));
        // A length above 2147483647 turns negative here: 4294967295 becomes -1, which reads the
        // data up to its first NUL, while buffer_length still carries 4294967295.
        const QByteArray bytes = callerBytes(data, int(length));
        QByteArray reply;
        const bool sent = sendGeneric(hidEntries(QStringLiteral("hidsetfeature"), device, interfaceNumber, bytes,
                                                 QStringLiteral("buffer_length"), length),
                                      reply, true);
        ApiTrace(QStringLiteral("Leaving NWApiHidSetFeature"));
        return uint16_t(sent ? 1 : 0);
    });
}

uint16_t NWApiHidGetFeature(uint8_t device, int interfaceNumber, unsigned char *buffer, uint32_t length)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiHidGetFeature "));
        // The buffer is input as well as output: what it holds on entry is sent as the data entry,
        // and the answer overwrites it later.
        const QByteArray bytes = callerBytes(buffer, int(length));
        QByteArray reply;
        uint16_t result = 0;
        if (sendGeneric(hidEntries(QStringLiteral("hidgetfeature"), device, interfaceNumber, bytes,
                                   QStringLiteral("expected_length"), length),
                        reply, true)) {
            KVFParsedArgs parsed(reply);
            parsed.Parse();
            const QByteArray answer =
                QByteArray::fromBase64(parsed.NamedScalar(QStringLiteral("response_data")).toLatin1());
            // Both sides are widened to unsigned 64 bits, so a large length is not taken for a
            // negative one. An answer that does not fit is refused whole: with length 8, an answer
            // of 9 bytes copies nothing and returns 0.
            if (quint64(answer.size()) > quint64(length)) {
                ApiSettingError(QStringLiteral("Response length exceeds passed buffer length"));
            } else {
                // A shorter answer leaves the rest of the buffer as it was, and its size is not
                // reported. A null buffer skips the copy and still counts as success.
                if (buffer)
                    std::memcpy(buffer, answer.constData(), size_t(answer.size()));
                result = 1;
            }
        }
        ApiTrace(QStringLiteral("Leaving NWApiHidGetFeature"));
        return result;
    });
}

} // extern "C"

bool NWApiInjectTouchEx2(uint8_t device, QString target, uint32_t x, uint32_t y, uint32_t st, bool touching,
                         uint64_t injectFlags)
{
    ApiBoundary([&] {
        injectTouch(QStringLiteral("NWApiInjectTouchEx2"), target, device, x, y, st, touching ? 1 : 0, injectFlags);
    });
    // As with NWApiInjectTouchEx, true does not confirm that the touch arrived.
    return true;
}

bool NWApiSendRS232(uint8_t device, const unsigned char *data, int length, int delayMs)
{
    return ApiBoundary(false, [&] {
        std::vector<QString> entries;
        KVFArgs::MakeArg(entries, QStringLiteral("mode"), QStringLiteral("sendrs232"));
        KVFArgs::MakeArg(entries, QStringLiteral("id"), QString::number(device));
        KVFArgs::MakeArg(entries, QStringLiteral("data"), base64(callerBytes(data, length)));
        KVFArgs::MakeArg(entries, QStringLiteral("delayms"), QString::number(delayMs));
        QByteArray reply;
        // Passing false leaves out the log line for a failure; the caller learns of it from the
        // result. A negative length has already been resolved by callerBytes(), which then reads
        // up to the first NUL.
        return sendGeneric(entries, reply, false);
    });
}
