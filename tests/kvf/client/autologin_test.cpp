/*
 * Checks automatic login from both ends: the arguments that KVFAutoLoginArgs builds, and the login
 * commands that reach the test server. The connection tests choose the login name, if any, before
 * startProgram, then wait until commands have arrived or the client is idle, because logins are
 * sent asynchronously. Dropping the connection shows whether a new one logs in again.
 */
#include "clienttestkit.h"

#include "kvfargs.h"
#include "kvfautologin.h"
#include "kvfplatform.h"
#include "kvfsettings.h"

#include <QDateTime>

namespace {

constexpr int LoginType = 4;

class AutoLoginTest : public WindowedClientTest
{
protected:
    QList<DaemonMessage> logins() const { return theServer.CommandsOfType(LoginType); }
    void reconnect()
    {
        // The count is taken before the drop; taken afterwards, it could already include a quick
        // reconnection, and the wait would never see it grow.
        const int before = theServer.Introductions();
        theServer.DropConnection();
        ASSERT_TRUE(waitFor([&] { return theServer.Introductions() > before; }));
    }
};

// Cuts at the first equals sign and keeps the order, so the comparison below also fails on an
// additional or moved argument.
QStringList names(const std::vector<QString> &anArgs)
{
    QStringList found;
    for (const QString &entry : anArgs)
        found << entry.section(QLatin1Char('='), 0, 0);
    return found;
}

} // namespace

TEST_F(AutoLoginTest, ArgumentsCarryTheUserButNoSharedSecret)
{
    const std::vector<QString> args = KVFAutoLoginArgs(false);
    EXPECT_EQ(names(args), (QStringList{"mode", "usersamname", "username", "build_number", "clienttime",
                                        "autologinas", "program_name", "pid"}));
    EXPECT_EQ(KVFArgs::NamedArg(args, QStringLiteral("mode")), QStringLiteral("login"));
    EXPECT_EQ(KVFArgs::NamedArg(args, QStringLiteral("usersamname")), KVFGetUserSamCompatibleName());
    EXPECT_EQ(KVFArgs::NamedArg(args, QStringLiteral("username")), KVFGetUserName());
    EXPECT_EQ(KVFArgs::NamedArg(args, QStringLiteral("autologinas")), QStringLiteral("y"));
    EXPECT_EQ(KVFArgs::NamedArg(args, QStringLiteral("program_name")), KVFSettings::GetApplicationBaseName());
    EXPECT_EQ(KVFArgs::NamedArg(args, QStringLiteral("pid")), QString::number(QCoreApplication::applicationPid()));

    const std::vector<QString> second = KVFAutoLoginArgs(true);
    EXPECT_EQ(KVFArgs::NamedArg(second, QStringLiteral("usersamname")), QStringLiteral("test\\ryn"));
    EXPECT_EQ(KVFArgs::NamedArg(second, QStringLiteral("username")), QStringLiteral("ryn"));
    const QDateTime first = QDateTime::fromString(KVFArgs::NamedArg(args, QStringLiteral("clienttime")), Qt::ISODate);
    const QDateTime later = QDateTime::fromString(KVFArgs::NamedArg(second, QStringLiteral("clienttime")), Qt::ISODate);
    ASSERT_TRUE(first.isValid());
    // The second user's clock is expected two hours ahead, 7200 seconds; the 5 seconds allow for
    // time passing between the two calls.
    EXPECT_NEAR(first.secsTo(later), 7200, 5);
}

TEST_F(AutoLoginTest, WithoutANameTheConnectionOnlyMarksConnected)
{
    startProgram(makeWindow());
    EXPECT_TRUE(KVFRequest::theConnected);
    // Without waiting for idle, the empty list could merely mean that a login was still on its
    // way.
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(logins().isEmpty());
}

TEST_F(AutoLoginTest, EveryConnectionLogsInEachMainObject)
{
    KVFAutoLoginAs(kKVFAutoLoginWindowsUser);
    QMainWindow *second = makeWindow(true);
    // The second object is registered and started before the program connects, so the first
    // connection already has two objects to log in.
    theKVFMainObject2 = second;
    KVFRequest::Start(second);
    startProgram(makeWindow());
    // The list keeps growing: two objects make 2 logins on the first connection and 4 after the
    // second.
    ASSERT_TRUE(waitFor([this] { return logins().size() == 2; }));
    reconnect();
    ASSERT_TRUE(waitFor([this] { return logins().size() == 4; }));
    ASSERT_TRUE(waitIdle(0) && waitIdle(1));
    QStringList users;
    for (const DaemonMessage &login : logins()) {
        users << login.Arg(QStringLiteral("username"));
        EXPECT_FALSE(login.HasArg(QStringLiteral("password")));
        EXPECT_EQ(login.Arg(QStringLiteral("session_ix")), login.Arg(QStringLiteral("username")) == "ryn" ? "1" : "0");
    }
    // Two for each user rules out 4 logins split as 3 and 1.
    EXPECT_EQ(users.count(QStringLiteral("ryn")), 2);
    EXPECT_EQ(users.count(KVFGetUserName()), 2);
    // Requests for the window are stopped before it is deleted.
    KVFRequest::Stop(second);
    theKVFMainObject2 = nullptr;
    delete second;
}

TEST_F(AutoLoginTest, AnUnknownNameLogsInNobody)
{
    KVFAutoLoginAs(QStringLiteral("someone"));
    startProgram(makeWindow());
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(logins().isEmpty());
}
