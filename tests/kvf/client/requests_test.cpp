/*
 * Tests the request queue by itself and, at the end, the start-up and shutdown of the client's
 * communications. TestRequest writes "B:" and "F:" entries for its background and foreground steps
 * into a shared log, whose order shows how the sessions scheduled the work. A gated request keeps
 * its session busy until the test opens the gate, so others can be queued behind it in a known
 * order.
 */
#include "clienttestkit.h"

#include "kvfhooks.h"
#include "kvfinit.h"
#include "kvfprogram.h"

#include <QMainWindow>
#include <QThread>

#include <atomic>
#include <mutex>
#include <new>

namespace {

std::mutex theLogMutex;
QStringList theLog;

void record(const QString &anEntry)
{
    std::lock_guard<std::mutex> lock(theLogMutex);
    theLog << anEntry;
}

QStringList recorded()
{
    std::lock_guard<std::mutex> lock(theLogMutex);
    return theLog;
}

// Logs its two steps; its background step can be held at a gate or fail.
class TestRequest : public KVFRequest
{
public:
    enum Mode { Plain, Gated, OutOfMemory };

    TestRequest(QObject *aCreator, const QString &aName, Mode aMode = Plain)
        : KVFRequest(aCreator, {})
        , theName(aName)
        , theMode(aMode)
    {
    }

    void BackgroundThreadAction() override
    {
        // Logged before the gate, so a test that sees "B:P1" knows that the request is running and
        // holds the session.
        record(QStringLiteral("B:") + theName);
        if (theMode == OutOfMemory)
            throw std::bad_alloc();
        // The wait has a limit, so a test that fails before opening the gate does not leave the
        // background step waiting for good.
        if (theMode == Gated)
            StandInDaemon::WaitFor([] { return theGateOpen.load(); }, 10000);
    }
    // Records before Done(): the test reads the record as soon as the
    // session is quiet.
    void ForegroundThreadAction() override
    {
        theForegroundThread = QThread::currentThread();
        record(QStringLiteral("F:") + theName + QLatin1Char(' ') + theError.message());
        Done();
    }

    static std::atomic<QThread *> theForegroundThread;

    static std::atomic<bool> theGateOpen;
    QString theName;
    Mode theMode;
};
std::atomic<bool> TestRequest::theGateOpen{false};
std::atomic<QThread *> TestRequest::theForegroundThread{nullptr};

class RequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theKVFMainObject = &thePrimary;
        theSecondary.setProperty("is_kvf_secondary", true);
        KVFRequest::Start(&thePrimary);
        KVFRequest::Start(&theSecondary);
        TestRequest::theGateOpen = false;
        std::lock_guard<std::mutex> lock(theLogMutex);
        theLog.clear();
    }
    void TearDown() override
    {
        // The gate opens first, so that a step still held there can finish before Stop is called.
        // The main object is cleared last, since thePrimary ends with the fixture.
        TestRequest::theGateOpen = true;
        KVFRequest::Stop(&theSecondary);
        KVFRequest::Stop(&thePrimary);
        theKVFMainObject = nullptr;
    }

    QObject thePrimary;
    QMainWindow theSecondary;
};

} // namespace

TEST_F(RequestTest, SessionRunsOneRequestAtATimeAndTheSecondaryGoesFirst)
{
    (new TestRequest(&thePrimary, QStringLiteral("P1"), TestRequest::Gated))->Dispatch(true);
    ASSERT_TRUE(StandInDaemon::WaitFor([] { return recorded().contains(QStringLiteral("B:P1")); }));
    (new TestRequest(&thePrimary, QStringLiteral("P2")))->Dispatch(true);
    (new TestRequest(&theSecondary, QStringLiteral("S1")))->Dispatch(true);
    EXPECT_FALSE(KVFRequest::IsQuiesce());
    TestRequest::theGateOpen = true;
    // P1 finishes first because it was already running. S1 then overtakes P2, although P2 was
    // queued earlier, because the secondary session goes first.
    ASSERT_TRUE(StandInDaemon::WaitFor([] { return KVFRequest::IsQuiesce(); }));
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("B:P1"), QStringLiteral("F:P1 ok!"), QStringLiteral("B:S1"),
                                       QStringLiteral("F:S1 ok!"), QStringLiteral("B:P2"), QStringLiteral("F:P2 ok!")}));
}

TEST_F(RequestTest, OutOfMemoryInTheBackgroundStillRunsTheForegroundStep)
{
    auto *request = new TestRequest(&thePrimary, QStringLiteral("M"), TestRequest::OutOfMemory);
    request->Dispatch(true);
    // The step records after it finished the request.
    ASSERT_TRUE(StandInDaemon::WaitFor([] { return KVFRequest::IsQuiesce() && recorded().size() == 2; }));
    // The exception does not escape the background step: it becomes the request's error, which the
    // foreground step finds in theError.
    EXPECT_EQ(recorded().value(1), QStringLiteral("F:M Out of memory"));
}

TEST_F(RequestTest, StandardArgumentsFollowTheCallersOwn)
{
    const std::vector<QString> args = KVFRequest::StdArgs(nullptr, {QStringLiteral("mode=x")});
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[0], QStringLiteral("mode=x"));
    const QStringList names{"_host_name_", "_user_name_", "_session_name_", "_user_id_", "_pid_",
                            "computer_key", "session_ix",  "tzoffsetmins",   "program_name"};
    // The caller's single argument holds index 0, so names[i] is found at i + 1: _user_id_ is
    // names[3] and args[4], session_ix is names[6] and args[7]. One plus nine gives the ten
    // entries.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(args[size_t(i) + 1].startsWith(names[i] + QLatin1Char('='))) << qPrintable(args[size_t(i) + 1]);
    EXPECT_EQ(args[4], QStringLiteral("_user_id_="));
    EXPECT_EQ(args[7], QStringLiteral("session_ix=0"));
}

TEST_F(RequestTest, StopCompletesRequestsThatWillNeverRun)
{
    SynchronousObj waiting;
    (new TestRequest(&thePrimary, QStringLiteral("P1"), TestRequest::Gated))->Dispatch(true);
    ASSERT_TRUE(StandInDaemon::WaitFor([] { return recorded().contains(QStringLiteral("B:P1")); }));
    SynchronousRequest::Factory(nullptr, {}, KVFMessageType(6145), &waiting, QString());
    TestRequest::theGateOpen = true;
    // With no time to wait, Stop goes straight on to completing what is queued. The limit is
    // global, so it is put back to 5000 right after the call.
    KVFRequest::theStopWaitMs = 0;
    KVFRequest::Stop(&thePrimary);
    KVFRequest::theStopWaitMs = 5000;
    ASSERT_TRUE(StandInDaemon::WaitFor([] { return KVFRequest::IsQuiesce(); }));
    std::lock_guard<std::mutex> lock(waiting.theMutex);
    EXPECT_EQ(waiting.theError.message(), QStringLiteral("Aborted"));
}

// A caller that passed its connection check just before the connection
// ended: its request is answered, also when it comes after the end.
TEST_F(RequestTest, AfterTheConnectionEndsRequestsAreAnsweredUntilTheNextStart)
{
    SynchronousObj queued;
    (new TestRequest(&thePrimary, QStringLiteral("P1"), TestRequest::Gated))->Dispatch(true);
    ASSERT_TRUE(StandInDaemon::WaitFor([] { return recorded().contains(QStringLiteral("B:P1")); }));
    SynchronousRequest::Factory(nullptr, {}, KVFMessageType(6145), &queued, QString());
    KVFRequest::Terminate();
    SynchronousObj late;
    SynchronousRequest::Factory(nullptr, {}, KVFMessageType(6145), &late, QString());
    // Nothing is waited for here: both answers must be in place when Terminate and the second
    // Factory call return, while P1 is still held at its gate.
    for (SynchronousObj *waiting : {&queued, &late}) {
        std::lock_guard<std::mutex> lock(waiting->theMutex);
        EXPECT_EQ(waiting->theError.message(), QStringLiteral("Aborted"));
    }
    TestRequest::theGateOpen = true;
    ASSERT_TRUE(StandInDaemon::WaitFor([] { return KVFRequest::IsQuiesce(); }));

    KVFRequest::Start(&thePrimary);
    (new TestRequest(&thePrimary, QStringLiteral("P2")))->Dispatch(true);
    ASSERT_TRUE(StandInDaemon::WaitFor([] { return recorded().contains(QStringLiteral("F:P2 ok!")); }));
}

TEST_F(RequestTest, WindowedProgramRunsTheForegroundStepInTheMainThread)
{
    // The program name decides where the foreground step runs. It is global, and other tests
    // expect "tactrelapi", so it is restored at the end.
    KVFSetProgramName(QStringLiteral("kvfwindowed"));
    (new TestRequest(&thePrimary, QStringLiteral("W")))->Dispatch(true);
    EXPECT_TRUE(StandInDaemon::WaitFor([] { return KVFRequest::IsQuiesce(); }));
    EXPECT_EQ(TestRequest::theForegroundThread.load(), QThread::currentThread());
    KVFSetProgramName(QStringLiteral("tactrelapi"));
}

TEST(SynchronousObjTest, LateAnswerToADestroyedObjectIsDropped)
{
    auto *gone = new SynchronousObj;
    delete gone;
    // The pointer is only an address by now; SafeEpilog has to find out that no live object
    // belongs to it before it touches anything.
    SynchronousObj::SafeEpilog(gone, KVFError(), KVFParsedArgs());

    SynchronousObj live;
    EXPECT_EQ(live.theError.message(), QStringLiteral("working"));
    SynchronousObj::SafeEpilog(&live, KVFError(), KVFParsedArgs(std::vector<QString>{QStringLiteral("a=1")}));
    EXPECT_EQ(live.theError.message(), QStringLiteral("ok!"));
    EXPECT_EQ(live.theResult.NamedScalar(QStringLiteral("a")), QStringLiteral("1"));
    // Only the first outcome counts.
    SynchronousObj::SafeEpilog(&live, KVFError(QStringLiteral("late"), QStringLiteral("x"), 1), KVFParsedArgs());
    EXPECT_EQ(live.theError.message(), QStringLiteral("ok!"));
}

TEST(FrameworkStartup, ClientCommunicationsRunThroughTheStartUp)
{
    KVFHooks hooks;
    hooks.CreateMainObject = [](bool) { return new QObject; };
    KVFSetHooks(hooks);
    KVFExec(0, nullptr, false, true, false, eKVFCoreApp, false, false, false, nullptr, false, true);
    EXPECT_NE(ClientSocket::PrimaryInstance(), nullptr);
    EXPECT_FALSE(ClientCommsInit(0, QString()));
    // Shutting down must undo the whole start-up: the primary socket is gone and requests no
    // longer count as connected.
    terminate_with_exceptions();
    EXPECT_EQ(ClientSocket::PrimaryInstance(), nullptr);
    EXPECT_FALSE(KVFRequest::theConnected);
    // The hooks are global too, so empty ones replace the factory set above.
    KVFSetHooks(KVFHooks());
}
