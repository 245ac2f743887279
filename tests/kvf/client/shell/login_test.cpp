/*
 * Runs logins, password changes and language switches against a scripted server, and checks the
 * window's properties, the settings, the status bar and the code the host's event loop ends with.
 * LoginTest sends real requests, and its server picks each answer by the "mode" argument from
 * state the test sets beforehand. LoginFailureTest keeps the request thread stopped, runs the
 * foreground step by hand and counts the logins left in the queue. The free helpers act on dialogs
 * from timers and run nested event loops, because a dialog or a quit can only be watched from
 * inside a running loop.
 */
#include "changepassworddlg.h"
#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfautologin.h"
#include "kvfloginrequest.h"
#include "kvfmainwindow.h"
#include "kvfsettings.h"
#include "kvfstatusbar.h"
#include "shelltestkit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr int LoginType = 4;

// A complete answer to a login. Tests that need another one copy it and drop or add entries. The
// daysleft entry matters even where it is not checked: without it the login asks for a new
// password.
const QStringList kFullReply = {
    "column:0=full_name", "full_name:0=Anna Berg", "name:0=anna",        "user_id:0=7",
    "ver:0=6.1",          "isadmin=Y",             "tzoffsetmins=60",    "permit_reports=y",
    "computer_id=c1",     "unsecured=n",           "dbname=Main",        "servername=HOST.Example",
    "serverlevel=3",      "daysleft:0=30",
};

std::vector<QString> loginArgs()
{
    std::vector<QString> args;
    KVFArgs::MakeArg(args, QStringLiteral("mode"), QStringLiteral("login"));
    KVFArgs::MakeArg(args, QStringLiteral("username"), QStringLiteral("anna"));
    return args;
}

// Runs `anAction` on the change-password dialog once it shows.
void whenPasswordDialogShows(const std::function<void(ChangePasswordDlg *)> &anAction)
{
    // The timer keeps a copy of the action, because this function returns long before the dialog
    // shows. If no dialog shows, the timer goes on polling.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, anAction] {
        if (!theCHPDialog || !theCHPDialog->isVisible())
            return;
        // Stopped before the action runs, since the action may start event loops in which the
        // timer would fire again.
        timer->stop();
        timer->deleteLater();
        anAction(theCHPDialog);
    });
    timer->start();
}

void typePasswords(ChangePasswordDlg *aDialog, const QString &anOld, const QString &aNew, const QString &aConfirm)
{
    aDialog->oldPassword->setText(anOld);
    aDialog->newPassword->setText(aNew);
    aDialog->confirmPassword->setText(aConfirm);
}

// Whether the application's event loops still run (nothing asked to quit).
bool eventLoopsRun()
{
    // After a quit has been asked for, Qt does not start another nested loop and exec answers -1.
    // The timer's 7 therefore comes back only if no quit is pending.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
    return loop.exec() == 7;
}

// The code of a host loop that nothing told to end.
constexpr int kStillRunning = 99;

// Runs `anAction` inside the application's event loop, as the host program
// runs its login, and answers the code that loop ends with. The tests' boxes
// and windows are never the host's last window: closing one ends nothing.
int hostLoopCode(const std::function<void()> &anAction)
{
    // The setting belongs to the whole application, so it is put back after the loop.
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Posted before exec, so the action runs once the loop has started. Capturing by reference
    // works because exec returns before this function does.
    QTimer::singleShot(0, qApp, [&] {
        anAction();
        // The extra exit is made only if the action did not ask to quit, as it would overwrite the
        // action's code. A failed login ends with 1 and 1 is answered; a successful one leaves the
        // loop running and 99 is answered.
        if (eventLoopsRun())
            QCoreApplication::exit(kStillRunning);
    });
    const int code = QCoreApplication::exec();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    return code;
}

class LoginTest : public WindowedProgramTest
{
protected:
    void SetUp() override
    {
        resetShellState();
        setReply(kFullReply);
        theServer.On(LoginType, [this](const DaemonMessage &aMessage) {
            // The handler runs on the server's thread while the test changes the same fields on
            // its own, so both sides take this lock.
            std::lock_guard<std::mutex> lock(theStateMutex);
            const QString mode = aMessage.Arg(QStringLiteral("mode"));
            if (mode == QLatin1String("login"))
                return theLoginFails.isEmpty() ? DaemonReply::Ok(theReply) : DaemonReply::Fail(theLoginFails);
            // Each refusal uses up one failure: with a count of 1 the next change is refused and
            // the one after it accepted.
            if (mode == QLatin1String("changepassword") && theChangeFailures > 0) {
                --theChangeFailures;
                return DaemonReply::Fail(QStringLiteral("Incorrect password"));
            }
            return DaemonReply::Ok({QStringLiteral("dbname=Main")});
        });
    }

    // A framework window in its login screen, with its session running.
    KVFMainWindow *openWindow()
    {
        auto *window = new KVFMainWindow;
        startProgram(window);
        // An ASSERT needs a function that returns void, so a failed wait is recorded here and the
        // window is still handed back.
        EXPECT_TRUE(waitIdle());
        return window;
    }
    // The cast is unchecked, so this fits only tests that started a KVFMainWindow. The test with a
    // plain QMainWindow does not use it.
    KVFMainWindow *window() const { return static_cast<KVFMainWindow *>(theWindow); }
    void login()
    {
        KVFLoginRequest::Factory(theWindow, loginArgs());
        // A failure leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(waitIdle());
    }
    // Password exchanges share the message type, so they are counted here as well.
    QList<DaemonMessage> logins() const { return theServer.CommandsOfType(LoginType); }

    // What the server's thread answers with; the test changes it between
    // requests.
    void setReply(const QStringList &aReply)
    {
        std::lock_guard<std::mutex> lock(theStateMutex);
        theReply = aReply;
    }
    void setLoginFails(const QString &aText)
    {
        std::lock_guard<std::mutex> lock(theStateMutex);
        theLoginFails = aText;
    }
    void setChangeFailures(int aCount)
    {
        std::lock_guard<std::mutex> lock(theStateMutex);
        theChangeFailures = aCount;
    }

private:
    std::mutex theStateMutex;
    QStringList theReply;
    QString theLoginFails;
    int theChangeFailures = 0;
};

} // namespace

TEST_F(LoginTest, LoginScreenWaitsWithoutAskingTheServer)
{
    openWindow();
    // The hidden splitter is how these tests recognise the login screen.
    EXPECT_TRUE(window()->splitter2->isHidden());
    EXPECT_TRUE(logins().isEmpty());
    EXPECT_EQ(theHookLog.loggedIn, 0);
}

TEST_F(LoginTest, ReplyBecomesTheUsersProperties)
{
    openWindow();
    login();
    ASSERT_EQ(logins().size(), 1);
    // Not all values are taken over as sent. "isadmin=Y" becomes a boolean, "unsecured=n" still
    // gives true because only the field's presence counts, and a field the reply lacks, as for
    // kvfmanagedulpcontent, gives an empty string.
    const struct
    {
        const char *property;
        QVariant value;
    } expected[] = {
        {"kvfloggedinfullname", QStringLiteral("Anna Berg")},
        {"kvfloggedinname", QStringLiteral("anna")},
        {"kvfloggedindbid", QStringLiteral("7")},
        {"kvfserverversion", QStringLiteral("6.1")},
        {"kvfloggedinisadmin", true},
        {"tzoffsetmins", QStringLiteral("60")},
        {"kvfpermitreports", QStringLiteral("y")},
        {"kvfmanagedulpcontent", QString()},
        {"kvfloggedincomputerid", QStringLiteral("c1")},
        {"unsecured", true},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.property);
        EXPECT_EQ(theWindow->property(e.property), e.value);
    }
    EXPECT_EQ(theWindow->property("kvfdbname").toString(), QStringLiteral("Main"));
    EXPECT_EQ(theHookLog.loggedIn, 1);
    EXPECT_EQ(KVFGetUserName(theWindow), QStringLiteral("Anna Berg"));
    EXPECT_EQ(KVFLoginRequest::ParsedLoginData(theWindow).NamedScalar(QStringLiteral("dbname")),
              QStringLiteral("Main"));
    EXPECT_EQ(theWindow->windowTitle(), QStringLiteral("Shell Test  --  User: Anna Berg (")
                                            + KVFInstalledBuildLevelName() + QLatin1Char(')'));
    // The standard arguments of later requests carry the user.
    const std::vector<QString> std = KVFRequest::StdArgs(theWindow, {});
    EXPECT_EQ(KVFArgs::NamedArg(std, QStringLiteral("_user_id_")), QStringLiteral("7"));
    EXPECT_EQ(KVFArgs::NamedArg(std, QStringLiteral("_user_name_")), QStringLiteral("Anna Berg"));
}

TEST_F(LoginTest, ReplyFieldVariants)
{
    // The label is the database name, "@", the lower-cased server name and a level suffix. Level 3
    // adds "#3", level 1 adds nothing, and an empty level leaves the "#" alone.
    const struct
    {
        const char *what;
        QStringList changes;
        const char *label;
        bool admin;
        bool unsecured;
        bool computerId;
    } cases[] = {
        {"level 1 adds nothing", {"serverlevel=1"}, "Main@host.example", true, true, true},
        {"empty level adds a lone hash", {"serverlevel="}, "Main@host.example#", true, true, true},
        {"yes is no admin", {"isadmin=yes"}, "Main@host.example#3", false, true, true},
        {"absent fields", {"-unsecured", "-computer_id", "-isadmin"}, "Main@host.example#3", false, false, false},
    };
    openWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList reply = kFullReply;
        for (const QString &change : c.changes) {
            // A change "-isadmin" only drops the field, while "isadmin=yes" drops "isadmin=Y" and
            // appends the new entry. The name is matched together with its "=", so a longer name
            // with the same beginning stays.
            const QString name = change.startsWith(QLatin1Char('-')) ? change.mid(1) : change.section('=', 0, 0);
            reply.erase(std::remove_if(reply.begin(), reply.end(),
                                       [&](const QString &e) { return e.startsWith(name + QLatin1Char('=')); }),
                        reply.end());
            if (!change.startsWith(QLatin1Char('-')))
                reply << change;
        }
        setReply(reply);
        // A reply without computer_id leaves this property alone, so the value from an earlier
        // round would hide the absent case. Setting an invalid QVariant removes a dynamic
        // property.
        theWindow->setProperty("kvfloggedincomputerid", QVariant());
        login();
        EXPECT_EQ(KVFRequest::theKVFStatusBar[0]->theDBNameLabel->text(), QLatin1String(c.label));
        EXPECT_EQ(theWindow->property("kvfloggedinisadmin").toBool(), c.admin);
        EXPECT_EQ(theWindow->property("unsecured").toBool(), c.unsecured);
        EXPECT_EQ(theWindow->property("kvfloggedincomputerid").isValid(), c.computerId);
    }
}

TEST_F(LoginTest, AnErrorEndsTheEventLoopWithCodeOneOnTheLoginScreen)
{
    openWindow();
    setLoginFails(QStringLiteral("Incorrect password"));
    // The login runs inside a loop like the host's, because the failure is told through the code
    // that loop ends with.
    EXPECT_EQ(hostLoopCode([this] { login(); }), 1);
    ASSERT_EQ(theBoxes.count(), 1);
    EXPECT_EQ(theBoxes.last().kind, MsgBox::eWarning);
    EXPECT_EQ(theBoxes.last().text, QStringLiteral("Incorrect password"));
    EXPECT_TRUE(window()->splitter2->isHidden());
    EXPECT_EQ(theHookLog.loggedIn, 0);
    // A failed login saves no reply, so there is nothing a later login screen could replay.
    EXPECT_TRUE(theSavedLoginResult[0].empty());

    // The host program runs its loop again, and the user tries again.
    setLoginFails(QString());
    // Starting the application's loop again clears the earlier quit, and a login that works leaves
    // the loop running.
    EXPECT_EQ(hostLoopCode([this] { login(); }), kStillRunning);
    EXPECT_EQ(theHookLog.loggedIn, 1);
}

TEST_F(LoginTest, AutomaticLoginLeavesTheLoginScreen)
{
    // Set before the program starts, because the login screen itself sends the automatic login.
    ClientSocket::theAutoLoginAs = kKVFAutoLoginWindowsUser;
    auto *window = new KVFMainWindow;
    EXPECT_TRUE(window->splitter2->isHidden());
    startProgram(window);
    ASSERT_TRUE(waitFor([this] { return theHookLog.loggedIn == 1; }));
    EXPECT_FALSE(window->splitter2->isHidden());
    ASSERT_EQ(logins().size(), 1);
    const DaemonMessage sent = logins().first();
    // The flag takes the place of a typed password, and no password field is sent at all.
    EXPECT_EQ(sent.Arg(QStringLiteral("autologinas")), QStringLiteral("y"));
    EXPECT_FALSE(sent.HasArg(QStringLiteral("password")));
}

TEST_F(LoginTest, OtherMainWindowsUseTheLoginScreenHook)
{
    auto *plain = new QMainWindow;
    KVFMainObjectInit(plain);
    EXPECT_FALSE(plain->property("kvfcomputerkey").toString().isEmpty());
    ClientSocket::theAutoLoginAs = kKVFAutoLoginWindowsUser;
    KVFMainObjectInit(plain);
    startProgram(plain);
    ASSERT_TRUE(waitFor([] { return theHookLog.loggedIn == 1; }));
    // A plain main window has no login screen of its own, so the host's hook is told to show one
    // and, once the login has worked, to hide it.
    EXPECT_EQ(theHookLog.loginScreenShown, (QList<bool>{true, true, false}));
}

TEST_F(LoginTest, SameLanguageInAnotherCaseDoesNotSwitch)
{
    KVFSettings::SetUserSetting(QStringLiteral("current_language"), QStringLiteral("de"));
    // "DE" and the stored "de" count as the same language. Without that the window would be
    // rebuilt for nothing, and the stored spelling stays as it was.
    setReply(kFullReply + QStringList{QStringLiteral("current_language:0=DE")});
    openWindow();
    login();
    EXPECT_FALSE(gChangingLanguage);
    EXPECT_EQ(theHookLog.loggedIn, 1);
    EXPECT_EQ(KVFSettings::GetUserSetting(QStringLiteral("current_language"), QString()), QStringLiteral("de"));
}

// A language that cannot be stored is not switched to (the switch would
// come again at every login): the login goes on in the language there is.
TEST_F(LoginTest, ALanguageThatCannotBeStoredDoesNotSwitch)
{
    openWindow();
    // A folder where the settings file would be replaced.
    const QString file = KVFSettings::SettingsFile();
    ASSERT_FALSE(file.isEmpty());
    // The file has to go first, since no folder can be made where a file of that name exists.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    // The guard runs on every way out of the test, a failed ASSERT included, so later tests find
    // no folder in the file's place.
    const auto restore = qScopeGuard([&] { QDir(file).removeRecursively(); });
    setReply(kFullReply + QStringList{QStringLiteral("current_language:0=fr")});
    login();
    EXPECT_FALSE(gChangingLanguage);
    EXPECT_EQ(theHookLog.loggedIn, 1);
    EXPECT_NE(KVFSettings::GetUserSetting(QStringLiteral("current_language"), QStringLiteral("en")),
              QStringLiteral("fr"));
}

TEST_F(LoginTest, ServerLocaleNamesAreCheckedBeforeTheyAreStored)
{
    // A name that holds a path is not stored, and reading it back gives the fallback, "en" or
    // empty. A well-formed system locale is stored without switching the language.
    const struct
    {
        const char *reply;
        const char *language;
        const char *locale;
    } cases[] = {
        {"current_language:0=../../etc/passwd", "en", ""},
        {"system_locale:0=../../tmp/evil", "en", ""},
        {"system_locale:0=de_DE", "en", "de_DE"},
    };
    openWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // Removed in each round, so that a value stored by an earlier case cannot be taken for
        // this one's.
        KVFSettings::RemoveSetting(QStringLiteral("kvf"), QStringLiteral("system_locale"));
        setReply(kFullReply + QStringList{QLatin1String(c.reply)});
        login();
        EXPECT_FALSE(gChangingLanguage);
        EXPECT_EQ(KVFSettings::GetUserSetting(QStringLiteral("current_language"), QStringLiteral("en")),
                  QLatin1String(c.language));
        EXPECT_EQ(KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("system_locale"), QString()),
                  QLatin1String(c.locale));
    }
    // The whole name is checked: a valid beginning such as "en_US" does not carry the rest.
    EXPECT_FALSE(KVFLoginRequest::IsValidLocaleName(QStringLiteral("en_US/../x")));
    EXPECT_TRUE(KVFLoginRequest::IsValidLocaleName(QStringLiteral("zh_Hans_CN")));
}

TEST_F(LoginTest, LanguageSwitchReplaysTheLoginForTheRebuiltWindow)
{
    QStringList reply = kFullReply;
    // Without the days left the password counts as expired, so this login brings a language switch
    // and a password change together.
    reply.removeAll(QStringLiteral("daysleft:0=30"));
    setReply(reply + QStringList{QStringLiteral("current_language:0=fr")});
    openWindow();
    login();
    // The login stops halfway: the language is stored and both flags are set, but the logged-in
    // hook has to wait for the rebuilt window.
    EXPECT_TRUE(gChangingLanguage);
    EXPECT_TRUE(gChangePasswordAfterLanguageChange);
    EXPECT_EQ(KVFSettings::GetUserSetting(QStringLiteral("current_language"), QString()), QStringLiteral("fr"));
    EXPECT_EQ(theHookLog.loggedIn, 0);

    // The host builds its window again; its login screen replays the login,
    // and the expired password is changed after it.
    delete theWindow;
    // Cleared so that the wait below sees the new connection and not the old one's flag.
    KVFRequest::theConnected = false;
    auto *rebuilt = new KVFMainWindow;
    // The fixture and the global still name the deleted window, so both are pointed at the new one
    // before communication starts again.
    theWindow = rebuilt;
    theKVFMainObject = rebuilt;
    ASSERT_TRUE(ClientCommsInit(0, QString()));
    ASSERT_TRUE(waitFor([] { return KVFRequest::theConnected.load(); }));
    // Set up before Start, since the replayed login may open the password dialog as soon as the
    // session runs.
    whenPasswordDialogShows([](ChangePasswordDlg *aDialog) {
        typePasswords(aDialog, QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
        aDialog->loginButton->click();
    });
    KVFRequest::Start(rebuilt);
    ASSERT_TRUE(waitFor([] { return theHookLog.loggedIn == 1; }));
    EXPECT_FALSE(gChangingLanguage);
    EXPECT_EQ(rebuilt->property("kvfloggedinfullname").toString(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(KVFLoginRequest::ParsedLoginData(rebuilt).NamedScalar(QStringLiteral("dbname")), QStringLiteral("Main"));
    // The main panes come back only after the password dialog has closed.
    ASSERT_TRUE(waitFor([rebuilt] { return !rebuilt->splitter2->isHidden() && !theCHPDialog; }));
    EXPECT_FALSE(gChangePasswordAfterLanguageChange);
    EXPECT_EQ(theServer.CommandsOfType(LoginType).last().Arg(QStringLiteral("mode")), QStringLiteral("changepassword"));
}

TEST_F(LoginTest, SavedLoginIsNotReplayedOutsideALanguageSwitchAndGoesOnLogout)
{
    openWindow();
    login();
    ASSERT_EQ(theHookLog.loggedIn, 1);
    // The saved reply is still there, but with no language switch under way the window just
    // returns to its login screen.
    KVFLoginRequest::EnterLoginMode(theWindow);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(theHookLog.loggedIn, 1);
    EXPECT_TRUE(window()->splitter2->isHidden());

    // Logging out drops the saved reply, its parsed form and the user's properties.
    KVFLoginRequest::Logout(theWindow);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(theSavedLoginResult[0].empty());
    EXPECT_FALSE(theParsedLoginResult[0].HasNamedArg(QStringLiteral("dbname")));
    EXPECT_FALSE(theWindow->property("kvfloggedindbid").isValid());
    // The flag is set by hand to show that even a language switch has nothing to replay after a
    // logout.
    gChangingLanguage = true;
    KVFLoginRequest::EnterLoginMode(theWindow);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(theHookLog.loggedIn, 1);
}

TEST_F(LoginTest, PasswordChangeSendsDigestsAndAWrongPasswordEndsTheProgram)
{
    openWindow();
    login();
    // Changes the password in the dialog; true once the dialog came and went.
    auto change = [&](const QString &anOld) {
        // Shared with the timer's action, which could outlive this call if the dialog came up
        // late.
        const auto shown = std::make_shared<bool>(false);
        whenPasswordDialogShows([shown, anOld](ChangePasswordDlg *aDialog) {
            *shown = true;
            typePasswords(aDialog, anOld, QStringLiteral("n3w"), QStringLiteral("n3w"));
            aDialog->loginButton->click();
        });
        // A dialog that stays open is a failure, not a hang.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (!theCHPDialog)
                return;
            ADD_FAILURE() << "the password dialog stayed open";
            theCHPDialog->reject();
        });
        guard.start(15000);
        // The filling timer and the guard are both started before this call, because the dialog
        // keeps its own event loop running until it closes.
        window()->OnChangePassword();
        return waitFor([&] { return *shown && !theCHPDialog; }) && waitIdle();
    };
    ASSERT_TRUE(change(QStringLiteral("secret")));
    EXPECT_FALSE(window()->splitter2->isHidden());
    const QList<DaemonMessage> sent = logins();
    // Three exchanges: the login, the request that leads to the dialog, and the change itself.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].Arg(QStringLiteral("mode")), QStringLiteral("showchangepassworddialog"));
    const DaemonMessage &accepted = sent.last();
    EXPECT_EQ(accepted.Arg(QStringLiteral("mode")), QStringLiteral("changepassword"));
    EXPECT_EQ(accepted.Arg(QStringLiteral("userdbid")), QStringLiteral("7"));
    EXPECT_EQ(accepted.Arg(QStringLiteral("oldpassword")), ChangePasswordDlg::PasswordDigest("anna", "secret"));
    EXPECT_EQ(accepted.Arg(QStringLiteral("newpassword")), ChangePasswordDlg::PasswordDigest("anna", "n3w"));
    EXPECT_EQ(theBoxes.count(), 0);
    EXPECT_TRUE(eventLoopsRun());

    // A refused change ends the dialog's loop with the program's: the
    // dialog is rejected, and that ends the program.
    setChangeFailures(1);
    // Rejecting the dialog ends the program with 0, unlike a failed login, which ends it with 1.
    EXPECT_EQ(hostLoopCode([&] { EXPECT_TRUE(change(QStringLiteral("wrong"))); }), 0);
    ASSERT_EQ(theBoxes.count(), 1);
    EXPECT_EQ(theBoxes.last().text, QStringLiteral("Incorrect password"));
    // The refused round adds two more exchanges to the three before, one for the dialog and one
    // for the change.
    EXPECT_EQ(logins().size(), 5);
}

TEST(ChangePasswordTest, ButtonNeedsANewConfirmedPassword)
{
    // The button needs a new password that is not empty, differs from the old one and is confirmed
    // letter for letter, upper and lower case included. An empty old password is allowed.
    const struct
    {
        const char *oldText;
        const char *fresh;
        const char *confirm;
        bool enabled;
    } cases[] = {
        {"old", "new", "new", true}, {"", "new", "new", true},    {"same", "same", "same", false},
        {"old", "new", "New", false}, {"old", "", "", false},     {"old", "new", "", false},
    };
    ChangePasswordDlg dialog;
    // The constructor enters the dialog in the global, which is how the helpers above find it.
    EXPECT_EQ(theCHPDialog, &dialog);
    EXPECT_FALSE(dialog.loginButton->isEnabled());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fresh);
        typePasswords(&dialog, QLatin1String(c.oldText), QLatin1String(c.fresh), QLatin1String(c.confirm));
        EXPECT_EQ(dialog.loginButton->isEnabled(), c.enabled);
    }
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change Password"));
    EXPECT_EQ(dialog.oldPassword->echoMode(), QLineEdit::Password);
}

TEST(ChangePasswordTest, DigestDependsOnLoginNameAndLatin1Text)
{
    const QString digest = ChangePasswordDlg::PasswordDigest(QStringLiteral("anna"), QStringLiteral("pw"));
    // A SHA-1 digest has 20 bytes, written here as 40 lower-case hex digits.
    EXPECT_EQ(digest.size(), 40);
    EXPECT_EQ(digest, digest.toLower());
    EXPECT_EQ(digest, ChangePasswordDlg::PasswordDigest(QStringLiteral("anna"), QStringLiteral("pw")));
    EXPECT_NE(digest, ChangePasswordDlg::PasswordDigest(QStringLiteral("bert"), QStringLiteral("pw")));
    // The hashed text is the login name, a fixed separator and the password, in this order.
    // Changing any part of it changes every digest the client sends.
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash("anna~]@?#=+;:pw", QCryptographicHash::Sha1).toHex()));
    // Neither Cyrillic letter exists in Latin-1, so both turn into the same substitute character
    // before hashing.
    EXPECT_EQ(ChangePasswordDlg::PasswordDigest(QStringLiteral("anna"), QStringLiteral("\u0416")),
              ChangePasswordDlg::PasswordDigest(QStringLiteral("anna"), QStringLiteral("\u0436")));
}

// The decisions of a failed login's foreground step, without a server.
class LoginFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetShellState();
        // Stops the request thread, so that logins started by a failure wait in the queue to be
        // counted.
        KVFRequest::Stop(nullptr);
        theNoLogin = true;
        // Without a delay a retry reaches the queue while run processes events, not a second
        // later.
        KVFLoginRequest::theRetryDelayMs = 0;
        theWindow = new KVFMainWindow;
        theKVFMainObject = theWindow;
        theWindow->ShowLoginScreen();
    }
    void TearDown() override
    {
        // The queued requests were made for the window, so they are deleted before it.
        drainLogins();
        KVFLoginRequest::theRetryDelayMs = 1000;
        theKVFMainObject = nullptr;
        delete theWindow;
    }
    // Runs a login's foreground step with the error and answers how many
    // logins it started; the request thread is not running, so what it
    // dispatches stays queued. Every failure ends the host's loop with 1.
    int fail(const KVFError &anError, bool anAutomatic)
    {
        std::vector<QString> args = loginArgs();
        if (anAutomatic)
            KVFArgs::MakeBoolArg(args, QStringLiteral("autologinas"), true);
        EXPECT_EQ(run(new KVFLoginRequest(theWindow, args), anError), 1);
        return drainLogins();
    }
    // Runs the request's foreground step in the host program's event loop;
    // answers the code that loop ends with.
    static int run(KVFRequest *aRequest, const KVFError &anError)
    {
        const int code = hostLoopCode([&] {
            aRequest->Dispatch(false);
            // Stands in for the background step, which is not run here; the foreground step
            // decides by this error alone.
            aRequest->theError = anError;
            aRequest->ForegroundThreadAction();
            delete aRequest;
        });
        // Lets events still pending, such as a retry with no delay, run before the caller counts
        // the queue.
        QCoreApplication::processEvents();
        return code;
    }
    // Empties the session's queue; answers the logins it held.
    static int drainLogins()
    {
        // The queue is taken over in one swap, so the lock is held only briefly and the requests
        // are deleted outside it.
        std::deque<KVFRequest *> queued;
        {
            std::lock_guard<std::mutex> lock(KVFRequest::theRequestMutex);
            queued.swap(KVFRequest::theRequests[0]);
        }
        int logins = 0;
        for (KVFRequest *request : queued) {
            // Adds 1 for a login and 0 for another kind of request, which is deleted without being
            // counted.
            logins += dynamic_cast<KVFLoginRequest *>(request) != nullptr;
            delete request;
        }
        return logins;
    }

    KVFMainWindow *theWindow = nullptr;
    MsgBoxResponder theBoxes;
};

TEST_F(LoginFailureTest, OnlyALostConnectionRetriesTheAutomaticLoginFiveTimes)
{
    ClientSocket::theAutoLoginAs = kKVFAutoLoginWindowsUser;
    // The code marks this error as a lost connection; the text is the same as in the server's
    // error below.
    const KVFError lost =
        KVFError(QStringLiteral("Failed: connection error"), QStringLiteral("x"), 1).WithCode(KVFError::eConnectionFailed);
    // The same text from the server is no lost connection.
    EXPECT_EQ(fail(KVFError(QStringLiteral("Failed: connection error"), QStringLiteral("server"), 2), true), 0);
    // A lost connection in any login exchange, typed or automatic, starts an
    // automatic login.
    EXPECT_EQ(fail(lost, false), 1);
    // Begins at 1 for the typed login that has just failed. Of the seven further failures only
    // four start a login, which makes the limit of five, and the loop switches between automatic
    // and typed to show that both share one count.
    int retries = 1;
    for (int i = 0; i < 7; ++i)
        retries += fail(lost, i % 2 == 0);
    EXPECT_EQ(retries, 5);
    EXPECT_TRUE(theWindow->splitter2->isHidden());
    // One box for the server's error, one for the typed login and seven from the loop: a failure
    // is told even when a retry follows.
    EXPECT_EQ(theBoxes.count(), 9);
    EXPECT_TRUE(eventLoopsRun());

    // A reply without error starts the count again.
    EXPECT_EQ(run(new KVFLoginRequest(theWindow, {QStringLiteral("mode=none")}), KVFError()), kStillRunning);
    EXPECT_EQ(fail(lost, true), 1);

    // A program that does not log in automatically has no login to start.
    EXPECT_EQ(run(new KVFLoginRequest(theWindow, {QStringLiteral("mode=none")}), KVFError()), kStillRunning);
    ClientSocket::theAutoLoginAs.clear();
    EXPECT_EQ(fail(lost, false), 0);
}
