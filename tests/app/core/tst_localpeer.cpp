#include "commandlineargumentsmanager.h"
#include "qtlocalpeer.h"
#include "eventloopwait.h"
#include "scopedenvironment.h"
#include "testenvironment.h"
#include "wireclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString uidHex()
{
    return QString::number(qulonglong(::getuid()), 16);
}

// Bytes written to the socket that its peer has not read yet; -1 without a
// connection.
int unreadByPeer(const QLocalSocket &socket)
{
    int bytes = 0;
    return ::ioctl(int(socket.socketDescriptor()), SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

// The result of a wait of a later start's, which the time that a start may
// take must end, run on a thread of its own (std::async). A wait that goes
// on for `limitMs` (that bound broken) fails the test, saying so, and ends
// the test program, whose objects the wait still uses: never a test that
// does not return. With `turningEventLoop` the event loop turns meanwhile,
// for an instance of this process that is to take the request.
template <typename T>
T withinStartBound(std::future<T> waiting, const char *what, qint64 limitMs, bool turningEventLoop = false)
{
    const auto ended = [&waiting] { return waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const bool inTime = turningEventLoop ? QTest::qWaitFor(ended, int(limitMs))
                                         : waiting.wait_for(std::chrono::milliseconds(limitMs))
            == std::future_status::ready;
    if (!inTime) {
        ADD_FAILURE() << what << " still waited after " << limitMs << " ms";
        std::fflush(stdout);
        std::_Exit(1);
    }
    return waiting.get();
}

// A first instance listening under its own identifier, and a raw client.
class PeerLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(peer.isClient());
        peer.listenForMessages();
    }

    void connectClient()
    {
        client.connectToServer(peer.socketPath());
        ASSERT_TRUE(client.waitForConnected(hangTimeoutMs));
    }

    // Fills every place the peer serves with a connection that has sent
    // `bytes`.
    void takeEveryPlace(std::vector<std::unique_ptr<QLocalSocket>> &connections, const QByteArray &bytes)
    {
        for (int i = 0; i < QtLocalPeer::maximumConnections; ++i) {
            connections.push_back(std::make_unique<QLocalSocket>());
            connections.back()->connectToServer(peer.socketPath());
            ASSERT_TRUE(connections.back()->waitForConnected(hangTimeoutMs));
            connections.back()->write(bytes);
            connections.back()->flush();
            QCoreApplication::processEvents();
        }
    }

    QtLocalPeer peer{nullptr, QStringLiteral("test.peer.link")};
    QLocalSocket client;
};

} // namespace

TEST(LocalPeer, NamesComeFromTheIdentifierAndLiveInThePrivateFolder)
{
    EXPECT_EQ(QtLocalPeer::checksum("123456789"), 0x906E);  // CRC-16/X-25 check value
    const QString name = QtLocalPeer::socketNameForIdentifier(QStringLiteral("com.nordwell.quintaro"));
    EXPECT_EQ(name, QStringLiteral("qtsingleapp-comnor-%1-%2")
                        .arg(QtLocalPeer::checksum("com.nordwell.quintaro"), 0, 16)
                        .arg(uidHex()));
    // Letters only, at most six of them.
    EXPECT_TRUE(QtLocalPeer::socketNameForIdentifier(QStringLiteral("a.1-b_c")).startsWith("qtsingleapp-abc-"));

    QtLocalPeer peer(nullptr, QStringLiteral("com.nordwell.quintaro"));
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quintaro");
    EXPECT_EQ(peer.socketPath(), folder + '/' + name);
    EXPECT_EQ(peer.lockFilePath(), folder + '/' + name + "-lockfile");
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(LocalPeer, APrivateFolderIsTightenedAndAForeignOneRefused)
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quintaro");
    const QByteArray native = QFile::encodeName(folder);
    QDir().mkpath(folder);
    ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    EXPECT_EQ(QtLocalPeer::privateFolder(), folder);
    struct stat status;
    ASSERT_EQ(::stat(native.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A link in its place is not followed; without its folder a process finds
    // no lock to take and no instance to reach.
    const QString moved = folder + QStringLiteral("-moved");
    ASSERT_TRUE(QDir().rename(folder, moved));
    ASSERT_TRUE(QFile::link(moved, folder));
    EXPECT_TRUE(QtLocalPeer::privateFolder().isEmpty());
    {
        QtLocalPeer peer(nullptr, QStringLiteral("test.peer.refused"));
        EXPECT_TRUE(peer.isClient());
        QLocalSocket socket;
        EXPECT_FALSE(peer.sendMessage(socket, QStringLiteral("[]"), 200));
    }
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(moved, folder));
}

TEST(LocalPeer, AMissingRuntimeFolderIsMadeSoEveryInstanceLooksInOnePlace)
{
    // Qt makes the runtime folder when first asked for it: an instance that
    // fell back to the temporary folder before that could not be reached by
    // one started after it.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir base{QLatin1String(socketFolderTemplate)};
    ASSERT_TRUE(base.isValid());
    const QString runtime = base.path() + QStringLiteral("/run");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString folder = QtLocalPeer::privateFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_EQ(folder, runtime + QStringLiteral("/quintaro"));
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(runtime).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Without a runtime folder the private folder lies in the system's temporary
// folder, the same for every start: TMPDIR only where it names an existing
// folder by an absolute path.
TEST(LocalPeer, WithoutARuntimeFolderEveryStartFindsOneTemporaryFolder)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    QTemporaryDir own{QLatin1String(socketFolderTemplate)};
    ASSERT_TRUE(own.isValid());
    ASSERT_TRUE(QDir(own.path()).mkdir("relative"));
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(own.path());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString user = QStringLiteral("/quintaro-%1").arg(qulonglong(::getuid()));
    const QString systemFolder = "/tmp" + user;
    const bool systemFolderExisted = QFileInfo::exists(systemFolder);
    struct Case { const char *name; QByteArray tmpdir; QString folder; };
    const Case cases[] = {
        {"an existing folder", QFile::encodeName(own.path() + "/relative/"), own.path() + "/relative" + user},
        {"a missing folder", "/nonexistent/tmp", systemFolder},
        {"a relative path", "relative", systemFolder},
        {"nothing", "", systemFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("TMPDIR", c.tmpdir);
        EXPECT_EQ(QtLocalPeer::privateFolder(), c.folder);
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTemporary);
    QDir::setCurrent(savedCurrent);
    if (!systemFolderExisted)
        QDir().rmdir(systemFolder);
}

// A local socket's path holds at most 107 bytes: a runtime or temporary
// folder too long for the socket gives way to the next folder of the rule,
// the same for every start, and the instance is reached there.
TEST(LocalPeer, AFolderTooLongForTheSocketGivesWayToAShorterOne)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    QTemporaryDir own{QLatin1String(socketFolderTemplate)};
    ASSERT_TRUE(own.isValid());
    const QString user = QStringLiteral("/quintaro-%1").arg(qulonglong(::getuid()));
    const QString systemFolder = "/tmp" + user;
    const bool systemFolderExisted = QFileInfo::exists(systemFolder);
    // The longest socket name of this user: six letters and four digits.
    const int longestName = QStringLiteral("qtsingleapp-abcdef-ffff-%1").arg(uidHex()).size();
    const auto folderOfLength = [&](int length) {
        const QString path = own.path() + '/' + QString(length - own.path().size() - 1, 'x');
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    };
    // "/quintaro/" and the name after it fill the 107 bytes exactly, or one more.
    const QString fitting = folderOfLength(107 - longestName - 10);
    const QString tooLong = folderOfLength(108 - longestName - 10);
    const QString temporary = own.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    struct Case { const char *name; QString runtime; QString tmpdir; QString folder; };
    const Case cases[] = {
        {"a runtime folder that holds the socket", fitting, temporary, fitting + "/quintaro"},
        {"a runtime folder too long", tooLong, temporary, temporary + user},
        {"a runtime and a temporary folder too long", tooLong, tooLong, systemFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        qputenv("TMPDIR", QFile::encodeName(c.tmpdir));
        EXPECT_EQ(QtLocalPeer::privateFolder(), c.folder);
    }

    // An instance in the folder given way to is reached by a later start.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tooLong));
    qputenv("TMPDIR", QFile::encodeName(temporary));
    {
        QtLocalPeer first(nullptr, QStringLiteral("test.peer.longfolder"));
        ASSERT_FALSE(first.isClient());
        EXPECT_TRUE(first.socketPath().startsWith(temporary + user + '/'));
        first.listenForMessages();
        QSignalSpy received(&first, &QtLocalPeer::messageReceived);
        QtLocalPeer later(nullptr, QStringLiteral("test.peer.longfolder"));
        ASSERT_TRUE(later.isClient());
        std::atomic<bool> sent{false};
        std::thread request([&] {
            QLocalSocket socket;
            sent = later.sendMessage(socket, QStringLiteral("[]"), 5000);
        });
        EXPECT_TRUE(received.wait(hangTimeoutMs));
        request.join();
        EXPECT_TRUE(sent);
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTemporary);
    if (!systemFolderExisted)
        QDir().rmdir(systemFolder);
}

// The fallback folder in the shared temporary folder, this user's own but
// open to others (made so by hand, or by an older program): what another user
// put into it before it was made private goes, and no link or file of another
// name in the place of the lock file or the socket is written through. The
// file that a link names keeps its bytes and its permissions.
TEST(LocalPeer, NothingPlantedInAFolderOpenToOthersIsWrittenThrough)
{
    QTemporaryDir own{QLatin1String(socketFolderTemplate)};
    ASSERT_TRUE(own.isValid());
    const QString temporary = own.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    // A runtime folder too long for the socket gives way to TMPDIR's.
    const QString longRuntime = own.filePath(QString(110, 'r'));
    ASSERT_TRUE(QDir().mkpath(longRuntime));
    ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", QFile::encodeName(longRuntime));
    ScopedEnvironmentVariable tmpdir("TMPDIR", QFile::encodeName(temporary));
    const QString folder = temporary + QStringLiteral("/quintaro-%1").arg(qulonglong(::getuid()));
    const QString identifier = QStringLiteral("test.peer.planted");
    const QString lockPath = folder + '/' + QtLocalPeer::socketNameForIdentifier(identifier) + "-lockfile";
    const QString socketPath = folder + '/' + QtLocalPeer::socketNameForIdentifier(identifier);
    const QString profile = own.filePath("profile");
    const QByteArray profileText = "export PATH=\"$HOME/bin:$PATH\"\nexport EDITOR=vi\n";
    const QString elsewhere = own.filePath("elsewhere");

    const uid_t other = 65534;
    const auto link = [](const QString &target, const QString &path, bool foreign) {
        const QByteArray native = QFile::encodeName(path);
        return ::symlink(QFile::encodeName(target).constData(), native.constData()) == 0
            && (!foreign || ::lchown(native.constData(), other, other) == 0);
    };
    struct Case { const char *name; std::function<bool()> plant; QString reason; };
    std::vector<Case> cases = {
        // Only this user can make these: they stay, and the lock is refused.
        {"a link at the lock file's name", [&] { return link(profile, lockPath, false); }, "it is a link"},
        {"another name of a file at the lock file's name",
         [&] { return ::link(QFile::encodeName(profile).constData(), QFile::encodeName(lockPath).constData()) == 0; },
         "it has other names (hard links)"},
        // The instance's socket takes the link's place.
        {"a link at the socket's name", [&] { return link(elsewhere, socketPath, false); }, {}},
    };
    // Only root can plant as another user.
    if (::geteuid() == 0) {
        cases.push_back({"another user's link at the lock file's and the socket's names",
                         [&] { return link(profile, lockPath, true) && link(elsewhere, socketPath, true); }, {}});
        cases.push_back({"another user's file at the lock file's name", [&] {
                             QFile planted(lockPath);
                             return planted.open(QIODevice::WriteOnly) && planted.write("1 running\n") > 0
                                 && ::chown(QFile::encodeName(lockPath).constData(), other, other) == 0;
                         }, {}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        {
            QFile file(profile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(profileText), profileText.size());
        }
        ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0644), 0);
        ASSERT_TRUE(c.plant());

        QtLocalPeer peer(nullptr, identifier);
        EXPECT_EQ(peer.socketPath(), socketPath);
        const bool first = !peer.isClient();
        if (first)
            peer.listenForMessages();
        struct stat status;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(first) << qPrintable(peer.lockFileProblem());
            ASSERT_EQ(::lstat(QFile::encodeName(lockPath).constData(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_uid, ::geteuid());
            EXPECT_EQ(status.st_mode & 07777, 0600u);
            ASSERT_EQ(::lstat(QFile::encodeName(socketPath).constData(), &status), 0);
            EXPECT_TRUE(S_ISSOCK(status.st_mode));
        } else {
            EXPECT_FALSE(first);
            EXPECT_EQ(peer.lockFileProblem(), "the lock file \"" + lockPath + "\" cannot be made: " + c.reason);
        }
        QFile target(profile);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), profileText);
        ASSERT_EQ(::stat(QFile::encodeName(profile).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0644u);
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
        peer.stopListening();
    }
}

TEST(LocalPeer, OnlyOnePeerHoldsTheLockUntilItGoes)
{
    auto first = std::make_unique<QtLocalPeer>(nullptr, QStringLiteral("test.peer.lock"));
    QtLocalPeer second(nullptr, QStringLiteral("test.peer.lock"));
    EXPECT_FALSE(first->isClient());
    EXPECT_TRUE(second.isClient());
    EXPECT_FALSE(first->isClient());
    first.reset();
    EXPECT_FALSE(second.isClient());
}

TEST_F(PeerLink, RequestsArriveWholeAndAreAcknowledged)
{
    struct Case { const char *name; QByteArray sent; bool delivered; QString message; };
    const Case cases[] = {
        {"json array", wireFrame("[\n    {\n        \"command\": \"listMenus\"\n    }\n]\n"), true,
         "[\n    {\n        \"command\": \"listMenus\"\n    }\n]\n"},
        {"empty request", wireFrame(""), true, ""},
        {"utf-8", wireFrame("\xc3\xa4rger"), true, QString::fromUtf8("\xc3\xa4rger")},
        {"text ends at NUL", wireFrame(QByteArray("ab\0cd", 5)), true, "ab"},
        {"negative length", wireLength(-1) + "abc", false, {}},
        {"absurd length", wireLength(QtLocalPeer::maximumFrameLength + 1) + "abc", false, {}},
        // Dropped once it has sent nothing for the idle time.
        {"half a request, then nothing", wireLength(40) + QByteArray(20, '['), false, {}},
        {"half a length, then nothing", wireLength(40).left(2), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy received(&peer, &QtLocalPeer::messageReceivedWithSocket);
        QSignalSpy plain(&peer, &QtLocalPeer::messageReceived);
        QLocalSocket raw;
        raw.connectToServer(peer.socketPath());
        ASSERT_TRUE(raw.waitForConnected(hangTimeoutMs));
        // In two pieces, so that the peer must read as data comes.
        raw.write(c.sent.left(2));
        raw.flush();
        QCoreApplication::processEvents();
        raw.write(c.sent.mid(2));
        raw.flush();
        if (c.delivered) {
            ASSERT_TRUE(received.wait(hangTimeoutMs));
            EXPECT_EQ(received.at(0).at(1).toString(), c.message);
            EXPECT_EQ(plain.count(), 1);
            EXPECT_EQ(readAtLeast(raw, 3), QByteArray("ack"));
        } else {
            QSignalSpy closed(&raw, &QLocalSocket::disconnected);
            EXPECT_TRUE(raw.state() != QLocalSocket::ConnectedState
                        || closed.wait(QtLocalPeer::requestIdleTimeoutMs + 10000));
            EXPECT_TRUE(raw.readAll().isEmpty());
            EXPECT_EQ(received.count(), 0);
        }
    }
}

TEST_F(PeerLink, AFrameCutShortIsDropped)
{
    QSignalSpy received(&peer, &QtLocalPeer::messageReceivedWithSocket);
    connectClient();
    client.write(wireLength(10) + "abc");
    client.flush();
    QCoreApplication::processEvents();
    client.disconnectFromServer();
    // A complete request afterwards still arrives, and only it.
    QLocalSocket next;
    next.connectToServer(peer.socketPath());
    ASSERT_TRUE(next.waitForConnected(hangTimeoutMs));
    next.write(wireFrame("second"));
    ASSERT_TRUE(received.wait(hangTimeoutMs));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(1).toString(), "second");
}

TEST_F(PeerLink, TheReplyIsOneFrameOnTheSameConnection)
{
    QSignalSpy received(&peer, &QtLocalPeer::messageReceivedWithSocket);
    connectClient();
    client.write(wireFrame("[]"));
    ASSERT_TRUE(received.wait(hangTimeoutMs));
    auto socket = received.at(0).at(0).value<QSharedPointer<QLocalSocket>>();
    EXPECT_EQ(QtLocalPeer::peerUserId(*socket), qint64(::getuid()));
    const QByteArray reply(100000, 'x');  // more than the socket takes at once
    EXPECT_TRUE(QtLocalPeer::sendReturnMessage(socket, reply));
    socket.reset();  // the reply goes out all the same
    const QByteArray bytes = readAtLeast(client, 3 + 4 + reply.size());
    EXPECT_EQ(bytes.left(3), QByteArray("ack"));
    EXPECT_EQ(framePayload(bytes.mid(3)), reply);
}

TEST_F(PeerLink, ARequestThatKeepsSendingIsNotCutOff)
{
    QSignalSpy received(&peer, &QtLocalPeer::messageReceivedWithSocket);
    // In pieces, for longer than the idle time in all. The idle time starts
    // again when the peer has read a piece: a request counts only when each
    // piece was surely read within the idle time of the one before (a coarse
    // timer may end 5 % early), which a busy machine may miss, so it is sent
    // again until one was.
    const QByteArray request = wireFrame("[\"slow\"]");
    const qint64 idleLimit = QtLocalPeer::requestIdleTimeoutMs * 95 / 100;
    bool readInTime = false;
    for (int attempt = 0; attempt < 10 && !readInTime; ++attempt) {
        received.clear();
        QLocalSocket slow;
        QElapsedTimer clock;
        clock.start();
        // The connection starts the first idle time.
        QElapsedTimer sincePrevious = clock;
        slow.connectToServer(peer.socketPath());
        ASSERT_TRUE(slow.waitForConnected(hangTimeoutMs));
        readInTime = true;
        for (int at = 0; at < request.size(); at += 3) {
            if (at > 0)
                QTest::qWait(QtLocalPeer::requestIdleTimeoutMs / 2);
            QElapsedTimer sinceThis;
            sinceThis.start();
            slow.write(request.mid(at, 3));
            slow.flush();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return unreadByPeer(slow) == 0 || slow.state() != QLocalSocket::ConnectedState; },
                hangTimeoutMs));
            readInTime = readInTime && sincePrevious.elapsed() < idleLimit;
            sincePrevious = sinceThis;
        }
        if (!readInTime) {
            // Cut off or not, the peer is done with it.
            (void)QTest::qWaitFor(
                [&] { return received.count() == 1 || slow.state() != QLocalSocket::ConnectedState; }, hangTimeoutMs);
            continue;
        }
        ASSERT_GT(clock.elapsed(), QtLocalPeer::requestIdleTimeoutMs);
        ASSERT_TRUE(received.count() == 1 || received.wait(hangTimeoutMs));
        EXPECT_EQ(received.at(0).at(1).toString(), "[\"slow\"]");
        EXPECT_EQ(readAtLeast(slow, 3), QByteArray("ack"));
    }
    ASSERT_TRUE(readInTime) << "no piece of a request was read within the idle time of the one before";
}

TEST_F(PeerLink, WhenEveryPlaceIsTakenTheRequestIdleLongestMakesRoom)
{
    QSignalSpy received(&peer, &QtLocalPeer::messageReceivedWithSocket);
    std::vector<std::unique_ptr<QLocalSocket>> held;
    // Taking every place may take longer than a request may stay idle on a
    // busy machine.
    peer.setRequestIdleTimeout(10 * 60 * 1000);
    ASSERT_NO_FATAL_FAILURE(takeEveryPlace(held, wireLength(100) + "["));
    // The first one goes on sending, so the second is the one idle longest.
    QTest::qWait(QtLocalPeer::requestGraceMs + 100);
    QSignalSpy firstGone(held.at(0).get(), &QLocalSocket::disconnected);
    QSignalSpy secondGone(held.at(1).get(), &QLocalSocket::disconnected);
    held.at(0)->write("{");
    held.at(0)->flush();
    QTest::qWait(50);

    connectClient();
    client.write(wireFrame("[]"));
    client.flush();
    ASSERT_TRUE(received.wait(hangTimeoutMs));
    EXPECT_EQ(readAtLeast(client, 3), QByteArray("ack"));
    EXPECT_TRUE(secondGone.count() == 1 || secondGone.wait(hangTimeoutMs));
    EXPECT_EQ(firstGone.count(), 0);
    EXPECT_EQ(held.at(0)->state(), QLocalSocket::ConnectedState);
}

TEST_F(PeerLink, WhenEveryPlaceWaitsForItsReplyLaterConnectionsWait)
{
    // Clients whose requests arrived hold their places until they are
    // answered; none of them is given up for a newcomer.
    QSignalSpy received(&peer, &QtLocalPeer::messageReceivedWithSocket);
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    ASSERT_NO_FATAL_FAILURE(takeEveryPlace(waiting, wireFrame("[]")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == QtLocalPeer::maximumConnections; }, hangTimeoutMs));
    std::vector<QSharedPointer<QLocalSocket>> unanswered;
    for (const QList<QVariant> &arguments : received)
        unanswered.push_back(arguments.at(0).value<QSharedPointer<QLocalSocket>>());
    received.clear();
    connectClient();
    client.write(wireFrame("[]"));
    client.flush();
    EXPECT_FALSE(received.wait(QtLocalPeer::requestGraceMs + 300));
    EXPECT_TRUE(readAtLeast(client, 3, 10).isEmpty());
    // One is answered and goes: the newcomer takes its place.
    EXPECT_TRUE(QtLocalPeer::sendReturnMessage(unanswered.front(), "done"));
    unanswered.front().reset();
    ASSERT_TRUE(received.wait(hangTimeoutMs));
    EXPECT_EQ(readAtLeast(client, 3), QByteArray("ack"));
    for (std::size_t i = 1; i < waiting.size(); ++i)
        EXPECT_EQ(waiting.at(i)->state(), QLocalSocket::ConnectedState);
}

TEST_F(PeerLink, IncompleteRequestsHoldABoundedNumberOfBytes)
{
    QSignalSpy received(&peer, &QtLocalPeer::messageReceivedWithSocket);
    const auto sendPart = [this](QLocalSocket &socket, const QByteArray &bytes) {
        socket.connectToServer(peer.socketPath());
        ASSERT_TRUE(socket.waitForConnected(hangTimeoutMs));
        socket.write(bytes);
        QElapsedTimer clock;
        clock.start();
        while (socket.bytesToWrite() > 0 && clock.elapsed() < hangTimeoutMs)
            QCoreApplication::processEvents();
        ASSERT_EQ(socket.bytesToWrite(), 0);
        QTest::qWait(20);
    };
    // What is held is bounded, however long the requests take to send: on a
    // busy machine sending 32 MiB takes longer than a request may stay idle.
    peer.setRequestIdleTimeout(10 * 60 * 1000);
    // Two of the longest requests, each a few bytes short, hold almost all of
    // the bound.
    const int length = QtLocalPeer::maximumFrameLength;
    ASSERT_EQ(QtLocalPeer::maximumHeldBytes, 2 * qint64(length));
    QLocalSocket a, b, c;
    sendPart(a, wireLength(length) + QByteArray(length - 8, 'a'));
    sendPart(b, wireLength(length) + QByteArray(length - 8, 'b'));
    // The next one that would hold more is dropped, whole or not; the others
    // stay.
    QSignalSpy dropped(&c, &QLocalSocket::disconnected);
    sendPart(c, wireFrame(QByteArray(20, 'c')));
    EXPECT_TRUE(c.state() != QLocalSocket::ConnectedState || dropped.wait(hangTimeoutMs));
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(a.state(), QLocalSocket::ConnectedState);
    // A request that is complete gives its bytes back.
    a.write(QByteArray(8, 'a'));
    ASSERT_TRUE(received.wait(hangTimeoutMs));
    EXPECT_EQ(received.at(0).at(1).toString().size(), length);
    QLocalSocket d;
    sendPart(d, wireFrame("[1]"));
    ASSERT_TRUE(received.count() == 2 || received.wait(hangTimeoutMs));
    EXPECT_EQ(received.at(1).at(1).toString(), "[1]");
}

TEST(LocalPeer, AStaleSocketFileIsReplaced)
{
    QtLocalPeer peer(nullptr, QStringLiteral("test.peer.stale"));
    ASSERT_FALSE(peer.isClient());
    QFile stale(peer.socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    peer.listenForMessages();
    QSignalSpy received(&peer, &QtLocalPeer::messageReceivedWithSocket);
    QLocalSocket raw;
    raw.connectToServer(peer.socketPath());
    ASSERT_TRUE(raw.waitForConnected(hangTimeoutMs));
    raw.write(wireFrame("[]"));
    EXPECT_TRUE(received.wait(hangTimeoutMs));
}

// A later start finds the lock taken by a process that is not listening: an
// instance still starting, or a start that ends without becoming one (help,
// a refused command line). It waits for the one or the other.
TEST(LocalPeer, ALaterStartWaitsForTheLocksHolderToListenOrToEnd)
{
    const QString identifier = QStringLiteral("test.peer.await");
    for (const bool holderListens : {false, true}) {
        SCOPED_TRACE(holderListens ? "the holder listens" : "the holder ends");
        QtLocalPeer later(nullptr, identifier);
        QtLP_Private::QtLockedFile holder(later.lockFilePath());
        ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
        ASSERT_TRUE(holder.lock(QtLP_Private::QtLockedFile::WriteLock, false));
        ASSERT_TRUE(later.isClient());
        const QByteArray socketPath = QFile::encodeName(later.socketPath());
        int listening = -1;
        std::thread holderThread([&] {
            if (!holderListens) {
                holder.unlock();
                return;
            }
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
            if (::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                ::listen(listening, 1);
        });
        // Only a hang outlasts this.
        EXPECT_EQ(later.awaitRunningInstance(60000), holderListens);
        holderThread.join();
        EXPECT_EQ(later.isClient(), holderListens);
        if (listening >= 0)
            ::close(listening);
        QFile::remove(later.socketPath());
    }
}

// A later process that meets an instance which listens and does not yet
// acknowledge tells one still starting, which it waits for as long as a
// start may take, from one whose event loop runs and does not answer.
TEST(LocalPeer, ARequestWaitsForAStartingInstanceAndTellsOneThatDoesNotAnswer)
{
    const QString identifier = QStringLiteral("test.peer.starting");
    QtLocalPeer first(nullptr, identifier);
    ASSERT_FALSE(first.isClient());
    first.listenForMessages();
    QSignalSpy received(&first, &QtLocalPeer::messageReceived);
    QtLocalPeer later(nullptr, identifier);
    ASSERT_TRUE(later.isClient());

    // Never acknowledged while it starts.
    later.setInstanceStartTimeout(500);
    EXPECT_FALSE(withinStartBound(std::async(std::launch::async,
                                             [&] {
                                                 QLocalSocket starting;
                                                 return later.sendMessage(starting, QStringLiteral("[1]"), 200);
                                             }),
                                  "a request beside a starting instance", hangTimeoutMs));
    EXPECT_EQ(later.linkFailure(), QtLocalPeer::LinkFailure::StillStarting);
    EXPECT_EQ(CommandLineArgumentsManager::unreachableInstanceLine(later), "Quintaro is still starting; try again.");

    // Acknowledged past the request's own time, within the start's.
    later.setInstanceStartTimeout(60000);
    auto request = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        return later.sendMessage(socket, QStringLiteral("[2]"), 2000);
    });
    // The instance starts for a while before its event loop runs, which
    // may say that it runs a moment before it takes the request.
    QThread::msleep(3000);
    first.markRunning();
    QThread::msleep(1000);
    const bool sent = withinStartBound(std::move(request), "a request to an instance that runs", 60000, true);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(received.contains(QVariantList{QStringLiteral("[2]")}));

    // Its event loop runs: the request's own time is all it gets.
    QLocalSocket running;
    EXPECT_FALSE(later.sendMessage(running, QStringLiteral("[3]"), 200));
    EXPECT_EQ(later.linkFailure(), QtLocalPeer::LinkFailure::NotAnswering);
    EXPECT_EQ(later.lockHolderProcess(), qint64(::getpid()));
    EXPECT_EQ(CommandLineArgumentsManager::unreachableInstanceLine(later),
              QStringLiteral("Another Quintaro (process %1) holds the lock but does not answer.").arg(::getpid()));
}

// A request that was taken and got no reply says whether the instance still
// runs: one that let the time pass or broke the connection runs on, one
// that ended (its connection closes before its lock goes, or after) does not.
TEST(LocalPeer, AMissingReplySaysWhetherTheInstanceEnded)
{
    const QString identifier = QStringLiteral("test.peer.reply");
    auto first = std::make_unique<QtLocalPeer>(nullptr, identifier);
    ASSERT_FALSE(first->isClient());
    first->listenForMessages();
    first->markRunning();
    QtLocalPeer later(nullptr, identifier);
    ASSERT_TRUE(later.isClient());
    using Taken = QSharedPointer<QLocalSocket>;
    struct Case
    {
        const char *name;
        int timeoutMs;
        std::function<void(Taken &)> then;
        QtLocalPeer::LinkFailure failure;
        const char *line;
    };
    const Case cases[] = {
        {"no reply in time", 200, [](Taken &) {}, QtLocalPeer::LinkFailure::NoReply,
         "Failed to receive data from running instance of Quintaro"},
        {"the connection broken", -1, [](Taken &socket) { socket->abort(); }, QtLocalPeer::LinkFailure::NoReply,
         "Failed to receive data from running instance of Quintaro"},
        // The last: the later peer holds the lock from then on.
        {"the instance ended", -1,
         [&first](Taken &socket) {
             socket->abort();
             first.reset();
         },
         QtLocalPeer::LinkFailure::EndedBeforeReply, "Quintaro ended before it answered."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy received(first.get(), &QtLocalPeer::messageReceivedWithSocket);
        std::atomic<bool> done{false};
        bool sent = false;
        bool replied = true;
        std::thread request([&] {
            QLocalSocket socket;
            QString reply;
            sent = later.sendMessage(socket, QStringLiteral("[]"), hangTimeoutMs);
            if (sent)
                replied = later.receiveReturnMessage(socket, reply, c.timeoutMs);
            done = true;
        });
        const bool taken = received.wait(hangTimeoutMs);
        Taken socket = taken ? received.at(0).at(0).value<Taken>() : Taken();
        if (socket)
            c.then(socket);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, hangTimeoutMs));
        request.join();
        ASSERT_TRUE(taken && sent);
        EXPECT_FALSE(replied);
        EXPECT_EQ(later.linkFailure(), c.failure);
        EXPECT_EQ(CommandLineArgumentsManager::unreachableInstanceLine(later), c.line);
    }
}

namespace {

// An instance that has taken the lock and is still starting (it does not
// listen yet), and a later start beside it.
class BesideAStartingInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(first.isClient());
        ASSERT_TRUE(later.isClient());
    }

    QtLocalPeer first{nullptr, QStringLiteral("test.peer.starting")};
    QtLocalPeer later{nullptr, QStringLiteral("test.peer.starting")};
};

} // namespace

// A socket file that an instance which ended left behind, beside one that
// has taken the lock and is still starting: a request waits for the new
// instance to listen in its place, for as long as a start may take, and
// then says that it is still starting, never that it does not answer.
TEST_F(BesideAStartingInstance, ASocketFileLeftBehindIsWaitedPast)
{
    ASSERT_TRUE(leaveSocketFile(later.socketPath()));
    EXPECT_TRUE(later.awaitRunningInstance(QtLocalPeer::instanceStartTimeoutMs));

    const int startMs = 1000;
    later.setInstanceStartTimeout(startMs);
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(withinStartBound(std::async(std::launch::async,
                                             [&] {
                                                 QLocalSocket refused;
                                                 return later.sendMessage(refused, QStringLiteral("[1]"), 200);
                                             }),
                                  "a request past a socket file left behind", hangTimeoutMs));
    EXPECT_GE(waited.elapsed(), startMs);
    EXPECT_EQ(later.linkFailure(), QtLocalPeer::LinkFailure::StillStarting);

    // The instance listens while the request waits: it is answered.
    later.setInstanceStartTimeout(60000);
    QSignalSpy received(&first, &QtLocalPeer::messageReceived);
    auto request = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        return later.sendMessage(socket, QStringLiteral("[2]"), 200);
    });
    first.listenForMessages();
    EXPECT_TRUE(withinStartBound(std::move(request), "a request to an instance that listens", 60000, true));
    EXPECT_TRUE(received.contains(QVariantList{QStringLiteral("[2]")}));
    first.stopListening();
}

// A holder of the lock that never listens: a later start waits for it while
// it may still be starting, then says so, and not once its event loop runs;
// then it says that the holder does not answer, and names it where it can be
// told.
TEST(LocalPeer, ALockHolderThatNeverListensIsNamed)
{
    const QString identifier = QStringLiteral("test.peer.silent");
    QtLocalPeer later(nullptr, identifier);
    {
        QtLocalPeer first(nullptr, identifier);
        ASSERT_FALSE(first.isClient());
        ASSERT_TRUE(later.isClient());
        QElapsedTimer waited;
        waited.start();
        EXPECT_TRUE(later.awaitRunningInstance(300));
        EXPECT_GE(waited.elapsed(), 300);
        EXPECT_EQ(later.linkFailure(), QtLocalPeer::LinkFailure::StillStarting);
        first.markRunning();
        // Told at once, not after the time that a start may take.
        waited.restart();
        EXPECT_TRUE(later.awaitRunningInstance(QtLocalPeer::instanceStartTimeoutMs));
        EXPECT_LT(waited.elapsed(), QtLocalPeer::instanceStartTimeoutMs / 3);
        EXPECT_EQ(CommandLineArgumentsManager::unreachableInstanceLine(later),
                  QStringLiteral("Another Quintaro (process %1) holds the lock but does not answer.").arg(::getpid()));
        QLocalSocket socket;
        EXPECT_FALSE(later.sendMessage(socket, QStringLiteral("[]"), 200));
        EXPECT_EQ(later.linkFailure(), QtLocalPeer::LinkFailure::NotAnswering);
    }
    // A holder that writes no record of itself, with a process lock.
    QFile lockFile(later.lockFilePath());
    ASSERT_TRUE(lockFile.open(QIODevice::ReadWrite | QIODevice::Truncate));
    lockFile.close();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(QFile::encodeName(later.lockFilePath()).constData(), O_RDWR);
        struct flock lock;
        std::memset(&lock, 0, sizeof lock);
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char taken = ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
        if (::write(ready[1], &taken, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    char taken = 0;
    const bool told = ::read(ready[0], &taken, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    if (told && taken) {
        EXPECT_TRUE(later.awaitRunningInstance(300));
        EXPECT_EQ(CommandLineArgumentsManager::unreachableInstanceLine(later),
                  QStringLiteral("Another Quintaro (process %1) holds the lock but does not answer.").arg(holder));
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(told && taken);
}

// An instance that is starting and does not listen: the later start's waits
// for it to listen, to take the connection and to acknowledge share one
// bound, the time that a start may take, rather than each taking it anew.
TEST_F(BesideAStartingInstance, AllWaitsShareOneStartTime)
{
    const int startMs = 3000;
    later.setInstanceStartTimeout(startMs);
    QElapsedTimer waited;
    waited.start();
    // Only a hang outlasts this.
    EXPECT_TRUE(withinStartBound(std::async(std::launch::async,
                                            [&] {
                                                return later.awaitRunningInstance(
                                                    QtLocalPeer::instanceStartTimeoutMs * 2);
                                            }),
                                 "a start beside a starting instance", 10 * startMs));
    EXPECT_GE(waited.elapsed(), startMs);
    EXPECT_EQ(later.linkFailure(), QtLocalPeer::LinkFailure::StillStarting);

    // A socket file left behind is tried once, not waited past again.
    ASSERT_TRUE(leaveSocketFile(later.socketPath()));
    waited.restart();
    EXPECT_FALSE(withinStartBound(std::async(std::launch::async,
                                             [&] {
                                                 QLocalSocket socket;
                                                 return later.sendMessage(socket, QStringLiteral("[]"), 200);
                                             }),
                                  "a request once the start time is over", 10 * startMs));
    EXPECT_LT(waited.elapsed(), startMs);
    EXPECT_EQ(later.linkFailure(), QtLocalPeer::LinkFailure::StillStarting);
    QFile::remove(later.socketPath());
}
