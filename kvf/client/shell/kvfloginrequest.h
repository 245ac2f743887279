#pragma once

#include "kvfexport.h"
#include "kvfparsedargs.h"
#include "request.h"

#include <vector>

class ChangePasswordDlg;

// Every login exchange of a graphical framework program: the login screen,
// the login itself, the change-password dialog and the password change. The
// argument "mode" says which.
class KVFLoginRequest : public KVFRequest
{
public:
    KVFLoginRequest(QObject *anObject, const std::vector<QString> &anArgs);

    void ForegroundThreadAction() override;
    void BackgroundThreadAction() override;

    static void EnterLoginMode(QObject *anObject);
    static void EnterCHPMode(QObject *anObject);
    static void Factory(QObject *anObject, const std::vector<QString> &anArgs);
    static KVFParsedArgs &ParsedLoginData(QObject *anObject);
    // Forgets the session's login and returns to the login screen.
    static void Logout(QObject *anObject);

    // Locale names that may become part of a translation file's name.
    static bool IsValidLocaleName(const QString &aName);

    // Pause before an automatic login is tried again after a lost connection.
    static int theRetryDelayMs;

private:
    void _ProcessLogin();
    void _ReportFailure();
    void _ShowLoginScreen(bool aShow);
    bool _IsAutomaticLogin() const;
};

// The reply of each session's last successful login.
extern KVF_EXPORT std::vector<QString> theSavedLoginResult[2];
extern KVF_EXPORT KVFParsedArgs theParsedLoginResult[2];
// The change-password dialog that is open, or null.
extern KVF_EXPORT ChangePasswordDlg *theCHPDialog;
// Set when a login switched the user's language and closed the main window;
// the host program builds it again, and the next login screen replays the
// saved login.
extern KVF_EXPORT bool gChangingLanguage;
extern KVF_EXPORT bool gChangePasswordAfterLanguageChange;

// The full name of the user logged in on the object's main object.
QString KVFGetUserName(QObject *anObject);
