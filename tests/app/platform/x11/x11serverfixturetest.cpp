// The tests' fixtures. The window manager: once start() returns, a window
// mapped at once is managed; each round runs on a fresh X server, where
// openbox drops the map requests that reach it while it still starts up.
// And every program that a test starts ends with the test's process,
// however that ends; a capture of the log ends while other threads log.

#include "accessiblefixtureprocess.h"
#include "gtkfixtureprocess.h"
#include "jackdummyserver.h"
#include "processlookup.h"
#include "tiedprocess.h"
#include "xserver.h"
#include "eventloopwait.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Whether the window has WM_STATE, which a window manager gives the windows
// it manages.
bool managed(Display *display, Window window)
{
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "WM_STATE", False), 0, 0, False, AnyPropertyType,
                       &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    return type != None;
}

} // namespace

TEST(X11ServerFixture, AWindowMappedAsSoonAsTheWindowManagerStartedIsManaged)
{
    const QByteArray display = qgetenv("DISPLAY");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        XvfbServer server;
        QString error;
        ASSERT_TRUE(server.start(&error)) << qPrintable(error);
        WindowManager windowManager;
        const bool started = windowManager.start(&error);
        Display *connection = XOpenDisplay(nullptr);
        qputenv("DISPLAY", display);
        ASSERT_TRUE(started) << qPrintable(error);
        ASSERT_NE(connection, nullptr);

        XSetWindowAttributes attributes = {};
        const Window window = XCreateWindow(connection, DefaultRootWindow(connection), 0, 0, 200, 100, 0,
                                            CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
        XMapWindow(connection, window);
        XSync(connection, False);
        // Only a hang takes this long: a window manager that runs takes the
        // window in at once.
        QDeadlineTimer deadline(hangTimeoutMs);
        while (!managed(connection, window) && !deadline.hasExpired())
            QThread::msleep(10);
        EXPECT_TRUE(managed(connection, window));
        XCloseDisplay(connection);
    }
}

namespace {

// Set for the test process that the test below starts and kills.
constexpr char killedTestVariable[] = "QUINTARO_KILLED_TEST";

} // namespace

// The test that is killed: it starts the fixtures of the tests (its X server
// is started before it), has the Qt fixture show a dialog again and again,
// says "ready" and waits.
TEST(TestFixtures, StartedByATestThatIsKilled)
{
    if (!qEnvironmentVariableIsSet(killedTestVariable))
        GTEST_SKIP() << "runs only as the test that TestFixtures.EndWithTheTestThatStartedThem kills";
    WindowManager windowManager;
    DBusSession bus;
    WestonSession weston;
    JackDummyServer jack;
    AccessibleFixtureProcess qt;
    GtkFixtureProcess gtk;
    QString error;
    ASSERT_TRUE(windowManager.start(&error) && bus.start(&error) && weston.start(&error) && jack.start(&error)
                && qt.start(QStringLiteral(ACCESSIBLE_FIXTURE_PATH), {}, &error)
                && gtk.start(QStringLiteral("gtk3window.py"), {}, QStringLiteral("5"), &error))
        << qPrintable(error);
    const int sent = qt.send(QStringLiteral("ask"));
    ASSERT_TRUE(qt.waitForLine(QStringLiteral("asking 1"), hangTimeoutMs, sent));
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// A test killed outright (at its time-out, by a crash) leaves none of the
// programs that it started running: not the servers, the window managers,
// the buses, nor a fixture busy in a loop of its own.
TEST(TestFixtures, EndWithTheTestThatStartedThem)
{
    TiedProcess test;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(killedTestVariable), QStringLiteral("1"));
    // It runs whole, not a share of it.
    for (const char *name : {"GTEST_FILTER", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"})
        environment.remove(QLatin1String(name));
    test.setProcessEnvironment(environment);
    test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    test.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=TestFixtures.StartedByATestThatIsKilled")});
    QByteArray said;
    // Only a hang takes this long, or JACK kept by other tests' servers.
    const bool ready = waitUntil(
        [&] {
            said += test.readAllStandardOutput();
            return said.contains("\nready\n") || test.state() == QProcess::NotRunning;
        },
        6 * hangTimeoutMs);
    QList<ProcessCommandLine> started = commandLinesOfProcessTree(int(test.processId()));
    ::kill(pid_t(test.processId()), SIGKILL);
    test.waitForFinished(hangTimeoutMs);
    ASSERT_TRUE(ready && said.contains("\nready\n")) << said.right(4000).constData();
    if (!started.isEmpty())
        started.removeFirst();
    QStringList programs;
    for (const ProcessCommandLine &process : qAsConst(started))
        programs << process.arguments.value(0).section(QLatin1Char('/'), -1);
    for (const char *program : {"Xvfb", "openbox", "dbus-daemon", "weston", "jackd", "accessible_fixture", "python3"})
        EXPECT_TRUE(programs.contains(QLatin1String(program)))
            << program << " was not started: " << qPrintable(programs.join(QLatin1Char(' ')));

    // A process that has ended, reaped or not, has no command line.
    const auto running = [&started] {
        QList<ProcessCommandLine> left;
        for (const ProcessCommandLine &process : qAsConst(started)) {
            const QList<ProcessCommandLine> now = commandLinesOfProcessTree(process.pid);
            if (!now.isEmpty() && now.first().arguments == process.arguments)
                left << process;
        }
        return left;
    };
    waitUntil([&] { return running().isEmpty(); });
    QStringList left;
    for (const ProcessCommandLine &process : running()) {
        left << process.arguments.join(QLatin1Char(' '));
        ::kill(process.pid, SIGKILL);
    }
    EXPECT_TRUE(left.isEmpty()) << "left running:\n" << qPrintable(left.join(QLatin1Char('\n')));
}

// A test's capture of the log ends while threads of the program still log (a
// macro's thread after its run): what they log then is recorded or dropped,
// and nothing is written into the capture once it is gone.
TEST(TestFixtures, ALogCaptureEndsWhileOtherThreadsLog)
{
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int i = 0; i < 4; ++i) {
        loggers.emplace_back([&stop] {
            while (!stop)
                qDebug() << "[Macro execution] a line long enough to be allocated on its own";
        });
    }
    for (int i = 0; i < 200000; ++i) {
        LogCapture capture;
        EXPECT_GE(capture.messages().size(), 0);
    }
    stop = true;
    for (std::thread &logger : loggers)
        logger.join();
    qInstallMessageHandler(previous);
}
