// The simulated desktop's applications: bundles and application folders,
// the running applications, activation, launch and termination, and the
// workspace's notifications.

#include "simulateddesktop.h"
#include "simulateddesktop_p.h"

#include "propertylist.h"
#include "simulatedelement.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace {

// Runs a function on the main thread after a delay, from any thread.
void runOnMainThreadAfter(int ms, const std::function<void()> &function)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop, and the function is dropped.
    if (!app)
        return;
    // A timer needs the event loop of the thread it starts on. From another thread the start
    // itself is posted, so the delay begins once the main thread gets to it.
    if (QThread::currentThread() == app->thread())
        QTimer::singleShot(ms, app, function);
    else
        postToMainThread([ms, app, function] { QTimer::singleShot(ms, app, function); });
}

QString bundleBaseName(const QString &path)
{
    // Removes just the last suffix: "/Applications/My.Tool.app" gives "My.Tool".
    return QFileInfo(path).completeBaseName();
}

} // namespace

void SimulatedDesktop::setBundleRoot(const QString &folder)
{
    Locker locker(m_mutex);
    // Later lookups on disk are redirected below this folder; see resolveBundlePath().
    m_bundleRoot = folder;
}

void SimulatedDesktop::addApplicationFolder(const QString &folder)
{
    Locker locker(m_mutex);
    // Folders are searched in the order they were added, so an earlier folder wins when two hold
    // the same application.
    m_applicationFolders << folder;
}

QList<QString> SimulatedDesktop::applicationFolders() const
{
    Locker locker(m_mutex);
    return m_applicationFolders;
}

void SimulatedDesktop::setApplicationBehaviour(const QString &bundleIdentifier,
                                               const ApplicationBehaviour &b)
{
    Locker locker(m_mutex);
    // Replaces an earlier setting. It is looked up at each launch, activation and quit, so it also
    // affects applications that already run.
    m_behaviours.insert(bundleIdentifier, b);
}

SimulatedDesktop::ApplicationBehaviour SimulatedDesktop::behaviourFor(const QString &id) const
{
    Locker locker(m_mutex);
    // An identifier without a setting gets the default behaviour.
    return m_behaviours.value(id);
}

QString SimulatedDesktop::resolveBundlePath(const QString &path) const
{
    Locker locker(m_mutex);
    // With the root "/tmp/root", "/Applications/A.app" becomes "/tmp/root/Applications/A.app".
    // Relative paths, and all paths while no root is set, are returned unchanged.
    if (m_bundleRoot.isEmpty() || !QDir::isAbsolutePath(path))
        return path;
    return QDir::cleanPath(m_bundleRoot + QLatin1Char('/') + path);
}

std::optional<BundleInfo> SimulatedDesktop::bundleAtPath(const QString &path) const
{
    if (path.isEmpty())
        return std::nullopt;
    // The resolved path serves only for reading the disk. The paths stored in the result stay in
    // the simulated form, as callers pass them back in and they are resolved again.
    const QString onDisk = resolveBundlePath(path);
    if (!QFileInfo(onDisk).isDir())
        return std::nullopt;

    BundleInfo info;
    info.path = QDir::cleanPath(path);
    // Application bundles keep everything in "Contents"; frameworks and
    // plain bundles are shallow.
    const bool deep = QFileInfo(onDisk + QStringLiteral("/Contents")).isDir();
    // With a "Contents" folder the resources of "/Applications/A.app" are at
    // "/Applications/A.app/Contents/Resources", otherwise directly at
    // "/Applications/A.app/Resources".
    const QString base = deep ? info.path + QStringLiteral("/Contents") : info.path;
    info.resourcePath = base + QStringLiteral("/Resources");
    info.privateFrameworksPath = base + QStringLiteral("/Frameworks");
    info.sharedFrameworksPath = base + QStringLiteral("/SharedFrameworks");
    info.builtInPlugInsPath = base + QStringLiteral("/PlugIns");

    QVariantMap plist;
    // The first property list with any entries is used. If neither has any, the bundle is still
    // returned, with an empty identifier.
    for (const QString &candidate : {base + QStringLiteral("/Info.plist"),
                                     info.resourcePath + QStringLiteral("/Info.plist")}) {
        plist = PropertyList::readFile(resolveBundlePath(candidate)).toMap();
        if (!plist.isEmpty())
            break;
    }
    info.identifier = plist.value(QStringLiteral("CFBundleIdentifier")).toString();
    // The display name is preferred, then the bundle name, and last the folder's name without its
    // suffix.
    info.name = plist.value(QStringLiteral("CFBundleDisplayName"),
                            plist.value(QStringLiteral("CFBundleName"))).toString();
    if (info.name.isEmpty())
        info.name = bundleBaseName(path);

    const QDir resources(resolveBundlePath(info.resourcePath));
    // Cuts off the six characters of ".lproj", so "en.lproj" gives "en".
    for (const QString &entry : resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name))
        info.localizations << entry.chopped(6);
    return info;
}

QString SimulatedDesktop::fullPathForApplication(const QString &name) const
{
    if (name.isEmpty())
        return {};
    // The name may come with or without ".app".
    const QString file = name.endsWith(QLatin1String(".app")) ? name : name + QStringLiteral(".app");
    for (const QString &folder : applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + file;
        if (QFileInfo(resolveBundlePath(path)).isDir())
            return path;
    }
    return {};
}

QString SimulatedDesktop::absolutePathForAppBundleWithIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty())
        return {};
    // Reads the property list of each bundle until one matches, so the cost grows with the number
    // of applications in the folders.
    for (const QString &folder : applicationFolders()) {
        const QDir dir(resolveBundlePath(folder));
        for (const QString &entry : dir.entryList({QStringLiteral("*.app")}, QDir::Dirs, QDir::Name)) {
            const QString path = folder + QLatin1Char('/') + entry;
            const std::optional<BundleInfo> bundle = bundleAtPath(path);
            if (bundle && bundle->identifier == identifier)
                return path;
        }
    }
    // Applications that run from outside the folders are found through the running list.
    Locker locker(m_mutex);
    for (const RunningApplication &app : m_running) {
        if (app.bundleIdentifier == identifier && !app.bundlePath.isEmpty())
            return app.bundlePath;
    }
    return {};
}

int SimulatedDesktop::addRunningApplication(const RunningApplication &application)
{
    RunningApplication app = application;
    {
        Locker locker(m_mutex);
        // A pid of 0 or below asks for the next free number; a positive one is kept, which lets a
        // test choose it.
        if (app.pid <= 0)
            app.pid = m_nextPid++;
        if (app.executablePath.isEmpty()) {
            // A bundle's executable is named after the bundle.
            app.executablePath = app.bundlePath.isEmpty()
                ? app.localizedName
                : app.bundlePath + QStringLiteral("/Contents/MacOS/") + QFileInfo(app.bundlePath).completeBaseName();
        }
        app.terminated = false;
        // The flag is set aside and applied to the whole list after the append, which clears it on
        // the others. No notification is sent; makeActive() does that.
        const bool active = app.active;
        app.active = false;
        m_running.append(app);
        if (active) {
            // Only one application is active at a time.
            for (RunningApplication &other : m_running)
                other.active = other.pid == app.pid;
        }
    }
    return app.pid;
}

RunningApplication *SimulatedDesktop::findRunning(int pid)
{
    // The pointer leads into m_running and holds only until the list changes. Callers need the
    // lock and copy the entry before they let it go.
    for (RunningApplication &app : m_running) {
        if (app.pid == pid)
            return &app;
    }
    return nullptr;
}

void SimulatedDesktop::setApplicationActive(int pid)
{
    // Acts directly, so the refusal and delay of the application's behaviour do not apply.
    makeActive(pid);
}

void SimulatedDesktop::makeActive(int pid)
{
    // Copies made under the lock, so that the notifications can go out after it is released.
    RunningApplication deactivated, activated;
    {
        Locker locker(m_mutex);
        RunningApplication *target = findRunning(pid);
        // Activating the active application changes nothing and notifies nobody.
        if (!target || target->active)
            return;
        for (RunningApplication &app : m_running) {
            if (app.active) {
                app.active = false;
                deactivated = app;
            }
        }
        target->active = true;
        target->hidden = false;
        activated = *target;
        // An application that becomes active brings its windows forward.
        QList<PlatformElement *> own;
        // The windows keep their order among themselves. From B1, A1, B2, A2, activating A gives
        // A1, A2, B1, B2.
        for (PlatformElement *w : m_windowOrder) {
            if (w->pid == pid)
                own << w;
        }
        for (PlatformElement *w : own)
            m_windowOrder.removeOne(w);
        m_windowOrder = own + m_windowOrder;
    }
    // The pid is 0 when no application was active before. The deactivation is announced before the
    // activation.
    if (deactivated.pid)
        notifyWorkspace(WorkspaceNotification::DidDeactivateApplication, deactivated);
    notifyWorkspace(WorkspaceNotification::DidActivateApplication, activated);
}

void SimulatedDesktop::terminateApplicationNow(int pid)
{
    RunningApplication ended;
    {
        Locker locker(m_mutex);
        for (int i = 0; i < m_running.size(); ++i) {
            if (m_running.at(i).pid == pid) {
                // Taking the entry out makes a second call for the same pid find nothing, so the
                // end is announced once even if a delayed quit follows a forced one.
                ended = m_running.takeAt(i);
                break;
            }
        }
    }
    if (!ended.pid)
        return;
    // Done before the notification, so that observers find the elements already invalid.
    invalidateApplication(pid);
    // Set on the copy that observers receive, as the entry itself has left the list.
    ended.terminated = true;
    ended.active = false;
    notifyWorkspace(WorkspaceNotification::DidTerminateApplication, ended);
}

QList<RunningApplication> SimulatedDesktop::runningApplications() const
{
    Locker locker(m_mutex);
    // A copy of its own: a shared one would be copied on write outside the
    // lock, while this thread changes the elements.
    QList<RunningApplication> copy = m_running;
    copy.detach();
    return copy;
}

RunningApplication SimulatedDesktop::currentApplication() const
{
    Locker locker(m_mutex);
    // Matches the real process id, so it finds an entry only if one was added under that pid.
    // Otherwise the result is empty.
    const int pid = int(QCoreApplication::applicationPid());
    for (const RunningApplication &app : m_running) {
        if (app.pid == pid)
            return app;
    }
    return {};
}

bool SimulatedDesktop::activateApplication(int pid, int options)
{
    Q_UNUSED(options)
    RunningApplication app;
    {
        Locker locker(m_mutex);
        RunningApplication *found = findRunning(pid);
        if (!found)
            return false;
        app = *found;
    }
    const ApplicationBehaviour b = behaviourFor(app.bundleIdentifier);
    // True means that the request was taken, not that the application became active. It is
    // returned for refused and delayed activations as well.
    if (b.refusesActivation)
        return true;
    // makeActive() looks the pid up again when the delay is over, so an application that has quit
    // meanwhile is ignored.
    if (b.activationDelayMs > 0)
        runOnMainThreadAfter(b.activationDelayMs, [this, pid] { makeActive(pid); });
    else
        makeActive(pid);
    return true;
}

bool SimulatedDesktop::launchApplication(const QString &path)
{
    // Recorded before any check, so failed launches show up too.
    recordService(QStringLiteral("launch"), path);
    const std::optional<BundleInfo> bundle = bundleAtPath(path);
    // The identifier is needed to look up the behaviour below, so a bundle without one does not
    // launch.
    if (!bundle || bundle->identifier.isEmpty())
        return false;
    const ApplicationBehaviour b = behaviourFor(bundle->identifier);
    if (b.failsToLaunch)
        return false;
    RunningApplication app;
    app.bundleIdentifier = bundle->identifier;
    app.bundlePath = bundle->path;
    app.localizedName = bundle->name;
    const int pid = addRunningApplication(app);
    {
        Locker locker(m_mutex);
        // Read back for the values filled in on adding: the pid and the executable path.
        app = *findRunning(pid);
        // The tree is loaded before the launch is announced, so observers can already query it.
        // Without one, applicationElement() makes an empty root on the first request.
        if (!b.elements.isEmpty()) {
            QJsonObject root = b.elements;
            if (!root.contains("role"))
                root.insert("role", "AXApplication");
            if (!root.contains("title"))
                root.insert("title", app.localizedName);
            m_applicationElements.insert(pid, loadElement(root, pid, nullptr));
        }
    }
    notifyWorkspace(WorkspaceNotification::DidLaunchApplication, app);
    // Goes through activateApplication(), so a refusal or delay set for the application applies
    // here too.
    if (b.activatesOnLaunch)
        activateApplication(pid, 0);
    return true;
}

void SimulatedDesktop::terminateApplication(int pid)
{
    RunningApplication app;
    {
        Locker locker(m_mutex);
        RunningApplication *found = findRunning(pid);
        if (!found)
            return;
        app = *found;
    }
    const ApplicationBehaviour b = behaviourFor(app.bundleIdentifier);
    // An application that does not quit when asked keeps running without any sign to the caller;
    // forceTerminateApplication() is the stronger request.
    if (!b.quitsWhenAsked)
        return;
    // The pid is looked up again after the delay, so an application that ended earlier is not
    // announced twice.
    if (b.quitDelayMs > 0)
        runOnMainThreadAfter(b.quitDelayMs, [this, pid] { terminateApplicationNow(pid); });
    else
        terminateApplicationNow(pid);
}

void SimulatedDesktop::forceTerminateApplication(int pid)
{
    // Recorded even for a pid that is not running; the rest then ends nothing.
    recordService(QStringLiteral("forceTerminate"), QString::number(pid));
    RunningApplication app;
    {
        Locker locker(m_mutex);
        if (RunningApplication *found = findRunning(pid))
            app = *found;
    }
    // Takes effect at once, without the delay that an ordinary quit may have.
    if (!behaviourFor(app.bundleIdentifier).survivesForceQuit)
        terminateApplicationNow(pid);
}

int SimulatedDesktop::activationPolicy() const
{
    Locker locker(m_mutex);
    return m_activationPolicy;
}

void SimulatedDesktop::setActivationPolicy(int policy)
{
    Locker locker(m_mutex);
    m_activationPolicy = policy;
}

int SimulatedDesktop::menuBarOwningApplicationPid() const
{
    Locker locker(m_mutex);
    // The active application stands for the owner of the menu bar; 0 means that none is active.
    // readAttribute() calls this with the lock already held.
    for (const RunningApplication &app : m_running) {
        if (app.active)
            return app.pid;
    }
    return 0;
}

int SimulatedDesktop::addWorkspaceObserver(WorkspaceNotification kind,
                                           const std::function<void(const RunningApplication &)> &callback)
{
    Locker locker(m_mutex);
    // The token is the only handle on the observer and is needed to remove it.
    const int token = m_nextToken++;
    m_workspaceObservers.insert(token, {kind, callback});
    return token;
}

void SimulatedDesktop::removeWorkspaceObserver(int token)
{
    Locker locker(m_mutex);
    m_workspaceObservers.remove(token);
}

void SimulatedDesktop::notifyWorkspace(WorkspaceNotification kind, const RunningApplication &application)
{
    // Only tokens are collected here, not callbacks, because each delivery checks again whether
    // its observer still exists.
    QList<int> tokens;
    {
        Locker locker(m_mutex);
        for (auto it = m_workspaceObservers.cbegin(); it != m_workspaceObservers.cend(); ++it) {
            if (it->kind == kind)
                tokens << it.key();
        }
    }
    // Delivered on the main thread; an observer removed meanwhile hears nothing.
    for (int token : tokens) {
        // The application is captured by value, so observers see its state at the time of the
        // event even if it has changed or ended since.
        postToMainThread([this, token, application] {
            std::function<void(const RunningApplication &)> callback;
            {
                Locker locker(m_mutex);
                const auto it = m_workspaceObservers.constFind(token);
                if (it == m_workspaceObservers.cend())
                    return;
                // The copy lets the callback run after the lock is released, and keeps the
                // function alive if the observer removes itself while running.
                callback = it->callback;
            }
            callback(application);
        });
    }
}
