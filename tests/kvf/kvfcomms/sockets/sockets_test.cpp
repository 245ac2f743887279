/*
 * Runs ClientSocket and ServerSocket against each other over the loopback address. A global
 * environment sets up settings, dispatchers and handlers once, while each fixture test gets its
 * own server on a free port. The server lives on the test's thread and the client usually on a
 * ClientOnThread, so blocking commands go through served(), which runs them on a worker while the
 * test's thread handles events. Some tests use a plain QTcpSocket as the peer to look at the bytes
 * themselves. Receive folder, test port and settings are shared by the whole process and are put
 * back by the tests that change them.
 */
#include "cblowfish.h"
#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfclientonthread.h"
#include "kvfdispatcherregistry.h"
#include "kvfparsedargs.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "messagedispatcher.h"
#include "qtprinters.h"
#include "serversocket.h"
#include "standindaemon.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>

namespace {

// Dispatchers are registered for 3000 to 3002, so 3000 and 3001 have handlers, while 3005 lies
// outside the range and has none.
constexpr int EchoType = 3000;
constexpr int FailType = 3001;
constexpr int UnservedType = 3005;

class SocketsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The names and the data folder are given before Init(), so that the settings are set up
        // under the test's own name.
        KVFSetUseAllUsers2(false);
        KVFSetProgramName(QStringLiteral("kvfsocketstest"));
        KVFSetIniName(QStringLiteral("kvfsocketstest"));
        KVFSetDataFolder(QStringLiteral("kvfsocketstest"), QString());
        KVFSettings::Init();
        // A keep-alive every second lets a test see two of them within its normal wait.
        KVFSettings::SetSetting(QStringLiteral("kvf"), QStringLiteral("keepalivesecs"), QStringLiteral("1"));
        KVFMessageType::AddBuiltinNames();
        KVFRegisterDispatcherInstantiationFunc(&TestDispatcher::Make, EchoType, EchoType + 2);
        // The cast makes a TestDispatcher method pass as a MessageDispatcher one, which is valid
        // only if it is called on a TestDispatcher. Make, registered for the same types, creates
        // exactly that.
        MessageDispatcher::AddCommandHandler(EchoType, static_cast<MessageDispatcher::Handler>(&TestDispatcher::EchoCmd));
        MessageDispatcher::AddCommandHandler(FailType, static_cast<MessageDispatcher::Handler>(&TestDispatcher::FailCmd));
        KVFRegisterDispatcherInstantiationFunc(&TestDispatcher::Make, KVFMessageType::eMsgSetupFileTransfer,
                                               KVFMessageType::eMsgSetupFileTransfer);
        MessageDispatcher::AddCommandHandler(KVFMessageType::eMsgSetupFileTransfer,
                                             static_cast<MessageDispatcher::Handler>(&TestDispatcher::SetupCmd));
    }

    // Echoes "x" with the side that ran it; refuses on demand.
    class TestDispatcher : public MessageDispatcher
    {
    public:
        using MessageDispatcher::MessageDispatcher;

        static MessageDispatcher *Make(const KVFParsedArgs &anArgs, std::vector<QString> &aReply, const QString &aPeer,
                                       const KVFNODE &aNode, KVFDispatchThread &aThread)
        {
            return new TestDispatcher(anArgs, aReply, aPeer, aNode, aThread);
        }
        void EchoCmd()
        {
            KVFArgs::MakeArg(SQLResult(), QStringLiteral("echo"), args.NamedScalar(QStringLiteral("x")));
            KVFArgs::MakeArg(SQLResult(), QStringLiteral("peer"), thePeerAddress);
        }
        // The client gets the message back as the error's text, and the file and line as its
        // "file" and "line" arguments.
        void FailCmd() { throw KVFError(QStringLiteral("refused"), QStringLiteral("handler.cpp"), 7); }
        // Accepts an announced file where the client asks for it.
        void SetupCmd()
        {
            KVFArgs::MakeArg(SQLResult(), QStringLiteral("target"), args.NamedScalar(QStringLiteral("target")));
        }
    };
};
// The initialiser runs before main(), so the environment is known before the first test starts.
// GoogleTest owns the object and deletes it.
const auto *const theEnvironment = ::testing::AddGlobalTestEnvironment(new SocketsEnvironment);

// Connects `raw` to the server and writes an introduction record by hand:
// "I", version 2, the node number (little-endian), byte 10 and the name.
bool introduceRawPeer(QTcpSocket &raw, quint16 port, quint16 node, char byte10, const char *name)
{
    raw.connectToHost(QHostAddress::LocalHost, port);
    if (!StandInDaemon::WaitFor([&] { return raw.state() == QAbstractSocket::ConnectedState; }))
        return false;
    // Bytes not set below stay zero, which also ends the name. The name starts at byte 12 and so
    // has 52 bytes at most.
    QByteArray intro(64, '\0');
    intro[0] = 'I';
    intro[1] = 2;
    // Node 12345 is 0x3039, so byte 2 becomes 0x39 and byte 3 becomes 0x30.
    intro[2] = char(node & 0xff);
    intro[3] = char(node >> 8);
    intro[10] = byte10;
    std::memcpy(intro.data() + 12, name, std::strlen(name));
    // True only means that the whole record was taken for sending; callers still have to wait for
    // the server to know the peer.
    return raw.write(intro) == intro.size();
}

// The server files the client under its process id and computer key. Client and test share one
// process, so the test can work out the same key.
KVFNODE clientNode()
{
    return KVFNODE(QCoreApplication::applicationPid(), GetComputerKeyV2());
}

// Records the notification events posted to it.
class MainObject : public QObject
{
public:
    bool event(QEvent *anEvent) override
    {
        if (anEvent->type() == KVFNotificationEvent::EventType) {
            kinds.append(QChar::fromLatin1(static_cast<KVFNotificationEvent *>(anEvent)->theNotificationKind));
            return true;
        }
        return QObject::event(anEvent);
    }
    QString kinds;
};

// Runs a blocking call on a worker and serves events here until it is done, since the call needs
// this thread's server to answer. A call that outlasts the 60 seconds is noted as a failure, but
// get() still waits for its end.
template<typename F>
auto served(F &&aCall) -> decltype(aCall())
{
    auto done = std::async(std::launch::async, std::forward<F>(aCall));
    EXPECT_TRUE(StandInDaemon::WaitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                       60000));
    return done.get();
}

class SocketsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theKVFMainObject = &theMainObject;
        // Port 0 lets the system choose a free port, which serverPort() then reports.
        ASSERT_TRUE(theServer.listen(QHostAddress::LocalHost, 0));
    }
    void TearDown() override
    {
        // The client goes first, while the server and the main object that its notifications are
        // posted to still exist.
        theClient.reset();
        theKVFMainObject = nullptr;
    }

    bool connectClient()
    {
        theClient = std::make_unique<ClientOnThread>(theServer.serverPort());
        return StandInDaemon::WaitFor([this] {
            // Both ends must have handled the other's introduction: the server has to know the
            // node before it can address the client, and the client needs its control before it
            // can send.
            return theServer.ControlFor(clientNode()) && theClient->socket->OwnControl();
        });
    }

    KVFError clientCommand(int aType, const std::vector<QString> &anArgs, KVFParsedArgs &aReply)
    {
        return served([&] { return ClientSocket::SendCommand(QString(), aType, anArgs, &aReply, QString(), nullptr); });
    }

    MainObject theMainObject;
    ServerSocket theServer;
    std::unique_ptr<ClientOnThread> theClient;
};

} // namespace

TEST_F(SocketsTest, CommandsAndRepliesTravelBothWays)
{
    ASSERT_TRUE(connectClient());
    KVFParsedArgs reply;
    ASSERT_FALSE(clientCommand(EchoType, {QStringLiteral("x=from client")}, reply));
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo")), QStringLiteral("from client"));
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("peer")), QStringLiteral("127.0.0.1"));

    // The server starts a command; the client's dispatch thread answers it.
    KVFParsedArgs serverReply;
    // The server may know many peers, so its command names the one it is meant for; the client's
    // call above names none.
    const KVFError sent = served([&] {
        return ServerSocket::SendCommand(KVFMessageType(EchoType), {QStringLiteral("x=from server")}, &serverReply,
                                         clientNode(), QString());
    });
    EXPECT_FALSE(sent) << qPrintable(sent.message());
    EXPECT_EQ(serverReply.NamedScalar(QStringLiteral("echo")), QStringLiteral("from server"));
}

// Short error replies also make a data unit exactly as long as a record.
TEST_F(SocketsTest, FailingAndUnservedCommandsAreAnsweredWithErrors)
{
    ASSERT_TRUE(connectClient());
    KVFParsedArgs reply;
    const KVFError refused = clientCommand(FailType, {}, reply);
    EXPECT_EQ(refused.message(), QStringLiteral("refused"));
    EXPECT_EQ(KVFArgs::NamedArg(refused.args(), QStringLiteral("file")), QStringLiteral("handler.cpp"));
    EXPECT_EQ(KVFArgs::NamedArg(refused.args(), QStringLiteral("line")), QStringLiteral("7"));

    // eMsgNop is a known message type but no handler was registered for it here, so it fails in
    // the same way as a number nobody knows.
    for (const int type : {UnservedType, int(KVFMessageType::eMsgNop)}) {
        SCOPED_TRACE(type);
        const KVFError unserved = clientCommand(type, {}, reply);
        EXPECT_TRUE(unserved.message().startsWith(QStringLiteral("No handler for message %1").arg(type)))
            << qPrintable(unserved.message());
    }
    // The dispatch thread went on.
    EXPECT_FALSE(clientCommand(EchoType, {QStringLiteral("x=again")}, reply));
}

TEST_F(SocketsTest, PasswordOfTheAddressEnciphersTheTraffic)
{
    // The setting holds the password enciphered with the built-in key.
    unsigned char block[16] = {};
    std::memcpy(block, "s3cret", 6);
    const QByteArray key("Kq8!wZ");
    const CBlowFish cipher(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
    cipher.Encrypt(block, 16, CBlowFish::ECB);
    const QString setting = QString::fromLatin1(QByteArray(reinterpret_cast<char *>(block), 16).toBase64());
    EXPECT_EQ(ClientSocket::DecodeConnectionPassword(setting), QStringLiteral("s3cret"));
    EXPECT_EQ(ClientSocket::DecodeConnectionPassword(QString()), QString());

    // The server looks passwords up by the peer's address, and an address without one gives an
    // empty string.
    EXPECT_EQ(theServer.GetPwd(QStringLiteral("127.0.0.1")), QString());
    theServer.SetPassword(QStringLiteral("127.0.0.1"), QStringLiteral("s3cret"));
    EXPECT_EQ(theServer.GetPwd(QStringLiteral("127.0.0.1")), QStringLiteral("s3cret"));
    // The client takes its password from the setting, so both ends are given theirs before the
    // connection is made.
    KVFSettings::SetSetting(QStringLiteral("kvf"), QStringLiteral("encryption_control"), setting);
    ASSERT_TRUE(connectClient());
    KVFParsedArgs reply;
    EXPECT_FALSE(clientCommand(EchoType, {QStringLiteral("x=secret")}, reply));
    EXPECT_EQ(reply.NamedScalar(QStringLiteral("echo")), QStringLiteral("secret"));

    // The setting is shared by the whole process; left in place, it would make the clients of
    // later tests encipher against servers without a password.
    KVFSettings::SetSetting(QStringLiteral("kvf"), QStringLiteral("encryption_control"), QString());
    theServer.SetPassword(QStringLiteral("127.0.0.1"), QString());
}

TEST_F(SocketsTest, OverlongPasswordSettingIsCutToSixteenBytes)
{
    // The 40 bytes are not real cipher text, so only the length of the result is checked, not its
    // content.
    const QString setting = QString::fromLatin1(QByteArray(40, 'q').toBase64());
    EXPECT_LE(ClientSocket::DecodeConnectionPassword(setting).size(), 16);
}

TEST_F(SocketsTest, ServerAnswersTheIntroductionAndSendsKeepAlives)
{
    QTcpSocket raw;
    ASSERT_TRUE(introduceRawPeer(raw, theServer.serverPort(), 12345, 7, "raw-peer"));
    QByteArray received;
    ASSERT_TRUE(StandInDaemon::WaitFor([&] {
        received += raw.readAll();
        // 66 bytes are the server's 64-byte introduction and two keep-alive bytes.
        return received.size() >= 66;
    }));
    EXPECT_EQ(received[0], 'I');
    // Two bytes hold only the low 16 bits of the server's node number, which is the process id
    // plus one. With process id 70000, 70001 & 0xFFFF is 4465, sent as 0x71 and 0x11.
    EXPECT_EQ(qint64(quint8(received[2])) | qint64(quint8(received[3])) << 8,
              (QCoreApplication::applicationPid() + 1) & 0xFFFF);
    EXPECT_EQ(received.mid(64, 2), QByteArray("KK"));
    // A silent client stays connected.
    EXPECT_EQ(raw.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(theServer.ControlFor(KVFNODE(12345, QStringLiteral("raw-peer"))));
}

TEST_F(SocketsTest, ConnectionThatNeverIntroducesItselfLeavesNoTrace)
{
    QSignalSpy disconnects(&theServer, &ServerSocket::kvfSigDisconnect);
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, theServer.serverPort());
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    raw.abort();
    // The condition never holds; the wait only gives the server 100 ms to see the connection come
    // and go.
    StandInDaemon::WaitFor([] { return false; }, 100);
    // Without an introduction there is no node, so no disconnection is signalled and the report
    // has no entry.
    EXPECT_EQ(disconnects.count(), 0);
    std::vector<QString> report;
    ServerSocket::ConnectionsReport(report);
    EXPECT_TRUE(report.empty());
}

TEST_F(SocketsTest, NotificationsReachTheClientAndTheirPayloadsWait)
{
    ASSERT_TRUE(connectClient());
    ServerSocket::PushNotification(clientNode(), 0, {QStringLiteral("table=orders")}, QStringLiteral("R"), false);
    // The flag is raised by the push itself, before the client has been told.
    EXPECT_TRUE(gNotificationPending);
    ASSERT_TRUE(StandInDaemon::WaitFor([this] { return theMainObject.kinds == QLatin1String("R"); }));

    std::vector<QString> payload;
    // Fetching takes the payload away and, as it was the last one waiting, clears the pending
    // flag.
    ServerSocket::GetNotification(clientNode(), 0, payload);
    EXPECT_EQ(KVFArgs::NamedArg(payload, QStringLiteral("table")), QStringLiteral("orders"));
    EXPECT_EQ(KVFArgs::NamedArg(payload, QStringLiteral("notificationdata")), QStringLiteral("R"));
    EXPECT_EQ(KVFArgs::NamedArg(payload, QStringLiteral("broadcast")), QStringLiteral("n"));
    EXPECT_FALSE(gNotificationPending);

    // "A" carries no payload; two kinds in a row go out as two records.
    ServerSocket::PushNotification(clientNode(), 0, {}, QStringLiteral("A"), false);
    ServerSocket::PushNotification(clientNode(), 0, {}, QStringLiteral("Q"), false);
    // The main object adds up the kinds, so the "R" from above is still in front.
    ASSERT_TRUE(StandInDaemon::WaitFor([this] { return theMainObject.kinds == QLatin1String("RAQ"); }));
    std::vector<QString> untouched{QStringLiteral("keep=1")};
    ServerSocket::GetNotification(KVFNODE(999, QStringLiteral("nobody")), 0, untouched);
    // A node with nothing waiting leaves the caller's vector as it was, rather than emptying it.
    EXPECT_EQ(untouched, std::vector<QString>{QStringLiteral("keep=1")});
    payload.clear();
    ServerSocket::GetNotification(clientNode(), 0, payload);
    // "Q" was pushed without arguments but still left a payload to fetch. The "A" before it left
    // none, so the first payload found is that of "Q".
    EXPECT_EQ(KVFArgs::NamedArg(payload, QStringLiteral("notificationdata")), QStringLiteral("Q"));
}

TEST_F(SocketsTest, SecondPendingKindWaitsForTheFirstRecord)
{
    ASSERT_TRUE(connectClient());
    // Both marked before a send pass runs: the second kind waits its turn.
    theServer.Notify(clientNode(), 0, 'X');
    theServer.Notify(clientNode(), 0, 'Y');
    // No events were served between the two calls, so both kinds were waiting at once; they must
    // arrive singly and in the order they were marked.
    ASSERT_TRUE(StandInDaemon::WaitFor([this] { return theMainObject.kinds == QLatin1String("XY"); }));
}

TEST_F(SocketsTest, ConnectionsReportListsEachPeer)
{
    ASSERT_TRUE(connectClient());
    // The user, computer and program details come from this call and not from the introduction.
    ServerSocket::RecordConnection(clientNode(), QStringLiteral("ann"), QStringLiteral("pc1"), QStringLiteral("prog"),
                                   QStringLiteral("77"), QStringLiteral("key1"));
    std::vector<QString> report;
    ServerSocket::ConnectionsReport(report);
    // Each entry ends in the peer's index, and with one peer connected it is 0.
    const std::pair<const char *, QString> expected[] = {
        {"buildnumber:0", QStringLiteral("77")},   {"computername:0", QStringLiteral("pc1")},
        {"computer_key:0", QStringLiteral("key1")}, {"program_name:0", QStringLiteral("prog")},
        {"username:0", QStringLiteral("ann")},     {"dropouts:0", QStringLiteral("0")},
        {"active:0", QStringLiteral("Y")},
        {"pid:0", QString::number(QCoreApplication::applicationPid())},
    };
    for (const auto &entry : expected) {
        SCOPED_TRACE(entry.first);
        // Entries are matched whole, such as "username:0=ann", wherever they stand in the report.
        EXPECT_NE(std::find(report.begin(), report.end(), QLatin1String(entry.first) + QLatin1Char('=') + entry.second),
                  report.end());
    }
}

TEST_F(SocketsTest, RefusedConnectionIsReportedOnceAndRetried)
{
    // The number is read before close(), after which the server no longer has one. Nobody listens
    // on that port then, so each attempt is refused.
    const quint16 port = theServer.serverPort();
    theServer.close();
    ClientOnThread client(port);
    // Waiting for a second retry gives a repeated report the chance to show up before the count is
    // checked.
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return client.socket->RetryCount() >= 2; }));
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return client.disconnections >= 1; }));
    EXPECT_EQ(client.disconnections, 1);
}

TEST(SocketStateText, NamesEveryState)
{
    EXPECT_EQ(FormatSocketState(QAbstractSocket::UnconnectedState), QStringLiteral("UnconnectedState"));
    EXPECT_EQ(FormatSocketState(QAbstractSocket::ClosingState), QStringLiteral("ClosingState"));
    // 42 is not a value of the enumeration, so this covers the text for unknown states.
    EXPECT_EQ(FormatSocketState(QAbstractSocket::SocketState(42)), QStringLiteral("???"));
}

TEST(ClientSocketHandle, SocketIsNotFreedWhileAHandleHoldsIt)
{
    const QString name = QStringLiteral("held");
    std::promise<void> created;
    std::promise<void> release;
    // The two promises fix the order: the socket exists before the handle is taken, and deletion
    // starts only once the handle holds it. The socket is created and deleted on the same thread.
    auto owner = std::async(std::launch::async, [&] {
        auto *socket = new ClientSocket(name);
        created.set_value();
        release.get_future().wait();
        delete socket;
    });
    created.get_future().wait();
    // Kept in a unique_ptr so that the test can let go of it at a chosen moment.
    auto handle = std::make_unique<ClientSocket::Handle>(name);
    ASSERT_TRUE(*handle);
    release.set_value();
    // Once the socket is no longer found, its destructor waits for the handle.
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return !ClientSocket::Handle(name); }));
    EXPECT_EQ((*handle)->ServerName(), name);
    // A time-out here means that the delete on the other thread has not returned yet.
    EXPECT_EQ(owner.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    handle.reset();
    EXPECT_EQ(owner.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// A client socket that goes with its peer introduced takes the peer's
// watchdog with it, so that no timer of the gone socket fires later.
TEST_F(SocketsTest, AClientSocketThatGoesTakesItsWatchdogWithIt)
{
    ClientSocket::theTestHost = QStringLiteral("127.0.0.1");
    ClientSocket::theTestPort = theServer.serverPort();
    auto socket = std::make_unique<ClientSocket>(QStringLiteral("watched"));
    // This socket lives on the test's thread and has no ClientOnThread to start it, so the call is
    // made by hand.
    socket->OnOwningThreadReady();
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return socket->OwnControl() && theServer.ControlFor(clientNode()); }));
    // A QPointer becomes null when its object is deleted, so it can be asked about the timer after
    // the socket is gone.
    const QPointer<QTimer> watchdog = socket->OwnControl()->theKeepAliveTimer;
    ASSERT_FALSE(watchdog.isNull());
    socket.reset();
    ClientSocket::theTestPort = 0;
    EXPECT_TRUE(watchdog.isNull());
}

TEST_F(SocketsTest, AnnouncedFileIsPlacedAndItsIdCollectedByTheNextCommand)
{
    QTemporaryDir received;
    QTemporaryDir source;
    CommonSocket::theReceiveFolder = received.path();
    QByteArray bytes;
    // The values repeat every 253 bytes, so lost or swapped blocks would normally change the
    // inflated content.
    for (int i = 0; i < 200000; ++i)
        bytes.append(char(i % 253));
    const QString path = source.filePath(QStringLiteral("report.txt"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing writes out the buffered bytes; the client later opens the file by its path.
    out.close();
    ASSERT_TRUE(connectClient());

    QSignalSpy progress(theClient->socket, &ClientSocket::kvfSigFileProgress);
    // The target is written with a backslash, yet the file is looked for below as docs/report.txt,
    // so the separator must be converted on the way.
    const std::vector<QString> args{QStringLiteral("target=docs\\report.txt"), QStringLiteral("nfiles=1"),
                                    QStringLiteral("nfile=1"), QStringLiteral("file_id=F7")};
    KVFParsedArgs reply;
    const KVFError sent = served([&] {
        return ClientSocket::SendCommand(QString(), KVFMessageType::eMsgFileTransfer, args, &reply, path, nullptr);
    });
    ASSERT_FALSE(sent) << qPrintable(sent.message());
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress.front().front().toString(), QStringLiteral("report.txt"));

    // The next command first collects the file's answer.
    const int filesBefore = CommonSocket::theFilesSent;
    EXPECT_FALSE(clientCommand(EchoType, {QStringLiteral("x=after")}, reply));
    EXPECT_EQ(CommonSocket::theFilesSent, filesBefore + 1);
    QStringList ids;
    theClient->socket->_PopAckedSentFiles(KVFNODE(), ids, false);
    EXPECT_EQ(ids, QStringList{QStringLiteral("F7")});

    // The server keeps the file as the client sent it: compressed.
    QFile placed(received.filePath(QStringLiteral("docs/report.txt")));
    ASSERT_TRUE(placed.exists());
    QBuffer inflated;
    inflated.open(QIODevice::WriteOnly);
    ASSERT_TRUE(CommonSocket::Uncompress(placed, inflated));
    EXPECT_EQ(inflated.data(), bytes);
    // The name with "~~~" is only used while the file comes in; none may be left once the file is
    // in place.
    EXPECT_FALSE(QFile::exists(received.filePath(QStringLiteral("docs/report.txt~~~"))));
    CommonSocket::theReceiveFolder.clear();
}

TEST_F(SocketsTest, FileFromTheServerIsInflatedIntoPlaceOnTheClient)
{
    QTemporaryDir received;
    QTemporaryDir source;
    CommonSocket::theReceiveFolder = received.path();
    // 16 bytes repeated 5000 times give 80000 bytes, which compress to far fewer.
    const QByteArray bytes = QByteArray("settings export\n").repeated(5000);
    QBuffer plain;
    plain.setData(bytes);
    plain.open(QIODevice::ReadOnly);
    const QString gzPath = source.filePath(QStringLiteral("export.gz"));
    QFile gz(gzPath);
    // The server is given a file that is already compressed, and the client must turn it back into
    // the plain bytes.
    ASSERT_TRUE(CommonSocket::Compress(plain, gz));
    ASSERT_TRUE(connectClient());

    const std::vector<QString> args{QStringLiteral("target=in/export.txt"), QStringLiteral("nfiles=1"),
                                    QStringLiteral("nfile=1"), QStringLiteral("file_id=S1"), QStringLiteral("ro=y")};
    KVFParsedArgs reply;
    const KVFError sent = served([&] {
        return ServerSocket::SendCommand(KVFMessageType(KVFMessageType::eMsgFileTransfer), args, &reply, clientNode(),
                                         gzPath);
    });
    ASSERT_FALSE(sent) << qPrintable(sent.message());
    // As on the client's side, the next command to the peer collects the file's response; after it
    // the id can be fetched and the file is in place.
    const KVFError next = served([&] {
        return ServerSocket::SendCommand(KVFMessageType(EchoType), {QStringLiteral("x=1")}, &reply, clientNode(),
                                         QString());
    });
    EXPECT_FALSE(next) << qPrintable(next.message());
    std::vector<QString> ids;
    ServerSocket::PopAckedSentFiles(clientNode(), ids);
    EXPECT_EQ(ids, std::vector<QString>{QStringLiteral("S1")});

    QFile placed(received.filePath(QStringLiteral("in/export.txt")));
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), bytes);
    // "ro=y" among the arguments asks the receiver to leave the file without write permission.
    EXPECT_FALSE(placed.permissions() & QFileDevice::WriteOwner);
    // Some systems, Windows among them, refuse to delete a read-only file, which would keep the
    // temporary folder from being removed.
    QFile::setPermissions(placed.fileName(), placed.permissions() | QFileDevice::WriteOwner);
    CommonSocket::theReceiveFolder.clear();
}

TEST_F(SocketsTest, BroadcastReachesEveryOtherPeerButNotItsSender)
{
    ASSERT_TRUE(connectClient());
    QTcpSocket raw;
    ASSERT_TRUE(introduceRawPeer(raw, theServer.serverPort(), 54321, 3, "other-pc"));
    const KVFNODE other(54321, QStringLiteral("other-pc"));
    // The broadcast goes to the peers the server knows at that moment, so the raw peer has to be
    // registered first.
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return bool(theServer.ControlFor(other)); }));

    ServerSocket::PushNotification(clientNode(), 0, {QStringLiteral("what=all")}, QStringLiteral("B"), true);
    // After the 64-byte introduction come "K" bytes and 64-byte records.
    QByteArray received;
    QByteArray note;
    ASSERT_TRUE(StandInDaemon::WaitFor([&] {
        received += raw.readAll();
        // Each pass walks the whole buffer again from byte 64, one byte for a "K" and 64 for a
        // record. A record that is still incomplete is stepped over and found whole on a later
        // pass: after two "K" bytes it starts at 66 and needs 130 bytes.
        for (int at = 64; at < received.size();) {
            if (received[at] == 'K') {
                ++at;
                continue;
            }
            if (received.size() - at >= 64 && received[at] == 'N')
                note = received.mid(at, 4);
            at += 64;
        }
        return !note.isEmpty();
    }));
    // The literal is split because "\x00B" would be read as a single hex escape, and the length is
    // given because of the zero byte inside it.
    EXPECT_EQ(note, QByteArray("N\x01\x00" "B", 4));
    std::vector<QString> payload;
    ServerSocket::GetNotification(other, 0, payload);
    EXPECT_EQ(KVFArgs::NamedArg(payload, QStringLiteral("what")), QStringLiteral("all"));
    // The last argument of PushNotification() comes back as "broadcast", here "y" and in the
    // earlier test "n".
    EXPECT_EQ(KVFArgs::NamedArg(payload, QStringLiteral("broadcast")), QStringLiteral("y"));
    // The sender itself has no other target here: it hears nothing.
    StandInDaemon::WaitFor([] { return false; }, 100);
    EXPECT_TRUE(theMainObject.kinds.isEmpty());
    std::vector<QString> none;
    // The sender must have no payload waiting either, not merely have missed the event.
    ServerSocket::GetNotification(clientNode(), 0, none);
    EXPECT_TRUE(none.empty());
}
