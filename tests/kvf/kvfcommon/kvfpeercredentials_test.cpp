/*
 * Looks up the user at the other end of a loopback TCP connection, with both ends held by the test
 * process itself. The expected owner is therefore the user running the test. The failing cases ask
 * about address and port pairs that belong to no local connection.
 */
#include "kvfpeercredentials.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A connected pair on the loopback address of the given family.
struct LoopbackPair
{
    explicit LoopbackPair(const QHostAddress &anAddress)
    {
        // Port 0 lets the system pick a free port. A failure here or below leaves accepted null,
        // so callers must check it before use.
        if (!server.listen(anAddress, 0))
            return;
        client.connectToHost(anAddress, server.serverPort());
        if (!client.waitForConnected(5000) || !server.waitForNewConnection(5000))
            return;
        // The server is the parent of this socket and deletes it, so it must not be deleted here.
        accepted = server.nextPendingConnection();
    }
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket *accepted = nullptr;
};

} // namespace

TEST(KVFPeerCredentials, LoopbackPeerIsThisUser)
{
    for (const QHostAddress &address : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(qPrintable(address.toString()));
        LoopbackPair pair(address);
        if (!pair.accepted) {
            // A machine may lack IPv6 loopback, so only that address may be skipped.
            EXPECT_EQ(address, QHostAddress(QHostAddress::LocalHostIPv6)) << "IPv4 loopback must work";
            continue;
        }
        uint uid = 12345;
        ASSERT_TRUE(KVFLoopbackPeerUid(*pair.accepted, &uid));
        EXPECT_EQ(uid, uint(getuid()));
        EXPECT_EQ(KVFUserNameOfUid(uid).isEmpty(), false);
    }
}

TEST(KVFPeerCredentials, UnknownOrRemoteConnectionsHaveNoPeer)
{
    uint uid = 0;
    EXPECT_FALSE(KVFLoopbackPeerUid(QHostAddress(QStringLiteral("192.0.2.7")), 4000,
                                    QHostAddress(QHostAddress::LocalHost), 5555, &uid));
    LoopbackPair pair((QHostAddress(QHostAddress::LocalHost)));
    ASSERT_TRUE(pair.accepted);
    // A port that no connection uses.
    EXPECT_FALSE(KVFLoopbackPeerUid(pair.accepted->peerAddress(), quint16(pair.accepted->peerPort() + 1),
                                    pair.accepted->localAddress(), pair.accepted->localPort(), &uid));
    EXPECT_TRUE(KVFUserNameOfUid(4000000000u).isEmpty());
}
