// The simulated desktop: the installed backend, fixtures and the system
// services; its other concerns live in the simulateddesktop*.cpp beside it.

#include "simulateddesktop.h"
#include "simulateddesktop_p.h"

#include "keyboardlayout.h"
#include "platform.h"
#include "simulatedelement.h"

#include "geometryhelpers.h"
#include "macrotimings.h"
#include "startenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <atomic>
#include <memory>

namespace {

// A bare pointer that is not owned: whoever installs a backend keeps it alive and deletes it. Null
// stands for the default desktop. It is atomic because platformBackend() reads it without a lock.
std::atomic<PlatformBackend *> installedBackend{nullptr};

// The desktop is built on the first call, once even when threads race for it, and destroyed at
// exit. Its constructor reads the application's name and paths, so the first call belongs after
// the application object exists.
PlatformBackend *defaultBackend()
{
    static std::unique_ptr<SimulatedDesktop> desktop(new SimulatedDesktop);
    return desktop.get();
}

// Takes [x, y, w, h]. A missing value reads as an empty array, and any count other than four gives
// a null rectangle, which loadJson() uses to tell that "available" was left out.
QRect rectFromJson(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return {};
    return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
}

} // namespace

PlatformBackend *platformBackend()
{
    // Loaded once into a local, so that the test and the result concern the same pointer even if
    // another thread installs a backend in between.
    PlatformBackend *backend = installedBackend.load();
    return backend ? backend : defaultBackend();
}

void setPlatformBackend(PlatformBackend *backend)
{
    // Null goes back to the default desktop. The backend installed before is not deleted.
    installedBackend.store(backend);
}

SimulatedDesktop::SimulatedDesktop()
{
    qRegisterMetaType<NativeWindowState>();
    qRegisterMetaType<PlatformElementRef>();
    qRegisterMetaType<PlatformElementRefList>();
    addKeyboardLayout(KeyboardLayout::usLayout());
    addKeyboardLayout(KeyboardLayout::germanLayout());
    addKeyboardLayout(KeyboardLayout::x11GermanLayout());
    // Both choices name a layout added just above, so there is a usable layout before any fixture
    // is loaded.
    m_currentLayout = KeyboardLayout::usIdentifier;
    m_asciiLayout = KeyboardLayout::usIdentifier;
    m_applicationFolders << QStringLiteral("/Applications");

    // The program itself is the first running application, under its real process id. Fixtures add
    // their applications after it.
    RunningApplication own;
    own.pid = int(QCoreApplication::applicationPid());
    own.localizedName = QCoreApplication::applicationName();
    own.bundleIdentifier = QStringLiteral("com.nordwell.quintaro");
    own.bundlePath = QCoreApplication::applicationDirPath();
    own.executablePath = QCoreApplication::applicationFilePath();
    m_running.append(own);
}

SimulatedDesktop::~SimulatedDesktop()
{
    // Only its own registration is withdrawn: a backend installed since then stays. Without this,
    // platformBackend() would hand out a dangling pointer.
    if (installedBackend.load() == this)
        installedBackend.store(nullptr);
    if (!m_screenAvailable.isEmpty())
        setScreenLayoutOverride(std::nullopt);
}

// ---- fixtures ----

bool SimulatedDesktop::loadFixture(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Covers text that does not parse as well as valid JSON whose top level is, say, an array.
    // Nothing has been loaded at this point, so a failure leaves the desktop as it was.
    if (!document.isObject()) {
        if (error)
            *error = parseError.errorString();
        return false;
    }
    loadJson(document.object(), QFileInfo(path).absolutePath());
    return true;
}

// Works as a merge: a key that is absent leaves its state alone, so fixtures can be loaded on top
// of each other. The order matters in places: the bundle root is set before the applications look
// up their bundles, and the element trees exist before "windowOrder" refers to them.
void SimulatedDesktop::loadJson(const QJsonObject &o, const QString &baseFolder)
{
    // Held for the whole load, so that readers who lock do not see half a fixture. The mutex is
    // recursive, so methods called from here may lock it again.
    Locker locker(m_mutex);
    if (o.contains("screens")) {
        QList<QRect> geometries, available;
        for (const QJsonValue &s : o.value("screens").toArray()) {
            const QRect g = rectFromJson(s.toObject().value("geometry"));
            QRect a = rectFromJson(s.toObject().value("available"));
            geometries << g;
            // Both lists must stay equally long. A screen with only the geometry [0, 0, 1920,
            // 1080] counts as available in full.
            available << (a.isNull() ? g : a);
        }
        setScreenLayout(geometries, available, o.value("mainScreen").toInt(0));
    }
    if (o.contains("menuBarHeight"))
        m_menuBarHeight = o.value("menuBarHeight").toInt();
    if (o.contains("pointer")) {
        const QJsonArray p = o.value("pointer").toArray();
        // Missing entries read as 0: [5] gives (5, 0) and an empty array gives (0, 0).
        m_pointer = QPointF(p.at(0).toDouble(), p.at(1).toDouble());
    }
    if (o.contains("heldKeys")) {
        // The list replaces the held keys instead of adding to them: after [53], key 53 is the
        // only one down.
        m_heldKeys.clear();
        for (const QJsonValue &k : o.value("heldKeys").toArray())
            m_heldKeys.insert(k.toInt());
    }
    if (o.contains("modifierFlags"))
        m_modifierFlags = quint64(o.value("modifierFlags").toDouble());
    if (o.contains("doubleClickInterval"))
        m_doubleClickInterval = o.value("doubleClickInterval").toDouble();
    for (const QJsonValue &l : o.value("keyboardLayouts").toArray())
        addKeyboardLayout(KeyboardLayout::fromJson(l.toObject()));
    if (o.contains("keyboardLayout"))
        m_currentLayout = o.value("keyboardLayout").toString();
    if (o.contains("asciiCapableKeyboardLayout"))
        m_asciiLayout = o.value("asciiCapableKeyboardLayout").toString();
    if (o.contains("keyboardType"))
        m_keyboardType = o.value("keyboardType").toInt();
    if (o.contains("bundleRoot")) {
        const QString root = o.value("bundleRoot").toString();
        // With the base folder "/tests/desk", "apps" becomes "/tests/desk/apps". An absolute root,
        // or any root given without a base folder, is kept as written.
        m_bundleRoot = QDir::isAbsolutePath(root) || baseFolder.isEmpty()
            ? root : QDir(baseFolder).filePath(root);
    }
    if (o.contains("applicationFolders")) {
        m_applicationFolders.clear();
        for (const QJsonValue &f : o.value("applicationFolders").toArray())
            m_applicationFolders << f.toString();
    }
    const QJsonObject behaviours = o.value("behaviours").toObject();
    for (auto it = behaviours.begin(); it != behaviours.end(); ++it) {
        const QJsonObject b = it.value().toObject();
        ApplicationBehaviour behaviour;
        // The fallbacks repeat the defaults of ApplicationBehaviour and must be kept in step with
        // them. An entry replaces an earlier one for the same bundle as a whole: {"quitDelayMs":
        // 50} puts all other fields back to their defaults.
        behaviour.failsToLaunch = b.value("failsToLaunch").toBool(false);
        behaviour.activatesOnLaunch = b.value("activatesOnLaunch").toBool(true);
        behaviour.refusesActivation = b.value("refusesActivation").toBool(false);
        behaviour.quitsWhenAsked = b.value("quitsWhenAsked").toBool(true);
        behaviour.activationDelayMs = b.value("activationDelayMs").toInt(0);
        behaviour.quitDelayMs = b.value("quitDelayMs").toInt(0);
        behaviour.survivesForceQuit = b.value("survivesForceQuit").toBool(false);
        behaviour.elements = b.value("elements").toObject();
        m_behaviours.insert(it.key(), behaviour);
    }
    for (const QJsonValue &value : o.value("applications").toArray()) {
        const QJsonObject a = value.toObject();
        RunningApplication app;
        app.pid = a.value("pid").toInt(0);
        app.bundlePath = a.value("bundlePath").toString();
        const std::optional<BundleInfo> bundle = bundleAtPath(app.bundlePath);
        // The bundle only fills in what the fixture leaves out; an empty string in the fixture
        // counts as given. With neither, the field stays empty.
        app.bundleIdentifier = a.value("bundleIdentifier").toString(bundle ? bundle->identifier : QString());
        app.localizedName = a.value("name").toString(bundle ? bundle->name : QString());
        app.active = a.value("active").toBool(false);
        app.hidden = a.value("hidden").toBool(false);
        app.executablePath = a.value("executable").toString();
        // The pid is 0 when the fixture names none, so everything below is keyed by the pid
        // returned here.
        app.pid = addRunningApplication(app);
        if (a.contains("elements")) {
            QJsonObject root = a.value("elements").toObject();
            // A tree may consist of children alone: its root then gets the application role and
            // the application's name as title.
            if (!root.contains("role"))
                root.insert("role", "AXApplication");
            if (!root.contains("title"))
                root.insert("title", app.localizedName);
            m_applicationElements.insert(app.pid, loadElement(root, app.pid, nullptr));
        }
        // These two flags are only ever added here: false in a later fixture does not take an
        // earlier true back for the same pid.
        if (a.value("hitTestFails").toBool())
            m_hitTestFails.insert(app.pid);
        if (a.value("hitTestStopsAtWindow").toBool())
            m_hitTestStopsAtWindow.insert(app.pid);
        if (a.contains("latencyMs"))
            m_latencyMs.insert(app.pid, a.value("latencyMs").toDouble());
        if (a.contains("accessibilityError"))
            m_injectedErrors.insert(app.pid, a.value("accessibilityError").toInt());
    }
    if (o.contains("windowOrder")) {
        QList<PlatformElement *> ordered;
        for (const QJsonValue &id : o.value("windowOrder").toArray()) {
            // Removing the window is part of the test, so unknown ids, elements that are not
            // windows and repeated ids are skipped. With A, B, C in order, the list ["C", "X",
            // "C"] gives C, A, B: windows not named keep their order behind the named ones.
            if (PlatformElement *w = m_elementsById.value(id.toString()); w && m_windowOrder.removeOne(w))
                ordered << w;
        }
        m_windowOrder = ordered + m_windowOrder;
    }
    const QJsonObject permissions = o.value("permissions").toObject();
    if (permissions.contains("accessibility"))
        m_accessibilityTrusted = permissions.value("accessibility").toBool();
    if (permissions.contains("screenRecording"))
        m_screenRecordingAllowed = permissions.value("screenRecording").toBool();
    if (permissions.contains("accessibilityAPI"))
        m_accessibilityAPIEnabled = permissions.value("accessibilityAPI").toBool();
    if (o.contains("osMinorVersion"))
        m_osMinorVersion = o.value("osMinorVersion").toInt();
    loadKeyboardServices(o);
}

void SimulatedDesktop::setUsesRealSystemServices(bool on)
{
    Locker locker(m_mutex);
    m_realServices = on;
}

bool SimulatedDesktop::usesRealSystemServices() const
{
    Locker locker(m_mutex);
    return m_realServices;
}

// ---- services ----

void SimulatedDesktop::recordService(const QString &service, const QString &argument)
{
    Locker locker(m_mutex);
    m_services.append({service, argument});
}

QList<SimulatedDesktop::ServiceRecord> SimulatedDesktop::serviceLog() const
{
    Locker locker(m_mutex);
    // A copy made under the lock, so the caller can walk through it while other threads add
    // entries.
    return m_services;
}

void SimulatedDesktop::clearServiceLog()
{
    Locker locker(m_mutex);
    m_services.clear();
}

void SimulatedDesktop::beep()
{
    recordService(QStringLiteral("alertSound"), QString());
    // The cast fails for a program that runs with a plain QCoreApplication, or with none; the
    // request is then only logged.
    if (usesRealSystemServices() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

void SimulatedDesktop::openFile(const QString &path, const OpeningVerdict &verdict)
{
    // Logged before the path is checked, so the log also holds requests that fail.
    recordService(QStringLiteral("openFile"), path);
    // The file must exist even when services are simulated. This verdict and the simulated one are
    // given before openFile() returns.
    if (path.isEmpty() || !QFileInfo::exists(path))
        verdict(false, QCoreApplication::translate("OpeningFiles", "it does not exist"));
    else if (usesRealSystemServices())
        openInStartEnvironment(QUrl::fromLocalFile(path), macroTimings().openerLimit, verdict);
    else
        verdict(true, QString());
}

void SimulatedDesktop::setOsMinorVersion(int version)
{
    Locker locker(m_mutex);
    m_osMinorVersion = version;
}

int SimulatedDesktop::osMinorVersion() const
{
    Locker locker(m_mutex);
    return m_osMinorVersion;
}

void SimulatedDesktop::setAccessibilityTrusted(bool trusted)
{
    Locker locker(m_mutex);
    m_accessibilityTrusted = trusted;
}

bool SimulatedDesktop::accessibilityTrusted() const
{
    Locker locker(m_mutex);
    return m_accessibilityTrusted;
}

void SimulatedDesktop::setScreenRecordingAllowed(bool allowed)
{
    Locker locker(m_mutex);
    m_screenRecordingAllowed = allowed;
}

bool SimulatedDesktop::screenRecordingAllowed() const
{
    Locker locker(m_mutex);
    return m_screenRecordingAllowed;
}

void SimulatedDesktop::setAccessibilityAPIEnabled(bool enabled)
{
    Locker locker(m_mutex);
    m_accessibilityAPIEnabled = enabled;
}

bool SimulatedDesktop::accessibilityAPIEnabled() const
{
    Locker locker(m_mutex);
    return m_accessibilityAPIEnabled;
}

bool SimulatedDesktop::requestScreenRecordingAccess()
{
    recordService(QStringLiteral("requestScreenRecording"), QString());
    // Asking grants nothing: the answer is whatever setScreenRecordingAllowed() or a fixture has
    // set.
    return screenRecordingAllowed();
}

// System preference panes have no counterpart here: the request is only
// recorded.
void SimulatedDesktop::openURL(const QString &url, const OpeningVerdict &verdict)
{
    recordService(QStringLiteral("openURL"), url);
    // Unlike openFile(), the argument is not checked first: when simulated, even an empty URL gets
    // a positive verdict.
    if (usesRealSystemServices())
        openInStartEnvironment(QUrl(url), macroTimings().openerLimit, verdict);
    else
        verdict(true, QString());
}

void SimulatedDesktop::simulateReopen(int senderPid)
{
    // The observers are copied under the lock and called without it, so a callback may add or
    // remove observers, or wait for a thread that needs the mutex. One removed during the round is
    // still called.
    QList<std::function<void()>> callbacks;
    {
        Locker locker(m_mutex);
        m_reopenSender = senderPid;
        callbacks = m_reopenObservers.values();
    }
    for (const auto &callback : callbacks)
        callback();
    Locker locker(m_mutex);
    // The sender is known only while the callbacks run; work that they put off until later reads
    // 0.
    m_reopenSender = 0;
}

int SimulatedDesktop::currentReopenSenderPid() const
{
    Locker locker(m_mutex);
    return m_reopenSender;
}

int SimulatedDesktop::addReopenObserver(const std::function<void()> &callback)
{
    Locker locker(m_mutex);
    // Tokens count up from 1 and are not handed out again after a removal, so a stale token cannot
    // remove somebody else's observer.
    const int token = m_nextToken++;
    m_reopenObservers.insert(token, callback);
    return token;
}

void SimulatedDesktop::removeReopenObserver(int token)
{
    Locker locker(m_mutex);
    // An unknown token is ignored.
    m_reopenObservers.remove(token);
}
