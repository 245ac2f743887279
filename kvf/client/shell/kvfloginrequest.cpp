/*
 * Carries each login exchange from request to effect. The mode argument picks the path:
 * BackgroundThreadAction sends the command, except for showlogindialog, which is handled locally,
 * and ForegroundThreadAction then reports an error or acts on the mode. A successful login is
 * saved per session, copied to the main object's properties and shown in the window. If it changes
 * the user's language, processing stops and a KVFMainWindow is closed, and the showlogindialog
 * request of the next window replays the saved login from the start.
 */
#include "kvfloginrequest.h"

#include "changepassworddlg.h"
#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfautologin.h"
#include "kvfclientcomms.h"
#include "kvfhooks.h"
#include "kvflog.h"
#include "kvfmainwindow.h"
#include "kvfmessagetype.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfstatusbar.h"
#include "kvfwidgethelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

// Index 0 is the primary session and 1 the secondary. The raw and the parsed form are written
// together by _ProcessLogin and cleared together by Logout, because a replay needs both.
std::vector<QString> theSavedLoginResult[2];
KVFParsedArgs theParsedLoginResult[2];
ChangePasswordDlg *theCHPDialog = nullptr;
bool gChangingLanguage = false;
bool gChangePasswordAfterLanguageChange = false;
int KVFLoginRequest::theRetryDelayMs = 1000;

namespace {

constexpr int kMaxLoginRetries = 5;
// Longest wait for the session's other requests after a login.
constexpr int kQueueWaitMs = 60000;

int theLoginRetryCount = 0;

const QString kMode = QStringLiteral("mode");

QString loginText(const char *text)
{
    return QCoreApplication::translate("KVFLoginRequest", text);
}

void dispatchMode(QObject *anObject, const char *aMode)
{
    std::vector<QString> args;
    KVFArgs::MakeArg(args, kMode, QLatin1String(aMode));
    KVFLoginRequest::Factory(anObject, args);
}

void showLoginScreenOf(QObject *aMainObject, bool aShow)
{
    if (auto *window = qobject_cast<KVFMainWindow *>(_KVFGetMainWindow(aMainObject))) {
        if (aShow)
            window->ShowLoginScreen();
        else
            window->HideLoginScreen();
        return;
    }
    KVFShowLoginScreenOverload(qobject_cast<QWidget *>(_KVFGetMainWindow(aMainObject)), aShow);
}

// The answer holds only at the moment of the check, as the lock is released on return.
bool sessionQueueEmpty(int aSession)
{
    std::lock_guard<std::mutex> lock(KVFRequest::theRequestMutex);
    return KVFRequest::theRequests[aSession].empty();
}

} // namespace

KVFLoginRequest::KVFLoginRequest(QObject *anObject, const std::vector<QString> &anArgs)
    : KVFRequest(anObject, anArgs)
{
}

void KVFLoginRequest::EnterLoginMode(QObject *anObject)
{
    // Shown before the dispatch, because handling the request may hide the screen again when it
    // replays a saved login.
    showLoginScreenOf(anObject, true);
    dispatchMode(anObject, "showlogindialog");
}

// Unlike showlogindialog, this mode goes to the server first; the dialog opens only after a reply
// without error.
void KVFLoginRequest::EnterCHPMode(QObject *anObject)
{
    showLoginScreenOf(anObject, true);
    dispatchMode(anObject, "showchangepassworddialog");
}

void KVFLoginRequest::Factory(QObject *anObject, const std::vector<QString> &anArgs)
{
    (new KVFLoginRequest(anObject, anArgs))->Dispatch(true);
}

// The property is read from the given object itself, and null selects session 0. The reference is
// live: the next login or Logout of that session changes what it refers to.
KVFParsedArgs &KVFLoginRequest::ParsedLoginData(QObject *anObject)
{
    const bool secondary = anObject && anObject->property("is_kvf_secondary").toBool();
    return theParsedLoginResult[secondary ? 1 : 0];
}

void KVFLoginRequest::Logout(QObject *anObject)
{
    QObject *mainObject = KVFGetMainObject(anObject);
    const int session = mainObject && mainObject->property("is_kvf_secondary").toBool() ? 1 : 0;
    // Cleared before EnterLoginMode, which could otherwise replay the old login if
    // gChangingLanguage is set.
    theSavedLoginResult[session].clear();
    theParsedLoginResult[session] = KVFParsedArgs();
    if (mainObject) {
        // An invalid QVariant removes a dynamic property, so later reads give an empty string or
        // false.
        for (const char *name : {"kvfloggedinfullname", "kvfloggedinname", "kvfloggedindbid", "kvfserverversion",
                                 "kvfloggedinisadmin", "tzoffsetmins", "kvfpermitreports", "kvfmanagedulpcontent",
                                 "kvfloggedincomputerid", "unsecured"})
            mainObject->setProperty(name, QVariant());
    }
    EnterLoginMode(mainObject);
}

bool KVFLoginRequest::IsValidLocaleName(const QString &aName)
{
    // Two or three letters, then up to three parts of two to eight letters or digits: en, de_DE
    // and zh-Hant-TW match, while e, en_ and ../en do not.
    static const QRegularExpression kLocale(QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8}){0,3}$"));
    return kLocale.match(aName).hasMatch();
}

QString KVFGetUserName(QObject *anObject)
{
    QObject *mainObject = KVFGetMainObject(anObject);
    return mainObject ? mainObject->property("kvfloggedinfullname").toString() : QString();
}

void KVFLoginRequest::BackgroundThreadAction()
{
    if (KVFArgs::NamedArg(theArgs, kMode) == QLatin1String("showlogindialog"))
        return;
    theDecodeReply = true;
    theError = ClientSocket::SendCommand(QString(), KVFMessageType::eMsgLogin, theArgs, &theResult, QString(), this);
}

bool KVFLoginRequest::_IsAutomaticLogin() const
{
    return KVFArgs::HasNamedArg(theArgs, QStringLiteral("autologinas"));
}

void KVFLoginRequest::_ShowLoginScreen(bool aShow)
{
    showLoginScreenOf(theMainObject, aShow);
}

void KVFLoginRequest::_ReportFailure()
{
    const QString mode = KVFArgs::NamedArg(theArgs, kMode, true);
    ReportError(true, true);
    // A lost connection, whatever the exchange, is worth another automatic
    // login, where the program logs in automatically.
    if (theError.GetCode() == KVFError::eConnectionFailed && !ClientSocket::theAutoLoginAs.isEmpty()
        && theLoginRetryCount < kMaxLoginRetries) {
        // With a limit of 5, the first five lost connections in a row each schedule a new login
        // after theRetryDelayMs and the sixth does not; any exchange without error sets the count
        // back to 0.
        ++theLoginRetryCount;
        QTimer::singleShot(theRetryDelayMs, [] { KVFDoLogin(); });
    }
    // The login screen stays up for a new attempt; a logged-in user whose
    // password dialog could not open returns to the working area.
    if (mode == QLatin1String("login"))
        _ShowLoginScreen(true);
    else if (mode == QLatin1String("showchangepassworddialog"))
        _ShowLoginScreen(theSavedLoginResult[theSessionIndex].empty());
    // The host program learns of every failure from the end of its event
    // loop with code 1; a change-password dialog's own loop ends with it.
    QCoreApplication::exit(1);
}

void KVFLoginRequest::ForegroundThreadAction()
{
    // Finished first, so that the session's queue moves on while a box or
    // the password dialog is open.
    Done();
    QString mode = KVFArgs::NamedArg(theArgs, kMode);
    if (theError) {
        _ReportFailure();
        return;
    }
    theLoginRetryCount = 0;
    if (mode == QLatin1String("showlogindialog")) {
        // A saved login is replayed only for the window that a language
        // switch rebuilt.
        if (!gChangingLanguage || theSavedLoginResult[theSessionIndex].empty())
            return;
        mode = QStringLiteral("login");
        // With the saved reply in place of a received one, _ProcessLogin runs as if the server had
        // just answered.
        theReplyArgs = theSavedLoginResult[theSessionIndex];
        theResult = theParsedLoginResult[theSessionIndex];
        // Destroying the old window ended the client communication through KVFMainObjectDestroy,
        // so it may have to be started again.
        if (!ClientCommsThread::Instance(QString()))
            ClientCommsInit(0, QString());
        _ShowLoginScreen(false);
    }
    if (mode == QLatin1String("showchangepassworddialog")) {
        // The dialog runs its own event loop, so exec() returns only when it is closed. Accepting
        // it takes the user back to the working area; closing it in any other way ends the
        // program.
        ChangePasswordDlg dialog(qobject_cast<QWidget *>(_KVFGetMainWindow(theMainObject)),
                                 Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                     | Qt::WindowCloseButtonHint);
        if (dialog.exec() == QDialog::Accepted)
            _ShowLoginScreen(false);
        else
            KVFMainWindow::DoExit(&dialog);
        return;
    }
    if (mode == QLatin1String("changepassword")) {
        if (theCHPDialog)
            theCHPDialog->_accept();
        return;
    }
    if (mode == QLatin1String("login"))
        _ProcessLogin();
}

void KVFLoginRequest::_ProcessLogin()
{
    KVFWaitCursor::Pop();
    const std::vector<QString> &reply = theReplyArgs;
    // Saved before the language check below, whose early return relies on the replay finding both
    // copies.
    theSavedLoginResult[theSessionIndex] = reply;
    theParsedLoginResult[theSessionIndex] = theResult;

    QObject *mainObject = theMainObject;
    auto indexed = [&](const char *name) { return KVFArgs::NamedScalarArgFromVector(reply, QLatin1String(name)); };
    auto plain = [&](const char *name, bool quiet) { return KVFArgs::NamedArg(reply, QLatin1String(name), quiet); };
    if (mainObject) {
        mainObject->setProperty("kvfloggedinfullname", indexed("full_name"));
        mainObject->setProperty("kvfloggedinname", indexed("name"));
        mainObject->setProperty("kvfloggedindbid", indexed("user_id"));
        mainObject->setProperty("kvfserverversion", indexed("ver"));
        mainObject->setProperty("kvfloggedinisadmin", plain("isadmin", true).toLower() == QLatin1String("y"));
        mainObject->setProperty("tzoffsetmins", plain("tzoffsetmins", false));
        mainObject->setProperty("kvfpermitreports", plain("permit_reports", false));
        mainObject->setProperty("kvfmanagedulpcontent", plain("manage_dulp_content", true));
        if (KVFArgs::HasNamedArg(reply, QStringLiteral("computer_id")))
            mainObject->setProperty("kvfloggedincomputerid", plain("computer_id", true));
    }

    const QString dbName = plain("dbname", false);
    if (KVFStatusBar *bar = theKVFStatusBar[theSessionIndex]) {
        QString label = dbName + QLatin1Char('@') + plain("servername", false).toLower();
        // Level 1 is left out of the label: database db on server HOST gives db@host at level 1
        // and db@host#2 at level 2.
        const QString level = plain("serverlevel", false);
        if (level.toInt() != 1)
            label += QLatin1Char('#') + level;
        bar->theDBNameLabel->setText(label);
    }
    QObject *window = _KVFGetMainWindow(mainObject);
    auto *frameworkWindow = qobject_cast<KVFMainWindow *>(window);
    if (frameworkWindow)
        frameworkWindow->EnableAdmin(mainObject && mainObject->property("kvfloggedinisadmin").toBool());
    if (window)
        window->setProperty("kvfdbname", dbName);

    const int daysLeft = indexed("daysleft").toInt();
    std::vector<QString> languages;
    KVFArgs::NamedArg(reply, QStringLiteral("current_language"), languages);
    // Ends a replay, so that the saved login is used once per language switch.
    gChangingLanguage = false;
    if (!languages.empty()) {
        const QString wanted = languages.front();
        const QString current = KVFSettings::GetUserSetting(QStringLiteral("current_language"), QStringLiteral("en"));
        if (!IsValidLocaleName(wanted)) {
            KVFLog(KVFLog::Errors) << "Login reply names an invalid language; kept " << current;
        } else if (current.toLower() != wanted.toLower()
                   // Unless stored, the language would be changed again after every login.
                   && KVFSettings::SetUserSetting(QStringLiteral("current_language"), wanted)) {
            // Both flags are set before close(), and the rest of the login is left to the replay.
            // There the stored language already equals the wanted one, so this branch is not taken
            // again.
            gChangingLanguage = true;
            gChangePasswordAfterLanguageChange = daysLeft <= 0;
            if (frameworkWindow)
                frameworkWindow->close();
            return;
        }
    }
    if (_IsAutomaticLogin())
        _ShowLoginScreen(false);

    QElapsedTimer waited;
    waited.start();
    // Events are processed so that the pending requests can finish on this thread, about 10 ms at
    // most per pass. After 60000 ms the login goes on regardless.
    while (!sessionQueueEmpty(theSessionIndex)) {
        if (waited.elapsed() > kQueueWaitMs) {
            KVFLog(KVFLog::Errors) << "Login: the session's requests did not finish";
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (mainObject)
        mainObject->setProperty("unsecured", KVFArgs::HasNamedArg(reply, QStringLiteral("unsecured")));
    // Called after the properties are set and the queue has been waited for, so the hook sees a
    // complete login.
    KVFLoggedIn(mainObject, theArgs, theResult);

    const std::vector<QString> &locales = theResult.NamedVector(QStringLiteral("system_locale"));
    if (!locales.empty()) {
        if (IsValidLocaleName(locales.front()))
            KVFSettings::SetSetting(QStringLiteral("kvf"), QStringLiteral("system_locale"), locales.front());
        else
            KVFLog(KVFLog::Errors) << "Login reply names an invalid system locale; ignored";
    }

    // Built from the program's caption, not the current title, so a second login does not add a
    // second user name.
    QString title = KVFGetOriginalProgramCaption() + loginText("  --  User: ")
        + (mainObject ? mainObject->property("kvfloggedinfullname").toString() : QString());
    if (KVFInstalledBuildLevel() != QLatin1String("000"))
        title += QStringLiteral(" (") + KVFInstalledBuildLevelName() + QLatin1Char(')');
    if (auto *widget = qobject_cast<QWidget *>(window))
        widget->setWindowTitle(title);
    if (frameworkWindow)
        frameworkWindow->ShowCorrectScreen();

    // Set by the pass that switched the language and still pending in the replay; cleared first so
    // that the dialog is asked for once.
    if (gChangePasswordAfterLanguageChange) {
        gChangePasswordAfterLanguageChange = false;
        EnterCHPMode(mainObject);
    }
}
