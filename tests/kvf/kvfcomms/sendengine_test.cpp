/*
 * Checks which lane is served next and how messages pass between a client and a server. The
 * rotation tests put hand-made SocketControl objects into a socket's map and call
 * NextDataChannelToSend() directly, so no data is sent. The loopback tests use a connected pair
 * whose commands are answered by replyRunner. Blocking sends run on another thread while the
 * test's thread serves the sockets, and lane state that both threads touch is read under the
 * lane's theChannelMutex.
 */
#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfparsedargs.h"
#include "kvfpayload.h"
#include "kvfprogram.h"
#include "sockettestkit.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// The answer repeats the type and the "x" of the command, so a sender can tell its own answer from
// another's.
KVFError replyRunner(KVFDispatchThread &, const KVFMessageType &aType, const KVFParsedArgs &anArgs,
                     std::vector<QString> &aReply)
{
    KVFArgs::MakeArg(aReply, QStringLiteral("type"), QString::number(aType.id));
    KVFArgs::MakeArg(aReply, QStringLiteral("x"), anArgs.NamedScalar(QStringLiteral("x"), true));
    return KVFError();
}

// Queues a message on a lane by hand, with no block in flight.
void queue(DataChannel &aLane)
{
    aLane.thePayload = QByteArray("payload");
    // Equal numbers mean that no block awaits its acknowledgement. A test that sets
    // theLastBlockSent to 0 while the acknowledged one stays at -1 puts block 0 in flight.
    aLane.theLastBlockSent = aLane.theLastBlockAcked = -1;
    std::lock_guard<std::mutex> lock(aLane.theChannelMutex);
    aLane.theBusy = true;
}

class NotificationCounter : public QObject
{
public:
    bool event(QEvent *anEvent) override
    {
        // Events of other types go on to QObject. The kinds are kept in order of arrival, so the
        // string's length is also the number of notifications.
        if (anEvent->type() != KVFNotificationEvent::EventType)
            return QObject::event(anEvent);
        theKinds.append(QChar::fromLatin1(static_cast<KVFNotificationEvent *>(anEvent)->theNotificationKind));
        return true;
    }
    QString theKinds;
};

} // namespace

TEST(SendEngine, ServerServesPeersAndLanesInRotation)
{
    TestServerSocket server;
    // These sockets are never connected; they only fill theConnectedSocket of the two controls.
    QTcpSocket connectedA, connectedB;
    const KVFNODE a(1, QStringLiteral("a")), b(2, QStringLiteral("b"));
    for (const KVFNODE &node : {a, b}) {
        auto control = std::make_shared<SocketControl>(true, 9);
        control->theNode = node;
        control->theConnectedSocket = node == a ? &connectedA : &connectedB;
        queue(control->theClientChannel);
        queue(control->theServerChannel);
        server._theSocketControl[node] = control;
    }
    // Starts as if the last lane of the last peer had just been served, so the rotation wraps
    // round to "aC".
    server.theLastServedNode = b;
    server.theLastServedChannel = 1;
    // Gives the peer's name and the lane's kind, such as "aC", or an empty string if no lane is
    // due. Nothing is sent, so the lanes stay queued, and NextDataChannelToSend() itself must move
    // the rotation on.
    auto next = [&] {
        DataChannel *lane = server.NextDataChannelToSend();
        return lane ? lane->theSocketControl->theNode.second + QLatin1Char(lane->theKind) : QString();
    };
    EXPECT_EQ(next(), QStringLiteral("aC"));
    EXPECT_EQ(next(), QStringLiteral("aS"));
    EXPECT_EQ(next(), QStringLiteral("bC"));
    EXPECT_EQ(next(), QStringLiteral("bS"));
    EXPECT_EQ(next(), QStringLiteral("aC"));

    // A lane with its block in flight is skipped; a pending abort is served
    // on whatever lane comes up, even an idle one.
    server._theSocketControl[a]->theServerChannel.theLastBlockSent = 0;
    // The turn after "aC" would be "aS", but that lane has block 0 in flight, so "bC" follows.
    EXPECT_EQ(next(), QStringLiteral("bC"));
    EXPECT_EQ(next(), QStringLiteral("bS"));
    EXPECT_EQ(next(), QStringLiteral("aC"));
    // With its message finished, "bC" has nothing to send and comes up only because of the pending
    // abort.
    server._theSocketControl[b]->theClientChannel._FinishMessage();
    server._theSocketControl[b]->theAbortPending = true;
    EXPECT_EQ(next(), QStringLiteral("bC"));
    // The two QTcpSockets are declared after the server and destroyed before it, so the controls
    // that point to them are dropped first.
    server._theSocketControl.clear();
}

TEST(SendEngine, ClientLooksAtTheLaneServedLastFirst)
{
    TestClientSocket client;
    QTcpSocket connected;
    auto control = std::make_shared<SocketControl>(false, 2);
    control->theConnectedSocket = &connected;
    queue(control->theClientChannel);
    queue(control->theServerChannel);
    client._theSocketControl[KVFNODE(5, QStringLiteral("srv"))] = control;
    client.theLastServedChannel = 1;
    // Both lanes are queued, so only theLastServedChannel decides: 1 picks the S lane and 0 the C
    // lane. The server in the test above would move on to the next lane.
    EXPECT_EQ(client.NextDataChannelToSend()->theKind, 'S');
    client.theLastServedChannel = 0;
    EXPECT_EQ(client.NextDataChannelToSend()->theKind, 'C');
    client._theSocketControl.clear();
}

class LoopbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KVFDispatchThread::theCommandRunner = &replyRunner;
        ASSERT_TRUE(thePair.Connect());
    }
    KVFError send(int aType, const std::vector<QString> &anArgs, KVFParsedArgs &aReply)
    {
        return runServed([&] {
            return thePair.theClient._SendCommand(KVFMessageType(aType), anArgs, &aReply, KVFNODE());
        });
    }
    SocketPair thePair;
};

TEST_F(LoopbackTest, NotificationsReachEachFlaggedMainObject)
{
    NotificationCounter primary, secondary;
    theKVFMainObject = &primary;
    theKVFMainObject2 = &secondary;
    const auto control = thePair.theServer.ControlFor(thePair.ClientNode());
    {
        // The flags and the kind are set together under theMutex, so a send pass that takes the
        // same lock cannot see one without the other.
        std::lock_guard<std::mutex> lock(CommonSocket::theMutex);
        control->theNotifyPrimary = control->theNotifySecondary = true;
        control->theNotificationKind = 'u';
    }
    thePair.theServer.PostNextSendEvent(false);
    ASSERT_TRUE(serveUntil([&] { return primary.theKinds.size() == 1 && secondary.theKinds.size() == 1; }));
    EXPECT_EQ(primary.theKinds, QStringLiteral("u"));
    // The kind goes back to a blank once the notification is out, which leaves room for the next
    // one.
    EXPECT_EQ(control->theNotificationKind, ' ');
    {
        std::lock_guard<std::mutex> lock(CommonSocket::theMutex);
        // Only the primary flag is set this time, so the second object must stay at its one "u".
        control->theNotifyPrimary = true;
        control->theNotificationKind = 'v';
    }
    thePair.theServer.PostNextSendEvent(false);
    ASSERT_TRUE(serveUntil([&] { return primary.theKinds.size() == 2; }));
    // The condition never holds; the call only serves events for a while, so that a wrong
    // notification would have time to arrive.
    serveUntil([] { return false; }, 50);
    EXPECT_EQ(secondary.theKinds, QStringLiteral("u"));
    // Both globals point to objects on this test's stack.
    theKVFMainObject = theKVFMainObject2 = nullptr;
}

TEST_F(LoopbackTest, PasswordEnciphersPayloadsButNotLogin)
{
    thePair.theClient.thePassword = thePair.theServer.thePassword = QStringLiteral("secret");
    // The dispatch thread took the server's password when the peer came in.
    thePair.theClient.abort();
    thePair.theServer.DeleteTimers();
    KVFParsedArgs reply;
    SocketPair secured;
    // Both passwords are set before Connect(), since the dispatch thread takes the server's when
    // the peer comes in.
    secured.theClient.thePassword = secured.theServer.thePassword = QStringLiteral("secret");
    ASSERT_TRUE(secured.Connect());
    for (int type : {6145, int(KVFMessageType::eMsgLogin)}) {
        SCOPED_TRACE(type);
        const KVFError error = runServed([&] {
            return secured.theClient._SendCommand(KVFMessageType(type), {"x=1"}, &reply, KVFNODE());
        });
        EXPECT_FALSE(error) << error.message().toStdString();
        EXPECT_EQ(reply.NamedScalar(QStringLiteral("x")), QStringLiteral("1"));
    }
    // A payload enciphered with one password does not open with another.
    QByteArray decoded;
    const QByteArray payload = KVFPayload::Encode({"x=1"}, QStringLiteral("secret"));
    // Without a password the payload would be just the compressed arguments, so a difference shows
    // that it was enciphered.
    EXPECT_NE(payload, qCompress(KVFArgs::AsByteArray({"x=1"})));
    EXPECT_FALSE(KVFPayload::Decode(payload, QStringLiteral("other"), decoded));
    EXPECT_TRUE(KVFPayload::Decode(payload, QStringLiteral("secret"), decoded));
    EXPECT_EQ(decoded, KVFArgs::AsByteArray({"x=1"}));
}

TEST_F(LoopbackTest, SecondSendWaitsForTheBusyLane)
{
    const auto control = thePair.theServer.ControlFor(thePair.ClientNode());
    DataChannel &lane = control->theClientChannel;
    // Two responses queued one after the other on the same lane both go out.
    lane.theConversation = 7;
    const KVFError first = thePair.theServer._Send(KVFMessageType(1), {"n=1"}, thePair.ClientNode(), 7);
    EXPECT_FALSE(first);
    // The second call may have to wait until the lane is free, and the lane is freed by events
    // served on this thread, so it runs on a thread of its own.
    auto second = std::async(std::launch::async, [&] {
        return thePair.theServer._Send(KVFMessageType(1), {"n=2"}, thePair.ClientNode(), 7);
    });
    // A wait of zero only polls the future, so serving goes on between the checks.
    ASSERT_TRUE(serveUntil([&] { return second.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(second.get());
    // Each of the two messages moved the lane's sequence on by one.
    EXPECT_EQ(lane.theSequence, 2);
    ASSERT_TRUE(serveUntil([&] {
        std::lock_guard<std::mutex> lock(lane.theChannelMutex);
        return !lane.theBusy;
    }));
}

// One thread sends command after command while the peer's acknowledgements,
// stale ones among them, arrive on the socket's thread: every command gets
// its own answer, and nothing is read from a lane that a sender is filling.
TEST_F(LoopbackTest, SenderAndAcknowledgementsMeetUnderTheLaneLock)
{
    constexpr int commands = 300;
    const auto control = thePair.theClient.OwnControl();
    ASSERT_TRUE(control);
    DataChannel &lane = control->theClientChannel;
    // This is the server's end of the connection; what is written here reaches the client as if
    // the server had acknowledged something.
    QTcpSocket *towardClient = thePair.theServer.ControlFor(thePair.ClientNode())->theConnectedSocket;
    ASSERT_NE(towardClient, nullptr);

    std::atomic<bool> finished{false};
    // Commands go out one at a time, each with its own number as "x", so an answer that belongs to
    // another command is counted as wrong.
    auto sender = std::async(std::launch::async, [&] {
        int wrong = 0;
        for (int i = 0; i < commands; ++i) {
            KVFParsedArgs reply;
            const QString x = QString::number(i);
            const KVFError error = thePair.theClient._SendCommand(KVFMessageType(6145), {"x=" + x}, &reply, KVFNODE());
            if (error || reply.NamedScalar(QStringLiteral("x"), true) != x)
                ++wrong;
        }
        finished = true;
        return wrong;
    });
    int stale = 0;
    const bool done = serveUntil([&] {
        // Acknowledgements of an older message and of a block never sent.
        AckMessage ack;
        {
            // The sending thread changes theSequence with each message, hence the lock around the
            // read.
            std::lock_guard<std::mutex> lock(lane.theChannelMutex);
            // Odd rounds name block 0 of the message before; even rounds name the current message
            // but a block 7 that such a short command does not have. The cast keeps the number
            // within a byte, so 0 - 1 becomes 255.
            ack.theSequence = stale % 2 ? quint8(lane.theSequence - 1) : lane.theSequence;
        }
        ack.theBlockNumber = stale % 2 ? 0 : 7;
        towardClient->write(ack.ToRecord().data(), Wire::RecordSize);
        ++stale;
        // One such record is written at each check of the condition, so their number depends on
        // timing and the test only asks for more than none.
        return finished.load();
    }, 120000);
    ASSERT_TRUE(done);
    EXPECT_EQ(sender.get(), 0);
    EXPECT_GT(stale, 0);
}
