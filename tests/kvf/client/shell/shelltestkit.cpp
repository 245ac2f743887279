/*
 * Gives the shell tests one process-wide identity and one set of hooks, installed before the first
 * test runs, and a function that puts the shared shell state back to its start values. The hooks
 * write what they see into theHookLog and answer about requests from theAboutInfo, so a test
 * checks or feeds the framework through these two globals. Both outlive a test, as do the
 * registries and settings, so a test that depends on them calls resetShellState first.
 */
#include "shelltestkit.h"

#include "frame.h"
#include "kvfinit.h"
#include "kvfloginrequest.h"
#include "kvfmainwindow.h"
#include "kvfsettings.h"
#include "kvfwidgethelpers.h"

ShellHookLog theHookLog;
std::vector<QString> theAboutInfo;

namespace {

class ShellEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        KVFSetUseAllUsers2(false);
        KVFSetProgramName(QStringLiteral("kvfshelltest"));
        KVFSetIniName(QStringLiteral("kvfshelltest"));
        KVFSetDataFolder(QStringLiteral("kvfshelltest"), QString());
        KVFSetProgramCaption(QStringLiteral("Shell Test"));
        KVFHooks hooks;
        hooks.OurCompany = [] { return QStringLiteral("nordwell"); };
        hooks.OurProduct = [] { return QStringLiteral("kvfshelltest"); };
        hooks.KVFGetAboutInfo = [] { return theAboutInfo; };
        hooks.KVFLoggedIn = [](QObject *, const std::vector<QString> &anArgs, const KVFParsedArgs &) {
            ++theHookLog.loggedIn;
            theHookLog.loggedInArgs = anArgs;
        };
        hooks.KVFShowLoginScreenOverload = [](QWidget *, bool aShow) { theHookLog.loginScreenShown << aShow; };
        hooks.KVFNotification = [](const std::vector<QString> &, const KVFParsedArgs &) {
            ++theHookLog.notifications;
        };
        KVFSetHooks(hooks);
        KVFInit(QStringLiteral("1"), QStringLiteral("01_00"));
        KVFSettings::SetSetting(QStringLiteral("kvf"), QStringLiteral("connectiontimeoutseconds"), QStringLiteral("2"));
        kvfHasGui = true;
    }
};
// The registration runs during static initialisation, ahead of the test run. Googletest takes
// ownership of the environment and deletes it, so the pointer must not be deleted here.
const auto *const theEnvironment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

} // namespace

void resetShellState()
{
    thePrimaryOptions.clear();
    theSecondaryOptions.clear();
    theNewRHSLoaders.clear();
    firstRHS = QStringLiteral("UserList");
    theNoLeftPane = false;
    theNoLogin = false;
    theNavigationPos = -1;
    theMovedOrResized = false;
    KVFMainWindow::theRHSDirty = false;
    ClientSocket::theAutoLoginAs.clear();
    for (int i = 0; i < 2; ++i) {
        theSavedLoginResult[i].clear();
        theParsedLoginResult[i] = KVFParsedArgs();
    }
    gChangingLanguage = false;
    gChangePasswordAfterLanguageChange = false;
    // The hooks address the global by name, so overwriting it with a fresh value zeroes the counts
    // without installing them again.
    theHookLog = ShellHookLog();
    theAboutInfo.clear();
    KVFWaitCursor::Pop();
    KVFSettings().clear();
    // Written after the clear, which would otherwise take the language away again.
    KVFSettings::SetUserSetting(QStringLiteral("current_language"), QStringLiteral("en"));
}
