/*
 * Checks how MessageDispatcher authorises a command, chooses a handler by message type and decides
 * whether the holder of a lock is still connected. The DispatcherTest cases run against a new
 * database with a small user table, while the MessageDispatcherTable cases need no database.
 * Logins, handlers and the connections report are static state of MessageDispatcher that outlives
 * a single dispatcher, so tests undo or overwrite what they depend on. The small derived
 * dispatchers record their calls in a shared list.
 */
#include "kvfargs.h"
#include "kvferror.h"
#include "kvfparsedargs.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvftestprogram.h"
#include "qtprinters.h"
#include "kvfinit.h"
#include "messagedispatcher.h"

#include <QHostInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Google Test runs this SetUp once, before the first test, so the program object and the message
// names are there for both test suites.
class DispatcherEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        startKVFTestProgram(QStringLiteral("kvfdispatchertest"));
        KVFMessageType::AddBuiltinNames();
    }
};
// Google Test takes ownership of the environment, so it must not be deleted here. The initialiser
// of this constant does the registering before main runs.
const auto *const theEnvironment = ::testing::AddGlobalTestEnvironment(new DispatcherEnvironment);


// Shared by the recording dispatchers of several tests. Each test clears it before dispatching, or
// it would see the calls of an earlier one.
QStringList theCalls;

class CountingDispatcher : public MessageDispatcher
{
public:
    using MessageDispatcher::MessageDispatcher;
    void First() { theCalls << QStringLiteral("first"); }
    void Second() { theCalls << QStringLiteral("second"); }
};

std::vector<QString> theReport;
// Appends to the output and does not replace it. The dispatcher takes a plain function pointer,
// which cannot carry captured data, so the entries come from the global theReport.
void fakeReport(std::vector<QString> &anOut)
{
    anOut.insert(anOut.end(), theReport.begin(), theReport.end());
}

// Each test starts with two users: 2 is enabled but no administrator, and 3 is an administrator
// but disabled. No enabled administrator exists until a test adds one.
class DispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(theDir.isValid());
        KVFSql::InitDbms(true, theDir.filePath(QStringLiteral("db")), QStringLiteral("kvfdispatch"));
        KVFSql sql(KVFSql::Node(1, QStringLiteral("setup")));
        sql.DatabaseRequest(QStringLiteral("create table kvf_user(user_id integer primary key, name text, admin text, "
                                           "enabled text)"),
                            KVFSql::eTransactionNone);
        addUser(2, "n", "y");
        addUser(3, "y", "n");
    }
    // Runs before the fixture's members are destroyed, so the database is shut down before theDir
    // removes its files.
    void TearDown() override { KVFSql::TerminateDbms(false); }

    // The id fills both places marked %1: addUser(2, "n", "y") inserts the values (2, 'u2', 'n',
    // 'y').
    static void addUser(int anId, const char *anAdmin, const char *anEnabled)
    {
        KVFSql sql(KVFSql::Node(1, QStringLiteral("setup")));
        sql.DatabaseRequest(QStringLiteral("insert into kvf_user values(%1, 'u%1', '%2', '%3')")
                                .arg(anId)
                                .arg(QLatin1String(anAdmin), QLatin1String(anEnabled)),
                            KVFSql::eTransactionNone);
    }

    // Runs the call with a dispatcher for a command from that user.
    template<typename F>
    static QString asUser(const QString &aUserId, F &&aCall)
    {
        std::vector<QString> entries;
        // A null id leaves the entry out altogether, which lets a test see what happens when a
        // command names no user.
        if (!aUserId.isNull())
            entries.push_back(QStringLiteral("_user_id_=") + aUserId);
        const KVFParsedArgs args(entries);
        std::vector<QString> reply;
        MessageDispatcher dispatcher(args, reply);
        // Logging in as the same user gets the call past the login check, so the result depends on
        // the user table.
        MessageDispatcher::AcceptLogin(dispatcher.node, aUserId);
        // thrown() gives the error text, or an empty string when the call succeeds. As it catches
        // the error, ForgetLogin below is reached either way and the login does not leak into
        // later tests.
        const QString error = thrown([&] { aCall(dispatcher); });
        MessageDispatcher::ForgetLogin(dispatcher.node);
        return error;
    }

    QTemporaryDir theDir;
};

} // namespace

TEST_F(DispatcherTest, AuthorisationFollowsTheUserTable)
{
    struct Case
    {
        const char *user;
        bool requireAdmin;
        const char *administrators; // enabled administrators with user id 4 or more: "none" or "one"
        const char *expected;
    };
    // Order matters, because user 4 stays once added, so the "none" cases come first. While no
    // enabled administrator with id 4 or more exists, user 2 passes even where one is required;
    // once user 4 is there, the same command gives "Not authorised". An id that holds more than a
    // number matches no user.
    const Case cases[] = {
        {"9", false, "none", "User not found"},
        {"2", false, "none", ""},
        {"2", true, "none", ""},
        {"3", false, "none", "User not found"},
        {"1 or 1=1", false, "none", "User not found"},
        {"2", true, "one", "Not authorised"},
        {"4", true, "one", ""},
    };
    bool added = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.user)).arg(c.requireAdmin).arg(QLatin1String(c.administrators)).toStdString());
        if (QLatin1String(c.administrators) == QLatin1String("one") && !added) {
            addUser(4, "y", "y");
            added = true;
        }
        EXPECT_EQ(asUser(QLatin1String(c.user), [&](MessageDispatcher &d) { d.AuthoriseCommand(c.requireAdmin); }),
                  QLatin1String(c.expected));
    }
}

TEST_F(DispatcherTest, DisabledAdministratorIsStillAnAdministrator)
{
    bool admin = false;
    // IsAdmin looks at the administrator mark alone. AuthoriseCommand in the table above reports
    // the same user 3 as not found, because that user is disabled.
    EXPECT_EQ(asUser(QStringLiteral("3"), [&](MessageDispatcher &d) { admin = d.IsAdmin(); }), QString());
    EXPECT_TRUE(admin);
    EXPECT_EQ(asUser(QStringLiteral("8"), [&](MessageDispatcher &d) { d.IsAdmin(); }), QStringLiteral("User not found"));
    // The prefix compared is exactly 30 characters long, so the name of the missing scalar is cut
    // off.
    EXPECT_EQ(asUser(QString(), [&](MessageDispatcher &d) { d.AuthoriseCommand(false); }).left(30),
              QStringLiteral("Internal error missing scalar "));
}

TEST_F(DispatcherTest, CommandsThatRequireALoginRunOnlyForTheUserWhoLoggedIn)
{
    const KVFParsedArgs args(std::vector<QString>{QStringLiteral("_user_id_=2")});
    std::vector<QString> reply;
    // Built by hand because asUser would log the user in, and this test starts without a login.
    MessageDispatcher dispatcher(args, reply);
    EXPECT_EQ(thrown([&] { dispatcher.AuthoriseCommand(false); }), QStringLiteral("Not logged in"));
    // The login belongs to user 4 but the command claims user 2. The two must match, and the
    // mismatch gives a different error from having no login.
    MessageDispatcher::AcceptLogin(dispatcher.node, QStringLiteral("4"));
    EXPECT_EQ(thrown([&] { dispatcher.AuthoriseCommand(false); }), QStringLiteral("Not authorised"));
    MessageDispatcher::AcceptLogin(dispatcher.node, QStringLiteral("2"));
    EXPECT_EQ(thrown([&] { dispatcher.AuthoriseCommand(false); }), QString());
    MessageDispatcher::ForgetLogin(dispatcher.node);
    EXPECT_EQ(thrown([&] { dispatcher.AuthoriseCommand(false); }), QStringLiteral("Not logged in"));
}

TEST(MessageDispatcherTable, LastRegisteredHandlerRunsAndUnknownTypesAreRefused)
{
    // The cast turns a pointer to a CountingDispatcher method into a base class handler. Calling
    // it is valid only on an object that really is a CountingDispatcher, so the dispatcher below
    // must be of that type.
    MessageDispatcher::AddCommandHandler(4000, static_cast<MessageDispatcher::Handler>(&CountingDispatcher::First));
    MessageDispatcher::AddCommandHandler(4000, static_cast<MessageDispatcher::Handler>(&CountingDispatcher::Second));
    const KVFParsedArgs args;
    std::vector<QString> reply;
    CountingDispatcher dispatcher(args, reply);
    theCalls.clear();
    dispatcher.Dispatch(KVFMessageType(4000));
    EXPECT_EQ(theCalls, QStringList{QStringLiteral("second")});
    EXPECT_TRUE(thrown([&] { dispatcher.Dispatch(KVFMessageType(4001)); }).startsWith(QStringLiteral("No handler")));
    // Operations a derived dispatcher must provide fail as errors.
    EXPECT_FALSE(thrown([&] { dispatcher.TypeForTable(QStringLiteral("t")); }).isEmpty());
    EXPECT_FALSE(thrown([&] { dispatcher.MyCommandHandler(); }).isEmpty());
    // Unlike the two operations above, this one has a base version that answers with an empty
    // string and no error.
    EXPECT_EQ(dispatcher.PeerPassword(QStringLiteral("10.0.0.1")), QString());
}

TEST(MessageDispatcherTable, LockHolderIsGoneUnlessItsPidIsConnected)
{
    MessageDispatcher::theConnectionsReport = &fakeReport;
    theReport.clear();
    // Yields the entries "pid:0=123" and "pid:1=456", the indexed form in which the dispatcher
    // looks for connected pids.
    KVFArgs::MakeIndexedArg(theReport, QStringLiteral("pid"), 0, QStringLiteral("123"));
    KVFArgs::MakeIndexedArg(theReport, QStringLiteral("pid"), 1, QStringLiteral("456"));
    const KVFParsedArgs args;
    std::vector<QString> reply;
    MessageDispatcher dispatcher(args, reply);
    // The pid is the part after the last colon, here 456, or the whole text if there is no colon.
    // An empty pid, as in "host:", counts as gone.
    EXPECT_FALSE(dispatcher.LockedPIDGoneAway(QStringLiteral("host:user:456")));
    EXPECT_FALSE(dispatcher.LockedPIDGoneAway(QStringLiteral("123")));
    EXPECT_TRUE(dispatcher.LockedPIDGoneAway(QStringLiteral("host:789")));
    EXPECT_TRUE(dispatcher.LockedPIDGoneAway(QStringLiteral("host:")));
    // The hook is static, so it is reset to keep later tests from reading the fake report.
    MessageDispatcher::theConnectionsReport = nullptr;
}

namespace {

class ObjectDispatcher : public MessageDispatcher
{
public:
    using MessageDispatcher::MessageDispatcher;
    void DBObjectCmd() override { theCalls << QStringLiteral("derived object command"); }
};

} // namespace

TEST(MessageDispatcherTable, BuiltinHandlersAnswerWithoutADatabaseAndVirtualOnesRunTheOverride)
{
    KVFSetBuildAndRelease(QStringLiteral("718"), QStringLiteral("06_00"));
    KVFRegisterBuiltinHandlers();
    const KVFParsedArgs args;
    std::vector<QString> reply;
    ObjectDispatcher dispatcher(args, reply);
    dispatcher.Dispatch(KVFMessageType(KVFMessageType::eMsgPing));
    // The ping reply is a list of name=value entries, so it can be read back with the same class
    // that parses arguments.
    const KVFParsedArgs ping(dispatcher.SQLResult());
    EXPECT_EQ(ping.NamedScalar(QStringLiteral("build")), QStringLiteral("718"));
    EXPECT_EQ(ping.NamedScalar(QStringLiteral("release")), QStringLiteral("06_00"));
    EXPECT_EQ(ping.NamedScalar(QStringLiteral("hostname")), QHostInfo::localHostName());

    // Without this the ping entries would still be in the result, and the check that the next
    // message adds nothing would fail.
    dispatcher.ClearResult();
    dispatcher.Dispatch(KVFMessageType(KVFMessageType::eMsgNop));
    EXPECT_TRUE(dispatcher.SQLResult().empty());

    theCalls.clear();
    dispatcher.Dispatch(KVFMessageType(KVFMessageType::eMsgDBObject));
    // The second phase must be accepted without an error, yet not reach DBObjectCmd: two messages
    // are dispatched and one call is recorded.
    dispatcher.Dispatch(KVFMessageType(KVFMessageType::eMsgDBObjectPhase2));
    EXPECT_EQ(theCalls, QStringList{QStringLiteral("derived object command")});
    EXPECT_TRUE(thrown([&] { dispatcher.Dispatch(KVFMessageType(KVFMessageType::eMsgUserExample)); })
                    .startsWith(QStringLiteral("No handler")));
}
