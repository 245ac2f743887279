// Other applications under X11: the processes that own client windows,
// named by the .desktop file that matches their WM_CLASS, their activation,
// launch and termination, and the workspace's notifications.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "filepaths.h"
#include "startenvironment.h"
#include "x11windows_p.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace X11WindowsInternals;

namespace {

// ---- .desktop files ----

std::optional<DesktopEntry> readDesktopEntry(const QString &path)
{
    QFile file(path);
    // A path that fails the check or cannot be opened gives nullopt, which callers must keep apart
    // from an entry whose fields are merely empty.
    if (!isUsableFilePath(path) || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    entry.path = path;
    entry.id = QFileInfo(path).completeBaseName();
    bool inEntry = false;
    // Bounded: a .desktop file is a few lines.
    for (int lines = 0; !file.atEnd() && lines < 10000; ++lines) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every group header resets the flag, so keys count only inside the main group. The
            // Name and Exec lines of a later group such as [Desktop Action new-window] would
            // otherwise overwrite the application's own.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Drops lines without '=' and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Keys must match exactly, so a translated "Name[de]=Rechner" has the key "Name[de]" and
        // is passed over. If a key is repeated, the last value stays.
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.wmClass = value;
    }
    // Without a Name line the id stands in, so name is filled for matching and display:
    // org.example.Tool.desktop gives "org.example.Tool".
    if (entry.name.isEmpty())
        entry.name = entry.id;
    return entry;
}

// Reads the folders again on every call, so newly installed applications are found without any
// cache to invalidate, at the cost of parsing all the entries each time.
QList<DesktopEntry> desktopEntries()
{
    QList<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QString id = QFileInfo(file).completeBaseName();
            if (seen.contains(id))
                continue;   // the first folder wins, as in the XDG search order
            if (auto entry = readDesktopEntry(dir.filePath(file))) {
                // The id is marked only after a successful read, so an unreadable file in an
                // earlier folder does not hide a readable one of the same id in a later folder.
                seen.insert(id);
                entries.append(*entry);
            }
        }
    }
    return entries;
}

// The program and arguments of an Exec line, without field codes.
QStringList execArguments(const QString &exec)
{
    QStringList arguments;
    for (const QString &part : QProcess::splitCommand(exec)) {
        // A field code standing alone is dropped because no files or URLs are passed on: "viewer
        // --new %U" becomes "viewer", "--new".
        if (part.size() == 2 && part.at(0) == QLatin1Char('%'))
            continue;
        arguments << QString(part).replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return arguments;
}

bool sameUserProcess(int pid)
{
    struct stat info;
    // The owner of /proc/<pid> is the user the process runs as. The pid > 0 test matters to the
    // caller that sends a signal, since kill() takes zero and negative numbers as process groups.
    return pid > 0 && ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &info) == 0
        && info.st_uid == ::getuid();
}

} // namespace

namespace X11WindowsInternals {

// Two passes over the same list: a declared StartupWMClass anywhere in it beats a match by file
// name, even one that comes earlier. Gives nullopt if neither pass finds anything.
std::optional<DesktopEntry> entryForClass(const QString &instance, const QString &wmClass)
{
    const QList<DesktopEntry> entries = desktopEntries();
    for (const DesktopEntry &e : entries) {
        // The emptiness test keeps entries without StartupWMClass from matching a window whose
        // class or instance is empty.
        if (!e.wmClass.isEmpty()
            && (e.wmClass.compare(wmClass, Qt::CaseInsensitive) == 0
                || e.wmClass.compare(instance, Qt::CaseInsensitive) == 0))
            return e;
    }
    for (const DesktopEntry &e : entries) {
        // Reverse-domain ids are also matched by their last part: "org.gnome.Nautilus" gives
        // "Nautilus", which fits the class "nautilus" because case is ignored.
        const QString last = e.id.section(QLatin1Char('.'), -1);
        for (const QString &name : {wmClass, instance}) {
            if (!name.isEmpty()
                && (e.id.compare(name, Qt::CaseInsensitive) == 0 || last.compare(name, Qt::CaseInsensitive) == 0))
                return e;
        }
    }
    return std::nullopt;
}

} // namespace X11WindowsInternals

// ---- applications ----

QList<RunningApplication> X11Desktop::runningApplications() const
{
    if (!isValid())
        return m_simulated.runningApplications();
    const RunningApplication own = m_simulated.currentApplication();
    // Held until the list is complete, as x works on the shared d->requests. The mutex is not
    // recursive, so methods that call runningApplications() must not hold it already.
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Windows x{const_cast<X11Desktop *>(this), d->requests};
    return x.applications(own.pid, own);
}

RunningApplication X11Desktop::currentApplication() const
{
    // The simulated record supplies our pid and is the answer when the list has no entry for it.
    RunningApplication own = m_simulated.currentApplication();
    for (const RunningApplication &app : runningApplications()) {
        if (app.pid == own.pid)
            return app;
    }
    return own;
}

bool X11Desktop::activateApplication(int pid, int)
{
    if (!isValid())
        return false;
    WINDOWS_LOCKED;
    const QList<Window> windows = x.windowsOf(pid);
    // Activation works through a window, so a process that owns none cannot be activated. With
    // several, only the first in the list is used.
    if (windows.isEmpty())
        return false;
    x.activate(windows.first());
    return true;
}

bool X11Desktop::launchApplication(const QString &path)
{
    return startApplication(path, nullptr);
}

// Takes either a .desktop file, started through its Exec line, or a plain executable.
// launchApplication() passes a null pid because it has no use for the number.
bool X11Desktop::startApplication(const QString &path, qint64 *pid)
{
    QStringList arguments;
    if (path.endsWith(QLatin1String(".desktop"))) {
        const std::optional<DesktopEntry> entry = readDesktopEntry(path);
        if (entry)
            arguments = execArguments(entry->exec);
    } else if (QFileInfo(path).isExecutable() && QFileInfo(path).isFile()) {
        arguments << path;
    }
    // Empty when the entry is unreadable, has no usable Exec, or the path is not an executable
    // file. Returning here also keeps takeFirst() from running on an empty list.
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return startDetachedInStartEnvironment(program, arguments, pid);
}

void X11Desktop::terminateApplication(int pid)
{
    if (!isValid())
        return;
    WINDOWS_LOCKED;
    // Closes the windows one by one and sends the process no signal, unlike
    // forceTerminateApplication().
    for (Window w : x.windowsOf(pid))
        x.close(w);
}

void X11Desktop::forceTerminateApplication(int pid)
{
    // Only processes of this user that own windows here.
    bool listed = false;
    for (const RunningApplication &app : runningApplications())
        listed = listed || app.pid == pid;
    // Our own process is in the list as well, so it is excluded by pid. The owner is looked up
    // last, just before the signal.
    if (listed && pid != int(QCoreApplication::applicationPid()) && sameUserProcess(pid))
        ::kill(pid, SIGKILL);
}

// Gives the path of the .desktop file, not of the program it starts; startApplication() accepts
// that path.
QString X11Desktop::fullPathForApplication(const QString &name) const
{
    for (const DesktopEntry &e : desktopEntries()) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0 || e.id.compare(name, Qt::CaseInsensitive) == 0)
            return e.path;
    }
    return m_simulated.fullPathForApplication(name);
}

QString X11Desktop::absolutePathForAppBundleWithIdentifier(const QString &identifier) const
{
    for (const DesktopEntry &e : desktopEntries()) {
        // Identifiers are compared with case, unlike the names in fullPathForApplication().
        if (e.id == identifier)
            return e.path;
    }
    return m_simulated.absolutePathForAppBundleWithIdentifier(identifier);
}

// A .desktop file plays the part of a bundle, with its id as identifier and its folder as resource
// path. An unreadable one gives nullopt without asking the simulated desktop.
std::optional<BundleInfo> X11Desktop::bundleAtPath(const QString &path) const
{
    if (path.endsWith(QLatin1String(".desktop"))) {
        const std::optional<DesktopEntry> entry = readDesktopEntry(path);
        if (!entry)
            return std::nullopt;
        BundleInfo info;
        info.path = entry->path;
        info.identifier = entry->id;
        info.name = entry->name;
        info.resourcePath = QFileInfo(path).absolutePath();
        return info;
    }
    delegated("bundles");
    return m_simulated.bundleAtPath(path);
}

QString X11Desktop::resolveBundlePath(const QString &path) const
{
    if (path.endsWith(QLatin1String(".desktop")))
        return path;
    return m_simulated.resolveBundlePath(path);
}

int X11Desktop::activationPolicy() const { return m_simulated.activationPolicy(); }
void X11Desktop::setActivationPolicy(int policy) { m_simulated.setActivationPolicy(policy); }

int X11Desktop::menuBarOwningApplicationPid() const
{
    // The active application counts as the menu bar's owner; 0 means that none is active.
    for (const RunningApplication &app : runningApplications()) {
        if (app.active)
            return app.pid;
    }
    return 0;
}

bool X11Desktop::standardTextsInDesktopCatalogues() const
{
    return true;
}

int X11Desktop::addWorkspaceObserver(WorkspaceNotification kind,
                                     const std::function<void(const RunningApplication &)> &callback)
{
    // Changes are told from the state now on.
    bool known;
    {
        std::lock_guard<std::mutex> lock(d->workspaceMutex);
        d->ownApplication = m_simulated.currentApplication();
        known = d->workspaceKnown;
    }
    // Runs after the inner block has released workspaceMutex and before the callback is
    // registered, so the first reading of the workspace happens while this observer is not yet in
    // the table.
    if (!known)
        refreshWorkspace();
    std::lock_guard<std::mutex> lock(d->observerMutex);
    // Drawn under observerMutex, so observers added at the same time get different tokens. The
    // token is the key that removeWorkspaceObserver() needs.
    const int token = d->nextToken++;
    d->workspaceObservers.insert(token, {kind, callback});
    return token;
}

void X11Desktop::removeWorkspaceObserver(int token)
{
    std::lock_guard<std::mutex> lock(d->observerMutex);
    d->workspaceObservers.remove(token);
}
