/*
 * Connects a client and a server CommonSocket on the local host and checks commands, replies,
 * aborts, dropped connections, resumes and the file helpers. The MessagingTest fixture connects
 * the pair and installs echoRunner as the handler for incoming commands, so a reply shows what the
 * other side received. _SendCommand blocks until its reply arrives and refuses the main thread, so
 * commands are sent from another thread while the main thread serves the sockets. Several tests
 * write control and lane fields directly to reach a state at once, and shorten static time limits
 * that they put back afterwards.
 */
#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfpayload.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvftestprogram.h"
#include "sockettestkit.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <sys/socket.h>

namespace {

class FrameworkEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        startKVFTestProgram(QStringLiteral("kvfcommstest"));
        KVFMessageType::AddBuiltinNames();
    }
};
const auto *const theEnvironment = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

// While theHold is true, a handler asked to hold stays in its loop. theHeld counts the handlers
// that got there, so a test can wait until its command is really being run. Both are atomic
// because test and handler use them from different threads.
std::atomic<bool> theHold{false};
std::atomic<int> theHeld{0};

// The peer's command handler: echoes its arguments, fails or holds on demand.
KVFError echoRunner(KVFDispatchThread &, const KVFMessageType &aType, const KVFParsedArgs &anArgs,
                    std::vector<QString> &aReply)
{
    // The file name and line are invented values, so a test can recognise them when they come back
    // in the error.
    if (anArgs.NamedScalar(QStringLiteral("fail"), true) == QLatin1String("y"))
        return KVFError(QStringLiteral("boom"), QStringLiteral("handler.cpp"), 77);
    if (anArgs.NamedScalar(QStringLiteral("hold"), true) == QLatin1String("y")) {
        // Counted before the wait, so the count rises while the handler is still held.
        ++theHeld;
        while (theHold)
            QThread::msleep(5);
    }
    KVFArgs::MakeArg(aReply, QStringLiteral("type"), QString::number(aType.id));
    // The prefix keeps echoed arguments apart from the handler's own "type" entry: mode=get comes
    // back as echo_mode=get.
    for (const auto &entry : anArgs.Scalars())
        KVFArgs::MakeArg(aReply, QStringLiteral("echo_") + entry.first, entry.second);
    return KVFError();
}

class MessagingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the pair connects, so that no command can arrive ahead of its handler.
        KVFDispatchThread::theCommandRunner = &echoRunner;
        // A test that stops at a failed ASSERT may leave the hold on, which would block the
        // handlers of the next test.
        theHold = false;
        theHeld = 0;
        ASSERT_TRUE(thePair.Connect());
    }

    // Sends from the client while runServed keeps both sockets going. The client has a single
    // partner and passes an empty node; the server has to name the client it means.
    KVFError clientCommand(const std::vector<QString> &anArgs, KVFParsedArgs &aReply, int aType = 6145)
    {
        return runServed([&] {
            return thePair.theClient._SendCommand(KVFMessageType(aType), anArgs, &aReply, KVFNODE());
        });
    }

    SocketPair thePair;
};

} // namespace

TEST_F(MessagingTest, IntroductionsCreateControlsWithReferences)
{
    const auto serverSide = thePair.theServer.ControlFor(thePair.ClientNode());
    const auto clientSide = thePair.theClient.OwnControl();
    ASSERT_TRUE(serverSide && clientSide);
    EXPECT_EQ(clientSide->theNode, thePair.ServerNode());
    // Each side creates its own reference and learns the other's during the introduction, so the
    // two pairs of numbers match crosswise.
    EXPECT_EQ(serverSide->thePartnerRef, clientSide->theSocketControlRef);
    EXPECT_EQ(clientSide->thePartnerRef, serverSide->theSocketControlRef);
    // The lanes start counting at different numbers, so the first command a client starts gets 1
    // and the first that a server starts gets 101.
    EXPECT_EQ(serverSide->theClientChannel.theSequence, 0);
    EXPECT_EQ(serverSide->theServerChannel.theSequence, 100);
}

TEST_F(MessagingTest, CommandRoundTripOnBothLanes)
{
    KVFParsedArgs reply;
    EXPECT_FALSE(clientCommand({"mode=get", "name=x"}, reply));
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo_mode")), QStringLiteral("get"));
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("type")), QStringLiteral("6145"));
    EXPECT_EQ(thePair.theClient.OwnControl()->theClientChannel.theSequence, 1);

    // A command that the server starts travels on "S" and is answered there.
    KVFParsedArgs serverReply;
    const KVFError error = runServed([&] {
        return thePair.theServer._SendCommand(KVFMessageType(5120), {"event=1"}, &serverReply, thePair.ClientNode());
    });
    EXPECT_FALSE(error) << error.message().toStdString();
    EXPECT_EQ(serverReply.NamedScalar(QStringLiteral("echo_event")), QStringLiteral("1"));
    // Only the server's lane has moved, from 100 to 101; the client's earlier command was counted
    // on the other lane.
    EXPECT_EQ(thePair.theServer.ControlFor(thePair.ClientNode())->theServerChannel.theSequence, 101);
}

TEST_F(MessagingTest, MultiBlockPayloadBothWays)
{
    // Random text compresses badly, so the payload spans several blocks.
    QString big;
    // The largest product, 119999 * 7919 = 950272081, still fits in an int.
    for (int i = 0; i < 120000; ++i)
        big += QChar(ushort('a' + (i * 7919 % 26)));
    KVFParsedArgs reply;
    EXPECT_FALSE(clientCommand({QStringLiteral("blob=") + big}, reply));
    // The handler echoes the blob, so the text has to survive both the request and the reply.
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo_blob")), big);
}

// Blocks that the kernel takes only in part from the thread that sends
// them are finished by the socket's thread, each unit whole and in order.
TEST_F(MessagingTest, DirectWritesCutShortAreFinishedInOrder)
{
    const int small = 4096;
    // The cast gives both list entries the same pointer type. The server object only listens; the
    // socket that carries its data is the one in the control. The small send buffers make the
    // kernel take less than a whole block at a time.
    for (QTcpSocket *socket : {static_cast<QTcpSocket *>(&thePair.theClient),
                               thePair.theServer.ControlFor(thePair.ClientNode())->theConnectedSocket})
        ASSERT_EQ(::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    // Text that compresses badly: the first block is a whole 64 KiB.
    QString big(200000, Qt::Uninitialized);
    // The fixed seed gives the same text in each run. The unsigned product wraps at 32 bits, and
    // the upper half is used because the low bits of such a generator repeat quickly. The
    // remainder 0 to 89 added to '!' gives the characters from '!' to 'z'.
    quint32 x = 12345;
    for (QChar &c : big) {
        x = x * 1103515245u + 12345u;
        c = QChar(ushort('!' + (x >> 16) % 90));
    }
    // The counter is static and may already have been raised by earlier tests, so only its growth
    // counts.
    const int before = CommonSocket::theShortDirectWrites;
    for (int i = 0; i < 3; ++i) {
        KVFParsedArgs reply;
        EXPECT_FALSE(clientCommand({QStringLiteral("blob=") + big, QStringLiteral("n=%1").arg(i)}, reply));
        EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo_n")), QString::number(i));
        EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo_blob")), big);
    }
    // Without this check the test would also pass if the kernel had taken each block whole and the
    // path under test had never run.
    EXPECT_GT(CommonSocket::theShortDirectWrites, before);
}

TEST_F(MessagingTest, ErrorResponseCarriesMessageFileAndLine)
{
    KVFParsedArgs reply;
    const KVFError error = clientCommand({"fail=y"}, reply);
    // Stops here if there is no error, as the fields checked below would then mean nothing.
    ASSERT_TRUE(error);
    EXPECT_EQ(error.message(), QStringLiteral("boom"));
    EXPECT_EQ(KVFArgs::NamedArg(error.args(), QStringLiteral("file")), QStringLiteral("handler.cpp"));
    EXPECT_EQ(KVFArgs::NamedArg(error.args(), QStringLiteral("line")), QStringLiteral("77"));

    // The next command goes through normally.
    EXPECT_FALSE(clientCommand({"mode=after"}, reply));
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo_mode")), QStringLiteral("after"));
}

TEST_F(MessagingTest, SequentialCommandsKeepTheirConversations)
{
    // Each command carries its own number, so a reply handed to the wrong command would show up as
    // a different n.
    for (int i = 0; i < 5; ++i) {
        KVFParsedArgs reply;
        EXPECT_FALSE(clientCommand({QStringLiteral("n=%1").arg(i)}, reply));
        EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo_n")), QString::number(i));
    }
}

TEST_F(MessagingTest, AbortCommandReleasesTheSender)
{
    theHold = true;
    // The sender blocks until its command ends, so it needs its own thread while this one goes on
    // serving the sockets.
    auto sender = std::async(std::launch::async, [&] {
        KVFParsedArgs reply;
        return thePair.theClient._SendCommand(KVFMessageType(6145), {"hold=y"}, &reply, KVFNODE());
    });
    // Waits until the handler is running, so that the abort meets a command in progress and not
    // one still on its way.
    ASSERT_TRUE(serveUntil([] { return theHeld == 1; }));
    // The client asks for the abort; the server echoes it back.
    thePair.theClient.OwnControl()->theAbortPending = true;
    thePair.theClient.PostNextSendEvent(false);
    // The hold is still on, so no reply can have released the sender; only the abort can.
    ASSERT_TRUE(serveUntil([&] { return sender.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    theHold = false;
    EXPECT_EQ(sender.get().message(), QStringLiteral("Cancelled by user"));

    // The abandoned command is neither answered nor run again; the next
    // one is answered with its own reply.
    KVFParsedArgs reply;
    EXPECT_FALSE(clientCommand({"mode=next"}, reply));
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo_mode"), true), QStringLiteral("next"));
    // Still 1: the held command was not started a second time after the abort.
    EXPECT_EQ(theHeld, 1);
}

TEST_F(MessagingTest, AbortMessageTypeDoesNotWait)
{
    KVFParsedArgs reply;
    // Returns without an answer from the handler, so nothing may be left marked as waiting;
    // otherwise a later command would find the lane still expecting a response.
    EXPECT_FALSE(clientCommand({"x=1"}, reply, KVFMessageType::eMsgAbort));
    const auto control = thePair.theClient.OwnControl();
    EXPECT_FALSE(control->theAwaitingResponse);
    EXPECT_FALSE(control->theResponseOutstanding);
}

TEST_F(MessagingTest, PeerDropFailsTheWaitingSender)
{
    theHold = true;
    auto sender = std::async(std::launch::async, [&] {
        KVFParsedArgs reply;
        return thePair.theClient._SendCommand(KVFMessageType(6145), {"hold=y"}, &reply, KVFNODE());
    });
    ASSERT_TRUE(serveUntil([] { return theHeld == 1; }));
    // Drops the client's own control while the handler is still held, so the sender must be woken
    // by the drop and not by a reply.
    thePair.theClient._DoAbort(thePair.theClient.OwnControl().get(), true);
    ASSERT_TRUE(serveUntil([&] { return sender.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(sender.get().message(), QStringLiteral("Failed: connection error"));
    theHold = false;
    // The control is gone, not merely disconnected, so the next command fails with "Not connected"
    // instead of waiting for a resume.
    EXPECT_FALSE(thePair.theClient.OwnControl());
    KVFParsedArgs reply;
    EXPECT_EQ(clientCommand({"x=1"}, reply).message(), QStringLiteral("Not connected"));
}

// A dispatch thread whose reply waits for a lane that no acknowledgement
// will free is let go when it is stopped, instead of keeping its stopper
// until the stop's own limit.
TEST_F(MessagingTest, StoppingADispatchThreadReleasesItsWaitForABusyLane)
{
    const auto control = thePair.theClient.OwnControl();
    // Makes both lanes look as if block 0 had been sent and never acknowledged: sent is 0,
    // acknowledged is -1. Both are blocked so that the reply finds no free lane. The lock is
    // needed because other threads use these fields.
    for (DataChannel *lane : {&control->theClientChannel, &control->theServerChannel}) {
        std::lock_guard<std::mutex> lock(lane->theChannelMutex);
        lane->theBusy = true;
        lane->thePayload = QByteArray("stuck");
        lane->theLastBlockSent = 0;
        lane->theLastBlockAcked = -1;
        lane->theFreshConnection = false;
    }
    auto asked = std::async(std::launch::async, [&] {
        KVFParsedArgs reply;
        return thePair.theServer._SendCommand(KVFMessageType(5120), {"event=1"}, &reply, thePair.ClientNode());
    });
    // The client keeps one dispatch thread per partner node; at() throws if there is none, so a
    // missing thread cannot go unnoticed.
    KVFDispatchThread *thread = thePair.theClient.theDispatchThreads.at(control->theNode);
    // The command is run and its reply waits for the lane.
    serveUntil([] { return false; }, 300);

    const int saved = KVFDispatchThread::theTerminateWaitMs;
    // Set well above the 15 s checked below, so that a released thread and one that used up the
    // limit cannot be confused.
    KVFDispatchThread::theTerminateWaitMs = 20000;
    QElapsedTimer stopping;
    stopping.start();
    EXPECT_TRUE(thread->TerminateThread());
    // Only waiting out the stop's limit of 20 s takes this long.
    EXPECT_LT(stopping.elapsed(), 15000);
    KVFDispatchThread::theTerminateWaitMs = saved;

    // The server's command can no longer be answered. Dropping the control releases its sender;
    // otherwise the future from std::async would block in its destructor at the end of the test.
    thePair.theServer._DoAbort(thePair.theServer.ControlFor(thePair.ClientNode()).get(), true);
    ASSERT_TRUE(serveUntil([&] { return asked.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(asked.get().message(), QStringLiteral("Failed: connection error"));
}

TEST_F(MessagingTest, ResponseWaitOnSilentLinkTimesOut)
{
    const int saved = CommonSocket::theResponseTimeoutSecs;
    // The held handler sends no reply, so the wait can only end through this limit, cut to one
    // second to keep the test short.
    CommonSocket::theResponseTimeoutSecs = 1;
    theHold = true;
    KVFParsedArgs reply;
    const KVFError error = clientCommand({"hold=y"}, reply);
    // The handler is let go and the limit put back before the check, so both happen whatever the
    // outcome.
    theHold = false;
    CommonSocket::theResponseTimeoutSecs = saved;
    EXPECT_EQ(error.message(), QStringLiteral("Timeout waiting for response"));
}

TEST_F(MessagingTest, SenderOnMainThreadIsRefused)
{
    KVFParsedArgs reply;
    // Called directly, without runServed: waiting here would stop the thread that serves the
    // sockets, and the reply could never be read. The call is refused at once instead.
    EXPECT_EQ(thePair.theClient._SendCommand(KVFMessageType(6145), {"x=1"}, &reply, KVFNODE()).message(),
              QStringLiteral("Internal error"));
}

TEST_F(MessagingTest, StaleResponseIsDroppedBySend)
{
    // A response whose conversation is no longer the lane's is not queued.
    const KVFError error = runServed([&] {
        // 99 is not the conversation the lane is in. Dropping the message is no failure for the
        // caller, so no error comes back and the lane stays empty.
        return thePair.theServer._Send(KVFMessageType(KVFMessageType::eMsgResultSet), {"late=1"},
                                       thePair.ClientNode(), 99);
    });
    EXPECT_FALSE(error);
    EXPECT_FALSE(thePair.theServer.ControlFor(thePair.ClientNode())->theClientChannel.HasMessage());
}

TEST_F(MessagingTest, ReconnectResumesTheSameControl)
{
    // Keeping the control from before the drop lets the test check that the same object is taken
    // up again, not an equal new one.
    const auto before = thePair.theServer.ControlFor(thePair.ClientNode());
    const quint16 ref = thePair.theClient.OwnControl()->theSocketControlRef;
    thePair.theClient.abort();
    // The server must have noticed the drop before the client connects again, or the dropout would
    // not be counted reliably.
    ASSERT_TRUE(serveUntil([&] { return !before->theConnectedSocket; }));
    thePair.theClient.connectToHost(QHostAddress::LocalHost, thePair.theServer.serverPort());
    // The two sides finish their introductions at different moments, so both are waited for.
    ASSERT_TRUE(serveUntil([&] { return before->theConnectedSocket && thePair.theClient.OwnControl()->theConnectedSocket; }));
    EXPECT_EQ(thePair.theServer.ControlFor(thePair.ClientNode()), before);
    EXPECT_EQ(before->thePeerInfo.theDropouts, 1);
    EXPECT_EQ(thePair.theClient.OwnControl()->theSocketControlRef, ref);

    KVFParsedArgs reply;
    EXPECT_FALSE(clientCommand({"mode=resumed"}, reply));
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo_mode")), QStringLiteral("resumed"));
}

// Responses are queued from another thread while the peer drops and comes
// back: the sender reads the peer's address while the reader changes it.
TEST_F(MessagingTest, ResponsesQueuedWhileThePeerReconnects)
{
    const int timeout = CommonSocket::theResponseTimeoutSecs;
    // A block caught in flight by a drop holds its lane until this passes.
    CommonSocket::theResponseTimeoutSecs = 1;
    const auto control = thePair.theServer.ControlFor(thePair.ClientNode());
    std::atomic<bool> stop{false};
    auto sender = std::async(std::launch::async, [&] {
        int sent = 0;
        while (!stop) {
            quint8 conversation;
            {
                // Read again in each round and under the lock, because a response with an outdated
                // conversation is dropped instead of queued.
                std::lock_guard<std::mutex> lock(control->theControlMutex);
                conversation = control->theClientChannel.theConversation;
            }
            if (!thePair.theServer._Send(KVFMessageType(KVFMessageType::eMsgResultSet), {"n=" + QString::number(sent)},
                                         thePair.ClientNode(), conversation))
                ++sent;
        }
        return sent;
    });
    for (int cycle = 0; cycle < 10; ++cycle) {
        thePair.theClient.abort();
        ASSERT_TRUE(serveUntil([&] {
            // The sender's thread looks at the same control meanwhile, so the socket pointer is
            // read under the mutex here, unlike in tests where nothing is sending.
            std::lock_guard<std::mutex> lock(CommonSocket::theMutex);
            return !control->theConnectedSocket;
        }));
        thePair.theClient.connectToHost(QHostAddress::LocalHost, thePair.theServer.serverPort());
        ASSERT_TRUE(serveUntil([&] {
            std::lock_guard<std::mutex> lock(CommonSocket::theMutex);
            return control->theConnectedSocket != nullptr;
        }));
    }
    stop = true;
    // The sockets are still served while the sender finishes, since it may be waiting for a lane
    // that only the socket's thread can free.
    ASSERT_TRUE(serveUntil([&] { return sender.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_GT(sender.get(), 0);
    // Put back only after the sender has ended, so its last waits still use the short limit.
    CommonSocket::theResponseTimeoutSecs = timeout;
    EXPECT_EQ(thePair.theServer.ControlFor(thePair.ClientNode()), control);
}

TEST_F(MessagingTest, DisconnectedPeerIsDroppedAfterTheTimeout)
{
    // 30 s by default; 3 s for the driver API's settings file "tactrel".
    struct Case { const char *ini; int keptAt; int droppedAt; };
    const Case cases[] = {{"kvfcommstest", 30, 31}, {"tactrel", 3, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        // The first case ends with the control dropped, so the second has to connect afresh; the
        // client socket is closed first for that.
        if (!thePair.theServer.ControlFor(thePair.ClientNode())) {
            thePair.theClient.abort();
            ASSERT_TRUE(thePair.Connect());
        }
        KVFSetIniName(QString::fromLatin1(c.ini));
        const auto control = thePair.theServer.ControlFor(thePair.ClientNode());
        thePair.theClient.abort();
        ASSERT_TRUE(serveUntil([&] { return !control->theConnectedSocket; }));
        const QDateTime lost = control->theDisconnectionTime;
        // Moving the disconnection time back replaces real waiting. The limit itself still counts
        // as in time: a control lost 30 s ago is kept and one lost 31 s ago is dropped, or 3 s and
        // 4 s for the other settings name.
        control->theDisconnectionTime = lost.addSecs(-c.keptAt);
        thePair.theServer.Do1SecTimer();
        EXPECT_TRUE(thePair.theServer.ControlFor(thePair.ClientNode()));
        control->theDisconnectionTime = lost.addSecs(-c.droppedAt);
        thePair.theServer.Do1SecTimer();
        EXPECT_FALSE(thePair.theServer.ControlFor(thePair.ClientNode()));
    }
    // The settings name is global, and later tests would otherwise run with the shorter limit.
    KVFSetIniName(QStringLiteral("kvfcommstest"));
}

TEST_F(MessagingTest, BlockInFlightIsResentAfterResume)
{
    // The server withholds its acknowledgement by being disconnected while
    // the client's block is in flight; after the resume the block goes again.
    const auto clientControl = thePair.theClient.OwnControl();
    DataChannel &lane = clientControl->theClientChannel;
    // Describes by hand a command whose block 0 has gone out and has no acknowledgement yet: sent
    // is 0, acknowledged is -1.
    lane.theLastBlockSent = 0;
    lane.theLastBlockAcked = -1;
    lane.theMessageType = 6145;
    lane.theSequence = 1;
    lane.thePayload = KVFPayload::Encode({"resent=y"}, QString());
    {
        std::lock_guard<std::mutex> lock(lane.theChannelMutex);
        // Marked busy last, when the message type, sequence and payload are already in place for
        // whoever picks up the lane.
        lane.theBusy = true;
    }
    thePair.theClient.abort();
    ASSERT_TRUE(serveUntil([&] { return !clientControl->theConnectedSocket; }));
    thePair.theClient.connectToHost(QHostAddress::LocalHost, thePair.theServer.serverPort());
    ASSERT_TRUE(serveUntil([&] { return clientControl->theConnectedSocket != nullptr; }));
    // The resume starts a countdown of 5, and each timer call takes one off. After four calls the
    // block still counts as sent; the fifth sets it back to -1, which makes it due for sending.
    EXPECT_EQ(lane.theResendCountdown, 5);
    for (int tick = 0; tick < 4; ++tick)
        thePair.theClient.Do1SecTimer();
    EXPECT_EQ(lane.theLastBlockSent, 0);
    thePair.theClient.Do1SecTimer();
    EXPECT_EQ(lane.theLastBlockSent, -1); // due again
    // It is written and acknowledged; the lane is free afterwards.
    ASSERT_TRUE(serveUntil([&] {
        std::lock_guard<std::mutex> lock(lane.theChannelMutex);
        return !lane.theBusy;
    }));
}

TEST(CommonSocketFiles, LockFileAndReceivePaths)
{
    EXPECT_NO_THROW(CommonSocket::LockFile(QStringLiteral("/tmp/x")));
    CommonSocket::theReceiveFolder = QStringLiteral("/data/in");
    // A relative path may contain subfolders and is placed under the receive folder with its
    // ending unchanged.
    EXPECT_EQ(CommonSocket::ConfinedReceivePath(QStringLiteral("x/y/z.dat~~~")), QStringLiteral("/data/in/x/y/z.dat~~~"));
    // These are an absolute path, one that climbs out at once, one that goes down a step and then
    // up two, and an empty one. An empty result means refused.
    for (const char *bad : {"/etc/passwd~~~", "../up~~~", "a/../../b~~~", ""})
        EXPECT_TRUE(CommonSocket::ConfinedReceivePath(QString::fromLatin1(bad)).isEmpty()) << bad;
    // A zero byte would end the path at "config" when the file is opened.
    EXPECT_TRUE(CommonSocket::ConfinedReceivePath(QStringLiteral("config") + QChar(0) + QStringLiteral(".txt~~~")).isEmpty());
    // The folder is static, so it is cleared for the tests that follow.
    CommonSocket::theReceiveFolder.clear();
}

TEST(CommonSocketFiles, CompressRoundTripIncludingEmpty)
{
    // The empty input matters because it must still give a complete gzip stream; the long run of
    // one byte gives far more output than input when it is unpacked.
    for (const QByteArray &data : {QByteArray(), QByteArray(200000, 'q')}) {
        QBuffer in;
        in.setData(data);
        in.open(QIODevice::ReadOnly);
        QByteArray gz;
        // This buffer is passed unopened, as is the one that Uncompress reads from, so opening
        // them is left to the called function.
        QBuffer out(&gz);
        ASSERT_TRUE(CommonSocket::Compress(in, out));
        // A gzip header takes 10 bytes and the trailer 8, so even empty data needs 18.
        EXPECT_GE(gz.size(), 18); // a gzip header and trailer at least
        QBuffer back(&gz);
        QByteArray plain;
        QBuffer result(&plain);
        result.open(QIODevice::WriteOnly);
        ASSERT_TRUE(CommonSocket::Uncompress(back, result));
        EXPECT_EQ(plain, data);
    }
}

TEST(CommonSocketFiles, UncompressRefusesDamagedOrCutStreams)
{
    QBuffer in;
    in.setData(QByteArray(200000, 'q'));
    in.open(QIODevice::ReadOnly);
    QByteArray gz;
    QBuffer out(&gz);
    ASSERT_TRUE(CommonSocket::Compress(in, out));

    QByteArray damaged = gz;
    // A xor with a value other than 0 always changes the byte, so the stream is certain to differ
    // from the good one.
    damaged[gz.size() / 2] = char(damaged[gz.size() / 2] ^ 0x5a);
    // The second stream is the first half of a good one, so it ends early and has no trailer.
    for (const QByteArray &bad : {damaged, gz.left(gz.size() / 2)}) {
        // QBuffer needs a byte array that it may write to and that outlives it, and the loop
        // variable is const, hence the copy.
        QByteArray stream = bad;
        QBuffer back(&stream);
        QByteArray plain;
        QBuffer result(&plain);
        result.open(QIODevice::WriteOnly);
        // Only the return value counts: part of the data may already have been written to plain
        // before the damage was found.
        EXPECT_FALSE(CommonSocket::Uncompress(back, result));
    }
}
