#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The fixed 64-byte control records of the framework's TCP framing. All
// integers are little-endian; bytes a record does not use are zero.
namespace Wire {

constexpr int RecordSize = 64;
constexpr int BlockSize = 65535;
constexpr int ComputerKeyChars = 40;

constexpr char KindIntro = 'I';
constexpr char KindHeader = 'H';
constexpr char KindPayload = 'P';
constexpr char KindAck = 'A';
constexpr char KindNotification = 'N';
constexpr char KindAbort = 'B';
constexpr char KindKeepAlive = 'K';

using Record = std::array<char, RecordSize>;

// Number of blocks of a payload of aSize bytes.
inline qint64 BlockCount(qint64 aSize) { return (aSize + BlockSize - 1) / BlockSize; }
// Number of bytes block aBlock of a payload of aSize bytes carries.
inline qint64 BlockPayloadSize(qint64 aSize, qint64 aBlock)
{
    const qint64 end = qMin(aSize, (aBlock + 1) * BlockSize);
    return end - aBlock * BlockSize;
}

} // namespace Wire

struct IntroMessage
{
    static constexpr quint8 Version = 2;

    quint8 theVersion = Version;
    qint64 theNodeId = 0;
    quint16 theSocketControlRef = 0;
    QString theComputerKey;

    Wire::Record ToRecord() const;
    static IntroMessage FromRecord(const Wire::Record &aRecord);
};

struct HeaderMessage
{
    quint8 theChannel = 0;
    quint8 theConversation = 0;
    quint8 theSequence = 0;
    qint16 theMessageType = 0;
    qint32 theBlockNumber = 0;
    qint32 theBlockCount = 0;
    qint32 thePayloadSize = 0;

    Wire::Record ToRecord() const;
    static HeaderMessage FromRecord(const Wire::Record &aRecord);
    // A header whose numbers a reader can act on without over-reading.
    bool IsWellFormed() const;
    bool IsLastBlock() const { return theBlockNumber + 1 == theBlockCount; }
};

struct AckMessage
{
    quint8 theSequence = 0;
    qint32 theBlockNumber = 0;
    quint8 theChannel = 0;

    Wire::Record ToRecord() const;
    static AckMessage FromRecord(const Wire::Record &aRecord);
};

struct NotificationMessage
{
    bool theNotifyPrimary = false;
    bool theNotifySecondary = false;
    char theNotificationKind = ' ';

    Wire::Record ToRecord() const;
    static NotificationMessage FromRecord(const Wire::Record &aRecord);
};

struct AbortMessage
{
    Wire::Record ToRecord() const;
};
