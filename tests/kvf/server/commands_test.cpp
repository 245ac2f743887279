/*
 * Sends single messages to the command handlers through Direct and checks the error, scalars,
 * vectors and entries of the reply, then the database rows or files the command touched. Direct
 * speaks for one peer whose login is kept between calls, so a test logs in as the user it needs
 * and logs in again after switching. WithUser adds the id the peer claims, which has to match that
 * login. Where Direct is given false as its last argument, the message is handled on the client
 * side, and the file commands there need no login.
 */
#include "serverkit.h"

#include "commonsocket.h"
#include "kvfmessagetype.h"
#include "kvfinit.h"
#include "kvfprogram.h"
#include "kvfserver.h"
#include "kvfservice.h"
#include "kvfsettings.h"

#include <limitedfilesystem.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QThread>

#include <sys/stat.h>

using Args = std::vector<QString>;
using T = KVFMessageType;

namespace {

class CommandsTest : public ServerDatabaseTest
{
protected:
    // anArgs is taken by value, so the caller's list stays as it was and can be reused. Passing a
    // user other than the one logged in produces a claim the server has to refuse.
    Args WithUser(Args anArgs, const TestUser &aUser = Ann)
    {
        anArgs.push_back(QStringLiteral("_user_id_=") + aUser.id);
        return anArgs;
    }
    QString StoredPassword(const TestUser &aUser)
    {
        return Value("select password from kvf_user where user_id = " + aUser.id, "password");
    }
};

} // namespace

TEST_F(CommandsTest, LoginChecksThePasswordAndAnswersTheLoginFacts)
{
    EXPECT_EQ(Direct(T::eMsgListUsers, WithUser({})).error, "Not logged in");
    struct Case { QString name; QString password; QString peer; QString error; };
    const Case refused[] = {
        {"ann", "wrong", "127.0.0.1", "Incorrect password"},
        {"ann", "ann-pass'; --", "127.0.0.1", "Incorrect password"},
        {"nobody", "x", "127.0.0.1", "User not found"},
        {"ann' or '1'='1", "x", "127.0.0.1", "User not found"},
        {"local", "", "10.1.2.3", "User local may not access this system"},
        {"local", "", "127.0.0.1", "User not found"},  // disabled, no password
        {"admin", "", "127.0.0.1", "Incorrect password"},  // no password set yet
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(qPrintable(c.name + " from " + c.peer));
        const Outcome login = Direct(T::eMsgLogin, LoginArgs(c.name, c.password), c.peer);
        EXPECT_FALSE(login.ok);
        EXPECT_EQ(login.error, c.error);
        // A refused login must not leave a session behind, so a command that needs one is tried
        // after each row.
        EXPECT_EQ(Direct(T::eMsgListUsers, WithUser({})).error, "Not logged in");
    }
    Args noPassword = LoginArgs("ann", "x");
    // This relies on LoginArgs putting the password last. An absent password is a different error
    // from an empty one, which the admin row above reports as incorrect.
    noPassword.pop_back();
    EXPECT_EQ(Direct(T::eMsgLogin, noPassword).error, "Internal error missing scalar password");

    const Outcome login = LogIn(Ann);
    ASSERT_TRUE(login.ok) << qPrintable(login.error);
    EXPECT_EQ(login.Scalar("dbname"), "kvfservertest");
    EXPECT_EQ(login.Scalar("servername"), QHostInfo::localHostName());
    EXPECT_EQ(login.Scalar("serverlevel"), KVFInstalledBuildLevel());
    EXPECT_EQ(login.Scalar("permit_reports"), "1");
    EXPECT_EQ(login.Scalar("tzoffsetmins"), "0");
    EXPECT_EQ(login.Scalar("isadmin"), "y");
    // The argument is absent altogether when an administrator exists, so its presence is tested
    // here and not its value.
    EXPECT_FALSE(login.reply.HasNamedArg("unsecured"));
    EXPECT_EQ(login.Vector("user_id"), QStringList{"4"});
    EXPECT_EQ(login.Vector("name"), QStringList{"ann"});
    EXPECT_EQ(login.Vector("full_name"), QStringList{"ANN"});
    EXPECT_EQ(login.Vector("daysleft"), QStringList{"10"});
    EXPECT_EQ(login.Vector("system_locale"), QStringList{"en_GB"});

    const Outcome users = Direct(T::eMsgListUsers, WithUser({}));
    EXPECT_EQ(users.Vector("name"), QStringList({"admin", "local", "ann", "bob", "carl"}));
    // The user id is the peer's claim: only the one that logged in counts.
    EXPECT_EQ(Direct(T::eMsgListUsers, WithUser({}, Bob)).error, "Not authorised");
}

TEST_F(CommandsTest, DatabaseWithoutAnAdministratorIsUnsecured)
{
    // Ann has id 4, and taking her admin flag away is enough to make the database unsecured,
    // although the account named admin is still there.
    Column("update kvf_user set admin = 'n' where user_id = 4", "x");
    const Outcome login = LogIn(Bob);
    ASSERT_TRUE(login.ok) << qPrintable(login.error);
    EXPECT_EQ(login.Scalar("unsecured"), "y");
    // The two answers differ on purpose of the check: the admin column of the user row reads y for
    // bob because administration is open, while the isadmin scalar still says n.
    EXPECT_EQ(login.Vector("admin"), QStringList{"y"});
    EXPECT_EQ(login.Scalar("isadmin"), "n");
    // With no administrator, administrators' commands are open to every user.
    EXPECT_TRUE(Direct(T::eMsgListUsers, WithUser({}, Bob)).ok);
}

TEST_F(CommandsTest, OlderDigestIsAcceptedOnceThenReplaced)
{
    // Carl's row starts with a 40-character digest of the older kind. The wrong password is tried
    // first, to show that the older digest is really compared and not just accepted.
    ASSERT_EQ(StoredPassword(Carl).size(), 40);
    EXPECT_EQ(LogIn(Carl, "wrong").error, "Incorrect password");
    ASSERT_TRUE(LogIn(Carl).ok);
    const QString upgraded = StoredPassword(Carl);
    EXPECT_TRUE(upgraded.startsWith("pbkdf2-sha512$210000$")) << qPrintable(upgraded);
    EXPECT_TRUE(LogIn(Carl).ok);
    // The stored text is compared as a whole, so a second login that hashed the password again
    // under a new salt would be noticed.
    EXPECT_EQ(StoredPassword(Carl), upgraded);
    EXPECT_EQ(LogIn(Carl, "wrong").error, "Incorrect password");
}

TEST_F(CommandsTest, PasswordChangeNeedsTheOldPassword)
{
    const QString before = StoredPassword(Bob);
    // No _user_id_ is sent and nobody is logged in: a password change is a mode of the login
    // message, and the old password is what proves the user.
    const Args base{"mode=changepassword", "newpassword=new secret"};
    struct Case { QString user; QString old; QString error; };
    // The old password is right in the second and third rows, so the id alone causes the error. 99
    // is a number without a user, while 5 or 1=1 is rejected as no number at all.
    const Case refused[] = {
        {"5", "wrong", "Incorrect password"},
        {"99", "bob-pass", "User not found"},
        {"5 or 1=1", "bob-pass", "Invalid userdbid"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(qPrintable(c.user));
        Args args = base;
        args.push_back("userdbid=" + c.user);
        args.push_back("oldpassword=" + c.old);
        EXPECT_EQ(Direct(T::eMsgLogin, args).error, c.error);
    }
    EXPECT_EQ(StoredPassword(Bob), before);

    Args args = base;
    args.push_back("userdbid=5");
    args.push_back("oldpassword=bob-pass");
    const Outcome changed = Direct(T::eMsgLogin, args);
    ASSERT_TRUE(changed.ok) << qPrintable(changed.error);
    EXPECT_EQ(changed.Scalar("dbname"), "kvfservertest");
    // SQLite does the date comparison and returns 1 for true, so the test needs no date arithmetic
    // of its own. A changed password lasts 30 days.
    EXPECT_EQ(Value("select password_expires = date('now', '+30 day') as due from kvf_user where user_id = 5", "due"),
              "1");
    EXPECT_EQ(LogIn(Bob).error, "Incorrect password");
    EXPECT_TRUE(LogIn(Bob, "new secret").ok);
}

TEST_F(CommandsTest, AdministratorsAddAndModifyUsers)
{
    // The default rowid of 0 suits add, which has no row yet; modify passes the id of an existing
    // user. aUser is just the claimed id, so the matching LogIn has to come before the call.
    auto update = [&](const QString &aMode, const QString &aName, const QString &aPassword, const QString &aMust,
                      const QString &aRowid = "0", const TestUser &aUser = Ann) {
        return Direct(T::eMsgUpdateUser,
                      WithUser({"mode=" + aMode, "rowid=" + aRowid, "name=" + aName, "full_name=Full " + aName,
                                "password=" + aPassword, "admin=n", "enabled=y", "mustchangepassword=" + aMust},
                               aUser));
    };
    ASSERT_TRUE(LogIn(Bob).ok);
    EXPECT_EQ(update("add", "dave", "pw", "n", "0", Bob).error, "Not authorised");
    ASSERT_TRUE(LogIn(Ann).ok);

    EXPECT_TRUE(update("add", "dave", "dave-pw", "y").ok);
    EXPECT_EQ(update("add", "dave", "x", "n").error, "User dave already exists");
    EXPECT_TRUE(update("add", "o'neil", "pw", "n").ok);
    // A password that must be changed expires today, and one that need not be expires in 30 days.
    // The doubled quote in the next statement is SQL's way of writing o'neil.
    EXPECT_EQ(Value("select password_expires = date('now') as today from kvf_user where name = 'dave'", "today"), "1");
    EXPECT_EQ(Value("select password_expires = date('now', '+30 day') as later from kvf_user where name = 'o''neil'",
                    "later"),
              "1");
    const QString dave = Value("select user_id from kvf_user where name = 'dave'", "user_id");
    const QString digest = Value("select password from kvf_user where name = 'dave'", "password");
    EXPECT_TRUE(digest.startsWith("pbkdf2-sha512$"));
    EXPECT_TRUE(Direct(T::eMsgLogin, LoginArgs("dave", "dave-pw")).ok);
    // The check of dave's password replaced Ann's login for this peer, so she has to log in again
    // before the next update.
    ASSERT_TRUE(LogIn(Ann).ok);

    // A date far from both today and 30 days ahead shows whether a modification touches the
    // expiry.
    Column("update kvf_user set password_expires = '2030-01-01' where name = 'dave'", "x");
    // The password text notchanged is a marker: digest and expiry both stay as they were, while
    // the other fields, such as full_name, are still written.
    EXPECT_TRUE(update("modify", "dave", "notchanged", "n", dave).ok);
    EXPECT_EQ(Value("select password from kvf_user where user_id = " + dave, "password"), digest);
    EXPECT_EQ(Value("select password_expires from kvf_user where user_id = " + dave, "password_expires"), "2030-01-01");
    EXPECT_EQ(Value("select full_name from kvf_user where user_id = " + dave, "full_name"), "Full dave");
    // The marker does not hold back the must-change flag, which still sets the expiry to today.
    EXPECT_TRUE(update("modify", "dave", "notchanged", "y", dave).ok);
    EXPECT_EQ(Value("select password_expires = date('now') as today from kvf_user where user_id = " + dave, "today"),
              "1");
    EXPECT_EQ(update("modify", "dave", "x", "n", "4 or 1=1").error, "Invalid rowid");
    EXPECT_EQ(update("register", "erin", "x", "n").error, "Internal error");
}

TEST_F(CommandsTest, BasicCommands)
{
    const Outcome ping = Direct(T::eMsgPing, {});
    EXPECT_EQ(ping.Scalar("build"), "718");
    EXPECT_EQ(ping.Scalar("release"), "06_00");
    EXPECT_EQ(ping.Scalar("hostname"), QHostInfo::localHostName());
    EXPECT_EQ(Direct(T::eMsgExample, {"text=abc"}).Scalar("result"), "abc!!");
    EXPECT_EQ(Direct(T::eMsgExample, {}).error, "Internal error missing scalar text");
    // The console command sends its text back after a prompt as the one entry of the reply, and
    // without a cmd argument the reply is empty.
    EXPECT_EQ(Direct(T::eMsgConsole, {"cmd=rm -rf /"}).entries, Args{"cmd> rm -rf /"});
    EXPECT_TRUE(Direct(T::eMsgConsole, {}).entries.empty());
    EXPECT_TRUE(Direct(T::eMsgAbort, {}).ok);
    EXPECT_TRUE(Direct(T::eMsgNop, {}).ok);
    // This type has no handler registered in the test program, so it must end in an error reply
    // and not be ignored.
    EXPECT_TRUE(Direct(T::eMsgUserExample, {"text=x"}).error.startsWith("No handler"));

    // Test commands and user listings are for administrators.
    EXPECT_EQ(Direct(T::eMsgTest, WithUser({"test=data", "text=x"})).error, "Not logged in");
    ASSERT_TRUE(LogIn(Bob).ok);
    EXPECT_EQ(Direct(T::eMsgTest, WithUser({"test=data", "text=x"}, Bob)).error, "Not authorised");
    EXPECT_EQ(Direct(T::eMsgListUser, WithUser({"rowid=5"}, Bob)).error, "Not authorised");
    ASSERT_TRUE(LogIn(Ann).ok);
    EXPECT_EQ(Direct(T::eMsgTest, WithUser({"test=error", "text=boom"})).error, "boom");
    EXPECT_EQ(Direct(T::eMsgTest, WithUser({"test=data", "text=x y"})).Scalar("text"), "x y");
    // An unknown test name is no error: the command succeeds with an empty reply.
    EXPECT_TRUE(Direct(T::eMsgTest, WithUser({"test=other"})).entries.empty());
    // The last character lies outside the 16-bit range and takes two QChars, so the round trip
    // also covers surrogate pairs.
    const QString unicode = QString::fromUtf8("Grüße ☃ 𝄞");
    EXPECT_EQ(Direct(T::eMsgTest, WithUser({"test=unicode", "text=" + unicode})).Scalar("text"), unicode);
    EXPECT_EQ(Value("select email from kvf_user where name = 'admin'", "email"), "");

    const Outcome bob = Direct(T::eMsgListUser, WithUser({"rowid=5"}));
    EXPECT_EQ(bob.Vector("name"), QStringList{"bob"});
    EXPECT_EQ(bob.Vector("daysleft"), QStringList{"10"});
    EXPECT_EQ(Direct(T::eMsgListUser, WithUser({"rowid=99"})).error, "User not found");
    // Unlike userdbid and rowid of the updating commands, a rowid that is no number ends here as a
    // user that is not found.
    EXPECT_EQ(Direct(T::eMsgListUser, WithUser({"rowid=5 or 1=1"})).error, "User not found");
}

TEST_F(CommandsTest, FileSetUpChecksTheDestination)
{
    QDir().mkpath(Path("received/docs"));
    // The mode is set after the file is closed, since a file created as 0444 from the start is not
    // what QFile offers here. chmod sets the exact bits, whatever the umask is.
    auto write = [&](const QString &aRelative, mode_t aMode) {
        QFile file(Path("received/" + aRelative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        ::chmod(QFile::encodeName(file.fileName()).constData(), aMode);
    };
    write("docs/w.txt", 0644);
    write("docs/r.txt", 0444);
    write("afile", 0644);
    qputenv("KVFSUB", "docs");
    // The lock code is compared with a process id: this program's own id passes, an empty code
    // passes, and 1 counts as expired.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    struct Case { QString target; QString clobberable; QString lock; QString error; };
    // A writeable file needs clobberable=y, but a read-only one is accepted without it. Targets
    // are relative to the received folder, so docs/../../outside.txt goes down one level and up
    // two and ends outside it. Such targets are refused even with clobberable=y, also when
    // backslashes separate the parts.
    const Case cases[] = {
        {"docs/new.txt", "n", "", ""},
        {"docs/w.txt", "n", "", "Update failed, client file is writeable"},
        {"docs/w.txt", "y", pid, ""},
        {"docs/r.txt", "n", "", ""},
        {"docs", "n", "", "Update failed, client file exists as folder"},
        {"afile/x.txt", "n", "", "Update failed, client folder exists as file"},
        {"docs/new.txt", "n", "1", "The file lock has expired, please close and reopen the dialog"},
        {"%KVFSUB%/new.txt", "n", "", ""},
        {"/etc/passwd", "y", "", "Update failed, invalid client file"},
        {"../outside.txt", "y", "", "Update failed, invalid client file"},
        {"docs/../../outside.txt", "y", "", "Update failed, invalid client file"},
        {"docs\\..\\..\\outside.txt", "y", "", "Update failed, invalid client file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.target));
        const Outcome setup = Direct(T::eMsgSetupFileTransfer,
                                     {"target=" + c.target, "clobberable=" + c.clobberable, "file_id=F1",
                                      "file_lock_code=" + c.lock},
                                     "127.0.0.1", false);
        EXPECT_EQ(setup.error, c.error);
        if (setup.ok) {
            // The target comes back as it was sent, so %KVFSUB%/new.txt is not expanded in the
            // reply although it was accepted as docs/new.txt.
            EXPECT_EQ(setup.Scalar("target"), c.target);
            EXPECT_EQ(setup.Scalar("debugtag"), "c");
        }
    }
    // A read-only destination was made writeable by its owner only.
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(Path("received/docs/r.txt")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    // These two globals make the handler fail on purpose for one place and one file name. The
    // target docs/boom.txt#3 still matches boom.txt, so the folder and the #3 do not count. The
    // name is cleared once the failure has happened, which keeps it from reaching a later call.
    gTestFailFileLocation = "MessageDispatcher::SetupFileTransferCmd";
    gTestFailFile = "boom.txt";
    EXPECT_EQ(Direct(T::eMsgSetupFileTransfer,
                     {"target=docs/boom.txt#3", "clobberable=n", "file_id=F2", "file_lock_code="}, "127.0.0.1", false)
                  .error,
              "TEST ERROR STC");
    EXPECT_TRUE(gTestFailFile.isEmpty());

    // A peer of this program's server must be logged in to send a file.
    EXPECT_EQ(Direct(T::eMsgSetupFileTransfer,
                     WithUser({"target=docs/x.txt", "clobberable=n", "file_id=F3", "file_lock_code="}))
                  .error,
              "Not logged in");
}

TEST_F(CommandsTest, EmptyFileIsCreatedReadOnly)
{
    const Outcome empty = Direct(T::eMsgEmptyFileTransfer,
                                 {"target=in/empty.txt", "clobberable=n", "file_id=E1", "file_lock_code=", "ro=y"},
                                 "127.0.0.1", false);
    ASSERT_TRUE(empty.ok) << qPrintable(empty.error);
    EXPECT_EQ(empty.Scalar("file_id"), "E1");
    EXPECT_EQ(empty.Scalar("debugtag"), "b");
    // The in folder did not exist before, so the command has to create the parent folders too.
    const QFileInfo info(Path("received/in/empty.txt"));
    EXPECT_EQ(info.size(), 0);
    // The mask joins the write bits of owner, group and others, so a single one left set fails the
    // check.
    EXPECT_FALSE(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_EQ(Direct(T::eMsgEmptyFileTransfer,
                     {"target=../empty.txt", "clobberable=y", "file_id=E2", "file_lock_code="}, "127.0.0.1", false)
                  .error,
              "Update failed, invalid client file");
}

TEST_F(CommandsTest, Base64BlocksAreCollectedInOrder)
{
    // Blocks are numbered from 0, and aServerSide picks which side collects them. Both sides get
    // Ann's id, but it matters just on the server side.
    auto block = [&](int aNumber, const QByteArray &aBytes, bool aServerSide = false) {
        return Direct(T::eMsgSendFileAsBase64Block,
                      WithUser({"cmd=sendfileasbase64block", "nblock=" + QString::number(aNumber),
                                "encoded=" + QString::fromLatin1(aBytes.toBase64())}),
                      "127.0.0.1", aServerSide);
    };
    const QString dest = Path("uploads/client.bin");
    // The returned value converts to true on an error, so EXPECT_FALSE on it further down means
    // success. Without a collected transfer the call fails and creates no file.
    EXPECT_EQ(MessageDispatcher::LegacyClientCompleteFileReceive(dest).message(), "Internal error");
    EXPECT_FALSE(QFile::exists(dest));

    ASSERT_TRUE(block(0, "stale").ok);
    ASSERT_TRUE(block(0, "hello").ok);  // starts over
    ASSERT_TRUE(block(1, " world").ok);
    // The epilogue names the number of blocks, here blocks 0 and 1, and comes before the file is
    // completed.
    EXPECT_TRUE(Direct(T::eMsgSendFileAsBase64Epilog, {"blocks=2"}, "127.0.0.1", false).ok);
    EXPECT_FALSE(MessageDispatcher::LegacyClientCompleteFileReceive(dest));
    QFile file(dest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "hello world");

    ASSERT_TRUE(block(0, "a").ok);
    ASSERT_TRUE(block(1, "b").ok);
    EXPECT_EQ(block(1, "b").error, "Internal error");
    EXPECT_EQ(block(2, "c").error, "Internal error");  // the count has moved on
    EXPECT_EQ(Direct(T::eMsgSendFileAsBase64Block, {"nblock=1 or 1", "encoded="}, "127.0.0.1", false).error,
              "Invalid nblock");

    // On the server side the peer must be logged in, and uploads are capped.
    EXPECT_EQ(block(0, "x", true).error, "Not logged in");
    ASSERT_TRUE(LogIn(Ann).ok);
    // One block of 1398101 base64 characters, roughly 1 MiB when decoded, is refused although no
    // base64maxbytes has been set by the test yet.
    EXPECT_EQ(Direct(T::eMsgSendFileAsBase64Block,
                     WithUser({"nblock=0", "encoded=" + QString(1398101, QLatin1Char('A'))}))
                  .error,
              "Internal error");
    KVFSettings::SetSetting("kvf", "base64maxbytes", "8");
    // The cap counts decoded bytes over the whole transfer: 5 bytes fit into 8, and 4 more would
    // make 9. The single byte sent last would fit, so its error shows that the transfer itself is
    // gone.
    EXPECT_TRUE(block(0, "12345", true).ok);
    EXPECT_EQ(block(1, "6789", true).error, "File too large");
    EXPECT_EQ(block(1, "6", true).error, "Internal error");  // the transfer was dropped
    KVFSettings::RemoveSetting("kvf", "base64maxbytes");
}

// A destination that cannot take the file (here past the file-size limit)
// keeps its old contents; the collected file stays for another try.
TEST_F(CommandsTest, Base64FileThatCannotBeWrittenLeavesTheOldOne)
{
    const QString dest = Path("uploads/kept.bin");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dest).path()));
    {
        // The inner block closes the file, so that its old contents are on disk before the
        // transfer tries to replace them.
        QFile old(dest);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    }
    const QByteArray bytes(40000, 'n');
    ASSERT_TRUE(Direct(T::eMsgSendFileAsBase64Block,
                       WithUser({"cmd=sendfileasbase64block", "nblock=0",
                                 "encoded=" + QString::fromLatin1(bytes.toBase64())}),
                       "127.0.0.1", false)
                    .ok);
    {
        // 40000 bytes cannot fit under a limit of 1000, so the write fails partway. The limit ends
        // with this block, which lets the second attempt succeed.
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.isSet());
        EXPECT_EQ(MessageDispatcher::LegacyClientCompleteFileReceive(dest).message(), "File error");
    }
    QFile file(dest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
    file.close();
    // No block is sent again: the bytes still held from the failed attempt are what this call
    // writes.
    EXPECT_FALSE(MessageDispatcher::LegacyClientCompleteFileReceive(dest));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // Hidden files are listed too, so a temporary file left by either attempt would show up next
    // to kept.bin.
    EXPECT_EQ(QDir(QFileInfo(dest).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.bin"});
}

TEST_F(CommandsTest, AbandonedBase64TransfersAreFreed)
{
    // The payload eA== is the single byte x. What matters in this test is whether a block finds or
    // gets a place, not its contents.
    auto block = [&](int aNumber, bool aServerSide) {
        return Direct(T::eMsgSendFileAsBase64Block,
                      WithUser({"cmd=sendfileasbase64block", "nblock=" + QString::number(aNumber), "encoded=eA=="}),
                      "127.0.0.1", aServerSide);
    };
    // Whatever earlier tests left of this peer goes with it.
    MessageDispatcher::PeerGone(DirectNode(), false);
    MessageDispatcher::PeerGone(DirectNode(), true);
    ASSERT_TRUE(LogIn(Ann).ok);
    // The limit of one is shared by both sides, so a transfer on the server side blocks a new one
    // on the client side. The setting lasts as long as this object, which is the rest of the test.
    const ScopedKvfSetting oneTransfer("base64maxtransfers", "1");

    // A later block without its transfer takes no place.
    EXPECT_EQ(block(3, false).error, "Internal error");
    ASSERT_TRUE(block(0, true).ok);
    // The one place is taken until its peer goes...
    EXPECT_EQ(block(0, false).error, "Too many file transfers");
    MessageDispatcher::PeerGone(DirectNode(), false);  // a peer on the other side
    EXPECT_EQ(block(0, false).error, "Too many file transfers");
    MessageDispatcher::PeerGone(DirectNode(), true);
    ASSERT_TRUE(block(0, false).ok);
    ASSERT_TRUE(LogIn(Ann).ok);  // the peer that went comes back
    // ...or stops sending blocks for longer than the idle time (only a
    // short idle time set after this check cannot run out before it).
    EXPECT_EQ(block(0, true).error, "Too many file transfers");
    const ScopedKvfSetting shortIdle("base64idleseconds", "1");
    // The client-side transfer was started before the idle time was shortened, and 1100 ms is just
    // past the one second allowed. The new server-side transfer can then take its place.
    QThread::msleep(1100);
    EXPECT_TRUE(block(0, true).ok);
    EXPECT_EQ(block(1, false).error, "Internal error");  // its transfer is gone

    // The server-side transfer started above would otherwise stay in the dispatcher, which keeps
    // it independently of this fixture.
    MessageDispatcher::PeerGone(DirectNode(), true);
}

TEST_F(CommandsTest, ObjectsOfAModeAreListedAddedEditedRenamedAndDeleted)
{
    const Args colour{"mode=colour", "widgetname=colours"};
    // The common arguments go in front of the user id, and anArgs is a copy, so the calls do not
    // affect each other.
    auto with = [&](Args anArgs) {
        anArgs.insert(anArgs.end(), colour.begin(), colour.end());
        return WithUser(anArgs);
    };
    EXPECT_EQ(Direct(T::eMsgDBObject, with({"phase=fetchmore"})).error, "Not logged in");
    ASSERT_TRUE(LogIn(Ann).ok);

    // The fields list, separated by semicolons, says which arguments belong to the row.
    // simple_l_display is listed and sent, yet does not disturb the insert. simple_tr_id_kvf_user
    // is listed without a value, and the server fills it with the id of the logged-in user, 4 for
    // Ann.
    const QString fields = "fields=simple_no_name;simple_no_hue;simple_l_display;simple_tr_id_kvf_user";
    EXPECT_TRUE(Direct(T::eMsgDBObject, with({"phase=update", "action=add", fields, "simple_no_name=Ochre",
                                              "simple_no_hue=yellow", "simple_l_display=ignored",
                                              "simple_parent_field=id_jw_facet_shade",
                                              "simple_no_id_jw_facet_shade=1"}))
                    .ok);
    EXPECT_TRUE(Direct(T::eMsgDBObject, with({"phase=update", "action=add", fields, "simple_no_name=azure",
                                              "simple_no_hue=blue", "simple_parent_field=id_jw_facet_shade",
                                              "simple_no_id_jw_facet_shade=2"}))
                    .ok);
    EXPECT_EQ(Column("select id_kvf_user from xk_colour order by id", "id_kvf_user"), QStringList({"4", "4"}));

    const Outcome all = Direct(T::eMsgDBObject, with({"phase=fetchmore"}));
    ASSERT_TRUE(all.ok) << qPrintable(all.error);
    // The order ignores case: a plain byte comparison would put Ochre before azure, since capitals
    // sort first.
    EXPECT_EQ(all.Vector("simple_name"), QStringList({"azure", "Ochre"}));
    EXPECT_EQ(all.Vector("shade"), QStringList({"deep", "pale"}));
    EXPECT_EQ(all.Vector("id_any_xk_note"), QStringList({"0", "0"}));
    EXPECT_EQ(all.Vector("simple_object_type"), QStringList({"0", "0"}));
    EXPECT_EQ(Direct(T::eMsgDBObject, with({"phase=fetchmore", "descending=y"})).Vector("simple_name"),
              QStringList({"Ochre", "azure"}));
    // The parent field and id act as a filter. Ochre was added with shade 1, which is pale, so
    // azure with shade 2 drops out.
    const Outcome pale = Direct(T::eMsgDBObject, with({"phase=fetchmore", "simple_parent_field=id_jw_facet_shade",
                                                       "simple_parent_id=1", "simple_parent_type=shade"}));
    EXPECT_EQ(pale.Vector("simple_name"), QStringList{"Ochre"});
    EXPECT_EQ(pale.Scalar("simple_parent_type"), "shade");

    EXPECT_TRUE(Direct(T::eMsgDBObject, with({"phase=update", "action=rename", "simple_object_id=2",
                                              "simple_tr_text=Cerulean"}))
                    .ok);
    // An edit takes the new name from simple_tr_text, as a rename does, and the other columns from
    // the fields list. Row 1 thus changes from Ochre and yellow to Amber and amber.
    EXPECT_TRUE(Direct(T::eMsgDBObject, with({"phase=update", "action=edit", "simple_object_id=1",
                                              "fields=simple_no_hue;simple_l_x", "simple_no_hue=amber",
                                              "simple_tr_text=Amber"}))
                    .ok);
    const Outcome edited = Direct(T::eMsgDBObject, with({"phase=edit", "simple_object_id=1"}));
    EXPECT_EQ(edited.Vector("name"), QStringList{"Amber"});
    EXPECT_EQ(edited.Vector("hue"), QStringList{"amber"});
    EXPECT_EQ(Value("select name from xk_colour where id = 2", "name"), "Cerulean");

    EXPECT_TRUE(Direct(T::eMsgDBObject, with({"phase=update", "action=delete", "simple_object_id=1"})).ok);
    EXPECT_EQ(Column("select name from xk_colour", "name"), QStringList{"Cerulean"});
    // No transaction is left open behind the commands.
    EXPECT_EQ(Value("select count(*) as n from xk_colour", "n"), "1");
}

TEST_F(CommandsTest, PermissionMatrixAndGrants)
{
    const Args permissions{"widgetname=permissions", "phase=permissions"};
    ASSERT_TRUE(LogIn(Ann).ok);
    const Outcome matrix = Direct(T::eMsgDBObject, WithUser(permissions));
    ASSERT_TRUE(matrix.ok) << qPrintable(matrix.error);
    // The vectors run in parallel, one entry for each of the users 4, 5 and 6. Ann and carl have
    // no row in xk_rights even at the end of the test, and can_paint still reads 0 for them.
    EXPECT_EQ(matrix.Vector("permissions_name"), QStringList({"Paint", "Mix", "Admin"}));
    EXPECT_EQ(matrix.Vector("simple_object_id"), QStringList({"4", "5", "6"}));
    EXPECT_EQ(matrix.Vector("admin"), QStringList({"1", "0", "0"}));
    EXPECT_EQ(matrix.Vector("can_paint"), QStringList({"0", "0", "0"}));

    // anIsInt tells how the column stores the permission: 1 and 0 for integer columns such as
    // can_paint, y and n for text columns such as can_mix.
    auto grant = [&](const QString &aTable, const QString &aField, bool anIsInt, bool aGranted,
                     const QString &aUser = "5") {
        return Direct(T::eMsgDBObject,
                      WithUser({"phase=update", "action=permission", "object_id=" + aUser,
                                QString("permission=") + (aGranted ? "y" : "n"),
                                QString("permissions_is_int=") + (anIsInt ? "y" : "n"),
                                "permissions_table_name=" + aTable, "permissions_field=" + aField}));
    };
    // The first grant has to work for a user without a row in xk_rights, and leaves exactly one
    // row for bob.
    EXPECT_TRUE(grant("xk_rights", "can_paint", true, true).ok);
    EXPECT_EQ(Value("select can_paint from xk_rights where id_kvf_user = 5", "can_paint"), "1");
    EXPECT_TRUE(grant("kvf_user", "can_mix", false, false, "6").ok);
    EXPECT_EQ(Value("select can_mix from kvf_user where user_id = 6", "can_mix"), "n");
    // carl's can_mix was set to n just before, so the y read back can come from nowhere but the
    // grant of admin.
    EXPECT_TRUE(grant("kvf_user", "admin", false, true, "6").ok);
    EXPECT_EQ(Value("select can_mix from kvf_user where user_id = 6", "can_mix"), "y");
    // Granting administration grants the rest, but makes no row for carl in xk_rights.
    EXPECT_EQ(Column("select id_kvf_user from xk_rights", "id_kvf_user"), QStringList{"5"});

    struct Case { QString table; QString field; };
    // Table and column names cannot be bound as SQL values, so the pair has to match a known
    // permission. Being an existing column is not enough, as the last row shows.
    const Case hostile[] = {
        {"xk_rights; drop table kvf_user", "can_paint"},
        {"kvf_user", "admin = 'y' where 1=1; --"},
        {"kvf_settings", "ooak"},  // a real column, but no permission
    };
    for (const Case &c : hostile) {
        SCOPED_TRACE(qPrintable(c.table + " " + c.field));
        EXPECT_EQ(grant(c.table, c.field, false, true).error, "Invalid permission " + c.field);
    }
    EXPECT_EQ(grant("xk_rights", "can_paint", true, true, "5; delete from kvf_user").error, "Invalid object_id");
    EXPECT_EQ(Value("select count(*) as n from kvf_user", "n"), "5");

    ASSERT_TRUE(LogIn(Bob).ok);
    EXPECT_EQ(Direct(T::eMsgDBObject, WithUser(permissions, Bob)).error, "Not authorised");
}

TEST_F(CommandsTest, ReportsAreListedAndGeneratedWithBoundValues)
{
    const Args frame{"widgetname=reportframe", "phase=fetchmore"};
    // Without generate=y the command lists: the report types when no type is given, the argument
    // names when one is. With generate=y it runs the report, with arg_name:N and arg:N as numbered
    // pairs.
    auto report = [&](Args anArgs, const TestUser &aUser = Ann) {
        anArgs.insert(anArgs.end(), frame.begin(), frame.end());
        return Direct(T::eMsgDBObjectKVFBuiltin, WithUser(anArgs, aUser));
    };
    EXPECT_EQ(report({}).error, "Not logged in");
    ASSERT_TRUE(LogIn(Ann).ok);
    Column("insert into xk_colour (name, hue) values ('Ochre', 'yellow'), ('Olive', 'green'), ('Teal', 'green')",
           "x");

    EXPECT_EQ(report({}).Vector("name"), QStringList({"Colours like", "Logged", "Hue", "From common"}));
    EXPECT_EQ(report({"id_kvf_report_type=4"}).Vector("name"), QStringList({"HUE", "NOTE"}));
    EXPECT_TRUE(Direct(T::eMsgDBObjectKVFBuiltin, WithUser({"widgetname=other", "phase=fetchmore"})).entries.empty());

    // O* becomes the pattern O%, which matches Ochre and Olive but not Teal.
    EXPECT_EQ(report({"id_kvf_report_type=1", "generate=y", "arg_name:0=NAME", "arg:0=O*"}).Vector("name"),
              QStringList({"Ochre", "Olive"}));
    EXPECT_EQ(report({"id_kvf_report_type=4", "generate=y", "arg_name:0=HUE", "arg:0=green"}).Vector("name"),
              QStringList({"Olive", "Teal"}));
    EXPECT_EQ(report({"fixed_report_name=From common", "generate=y"}).Vector("name"),
              QStringList({"Ochre", "Olive", "Teal"}));

    // Wildcards become SQL wildcards; quotes and semicolons stay values.
    const Outcome echo = report({"id_kvf_report_type=7", "generate=y", "arg_name:0=VALUE",
                                 "arg:0=it's 50% a?b*; drop table xk_colour; --"});
    // Traced through, the % typed by the user is escaped to \%, ? becomes _ and * becomes %, so
    // 50% a?b* turns into 50\% a_b%. The rest of the text comes back unchanged as one value.
    ASSERT_TRUE(echo.ok) << qPrintable(echo.error);
    EXPECT_EQ(echo.Vector("v"), QStringList{"it's 50\\% a_b%; drop table xk_colour; --"});
    EXPECT_EQ(echo.Vector("bare"), echo.Vector("v"));
    // value(0) gives an empty string if the report returned no row. That converts to 0, so the
    // comparison below fails instead of reading past the end.
    const QString job = echo.Vector("j").value(0);
    EXPECT_GT(job.toInt(), 0);
    EXPECT_EQ(report({"id_kvf_report_type=4", "generate=y", "arg_name:0=HUE", "arg:0=x' or '1'='1"}).Vector("name"),
              QStringList());
    EXPECT_EQ(Value("select count(*) as n from xk_colour", "n"), "3");

    // Three parts run as one transaction.
    const Outcome logged = report({"id_kvf_report_type=2", "generate=y"});
    ASSERT_TRUE(logged.ok) << qPrintable(logged.error);
    // Generating a report adds a row to kvf_report_job, so the newest id belongs to this run. Both
    // result rows carry it, which shows that the parts share one job.
    const QString last = Value("select max(id) as m from kvf_report_job", "m");
    EXPECT_GT(last.toInt(), job.toInt());
    EXPECT_EQ(logged.Vector("job"), QStringList({last, last}));
    EXPECT_EQ(logged.Vector("user"), QStringList({"0", "4"}));

    // The jobs are counted before the refused attempt, to show that permission is checked before a
    // job is recorded.
    const int jobs = Value("select count(*) as n from kvf_report_job", "n").toInt();
    ASSERT_TRUE(LogIn(Bob).ok);
    EXPECT_EQ(report({"id_kvf_report_type=1", "generate=y"}, Bob).error, "No permission to access reports");
    EXPECT_EQ(Value("select count(*) as n from kvf_report_job", "n").toInt(), jobs);
    // Bob may still list the four report types; the permission is needed for generating one.
    EXPECT_EQ(report({}, Bob).Vector("name").size(), 4);
}

TEST(ServerStartUp, FrameworkStartUpRunsTheServerSide)
{
    // No fixture is used, because the services are expected to be in place once the test program
    // has started. The first two must be exactly the server's functions, while for the backup
    // agent it is enough that something can create it.
    const KVFStartupServices &services = KVFGetStartupServices();
    EXPECT_EQ(services.registerServerHandlers, &KVFRegisterServerHandlers);
    EXPECT_EQ(services.runService, &KVFRunService);
    EXPECT_NE(services.createBackupAgent, nullptr);
}
