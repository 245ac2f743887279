#include "serverkit.h"

#include "backupagent.h"
#include "commonsocket.h"
#include "kvfclientcomms.h"
#include "kvfmessagetype.h"
#include "kvfpeercredentials.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfsqlcolumn.h"
#include "standindaemon.h"

#include <QBuffer>
#include <QFile>
#include <QHostInfo>

#include <unistd.h>

#include <algorithm>

using Args = std::vector<QString>;
using T = KVFMessageType;

namespace {

QByteArray pattern(int aSize)
{
    QByteArray bytes;
    bytes.reserve(aSize);
    for (int i = 0; i < aSize; ++i)
        bytes.append(char((i * 7) % 251));
    return bytes;
}

QString writeFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile file(aPath);
    file.open(QIODevice::WriteOnly);
    file.write(aBytes);
    return aPath;
}

// A primary main object that takes emitted results.
class EmittingMainObject : public QObject
{
    Q_OBJECT

public slots:
    void OnEmittableResult(const QByteArray &aResult) { received.append(aResult); }

public:
    QList<QByteArray> received;
};

QByteArray readFile(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(ServerTest, ClientLogsInPingsAndWorksOnObjectsAndReports)
{
    const Outcome ping = Call(T::eMsgPing, {});
    ASSERT_TRUE(ping.ok) << qPrintable(ping.error);
    EXPECT_EQ(ping.Scalar("build"), "718");
    EXPECT_EQ(ping.Scalar("hostname"), QHostInfo::localHostName());

    EXPECT_EQ(Call(T::eMsgListUsers, {"_user_id_=4"}).error, "Not logged in");
    EXPECT_EQ(ClientLogIn(Ann, "wrong").error, "Incorrect password");
    const Outcome login = ClientLogIn(Ann);
    ASSERT_TRUE(login.ok) << qPrintable(login.error);
    EXPECT_EQ(login.Scalar("dbname"), "kvfservertest");
    EXPECT_EQ(login.Vector("user_id"), QStringList{"4"});
    EXPECT_EQ(Call(T::eMsgListUsers, {}).Vector("name").size(), 5);
    std::vector<QString> connections;
    ServerSocket::ConnectionsReport(connections);
    EXPECT_TRUE(std::any_of(connections.begin(), connections.end(),
                            [](const QString &entry) { return entry.endsWith("=ann"); }));

    const Args colour{"widgetname=colours", "mode=colour"};
    auto object = [&](Args anArgs) {
        anArgs.insert(anArgs.end(), colour.begin(), colour.end());
        return Call(T::eMsgDBObject, anArgs);
    };
    EXPECT_TRUE(object({"phase=update", "action=add", "fields=simple_no_name;simple_no_hue", "simple_no_name=Teal",
                        "simple_no_hue=green"})
                    .ok);
    EXPECT_TRUE(object({"phase=update", "action=add", "fields=simple_no_name;simple_no_hue", "simple_no_name=Olive",
                        "simple_no_hue=green"})
                    .ok);
    EXPECT_EQ(object({"phase=fetchmore"}).Vector("simple_name"), QStringList({"Olive", "Teal"}));
    EXPECT_TRUE(object({"phase=update", "action=rename", "simple_object_id=1", "simple_tr_text=Lagoon"}).ok);
    EXPECT_TRUE(object({"phase=update", "action=delete", "simple_object_id=2"}).ok);
    EXPECT_EQ(object({"phase=fetchmore"}).Vector("simple_name"), QStringList{"Lagoon"});

    const Outcome report = Call(T::eMsgDBObjectKVFBuiltin, {"widgetname=reportframe", "phase=fetchmore",
                                                           "id_kvf_report_type=4", "generate=y", "arg_name:0=HUE",
                                                           "arg:0=green"});
    ASSERT_TRUE(report.ok) << qPrintable(report.error);
    EXPECT_EQ(report.Vector("name"), QStringList{"Lagoon"});

    // Every failure comes back as an error reply, and the link stays usable.
    const Outcome missing = Call(T::eMsgExample, {});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Internal error missing scalar text");
    EXPECT_EQ(Call(T::eMsgTest, {"test=error", "text=refused here"}).error, "refused here");
    EXPECT_TRUE(Call(T::eMsgUserExample, {}).error.startsWith("No handler"));
    EXPECT_EQ(Call(T::eMsgExample, {"text=still"}).Scalar("result"), "still!!");
}

TEST_F(ServerTest, FilesTravelBothWays)
{
    const QByteArray document = pattern(200000);
    const QString source = writeFile(Path("document.bin"), document);
    const Args announce{"target=docs/report.bin", "nfiles=1", "nfile=1", "file_id=F7", "clobberable=n",
                        "file_lock_code="};
    Args anonymous = announce;
    anonymous.push_back("_user_id_=4");
    EXPECT_EQ(Call(T::eMsgFileTransfer, anonymous, source).error, "Not logged in");
    ASSERT_TRUE(ClientLogIn(Ann).ok);
    const Outcome sent = Call(T::eMsgFileTransfer, announce, source);
    ASSERT_TRUE(sent.ok) << qPrintable(sent.error);
    EXPECT_TRUE(Call(T::eMsgNop, {}).ok);  // collects the file's own answer
    const QString placed = Path("received/docs/report.bin");
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return QFile::exists(placed); }));
    // The server keeps the file as the client sent it: compressed.
    QFile compressed(placed);
    QBuffer inflated;
    inflated.open(QIODevice::WriteOnly);
    ASSERT_TRUE(CommonSocket::Uncompress(compressed, inflated));
    EXPECT_EQ(inflated.data(), document);

    // Base64 blocks, both ways; one byte past a block makes two blocks.
    const QByteArray large = pattern(0xFFFFF + 1);
    const QString upload = writeFile(Path("upload.bin"), large);
    KVFError uploaded;
    ASSERT_TRUE(Served([&] {
        KVFParsedArgs reply;
        // The closing command carries only what the caller gives it.
        uploaded = LegacyTransmitClientFileRequest(T::eMsgSendFileAsBase64Epilog, {"_user_id_=4"}, upload, reply);
    }));
    ASSERT_FALSE(uploaded) << qPrintable(uploaded.message());
    EXPECT_EQ(readFile(Path("uploads/upload.bin")), large);

    const QString offered = writeFile(Path("offered.bin"), pattern(300001));
    ASSERT_TRUE(Call(DownloadType, {"file=" + offered}).ok);
    const QString downloaded = Path("downloaded.bin");
    EXPECT_FALSE(MessageDispatcher::LegacyClientCompleteFileReceive(downloaded));
    EXPECT_EQ(readFile(downloaded), pattern(300001));
    // Nothing more was collected.
    EXPECT_EQ(MessageDispatcher::LegacyClientCompleteFileReceive(downloaded).message(), "Internal error");
}

TEST_F(ServerTest, HostileRequestsAreRefusedAsErrors)
{
    ASSERT_TRUE(ClientLogIn(Ann).ok);
    Column("insert into xk_colour (name, hue) values ('Teal', 'green')", "x");
    KVFSettings::SetSetting("kvf", "base64maxbytes", "16");
    const QString tooLong = QString(1398101, QLatin1Char('A'));
    const QString file = writeFile(Path("any.txt"), "any");
    struct Case { int type; Args args; QString error; QString file = QString(); };
    const Case cases[] = {
        {T::eMsgDBObject, {"phase=fetchmore", "mode=nosuchmode"}, "Unknown mode nosuchmode"},
        {T::eMsgDBObject, {"phase=fetchmore", "mode=colour", "simple_parent_field=id; drop table xk_colour"},
         "Unknown column id; drop table xk_colour"},
        {T::eMsgDBObject,
         {"phase=update", "action=add", "mode=colour", "fields=simple_no_name) values (1); drop table kvf_user; --"},
         "Unknown column name) values (1)"},
        {T::eMsgDBObject, {"phase=update", "action=add", "mode=colour", "fields=simple_no_secret", "simple_no_secret=1"},
         "Unknown column secret"},
        {T::eMsgDBObject, {"phase=update", "action=delete", "mode=colour", "simple_object_id=1 or 1=1"},
         "Invalid simple_object_id"},
        {T::eMsgDBObject, {"phase=update", "action=delete", "mode=colour", "simple_object_id=abc"},
         "Invalid simple_object_id"},
        {T::eMsgDBObject, {"phase=edit", "mode=colour", "simple_object_id=1; drop table xk_colour"},
         "Invalid simple_object_id"},
        {T::eMsgListUser, {"rowid=1' or '1'='1"}, "User not found"},
        {T::eMsgLogin, LoginArgs("x' or 1=1 --", "x"), "User not found"},
        {T::eMsgFileTransfer, {"target=/etc/passwd", "clobberable=y", "file_id=1", "file_lock_code="},
         "Update failed, invalid client file", file},
        {T::eMsgFileTransfer, {"target=../../x", "clobberable=y", "file_id=1", "file_lock_code="},
         "Update failed, invalid client file", file},
        {T::eMsgSendFileAsBase64Block, {"nblock=0", "encoded=" + tooLong}, "Internal error"},
        {T::eMsgSendFileAsBase64Block, {"nblock=0", "encoded=" + QString(QByteArray(17, 'x').toBase64())},
         "File too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.error));
        const Outcome outcome = Call(c.type, c.args, c.file);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.error);
    }
    // A quote and a semicolon in a value are stored as they are.
    EXPECT_TRUE(Call(T::eMsgDBObject, {"phase=update", "action=rename", "mode=colour", "simple_object_id=1",
                                       "simple_tr_text=x'; drop table kvf_user; --"})
                    .ok);
    EXPECT_EQ(Value("select name from xk_colour where id = 1", "name"), "x'; drop table kvf_user; --");
    EXPECT_EQ(Value("select count(*) as n from kvf_user", "n"), "5");
    KVFSettings::RemoveSetting("kvf", "base64maxbytes");
}

TEST_F(ServerTest, Base64TransferOfAPeerThatLeavesIsFreed)
{
    MessageDispatcher::PeerGone(DirectNode(), true);
    ASSERT_TRUE(ClientLogIn(Ann).ok);
    ASSERT_TRUE(LogIn(Ann).ok);
    const ScopedKvfSetting oneTransfer("base64maxtransfers", "1");
    const Args firstBlock{"cmd=sendfileasbase64block", "nblock=0", "encoded=eA=="};
    ASSERT_TRUE(Call(T::eMsgSendFileAsBase64Block, firstBlock).ok);
    Args direct = firstBlock;
    direct.push_back("_user_id_=4");
    EXPECT_EQ(Direct(T::eMsgSendFileAsBase64Block, direct).error, "Too many file transfers");

    // The client leaves mid-transfer; once the server gives up waiting for
    // it to come back, its place is free.
    const ScopedKvfSetting noWait("connectiontimeoutseconds", "0");
    theClient.reset();
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return !theServer->ControlFor(ClientNode()); }));
    EXPECT_TRUE(Direct(T::eMsgSendFileAsBase64Block, direct).ok);

    MessageDispatcher::PeerGone(DirectNode(), true);
}

TEST_F(ServerTest, BackupWhileTheServerRuns)
{
    ASSERT_TRUE(ClientLogIn(Ann).ok);
    BackupAgent agent([] { return QDateTime::fromString("2024-03-11T09:30:00", Qt::ISODate); });
    ASSERT_EQ(agent.theBackupCycle, "w");  // never backed up: the last Saturday's is due
    agent.OnBackupTimer();
    const QString slot = KVFGetDataPath() + "/db/bkup/w/2/db.bkp";
    EXPECT_TRUE(QFile::exists(slot));
    EXPECT_EQ(Value("select backup_cycle from kvf_backup", "backup_cycle"), "w");
    EXPECT_EQ(Call(T::eMsgListUsers, {}).Vector("name").size(), 5);
}

TEST_F(ServerTest, AutomaticLoginTakesTheAccountBehindTheConnection)
{
    const QString account = KVFUserNameOfUid(::getuid());
    ASSERT_FALSE(account.isEmpty());
    KVFSqlColumn("insert into kvf_user (user_id, name, full_name, enabled) values (7, '" + account + "', 'Me', 'y')",
                 "x");
    auto automatic = [&](const QString &aClaim) {
        return Args{"mode=login", "usersamname=OSX\\" + aClaim, "username=" + aClaim, "build_number=1",
                    "clienttime=2024-03-11T09:30:00", "autologinas=y", "program_name=kvfclient", "pid=1",
                    "_host_name_=here", "computer_key=KEY"};
    };
    EXPECT_EQ(Call(T::eMsgLogin, automatic("ann")).error, "Automatic login refused for ann");
    // Without the connection there is no account to take.
    EXPECT_EQ(Direct(T::eMsgLogin, automatic(account)).error, "Automatic login refused for " + account);
    const Outcome login = Call(T::eMsgLogin, automatic(account));
    ASSERT_TRUE(login.ok) << qPrintable(login.error);
    EXPECT_EQ(login.Vector("user_id"), QStringList{"7"});
    EXPECT_TRUE(Call(T::eMsgDBObject, {"phase=fetchmore", "mode=colour", "widgetname=c", "_user_id_=7"}).ok);
    // A password makes it an ordinary login.
    Args withPassword = automatic(account);
    withPassword.push_back("password=guess");
    EXPECT_EQ(Call(T::eMsgLogin, withPassword).error, "Incorrect password");
}

TEST_F(ServerTest, EmittedResultReachesTheClientsMainObject)
{
    EXPECT_EQ(Call(T::eMsgEmittableResult, {"_user_id_=4", "x=1"}).error, "Not logged in");
    EmittingMainObject emitter;
    theKVFMainObject = &emitter;
    KVFError sent;
    ASSERT_TRUE(Served([&] {
        KVFParsedArgs reply;
        sent = ServerSocket::SendCommand(KVFMessageType(T::eMsgEmittableResult), {"x=1"}, &reply, ClientNode(),
                                         QString());
    }));
    EXPECT_FALSE(sent) << qPrintable(sent.message());
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return !emitter.received.isEmpty(); }));
    KVFParsedArgs emitted(emitter.received.front());
    emitted.Parse();
    EXPECT_EQ(emitted.NamedScalar("x", true), "1");
    theKVFMainObject = &theMainObject;
}

#include "server_test.moc"
