/*
 * Converts the control messages to and from their 64-byte wire records. Each ToRecord starts from
 * a zeroed record holding its kind in byte 0 and stores the fields at fixed offsets, and the
 * matching FromRecord reads the same offsets, so the two must change together. FromRecord checks
 * neither the kind nor the values: the caller picks the type by byte 0 and asks IsWellFormed
 * before using a header's numbers.
 */
#include "wirerecords.h"

#include <QtEndian>

#include <cstring>

namespace {

Wire::Record emptyRecord(char aKind)
{
    // The zero fill also supplies the NUL after the computer key.
    Wire::Record r{};
    r[0] = aKind;
    return r;
}

// The offset may be unaligned, as with the 8-byte node id at 2. Nothing checks that the value ends
// within the record.
template<typename T>
void put(Wire::Record &aRecord, int anOffset, T aValue)
{
    qToLittleEndian<T>(aValue, aRecord.data() + anOffset);
}

template<typename T>
T get(const Wire::Record &aRecord, int anOffset)
{
    return qFromLittleEndian<T>(aRecord.data() + anOffset);
}

// The key field takes bytes 12 to 52: up to 40 bytes of text and a NUL.
constexpr int KeyOffset = 12;
constexpr int KeyField = Wire::ComputerKeyChars + 1;

// UTF-8 of the first 40 characters, cut further at a character boundary
// so that the NUL terminator still fits the field.
QByteArray keyBytes(const QString &aKey)
{
    QString key = aKey.left(Wire::ComputerKeyChars);
    QByteArray bytes = key.toUtf8();
    // Forty characters of two bytes each make 80 bytes, so characters are dropped until 20 remain,
    // which fill 40 bytes.
    while (bytes.size() > Wire::ComputerKeyChars) {
        key.chop(1);
        bytes = key.toUtf8();
    }
    return bytes;
}

} // namespace

Wire::Record IntroMessage::ToRecord() const
{
    Wire::Record r = emptyRecord(Wire::KindIntro);
    r[1] = char(theVersion);
    put<qint64>(r, 2, theNodeId);
    put<quint16>(r, 10, theSocketControlRef);
    const QByteArray key = keyBytes(theComputerKey);
    std::memcpy(r.data() + KeyOffset, key.constData(), size_t(key.size()));
    return r;
}

IntroMessage IntroMessage::FromRecord(const Wire::Record &aRecord)
{
    IntroMessage m;
    m.theVersion = quint8(aRecord[1]);
    m.theNodeId = get<qint64>(aRecord, 2);
    m.theSocketControlRef = get<quint16>(aRecord, 10);
    const char *key = aRecord.data() + KeyOffset;
    // The length is bounded by the field, so a key that arrives without a NUL is not read past it.
    m.theComputerKey = QString::fromUtf8(key, int(qstrnlen(key, KeyField)));
    return m;
}

Wire::Record HeaderMessage::ToRecord() const
{
    Wire::Record r = emptyRecord(Wire::KindHeader);
    r[1] = char(theChannel);
    r[2] = char(theConversation);
    r[3] = char(theSequence);
    put<qint16>(r, 4, theMessageType);
    put<qint32>(r, 6, theBlockNumber);
    put<qint32>(r, 10, theBlockCount);
    put<qint32>(r, 14, thePayloadSize);
    return r;
}

HeaderMessage HeaderMessage::FromRecord(const Wire::Record &aRecord)
{
    HeaderMessage m;
    m.theChannel = quint8(aRecord[1]);
    m.theConversation = quint8(aRecord[2]);
    m.theSequence = quint8(aRecord[3]);
    m.theMessageType = get<qint16>(aRecord, 4);
    m.theBlockNumber = get<qint32>(aRecord, 6);
    m.theBlockCount = get<qint32>(aRecord, 10);
    m.thePayloadSize = get<qint32>(aRecord, 14);
    return m;
}

bool HeaderMessage::IsWellFormed() const
{
    // This comes first because IsLastBlock adds 1 to the block number, which cannot overflow once
    // the number is below the count.
    if (theBlockCount < 1 || theBlockNumber < 0 || theBlockNumber >= theBlockCount)
        return false;
    if (thePayloadSize < 0 || thePayloadSize > Wire::BlockSize)
        return false;
    // Every block but the last is full, and no message reaches 2 GiB.
    if (!IsLastBlock() && thePayloadSize != Wire::BlockSize)
        return false;
    // The limit is the block count of INT32_MAX bytes, rounded up: 32769 blocks pass and 32770 do
    // not. The product is taken in 64 bits so that a huge count cannot wrap.
    return qint64(theBlockCount) * Wire::BlockSize <= qint64(INT32_MAX) + Wire::BlockSize - 1;
}

// The order differs from the header's: here the sequence is in byte 1 and the channel in byte 6.
Wire::Record AckMessage::ToRecord() const
{
    Wire::Record r = emptyRecord(Wire::KindAck);
    r[1] = char(theSequence);
    put<qint32>(r, 2, theBlockNumber);
    r[6] = char(theChannel);
    return r;
}

AckMessage AckMessage::FromRecord(const Wire::Record &aRecord)
{
    AckMessage m;
    m.theSequence = quint8(aRecord[1]);
    m.theBlockNumber = get<qint32>(aRecord, 2);
    m.theChannel = quint8(aRecord[6]);
    return m;
}

Wire::Record NotificationMessage::ToRecord() const
{
    Wire::Record r = emptyRecord(Wire::KindNotification);
    r[1] = char(theNotifyPrimary ? 1 : 0);
    r[2] = char(theNotifySecondary ? 1 : 0);
    r[3] = theNotificationKind;
    return r;
}

NotificationMessage NotificationMessage::FromRecord(const Wire::Record &aRecord)
{
    NotificationMessage m;
    // Any nonzero byte counts as set, though ToRecord writes only 0 or 1.
    m.theNotifyPrimary = aRecord[1] != 0;
    m.theNotifySecondary = aRecord[2] != 0;
    m.theNotificationKind = aRecord[3];
    return m;
}

// An abort has no fields; the kind byte is the whole message.
Wire::Record AbortMessage::ToRecord() const
{
    return emptyRecord(Wire::KindAbort);
}
