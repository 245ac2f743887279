// Records a hostile peer may send. Each is kept as a file; the server must
// drop the connection with an error log, or answer a complete command,
// without reading past a buffer or allocating what a field announces.

#include "commonsocket.h"
#include "kvfdispatchthread.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfpayload.h"
#include "sockettestkit.h"
#include "testdata.h"
#include "wirerecords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QByteArray introRecord(qint64 aNode)
{
    IntroMessage intro;
    intro.theNodeId = aNode;
    intro.theSocketControlRef = 1;
    intro.theComputerKey = QStringLiteral("hostile-peer");
    const Wire::Record record = intro.ToRecord();
    return QByteArray(record.data(), Wire::RecordSize);
}

KVFError answerAll(KVFDispatchThread &, const KVFMessageType &, const KVFParsedArgs &, std::vector<QString> &aReply)
{
    aReply.push_back(QStringLiteral("answered=y"));
    return KVFError();
}

} // namespace

TEST(HostileRecords, DroppedOrAnsweredWithoutOverRead)
{
    QTemporaryDir logDir;
    captureErrorLog(logDir.path());
    KVFDispatchThread::theCommandRunner = &answerAll;
    // Restored however the test ends: later tests send larger messages.
    struct LimitRestorer
    {
        const int saved = CommonSocket::theMaxIncomingBytes;
        ~LimitRestorer() { CommonSocket::theMaxIncomingBytes = saved; }
    } limitRestorer;
    CommonSocket::theMaxIncomingBytes = 100000;

    TestServerSocket server;
    const QDir folder(testDataPath(QStringLiteral("wire/hostile")));
    const QStringList files = folder.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 15);
    qint64 node = 880000;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray hostile = file.readAll();
        const qint64 peerNode = ++node;
        const QString logBefore = readErrorLog();

        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(serveUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }));
        if (!name.startsWith(QLatin1String("preintro_"))) {
            peer.write(introRecord(peerNode));
            ASSERT_TRUE(serveUntil([&] { return peer.bytesAvailable() >= 64; }));
            EXPECT_EQ(peer.read(64).at(0), 'I');
        }
        peer.write(hostile);

        if (name.startsWith(QLatin1String("answered_"))) {
            // Acknowledged block by block, then answered on the same lane;
            // an intact payload is answered with a result set.
            QByteArray reply;
            int answerAt = -1;
            ASSERT_TRUE(serveUntil([&] {
                reply += peer.readAll();
                for (int at = 0; at + 64 <= reply.size() && answerAt < 0; at += 64) {
                    if (reply.at(at) == 'H')
                        answerAt = at;
                    else if (reply.at(at) != 'A')
                        return true;
                }
                return answerAt >= 0;
            }));
            ASSERT_GE(answerAt, 64);
            const qint16 type = qFromLittleEndian<qint16>(reply.constData() + answerAt + 4);
            if (name.startsWith(QLatin1String("answered_ok_")))
                EXPECT_EQ(type, 1);
            else
                EXPECT_TRUE(type == 0 || type == 1) << type;
            EXPECT_EQ(peer.state(), QAbstractSocket::ConnectedState);
        } else {
            ASSERT_TRUE(serveUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
            EXPECT_FALSE(server.ControlFor(KVFNODE(peerNode, QStringLiteral("hostile-peer"))));
            EXPECT_TRUE(readErrorLog().mid(logBefore.size()).contains(QLatin1String("ERR: ")));
        }
        peer.abort();
        serveUntil([] { return false; }, 20);
    }
    KVFLog::SetOptions(0);
}

// A single byte of no listed kind on an idle link ends it as it arrives, not
// when 63 more bytes or the 10-second watchdog come.
TEST(HostileRecords, UnlistedFirstByteEndsTheLinkAtOnce)
{
    QTemporaryDir logDir;
    captureErrorLog(logDir.path());
    TestServerSocket server;
    for (const char kind : {'Z', '\0', char(0xff)}) {
        SCOPED_TRACE(int(quint8(kind)));
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(serveUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }));
        peer.write(introRecord(990000 + quint8(kind)));
        ASSERT_TRUE(serveUntil([&] { return peer.bytesAvailable() >= 64; }));
        peer.write(&kind, 1);
        // Well inside the watchdog's period.
        EXPECT_TRUE(serveUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, 4000));
        EXPECT_TRUE(readErrorLog().contains(QStringLiteral("Unknown unit ") + QString::number(quint8(kind))));
        peer.abort();
    }
    KVFLog::SetOptions(0);
}

// Units that arrive a few bytes at a time, cut anywhere and with the end of
// one in the same piece as the start of the next, are read as if each had
// come whole.
TEST(HostileRecords, UnitsCutAnywhereAreJoined)
{
    KVFDispatchThread::theCommandRunner = &answerAll;
    TestServerSocket server;
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(serveUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }));
    peer.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    const QByteArray payload = KVFPayload::Encode({QStringLiteral("mode=cut")}, QString());
    HeaderMessage header;
    header.theConversation = 1;
    header.theSequence = 1;
    header.theMessageType = qint16(6145);
    header.theBlockCount = 1;
    header.thePayloadSize = payload.size();
    const Wire::Record record = header.ToRecord();
    const QByteArray units = introRecord(995001) + QByteArray(record.data(), Wire::RecordSize) + 'P' + payload;
    // Pieces of 1, 2, 3 … bytes, each served before the next is written.
    for (int at = 0, piece = 1; at < units.size(); at += piece, ++piece) {
        peer.write(units.mid(at, piece));
        peer.flush();
        serveUntil([] { return false; }, 2);
    }

    // The introduction's answer, the command's acknowledgement and its
    // answer, a result set.
    QByteArray reply;
    const auto answerAt = [&reply] {
        Wire::Record answer{};
        std::memcpy(answer.data(), reply.constData() + 2 * Wire::RecordSize, Wire::RecordSize);
        return HeaderMessage::FromRecord(answer);
    };
    ASSERT_TRUE(serveUntil([&] {
        reply += peer.readAll();
        if (reply.size() < 3 * Wire::RecordSize)
            return false;
        return reply.size() >= 3 * Wire::RecordSize + 1 + answerAt().thePayloadSize;
    }));
    EXPECT_EQ(reply.at(0), Wire::KindIntro);
    EXPECT_EQ(reply.at(Wire::RecordSize), Wire::KindAck);
    EXPECT_EQ(reply.at(2 * Wire::RecordSize), Wire::KindHeader);
    EXPECT_EQ(answerAt().theMessageType, KVFMessageType::eMsgResultSet);
    EXPECT_EQ(peer.state(), QAbstractSocket::ConnectedState);
    peer.abort();
}
