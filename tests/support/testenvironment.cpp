// Common body of the test executables: a QApplication on the offscreen
// platform, settings and standard paths kept inside a private, temporary
// home so that no test touches the user's files or session, nor reads the
// machine's own settings.
#include "testenvironment.h"

#include "qthandoffs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every thread's stack, from gdb attached to the process, on standard
// error. Only async-signal-safe calls: a crash's handler calls it.
void printStacks()
{
    char pid[24];
    int at = sizeof pid - 1;
    pid[at] = '\0';
    for (pid_t rest = ::getpid(); rest > 0 || at == int(sizeof pid) - 1; rest /= 10)
        pid[--at] = char('0' + rest % 10);
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    const pid_t debugger = ::fork();
    if (debugger == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::alarm(120);   // a debugger that hangs ends all the same
        const char *arguments[] = {"gdb", "-nx", "-batch", "-p", pid + at, "-ex", "thread apply all bt 40", nullptr};
        ::execvp("gdb", const_cast<char **>(arguments));
        ::_exit(127);
    }
    if (debugger > 0)
        ::waitpid(debugger, nullptr, 0);
}

// A test that crashes says where: every thread's stack, then the signal's
// default action.
void reportCrash(int signal)
{
    static const char said[] = "\nThe test crashed; the stacks of its threads:\n";
    (void)!::write(STDERR_FILENO, said, sizeof said - 1);
    printStacks();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

bool isDeathTestChild(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    }
    return false;
}

void reportCrashes()
{
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action = {};
        action.sa_handler = reportCrash;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(signal, &action, nullptr);
    }
}

// The test that runs now, for the watch below.
class RunningTest : public ::testing::EmptyTestEventListener
{
public:
    static QByteArray name()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        return current();
    }

private:
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        const std::lock_guard<std::mutex> lock(mutex());
        current() = QByteArray(test.test_suite_name()) + '.' + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const std::lock_guard<std::mutex> lock(mutex());
        current().clear();
    }
    static std::mutex &mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static QByteArray &current()
    {
        static QByteArray running;
        return running;
    }
};

// CTest ends a test program that runs past its time-out without a word of
// where it waited. Shortly before that (QUINTARO_TEST_TIMEOUT, in seconds,
// names CTest's), the test that has not returned says so, with every
// thread's stack, and the program ends.
void watchForHangs()
{
    const int timeoutS = qEnvironmentVariableIntValue("QUINTARO_TEST_TIMEOUT");
    // The time that gdb takes on a busy machine.
    constexpr int marginS = 90;
    if (timeoutS <= 2 * marginS)
        return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
    std::thread([timeoutS] {
        std::this_thread::sleep_for(std::chrono::seconds(timeoutS - marginS));
        const QByteArray test = RunningTest::name();
        const QByteArray said = "\nThe test " + (test.isEmpty() ? QByteArray("program") : test)
            + " has not ended " + QByteArray::number(timeoutS - marginS)
            + " s after the test program started; the stacks of its threads:\n";
        std::fflush(stdout);
        (void)!::write(STDERR_FILENO, said.constData(), size_t(said.size()));
        printStacks();
        std::_Exit(1);
    }).detach();
}

} // namespace


int quintaroTestMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Run by hand as well as by CTest, which names the folder too.
    if (qEnvironmentVariableIsEmpty("QUINTARO_TEST_DATA"))
        qputenv("QUINTARO_TEST_DATA", QUINTARO_SOURCE_TEST_DATA);

    // Not in a child that GoogleTest runs to see it die.
    const bool deathTestChild = isDeathTestChild(argc, argv);
    if (!deathTestChild)
        reportCrashes();
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    // Nor an administrator's settings for every user (/etc/xdg): the
    // system-wide folder is an empty one of the tests' own.
    qputenv("XDG_CONFIG_DIRS", (home.path() + "/system-config").toLocal8Bit());
    for (const char *folder : {"/.config", "/.local/share", "/.cache", "/system-config"})
        QDir().mkpath(home.path() + QLatin1String(folder));
    // Made 0700.
    QTemporaryDir runtime{QLatin1String(socketFolderTemplate)};
    if (!runtime.isValid())
        return 2;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    // Nor the user's D-Bus session: tests that need one start their own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("AT_SPI_BUS_ADDRESS");

    QStandardPaths::setTestModeEnabled(true);
    stateQtHandOffs();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!deathTestChild)
        watchForHangs();
    return RUN_ALL_TESTS();
}
