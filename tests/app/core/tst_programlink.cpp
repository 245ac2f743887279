// The single-instance link of the quintaro program: later invocations are
// answered while other connections hold their requests back, and told the
// truth about an instance that ends while it takes their request.

#include "applicationidentity.h"
#include "processstate.h"
#include "programfixture.h"
#include "qtlocalpeer.h"
#include "wireclient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QTimer>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The lock of a first instance: a write lock on the whole lock file, kept
// until it is let go.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &path)
        : descriptor(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        taken = descriptor >= 0 && ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
    }
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    bool isTaken() const { return taken; }
    void release()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }

private:
    int descriptor;
    bool taken = false;
};

// How often a process started with the preloaded hold points and
// QUINTARO_TEST_LOCK_TRIES naming `folder` found a write lock held.
qint64 heldLockTries(const QTemporaryDir &folder)
{
    return QFileInfo(folder.filePath(QStringLiteral("held"))).size();
}

// A descriptor of this process for the file that the process `pid` has open
// at `path`: the same open file, and so a share in its lock. -1 where the
// system does not give it.
int shareOpenFile(qint64 pid, const QString &path)
{
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.symLinkTarget() != wanted)
            continue;
        const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (process < 0)
            return -1;
        const int shared = int(::syscall(SYS_pidfd_getfd, process, entry.fileName().toInt(), 0));
        ::close(process);
        return shared;
    }
#else
    Q_UNUSED(pid)
    Q_UNUSED(path)
#endif
    return -1;
}

QString instanceSocketPath(const QString &runtime)
{
    return runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
}

} // namespace

TEST_F(Program, ALaterInvocationIsAnsweredWhileHalfRequestsHoldEveryPlace)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    // Tells which connection gave up its place.
    environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
    startFirstInstance({studio});
    const QString socketPath = instanceSocketPath(runtime);

    // More connections than the instance serves at once, each with half a
    // request; half of them go on sending a byte now and then, so that only
    // a newcomer's need, not their own silence, can end them.
    const int held = QtLocalPeer::maximumConnections + 36;
    std::vector<std::unique_ptr<QLocalSocket>> connections;
    for (int i = 0; i < held; ++i) {
        connections.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket &socket = *connections.back();
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000)) {
            socket.write(wireLength(100000) + "[");
            socket.flush();
        }
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (std::size_t i = 0; i < connections.size(); i += 2) {
            if (connections.at(i)->state() == QLocalSocket::ConnectedState) {
                connections.at(i)->write(" ");
                connections.at(i)->flush();
            }
        }
    });
    trickle.start(QtLocalPeer::requestIdleTimeoutMs / 4);
    QTest::qWait(QtLocalPeer::requestGraceMs);

    QProcess later;
    later.setProcessEnvironment(environment);
    QSignalSpy finished(&later, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    QElapsedTimer clock;
    clock.start();
    later.start(QUINTARO_PROGRAM, {"--list-menus"});
    ASSERT_TRUE(finished.wait(60000)) << qPrintable(firstInstanceLog());
    RecordProperty("answeredAfterMs", int(clock.elapsed()));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().constData();
    const QJsonObject listed = QJsonDocument::fromJson(later.readAllStandardOutput()).object();
    EXPECT_TRUE(listed.contains(studio));
    // Every place was taken: the newcomer had to be given one.
    EXPECT_TRUE(firstInstanceLog().contains("a new connection takes the place of one")) << qPrintable(firstLog);
}

// A first instance that ends after it has taken a request's connection and
// before it acknowledges the request closes the connection and lets its lock
// go in no set order: here the lock goes last, after the request has looked
// at it. Whether the instance read the request or not, the request is told
// that no instance runs, not that it could not reach one.
TEST_F(Program, ARequestToAnInstanceThatEndsBeforeItAcknowledgesIsToldNoneRuns)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    const QString socketPath = instanceSocketPath(runtime);
    for (const bool readsTheRequest : {false, true}) {
        SCOPED_TRACE(readsTheRequest ? "the request read" : "the request not read");
        // The instance: its lock and its socket.
        InstanceLock lock(socketPath + "-lockfile");
        ASSERT_TRUE(lock.isTaken());
        QLocalServer::removeServer(socketPath);
        QLocalServer server;
        ASSERT_TRUE(server.listen(socketPath)) << qPrintable(server.errorString());
        QTemporaryDir tries;
        ASSERT_TRUE(tries.isValid());
        QProcess request;
        request.setProcessEnvironment(withHoldPoint(environment, "QUINTARO_TEST_LOCK_TRIES", tries.path()));
        request.start(QUINTARO_PROGRAM, {"--list-menus"});
        ASSERT_TRUE(server.waitForNewConnection(hangTimeoutMs)) << request.readAllStandardError().constData();
        QLocalSocket *taken = server.nextPendingConnection();
        if (readsTheRequest)
            ASSERT_FALSE(readFrame(*taken, hangTimeoutMs).isNull());
        // It has connected: it looks at the lock again only once the
        // connection has broken.
        const qint64 triesBefore = heldLockTries(tries);
        taken->abort();
        server.close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return request.state() == QProcess::NotRunning || heldLockTries(tries) > triesBefore; },
            hangTimeoutMs));
        lock.release();
        ASSERT_TRUE(request.state() == QProcess::NotRunning || request.waitForFinished(hangTimeoutMs));
        EXPECT_EQ(request.exitCode(), 1);
        EXPECT_EQ(request.readAllStandardError().toStdString(), "Quintaro is not running.\n");
    }
}

// The program itself, killed when it has read a request and is about to
// acknowledge it: the request is told that no instance runs. Where the
// system lets the test share the instance's lock file, the lock stays a
// moment after the kill, until the request has found it held after the
// connection broke (the order that a kill takes at times by itself).
TEST_F(Program, ARequestToAnInstanceKilledBeforeItAcknowledgesIsToldNoneRuns)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    const QString studio = writeProject("Studio", {{"Main"}});
    const QProcessEnvironment plain = environment;
    environment = withHoldPoint(environment, "QUINTARO_TEST_STOP_AT", "ack");
    startFirstInstance({studio});
    environment = plain;
    QTemporaryDir tries;
    ASSERT_TRUE(tries.isValid());
    QProcess request;
    request.setProcessEnvironment(withHoldPoint(environment, "QUINTARO_TEST_LOCK_TRIES", tries.path()));
    request.start(QUINTARO_PROGRAM, {"--list-menus"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first.state() == QProcess::NotRunning || processState(first.processId()) == 'T'; },
        hangTimeoutMs));
    ASSERT_EQ(processState(first.processId()), 'T') << qPrintable(firstInstanceLog());
    const qint64 triesBefore = heldLockTries(tries);
    const int sharedLock = shareOpenFile(first.processId(), instanceSocketPath(runtime) + "-lockfile");
    RecordProperty("lockShared", sharedLock >= 0 ? "yes" : "no");
    first.kill();
    ASSERT_TRUE(first.waitForFinished(hangTimeoutMs));
    if (sharedLock >= 0) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return request.state() == QProcess::NotRunning || heldLockTries(tries) > triesBefore; },
            hangTimeoutMs));
        ::close(sharedLock);
    }
    ASSERT_TRUE(request.state() == QProcess::NotRunning || request.waitForFinished(hangTimeoutMs));
    EXPECT_EQ(request.exitCode(), 1);
    EXPECT_EQ(request.readAllStandardError().toStdString(), "Quintaro is not running.\n");
}
