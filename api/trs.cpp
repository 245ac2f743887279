// EEPROM words of TRS controllers, read and written with controller macros
// whose answers arrive as raw-data events, and the numbered controller
// options stored in those words.

#include "apirequest.h"
#include "tactrelapiqt.h"

#include <chrono>
#include <cstring>

// Answer bytes received in the current read attempt; readWord sets it back to 0 before each
// request.
int readTRSIX = 0;
// How many bytes of expectedTRS the current write answer has matched so far.
int nTRSIX = 0;
// Next free place in actual, and so the number of answer bytes stored for the current write
// attempt.
int nn = 0;
uint8_t expectedTRS[7] = {};
uint8_t actual[7] = {};
// Chooses how often readWord tries: 4 times when true, 12 times when false. With 10 seconds per
// attempt, a silent controller holds the caller for about 40 or 120 seconds per word.
bool gNoTRSRetry = true;

namespace {

constexpr int AnswerBytes = 7;
constexpr unsigned MaxReadBytes = 1022;
constexpr std::chrono::milliseconds ReadWait(10000);
constexpr std::chrono::milliseconds WriteWait(2000);
// Counted over a whole write, not per word: ten time-outs are tolerated and the eleventh ends the
// transfer.
constexpr int WriteRepeats = 10;
constexpr unsigned long RawDataEvent = 8;
constexpr unsigned RetryOption = 0x100;
constexpr short ShortRetryRequest = 0x00FF;

// Guards the transfer counters and buffers that the event callbacks share with the waiting reader
// or writer.
std::mutex gTRSMutex;
std::condition_variable gTRSWait;
// Where the two data bytes of the awaited word go. It is null outside a read, which makes the
// callback count bytes without storing them.
uint8_t *gTRSReadTarget = nullptr;

// The data bytes an event carries, never more than its record holds.
int dataBytes(const _PointerEvent *anEvent)
{
    return int(qMin<quint64>(anEvent->dataLength, sizeof anEvent->data));
}

QString hex(int aByte)
{
    return QStringLiteral("%1").arg(aByte & 0xFF, 2, 16, QLatin1Char('0'));
}

// The word number goes out low byte first: word 0x0108 becomes "08 01".
QString readMacro(unsigned aWord)
{
    return QStringLiteral("[USB type=CLASS_DEVICE flags=0 bits=0 req=00 val=0000 idx=0 len=5]0A 03 52 %1 %2[END]")
        .arg(hex(int(aWord)), hex(int(aWord >> 8)));
}

QString writeMacro(unsigned aWord, uint8_t aFirst, uint8_t aSecond)
{
    return QStringLiteral(
               "[USB type=CLASS_DEVICE flags=0 bits=0 req=00 val=0000 idx=0 len=7]0A 05 57 %1 %2 %3 %4 [END]")
        .arg(hex(int(aWord)), hex(int(aWord >> 8)), hex(aFirst), hex(aSecond));
}

bool sendsOverUsb(uint8_t aDevice)
{
    return NWApiGetSetting(aDevice, QStringLiteral("port_type")) == QLatin1String("usb");
}

// A macro whose outcome the controller's answer tells.
void send(uint8_t aDevice, const QString &aMacro)
{
    QByteArray reply;
    NWApiSendLegacyMacroSynchronous(aDevice, aMacro, reply);
}

void _PointerEventCallbackReadTRS(unsigned long, _PointerEvent *anEvent)
{
    if (!anEvent)
        return;
    std::lock_guard<std::mutex> lock(gTRSMutex);
    // An answer may be spread over several events, so the position carries on from one call to the
    // next. Of its seven bytes, those at positions 4 and 5 are the word's data.
    for (int i = 0; i < dataBytes(anEvent); ++i) {
        if (gTRSReadTarget && (readTRSIX == 4 || readTRSIX == 5))
            gTRSReadTarget[readTRSIX - 4] = anEvent->data[i];
        if (++readTRSIX == AnswerBytes)
            gTRSWait.notify_all();
    }
}

void _PointerEventCallbackWriteTRS(unsigned long, _PointerEvent *anEvent)
{
    if (!anEvent)
        return;
    std::lock_guard<std::mutex> lock(gTRSMutex);
    for (int i = 0; i < dataBytes(anEvent); ++i) {
        // At most seven bytes are examined per attempt, which also keeps both indexes inside their
        // arrays. The match count can therefore reach seven only when every byte fits its place.
        if (nTRSIX > 6 || nn > 6)
            break;
        const uint8_t byte = anEvent->data[i];
        actual[nn++] = byte;
        if (byte == expectedTRS[nTRSIX] && ++nTRSIX == AnswerBytes)
            gTRSWait.notify_all();
    }
}

// Registers an answer callback for a scope; unregistering waits for a
// delivery in progress.
class AnswerCallback
{
public:
    AnswerCallback(uint8_t aDevice, NWApiEventCallback aCallback)
        : theCallback(aCallback)
        , theRegistered(NWApiRegisterEvent(aDevice, 0, RawDataEvent, aCallback) != 0)
    {
    }
    ~AnswerCallback()
    {
        if (theRegistered)
            NWApiUnregisterEvent(theCallback);
    }
    // A copy would unregister the same callback a second time.
    AnswerCallback(const AnswerCallback &) = delete;
    AnswerCallback &operator=(const AnswerCallback &) = delete;

    // Without it no answer can arrive: nothing is worth sending.
    bool IsRegistered() const { return theRegistered; }

private:
    NWApiEventCallback theCallback;
    bool theRegistered;
};

// The mouse-port interface switched off for a scope and on again after.
class MousePortOff
{
public:
    MousePortOff() { NWApiMousePortInterfaceEnable(0, 0); }
    ~MousePortOff() { NWApiMousePortInterfaceEnable(0, 1); }
    MousePortOff(const MousePortOff &) = delete;
    MousePortOff &operator=(const MousePortOff &) = delete;
};

bool readWord(uint8_t aDevice, bool aUsb, unsigned aWord, uint8_t *aTarget)
{
    for (int attempts = 1;; ++attempts) {
        {
            // The state is reset before the request goes out; resetting it afterwards could wipe
            // out an answer that came quickly.
            std::lock_guard<std::mutex> lock(gTRSMutex);
            gTRSReadTarget = aTarget;
            readTRSIX = 0;
        }
        if (aUsb)
            send(aDevice, readMacro(aWord));
        std::unique_lock<std::mutex> lock(gTRSMutex);
        // The condition is tested before waiting too, so an answer that arrived during the send is
        // not missed.
        if (gTRSWait.wait_for(lock, ReadWait, [] { return readTRSIX >= AnswerBytes; }))
            return true;
        // The limit follows the flag as it stands after each time-out.
        if (attempts >= (gNoTRSRetry ? 2 : 10) + 2)
            return false;
    }
}

uint16_t readTRS(uint8_t aDevice, uint8_t *aBuffer, unsigned anAddress, unsigned aLength)
{
    // The controller is addressed in two-byte words, so odd lengths are refused. A null buffer
    // passes only with length 0, which succeeds without reading a word.
    if ((aLength & 1) || aLength > MaxReadBytes || (!aBuffer && aLength))
        return 0;
    // Declared outside the callback's block, so the interface comes back on only after the
    // callback is unregistered.
    MousePortOff mousePort;
    bool done = true;
    {
        AnswerCallback callback(aDevice, &_PointerEventCallbackReadTRS);
        if (!callback.IsRegistered())
            return 0;
        const bool usb = sendsOverUsb(aDevice);
        // The sum is taken in 64 bits so that a high address cannot wrap. Byte address 0x208 gives
        // word 0x104 at offset 0 and word 0x105 at offset 2.
        for (unsigned offset = 0; offset < aLength && done; offset += 2)
            done = readWord(aDevice, usb, (quint64(anAddress) + offset) / 2, aBuffer + offset);
    }
    // Taken only after the callback is gone: unregistering waits for a running delivery, which
    // needs this same mutex, so holding it there would deadlock. Clearing the target then leaves
    // no pointer into the caller's buffer.
    std::lock_guard<std::mutex> lock(gTRSMutex);
    gTRSReadTarget = nullptr;
    return done ? 1 : 0;
}

uint16_t writeTRS(uint8_t aDevice, const uint8_t *aData, unsigned anAddress, unsigned aLength)
{
    if ((aLength & 1) || (!aData && aLength))
        return 0;
    AnswerCallback callback(aDevice, &_PointerEventCallbackWriteTRS);
    if (!callback.IsRegistered())
        return 0;
    const bool usb = sendsOverUsb(aDevice);
    // These two commands are not acknowledged by the controller.
    const unsigned startWord = anAddress / 2;
    // Decided once from the first word and applied to the whole transfer. The second case is
    // option 0x102, whose fixed word 0xB011 is sent as 0x11 0xB0.
    const bool unacknowledged =
        startWord == 0x104 || (startWord == 0x102 && aLength >= 2 && aData[0] == 0x11 && aData[1] == 0xB0);
    int repeats = 0;
    // The offset moves on only when a word is done; after a time-out the loop sends the same word
    // again.
    for (unsigned offset = 0; offset < aLength;) {
        const unsigned word = unsigned((quint64(anAddress) + offset) / 2);
        const uint8_t first = aData[offset];
        const uint8_t second = aData[offset + 1];
        {
            std::lock_guard<std::mutex> lock(gTRSMutex);
            // The answer expected for this word: two fixed bytes, the word number and data as
            // sent, then zero. Writing 05 00 to word 0x108 expects 06 77 08 01 05 00 00.
            const uint8_t expected[AnswerBytes] = {0x06, 0x77, uint8_t(word), uint8_t(word >> 8), first, second, 0x00};
            std::memcpy(expectedTRS, expected, sizeof expected);
            nTRSIX = 0;
            nn = 0;
        }
        if (usb)
            send(aDevice, writeMacro(word, first, second));
        bool done = unacknowledged;
        if (!done) {
            std::unique_lock<std::mutex> lock(gTRSMutex);
            done = nTRSIX != 0 || gTRSWait.wait_for(lock, WriteWait, [] { return nTRSIX >= AnswerBytes; });
        }
        if (done)
            offset += 2;
        else if (++repeats > WriteRepeats)
            return 0;
    }
    return 1;
}

enum class Access { Refused, Fixed, Value };

// Both ends are included. An option outside the listed ranges, such as 0x114, can be neither set
// nor read.
struct OptionRange
{
    unsigned first;
    unsigned last;
    Access set;
    bool get;
};

const OptionRange Options[] = {
    {0x100, 0x100, Access::Refused, true},  {0x101, 0x102, Access::Fixed, false},
    {0x103, 0x103, Access::Fixed, true},    {0x104, 0x104, Access::Fixed, false},
    {0x105, 0x107, Access::Refused, true},  {0x108, 0x108, Access::Value, true},
    {0x109, 0x109, Access::Refused, true},  {0x10A, 0x10B, Access::Refused, false},
    {0x10C, 0x113, Access::Value, false},   {0x200, 0x20C, Access::Value, true},
};

const OptionRange *optionRange(unsigned anOption)
{
    for (const OptionRange &range : Options) {
        if (anOption >= range.first && anOption <= range.last)
            return &range;
    }
    return nullptr;
}

// The word that options 0x101 to 0x104 write.
uint16_t fixedWord(unsigned anOption)
{
    switch (anOption) {
    case 0x101:
        return 0xD011;
    case 0x102:
        return 0xB011;
    case 0x103:
        return 0x1E51;
    // Serves 0x104, the only other option with fixed access.
    default:
        return 0xD00F;
    }
}

} // namespace

extern "C" {

uint16_t NWApiReadTRSEEPROM(uint8_t device, void *buffer, unsigned int address, unsigned int length)
{
    return ApiBoundary(uint16_t(0), [&] { return readTRS(device, static_cast<uint8_t *>(buffer), address, length); });
}

uint16_t NWApiWriteTRSEEPROM(uint8_t device, void *data, unsigned int address, unsigned int length)
{
    return ApiBoundary(uint16_t(0),
                       [&] { return writeTRS(device, static_cast<const uint8_t *>(data), address, length); });
}

uint16_t NWApiSetTRSControllerOption(uint8_t device, unsigned int option, short value)
{
    return ApiBoundary(uint16_t(0), [&] {
        const OptionRange *range = optionRange(option);
        if (!NWApiIsDriverConnected() || !range || range->set == Access::Refused)
            return uint16_t(0);
        // Keeps the bit pattern of negative values: -2 becomes 0xFFFE and is stored as FE FF.
        uint16_t word = uint16_t(value);
        if (range->set == Access::Fixed) {
            // Options with a fixed word accept only 0, since the caller has no say in what is
            // written.
            if (value != 0)
                return uint16_t(0);
            word = fixedWord(option);
        }
        uint8_t bytes[2] = {uint8_t(word & 0xFF), uint8_t(word >> 8)};
        // An option's number is its word number, so the byte address is twice that: option 0x108
        // lies at 0x210.
        return NWApiWriteTRSEEPROM(device, bytes, option * 2, 2);
    });
}

uint16_t NWApiGetTRSControllerOption(uint8_t device, unsigned int option, short *value)
{
    return ApiBoundary(uint16_t(0), [&] {
        const OptionRange *range = optionRange(option);
        if (!NWApiIsDriverConnected() || !range || !range->get || !value)
            return uint16_t(0);
        // The value is also an input here, so callers must initialise it: 0x00FF with option 0x100
        // asks for the shorter retry limit.
        if (option == RetryOption && *value == ShortRetryRequest) {
            gNoTRSRetry = true;
            *value = 0;
        }
        // The bytes land directly in the short, low byte first, which gives the right number on
        // little-endian machines.
        const uint16_t read = NWApiReadTRSEEPROM(device, value, option * 2, 2);
        // Cleared after each option read, so the shorter limit lasts for one call and later reads
        // get the longer one.
        gNoTRSRetry = false;
        return read;
    });
}

} // extern "C"
