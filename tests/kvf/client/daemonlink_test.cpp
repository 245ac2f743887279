#include "clienttestkit.h"

#include "kvfargs.h"
#include "kvfdispatcherregistry.h"
#include "messagedispatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <future>

namespace {

// The value entry depends on null, not on emptiness: a read leaves it out, while an empty but
// non-null string would still send "value=". For example, ("getsetting", "language") gives
// mode=getsetting, name=language and id=3.
QStringList settingArgs(const QString &aMode, const QString &aName, const QString &aValue = QString())
{
    QStringList args{QStringLiteral("mode=") + aMode, QStringLiteral("name=") + aName, QStringLiteral("id=3")};
    if (!aValue.isNull())
        args << QStringLiteral("value=") + aValue;
    return args;
}

// A reply too large for one block that does not compress away.
QStringList bulkyReply()
{
    // Forty entries of 6000 bytes become 12000 hex digits each, 480000 in all. A hex digit carries
    // four bits of noise, so even perfect compression leaves about 240000 bytes.
    QStringList args;
    quint32 state = 12345;
    for (int entry = 0; entry < 40; ++entry) {
        QByteArray bytes(6000, '\0');
        for (char &byte : bytes) {
            // The unsigned arithmetic wraps modulo 2^32, which this generator relies on. The byte
            // comes from the top eight bits because the low bits of such a generator repeat after
            // short cycles and would compress.
            state = state * 1103515245u + 12345u;
            byte = char(state >> 24);
        }
        args << QStringLiteral("chunk:%1=%2").arg(entry).arg(QString::fromLatin1(bytes.toHex()));
    }
    return args;
}

} // namespace

TEST_F(DaemonTest, SynchronousCallsReachTheDaemonAndReturnItsReply)
{
    ASSERT_TRUE(driverCall(settingArgs(QStringLiteral("setsetting"), QStringLiteral("language"), QStringLiteral("fr"))).ok);
    const CallResult read = driverCall(settingArgs(QStringLiteral("getsetting"), QStringLiteral("language")));
    ASSERT_TRUE(read.ok) << qPrintable(read.message);
    EXPECT_EQ(read.message, QStringLiteral("ok!"));
    EXPECT_EQ(read.reply.NamedScalarFromVector(QStringLiteral("value")), QStringLiteral("fr"));

    const QList<DaemonMessage> commands = theDaemon.Commands();
    ASSERT_EQ(commands.size(), 2);
    // Calls made by the client use channel 0; the answer to a command pushed by the daemon is
    // expected on channel 1 further down.
    EXPECT_EQ(commands[1].type, 6145);
    EXPECT_EQ(commands[1].channel, 0);
    EXPECT_EQ(commands[1].Arg(QStringLiteral("mode")), QStringLiteral("getsetting"));
    // The request appends the standard arguments.
    EXPECT_EQ(commands[1].Arg(QStringLiteral("program_name")), QStringLiteral("tactrelapi"));
    EXPECT_EQ(commands[1].Arg(QStringLiteral("_pid_")), QString::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(commands[1].HasArg(QStringLiteral("_user_id_")));
    EXPECT_NE(commands[0].conversation, commands[1].conversation);
}

TEST_F(DaemonTest, ErrorReplyCarriesMessageFileAndLine)
{
    theDaemon.SetReplier([](const DaemonMessage &) {
        return DaemonReply::Fail(QStringLiteral("Value out of range"), QStringLiteral("settings.cpp"), 412);
    });
    const CallResult failed = driverCall({QStringLiteral("mode=setsetting")});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, QStringLiteral("Value out of range"));
    EXPECT_EQ(KVFArgs::NamedArg(failed.errorEntries, QStringLiteral("file")), QStringLiteral("settings.cpp"));
    EXPECT_EQ(KVFArgs::NamedArg(failed.errorEntries, QStringLiteral("line")), QStringLiteral("412"));

    // The error answered its own conversation: the next call is unaffected.
    theDaemon.SetReplier([](const DaemonMessage &) { return DaemonReply::Ok({QStringLiteral("answer=42")}); });
    const CallResult next = driverCall({QStringLiteral("mode=getdriverversion")});
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(next.reply.NamedScalar(QStringLiteral("answer")), QStringLiteral("42"));
}

TEST_F(DaemonTest, EmptyReplyIsSuccess)
{
    theDaemon.SetReplier([](const DaemonMessage &) { return DaemonReply::Ok(); });
    const CallResult result = driverCall({QStringLiteral("mode=registerevent")});
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.reply.Scalars().empty());
}

TEST_F(DaemonTest, NotConnectedWhileTheDaemonIsDownThenReconnects)
{
    theDaemon.Stop();
    // The client notices the loss in its own time. Without this wait the call could still be
    // written to the old link and fail with another message.
    ASSERT_TRUE(waitConnected(false));
    const int before = theDaemon.Commands().size();
    const CallResult down = driverCall({QStringLiteral("mode=getdriverversion")});
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.message, QStringLiteral("Not Connected (c)"));
    // This error is made on the client's side, and its line entry is compared exactly, so changing
    // the reported line breaks the test.
    EXPECT_EQ(KVFArgs::NamedArg(down.errorEntries, QStringLiteral("line")), QStringLiteral("75"));
    EXPECT_EQ(theDaemon.Commands().size(), before);

    // The count has to be read before the restart. The client may reconnect at once, and a later
    // reading would already include that introduction, leaving the wait below with nothing to wait
    // for.
    const int introductions = theDaemon.Introductions();
    ASSERT_TRUE(theDaemon.Restart(false));
    ASSERT_TRUE(waitReintroduced(introductions));
    EXPECT_TRUE(driverCall({QStringLiteral("mode=getdriverversion")}).ok);
}

TEST_F(DaemonTest, ReconnectsToADaemonRestartedAsANewNode)
{
    const auto before = ClientSocket::PrimaryInstance()->OwnControl();
    const int introductions = theDaemon.Introductions();
    // Restarting with true gives the daemon a new node identity, so the old control cannot be
    // resumed and another must take its place.
    ASSERT_TRUE(theDaemon.Restart(true));
    ASSERT_TRUE(waitReintroduced(introductions));
    const CallResult result = driverCall({QStringLiteral("mode=getdriverversion")});
    EXPECT_TRUE(result.ok) << qPrintable(result.message);
    EXPECT_EQ(result.reply.NamedScalar(QStringLiteral("version")), QStringLiteral("06.00.0042"));
    // The old node's control was replaced by the new node's.
    const auto after = ClientSocket::PrimaryInstance()->OwnControl();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->theNode.first, theDaemon.NodeId());
}

TEST_F(DaemonTest, ResumedConnectionKeepsItsControl)
{
    const auto before = ClientSocket::PrimaryInstance()->OwnControl();
    const int introductions = theDaemon.Introductions();
    theDaemon.DropConnection();
    ASSERT_TRUE(waitReintroduced(introductions));
    // Polled instead of read once, because the daemon may see the new introduction before the
    // client has counted the dropout.
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return before->thePeerInfo.theDropouts == 1; }));
    EXPECT_EQ(ClientSocket::PrimaryInstance()->OwnControl(), before);
    EXPECT_TRUE(driverCall({QStringLiteral("mode=getdriverversion")}).ok);
}

// Each fault ends the call it hits, successfully or with an error, and the
// link serves the next call.
TEST_F(DaemonTest, InjectedFaultsEndWithoutHangAndTheLinkRecovers)
{
    // firstCallOk tells whether the call that meets the fault still succeeds, linkDropped whether
    // a new introduction follows. A repeated block is ignored and the link stays up; a message cut
    // in the middle is completed after the resume; a skipped block fails the call and the link is
    // rebuilt.
    struct Case
    {
        const char *name;
        StandInDaemon::Fault fault;
        bool firstCallOk;
        bool linkDropped;
    };
    const Case cases[] = {
        {"repeated block", StandInDaemon::RepeatBlock, true, false},
        {"drop mid-message, then resume", StandInDaemon::DropMidMessage, true, true},
        {"skipped block", StandInDaemon::SkipBlock, false, true},
    };
    theDaemon.SetReplier([](const DaemonMessage &aCommand) {
        return aCommand.Arg(QStringLiteral("mode")) == QLatin1String("bulky") ? DaemonReply::Ok(bulkyReply())
                                                                            : DaemonReply::Ok({QStringLiteral("pong=y")});
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int introductions = theDaemon.Introductions();
        theDaemon.InjectFault(c.fault);
        const CallResult hit = driverCall({QStringLiteral("mode=bulky")});
        EXPECT_EQ(hit.ok, c.firstCallOk) << qPrintable(hit.message);
        // Success alone is not enough: with all 40 chunks counted, a repeated block cannot add
        // entries unnoticed, nor a resume lose some.
        if (hit.ok)
            EXPECT_EQ(hit.reply.NamedVector(QStringLiteral("chunk")).size(), 40u);
        else
            EXPECT_EQ(hit.message, QStringLiteral("Failed: connection error"));
        // While the link stays up no further introduction comes, so waiting for one would fail the
        // test.
        if (c.linkDropped) {
            ASSERT_TRUE(waitReintroduced(introductions));
        }
        const CallResult next = driverCall({QStringLiteral("mode=ping")});
        EXPECT_TRUE(next.ok) << qPrintable(next.message);
    }
}

TEST_F(DaemonTest, MalformedRecordsDropTheLinkWhichComesBack)
{
    // No call is made between the injection and the wait: the malformed record alone must make the
    // client drop the link and introduce itself again.
    for (const auto fault : {StandInDaemon::BadFirstByte, StandInDaemon::OversizeHeader}) {
        SCOPED_TRACE(int(fault));
        const int introductions = theDaemon.Introductions();
        theDaemon.InjectFault(fault);
        ASSERT_TRUE(waitReintroduced(introductions));
        EXPECT_TRUE(driverCall({QStringLiteral("mode=getdriverversion")}).ok);
    }
}

TEST_F(DaemonTest, WithheldAcknowledgementIsRecoveredByResendAfterResume)
{
    // The first answer on a fresh link would count as the acknowledgement.
    ASSERT_TRUE(driverCall({QStringLiteral("mode=getdriverversion")}).ok);
    theDaemon.InjectFault(StandInDaemon::WithholdAck);
    // The answer still comes; only the lane stays busy.
    EXPECT_TRUE(driverCall({QStringLiteral("mode=getdriverversion")}).ok);
    const int introductions = theDaemon.Introductions();
    theDaemon.DropConnection();
    ASSERT_TRUE(waitReintroduced(introductions));
    // The unacknowledged block is written again, acknowledged, and the lane frees.
    const CallResult next = driverCall({QStringLiteral("mode=getdriverversion")});
    EXPECT_TRUE(next.ok) << qPrintable(next.message);
    // Three calls were made and three commands counted, so the block written a second time was not
    // taken for a new command.
    EXPECT_EQ(theDaemon.Commands().size(), 3);
}

TEST_F(DaemonTest, SilentDaemonFailsTheWaitingCallAndTheLinkComesBack)
{
    theDaemon.SetSilent(true);
    const CallResult silent = driverCall({QStringLiteral("mode=getdriverversion")});
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(silent.message, QStringLiteral("Failed: connection error"));

    theDaemon.SetSilent(false);
    const int introductions = theDaemon.Introductions();
    theDaemon.DropConnection();
    ASSERT_TRUE(waitReintroduced(introductions));
    EXPECT_TRUE(driverCall({QStringLiteral("mode=getdriverversion")}).ok);
}

TEST_F(DaemonTest, TwoThreadsCallingAtOnceGetTheirOwnAnswers)
{
    theDaemon.SetReplier([](const DaemonMessage &aCommand) {
        return DaemonReply::Ok({QStringLiteral("echo=") + aCommand.Arg(QStringLiteral("tag"))});
    });
    auto run = [](const QString &aTag) {
        std::vector<QString> answers;
        for (int i = 0; i < 10; ++i) {
            const CallResult r = driverCall({QStringLiteral("mode=echo"), QStringLiteral("tag=%1-%2").arg(aTag).arg(i)});
            answers.push_back(r.ok ? r.reply.NamedScalar(QStringLiteral("echo")) : r.message);
        }
        return answers;
    };
    // launch::async forces a thread for each run; the default policy could defer both until get()
    // and run them one after the other.
    auto first = std::async(std::launch::async, run, QStringLiteral("a"));
    auto second = std::async(std::launch::async, run, QStringLiteral("b"));
    const std::vector<QString> a = first.get();
    const std::vector<QString> b = second.get();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(a[size_t(i)], QStringLiteral("a-%1").arg(i));
        EXPECT_EQ(b[size_t(i)], QStringLiteral("b-%1").arg(i));
    }
}

TEST_F(DaemonTest, AbortCancelsTheRunningCallAndCompletesQueuedOnes)
{
    theDaemon.SetReplier([](const DaemonMessage &aCommand) {
        return aCommand.Arg(QStringLiteral("mode")) == QLatin1String("slow") ? DaemonReply::Hold() : DaemonReply::Ok();
    });
    auto slow = std::async(std::launch::async, [] { return driverCall({QStringLiteral("mode=slow")}); });
    // The second call may start only when the slow one has reached the daemon, or the two could
    // change places in the queue.
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return theDaemon.Commands().size() == 1; }));
    auto queued = std::async(std::launch::async, [] { return driverCall({QStringLiteral("mode=fast")}); });
    ASSERT_TRUE(StandInDaemon::WaitFor([] {
        // The running request stays in the list, so a size of 2 means one running and one queued.
        // Other threads change the list, hence the lock.
        std::lock_guard<std::mutex> lock(KVFRequest::theRequestMutex);
        return KVFRequest::theRequests[0].size() == 2;
    }));

    // One abort has two outcomes: the queued request is completed locally as "Aborted", while the
    // running one is cancelled with an abort message to the daemon and ends as "Cancelled by
    // user".
    KVFRequest::Abort(theMainObject);
    const CallResult queuedResult = queued.get();
    EXPECT_FALSE(queuedResult.ok);
    EXPECT_EQ(queuedResult.message, QStringLiteral("Aborted"));
    const CallResult slowResult = slow.get();
    EXPECT_FALSE(slowResult.ok);
    EXPECT_EQ(slowResult.message, QStringLiteral("Cancelled by user"));
    EXPECT_EQ(theDaemon.AbortsReceived(), 1);
    // The queued call never reached the daemon; the link goes on.
    EXPECT_EQ(theDaemon.Commands().size(), 1);
    EXPECT_TRUE(driverCall({QStringLiteral("mode=after")}).ok);
}

TEST_F(DaemonTest, DaemonCommandIsRunAndAnsweredOnItsOwnLane)
{
    // No dispatcher serves 5120 in this program: the command is refused with
    // an error reply and the client goes on.
    theDaemon.PushEvents({StandInDaemon::ConfigurationEvent(1)});
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return theDaemon.Responses().size() == 1; }));
    const DaemonMessage response = theDaemon.Responses().front();
    // Type 0 marks the refusal; with a dispatcher registered for 5120, the test further down
    // expects type 1.
    EXPECT_EQ(response.type, 0);
    EXPECT_EQ(response.channel, 1);
    EXPECT_TRUE(response.Arg(QStringLiteral("msg")).startsWith(QStringLiteral("No handler for message 5120")));
    EXPECT_TRUE(driverCall({QStringLiteral("mode=getdriverversion")}).ok);
}

TEST_F(DaemonTest, FileTravelsAsBase64BlocksThenTheClosingCommand)
{
    theDaemon.SetReplier([](const DaemonMessage &) { return DaemonReply::Ok({QStringLiteral("done=y")}); });
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upload.bin"));
    QByteArray bytes(1048576, '\0');
    // Steps of 7 modulo 256 run through all byte values before repeating, as 7 and 256 share no
    // factor. Index 37, for example, gives 259 % 256 = 3.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 256);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    KVFParsedArgs reply;
    const KVFError sent = std::async(std::launch::async, [&] {
        return LegacyTransmitClientFileRequest(22, {QStringLiteral("cmd=finish")}, path, reply);
    }).get();
    // A KVFError converts to true when it holds an error, so false means the upload succeeded.
    EXPECT_FALSE(sent) << qPrintable(sent.message());
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("done")), QStringLiteral("y"));
    const QList<DaemonMessage> commands = theDaemon.Commands();
    ASSERT_EQ(commands.size(), 3);
    QByteArray received;
    // Blocks are numbered from 0 and decoded one by one, because each is a base64 text of its own
    // and may end in padding.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(commands[i].type, 14);
        EXPECT_EQ(commands[i].Arg(QStringLiteral("nblock")), QString::number(i));
        received += QByteArray::fromBase64(commands[i].Arg(QStringLiteral("encoded")).toLatin1());
    }
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(commands[2].type, 22);
    EXPECT_EQ(commands[2].Arg(QStringLiteral("blocks")), QStringLiteral("2"));

    KVFParsedArgs missing;
    EXPECT_EQ(LegacyTransmitClientFileRequest(22, {}, folder.filePath(QStringLiteral("none")), missing).message(),
              QStringLiteral("file error"));
}

namespace {

std::mutex theEventMutex;
QList<QByteArray> theEventBlocks;

// Hands the event blocks of message 5120 over, as the driver API's does.
class EventDispatcher : public MessageDispatcher
{
public:
    using MessageDispatcher::MessageDispatcher;

    static MessageDispatcher *Make(const KVFParsedArgs &anArgs, std::vector<QString> &aReply, const QString &aPeer,
                                   const KVFNODE &aNode, KVFDispatchThread &aThread)
    {
        return new EventDispatcher(anArgs, aReply, aPeer, aNode, aThread);
    }
    void Dispatch(const KVFMessageType &) override
    {
        std::lock_guard<std::mutex> lock(theEventMutex);
        for (const QString &block : args.NamedVector(QStringLiteral("encoded")))
            theEventBlocks << QByteArray::fromBase64(block.toLatin1());
    }
};

// Sends its command in the background and keeps the reply it hands over.
class AsyncRequest : public KVFRequest
{
public:
    // The promise is kept by reference, so it must outlive the request.
    AsyncRequest(const std::vector<QString> &anArgs, std::promise<QString> &aDone)
        : KVFRequest(nullptr, anArgs)
        , theDone(aDone)
    {
    }
    void BackgroundThreadAction() override
    {
        // Reply and error land in members, where the foreground step picks them up; nothing is
        // returned to the code that dispatched the request.
        theError = ClientSocket::SendCommand(QString(), 6145, theArgs, &theResult, QString(), this);
    }
    void ForegroundThreadAction() override
    {
        Done();
        theDone.set_value(theError ? theError.message() : theResult.NamedScalar(QStringLiteral("version")));
    }
    std::promise<QString> &theDone;
};

} // namespace

TEST_F(DaemonTest, PushedEventsReachTheDispatcherInOrderAndAreAnswered)
{
    KVFRegisterDispatcherInstantiationFunc(&EventDispatcher::Make, 5120, 5120);
    {
        // The inner block frees the mutex before the events are pushed, since Dispatch needs the
        // same one.
        std::lock_guard<std::mutex> lock(theEventMutex);
        theEventBlocks.clear();
    }
    const QByteArray connected = StandInDaemon::ConfigurationEvent(3);
    const QByteArray changed = StandInDaemon::ConfigurationEvent(1, 2);
    // Both events go out in one command, so a single response answers the two.
    theDaemon.PushEvents({connected, changed});
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return theDaemon.Responses().size() == 1; }));
    EXPECT_EQ(theDaemon.Responses().front().type, 1);
    {
        std::lock_guard<std::mutex> lock(theEventMutex);
        EXPECT_EQ(theEventBlocks, (QList<QByteArray>{connected, changed}));
    }
    // The registry is global. Left filled, it would also serve 5120 in tests that expect no
    // handler for it.
    KVFClearDispatcherRegistry();
}

TEST_F(DaemonTest, AsynchronousRequestHandsItsReplyToTheForegroundStep)
{
    std::promise<QString> done;
    auto answer = done.get_future();
    (new AsyncRequest({QStringLiteral("mode=getdriverversion")}, done))->Dispatch(true);
    // Polling lets the test fail when no reply comes; a plain get() would block for good.
    ASSERT_TRUE(StandInDaemon::WaitFor(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), QStringLiteral("06.00.0042"));
}
