/*
 * Tests program start-up and shutdown, the worker thread class and the stored proxy settings. For
 * start-up, the hooks and services are replaced by fakes that append their names to one shared
 * list, so a test can compare the exact order of calls. The fixture installs the fakes before the
 * program starts and restores the defaults after shutdown. Without a main function, a started
 * program keeps its main object and server until terminate_with_exceptions() is called.
 */
#include "kvfhooks.h"
#include "kvfinit.h"
#include "kvfmessagetype.h"
#include "kvftestenv.h"
#include "kvfthread.h"
#include "eventloopwait.h"

#include <QApplication>
#include <QMainWindow>
#include <QNetworkProxy>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// What the start-up called, in order.
QStringList calls;
// The fake KVFAppCreatedCallback returns this; false makes the start-up stop there.
bool appCreatedAnswer = true;
int freePort = 0;

QString nameOf(QObject *o)
{
    return o ? o->objectName() : QStringLiteral("null");
}

// Lets the system choose a port and closes the probe on return, so that the program under test can
// listen on that number.
int findFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Points hooks and start-up services at recorders that write to the shared list. Both structures
// start from fresh values, so nothing set by an earlier test remains in them.
void installFakes()
{
    KVFHooks hooks;
    hooks.CreateMainObject = [](bool secondary) -> QObject * {
        calls << QStringLiteral("CreateMainObject(%1)").arg(secondary);
        auto *o = new QObject;
        o->setObjectName(secondary ? "second" : "main");
        return o;
    };
    hooks.KVFAppCreatedCallback = [] {
        calls << "KVFAppCreatedCallback";
        return appCreatedAnswer;
    };
    hooks.KVFListeningCallback = [] { calls << "KVFListeningCallback"; };
    KVFSetHooks(hooks);

    KVFStartupServices &s = KVFGetStartupServices();
    s = KVFStartupServices();
    s.registerBuiltinHandlers = [] { calls << "registerBuiltinHandlers"; };
    s.defaultPort = [] { return freePort; };
    s.createServerSocket = []() -> QTcpServer * {
        calls << "createServerSocket";
        return new QTcpServer;
    };
    s.mainObjectInit = [](QObject *o) {
        calls << "mainObjectInit(" + nameOf(o) + ")";
        // The fake takes over setting this flag, which SetUp() clears before a test.
        kvfMainObjectInitCalled = true;
    };
    s.requestStart = [](QObject *o) { calls << "requestStart(" + nameOf(o) + ")"; };
    s.requestStarted = [](QObject *o) { calls << "requestStarted(" + nameOf(o) + ")"; };
    s.requestStop = [](QObject *o) { calls << "requestStop(" + nameOf(o) + ")"; };
    s.clientCommsInit = [](unsigned int n, const QString &server) {
        calls << QStringLiteral("clientCommsInit(%1,'%2')").arg(n).arg(server);
        return true;
    };
    s.clientCommsTerminate = [] { calls << "clientCommsTerminate"; };
    s.createBackupAgent = [] { calls << "createBackupAgent"; };
}

// Kept at namespace scope so that the argument vector handed to KVFExec() stays valid after exec()
// has returned, while the program is still running.
char *arg0 = const_cast<char *>("prog");

} // namespace

class KVFStartup : public KVFTestEnv
{
protected:
    // Resets the shared recorder state before the fakes go in, and installs the fakes before
    // startProgram(), so that nothing from the previous test shows up in the list.
    void SetUp() override
    {
        KVFTestEnv::SetUp();
        calls.clear();
        appCreatedAnswer = true;
        freePort = findFreePort();
        kvfMainObjectInitCalled = false;
        installFakes();
        startProgram();
    }

    void TearDown() override
    {
        // Shuts down only what a test has left running. This must come before the services are
        // reset, because shutdown calls requestStop and clientCommsTerminate, which should still
        // reach the fakes.
        if (theKVFMainObject || kvfServerSocket)
            terminate_with_exceptions();
        KVFGetStartupServices() = KVFStartupServices();
        KVFSetHooks(KVFHooks());
        KVFTestEnv::TearDown();
    }

    // Wraps KVFExec() so that tests name only the options they vary. The false after the type
    // keeps service mode off. Without a main function the call returns while the program stays up,
    // and the test or TearDown() ends it.
    int exec(bool clientComms, bool serverSocket, KVFAppType type, int (*mainFunction)() = nullptr,
             bool backup = false)
    {
        return KVFExec(1, &arg0, false, clientComms, serverSocket, type, false, backup, false,
                       mainFunction, false, true);
    }
};

TEST_F(KVFStartup, InitRecordsThreadBuildAndBuiltinTypes)
{
    // Emptied first, so the names checked below must have been added by KVFInit().
    KVFMessageType::theKvfMessageTypes.clear();
    KVFInit("718", "06_00");
    EXPECT_EQ(kvfMainThread, QThread::currentThreadId());
    EXPECT_EQ(KVFGetBuild(), "718");
    EXPECT_EQ(KVFGetRelease(), "06_00");
    EXPECT_EQ(KVFMessageType(5).name, "eMsgUserExample");
    EXPECT_EQ(KVFMessageType(24).name, "eMsgEmittableResult");
    // Type 7 has no built-in name and gets the fallback text.
    EXPECT_EQ(KVFMessageType(7).name, "Message not known to this node");
    EXPECT_EQ(calls, QStringList{"registerBuiltinHandlers"});
}

TEST_F(KVFStartup, CoreProgramWithClientCommsStartsInOrderAndKeepsRunning)
{
    QCoreApplication *const app = QCoreApplication::instance();
    EXPECT_EQ(exec(true, false, eKVFCoreApp), 0);
    // The QCoreApplication that already exists is used again; the start-up must not create a
    // second one.
    EXPECT_EQ(QCoreApplication::instance(), app);
    // The 0 in "CreateMainObject(0)" is the flag false, the primary object. Requests start before
    // client communication does, and requestStarted follows once that has been set up.
    const QStringList expected{"CreateMainObject(0)", "mainObjectInit(main)", "KVFAppCreatedCallback",
                               "requestStart(main)", "clientCommsInit(0,'')", "requestStarted(main)"};
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(gIsServer);
    ASSERT_NE(theKVFMainObject, nullptr);

    // The QPointer shows that the object itself was deleted, not merely that the global pointer
    // was cleared.
    QPointer<QObject> main = theKVFMainObject;
    calls.clear();
    terminate_with_exceptions();
    EXPECT_EQ(calls, QStringList({"requestStop(main)", "clientCommsTerminate"}));
    EXPECT_TRUE(main.isNull());
    EXPECT_EQ(theKVFMainObject, nullptr);
}

TEST_F(KVFStartup, RefusedStartStopsBeforeRequestsAndSkipsMainFunction)
{
    appCreatedAnswer = false;
    // Static, because a lambda passed as a plain function pointer cannot capture a local variable.
    // It is set again on the next line, since a static initialiser runs only once even if the test
    // is repeated.
    static bool mainCalled;
    mainCalled = false;
    EXPECT_EQ(exec(true, false, eKVFCoreApp, [] {
                  mainCalled = true;
                  return 7;
              }),
              0);
    EXPECT_FALSE(mainCalled);
    EXPECT_EQ(calls.last(), "KVFAppCreatedCallback");
    EXPECT_FALSE(calls.contains("requestStart(main)"));
}

TEST_F(KVFStartup, MainFunctionRunsThenShutdown)
{
    // With a main function, exec() returns its result, here 7, and has already shut the program
    // down. clientCommsTerminate is called although client communication was not asked for.
    EXPECT_EQ(exec(false, false, eKVFWindowlessApp, [] {
                  calls << "main";
                  return 7;
              }, true),
              7);
    const QStringList expected{"CreateMainObject(0)", "mainObjectInit(main)", "KVFAppCreatedCallback",
                               "requestStart(main)", "createBackupAgent", "main", "requestStop(main)",
                               "clientCommsTerminate"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(theKVFMainObject, nullptr);
}

TEST_F(KVFStartup, ServerListensOnLoopbackAtTheDefaultPortUnlessConfigured)
{
    exec(false, true, eKVFCoreApp);
    EXPECT_TRUE(gIsServer);
    ASSERT_NE(kvfServerSocket, nullptr);
    EXPECT_TRUE(kvfServerSocket->isListening());
    EXPECT_EQ(kvfServerSocket->serverPort(), freePort);
    EXPECT_EQ(kvfServerSocket->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    // The socket is created and the callback made before anything else is recorded, so listening
    // comes ahead of creating the main object.
    EXPECT_EQ(calls.mid(0, 2), QStringList({"createServerSocket", "KVFListeningCallback"}));
    // The first server has to be gone before the second start, which then creates its own socket
    // for the configured port.
    terminate_with_exceptions();
    EXPECT_EQ(kvfServerSocket, nullptr);

    const int configured = findFreePort();
    KVFSettings::SetSetting("kvf", "listeningport", QString::number(configured));
    // With this setting the server listens on all addresses instead of loopback only.
    KVFSettings::SetSetting("kvf", "toip.client", "1");
    exec(false, true, eKVFCoreApp);
    EXPECT_EQ(kvfServerSocket->serverPort(), configured);
    EXPECT_EQ(kvfServerSocket->serverAddress(), QHostAddress(QHostAddress::Any));
}

TEST_F(KVFStartup, ListeningFailureIsLoggedAndTheCallbackFollowsAllTheSame)
{
    // Holds the port for the whole test, so the program's own attempt to listen on it must fail.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    freePort = occupant.serverPort();
    KVFSettings::SetSetting("kvf", "logerrors", "y");
    // The logging option is written after startProgram(), so the log is reset to pick it up.
    KVFLog::Reset();
    exec(false, true, eKVFCoreApp);
    // After the failure the socket object still exists; it is just not listening.
    EXPECT_FALSE(kvfServerSocket->isListening());
    EXPECT_TRUE(calls.contains("KVFListeningCallback"));
    QFile log(KVFLog::GetLogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Error: unable to listen on port " + QByteArray::number(freePort)));
}

TEST_F(KVFStartup, GraphicalProgramPlacesBothWindowsAndStartsBothSessions)
{
    // Starts from the installed fakes and replaces only the hooks that a program with windows
    // needs in another form.
    KVFHooks hooks = KVFGetHooks();
    hooks.CreateMainObject = [](bool secondary) -> QObject * {
        calls << QStringLiteral("CreateMainObject(%1)").arg(secondary);
        auto *window = new QMainWindow;
        window->setObjectName(secondary ? "second" : "main");
        window->resize(300, 200);
        // This version of the hook sets the flag itself, as it builds a complete window.
        kvfMainObjectInitCalled = true;
        return window;
    };
    hooks.OurCompany = [] { return QStringLiteral("testco"); };
    hooks.OurProduct = [] { return QStringLiteral("testprod"); };
    KVFSetHooks(hooks);
    {
        // Only the second window gets a stored place, so the first shows the default: position
        // (50, 50) and the size of 300 by 200 it was created with. The inner block ends the
        // settings object before the program starts.
        KVFSettings store;
        store.setValue("recent/mainwindow2/x", 10);
        store.setValue("recent/mainwindow2/y", 20);
        store.setValue("recent/mainwindow2/width", 400);
        store.setValue("recent/mainwindow2/height", 250);
    }
    KVFSetProgramCaption("Cap");
    KVFEnableSecondaryTestWindow();
    exec(false, false, eKVFGuiApp);

    auto *first = qobject_cast<QMainWindow *>(theKVFMainObject);
    auto *second = qobject_cast<QMainWindow *>(theKVFMainObject2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pos(), QPoint(50, 50));
    EXPECT_EQ(first->size(), QSize(300, 200));
    EXPECT_EQ(second->geometry(), QRect(10, 20, 400, 250));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Cap - velmora-production");
    EXPECT_TRUE(first->property("firstlogin").toBool());
    EXPECT_TRUE(second->property("firstlogin").toBool());
    EXPECT_TRUE(calls.contains("requestStart(main)"));
    EXPECT_TRUE(calls.contains("requestStart(second)"));
    EXPECT_EQ(_KVFGetMainWindow1(), first);
    // Removes the settings kept under the test's own company and product names, so that they do
    // not affect a later run.
    QSettings(QStringLiteral("testco"), QStringLiteral("testprod")).clear();
}

namespace {

// Records which ready handlers ran and in which thread. The fields written by the worker and read
// by the test are atomic.
class ReadyThread : public KVFThread
{
public:
    ReadyThread(bool keepTerminate, bool deleteOnQuit)
        : KVFThread(nullptr, deleteOnQuit)
        , keep(keepTerminate)
    {
    }
    ~ReadyThread() override { destroyed = true; }

    bool keep;
    QAtomicInt asyncCalls = 0;
    std::atomic<QThread *> readyIn{nullptr};
    // Static, because the test has to read it after the object has deleted itself.
    static bool destroyed;

protected:
    void DoReady() override
    {
        readyIn = QThread::currentThread();
        // Calling the base version keeps the thread running; leaving it out lets the thread end by
        // itself, as the two tests below show.
        if (!keep)
            KVFThread::DoReady();
    }
    void DoAsynchronousReady() override { asyncCalls.ref(); }
};

bool ReadyThread::destroyed = false;

} // namespace

TEST(KVFThreadTest, ThreadWithoutReadyWorkKeepsRunning)
{
    ReadyThread thread(false, false);
    QSignalSpy ready(&thread, &KVFThread::sigReady);
    thread.StartAndWait();
    EXPECT_TRUE(thread.IsStarted());
    // While it runs, the thread object belongs to its own thread, so its slots are run there.
    // After the end it must be back in the main thread, as the last check confirms.
    EXPECT_EQ(thread.thread(), &thread);
    // The asynchronous part runs some time after StartAndWait() has returned, so the test polls
    // for it with a time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.asyncCalls.loadRelaxed() == 1; }, hangTimeoutMs));
    EXPECT_EQ(thread.readyIn.load(), &thread);
    EXPECT_TRUE(thread.isRunning());
    emit thread.sigTerminate();
    EXPECT_TRUE(thread.wait(hangTimeoutMs));
    EXPECT_EQ(thread.asyncCalls.loadRelaxed(), 1);
    EXPECT_EQ(thread.thread(), QCoreApplication::instance()->thread());
}

TEST(KVFThreadTest, ThreadThatKeepsTerminateEndsAndDeletesItself)
{
    ReadyThread::destroyed = false;
    // Not deleted here: the second argument makes the object delete itself when the thread ends.
    auto *thread = new ReadyThread(true, true);
    thread->StartAndWait();
    ASSERT_TRUE(QTest::qWaitFor([] { return ReadyThread::destroyed; }, hangTimeoutMs));
}

TEST(KVFStartupProxy, StoredHostSetsSocksProxyAndEmptyHostLeavesIt)
{
    // The application proxy applies to the whole process, so it is saved here and put back at the
    // end.
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QSettings store(QStringLiteral("velmora"), QStringLiteral("kvf"));
    store.setValue("proxy/host", "");
    // Writes the value out, so that another settings object can read it.
    store.sync();
    KVFSetApplicationProxy();
    EXPECT_EQ(QNetworkProxy::applicationProxy(), before);

    store.setValue("proxy/host", "proxy.example");
    // Stored as text, and expected back as the number 1080. No password is stored, which must give
    // an empty one.
    store.setValue("proxy/port", "1080");
    store.setValue("proxy/user", "u");
    store.sync();
    KVFSetApplicationProxy();
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    EXPECT_EQ(proxy.type(), QNetworkProxy::Socks5Proxy);
    EXPECT_EQ(proxy.hostName(), "proxy.example");
    EXPECT_EQ(proxy.port(), 1080);
    EXPECT_EQ(proxy.user(), "u");
    EXPECT_EQ(proxy.password(), "");
    QNetworkProxy::setApplicationProxy(before);
    store.clear();
}

TEST(KVFStartupDeath, ServiceModeWithoutDescriptionStops)
{
    // Drops a description set earlier in the process; otherwise the start would have one and would
    // not stop.
    KVFResetProgramIdentity();
    // The call runs in a child process, which must end with "service description" in its error
    // output.
    EXPECT_DEATH(KVFExec(1, &arg0, false, false, false, eKVFCoreApp, true, false, false, nullptr,
                         false, true),
                 "service description");
}
