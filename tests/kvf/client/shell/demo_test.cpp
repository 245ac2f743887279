// A small graphical framework program from end to end: it starts through the
// framework's start-up, logs in by itself to a loopback server, navigates
// its pages, sends a file of several blocks with progress in its status bar,
// changes the password and shows the about box. With KVF_SHOT_DIR set, each
// window is saved there as a picture.

#include "changepassworddlg.h"
#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfautologin.h"
#include "kvfinit.h"
#include "kvfloginrequest.h"
#include "kvfmainwindow.h"
#include "kvfmessagetype.h"
#include "kvfstatusbar.h"
#include "aboutdlg.h"
#include "shelltestkit.h"
#include "checkedlists.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>

namespace {

constexpr int LoginType = 4;
constexpr int DBObjectType = 20;

void shot(QWidget *aWidget, const char *aName)
{
    // An unset or empty variable turns this into a no-op, and a null widget is skipped, so callers
    // need no checks of their own.
    const QString folder = qEnvironmentVariable("KVF_SHOT_DIR");
    if (folder.isEmpty() || !aWidget)
        return;
    QDir().mkpath(folder);
    aWidget->grab().save(folder + QLatin1Char('/') + QLatin1String(aName) + QStringLiteral(".png"));
}

// Sends one file to the server; the status bar shows its progress.
class SendFileRequest : public KVFRequest
{
public:
    // Only the file's name goes into the target, so "/tmp/x/capture.bin" is sent as
    // "incoming/capture.bin". The full path travels separately, in thePath.
    SendFileRequest(QWidget *aWidget, const QString &aPath)
        : KVFRequest(aWidget, {QStringLiteral("target=incoming/") + QFileInfo(aPath).fileName(),
                               QStringLiteral("nfile=1"), QStringLiteral("nfiles=1")})
        , thePath(aPath)
    {
    }
    void BackgroundThreadAction() override
    {
        // The outcome is kept in theError for the foreground step. No widget is touched here,
        // because Qt widgets may be used only from the main thread.
        theError = ClientSocket::SendCommand(QString(), KVFMessageType::eMsgFileTransfer, theArgs, &theResult, thePath,
                                             this);
    }
    void ForegroundThreadAction() override
    {
        Done();
        // A failure raises a box while success only writes to the status bar, so a box count of 0
        // in the test tells that the transfer worked.
        if (theError)
            ReportError(true, true);
        else
            KVFSetStatusBarText(static_cast<QWidget *>(theMainObject), QStringLiteral("Sent"));
    }

    QString thePath;
};

// A copy of what the status bar showed at one progress signal. The bar moves on with the next
// block, so the values are kept for checking after the transfer.
struct ProgressShown
{
    int page;
    int minimum;
    int maximum;
    int value;
    QString label;
};

class DemoProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what earlier tests left in the globals, so it has to come before the about data
        // is set.
        resetShellState();
        theAboutInfo = {QStringLiteral("product=Tactrel Console"), QStringLiteral("copyrightstartyear=2009"),
                        QStringLiteral("clientversion=6.0.1"), QStringLiteral("icon=:/images/Window_32_n_p.png"),
                        QStringLiteral("build_number=718")};
        // The same message type also carries the password change, which gets a plain success here.
        theServer.On(LoginType, [](const DaemonMessage &aMessage) {
            if (aMessage.Arg(QStringLiteral("mode")) != QLatin1String("login"))
                return DaemonReply::Ok();
            // With days left on the password the login goes straight on to the pages. The status
            // bar joins the database name and the lower-cased server name into "tactrel@loopback";
            // server level 1 adds no suffix.
            return DaemonReply::Ok({QStringLiteral("full_name:0=Anna Berg"), QStringLiteral("name:0=anna"),
                                    QStringLiteral("user_id:0=7"), QStringLiteral("isadmin=y"),
                                    QStringLiteral("tzoffsetmins=0"), QStringLiteral("permit_reports=y"),
                                    QStringLiteral("dbname=tactrel"), QStringLiteral("servername=Loopback"),
                                    QStringLiteral("serverlevel=1"), QStringLiteral("daysleft:0=90")});
        });
        // The file's answer names the file as stored.
        theServer.On(KVFMessageType::eMsgFileTransfer,
                     [](const DaemonMessage &) { return DaemonReply::Ok({QStringLiteral("file_id=f1")}); });
        theServer.On(DBObjectType, [](const DaemonMessage &) {
            return DaemonReply::Ok({QStringLiteral("serverversion=6.0.0.42")});
        });
        ASSERT_TRUE(theServer.Start());
        ClientSocket::theTestHost = QStringLiteral("127.0.0.1");
        // The port is asked for only after Start, once the server is listening.
        ClientSocket::theTestPort = theServer.Port();

        // The returned numbers tie the secondary options to their primary ones. The order counts
        // as well: Files comes second, so the test finds its buttons on page 1 of the left pane.
        const int users = KVFAddPrimaryOption(QStringLiteral("Users"), QStringLiteral(":/images/Users_24.png"), {});
        const int files = KVFAddPrimaryOption(QStringLiteral("Files"), QStringLiteral(":/images/Window_32_n_p.png"), {});
        KVFAddSecondaryOption(users, QStringLiteral("User list"), QStringLiteral(":/images/Users_24.png"),
                              QStringLiteral("UserList"));
        KVFAddSecondaryOption(files, QStringLiteral("Transfers"), QString(), QStringLiteral("Transfers"));
        // The loader is found by the page name that the secondary option gives as its target. Each
        // loader adds its name to theShown, which lets the test follow the order in which pages
        // were loaded.
        KVFAddRHSLoader(QStringLiteral("UserList"), [this](QWidget *aWindow, const std::vector<QString> &) {
            auto *list = new QListWidget;
            list->setObjectName(QStringLiteral("userList"));
            list->addItems({QStringLiteral("anna (Anna Berg)"), QStringLiteral("bert (Bert Lund)")});
            static_cast<KVFMainWindow *>(aWindow)->ShowWidgetInRightPane(list, {});
            theShown << QStringLiteral("UserList");
        });
        KVFAddRHSLoader(QStringLiteral("Transfers"), [this](QWidget *aWindow, const std::vector<QString> &) {
            auto *label = new QLabel(QStringLiteral("Files sent to the server appear here."));
            label->setObjectName(QStringLiteral("transfers"));
            static_cast<KVFMainWindow *>(aWindow)->ShowWidgetInRightPane(label, {});
            theShown << QStringLiteral("Transfers");
        });
        // Has to be set before the program starts, since the start-up then logs in with no one
        // typing.
        KVFAutoLoginAs(kKVFAutoLoginWindowsUser);
    }

    void TearDown() override
    {
        // The client is shut down while the server still runs, because the fixture's members are
        // destroyed only after TearDown.
        terminate_with_exceptions();
        ClientSocket::theTestPort = 0;
        ClientSocket::theAutoLoginAs.clear();
        // This flag is static and outlives the fixture, so a later test would start out as
        // connected.
        KVFRequest::theConnected = false;
    }

    static bool waitFor(const std::function<bool()> &aCondition, int aGuardMs = 20000)
    {
        return StandInDaemon::WaitFor(aCondition, aGuardMs);
    }

    ScriptedServer theServer;
    MsgBoxResponder theBoxes;
    QStringList theShown;
};

} // namespace

TEST_F(DemoProgramTest, LogsInNavigatesTransfersChangesPasswordAndShowsAbout)
{
    char name[] = "kvfdemo";
    char *argv[] = {name, nullptr};
    // With these arguments the call returns after start-up, and the waits below keep the events
    // going.
    ASSERT_EQ(KVFExec(1, argv, false, true, false, eKVFGuiApp, false, false, false, nullptr, false, false), 0);
    // Closing windows here must not end the test's event loops.
    QObject::disconnect(qApp, &QGuiApplication::lastWindowClosed, nullptr, nullptr);
    auto *window = qobject_cast<KVFMainWindow *>(KVFGetMainObject1());
    ASSERT_TRUE(window);
    shot(window, "1-login-screen");

    // The automatic login.
    ASSERT_TRUE(waitFor([window] { return !window->splitter2->isHidden() && theHookLog.loggedIn == 1; }));
    // The request queue is shared with another thread, so it is read under its lock. Waiting for
    // it to empty lets the requests that follow the login leave the queue before the pages are
    // checked.
    ASSERT_TRUE(waitFor([] {
        std::lock_guard<std::mutex> lock(KVFRequest::theRequestMutex);
        return KVFRequest::theRequests[0].empty();
    }));
    KVFStatusBar *bar = KVFRequest::theKVFStatusBar[0];
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->theDBNameLabel->text(), QStringLiteral("tactrel@loopback"));
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("User: Anna Berg")));
    // The first option's page loads by itself after the login, with no click.
    EXPECT_EQ(theShown, QStringList{QStringLiteral("UserList")});
    const DaemonMessage login = firstOf(theServer.CommandsOfType(LoginType));
    // The build number comes from theAboutInfo and goes along with the login.
    EXPECT_EQ(login.Arg(QStringLiteral("build_number")), QStringLiteral("718"));
    shot(window, "2-logged-in");

    // Navigation: a button of the pane, then pages with history.
    window->theLHSOptions->setCurrentIndex(1);
    // Page 1 holds the Files options, and its only option is Transfers.
    window->theLHSOptions->widget(1)->findChild<QPushButton *>()->click();
    EXPECT_EQ(lastOf(theShown), QStringLiteral("Transfers"));
    // Builds a history of Transfers, UserList, Transfers. Going back from the last entry gives
    // UserList, and going forward returns to Transfers.
    window->MakeRHSLoadRequest({QStringLiteral("page=UserList")}, 1);
    window->MakeRHSLoadRequest({QStringLiteral("page=Transfers")}, 1);
    window->OnBack();
    EXPECT_EQ(lastOf(theShown), QStringLiteral("UserList"));
    ASSERT_TRUE(window->GetRHSWidget());
    EXPECT_EQ(window->GetRHSWidget()->objectName(), QStringLiteral("userList"));
    window->OnForward();
    EXPECT_EQ(window->GetRHSWidget()->objectName(), QStringLiteral("transfers"));

    // A file of several blocks.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("capture.bin"));
    {
        // The inner scope closes the file, so its buffered bytes are on disk before the request
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes may start uninitialized because the loop below writes each one. The fixed seed
        // gives the same 307200 bytes on every run.
        QByteArray bytes(300 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(27);
        for (char &byte : bytes)
            byte = char(generator.bounded(256));
        file.write(bytes);
    }
    QList<ProgressShown> progress;
    bool shotTaken = false;
    // With the bar as context Qt runs the lambda in the bar's thread, even if the signal comes
    // from another one, so it may read the widgets.
    QObject::connect(ClientSocket::PrimaryInstance(), &ClientSocket::kvfSigFileProgress, bar, [&] {
        progress.append({bar->stackedWidget->currentIndex(), bar->theMainProgressBar->minimum(),
                         bar->theMainProgressBar->maximum(), bar->theMainProgressBar->value(),
                         bar->theLabel->text()});
        // Only the first signal that finds the progress page in front is pictured.
        if (!shotTaken && progress.last().page == 0) {
            shotTaken = true;
            shot(window, "3-transfer-progress");
        }
    });
    (new SendFileRequest(window, path))->Dispatch(true);
    // The blocks go out after the command; the last one completes the bar.
    ASSERT_TRUE(waitFor([&] {
        // Both ends have to be finished: the server has the command and the bar has reached its
        // maximum. The check for an empty list keeps last() from being called on nothing.
        return !theServer.CommandsOfType(KVFMessageType::eMsgFileTransfer).isEmpty() && !progress.isEmpty()
            && progress.last().value == progress.last().maximum;
    }));
    EXPECT_EQ(theBoxes.count(), 0);
    ASSERT_GE(progress.size(), 5);
    const ProgressShown &last = progress.last();
    EXPECT_EQ(last.page, 0);
    EXPECT_EQ(last.label, QStringLiteral("capture.bin"));
    EXPECT_EQ(last.minimum, 1);
    // The maximum counts bytes, and the file is large enough to need more than four blocks.
    EXPECT_GT(last.maximum, 4 * CommonSocket::theSendBlockSize);
    EXPECT_EQ(last.value, last.maximum);
    // Starts at 1, as each value is compared with the one before it; the bar may stand still but
    // not go back.
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].value, progress[i - 1].value);
    EXPECT_EQ(theServer.CommandsOfType(KVFMessageType::eMsgFileTransfer).first().file.size(), last.maximum);

    // The password.
    bool dialogSeen = false;
    auto *watcher = new QTimer;
    watcher->setInterval(5);
    // The dialog is filled in from a timer, which also fires while the dialog runs an event loop
    // of its own. The timer therefore has to be started before OnChangePassword.
    QObject::connect(watcher, &QTimer::timeout, [&, watcher] {
        if (!theCHPDialog || !theCHPDialog->isVisible())
            return;
        watcher->stop();
        // Deleted later and not at once, because its own signal is still being delivered.
        watcher->deleteLater();
        dialogSeen = true;
        theCHPDialog->oldPassword->setText(QStringLiteral("old secret"));
        theCHPDialog->newPassword->setText(QStringLiteral("new secret"));
        theCHPDialog->confirmPassword->setText(QStringLiteral("new secret"));
        shot(theCHPDialog, "4-change-password");
        theCHPDialog->loginButton->click();
    });
    watcher->start();
    window->OnChangePassword();
    // Waits for the whole round: the dialog was seen, it is gone again, and the window has left
    // its login screen.
    ASSERT_TRUE(waitFor([&] { return dialogSeen && !theCHPDialog && !window->splitter2->isHidden(); }));
    EXPECT_EQ(theBoxes.count(), 0);
    const DaemonMessage change = lastOf(theServer.CommandsOfType(LoginType));
    EXPECT_EQ(change.Arg(QStringLiteral("mode")), QStringLiteral("changepassword"));
    // The digest is made with the login name "anna", not with the full name "Anna Berg".
    EXPECT_EQ(change.Arg(QStringLiteral("newpassword")),
              ChangePasswordDlg::PasswordDigest(QStringLiteral("anna"), QStringLiteral("new secret")));

    // The about box.
    window->OnHelpAbout();
    AboutDlg *about = nullptr;
    ASSERT_TRUE(waitFor([&] {
        about = window->findChild<AboutDlg *>();
        return about && about->isVisible();
    }));
    EXPECT_EQ(about->theVersionB->text(), QStringLiteral("Server Version 6.0.0.42"));
    shot(about, "5-about");
    about->buttonOk->click();

    // A message box over the window.
    MsgBox::theResponder = [](MsgBox *aBox) {
        shot(aBox, "6-message-box");
        // The zero delay leaves the button press to the event loop, after this responder has
        // returned. With the box as context the call is dropped if the box is gone by then.
        QTimer::singleShot(0, aBox, &MsgBox::OnOK);
    };
    MsgBox::warning(window, QStringLiteral("The server refused the change: Incorrect password"),
                    QStringLiteral("logincmd.cpp"), 212);
    shot(bar, "7-status-bar");
}
