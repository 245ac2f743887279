#include "serverkit.h"

#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfdispatcherregistry.h"
#include "kvffileutils.h"
#include "kvfinit.h"
#include "kvfmessagetype.h"
#include "kvfpassword.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfschema.h"
#include "kvfserver.h"
#include "kvfsettings.h"
#include "kvfsql.h"
#include "kvfsqlcolumn.h"
#include "standindaemon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <chrono>
#include <future>

const TestUser Ann{QStringLiteral("4"), QStringLiteral("ann"), QStringLiteral("ann-pass")};
const TestUser Bob{QStringLiteral("5"), QStringLiteral("bob"), QStringLiteral("bob-pass")};
const TestUser Carl{QStringLiteral("6"), QStringLiteral("carl"), QStringLiteral("carl-pass")};

namespace {

// Where the tests' server puts a file uploaded as base64 blocks.
QString theUploadTarget;

// A program's dispatcher: database objects of the modes "colour" and
// "shade", a download command, and uploads put into place.
class TestServerDispatcher : public MessageDispatcher
{
public:
    using MessageDispatcher::MessageDispatcher;

    static MessageDispatcher *Make(const KVFParsedArgs &anArgs, std::vector<QString> &aReply, const QString &aPeer,
                                   const KVFNODE &aNode, KVFDispatchThread &aThread)
    {
        return new TestServerDispatcher(anArgs, aReply, aPeer, aNode, aThread);
    }

    QString TypeForTable(const QString &) override { return QStringLiteral("0"); }
    void DBObjectCmd_simple_crud_delete_specialisation(const QString &) override {}

    void DBObjectCmd() override
    {
        const QString phase = args.NamedScalar(QStringLiteral("phase"));
        const QString action = args.NamedScalar(QStringLiteral("action"), true);
        if (phase == QLatin1String("fetchmore"))
            DBObjectCmd_simple_crud_load(!args.HasNamedArg(QStringLiteral("descending")));
        else if (phase == QLatin1String("edit"))
            KVFDBObjectCmd_simple_edit_load();
        else if (phase == QLatin1String("permissions"))
            DBObjectCmd_permissions_load();
        else if (action == QLatin1String("add"))
            DBObjectCmd_simpleadd_update();
        else if (action == QLatin1String("rename"))
            DBObjectCmd_simplerename_update();
        else if (action == QLatin1String("delete"))
            DBObjectCmd_simple_crud_delete();
        else if (action == QLatin1String("permission"))
            DBObjectCmd_permissions_update();
        else if (action == QLatin1String("edit")) {
            // An edit and a rename of the same row commit together.
            KVFDBObjectCmd_simple_edit_update();
            if (args.HasNamedArg(QStringLiteral("simple_tr_text")))
                DBObjectCmd_simplerename_update();
            else
                DatabaseRequest(QStringLiteral("select 1"), eTransactionCommit);
        }
    }

    void Dispatch(const KVFMessageType &aType) override
    {
        if (aType.id == DownloadType) {
            AuthoriseCommand(false);
            QFile file(args.NamedScalar(QStringLiteral("file")));
            if (!file.open(QIODevice::ReadOnly))
                throw KVFError(QStringLiteral("no such file"), QStringLiteral(__FILE__), __LINE__);
            LegacyTransmitFileToClient(file);
            return;
        }
        MessageDispatcher::Dispatch(aType);
        if (aType.id == KVFMessageType::eMsgSendFileAsBase64Epilog && KVFIsServerSide(*this))
            LegacyCompleteFileReceive(theUploadTarget);
    }
};

class ServerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        KVFSetUseAllUsers2(false);
        KVFSetProgramName(QStringLiteral("kvfservertest"));
        KVFSetIniName(QStringLiteral("kvfservertest"));
        KVFSetDataFolder(QStringLiteral("kvfservertest"), QString());
        KVFSettings::Init();
        KVFSetBuildAndRelease(QStringLiteral("718"), QStringLiteral("06_00"));
        KVFMessageType::AddBuiltinNames();
        KVFRegisterBuiltinHandlers();
        KVFRegisterServerHandlers();
        KVFRegisterDispatcherInstantiationFunc(&TestServerDispatcher::Make, 0, 25);
        KVFRegisterDispatcherInstantiationFunc(&TestServerDispatcher::Make, DownloadType, DownloadType);
        MessageDispatcher::theModeTableMap[QStringLiteral("colour")] = QStringLiteral("xk_colour");
        MessageDispatcher::theModeTableMap[QStringLiteral("shade")] = QStringLiteral("jw_facet");
    }
};
const auto *const theEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

const QString &digestOf(const TestUser &aUser)
{
    static std::map<QString, QString> theDigests;
    QString &digest = theDigests[aUser.name];
    if (digest.isEmpty())
        digest = aUser.name == Carl.name ? KVFLegacyPasswordDigest(aUser.password.toUtf8())
                                         : KVFPasswordDigest(aUser.password);
    return digest;
}

void addUser(KVFSql &aSql, const TestUser &aUser, bool anAdmin, int aPermitReports)
{
    aSql.DatabaseRequest(QStringLiteral("insert into kvf_user (user_id, name, full_name, password, admin, enabled, "
                                        "sam_name, permit_reports, password_expires) values (?, ?, ?, ?, ?, 'y', ?, ?, "
                                        "date('NOW', '+10 day'))"),
                         QVariantList{aUser.id, aUser.name, aUser.name.toUpper(), digestOf(aUser),
                                      anAdmin ? QStringLiteral("y") : QStringLiteral("n"),
                                      QStringLiteral("OSX\\") + aUser.name, aPermitReports},
                         KVFSql::eTransactionNone);
}

} // namespace

QStringList Outcome::Vector(const QString &aName) const
{
    QStringList values;
    for (const QString &value : reply.NamedVector(aName))
        values << value;
    return values;
}

ScopedKvfSetting::ScopedKvfSetting(const QString &aKey, const QString &aValue)
    : theKey(aKey)
{
    KVFSettings::SetSetting(QStringLiteral("kvf"), aKey, aValue);
}

ScopedKvfSetting::~ScopedKvfSetting()
{
    KVFSettings::RemoveSetting(QStringLiteral("kvf"), theKey);
}

std::vector<QString> LoginArgs(const QString &aName, const QString &aPassword)
{
    return {QStringLiteral("mode=login"),
            QStringLiteral("username=") + aName,
            QStringLiteral("_host_name_=testhost"),
            QStringLiteral("build_number=12"),
            QStringLiteral("usersamname=OSX\\") + aName,
            QStringLiteral("program_name=kvfclient"),
            QStringLiteral("computer_key=KEY-1"),
            QStringLiteral("clienttime=") + QDateTime::currentDateTime().toString(Qt::ISODate),
            QStringLiteral("password=") + aPassword};
}

void ServerDatabaseTest::SetUp()
{
    ASSERT_TRUE(theDir.isValid());
    qputenv(kKVFUserDataRootVariable, Path("data").toLocal8Bit());
    KVFCopyFolder(QStringLiteral(KVF_SOURCE_DIR "/kvf/server/dbms"), Path("base/dbms"));
    KVFCopyFolder(QStringLiteral(KVF_SOURCE_DIR "/tests/data/kvf/server/dbms"), Path("base/dbms"));
    KVFInitDatabase(QStringLiteral("kvfservertest"), Path("base"), false, QStringLiteral("client"), QString());
    KVFSql sql(KVFSql::Node(0, QString()));
    addUser(sql, Ann, true, 1);
    addUser(sql, Bob, false, 0);
    addUser(sql, Carl, false, 0);
    MessageDispatcher::ForgetLogin(DirectNode());
    CommonSocket::theReceiveFolder = Path("received");
    theUploadTarget = Path("uploads/upload.bin");
    QDir().mkpath(Path("uploads"));
}

void ServerDatabaseTest::TearDown()
{
    KVFSql::TerminateDbms(false);
    CommonSocket::theReceiveFolder.clear();
    qunsetenv(kKVFUserDataRootVariable);
}

Outcome ServerDatabaseTest::Direct(int aType, const std::vector<QString> &anArgs, const QString &aPeer,
                                   bool aServerSide)
{
    KVFDispatchThread thread(aServerSide, DirectNode(), aPeer, QString());
    const KVFParsedArgs parsed(anArgs);
    std::vector<QString> reply;
    TestServerDispatcher dispatcher(parsed, reply, aPeer, DirectNode(), thread);
    Outcome outcome;
    try {
        dispatcher.Dispatch(KVFMessageType(aType));
        outcome.ok = true;
        outcome.entries = dispatcher.SQLResult();
        outcome.reply = KVFParsedArgs(outcome.entries);
    } catch (const KVFError &e) {
        outcome.error = e.message();
        dispatcher.CancelDatabaseRequest();
    }
    return outcome;
}

Outcome ServerDatabaseTest::LogIn(const TestUser &aUser, const QString &aPassword)
{
    return Direct(KVFMessageType::eMsgLogin,
                  LoginArgs(aUser.name, aPassword.isEmpty() ? aUser.password : aPassword));
}

QStringList ServerDatabaseTest::Column(const QString &aQuery, const QString &aName)
{
    return KVFSqlColumn(aQuery, aName);
}

KVFNODE ServerTest::ClientNode()
{
    return KVFNODE(QCoreApplication::applicationPid(), GetComputerKeyV2());
}

void ServerTest::SetUp()
{
    ServerDatabaseTest::SetUp();
    MessageDispatcher::ForgetLogin(ClientNode());
    theKVFMainObject = &theMainObject;
    theServer = std::make_unique<ServerSocket>();
    ASSERT_TRUE(theServer->listen(QHostAddress::LocalHost, 0));
    theClient = std::make_unique<ClientOnThread>(theServer->serverPort());
    ASSERT_TRUE(StandInDaemon::WaitFor(
        [this] { return theServer->ControlFor(ClientNode()) && theClient->socket->OwnControl(); }));
}

void ServerTest::TearDown()
{
    theClient.reset();
    theServer.reset();
    theKVFMainObject = nullptr;
    MessageDispatcher::ForgetLogin(ClientNode());
    ServerDatabaseTest::TearDown();
}

bool ServerTest::Served(const std::function<void()> &aCall)
{
    auto done = std::async(std::launch::async, aCall);
    const bool finished = StandInDaemon::WaitFor(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
    done.get();
    return finished;
}

Outcome ServerTest::Call(int aType, std::vector<QString> anArgs, const QString &aFile)
{
    if (!theUserId.isEmpty() && !KVFArgs::HasNamedArg(anArgs, QStringLiteral("_user_id_")))
        KVFArgs::MakeArg(anArgs, QStringLiteral("_user_id_"), theUserId);
    Outcome outcome;
    KVFError error;
    EXPECT_TRUE(Served([&] {
        error = ClientSocket::SendCommand(QString(), aType, anArgs, &outcome.reply, aFile, nullptr);
    }));
    outcome.ok = !error;
    outcome.error = error ? error.message() : QString();
    KVFArgs::FromByteArray(outcome.reply.Payload(), outcome.entries);
    return outcome;
}

Outcome ServerTest::ClientLogIn(const TestUser &aUser, const QString &aPassword)
{
    Outcome outcome =
        Call(KVFMessageType::eMsgLogin, LoginArgs(aUser.name, aPassword.isEmpty() ? aUser.password : aPassword));
    if (outcome.ok) {
        theUserId = aUser.id;
        theMainObject.setProperty("kvfloggedindbid", aUser.id);
    }
    return outcome;
}
