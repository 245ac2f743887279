/*
 * Tests a background service from two sides. The first group runs the test service program as a
 * separate process, drives it through its command-line verbs and a controller, and checks exit
 * codes, printed text and the records it sends to a datagram socket that stands in for the system
 * log. The second group builds the command server inside the test process and talks to it over
 * Unix sockets, so client and server share one thread and the server answers only while events are
 * processed. Each fixture puts its sockets in a temporary folder, and the environment set by the
 * first fixture must be in place before a service process starts, because the process inherits it.
 */
#include "qtprinters.h"
#include "qtservice.h"
#include "qtunixsocket.h"
#include "standindaemon.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Must equal the name that the test service's main() passes to its constructor, since controllers
// and the socket path are derived from it.
const QString ServiceName = QStringLiteral("KVF Test Service");

// Receives the system-log records of the processes that this test starts.
class SyslogSink
{
public:
    explicit SyslogSink(const QString &path)
        : thePath(path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated even when
        // strncpy fills the rest.
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        theFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ::bind(theFd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    ~SyslogSink() { ::close(theFd); }

    // The records received until `count` have arrived or the guard ran out.
    QStringList Take(int count, int guardMs = 20000)
    {
        QStringList records;
        // The guard starts anew for each record, so the whole wait can last up to count times
        // guardMs. A shorter list tells the caller that the wait ended early.
        while (records.size() < count) {
            pollfd p{theFd, POLLIN, 0};
            if (::poll(&p, 1, guardMs) <= 0)
                break;
            char buffer[2048];
            // A datagram socket hands over one whole message per call, so each pass yields exactly
            // one record; bytes beyond the buffer would be cut off.
            const ssize_t n = ::recv(theFd, buffer, sizeof buffer, 0);
            if (n > 0)
                records << QString::fromLocal8Bit(buffer, int(n));
        }
        return records;
    }

private:
    QString thePath;
    // Open for the sink's whole life, so records that arrive between two calls of Take() wait in
    // the socket.
    int theFd = -1;
};

// "<PRI>stamp identity[pid]: message" without the time stamp.
QString withoutStamp(const QString &record)
{
    // The stamp and its trailing space take 16 characters, as in "Jan  1 00:00:00 ". With "<30>"
    // the bracket is at index 3, so the first four characters are kept and the text resumes at
    // index 20.
    const int close = record.indexOf(QLatin1Char('>'));
    return record.left(close + 1) + record.mid(close + 17);
}

struct ServiceRun
{
    // Keeps this value when the process did not finish in time, so that no expected exit code
    // matches it.
    int exitCode = -99;
    QString out;
    QString err;
};

// Gives each test its own data root and log socket through the environment. The service's own
// socket lies outside that root, under a path fixed by the service name, so one test's leftover
// service could disturb the next; both SetUp() and TearDown() guard against that.
class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(theRoot.isValid());
        qputenv("KVF_ALLUSERS_DATAROOT", theRoot.filePath("allusers").toLocal8Bit());
        qputenv("KVF_SYSLOG_SOCKET", theRoot.filePath("log").toLocal8Bit());
        // Values left by an earlier test or by the calling shell would change how the started
        // service behaves.
        qunsetenv("QTSERVICE_RUN");
        qunsetenv("KVFTEST_FLAGS");
        qunsetenv("KVFTEST_QUIT");
        QDir().mkpath(theRoot.filePath("allusers"));
        // Bound before any service starts, so that even the first record finds a receiver.
        theSink = std::make_unique<SyslogSink>(theRoot.filePath("log"));
        // A service ended by a signal leaves its socket behind.
        QFile::remove(QtServiceSocketPath(ServiceName));
    }

    void TearDown() override
    {
        QtServiceController controller(ServiceName);
        // A test that failed halfway may leave its service running. It is stopped while the
        // environment still points at this test's folder.
        if (controller.isRunning()) {
            controller.stop();
            waitStopped();
        }
        qunsetenv("KVF_ALLUSERS_DATAROOT");
        qunsetenv("KVF_SYSLOG_SOCKET");
        qunsetenv("QTSERVICE_RUN");
    }

    // Runs the program with the given arguments until it exits and captures both output streams.
    // With "-s" it is the starting process that ends here, while the service lives on detached;
    // hence waitRunning().
    static ServiceRun service(const QStringList &anArgs)
    {
        QProcess process;
        process.start(QStringLiteral(KVF_TEST_SERVICE), anArgs);
        ServiceRun run;
        if (!process.waitForFinished(30000)) {
            // The second wait reaps the killed process before the QProcess object is destroyed.
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    static bool waitRunning()
    {
        // Each attempt builds a new controller, so no state carries over from an earlier look.
        return StandInDaemon::WaitFor([] { return QtServiceController(ServiceName).isRunning(); }, 20000);
    }

    static bool waitStopped()
    {
        return StandInDaemon::WaitFor([] { return !QtServiceController(ServiceName).isRunning(); }, 20000);
    }

    // Short: it holds the system log's socket.
    QTemporaryDir theRoot{QLatin1String(socketFolderTemplate)};
    // Declared after theRoot and so destroyed before it: the socket is closed before its folder is
    // removed.
    std::unique_ptr<SyslogSink> theSink;
};

} // namespace

TEST_F(ServiceTest, InstalledServiceStartsDetachedTakesCommandsAndStops)
{
    const QString program = QStringLiteral(KVF_TEST_SERVICE);
    // The level argument comes before the verb and must not keep the verb from being recognized.
    ServiceRun installed = service({"level=3", "-i"});
    EXPECT_EQ(installed.exitCode, 0);
    EXPECT_EQ(installed.out, QStringLiteral("The service KVF Test Service has been installed under: %1\n").arg(program));
    QtServiceController controller(ServiceName);
    EXPECT_TRUE(controller.isInstalled());
    EXPECT_EQ(controller.serviceFilePath(), program);
    EXPECT_EQ(controller.serviceDescription(), "A service of the tests");
    EXPECT_EQ(controller.startupType(), 0);
    EXPECT_FALSE(controller.isRunning());

    // Installing twice is no failure to the caller: the exit code stays 0 and only the error
    // stream tells the difference.
    ServiceRun again = service({"-i"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err, "The service KVF Test Service is already installed\n");

    EXPECT_EQ(service({"-s"}).exitCode, 0);
    ASSERT_TRUE(waitRunning());
    // The service logs a single message, "started\nsecond line", and each of its lines has to
    // arrive as a record of its own.
    QStringList records = theSink->Take(2);
    ASSERT_EQ(records.size(), 2);
    // Takes what follows the first '[' and cuts it at the next ']': "kvftestservice[4711]:
    // started" gives "4711".
    const QString pid = records[0].section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
    // The priority is facility times 8 plus severity: 3 * 8 + 6 = 30 is a daemon's informational
    // record. The errors below carry 27 and the warning 28.
    EXPECT_EQ(withoutStamp(records[0]), QStringLiteral("<30>kvftestservice[%1]: started").arg(pid));
    EXPECT_EQ(withoutStamp(records[1]), QStringLiteral("<30>kvftestservice[%1]: second line").arg(pid));

    // The socket lives in a folder that only this user may enter.
    struct stat folder;
    ASSERT_EQ(::stat(QFile::encodeName(QtServiceSocketFolder()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    ServiceRun second = service({"-s"});
    // A process passes on only the low eight bits of its exit code, so -4 is seen as 252.
    EXPECT_EQ(second.exitCode, -4 & 0xff);
    EXPECT_EQ(second.err, "The service KVF Test Service could not start\n");
    EXPECT_FALSE(controller.start());

    EXPECT_EQ(service({"-c", "7"}).exitCode, 0);
    EXPECT_TRUE(controller.sendCommand(-2));
    // Without a number the verb sends code 0, which is the third record below.
    EXPECT_EQ(service({"-c"}).exitCode, 0);
    EXPECT_FALSE(controller.pause());  // not suspendable
    // The commands came by different routes, from two processes and this controller, but each was
    // finished before the next was sent, so the order of the records is fixed.
    records = theSink->Take(3);
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(withoutStamp(records[0]).startsWith("<27>kvftestservice[")) << qPrintable(records[0]);
    EXPECT_TRUE(records[0].endsWith("]: command 7"));
    EXPECT_TRUE(records[1].endsWith("]: command -2"));
    EXPECT_TRUE(records[2].endsWith("]: command 0"));

    ServiceRun version = service({"-v"});
    EXPECT_EQ(version.out, QStringLiteral("The service\n\tKVF Test Service\n\t%1\n\nis installed and running\n\n").arg(program));

    EXPECT_EQ(service({"-t"}).exitCode, 0);
    records = theSink->Take(1);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(withoutStamp(records[0]).startsWith("<28>")) << qPrintable(records[0]);
    EXPECT_TRUE(records[0].endsWith("]: stopping"));
    ASSERT_TRUE(waitStopped());
    // An orderly stop removes the socket file; only a service ended by a signal leaves it for
    // SetUp() to clear.
    EXPECT_FALSE(QFile::exists(QtServiceSocketPath(ServiceName)));

    // Started again through the controller, stopped through it.
    EXPECT_TRUE(controller.start());
    ASSERT_TRUE(waitRunning());
    EXPECT_TRUE(controller.stop());
    ASSERT_TRUE(waitStopped());

    ServiceRun removed = service({"-u"});
    EXPECT_EQ(removed.out, "The service KVF Test Service has been uninstalled.\n");
    EXPECT_FALSE(controller.isInstalled());
    // Only the program's path is given, not the service name, yet the controller for ServiceName
    // must find the entry afterwards.
    EXPECT_TRUE(QtServiceController::install(program, "someone", "secret"));
    EXPECT_TRUE(controller.isInstalled());
    EXPECT_TRUE(controller.uninstall());
    ServiceRun absent = service({"-u"});
    EXPECT_EQ(absent.exitCode, 0);
    EXPECT_EQ(absent.err, "The service KVF Test Service is not installed\n");
    // The controller starts a service from its installed entry, so without one there is nothing to
    // start.
    EXPECT_FALSE(controller.start());
}

TEST_F(ServiceTest, SuspendableServicePausesAndAnUnstoppableOneKeepsRunning)
{
    // The service reads this as its flags. With 3 it accepts pause and resume but refuses to stop,
    // so TearDown() could not end it and the test has to.
    qputenv("KVFTEST_FLAGS", "3");
    // The program's own "-s" works without an installation, unlike start() on a controller.
    ASSERT_EQ(service({"-s"}).exitCode, 0);
    ASSERT_TRUE(waitRunning());
    QtServiceController controller(ServiceName);
    EXPECT_TRUE(controller.pause());
    EXPECT_TRUE(controller.resume());
    EXPECT_FALSE(controller.stop());
    EXPECT_TRUE(controller.isRunning());
    // The first two records come from the start, so the pause and the resume are at indexes 2 and
    // 3.
    QStringList records = theSink->Take(4);
    ASSERT_EQ(records.size(), 4);
    EXPECT_TRUE(records[2].endsWith("]: paused"));
    EXPECT_TRUE(records[3].endsWith("]: resumed"));

    // Only a signal ends it now; its pid is in every record.
    const int pid = records[0].section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0).toInt();
    // toInt() gives 0 for text that is no number, and kill() with 0 would signal this test's whole
    // process group.
    ASSERT_GT(pid, 1);
    ::kill(pid, SIGTERM);
    // Signal 0 delivers nothing and only asks whether the process exists. A process that has ended
    // but is not yet reaped still counts as existing, so the wait lasts until it is reaped.
    EXPECT_TRUE(StandInDaemon::WaitFor([pid] { return ::kill(pid, 0) != 0; }, 20000));
}

TEST_F(ServiceTest, ForegroundRunHasNoChannelAndWritesNoLog)
{
    // Makes the service quit from its event loop right after the start; otherwise the foreground
    // run would last until service() kills it.
    qputenv("KVFTEST_QUIT", "1");
    ServiceRun run = service({"-e"});
    EXPECT_EQ(run.exitCode, 0);
    // The process has already ended, so a short guard is enough to show that no record was sent.
    EXPECT_TRUE(theSink->Take(1, 200).isEmpty());
    EXPECT_FALSE(QFile::exists(QtServiceSocketPath(ServiceName)));
}

TEST_F(ServiceTest, HelpForUnknownVerbsAndTheLevelArgumentAlone)
{
    // A level without a verb must print the help rather than start the service, just as "-h" and
    // an unknown verb do.
    for (const QStringList &args : {QStringList{"level=3"}, QStringList{"-h"}, QStringList{"-x"}}) {
        SCOPED_TRACE(qPrintable(args.join(' ')));
        ServiceRun run = service(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("\n%1 -[i|u|e|s|v|h]\n").arg(KVF_TEST_SERVICE))) << qPrintable(run.out);
        EXPECT_TRUE(run.out.endsWith("\tNo arguments\t: Start the service.\n"));
    }
    ServiceRun version = service({"-v"});
    EXPECT_TRUE(version.out.endsWith("is not installed and not running\n\n"));
}

TEST_F(ServiceTest, InstallIntoAStoreThatCannotBeWrittenFails)
{
    QFile::remove(theRoot.filePath("allusers"));
    // Removes the folder only if it is empty. If it stayed, opening the blocker at the same path
    // would fail the assertion below.
    QDir().rmdir(theRoot.filePath("allusers"));
    // A file where the store's folder should be.
    QFile blocker(theRoot.filePath("allusers"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ServiceRun run = service({"-i"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(run.err.endsWith("The service KVF Test Service could not be installed\n")) << qPrintable(run.err);
}

namespace {

// A service object in this process, for the command server's own tests.
class InProcessService : public QtServiceBase
{
public:
    InProcessService()
        : QtServiceBase(0, nullptr, QStringLiteral("inprocess"))
    {
    }
    // Holds the calls in order over all exchanges of a test, so each later expectation repeats the
    // earlier entries.
    QStringList calls;

protected:
    void start() override {}
    void stop() override { calls << "stop"; }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void processCommand(int code) override { calls << QStringLiteral("num %1").arg(code); }
    void makeApplication(int &, char **) override {}
    int runApplication() override { return 0; }
};

// Holds the one service object that the servers under test act on. The tests never pass it to a
// server, but the calls it records show that commands reach it.
class ControlChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(theDir.isValid());
        // The folder "private" is not created here; setPath() has to make it, with access for this
        // user alone.
        thePath = theDir.filePath("private/svc.user");
    }

    // Writes the pieces one after another and collects what comes back.
    QByteArray exchange(const QList<QByteArray> &pieces, int expected)
    {
        QtUnixSocket client;
        EXPECT_TRUE(client.connectTo(thePath));
        QByteArray answer;
        for (const QByteArray &piece : pieces) {
            client.write(piece);
            client.flush();
            // Lets the server read this piece before the next is written, so a command split over
            // several pieces really arrives in parts.
            QCoreApplication::processEvents();
        }
        StandInDaemon::WaitFor([&] {
            answer += client.readAll();
            // Returns as soon as enough bytes are there. If the wait runs out, the short answer
            // goes back and the caller's comparison fails.
            return answer.size() >= expected;
        });
        return answer;
    }

    QTemporaryDir theDir{QLatin1String(socketFolderTemplate)};
    QString thePath;
    InProcessService theService;
};

// A controller on a plain non-blocking socket, which writes without reading.
class RawController
{
public:
    explicit RawController(const QString &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        theFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // A Unix stream connection is complete once it is queued at the listening socket, so this
        // succeeds before the server has run its event loop.
        theConnected = ::connect(theFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawController() { ::close(theFd); }

    bool connected() const { return theConnected; }
    // What the socket took of the bytes.
    int write(const QByteArray &bytes)
    {
        // Writing to a connection that the service has closed then returns an error instead of
        // ending the test process with SIGPIPE.
        const ssize_t size = ::send(theFd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        // A full socket and a failed one both count as 0 bytes taken, so callers can simply try
        // again with the same data.
        return size > 0 ? int(size) : 0;
    }
    QByteArray read()
    {
        QByteArray bytes;
        char chunk[65536];
        ssize_t size;
        while ((size = ::recv(theFd, chunk, sizeof chunk, 0)) > 0)
            bytes.append(chunk, int(size));
        // Only 0 means that the other side ended the connection; -1 is usually just an empty
        // non-blocking socket. Once set, the flag stays.
        theEnded = theEnded || size == 0;
        return bytes;
    }
    bool ended() const { return theEnded; }
    // Closes the writing direction only, so answers can still be received.
    void endInput() { ::shutdown(theFd, SHUT_WR); }
    // Ends its side and adds what comes to `bytes` until the service ends
    // the connection.
    bool endInputAndReadToTheEnd(QByteArray &bytes)
    {
        endInput();
        return StandInDaemon::WaitFor([&] {
            bytes += read();
            return ended();
        });
    }

private:
    int theFd = -1;
    bool theConnected = false;
    bool theEnded = false;
};

const QByteArray aliveCommand = "alive\r\n";

} // namespace

TEST_F(ControlChannelTest, CommandsAreAnsweredInOrderAsTheirLineEndsArrive)
{
    QtServiceSysPrivate server;
    server.setPath(thePath);
    // path() is the sign of success: it stays empty when setPath() refuses.
    ASSERT_EQ(server.path(), thePath);

    // The expected size is the sum of the answers, here 4 + 5. Pause is refused because no flag
    // allows it yet.
    EXPECT_EQ(exchange({"alive\r\npause\r\n"}, 9), "truefalse");
    // Nothing is answered before the line feed arrives, so four pieces give one answer.
    EXPECT_EQ(exchange({"al", "ive", "\r", "\n"}, 4), "true");
    // "num:" with nothing behind it is refused, while "num:x" is accepted and passed on as 0.
    // Command names are case-sensitive, so "ALIVE" is unknown.
    EXPECT_EQ(exchange({"num:\r\nnum:x\r\nnum:-3\r\nALIVE\r\n"}, 18), "falsetruetruefalse");
    EXPECT_EQ(theService.calls, QStringList({"num 0", "num -3"}));
    // A zero byte is part of its command's text; the commands after it stand.
    EXPECT_EQ(exchange({QByteArray("al\0ive\r\nalive\r\n\0\r\nnum:\0\r\nalive\r\n", 32)}, 22),
              "falsetruefalsetruetrue");
    // The zero byte counts as an argument, so that "num:" is accepted and adds "num 0", unlike the
    // bare one before.
    EXPECT_EQ(theService.calls, QStringList({"num 0", "num -3", "num 0"}));
    // An empty line is answered like any unknown command, and the commands
    // behind it in the same write are answered at once.
    EXPECT_EQ(exchange({"\r\nalive\r\n\r\n\r\nnum:7\r\n"}, 23), "falsetruefalsefalsetrue");
    EXPECT_EQ(theService.calls, QStringList({"num 0", "num -3", "num 0", "num 7"}));

    // The flags are read from the server, not from the service object, and take effect for the
    // next command.
    server.serviceFlags = QtServiceBase::CanBeSuspended | QtServiceBase::CannotBeStopped;
    EXPECT_EQ(exchange({"pause\r\nresume\r\nterminate\r\n"}, 13), "truetruefalse");
    // The refused terminate must leave no "stop" in the list.
    EXPECT_EQ(theService.calls, QStringList({"num 0", "num -3", "num 0", "num 7", "pause", "resume"}));

    server.close();
    EXPECT_FALSE(QFile::exists(thePath));
}

TEST_F(ControlChannelTest, EveryAnswerArrivesWhenAControllerThatDidNotReadEndsItsSide)
{
    QtServiceSysPrivate server;
    server.setPath(thePath);
    RawController controller(thePath);
    ASSERT_TRUE(controller.connected());
    // Makes 140000 bytes of commands and 80000 bytes of answers, none of which the controller
    // reads until it has ended its side.
    const int commands = 20000;
    const QByteArray input = aliveCommand.repeated(commands);
    int written = 0;
    ASSERT_TRUE(StandInDaemon::WaitFor([&] {
        // A write may take only part of the data; the next attempt goes on from the first byte not
        // taken.
        written += controller.write(input.mid(written));
        return written == input.size();
    }));
    QByteArray answers;
    ASSERT_TRUE(controller.endInputAndReadToTheEnd(answers));
    // Checked before the content so that a lost answer shows up as a plain number.
    EXPECT_EQ(answers.size(), 4 * commands);
    EXPECT_EQ(answers, QByteArray("true").repeated(commands));
}

TEST_F(ControlChannelTest, AControllerThatNeverReadsIsNoLongerReadFromUntilItReads)
{
    QtServiceSysPrivate server;
    server.setPath(thePath);
    RawController controller(thePath);
    ASSERT_TRUE(controller.connected());
    // Commands until the socket keeps refusing them while the service runs;
    // a service that reads on holds every answer and never refuses.
    const QByteArray chunk = aliveCommand.repeated(1024);
    // Far more than the socket buffers are expected to hold; reaching it means that the service
    // kept reading without limit.
    const qint64 plenty = 16 * 1024 * 1024;
    qint64 written = 0;
    // One refusal may only mean that the service has not had its turn yet, so events are processed
    // after each one, and only a hundred in a row count as a standstill.
    for (int refusals = 0; written < plenty && refusals < 100;) {
        // Keeps the stream made of whole commands after a partial write. If 10 bytes were taken,
        // 10 % 7 = 3, and the next chunk starts with "ve\r\n".
        const int size = controller.write(chunk.mid(int(written % aliveCommand.size())));
        written += size;
        if (size > 0) {
            refusals = 0;
        } else {
            QCoreApplication::processEvents();
            ++refusals;
        }
    }
    EXPECT_LT(written, plenty);

    // Once it reads, the rest is taken and every command answered.
    const int phase = int(written % aliveCommand.size());
    // Completes a command that was cut off: after 10 bytes the phase is 3, the rest is "ve\r\n",
    // and (10 + 4) / 7 makes 2 commands.
    QByteArray rest = phase ? aliveCommand.mid(phase) : QByteArray();
    const qint64 commands = (written + rest.size()) / aliveCommand.size();
    QByteArray answers;
    ASSERT_TRUE(StandInDaemon::WaitFor([&] {
        // Reading comes first, since it makes the room in which the service can send its held
        // answers and then take commands again.
        answers += controller.read();
        rest.remove(0, controller.write(rest));
        return rest.isEmpty();
    }));
    ASSERT_TRUE(controller.endInputAndReadToTheEnd(answers));
    EXPECT_EQ(answers.size(), 4 * commands);
    // Together with the size this shows that the answers are nothing but "true".
    EXPECT_EQ(answers.count("true"), commands);
}

TEST_F(ControlChannelTest, OnlyAStaleSocketOfThisUserGivesWay)
{
    {
        QtServiceSysPrivate first;
        first.setPath(thePath);
        ASSERT_EQ(first.path(), thePath);
        // A live service keeps its socket.
        QtServiceSysPrivate second;
        // Must fail without harm to the first server, which the connection below still reaches.
        second.setPath(thePath);
        EXPECT_TRUE(second.path().isEmpty());
        EXPECT_TRUE(QtUnixSocket().connectTo(thePath));
    }
    // The socket of a crashed service: bound, never removed.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(thePath).constData(), sizeof address.sun_path - 1);
    // Bound without listening and then closed: the file remains, but connections to it are
    // refused, as after a crash.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFileInfo(thePath).exists());
    QtServiceSysPrivate restarted;
    restarted.setPath(thePath);
    EXPECT_EQ(restarted.path(), thePath);
    EXPECT_TRUE(QtUnixSocket().connectTo(thePath));
    // Frees the path, since a plain file cannot be opened where a socket still stands.
    restarted.close();

    // Anything else at the path stays, and nothing listens.
    QFile plain(thePath);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QtServiceSysPrivate blocked;
    blocked.setPath(thePath);
    EXPECT_TRUE(blocked.path().isEmpty());
    EXPECT_TRUE(QFileInfo(thePath).isFile());

    // Closing removes only the socket this server made.
    QFile::remove(thePath);
    QtServiceSysPrivate replaced;
    replaced.setPath(thePath);
    ASSERT_EQ(replaced.path(), thePath);
    // Puts a file of another kind in the socket's place while the server still holds the path, so
    // close() cannot go by the name alone.
    QFile::remove(thePath);
    QFile other(thePath);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    replaced.close();
    EXPECT_TRUE(QFileInfo(thePath).isFile());
}

TEST_F(ControlChannelTest, FoldersOthersMayEnterAndOverlongPathsAreRefused)
{
    const QString open = theDir.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    QtServiceSysPrivate server;
    server.setPath(open + "/svc.user");
    EXPECT_TRUE(server.path().isEmpty());

    // The name alone exceeds the 108 bytes that Linux gives a socket address. Cutting it short
    // would bind a different path, so both server and client must refuse it.
    const QString longPath = theDir.filePath("private/") + QString(120, QLatin1Char('x'));
    server.setPath(longPath);
    EXPECT_TRUE(server.path().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(longPath));
    EXPECT_FALSE(QtUnixSocket().connectTo(longPath));
}

TEST_F(ControlChannelTest, PeersOfOtherUsersAreNotServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run a peer as another user";
    // Looked up before the fork, so that the child has only to use the result.
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A folder the other user may reach, so that only the peer check stops it:
    // in /tmp, as the temporary folder that TMPDIR names may be closed to it.
    QTemporaryDir reachable(QStringLiteral("/tmp/qtservice-peer-XXXXXX"));
    ASSERT_TRUE(reachable.isValid());
    // exchange() connects to this member, so the last check of the test goes to the same server.
    thePath = reachable.filePath("private/svc.user");
    QtServiceSysPrivate server;
    server.setPath(thePath);
    // The folders are opened to others only after this point, because setPath() refuses a folder
    // that others may enter.
    ASSERT_EQ(server.path(), thePath);
    ::chmod(QFile::encodeName(reachable.path()).constData(), 0711);
    ::chmod(QFile::encodeName(QFileInfo(thePath).path()).constData(), 0711);
    ::chmod(QFile::encodeName(thePath).constData(), 0666);

    const QByteArray socketPath = QFile::encodeName(thePath);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, changing the group would be
        // refused. The child leaves through _exit() so that it does not run the exit handlers
        // inherited from the test process.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(3);
        ::write(fd, "alive\r\n", 7);
        char answer[8] = {};
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 5000);
        const ssize_t n = ::read(fd, answer, sizeof answer);
        ::_exit(n > 0 ? 4 : 0);
    }
    int status = 0;
    // A blocking wait would hold up this thread, which the server needs to accept the peer and
    // drop it.
    StandInDaemon::WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // connected, then closed without an answer
    EXPECT_EQ(exchange({"alive\r\n"}, 4), "true");
}

TEST(QtServiceNames, EncodingAndNameRules)
{
    EXPECT_EQ(QtServiceSocketName("My Service 2", "svcuser"), "myservice2.svcuser");
    EXPECT_EQ(QtServiceEncodeName("My-Service_2!", true), "myservice2");
    // Only the plain letters a to z remain of this name: the Greek and German letters and the
    // space are dropped, not replaced.
    EXPECT_EQ(QtServiceEncodeName(QString::fromUtf8("Ωmega ß"), false), "mega");

    class Named : public QtServiceBase
    {
    public:
        explicit Named(const QString &name)
            : QtServiceBase(0, nullptr, name)
        {
        }
        void start() override {}
        void makeApplication(int &, char **) override {}
        int runApplication() override { return 0; }
    };
    // Longer names are cut to 255 characters.
    EXPECT_EQ(Named(QString(300, QLatin1Char('n'))).serviceName().size(), 255);
    const QString withBackslash = Named("a\\b").serviceName();
    // A backslash in the name is replaced by a zero character, so the length stays 3.
    EXPECT_EQ(withBackslash, QString("a") + QChar(0) + "b");
    // The Named objects above were temporaries, gone at the end of their statements, and a
    // destroyed service must not remain registered as the instance.
    EXPECT_EQ(QtServiceBase::instance(), nullptr);
}
