// The command sequences of each controller protocol that reads or writes
// EEPROM bytes, and the ZXY100 frames with their CRC.

#include "frameworkbasedeeprom.h"

#include "apirequest.h"

#include <cstring>

namespace {

// Reads and writes the EEPROM bytes of controllers, each by the command sequence of its own
// protocol. The two entry points look up the device's protocol name in a table and call the
// function stored there for the direction. A typical sequence sets the reply mode, opens a reply
// channel, sends macros and checks the answers, which come either in the reply to a macro or as
// events. The reply mode and the collecting buffer are global, so a sequence relies on no other
// one running beside it. The ZXY100 frames are built at the end and carry a CRC.
constexpr int ByteGapMs = 10;
constexpr int Ar1xxxGapMs = 50;
constexpr quint64 Ar1xxxExchangeMs = 500;
constexpr quint64 Ar1xxxWriteMs = 5000;
constexpr quint64 TimelinkBlockMs = 1500;
constexpr int ZytronicPrepareMs = 500;
constexpr quint64 ZytronicWaitMs = 5000;
constexpr int Zxy100GapMs = 50;
// How often the command group of one tsharc-usb address starts again.
constexpr int MaxGroupRestarts = 10;

const QString UnexpectedResponse = QStringLiteral("unexpected response");
const QString IncorrectResponse = QStringLiteral("Incorrect response");
const QString LengthOutOfRange = QStringLiteral("Length out of range");
const QString EndOutOfRange = QStringLiteral("End address out of range");

// Takes ints so that values above 7F can be listed without a cast at each call. Only the low eight
// bits of each are kept.
QByteArray bytesOf(std::initializer_list<int> aBytes)
{
    QByteArray bytes;
    for (const int byte : aBytes)
        bytes += char(byte);
    return bytes;
}

// Sets gReplyByEvent for a sequence, and gAllowLongerResponse for its
// length only.
class SequenceMode
{
public:
    explicit SequenceMode(bool aReplyByEvent, bool anAllowLonger = false)
    {
        // The destructor resets gAllowLongerResponse alone; gReplyByEvent keeps this value until
        // the next SequenceMode sets it.
        gReplyByEvent = aReplyByEvent;
        gAllowLongerResponse = anAllowLonger;
    }
    ~SequenceMode() { gAllowLongerResponse = false; }
    // Not copyable, because the end of a copy would clear gAllowLongerResponse while the sequence
    // is still running.
    SequenceMode(const SequenceMode &) = delete;
    SequenceMode &operator=(const SequenceMode &) = delete;
};

// --- tsharc-usb: one byte per transfer, answers in the reply ----------------

QString tsharcByteMacro(uint8_t aByte)
{
    // The byte is written in upper-case hex without a leading zero, so 0x0D becomes D and 0xF9
    // becomes F9.
    return QStringLiteral("[USB type=CLASS_INTERFACE flags=0 bits=22 req=09 val=0300 idx=0 len=1]")
        + QString::number(aByte, 16).toUpper() + QStringLiteral("[END]");
}

const QString TsharcAnswerMacro =
    QStringLiteral("[USB type=CLASS_INTERFACE flags=1 bits=22 req=01 val=0300 idx=0 len=1][END]");

enum class GroupResult { Done, SendFailed, Restart };

// Sends one command group byte by byte; every answer but the last must be
// 06 (the write's last too), the read's last answer is the EEPROM byte.
GroupResult tsharcGroup(uint8_t aDevice, const QByteArray &aGroup, bool aLastIsData, uint8_t *aData)
{
    for (int k = 0; k < aGroup.size(); ++k) {
        QByteArray answer;
        if (!SendCommand(aDevice, tsharcByteMacro(uint8_t(aGroup[k])), &answer))
            return GroupResult::SendFailed;
        InternalApiSleep(ByteGapMs);
        // What the send returned is not the controller's answer; that is fetched by the second
        // macro. Clearing first keeps leftover bytes from passing for it.
        answer.clear();
        const bool answered = SendCommand(aDevice, TsharcAnswerMacro, &answer);
        InternalApiSleep(ByteGapMs);
        // An empty answer carries no byte, not even the data byte.
        if (!answered || answer.isEmpty()) {
            ApiSetLastError(IncorrectResponse);
            return GroupResult::Restart;
        }
        // To read address 10 (hex) the group is 01 F9 10 0D. The answers to the first three bytes
        // must be 06, while the answer to 0D is the stored byte itself and may have any value.
        if (aLastIsData && k + 1 == aGroup.size()) {
            *aData = uint8_t(answer[0]);
        } else if (uint8_t(answer[0]) != 0x06) {
            ApiSetLastError(IncorrectResponse);
            return GroupResult::Restart;
        }
    }
    return GroupResult::Done;
}

// Runs a group until it succeeds, a send of the first byte index fails, or
// it has started again too often.
bool tsharcRepeatedGroup(uint8_t aDevice, unsigned anIndex, const QByteArray &aGroup, bool aRead, uint8_t *aData)
{
    // Counts restarts and not runs, so a group is sent at most 11 times: once, and then up to ten
    // times more. Each restart begins with the first byte of the group.
    for (int restarts = 0; restarts <= MaxGroupRestarts; ++restarts) {
        switch (tsharcGroup(aDevice, aGroup, aRead, aData)) {
        case GroupResult::Done:
            return true;
        case GroupResult::SendFailed:
            // At index 0 no group has succeeded yet, so a failed send ends the call at once. From
            // index 1 on, the device has already answered a whole group, and a failed send is
            // retried like a wrong answer.
            if (anIndex == 0)
                return false;
            InternalApiSleep(ByteGapMs);
            break;
        case GroupResult::Restart:
            // tsharcGroup has already slept after the answer, so a write starts again after two
            // gaps, 20 ms, and a read after one.
            if (!aRead)
                InternalApiSleep(ByteGapMs);
            break;
        }
    }
    return false;
}

bool tsharcRead(uint8_t aDevice, unsigned anAddress, unsigned aLength, uint8_t *aBuffer)
{
    SequenceMode mode(false);
    ReplyChannel channel(aDevice, false);
    if (!channel.IsOpen())
        return false;
    for (unsigned i = 0; i < aLength; ++i) {
        // Added in 64 bits, so a start address near the top of unsigned cannot wrap round to a
        // small one that passes the check.
        const quint64 address = quint64(anAddress) + i;
        // Checked byte by byte, so the valid part is read before the failure: from FC with a
        // length of 4, the bytes at FC and FD reach the buffer and FE fails.
        if (address >= 0xFE)
            return EepromFailure(QStringLiteral("end address out of range, must be <= 0xfe"));
        if (!tsharcRepeatedGroup(aDevice, i, bytesOf({0x01, 0xF9, int(address), 0x0D}), true, aBuffer + i))
            return false;
    }
    return true;
}

bool tsharcWrite(uint8_t aDevice, unsigned anAddress, unsigned aLength, const uint8_t *aData)
{
    SequenceMode mode(false);
    if (anAddress < 0x70)
        return EepromFailure(QStringLiteral("start address out of range, must be >= 0x70"));
    ReplyChannel channel(aDevice, false);
    if (!channel.IsOpen())
        return false;
    for (unsigned i = 0; i < aLength; ++i) {
        const quint64 address = quint64(anAddress) + i;
        // The bytes below the limit are already written when this fails: from FB with a length of
        // 3, FB and FC are stored and FD is refused.
        if (address >= 0xFD)
            return EepromFailure(QStringLiteral("end address out of range, must be <= 0xfd"));
        // With aRead false every answer has to be 06 and no data byte is stored, which is why the
        // null pointer is allowed here.
        if (!tsharcRepeatedGroup(aDevice, i, bytesOf({0x01, 0xFA, int(address), aData[i], 0x0D}), false, nullptr))
            return false;
    }
    return true;
}

// --- ar1xxx-usb: endpoint writes, answers as events --------------------------

const QString Ar1xxxFirst = QStringLiteral("[USB ep=1] 55 01 13 [END]");
// In these commands and their answers the second byte counts the bytes behind it, and the answer
// repeats the command byte after a 00: 55 01 12 is answered by 55 02 00 12.
const QString Ar1xxxLast = QStringLiteral("[USB ep=1] 55 01 12 [END]");

QString endpointMacro(const QByteArray &aBytes)
{
    return QStringLiteral("[USB ep=1]") + MacroHex(aBytes) + QStringLiteral("[END]");
}

bool ar1xxxExchange(uint8_t aDevice, const QString &aMacro, const QByteArray &anExpected, quint64 aTimeoutMs)
{
    // The result of the send is not looked at; only the arrival of the expected bytes decides.
    SendCommand(aDevice, aMacro, nullptr);
    return WaitForExpectedMs(reinterpret_cast<const uint8_t *>(anExpected.constData()), unsigned(anExpected.size()),
                             aTimeoutMs);
}

bool ar1xxxOpening(uint8_t aDevice)
{
    if (ar1xxxExchange(aDevice, Ar1xxxFirst, bytesOf({0x55, 0x02, 0x00, 0x13}), Ar1xxxExchangeMs))
        return true;
    return EepromFailure(UnexpectedResponse);
}

bool ar1xxxClosing(uint8_t aDevice)
{
    if (ar1xxxExchange(aDevice, Ar1xxxLast, bytesOf({0x55, 0x02, 0x00, 0x12}), Ar1xxxExchangeMs))
        return true;
    return EepromFailure(UnexpectedResponse);
}

bool ar1xxxRead(uint8_t aDevice, unsigned anAddress, unsigned aLength, uint8_t *aBuffer)
{
    // The length travels in one byte, and so does the answer's length + 2.
    if (aLength > 253)
        return EepromFailure(LengthOutOfRange);
    // The end is exclusive: address FF80 with 80 (hex) bytes gives exactly 10000 and passes, as
    // its last byte lies at FFFF.
    if (quint64(anAddress) + aLength > 0x10000)
        return EepromFailure(EndOutOfRange);
    // Declared before the channel and so destroyed after it, which keeps longer answers allowed
    // until the channel is closed.
    SequenceMode mode(true, true);
    ReplyChannel channel(aDevice, true);
    if (!channel.IsOpen() || !ar1xxxOpening(aDevice) || !channel.Reopen())
        return false;
    // Sixteen bytes from address 0123 (hex) are asked for with 55 04 28 01 23 10, the address high
    // byte first.
    SendCommand(aDevice,
                endpointMacro(bytesOf({0x55, 0x04, 0x28, int(anAddress >> 8) & 0xFF, int(anAddress & 0xFF),
                                       int(aLength)})),
                nullptr);
    if (!WaitForNBytesMs(aLength + 5, Ar1xxxExchangeMs))
        return false;
    const QByteArray answer = ResponseBytes();
    // For those sixteen bytes the answer starts with 55 12 00 28 and the data follows at offset 4.
    // The size check makes sure that the copy below does not run past the end of the answer.
    if (!answer.startsWith(bytesOf({0x55, int(aLength) + 2, 0x00, 0x28})) || answer.size() < int(aLength) + 4)
        return EepromFailure(IncorrectResponse);
    std::memcpy(aBuffer, answer.constData() + 4, aLength);
    // The data is already in the buffer, yet a failed closing exchange makes the whole read fail.
    // The write below treats this differently.
    return channel.Reopen() && ar1xxxClosing(aDevice);
}

bool ar1xxxWrite(uint8_t aDevice, unsigned anAddress, unsigned aLength, const uint8_t *aData)
{
    if (anAddress < 0x80)
        return EepromFailure(QStringLiteral("AX1XXX does not support start address < 0x80"));
    // The command sends 00 as the high address byte, so the whole range has to lie below 100
    // (hex). With the lower limit of 80, that leaves at most 128 data bytes, and the count aLength
    // + 4 fits its single byte.
    if (quint64(anAddress) + aLength > 0x100)
        return EepromFailure(EndOutOfRange);
    SequenceMode mode(true);
    ReplyChannel channel(aDevice, true);
    if (!channel.IsOpen() || !ar1xxxOpening(aDevice))
        return false;
    InternalApiSleep(Ar1xxxGapMs);
    if (!channel.Reopen())
        return false;
    // Writing AA BB to address 90 (hex) gives 55 06 29 00 90 02 AA BB, where 06 counts the six
    // bytes behind it.
    QByteArray command = bytesOf({0x55, int(aLength) + 4, 0x29, 0x00, int(anAddress & 0xFF), int(aLength)});
    command.append(reinterpret_cast<const char *>(aData), int(aLength));
    const bool written = ar1xxxExchange(aDevice, endpointMacro(command), bytesOf({0x55, 0x02, 0x00, 0x29}),
                                        Ar1xxxWriteMs);
    InternalApiSleep(Ar1xxxGapMs);
    // If the channel cannot be opened again, the result is false even when the controller has
    // confirmed the write, so false does not prove that the EEPROM is unchanged.
    if (!channel.Reopen())
        return false;
    // A failed closing exchange is told, but the write's result stands.
    ar1xxxClosing(aDevice);
    return written;
}

// --- timelink: 53-byte reports of 36-byte blocks, answers as events ----------

constexpr int TimelinkBlockBytes = 36;
// A header of 17 bytes and one block: 17 + 36 = 53. An answer has two more bytes in front, which
// timelinkTransfer cuts off.
constexpr int TimelinkReportBytes = 53;
constexpr int TimelinkAnswerBytes = 55;

QByteArray timelinkReport(bool aWrite, unsigned aBlock, const uint8_t *aData, int aCount)
{
    QByteArray report(TimelinkReportBytes, '\0');
    report[0] = 0x04;
    report[1] = char(aWrite ? 0x32 : 0x31);
    report[2] = 0x01;
    // The number goes out low byte first in bytes 5 to 8. Block 0 is sent as 25, or 19 00 00 00,
    // and block 240 as 265, or 09 01 00 00.
    const quint32 number = aBlock + 25;
    for (int i = 0; i < 4; ++i)
        report[5 + i] = char((number >> (8 * i)) & 0xFF);
    report[9] = 0x28;
    report[14] = char(0x99);
    report[15] = char(0xFC);
    report[16] = char(0xFC);
    // A last block of fewer than 36 bytes leaves the rest of the report at the zeros it was
    // created with, and a read sends zeros throughout the data area.
    if (aWrite)
        std::memcpy(report.data() + 17, aData, size_t(aCount));
    return report;
}

bool timelinkTransfer(bool aWrite, uint8_t aDevice, unsigned anAddress, unsigned aLength, uint8_t *aBytes)
{
    if (anAddress != 0)
        return EepromFailure(QStringLiteral("controller does not support start address != 0"));
    // The length is a 16-bit quantity of the controller.
    if (aLength > 0xFFFF)
        return EepromFailure(LengthOutOfRange);
    SequenceMode mode(true);
    // A length of 80 gives (80 - 1) / 36 = 2, so blocks 0, 1 and 2 carry 36, 36 and 8 bytes. The
    // test of aLength comes first because 0 - 1 would wrap to a huge count; a length of 0
    // transfers nothing and succeeds.
    for (unsigned block = 0; aLength && block <= (aLength - 1) / TimelinkBlockBytes; ++block) {
        const unsigned offset = block * TimelinkBlockBytes;
        const int count = int(qMin<unsigned>(TimelinkBlockBytes, aLength - offset));
        const QString macro = endpointMacro(timelinkReport(aWrite, block, aBytes + offset, count));
        QByteArray answer;
        {
            // Opened before the macro is sent, since the answer comes as an event. The inner scope
            // closes it after each block, before the answer is checked, so the next block gets a
            // channel of its own.
            ReplyChannel channel(aDevice, true);
            if (!channel.IsOpen())
                return false;
            QByteArray reply;
            // A macro the daemon refused brings no answer to wait for.
            if (!NWApiSendLegacyMacroSynchronous(aDevice, macro, reply))
                return false;
            // After a timeout the answer stays empty and fails the size check below, so a late
            // answer and a short one are reported alike.
            if (WaitForNBytesMs(TimelinkAnswerBytes, TimelinkBlockMs))
                answer = ResponseBytes().mid(2, TimelinkReportBytes);
        }
        if (answer.size() < TimelinkReportBytes)
            return EepromFailure(aWrite ? QStringLiteral("Incorrect response from device") : IncorrectResponse);
        if (answer.at(0) != char(0x04))
            return EepromFailure(QStringLiteral("Incorrect report id in response"));
        if (!aWrite)
            std::memcpy(aBytes + offset, answer.constData() + 17, size_t(count));
    }
    return true;
}

bool timelinkRead(uint8_t aDevice, unsigned anAddress, unsigned aLength, uint8_t *aBuffer)
{
    return timelinkTransfer(false, aDevice, anAddress, aLength, aBuffer);
}

bool timelinkWrite(uint8_t aDevice, unsigned anAddress, unsigned aLength, const uint8_t *aData)
{
    // The cast is possible because timelinkTransfer writes through this pointer only when it reads
    // from the device.
    return timelinkTransfer(true, aDevice, anAddress, aLength, const_cast<uint8_t *>(aData));
}

// --- zytronic-usb: vendor transfers, answers into the collector --------------

constexpr unsigned ZytronicHeaderBytes = 4;

bool zytronicRead(uint8_t aDevice, unsigned, unsigned aLength, uint8_t *aBuffer)
{
    // The answer and its header must fit the collector.
    if (aLength > CollectBufferBytes - ZytronicHeaderBytes)
        return EepromFailure(LengthOutOfRange);
    QByteArray reply;
    NWApiSendLegacyMacroSynchronous(aDevice, QStringLiteral("[USB type=VENDOR_DEVICE val=C8 len=0][END]"), reply);
    InternalApiSleep(ZytronicPrepareMs);
    const unsigned expected = aLength + ZytronicHeaderBytes;
    // Registered before the data is requested, so that the callback is in place when the first
    // bytes arrive.
    NWApiRegisterEvent(aDevice, expected, 8, &_PointerEventCallbackCollect);
    // The length's low byte, then its bits 16 to 23 (not 8 to 15), as the
    // controller reads them.
    const QString macro = QStringLiteral("[USB type=VENDOR_DEVICE val=D6 len=2]")
        + MacroHex(bytesOf({int(aLength & 0xFF), int((aLength >> 16) & 0xFF)})).trimmed() + QStringLiteral("[END]");
    bool complete = false;
    // Asks a second time if the first answer stays incomplete. The count is set back before each
    // request, under the lock the wait's data is guarded by, so bytes of a broken first answer do
    // not count towards the second.
    for (int attempt = 0; attempt < 2 && !complete; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(ackmutex);
            gCollected = 0;
        }
        NWApiSendLegacyMacroSynchronous(aDevice, macro, reply);
        complete = WaitForCollectedMs(expected, ZytronicWaitMs);
    }
    NWApiUnregisterEvent(&_PointerEventCallbackCollect);
    std::lock_guard<std::mutex> lock(ackmutex);
    // Copied even when the answer is incomplete, so after false the buffer has been overwritten
    // and its contents must not be used. The length check at the top keeps the copy inside the
    // collector.
    std::memcpy(aBuffer, gCollectBuffer + ZytronicHeaderBytes, aLength);
    return complete;
}

// --- zxy100: 33-byte packets in feature reports, written only ----------------

constexpr int Zxy100ReportBytes = 64;
// With the seven bytes of framing this fills the report exactly: 57 + 7 = 64.
constexpr unsigned Zxy100MaxData = 57;
constexpr int Zxy100PacketData = 32;
constexpr uint8_t Zxy100Save = 0x43;

bool zxy100Read(uint8_t, unsigned anAddress, unsigned, uint8_t *)
{
    if (anAddress != 0)
        return EepromFailure(QStringLiteral("ZXY100 does not support start address != 0"));
    return true;
}

bool zxy100Write(uint8_t aDevice, unsigned anAddress, unsigned aLength, const uint8_t *aData)
{
    if (anAddress != 0)
        return EepromFailure(QStringLiteral("ZXY100 does not support start address != 0"));
    // The packet index travels in one byte.
    if (aLength > 256 * Zxy100PacketData)
        return EepromFailure(LengthOutOfRange);
    // Seventy bytes go out as packets 0, 1 and 2 with 32, 32 and 6 data bytes, the last one filled
    // up with zeros. A failure leaves the earlier packets sent, and a length of 0 sends nothing
    // and succeeds.
    for (unsigned offset = 0, index = 0; offset < aLength; offset += Zxy100PacketData, ++index) {
        uint8_t packet[1 + Zxy100PacketData] = {};
        packet[0] = uint8_t(index);
        std::memcpy(packet + 1, aData + offset, qMin<unsigned>(Zxy100PacketData, aLength - offset));
        if (!SendZXY100ForSave(aDevice, Zxy100Save, packet, sizeof packet, QByteArray()))
            return false;
    }
    return true;
}

// An adapter for the table: the called function takes the buffer before the address and returns a
// number, while ReadFunction has the buffer last and returns a bool.
bool trsRead(uint8_t aDevice, unsigned anAddress, unsigned aLength, uint8_t *aBuffer)
{
    return NWApiReadTRSEEPROM(aDevice, aBuffer, anAddress, aLength) != 0;
}

bool trsWrite(uint8_t aDevice, unsigned anAddress, unsigned aLength, const uint8_t *aData)
{
    return NWApiWriteTRSEEPROM(aDevice, const_cast<uint8_t *>(aData), anAddress, aLength) != 0;
}

// --- The protocols by name ---------------------------------------------------

using ReadFunction = bool (*)(uint8_t, unsigned, unsigned, uint8_t *);
using WriteFunction = bool (*)(uint8_t, unsigned, unsigned, const uint8_t *);

struct Protocol
{
    const char *name;
    ReadFunction read;   // null: the direction fails without a message
    WriteFunction write;
};

// Names are compared exactly, case included. A row with two null functions still matters: it makes
// the protocol a recognised one, so its devices fail without the error that deviceProtocol sets
// for an unknown name.
const Protocol Protocols[] = {
    {"tsharc-usb", tsharcRead, tsharcWrite},
    {"ar1xxx-usb", ar1xxxRead, ar1xxxWrite},
    {"timelink", timelinkRead, timelinkWrite},
    {"zxy100-usb", zxy100Read, zxy100Write},
    {"zxy100-serial", zxy100Read, zxy100Write},
    {"zytronic-usb", zytronicRead, nullptr},
    {"zytronic-serial", nullptr, nullptr},
    {"ar1xxx-serial", nullptr, nullptr},
    {"trs", trsRead, trsWrite},
};

// The result points into the static table, so it stays valid and must not be freed.
const Protocol *deviceProtocol(uint8_t aDevice)
{
    const QString name = GetEEPROMProtocolForDevice(aDevice);
    for (const Protocol &protocol : Protocols) {
        if (name == QLatin1String(protocol.name))
            return &protocol;
    }
    ApiSetLastError(QStringLiteral("protocol \"") + name + QStringLiteral("\" not recognised"));
    return nullptr;
}

} // namespace

// Neither the pointer nor the length is checked here. The buffer must hold aLength bytes, and each
// protocol function applies its own limits to address and length.
bool ReadEEPROMForProtocol(uint8_t aDevice, unsigned aAddress, unsigned aLength, uint8_t *aBuffer)
{
    const Protocol *protocol = deviceProtocol(aDevice);
    return protocol && protocol->read && protocol->read(aDevice, aAddress, aLength, aBuffer);
}

bool WriteEEPROMForProtocol(uint8_t aDevice, unsigned aAddress, unsigned aLength, const uint8_t *aData)
{
    const Protocol *protocol = deviceProtocol(aDevice);
    return protocol && protocol->write && protocol->write(aDevice, aAddress, aLength, aData);
}

// Uses the polynomial 1021 with a start value of 0, high bit first and no final inversion, known
// as CRC-16/XMODEM. The single byte 01 gives 1021; null data or a length of 0 gives 0.
uint16_t GetCRC16(uint8_t *data, uint16_t length)
{
    uint16_t crc = 0;
    for (uint16_t i = 0; data && i < length; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

bool SendZXY100ForSave(uint8_t device, uint8_t command, uint8_t *data, unsigned int length, QByteArray response)
{
    return ApiBoundary(false, [&] {
        // The frame and its seven bytes of framing fill at most the report.
        if (length > Zxy100MaxData || (!data && length))
            return EepromFailure(LengthOutOfRange);
        uint8_t report[Zxy100ReportBytes] = {};
        report[0] = 0x02;
        // Counts everything behind this byte up to the closing 03. For a packet of 33 bytes that
        // is 6A, the command, the data, two CRC bytes and 03, which makes 38.
        report[1] = uint8_t(length + 5);
        report[2] = 0x6A;
        report[3] = command;
        if (length)
            std::memcpy(report + 4, data, length);
        // Covers the count, 6A, the command and the data, but not the leading 02. For 33 data
        // bytes these are 36 bytes, and the CRC follows at offsets 37 and 38, low byte first.
        const uint16_t crc = GetCRC16(report + 1, uint16_t(length + 3));
        report[4 + length] = uint8_t(crc & 0xFF);
        report[5 + length] = uint8_t(crc >> 8);
        report[6 + length] = 0x03;
        return SendZXY100RawForSave(device, report, response);
    });
}

bool SendZXY100RawForSave(uint8_t device, uint8_t *report, QByteArray response)
{
    return ApiBoundary(false, [&] {
        if (!report)
            return false;
        // Always takes 64 bytes, however short the frame inside is, so the caller must pass a full
        // report buffer.
        const QByteArray bytes(reinterpret_cast<const char *>(report), Zxy100ReportBytes);
        const bool sent = NWApiSendLegacyMacroSynchronous(
            device,
            QStringLiteral("[HEX][USB type=CLASS_INTERFACE flags=0 bits=0 req=9 val=305 idx=0 len=40]") + MacroHex(bytes)
                + QStringLiteral("[END]"),
            response);
        InternalApiSleep(Zxy100GapMs);
        // Runs even when the first transfer failed. True means that both transfers went through,
        // not that the contents of the answer were judged.
        const bool answered = NWApiSendLegacyMacroSynchronous(
            device, QStringLiteral("[HEX][USB type=CLASS_INTERFACE flags=1 bits=0 req=1 val=305 idx=0 len=40][END]"),
            response);
        return sent && answered;
    });
}
