/*
 * These tests pin down the wire format from the fixed-size records up to the compressed payload.
 * Records are compared with stored golden files in both directions, so a matching error in writer
 * and reader cannot cancel out. Block arithmetic and header checks run over tables of edge cases.
 * Payload tests take qCompress as the reference for the bytes written, then feed damaged streams
 * to the reader.
 */
#include "kvfargs.h"
#include "kvfmessagetype.h"
#include "kvfpayload.h"
#include "wirerecords.h"

#include "testdata.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// A file that cannot be opened records a failure but does not stop the test; the empty array
// returned then goes into the comparison.
QByteArray golden(const QString &aName)
{
    QFile f(testDataPath(QStringLiteral("wire/") + aName));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << aName.toStdString();
    return f.readAll();
}

QByteArray bytes(const Wire::Record &aRecord)
{
    return QByteArray(aRecord.data(), int(aRecord.size()));
}

// Copies at most one record's length; a shorter input leaves the rest of the record zero, and
// surplus bytes are dropped.
Wire::Record record(const QByteArray &aBytes)
{
    Wire::Record r{};
    std::memcpy(r.data(), aBytes.constData(), size_t(qMin(aBytes.size(), Wire::RecordSize)));
    return r;
}

} // namespace

// Fields not set here go out with their defaults, which the golden bytes therefore fix too:
// theVersion is never assigned, yet the next test reads 2 from the same intro file.
TEST(WireRecords, RecordsMatchGoldenBytes)
{
    IntroMessage intro;
    intro.theNodeId = 4242;
    intro.theSocketControlRef = 2;
    intro.theComputerKey = QStringLiteral("host-a");
    EXPECT_EQ(bytes(intro.ToRecord()), golden("intro_client_4242.bin"));

    HeaderMessage header;
    header.theChannel = 1;
    header.theConversation = 7;
    header.theSequence = 101;
    header.theMessageType = qint16(6145);
    header.theBlockNumber = 1;
    header.theBlockCount = 2;
    header.thePayloadSize = 1;
    EXPECT_EQ(bytes(header.ToRecord()), golden("header_s_block1of2.bin"));

    AckMessage ack;
    ack.theSequence = 101;
    ack.theBlockNumber = 1;
    ack.theChannel = 1;
    EXPECT_EQ(bytes(ack.ToRecord()), golden("ack_s_block1.bin"));

    NotificationMessage note;
    note.theNotifyPrimary = true;
    EXPECT_EQ(bytes(note.ToRecord()), golden("notification_primary.bin"));
    EXPECT_EQ(bytes(AbortMessage().ToRecord()), golden("abort.bin"));
}

TEST(WireRecords, GoldenRecordsReadBack)
{
    const IntroMessage intro = IntroMessage::FromRecord(record(golden("intro_client_4242.bin")));
    EXPECT_EQ(intro.theVersion, 2);
    EXPECT_EQ(intro.theNodeId, 4242);
    EXPECT_EQ(intro.theSocketControlRef, 2);
    EXPECT_EQ(intro.theComputerKey, QStringLiteral("host-a"));

    const HeaderMessage h = HeaderMessage::FromRecord(record(golden("header_s_block1of2.bin")));
    EXPECT_EQ(h.theChannel, 1);
    EXPECT_EQ(h.theConversation, 7);
    EXPECT_EQ(h.theSequence, 101);
    EXPECT_EQ(h.theMessageType, 6145);
    EXPECT_EQ(h.theBlockNumber, 1);
    EXPECT_EQ(h.theBlockCount, 2);
    EXPECT_EQ(h.thePayloadSize, 1);
    EXPECT_TRUE(h.IsWellFormed());
    // Block numbers count from zero, so number 1 of 2 is the last block, and only as such may it
    // carry a single byte.
    EXPECT_TRUE(h.IsLastBlock());

    const AckMessage a = AckMessage::FromRecord(record(golden("ack_s_block1.bin")));
    EXPECT_EQ(a.theSequence, 101);
    EXPECT_EQ(a.theBlockNumber, 1);
    EXPECT_EQ(a.theChannel, 1);
}

TEST(WireRecords, LongComputerKeyIsCutToFortyWithTerminator)
{
    IntroMessage intro;
    intro.theComputerKey = QString(50, QLatin1Char('k'));
    const Wire::Record r = intro.ToRecord();
    // The key field starts at offset 12 and takes 40 bytes, up to offset 51; the terminator sits
    // at 52, so 10 of the 50 characters are lost.
    EXPECT_EQ(QByteArray(r.data() + 12, 40), QByteArray(40, 'k'));
    EXPECT_EQ(r[52], 0);
    EXPECT_EQ(IntroMessage::FromRecord(r).theComputerKey, QString(40, QLatin1Char('k')));

    // Non-ASCII keys keep whole characters within the 40 bytes.
    intro.theComputerKey = QString(40, QChar(0xE9));
    const IntroMessage back = IntroMessage::FromRecord(intro.ToRecord());
    EXPECT_EQ(back.theComputerKey, QString(20, QChar(0xE9)));
}

TEST(WireRecords, ServerNodeIdIsPidPlusOne)
{
    IntroMessage intro;
    intro.theNodeId = 4242 + 1;
    EXPECT_EQ(IntroMessage::FromRecord(intro.ToRecord()).theNodeId, 4243);
}

TEST(WireRecords, BlockSplittingAt65535)
{
    // An exact multiple of 65535 ends in a full block, not in an extra empty one. With 10 bytes
    // more, 196615 in all, a fourth block carries just those 10.
    struct Case { qint64 size; qint64 count; qint64 lastSize; };
    const Case cases[] = {
        {1, 1, 1},
        {65535, 1, 65535},
        {65536, 2, 1},
        {3 * 65535, 3, 65535},
        {3 * 65535 + 10, 4, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Wire::BlockCount(c.size), c.count);
        // Stops before the last block, whose size is checked on its own below; with a single block
        // the loop does not run.
        for (qint64 n = 0; n + 1 < c.count; ++n)
            EXPECT_EQ(Wire::BlockPayloadSize(c.size, n), 65535);
        EXPECT_EQ(Wire::BlockPayloadSize(c.size, c.count - 1), c.lastSize);
    }
}

TEST(WireRecords, HeaderWellFormedness)
{
    // An empty message is still one block, of size 0. Every block but the last must be full, so a
    // size of 5 passes for block 1 of 2 but not for block 0. In the last case 40000 blocks of
    // 65535 make 2621400000 bytes, more than 2^31.
    struct Case { qint32 number, count, size; bool ok; };
    const Case cases[] = {
        {0, 1, 0, true},
        {0, 1, 65535, true},
        {0, 2, 65535, true},
        {1, 2, 5, true},
        {0, 1, 65536, false},     // block larger than the block size
        {0, 1, -1, false},        // negative size
        {0, 2, 5, false},         // short block that is not the last
        {2, 2, 5, false},         // block number outside the count
        {-1, 2, 5, false},
        {3, 2, 65535, false},     // the same, as full blocks
        {-1, 2, 65535, false},
        {0, 0, 0, false},         // no blocks at all
        {0, 40000, 65535, false}, // beyond 2 GiB
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << "/" << c.count << " size " << c.size);
        HeaderMessage h;
        h.theBlockNumber = c.number;
        h.theBlockCount = c.count;
        h.thePayloadSize = c.size;
        EXPECT_EQ(h.IsWellFormed(), c.ok);
    }
}

TEST(WireRecords, HeaderTypeFieldIsSigned)
{
    Wire::Record r = HeaderMessage().ToRecord();
    // The type sits at offset 4, low byte first: 01 80 reads as 0x8001, or 32769, which as a
    // signed 16-bit value is 32769 - 65536 = -32767.
    r[4] = char(0x01);
    r[5] = char(0x80);
    const HeaderMessage h = HeaderMessage::FromRecord(r);
    EXPECT_EQ(h.theMessageType, -32767);
    EXPECT_EQ(KVFMessageType(h.theMessageType).name, QStringLiteral("Message not known to this node"));
}

TEST(MessageTypes, NamesFromTheTable)
{
    KVFMessageType::AddBuiltinNames();
    EXPECT_EQ(KVFMessageType(KVFMessageType::eMsgLogin).name, QStringLiteral("eMsgLogin"));
    EXPECT_EQ(KVFMessageType(24).name, QStringLiteral("eMsgEmittableResult"));
    for (int unnamed : {7, 16, 17, 6145})
        EXPECT_EQ(KVFMessageType(unnamed).name, QStringLiteral("Message not known to this node")) << unnamed;
    EXPECT_TRUE(KVFMessageType(0).IsResponse());
    EXPECT_TRUE(KVFMessageType(1).IsResponse());
    EXPECT_FALSE(KVFMessageType(2).IsResponse());

    // Naming a number again replaces the earlier name instead of keeping the first.
    KVFAddMessageTypeName(7000, QStringLiteral("first"));
    KVFAddMessageTypeName(7000, QStringLiteral("second"));
    EXPECT_EQ(KVFMessageType(7000).name, QStringLiteral("second"));
}

TEST(Payload, ArgumentListBytesMatchGolden)
{
    // The list includes an empty value and a two-byte UTF-8 character, so neither may be dropped
    // or converted on the way to the bytes.
    const std::vector<QString> args{QStringLiteral("x=1"), QStringLiteral("y="),
                                    QString::fromUtf8("z=\xc3\xa9")};
    EXPECT_EQ(KVFArgs::AsByteArray(args), golden("args_x_y_z.bin"));
}

TEST(Payload, RoundTripWithoutPassword)
{
    const std::vector<QString> args{QStringLiteral("mode=ping"), QStringLiteral("n=1")};
    const QByteArray payload = KVFPayload::Encode(args, QString());
    // With an empty password the payload is just the compressed argument bytes, with nothing added
    // around them.
    EXPECT_EQ(payload, qCompress(KVFArgs::AsByteArray(args)));
    QByteArray decoded;
    ASSERT_TRUE(KVFPayload::Decode(payload, QString(), decoded));
    EXPECT_EQ(decoded, KVFArgs::AsByteArray(args));
}

// The thread's reused stream must write exactly what qCompress writes, for
// any content, size and split into pieces, message after message.
TEST(Payload, CompressionMatchesQCompressByteForByte)
{
    // The array may start uninitialized because the loop fills every byte. A fixed seed gives the
    // same noise on each run, and taking bits 23 to 30 avoids the low bits of such a generator,
    // which repeat quickly.
    QByteArray noise(300000, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 23);
    }
    QByteArray text;
    while (text.size() < 300000)
        text += "mode=get\nname=x" + QByteArray::number(text.size());
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Order matters, because one stream is reused from case to case: the last text follows 300 KB
    // of noise and would show any state left over from it.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("a")},
        {"zeros 64 KiB + 1", QByteArray(65537, '\0')},
        {"text 100", text.left(100)},
        {"text 300 KB", text},
        {"incompressible 1", noise.left(1)},
        {"incompressible 4 KiB", noise.left(4096)},
        {"incompressible 300 KB", noise},
        {"text again", text.left(70000)},
    };
    const auto check = [&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const QByteArray expected = qCompress(c.bytes);
            EXPECT_EQ(KVFPayload::Compress(c.bytes), expected);
            // Readied early (once or more) or when the message comes, the
            // stream writes the same.
            KVFPayload::PrepareNextCompress();
            KVFPayload::PrepareNextCompress();
            // The same bytes in pieces of uneven sizes, some of them empty.
            std::vector<KVFPayload::Piece> pieces;
            // The table is walked round and round until the bytes run out. For the 100-byte text
            // the pieces are 0, 1, 0, 7 and then 92, cut down from 4096. One round covers 169671
            // bytes, so the 300 KB cases go into a second; the empty case yields no pieces at all.
            const int cuts[] = {0, 1, 0, 7, 4096, 65536, 31, 100000};
            qint64 at = 0;
            for (size_t i = 0; at < c.bytes.size(); ++i) {
                const qint64 take = qMin<qint64>(cuts[i % 8], c.bytes.size() - at);
                pieces.emplace_back(c.bytes.constData() + at, take);
                at += take;
            }
            EXPECT_EQ(KVFPayload::Compress(pieces), expected);
            QByteArray back;
            ASSERT_TRUE(KVFPayload::Uncompress(expected, 1 << 20, back));
            EXPECT_EQ(back, c.bytes);
        }
    };
    check();
    // The second run uses another thread's stream, starting fresh. The lambda refers to local
    // data, so the thread must be joined before the test returns.
    std::thread other(check);
    other.join();

    // An empty string, a long one and one with a NUL inside check that Encode feeds the compressor
    // the same bytes that AsByteArray builds.
    const std::vector<QString> args{QString(), QStringLiteral("x=1"), QString::fromUtf8(text.left(90000)),
                                    QStringLiteral("cut=a") + QChar(0) + QStringLiteral("b")};
    EXPECT_EQ(KVFPayload::Encode(args, QString()), qCompress(KVFArgs::AsByteArray(args)));
    EXPECT_EQ(KVFPayload::Encode({}, QString()), qCompress(KVFArgs::AsByteArray({})));
}

TEST(Payload, HostileCompressedPayloadsAreRefused)
{
    // qCompress puts the uncompressed length in front as four bytes, high byte first, here 00 00
    // 03 e8 for 1000. The edits below change only that prefix: forgedSmall announces 10 bytes, and
    // forgedBig 0x10e8, or 4328, which is within the limit but more than the stream yields.
    const QByteArray good = qCompress(QByteArray(1000, 'a'));
    QByteArray forgedLarge = good;
    forgedLarge[0] = char(0x7f); // announces ~2 GiB
    QByteArray forgedSmall = good;
    forgedSmall[2] = 0; // announces fewer bytes than the stream holds
    forgedSmall[3] = 10;
    QByteArray forgedBig = good;
    forgedBig[2] = char(0x10); // announces more bytes than the stream holds
    // The remaining cases are input shorter than the prefix, a stream missing its last three
    // bytes, and a prefix announcing 16 bytes before data that is no zlib stream. Explicit lengths
    // are needed because the literals contain NULs.
    const QByteArray cases[] = {
        QByteArray(), QByteArray("\0\0", 2), forgedLarge, forgedSmall, forgedBig,
        good.left(good.size() - 3), QByteArray("\0\0\0\x10garbage", 11),
    };
    for (const QByteArray &c : cases) {
        SCOPED_TRACE(c.toHex().left(16).toStdString());
        QByteArray out;
        EXPECT_FALSE(KVFPayload::Uncompress(c, 1 << 20, out));
        // A refusal must not leave partly unpacked bytes in the output.
        EXPECT_TRUE(out.isEmpty());
    }
    QByteArray out;
    // The unaltered payload passes, so the refusals above come from the changes made to it. The
    // limit applies to the unpacked size: 1000 bytes do not fit in 999.
    EXPECT_TRUE(KVFPayload::Uncompress(good, 1 << 20, out));
    EXPECT_EQ(out, QByteArray(1000, 'a'));
    EXPECT_FALSE(KVFPayload::Uncompress(good, 999, out)); // over the limit
}
