/*
 * Simulates controllers that are programmed over USB, with an EEPROM held in memory. Execute
 * parses a macro, logs it and passes the transfer to the handler of the chosen kind, which reads
 * or writes the EEPROM and returns data read back or a list of events. Half-collected commands and
 * queued answers stay in the object between transfers, so their order matters. The setters make
 * the device silent, slow, noisy or wrong. One mutex guards this state: Execute, the setters and
 * the getters of state take it, and the handlers run with it held.
 */
#include "standincontroller.h"
#include "testbytes.h"

#include <QRegularExpression>

namespace {

constexpr char Ack = 0x06;
constexpr char Nak = 0x15;
constexpr int TimelinkBlock = 36;
// A 17-byte header and one block: 17 + 36 = 53.
constexpr int TimelinkReport = 53;

// CRC-16 with polynomial 0x1021, initial 0, most significant bit first.
quint16 crc16(const QByteArray &aBytes)
{
    // Each message bit is compared with the bit about to be shifted out, so no zero bytes need
    // appending. The single byte 0x01 gives 0x1021: seven zero bits change nothing, the last one
    // applies the polynomial once.
    quint16 crc = 0;
    for (const char c : aBytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (crc & 0x8000) != 0;
            const bool in = (quint8(c) >> bit) & 1;
            crc = quint16(crc << 1);
            if (top != in)
                crc ^= 0x1021;
        }
    }
    return crc;
}

} // namespace

QString StandInController::Transfer::Field(const QString &aName) const
{
    // A missing field reads as an empty string, so a handler's comparison with the value it wants
    // simply fails.
    const auto it = fields.find(aName);
    return it == fields.end() ? QString() : it->second;
}

StandInController::StandInController(Kind aKind, int anEepromBytes)
    : theKind(aKind)
    , theEeprom(anEepromBytes, '\0')
{
}

StandInController::Transfer StandInController::Parse(const QString &aMacro)
{
    // The valid flag is set only at the end; an early return hands back what was parsed so far.
    // "[USB ep=1]55 01 12[END]" gives the field ep with value 1 and three data bytes.
    Transfer transfer;
    QString text = aMacro.trimmed();
    if (text.startsWith(QLatin1String("[HEX]"))) {
        // Only recorded here: the data items are read as hexadecimal with or without this prefix.
        transfer.hex = true;
        text = text.mid(5);
    }
    const int close = text.indexOf(QLatin1Char(']'));
    if (!text.startsWith(QLatin1String("[USB")) || close < 0 || !text.endsWith(QLatin1String("[END]")))
        return transfer;
    const QStringList fields = text.mid(4, close - 4).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // A field without '=' gets an empty value, and a repeated name keeps its last value.
    for (const QString &field : fields)
        transfer.fields[field.section('=', 0, 0)] = field.section('=', 1);
    // The final 5 is the length of "[END]".
    const QString data = text.mid(close + 1, text.size() - close - 1 - 5);
    for (const QString &item : data.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = item.toUInt(&ok, 16);
        if (!ok || value > 0xFF)
            return transfer;
        transfer.data += char(value);
    }
    transfer.valid = true;
    return transfer;
}

StandInController::Answer StandInController::Execute(const QString &aMacro)
{
    // Held until the handler returns. The mutex is not recursive, so a handler must not call a
    // public method that locks it.
    std::lock_guard<std::mutex> lock(theMutex);
    const Transfer transfer = Parse(aMacro);
    // Logged before the checks, so malformed macros and those a silent device ignores show up in
    // the log too.
    theMacros << aMacro;
    theTransfers << transfer;
    if (!transfer.valid || theSilent)
        return {};
    switch (theKind) {
    case TSharc:
        return _TSharc(transfer);
    case Ar1xxx:
        return _Ar1xxx(transfer);
    case Timelink:
        return _Timelink(transfer);
    case Zytronic:
        return _Zytronic(transfer);
    case Zxy100:
        return _Zxy100(transfer);
    case Trs:
        return _Trs(transfer);
    case Reroradu:
        return _Reroradu(transfer);
    }
    return {};
}

// Asking uses up one of the wrong answers, so handlers call this only once a command has passed
// their other checks.
bool StandInController::_TakeWrong()
{
    if (theWrongAnswers <= 0)
        return false;
    --theWrongAnswers;
    return true;
}

StandInController::Answer StandInController::_EventAnswer(const QByteArray &aBytes) const
{
    Answer answer;
    // Each byte becomes an event of its own. Four answer bytes and two trailing ones make six
    // events, with spare set to 2.
    for (const char byte : aBytes + theTrailing)
        answer.events << QByteArray(1, byte);
    answer.spare = theTrailing.size();
    answer.whole = theWhole;
    return answer;
}

// One byte per control transfer; the answer of the last byte is read back
// with a read transfer.
StandInController::Answer StandInController::_TSharc(const Transfer &aTransfer)
{
    // Reading empties the pending answer, so a second read without a new byte in between returns
    // nothing.
    if (aTransfer.IsRead()) {
        Answer answer{thePending, {}};
        thePending.clear();
        return answer;
    }
    // Bytes collect here until a command is complete: 01 F9 address 0D reads a byte, 01 FA address
    // value 0D writes one.
    theGroup += aTransfer.data.left(1);
    const bool read = theGroup.size() >= 2 && quint8(theGroup[1]) == 0xF9;
    const bool write = theGroup.size() >= 2 && quint8(theGroup[1]) == 0xFA;
    // Checked after each byte, so a wrong answer can strike in the middle of a command; the group
    // is dropped and the sender has to start again from 01.
    if (theGroup.at(0) != 0x01 || (theGroup.size() >= 2 && !read && !write) || _TakeWrong()) {
        theGroup.clear();
        thePending = QByteArray(1, Nak);
        return {};
    }
    thePending = QByteArray(1, Ack);
    const int address = theGroup.size() >= 3 ? quint8(theGroup[2]) : 0;
    if (read && theGroup.size() == 4) {
        // The value replaces the Ack: after 01 F9 05 0D the next read returns the byte at address
        // 5 alone.
        thePending = theGroup.at(3) == 0x0D ? theEeprom.mid(address, 1) : QByteArray(1, Nak);
        theGroup.clear();
    } else if (write && theGroup.size() == 5) {
        if (theGroup.at(4) == 0x0D)
            theEeprom[address] = theGroup[3];
        else
            thePending = QByteArray(1, Nak);
        theGroup.clear();
    }
    return {};
}

StandInController::Answer StandInController::_Ar1xxx(const Transfer &aTransfer)
{
    const QByteArray &d = aTransfer.data;
    // Byte 0 is the lead 0x55, byte 1 the length and byte 2 the command; anything else goes
    // unanswered.
    if (aTransfer.Field("ep") != QLatin1String("1") || d.size() < 3 || quint8(d[0]) != 0x55)
        return {};
    QByteArray answer;
    const quint8 command = quint8(d[2]);
    if ((command == 0x12 || command == 0x13) && d[1] == 0x01) {
        answer = bytes({0x55, 0x02, 0x00, command});
    } else if (command == 0x28 && d.size() == 6) {
        // High byte first: 01 20 is address 0x0120, or 288.
        const int address = (quint8(d[3]) << 8) | quint8(d[4]);
        const int length = quint8(d[5]);
        const QByteArray data = theEeprom.mid(address, length);
        char sum = 0;
        for (const char c : data)
            sum = char(sum + c);
        // The length byte counts the zero, the command and the data but not the sum: four data
        // bytes give 6. The sum wraps at 8 bits.
        answer = bytes({0x55, length + 2, 0x00, 0x28}) + data + sum;
    } else if (command == 0x29 && d.size() >= 6 && quint8(d[1]) == d.size() - 2) {
        theEeprom.replace(quint8(d[4]), quint8(d[5]), d.mid(6, quint8(d[5])));
        answer = bytes({0x55, 0x02, 0x00, 0x29});
    } else {
        return {};
    }
    // Spoils the echoed command byte; a write has already reached the EEPROM by now.
    if (_TakeWrong())
        answer[3] = char(0x7F);
    return _EventAnswer(answer);
}

// 53-byte reports of 36-byte blocks numbered from 25, answered with two
// bytes of its own and a report of the same layout.
StandInController::Answer StandInController::_Timelink(const Transfer &aTransfer)
{
    const QByteArray &d = aTransfer.data;
    if (aTransfer.Field("ep") != QLatin1String("1") || d.size() != TimelinkReport || d[0] != 0x04)
        return {};
    // The block number is little-endian in bytes 5 to 8.
    quint32 number = 0;
    for (int i = 0; i < 4; ++i)
        number |= quint32(quint8(d[5 + i])) << (8 * i);
    // Block 25 starts at offset 0, block 27 at 72.
    const int at = int(number - 25) * TimelinkBlock;
    QByteArray report = d.left(17);
    if (quint8(d[1]) == 0x32) {
        theEeprom.replace(at, TimelinkBlock, d.mid(17, TimelinkBlock));
        report += d.mid(17);
    } else {
        // Padded with zeros, so a block cut short by the end of the EEPROM still fills the report.
        QByteArray data = theEeprom.mid(at, TimelinkBlock).leftJustified(TimelinkBlock, '\0');
        if (theNoisyReads > 0) {
            --theNoisyReads;
            // Only the copy in the answer is changed; once the noisy reads are used up, the true
            // data comes back.
            for (char &c : data)
                c = char(c ^ 0x5A);
        }
        report += data;
    }
    if (_TakeWrong())
        report[0] = 0x05;
    return _EventAnswer(bytes({0xAB, 0xCD}) + report);
}

StandInController::Answer StandInController::_Zytronic(const Transfer &aTransfer)
{
    if (aTransfer.Field("val") != QLatin1String("D6") || aTransfer.data.size() != 2)
        return {};
    // The length's low byte, then its bits 16 to 23.
    const int length = quint8(aTransfer.data[0]) | (quint8(aTransfer.data[1]) << 16);
    // With data bytes 10 01 the length is 0x10010; a smaller EEPROM is sent whole.
    QByteArray answer = bytes({0xD6, aTransfer.data[0], aTransfer.data[1], 0x00}) + theEeprom.left(length);
    // Pads with 0xEE or cuts, so that the answer has exactly this many bytes before any trailing
    // ones. A negative setting leaves its length alone.
    if (theAnswerBytes >= 0)
        answer = answer.leftJustified(theAnswerBytes, char(0xEE), true);
    return _EventAnswer(answer);
}

// Feature reports holding one frame: 02, count, 6A, command, data, CRC, 03.
StandInController::Answer StandInController::_Zxy100(const Transfer &aTransfer)
{
    if (aTransfer.IsRead())
        return {QByteArray(64, '\0'), {}};
    const QByteArray &d = aTransfer.data;
    // The count covers 6A, the command, n data bytes, two CRC bytes and 03, hence n + 5. At most
    // 57 data bytes fit, which puts the closing 03 at index 63.
    const int n = d.size() == 64 ? quint8(d[1]) - 5 : -1;
    const bool framed = n >= 0 && n <= 57 && d[0] == 0x02 && quint8(d[2]) == 0x6A && d[6 + n] == 0x03;
    // The CRC runs from the count to the last data byte, n + 3 bytes, and is stored low byte
    // first. The framing test comes first, as n may be -1.
    if (!framed || crc16(d.mid(1, n + 3)) != (quint8(d[4 + n]) | (quint8(d[5 + n]) << 8))) {
        ++theBadFrames;
        return {};
    }
    // 33 data bytes are a page number and its 32 bytes: page 3 fills offsets 96 to 127.
    if (quint8(d[3]) == 0x43 && n == 33)
        theEeprom.replace(quint8(d[4]) * 32, 32, d.mid(5, 32));
    return {};
}

// Words read and written with "0A 03 52" and "0A 05 57" commands, each
// answered with seven bytes.
StandInController::Answer StandInController::_Trs(const Transfer &aTransfer)
{
    const QByteArray &d = aTransfer.data;
    if (d.size() < 5 || d[0] != 0x0A)
        return {};
    // Addresses count 16-bit words, low byte first, so word 5 is bytes 10 and 11 of the EEPROM.
    const int word = quint8(d[3]) | (quint8(d[4]) << 8);
    QByteArray answer;
    if (d[1] == 0x03 && d[2] == 0x52) {
        answer = bytes({0x06, 0x72, d[3], d[4], theEeprom[2 * word], theEeprom[2 * word + 1], 0x00});
    } else if (d[1] == 0x05 && d[2] == 0x57 && d.size() == 7) {
        theEeprom[2 * word] = d[5];
        theEeprom[2 * word + 1] = d[6];
        answer = bytes({0x06, 0x77, d[3], d[4], d[5], d[6], 0x00});
        if (theStrayByte)
            answer.prepend(char(0x99));
    } else {
        return {};
    }
    if (_TakeWrong())
        answer[1] = 0x00;
    // The same answer either as one event or, below, as one event per byte.
    if (theOneEvent)
        return {{}, {answer}};
    QList<QByteArray> events;
    for (const char byte : answer)
        events << QByteArray(1, byte);
    return {{}, events};
}

// Eight-byte commands; their answers are polled one at a time, a query
// (lower-case letter) answered with its registers, then 'A'.
StandInController::Answer StandInController::_Reroradu(const Transfer &aTransfer)
{
    if (aTransfer.IsRead()) {
        // Zeros mean not ready. With two polls to wait, each queued answer comes on the third
        // read, because the wait restarts after an answer is taken.
        if (thePollsToWait > 0 || theAnswers.isEmpty()) {
            --thePollsToWait;
            return {QByteArray(8, '\0'), {}};
        }
        thePollsToWait = theNotReadyPolls;
        return {theAnswers.takeFirst(), {}};
    }
    const QByteArray &d = aTransfer.data;
    if (d.size() != 8)
        return {};
    const char lead = d[0];
    const QByteArray acknowledged = bytes({'A', 0, 0, 0, 0, 0, 0, 0});
    // A new command discards answers not yet read.
    theAnswers.clear();
    thePollsToWait = theNotReadyPolls;
    // A refusal queues a single 'E' answer. The letter is tested first, so refusing it uses up no
    // wrong answer.
    if (lead == theRefusedLetter || _TakeWrong())
        theAnswers << bytes({'E', 0, 0, 0, 0, 0, 0, 0});
    else if (lead >= 'a' && lead <= 'z')
        theAnswers << bytes({lead - 'a' + 'A', 0x31, 0x0F, 0x21, 0x32, 0x43, 0x54, 0x65}) << acknowledged;
    else
        theAnswers << acknowledged << acknowledged;
    return {};
}

QByteArray StandInController::Eeprom() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theEeprom;
}

void StandInController::SetEeprom(int anAddress, const QByteArray &aBytes)
{
    std::lock_guard<std::mutex> lock(theMutex);
    // As many bytes are replaced as are given, so a write within the EEPROM keeps its size.
    theEeprom.replace(anAddress, aBytes.size(), aBytes);
}

QList<StandInController::Transfer> StandInController::Transfers() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theTransfers;
}

QStringList StandInController::Macros() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theMacros;
}

void StandInController::ClearLog()
{
    std::lock_guard<std::mutex> lock(theMutex);
    // Only the log goes: the EEPROM, pending answers and the count of bad frames stay.
    theTransfers.clear();
    theMacros.clear();
}

void StandInController::SetSilent(bool aSilent)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theSilent = aSilent;
}

void StandInController::SetNotReadyPolls(int aPolls)
{
    std::lock_guard<std::mutex> lock(theMutex);
    // Takes effect with the next command or the next answer taken; a wait already running keeps
    // its count.
    theNotReadyPolls = aPolls;
}

void StandInController::SetWrongAnswers(int aCount)
{
    std::lock_guard<std::mutex> lock(theMutex);
    // Replaces what is left of an earlier count instead of adding to it.
    theWrongAnswers = aCount;
}

void StandInController::SetTrailingBytes(const QByteArray &aBytes)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theTrailing = aBytes;
}

void StandInController::SetAnswersInOnePiece(const Taken &aTaken)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theWhole = aTaken;
}

void StandInController::SetOneEventPerAnswer(bool aOne)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theOneEvent = aOne;
}

void StandInController::SetStrayByte(bool aStray)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theStrayByte = aStray;
}

void StandInController::SetRefusedLetter(char aLetter)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theRefusedLetter = aLetter;
}

void StandInController::SetAnswerBytes(int aBytes)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theAnswerBytes = aBytes;
}

void StandInController::SetNoisyReads(int aCount)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theNoisyReads = aCount;
}

int StandInController::BadFrames() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theBadFrames;
}
