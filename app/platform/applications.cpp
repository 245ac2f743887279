// This application and the others: finding, activating, launching and
// quitting applications, and following which one is in front.

#include "platform.h"

#include "timedwait.h"

#include <QDebug>

namespace {

// Milliseconds: a wait for activation checks at 50 ms intervals and gives up after one minute.
constexpr int activationTimeoutMs = 60000;
constexpr int activationCheckIntervalMs = 50;
constexpr int quitCheckIntervalMs = 50;
// Multiplied, these two bound the wait in setApplicationBackgroundOnly: 25 × 40 ms, so one second.
constexpr int backgroundCheckCount = 25;
constexpr int backgroundCheckIntervalMs = 40;
enum { regularPolicy = 0, accessoryPolicy = 1 };
enum { activateAllWindowsIgnoringOthers = 3 };

// All running instances of one application, in the backend's order, so first() in the callers
// below means the first one the backend lists. An empty identifier gives an empty list; otherwise
// it would match every process that has no identifier.
QList<RunningApplication> runningWithIdentifier(const QString &bundleId)
{
    QList<RunningApplication> found;
    if (bundleId.isEmpty())
        return found;
    for (const RunningApplication &app : platformBackend()->runningApplications()) {
        if (app.bundleIdentifier == bundleId)
            found << app;
    }
    return found;
}

// A RunningApplication is a record of one moment, so the waits below come here for the present
// state of a process. No value means that the pid is no longer listed as running.
std::optional<RunningApplication> runningWithPid(int pid)
{
    for (const RunningApplication &app : platformBackend()->runningApplications()) {
        if (app.pid == pid)
            return app;
    }
    return std::nullopt;
}

// Only the pids of the given records are used: their own active flags date from when the list was
// made and would never change during a wait. Instances that have ended meanwhile are passed over.
bool anyActive(const QList<RunningApplication> &apps)
{
    for (const RunningApplication &app : apps) {
        const std::optional<RunningApplication> now = runningWithPid(app.pid);
        if (now && now->active)
            return true;
    }
    return false;
}

// Registers one callback for several workspace notifications; `flags` gives
// the boolean handed to the callback for each.
QList<int> observe(const QList<QPair<WorkspaceNotification, bool>> &kinds,
                   const std::function<void(const QString &, bool)> &callback)
{
    // One token for each kind, in the order of `kinds`; the register functions below pick them out
    // by position.
    QList<int> tokens;
    for (const auto &kind : kinds) {
        const bool flag = kind.second;
        // The callback and its flag are captured by value, because the observer is called long
        // after this function has returned.
        tokens << platformBackend()->addWorkspaceObserver(
            kind.first, [callback, flag](const RunningApplication &app) {
                callback(app.bundleIdentifier, flag);
            });
    }
    return tokens;
}

} // namespace

void bringAppToFront()
{
    PlatformBackend *backend = platformBackend();
    const RunningApplication self = backend->currentApplication();
    // Already in front: activating it again would bring its front window
    // back over the one being shown.
    if (!self.active)
        backend->activateApplication(self.pid, activateAllWindowsIgnoringOthers);
}

// The application comes first, then the window within it.
void bringAppAndWindowToFront(QWidget *window)
{
    bringAppToFront();
    bringWindowToFront(window, false);
}

// Switches between the accessory policy (background only) and the regular one. Asking for the
// policy already in force does nothing, so repeated calls cause no change of focus.
void setApplicationBackgroundOnly(bool backgroundOnly)
{
    PlatformBackend *backend = platformBackend();
    if (backgroundOnly) {
        if (backend->activationPolicy() == accessoryPolicy)
            return;
        // Takes effect at once: no window is shown for it, which would take
        // the focus from the window the user is typing in.
        backend->setActivationPolicy(accessoryPolicy);
        return;
    }
    if (backend->activationPolicy() == regularPolicy)
        return;
    // This application can be active while another one still owns the menu bar. In that case the
    // owner is activated first, and the policy changes once this application is no longer active.
    // An owner of 0 counts as none.
    const RunningApplication self = backend->currentApplication();
    const int owner = backend->menuBarOwningApplicationPid();
    if (self.active && owner != 0 && owner != self.pid) {
        backend->activateApplication(owner, 0);
        // The result is not looked at: after one second the policy is changed even if this
        // application is still active.
        pollWithTimers([backend] { return !backend->currentApplication().active; },
                       backgroundCheckCount * backgroundCheckIntervalMs, backgroundCheckIntervalMs);
    }
    backend->setActivationPolicy(regularPolicy);
}

QString findApplicationByName(QString name)
{
    return platformBackend()->fullPathForApplication(name);
}

// Quiet lookup: an unreadable bundle and one without an identifier both give an empty string.
// bundleIdForApplicationAtPath below does the same but logs which of the two it was.
QString applicationIdentifierForPath(const QString &path)
{
    const std::optional<BundleInfo> bundle = platformBackend()->bundleAtPath(path);
    return bundle ? bundle->identifier : QString();
}

QString applicationIdentifierForAppName(const QString &name)
{
    const QString path = findApplicationByName(name);
    return path.isEmpty() ? QString() : applicationIdentifierForPath(path);
}

QString applicationPathForIdentifier(const QString &bundleId)
{
    // Answered with a fixed path, without asking the backend.
    if (bundleId == QLatin1String("com.apple.finder"))
        return QStringLiteral("/System/Library/CoreServices/Finder.app");
    return platformBackend()->absolutePathForAppBundleWithIdentifier(bundleId);
}

QString bundleIdForApplicationAtPath(const QString &path)
{
    const std::optional<BundleInfo> bundle = platformBackend()->bundleAtPath(path);
    if (!bundle) {
        qWarning() << "Error: cannot read the application:" << path;
        return {};
    }
    if (bundle->identifier.isEmpty()) {
        qWarning() << "Error: the application has no identifier:" << path;
        return {};
    }
    return bundle->identifier;
}

// Empty when no listed application is active.
QString applicationIdentifierOfFrontmostApp()
{
    for (const RunningApplication &app : platformBackend()->runningApplications()) {
        if (app.active)
            return app.bundleIdentifier;
    }
    return {};
}

bool applicationIsRunning(const QString &bundleId)
{
    return !runningWithIdentifier(bundleId).isEmpty();
}

// Picks one instance: the only one, else the active one, else the first with a warning. With pid
// 10 inactive and pid 20 active, the result is 20; with both inactive it is 10, if that is listed
// first.
std::optional<RunningApplication> getRunningApplicationForBundleId(const QString &bundleId)
{
    const QList<RunningApplication> apps = runningWithIdentifier(bundleId);
    if (apps.isEmpty())
        return std::nullopt;
    if (apps.size() == 1)
        return apps.first();
    for (const RunningApplication &app : apps) {
        if (app.active)
            return app;
    }
    qWarning().noquote() << QStringLiteral("Warning: there is more than one instance of the application '%1', "
                                           "and none of them are frontmost. One will be picked arbitrarily.")
                                .arg(apps.first().localizedName);
    return apps.first();
}

// 0 stands for "not running". With several instances this is the pid of the one chosen above;
// applicationPidsForBundleId gives them all.
int applicationPidForBundleId(const QString &bundleId)
{
    const std::optional<RunningApplication> app = getRunningApplicationForBundleId(bundleId);
    return app ? app->pid : 0;
}

QList<int> applicationPidsForBundleId(const QString &bundleId)
{
    QList<int> pids;
    for (const RunningApplication &app : runningWithIdentifier(bundleId))
        pids << app.pid;
    return pids;
}

// The name comes from the running process, so it is empty for an application that is installed but
// not running.
QString applicationNameForBundleId(const QString &bundleId)
{
    const std::optional<RunningApplication> app = getRunningApplicationForBundleId(bundleId);
    return app ? app->localizedName : QString();
}

// `activationType` limits what may be done: with 1 a running application is activated but none is
// launched, with 2 one is launched if needed but a running one is left alone, and any other value
// allows both. A step left out this way counts as success. False means no identifier, a failed
// launch, or an activation that did not come in time.
bool activateApplication(const QString &applicationPath, int activationType, bool waitUntilActivated)
{
    const QString bundleId = bundleIdForApplicationAtPath(applicationPath);
    if (bundleId.isEmpty()) {
        qWarning() << "Error: could not get the identifier of the application:" << applicationPath;
        return false;
    }
    PlatformBackend *backend = platformBackend();
    const QList<RunningApplication> running = runningWithIdentifier(bundleId);
    if (!running.isEmpty()) {
        if (activationType == 2)
            return true;
        // Only the first instance is asked to come forward, but the wait below is content when any
        // of the instances becomes active.
        backend->activateApplication(running.first().pid, activateAllWindowsIgnoringOthers);
        if (!waitUntilActivated)
            return true;
        return pollWithTimers([running] { return anyActive(running); },
                              activationTimeoutMs, activationCheckIntervalMs);
    }
    if (activationType == 1)
        return true;
    if (!backend->launchApplication(applicationPath)) {
        qWarning() << "Error: failed to launch the application:" << applicationPath;
        return false;
    }
    if (!waitUntilActivated)
        return true;
    // The pid of the new process is not known here, so each check looks the instances up again by
    // identifier.
    return pollWithTimers([bundleId] { return anyActive(runningWithIdentifier(bundleId)); },
                          activationTimeoutMs, activationCheckIntervalMs);
}

// Asks every running instance to quit. `quitPauseTime` is the longest wait in milliseconds and,
// like `afterWaitingBehavior`, matters only with `waitForQuit`. Without it, true says only that
// the request was made.
bool quitApplication(const QString &applicationPath, bool waitForQuit, int quitPauseTime,
                     int afterWaitingBehavior)
{
    const QString bundleId = bundleIdForApplicationAtPath(applicationPath);
    if (bundleId.isEmpty()) {
        qWarning() << "Error: could not get the bundle ID for the application:" << applicationPath;
        return false;
    }
    const QList<RunningApplication> running = runningWithIdentifier(bundleId);
    // Nothing to quit is a success, also for callers that wait.
    if (running.isEmpty()) {
        qDebug() << "Note:" << applicationPath << "is not running";
        return true;
    }
    PlatformBackend *backend = platformBackend();
    for (const RunningApplication &app : running)
        backend->terminateApplication(app.pid);
    if (!waitForQuit)
        return true;
    // Waits for the pids noted at the start, so an instance launched during the wait does not
    // prolong it.
    const auto allTerminated = [running] {
        for (const RunningApplication &app : running) {
            if (runningWithPid(app.pid))
                return false;
        }
        return true;
    };
    if (pollWithTimers(allTerminated, quitPauseTime, quitCheckIntervalMs))
        return true;
    // Time is up and at least one instance was still there at the last check: 0 reports success
    // all the same, 1 reports failure, and any other value forces the instances to end and returns
    // true without waiting for that.
    switch (afterWaitingBehavior) {
    case 0:
        return true;
    case 1:
        return false;
    default:
        for (const RunningApplication &app : running)
            backend->forceTerminateApplication(app.pid);
        return true;
    }
}

// The callback gets the bundle identifier and true when an application comes to the front, false
// when it leaves it or ends. The returned data holds the three observer tokens and is what the
// unregister function needs.
QSharedPointer<FrontAppChangedCallbackData>
registerForFrontAppChangedNotifications(std::function<void(const QString &, bool)> callback)
{
    const QList<int> t = observe({{WorkspaceNotification::DidActivateApplication, true},
                                  {WorkspaceNotification::DidDeactivateApplication, false},
                                  {WorkspaceNotification::DidTerminateApplication, false}},
                                 callback);
    // The positions follow the order of the list above; reordering one without the other would mix
    // up the tokens.
    auto token = QSharedPointer<FrontAppChangedCallbackData>::create();
    token->activated = t.at(0);
    token->deactivated = t.at(1);
    token->terminated = t.at(2);
    return token;
}

// A null token is accepted and ignored.
void unregisterForFrontAppChangedNotifications(QSharedPointer<FrontAppChangedCallbackData> token)
{
    if (!token)
        return;
    PlatformBackend *backend = platformBackend();
    for (int t : {token->activated, token->deactivated, token->terminated})
        backend->removeWorkspaceObserver(t);
}

// Works like the registration above, but follows launch (true) and termination (false), whether or
// not the application is in front.
QSharedPointer<AppRunningChangedCallbackData>
registerForAppRunningNotifications(std::function<void(const QString &, bool)> callback)
{
    const QList<int> t = observe({{WorkspaceNotification::DidLaunchApplication, true},
                                  {WorkspaceNotification::DidTerminateApplication, false}},
                                 callback);
    auto token = QSharedPointer<AppRunningChangedCallbackData>::create();
    token->launched = t.at(0);
    token->terminated = t.at(1);
    return token;
}

void unregisterForAppRunningNotifications(QSharedPointer<AppRunningChangedCallbackData> token)
{
    if (!token)
        return;
    PlatformBackend *backend = platformBackend();
    for (int t : {token->launched, token->terminated})
        backend->removeWorkspaceObserver(t);
}
