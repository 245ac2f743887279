// Controller macros, the device's EEPROM protocol, the reply channel of
// controller answers, and the verified EEPROM reads and writes.

#include "frameworkbasedeeprom.h"

#include "apirequest.h"
#include "kvflog.h"

#include <chrono>
#include <cstring>
#include <set>

// Sends macros to touch controllers and gathers the answers, either from the macro's own reply or
// byte by byte from raw-data events. A ReplyChannel brackets an exchange: opening it empties
// gResponse and registers the callback on request, SendCommand sends the macro, and a wait blocks
// until enough bytes are stored. Callbacks run on the library's event thread and waits on the
// caller's, so both byte stores are used under ackmutex. The EEPROM entry points repeat the
// protocol's single passes until the data is confirmed.
std::mutex ackmutex;
std::condition_variable ackevent;
std::vector<uint8_t> gResponse;

std::atomic<bool> gReplyByEvent{false};
std::atomic<bool> gAllowLongerResponse{false};
uint8_t gCollectBuffer[CollectBufferBytes];
uint32_t gCollected = 0;

namespace {

constexpr int LastErrorBytes = 1024;
constexpr unsigned long RawDataEvent = 8;
// More answer bytes than any controller sends are dropped.
constexpr size_t MaxResponseBytes = 65536;
// Longest range one call reads or writes.
constexpr unsigned MaxEepromBytes = 0x20000;

std::atomic<bool> gListening{false};
std::atomic<bool> gRegistered{false};

const QString IncorrectResponse = QStringLiteral("Incorrect response");
const QString TimedOut = QStringLiteral("Timed out waiting for response");

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(quint64 aMs)
{
    // The cap of 2^40 ms, about 1.1e18 ns, keeps the sum inside a signed 64-bit nanosecond clock;
    // without it a huge timeout could overflow into a deadline in the past.
    return Clock::now() + std::chrono::milliseconds(qMin<quint64>(aMs, quint64(1) << 40));
}

// Waits under ackmutex until aDone holds; false when the deadline passed.
template<typename Done>
bool waitUntil(std::unique_lock<std::mutex> &aLock, Clock::time_point aDeadline, Done aDone)
{
    for (;;) {
        // The condition is tested before the clock, so bytes already present count even with a
        // timeout of 0, and a wakeup without enough bytes goes round again.
        if (aDone())
            return true;
        if (Clock::now() >= aDeadline)
            return false;
        ackevent.wait_until(aLock, aDeadline);
    }
}

// On failure aResponse keeps its old content and the last error goes to the log.
bool sendMacro(const QString &aMode, const QString &aFunction, uint8_t aDevice, const QString &aMacro,
               QByteArray &aResponse)
{
    ApiTrace(QStringLiteral("Entering ") + aFunction + QLatin1Char(' '));
    KVFParsedArgs reply;
    const bool sent = ApiGenericRequest(aMode)
                          .Number(QStringLiteral("id"), aDevice)
                          .Arg(QStringLiteral("macro"), aMacro)
                          .Send(reply);
    if (sent) {
        aResponse = QByteArray::fromBase64(reply.NamedScalar(QStringLiteral("response_data"), true).toLatin1());
    } else {
        char error[LastErrorBytes] = {};
        // One byte less than the buffer: NWApiGetLastError leaves a text that fills its length
        // unterminated, so the zeroed last byte ends it.
        NWApiGetLastError(error, LastErrorBytes - 1);
        KVFLog(KVFLog::Debug) << "Server reports error:" << error;
    }
    ApiTrace(QStringLiteral("Leaving ") + aFunction);
    return sent;
}

} // namespace

bool NWApiSendLegacyMacroSynchronous(uint8_t device, const QString &macro, QByteArray &response)
{
    return ApiBoundary(false, [&] {
        return sendMacro(QStringLiteral("sendlegacymacrosynchronous"), QStringLiteral("NWApiSendLegacyMacroSynchronous"),
                         device, macro, response);
    });
}

bool NWApiSendMacroSynchronous(uint8_t device, const QString &macro, QByteArray &response)
{
    return ApiBoundary(false, [&] {
        return sendMacro(QStringLiteral("sendmacrosynchronous"), QStringLiteral("NWApiSendMacroSynchronous"), device,
                         macro, response);
    });
}

QString GetEEPROMProtocolForDevice(uint8_t device)
{
    return NWApiGetSetting(device, QStringLiteral("eeprom.protocol"));
}

bool IsFrameworkBased(const QString &protocol)
{
    static const std::set<QString> frameworkBased{
        QStringLiteral("tsharc-usb"),    QStringLiteral("zytronic-usb"), QStringLiteral("zytronic-serial"),
        QStringLiteral("zxy100-usb"),    QStringLiteral("ar1xxx-serial"), QStringLiteral("ar1xxx-usb"),
        QStringLiteral("trs"),           QStringLiteral("timelink"),      QStringLiteral("zxy100-serial")};
    return frameworkBased.count(protocol) != 0;
}

void _PointerEventCallbackResponse(unsigned long, _PointerEvent *anEvent)
{
    if (!gListening || !anEvent)
        return;
    std::lock_guard<std::mutex> lock(ackmutex);
    if (gResponse.size() < MaxResponseBytes)
        gResponse.push_back(anEvent->data[0]);
    ackevent.notify_one();
}

void _PointerEventCallbackCollect(unsigned long aContext, _PointerEvent *anEvent)
{
    if (!anEvent)
        return;
    std::lock_guard<std::mutex> lock(ackmutex);
    // Keeps the write below inside the buffer; a wait for more than 4096 bytes can therefore end
    // only by timeout.
    if (gCollected >= CollectBufferBytes)
        return;
    gCollectBuffer[gCollected++] = anEvent->data[0];
    // aContext is the awaited count: with 8, the first seven bytes wake nobody and the eighth
    // does.
    if (gCollected >= aContext)
        ackevent.notify_one();
}

bool Listen(uint8_t aDevice, bool aRegister)
{
    // Comes first: on failure no flag has changed and no callback is registered, so no EndListen
    // is due.
    if (!NWApiMousePortInterfaceEnable(aDevice, 0)) {
        ApiSetLastError(QStringLiteral("NWApiMousePortInterfaceEnableEx returned false"));
        return false;
    }
    gListening = true;
    gRegistered = aRegister;
    {
        // Emptied before the callback is registered, so leftovers of an earlier exchange are not
        // taken for the new answer and no byte of the new registration is lost.
        std::lock_guard<std::mutex> lock(ackmutex);
        gResponse.clear();
    }
    if (aRegister)
        NWApiRegisterEvent(aDevice, 0, RawDataEvent, &_PointerEventCallbackResponse);
    return true;
}

void EndListen(uint8_t aDevice)
{
    NWApiMousePortInterfaceEnable(aDevice, 1);
    if (gRegistered)
        NWApiUnregisterEvent(&_PointerEventCallbackResponse);
    gListening = false;
}

ReplyChannel::ReplyChannel(uint8_t aDevice, bool aRegister)
    : theDevice(aDevice)
    , theRegister(aRegister)
    , theOpen(Listen(aDevice, aRegister))
{
}

ReplyChannel::~ReplyChannel()
{
    if (theOpen)
        EndListen(theDevice);
}

bool ReplyChannel::Reopen()
{
    if (theOpen)
        EndListen(theDevice);
    // After a failed Listen theOpen is false, so the destructor does not close the channel a
    // second time.
    theOpen = Listen(theDevice, theRegister);
    return theOpen;
}

bool SendCommand(int aDevice, const QString &aMacro, QByteArray *aResponse)
{
    QByteArray scratch;
    if (!NWApiSendLegacyMacroSynchronous(uint8_t(aDevice), aMacro, aResponse ? *aResponse : scratch)) {
        ApiSetLastError(QStringLiteral("NWApiSendLegacyMacroSynchronous returned false"));
        return false;
    }
    // The macro has been sent by now: false here means that the answer must be awaited, not that
    // sending failed.
    if (gReplyByEvent) {
        ApiSetLastError(QStringLiteral("SendCommand returns false (probably failed to get expected response)"));
        return false;
    }
    return true;
}

// Nothing is removed from gResponse, so a second wait sees the same bytes until Listen clears
// them. With aLength 2 and 06 30 31 received, the result is false, unless gAllowLongerResponse is
// set and the first two bytes match.
bool WaitForExpectedMs(const uint8_t *anExpected, unsigned aLength, quint64 aTimeoutMs)
{
    if (aLength == 0)
        return true;
    const Clock::time_point deadline = deadlineAfter(aTimeoutMs);
    bool matches = false;
    bool complete;
    {
        std::unique_lock<std::mutex> lock(ackmutex);
        complete = waitUntil(lock, deadline, [&] {
            if (gResponse.size() > aLength && !gAllowLongerResponse)
                return true;
            return gResponse.size() >= aLength;
        });
        // A completed wait guarantees at least aLength bytes, so memcmp does not read past the
        // end.
        if (complete)
            matches = (gResponse.size() == aLength || gAllowLongerResponse)
                && std::memcmp(gResponse.data(), anExpected, aLength) == 0;
    }
    if (!complete)
        ApiSetLastError(TimedOut);
    else if (!matches)
        ApiSetLastError(IncorrectResponse);
    return complete && matches;
}

bool WaitForNBytesMs(unsigned aCount, quint64 aTimeoutMs)
{
    bool complete;
    {
        std::unique_lock<std::mutex> lock(ackmutex);
        complete = waitUntil(lock, deadlineAfter(aTimeoutMs), [&] { return gResponse.size() >= aCount; });
    }
    if (!complete)
        ApiSetLastError(TimedOut);
    return complete;
}

bool WaitForCollectedMs(unsigned aCount, quint64 aTimeoutMs)
{
    std::unique_lock<std::mutex> lock(ackmutex);
    return waitUntil(lock, deadlineAfter(aTimeoutMs), [&] { return gCollected >= aCount; });
}

bool WaitForExpected(const uint8_t *expected, unsigned int length, unsigned int timeout)
{
    // Widened before the multiplication: 5,000,000 s become 5,000,000,000 ms, which 32 bits cannot
    // hold.
    return ApiBoundary(false, [&] { return WaitForExpectedMs(expected, length, quint64(timeout) * 1000); });
}

bool WaitForNBytes(unsigned int count, unsigned int timeout)
{
    return ApiBoundary(false, [&] { return WaitForNBytesMs(count, quint64(timeout) * 1000); });
}

QByteArray ResponseBytes()
{
    std::lock_guard<std::mutex> lock(ackmutex);
    return QByteArray(reinterpret_cast<const char *>(gResponse.data()), int(gResponse.size()));
}

QString MacroHex(const QByteArray &aBytes)
{
    QString text;
    text.reserve(aBytes.size() * 3);
    // quint8 prevents sign extension: where char is signed, the byte AB would otherwise print as
    // FFFFFFAB.
    for (const char byte : aBytes)
        text += QStringLiteral("%1 ").arg(uint(quint8(byte)), 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

bool EepromFailure(const QString &aText)
{
    ApiSetLastError(aText);
    return false;
}

bool NWApiReadEEPROM(uint8_t device, unsigned int address, unsigned int length, void *buffer, int verifyCount)
{
    return ApiBoundary(false, [&] {
        if (length > MaxEepromBytes || (!buffer && length))
            return EepromFailure(QStringLiteral("Length out of range"));
        uint8_t *const bytes = static_cast<uint8_t *>(buffer);
        const auto readOnce = [&] {
            // Zeroed before each pass, so bytes that a pass leaves unset are not mistaken for data
            // of the previous one.
            if (length)
                std::memset(bytes, 0, length);
            return ReadEEPROMForProtocol(device, address, length, bytes);
        };
        if (verifyCount == 0)
            return readOnce();
        // Accepted when two successful reads in a row agree.
        const int attempts = qMax(1, verifyCount + 1);
        QByteArray previous;
        bool havePrevious = false;
        // A failed read is skipped without forgetting the previous good one. With verifyCount 2
        // there are three attempts: reads A, B, B are accepted at the third, and so are A,
        // failure, A, but A, B, A is refused.
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (!readOnce())
                continue;
            const QByteArray current(reinterpret_cast<const char *>(bytes), int(length));
            if (havePrevious && current == previous)
                return true;
            previous = current;
            havePrevious = true;
        }
        return false;
    });
}

bool NWApiWriteEEPROM(uint8_t device, unsigned int address, unsigned int length, void *data, int verifyCount)
{
    return ApiBoundary(false, [&] {
        if (length > MaxEepromBytes || (!data && length))
            return EepromFailure(QStringLiteral("Length out of range"));
        const uint8_t *const bytes = static_cast<const uint8_t *>(data);
        const bool written = WriteEEPROMForProtocol(device, address, length, bytes);
        if (verifyCount <= 0)
            return written;
        QByteArray readBack(int(length), '\0');
        // The read-back decides, even after a write that reported failure. With verifyCount 2, a
        // mismatch in the first check leads to a second write, which the second check can still
        // accept.
        for (int check = 0; check < verifyCount; ++check) {
            uint8_t *const scratch = reinterpret_cast<uint8_t *>(readBack.data());
            if (ReadEEPROMForProtocol(device, address, length, scratch)
                && (length == 0 || std::memcmp(scratch, bytes, length) == 0))
                return true;
            WriteEEPROMForProtocol(device, address, length, bytes);
        }
        return false;
    });
}
