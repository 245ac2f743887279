#include "simulateddesktop.h"

#include "keyboardlayout.h"
#include "platform.h"
#include "propertylist.h"
#include "simulatedelement.h"

#include "geometryhelpers.h"
#include "threadhandoff.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(NativeWindowState)

namespace {

const char windowStateProperty[] = "_nw_nativeWindowState";
const char childWindowsProperty[] = "_nw_childWindows";

std::atomic<PlatformBackend *> installedBackend{nullptr};

PlatformBackend *defaultBackend()
{
    static std::unique_ptr<SimulatedDesktop> desktop(new SimulatedDesktop);
    return desktop.get();
}

// Runs a function on the main thread's event loop, later.
void postToMainThread(const std::function<void()> &function)
{
    if (QCoreApplication::instance())
        executeInMainThreadLater(function);
}

// Runs a function on the main thread after a delay, from any thread.
void runOnMainThreadAfter(int ms, const std::function<void()> &function)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        QTimer::singleShot(ms, app, function);
    else
        postToMainThread([ms, app, function] { QTimer::singleShot(ms, app, function); });
}

QRect rectFromJson(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return {};
    return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
}

QString bundleBaseName(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

PlatformBackend *platformBackend()
{
    PlatformBackend *backend = installedBackend.load();
    return backend ? backend : defaultBackend();
}

void setPlatformBackend(PlatformBackend *backend)
{
    installedBackend.store(backend);
}

SimulatedDesktop::SimulatedDesktop()
{
    qRegisterMetaType<NativeWindowState>();
    qRegisterMetaType<PlatformElementRef>();
    qRegisterMetaType<PlatformElementRefList>();
    addKeyboardLayout(KeyboardLayout::usLayout());
    addKeyboardLayout(KeyboardLayout::germanLayout());
    m_currentLayout = KeyboardLayout::usIdentifier;
    m_asciiLayout = KeyboardLayout::usIdentifier;
    m_applicationFolders << QStringLiteral("/Applications");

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
    if (!document.isObject()) {
        if (error)
            *error = parseError.errorString();
        return false;
    }
    loadJson(document.object(), QFileInfo(path).absolutePath());
    return true;
}

void SimulatedDesktop::loadJson(const QJsonObject &o, const QString &baseFolder)
{
    Locker locker(m_mutex);
    if (o.contains("screens")) {
        QList<QRect> geometries, available;
        for (const QJsonValue &s : o.value("screens").toArray()) {
            const QRect g = rectFromJson(s.toObject().value("geometry"));
            QRect a = rectFromJson(s.toObject().value("available"));
            geometries << g;
            available << (a.isNull() ? g : a);
        }
        setScreenLayout(geometries, available, o.value("mainScreen").toInt(0));
    }
    if (o.contains("menuBarHeight"))
        m_menuBarHeight = o.value("menuBarHeight").toInt();
    if (o.contains("pointer")) {
        const QJsonArray p = o.value("pointer").toArray();
        m_pointer = QPointF(p.at(0).toDouble(), p.at(1).toDouble());
    }
    if (o.contains("heldKeys")) {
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
        app.bundleIdentifier = a.value("bundleIdentifier").toString(bundle ? bundle->identifier : QString());
        app.localizedName = a.value("name").toString(bundle ? bundle->name : QString());
        app.active = a.value("active").toBool(false);
        app.hidden = a.value("hidden").toBool(false);
        app.executablePath = a.value("executable").toString();
        app.pid = addRunningApplication(app);
        if (a.contains("elements")) {
            QJsonObject root = a.value("elements").toObject();
            if (!root.contains("role"))
                root.insert("role", "AXApplication");
            if (!root.contains("title"))
                root.insert("title", app.localizedName);
            m_applicationElements.insert(app.pid, loadElement(root, app.pid, nullptr));
        }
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

// ---- input ----

void SimulatedDesktop::setEventSourceAvailable(bool available)
{
    Locker locker(m_mutex);
    m_eventSourceAvailable = available;
}

void SimulatedDesktop::setPointerLocation(const std::optional<QPointF> &location)
{
    Locker locker(m_mutex);
    m_pointer = location;
}

void SimulatedDesktop::setKeyDown(int keyCode, bool down)
{
    Locker locker(m_mutex);
    if (down)
        m_heldKeys.insert(keyCode);
    else
        m_heldKeys.remove(keyCode);
}

void SimulatedDesktop::setModifierFlags(quint64 flags)
{
    Locker locker(m_mutex);
    m_modifierFlags = flags;
}

void SimulatedDesktop::setDoubleClickInterval(double seconds)
{
    Locker locker(m_mutex);
    m_doubleClickInterval = seconds;
}

QList<PostedEvent> SimulatedDesktop::postedEvents() const
{
    Locker locker(m_mutex);
    return m_events;
}

void SimulatedDesktop::clearPostedEvents()
{
    Locker locker(m_mutex);
    m_events.clear();
}

void SimulatedDesktop::setPostedEventLimit(int limit)
{
    Locker locker(m_mutex);
    m_postedEventLimit = qMax(0, limit);
    if (m_postedEventLimit > 0 && m_events.size() > m_postedEventLimit)
        m_events.erase(m_events.begin(), m_events.end() - m_postedEventLimit);
}

bool SimulatedDesktop::eventSourceAvailable() const
{
    Locker locker(m_mutex);
    return m_eventSourceAvailable;
}

void SimulatedDesktop::postEvent(const PostedEvent &event)
{
    Locker locker(m_mutex);
    m_events.append(event);
    m_events.last().timestamp = milliseconds();
    if (m_postedEventLimit > 0 && m_events.size() > m_postedEventLimit)
        m_events.erase(m_events.begin(), m_events.end() - m_postedEventLimit);
    // The system state follows what was posted at the HID level.
    switch (event.type) {
    case kCGEventKeyDown:
        m_heldKeys.insert(event.keyCode);
        break;
    case kCGEventKeyUp:
        m_heldKeys.remove(event.keyCode);
        break;
    case kCGEventFlagsChanged:
        m_modifierFlags = event.flags;
        break;
    case kCGEventLeftMouseDown: case kCGEventLeftMouseUp: case kCGEventRightMouseDown:
    case kCGEventRightMouseUp: case kCGEventMouseMoved: case kCGEventLeftMouseDragged:
    case kCGEventRightMouseDragged: case kCGEventOtherMouseDown: case kCGEventOtherMouseUp:
    case kCGEventOtherMouseDragged:
        m_pointer = event.location;
        if (m_realServices && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QCursor::setPos(event.location.toPoint());
        break;
    default:
        break;
    }
}

std::optional<QPointF> SimulatedDesktop::pointerLocation() const
{
    Locker locker(m_mutex);
    if (m_realServices && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QPointF(QCursor::pos());
    return m_pointer;
}

bool SimulatedDesktop::keyIsDown(int keyCode) const
{
    Locker locker(m_mutex);
    return m_heldKeys.contains(keyCode);
}

quint64 SimulatedDesktop::modifierFlags() const
{
    Locker locker(m_mutex);
    if (m_realServices && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return getNativeModifiers(QGuiApplication::queryKeyboardModifiers());
    return m_modifierFlags;
}

double SimulatedDesktop::doubleClickInterval() const
{
    Locker locker(m_mutex);
    if (m_realServices && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    return m_doubleClickInterval;
}

// ---- keyboard layouts ----

void SimulatedDesktop::addKeyboardLayout(const QSharedPointer<KeyboardLayout> &layout)
{
    Locker locker(m_mutex);
    m_layouts.insert(layout->identifier(), layout);
}

QSharedPointer<KeyboardLayout> SimulatedDesktop::keyboardLayout(const QString &identifier) const
{
    Locker locker(m_mutex);
    return m_layouts.value(identifier);
}

void SimulatedDesktop::selectKeyboardLayout(const QString &identifier)
{
    {
        Locker locker(m_mutex);
        m_currentLayout = identifier;
    }
    notifyKeyboardLayoutObservers();
}

void SimulatedDesktop::setASCIICapableKeyboardLayout(const QString &identifier)
{
    Locker locker(m_mutex);
    m_asciiLayout = identifier;
}

void SimulatedDesktop::setKeyboardType(qint64 type)
{
    Locker locker(m_mutex);
    m_keyboardType = type;
}

void SimulatedDesktop::notifyKeyboardLayoutObservers()
{
    QList<int> tokens;
    {
        Locker locker(m_mutex);
        tokens = m_layoutObservers.keys();
    }
    for (int token : tokens) {
        postToMainThread([this, token] {
            std::function<void()> callback;
            {
                Locker locker(m_mutex);
                callback = m_layoutObservers.value(token);
            }
            if (callback)
                callback();
        });
    }
}

QSharedPointer<const KeyboardLayout> SimulatedDesktop::currentKeyboardLayout() const
{
    Locker locker(m_mutex);
    return m_layouts.value(m_currentLayout);
}

QSharedPointer<const KeyboardLayout> SimulatedDesktop::currentASCIICapableKeyboardLayout() const
{
    Locker locker(m_mutex);
    return m_layouts.value(m_asciiLayout);
}

qint64 SimulatedDesktop::keyboardType() const
{
    Locker locker(m_mutex);
    return m_keyboardType;
}

int SimulatedDesktop::addKeyboardLayoutObserver(const std::function<void()> &callback)
{
    Locker locker(m_mutex);
    const int token = m_nextToken++;
    m_layoutObservers.insert(token, callback);
    return token;
}

void SimulatedDesktop::removeKeyboardLayoutObserver(int token)
{
    Locker locker(m_mutex);
    m_layoutObservers.remove(token);
}

// ---- screens ----

void SimulatedDesktop::setScreenLayout(const QList<QRect> &geometries, const QList<QRect> &available,
                                       int mainScreen)
{
    {
        Locker locker(m_mutex);
        // The geometries go to the foundation's screen layout, so that every
        // screen function of the program sees the same displays.
        if (geometries.isEmpty()) {
            setScreenLayoutOverride(std::nullopt);
            m_screenAvailable.clear();
            m_mainScreen = 0;
        } else {
            setScreenLayoutOverride(ScreenLayout{geometries, 0});
            m_screenAvailable = available.size() == geometries.size() ? available : geometries;
            m_mainScreen = mainScreen;
        }
    }
    notifyDisplayObservers();
}

void SimulatedDesktop::setMenuBarHeight(int height)
{
    Locker locker(m_mutex);
    m_menuBarHeight = height;
}

void SimulatedDesktop::setActiveDisplayListError(int error)
{
    Locker locker(m_mutex);
    m_displayListError = error;
}

QList<QRect> SimulatedDesktop::screenGeometries(QList<QRect> *available) const
{
    // Primary first, as the system lists its screens.
    const ScreenLayout layout = currentScreenLayout();
    QList<QRect> geometries = layout.geometries;
    QList<QRect> usable;
    if (!m_screenAvailable.isEmpty() && m_screenAvailable.size() == geometries.size()) {
        usable = m_screenAvailable;
    } else {
        for (int i = 0; i < geometries.size(); ++i)
            usable << layout.available.value(i, geometries.at(i));
    }
    if (layout.primaryIndex > 0 && layout.primaryIndex < geometries.size()) {
        geometries.move(layout.primaryIndex, 0);
        usable.move(layout.primaryIndex, 0);
    }
    if (available)
        *available = usable;
    return geometries;
}

int SimulatedDesktop::menuBarHeight() const
{
    Locker locker(m_mutex);
    if (m_menuBarHeight >= 0)
        return m_menuBarHeight;
    // Nearest thing on Linux: a panel along the top of the primary screen.
    QList<QRect> available;
    const QList<QRect> geometries = screenGeometries(&available);
    if (geometries.isEmpty())
        return 0;
    return qMax(0, available.first().top() - geometries.first().top());
}

int SimulatedDesktop::primaryHeight() const
{
    const QList<QRect> geometries = screenGeometries();
    return geometries.isEmpty() ? 0 : geometries.first().height();
}

QList<PlatformScreen> SimulatedDesktop::screens() const
{
    Locker locker(m_mutex);
    QList<QRect> available;
    const QList<QRect> geometries = screenGeometries(&available);
    const int h = primaryHeight();
    const int menuBar = menuBarHeight();
    const auto flip = [h](const QRect &r) {
        return QRectF(r.x(), h - (r.y() + r.height()), r.width(), r.height());
    };
    QList<PlatformScreen> result;
    for (int i = 0; i < geometries.size(); ++i) {
        QRect visible = available.value(i, geometries.at(i));
        visible.setTop(qMax(visible.top(), geometries.at(i).top() + menuBar));
        result.append({i, flip(geometries.at(i)), flip(visible)});
    }
    return result;
}

PlatformScreen SimulatedDesktop::mainScreen() const
{
    Locker locker(m_mutex);
    const QList<PlatformScreen> all = screens();
    if (all.isEmpty())
        return {};
    int index = m_mainScreen;
    if (m_screenAvailable.isEmpty()) {
        // The screen holding the window with keyboard focus, in the order
        // of screens(): primary first.
        const ScreenLayout layout = currentScreenLayout();
        index = 0;
        if (layout.focusIndex >= 0 && layout.focusIndex < layout.geometries.size()) {
            const int found = screenGeometries().indexOf(layout.geometries.at(layout.focusIndex));
            index = qMax(0, found);
        }
    }
    return all.value(index, all.first());
}

bool SimulatedDesktop::activeDisplayBounds(QList<QRectF> &bounds, int &error) const
{
    Locker locker(m_mutex);
    if (m_displayListError != 0) {
        error = m_displayListError;
        return false;
    }
    bounds.clear();
    for (const QRect &r : screenGeometries())
        bounds << QRectF(r);
    return true;
}

// ---- own windows ----

quint64 SimulatedDesktop::windowNumber(QWidget *widget)
{
    return widget ? quint64(widget->winId()) : 0;
}

NativeWindowState SimulatedDesktop::windowState(QWidget *widget) const
{
    if (!widget)
        return {};
    return widget->property(windowStateProperty).value<NativeWindowState>();
}

void SimulatedDesktop::setWindowState(QWidget *widget, const NativeWindowState &state)
{
    if (!widget)
        return;
    widget->winId();
    widget->setProperty(windowStateProperty, QVariant::fromValue(state));
    applyWindowState(widget, state);
}

void SimulatedDesktop::applyWindowState(QWidget *widget, const NativeWindowState &state)
{
    // The nearest X11 equivalents: stay on top for the high level, no focus
    // for non-activating windows, input pass-through for ignored mouse events.
    QWindow *window = widget->windowHandle();
    if (!window)
        return;
    window->setFlag(Qt::WindowStaysOnTopHint,
                    state.level >= 1000 || widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window->setFlag(Qt::WindowDoesNotAcceptFocus,
                    state.preventsActivation || (state.styleMask & 128)
                        || widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    window->setFlag(Qt::WindowTransparentForInput, state.ignoresMouseEvents);
}

void SimulatedDesktop::setWindowSupportsPreventsActivation(bool supported)
{
    Locker locker(m_mutex);
    m_supportsPreventsActivation = supported;
}

bool SimulatedDesktop::windowSupportsPreventsActivation(QWidget *) const
{
    Locker locker(m_mutex);
    return m_supportsPreventsActivation;
}

bool SimulatedDesktop::windowSupportsAnimationBehavior(QWidget *) const
{
    return true;
}

void SimulatedDesktop::orderWindowFront(QWidget *widget)
{
    if (!widget)
        return;
    widget->raise();
    widget->activateWindow();
}

void SimulatedDesktop::addChildWindow(QWidget *parent, QWidget *child)
{
    if (!parent || !child)
        return;
    parent->winId();
    child->winId();
    if (child->windowHandle())
        child->windowHandle()->setTransientParent(parent->windowHandle());
    QVariantList children = parent->property(childWindowsProperty).toList();
    children << QVariant::fromValue(static_cast<QObject *>(child));
    parent->setProperty(childWindowsProperty, children);
}

std::optional<PlatformScreen> SimulatedDesktop::screenOfWindow(QWidget *widget) const
{
    if (!widget)
        return std::nullopt;
    const QPoint centre = widget->frameGeometry().center();
    Locker locker(m_mutex);
    const int h = primaryHeight();
    for (const PlatformScreen &s : screens()) {
        const QRectF f = s.frame;
        const QRect qt(int(f.x()), int(h - f.y() - f.height()), int(f.width()), int(f.height()));
        if (qt.contains(centre))
            return s;
    }
    return std::nullopt;
}

QPixmap SimulatedDesktop::grabScreenBelowWindow(const QRectF &rect, QWidget *widget)
{
    Q_UNUSED(widget)
    // Without a compositor the windows of the program cannot be left out:
    // this is what the screen shows in that area.
    const QRect area = rect.toAlignedRect();
    QScreen *screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect g = screen->geometry();
    return screen->grabWindow(0, area.x() - g.x(), area.y() - g.y(), area.width(), area.height());
}

// ---- applications ----

void SimulatedDesktop::setBundleRoot(const QString &folder)
{
    Locker locker(m_mutex);
    m_bundleRoot = folder;
}

void SimulatedDesktop::addApplicationFolder(const QString &folder)
{
    Locker locker(m_mutex);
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
    m_behaviours.insert(bundleIdentifier, b);
}

SimulatedDesktop::ApplicationBehaviour SimulatedDesktop::behaviourFor(const QString &id) const
{
    Locker locker(m_mutex);
    return m_behaviours.value(id);
}

QString SimulatedDesktop::resolveBundlePath(const QString &path) const
{
    Locker locker(m_mutex);
    if (m_bundleRoot.isEmpty() || !QDir::isAbsolutePath(path))
        return path;
    return QDir::cleanPath(m_bundleRoot + QLatin1Char('/') + path);
}

std::optional<BundleInfo> SimulatedDesktop::bundleAtPath(const QString &path) const
{
    if (path.isEmpty())
        return std::nullopt;
    const QString onDisk = resolveBundlePath(path);
    if (!QFileInfo(onDisk).isDir())
        return std::nullopt;

    BundleInfo info;
    info.path = QDir::cleanPath(path);
    // Application bundles keep everything in "Contents"; frameworks and
    // plain bundles are shallow.
    const bool deep = QFileInfo(onDisk + QStringLiteral("/Contents")).isDir();
    const QString base = deep ? info.path + QStringLiteral("/Contents") : info.path;
    info.resourcePath = base + QStringLiteral("/Resources");
    info.privateFrameworksPath = base + QStringLiteral("/Frameworks");
    info.sharedFrameworksPath = base + QStringLiteral("/SharedFrameworks");
    info.builtInPlugInsPath = base + QStringLiteral("/PlugIns");

    QVariantMap plist;
    for (const QString &candidate : {base + QStringLiteral("/Info.plist"),
                                     info.resourcePath + QStringLiteral("/Info.plist")}) {
        plist = PropertyList::readFile(resolveBundlePath(candidate)).toMap();
        if (!plist.isEmpty())
            break;
    }
    info.identifier = plist.value(QStringLiteral("CFBundleIdentifier")).toString();
    info.name = plist.value(QStringLiteral("CFBundleDisplayName"),
                            plist.value(QStringLiteral("CFBundleName"))).toString();
    if (info.name.isEmpty())
        info.name = bundleBaseName(path);

    const QDir resources(resolveBundlePath(info.resourcePath));
    for (const QString &entry : resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name))
        info.localizations << entry.chopped(6);
    return info;
}

QString SimulatedDesktop::fullPathForApplication(const QString &name) const
{
    if (name.isEmpty())
        return {};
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
    for (const QString &folder : applicationFolders()) {
        const QDir dir(resolveBundlePath(folder));
        for (const QString &entry : dir.entryList({QStringLiteral("*.app")}, QDir::Dirs, QDir::Name)) {
            const QString path = folder + QLatin1Char('/') + entry;
            const std::optional<BundleInfo> bundle = bundleAtPath(path);
            if (bundle && bundle->identifier == identifier)
                return path;
        }
    }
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
        if (app.pid <= 0)
            app.pid = m_nextPid++;
        if (app.executablePath.isEmpty()) {
            // A bundle's executable is named after the bundle.
            app.executablePath = app.bundlePath.isEmpty()
                ? app.localizedName
                : app.bundlePath + QStringLiteral("/Contents/MacOS/") + QFileInfo(app.bundlePath).completeBaseName();
        }
        app.terminated = false;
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
    for (RunningApplication &app : m_running) {
        if (app.pid == pid)
            return &app;
    }
    return nullptr;
}

void SimulatedDesktop::setApplicationActive(int pid)
{
    makeActive(pid);
}

void SimulatedDesktop::makeActive(int pid)
{
    RunningApplication deactivated, activated;
    {
        Locker locker(m_mutex);
        RunningApplication *target = findRunning(pid);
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
        for (PlatformElement *w : m_windowOrder) {
            if (w->pid == pid)
                own << w;
        }
        for (PlatformElement *w : own)
            m_windowOrder.removeOne(w);
        m_windowOrder = own + m_windowOrder;
    }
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
                ended = m_running.takeAt(i);
                break;
            }
        }
    }
    if (!ended.pid)
        return;
    invalidateApplication(pid);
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
    if (b.refusesActivation)
        return true;
    if (b.activationDelayMs > 0)
        runOnMainThreadAfter(b.activationDelayMs, [this, pid] { makeActive(pid); });
    else
        makeActive(pid);
    return true;
}

bool SimulatedDesktop::launchApplication(const QString &path)
{
    recordService(QStringLiteral("launch"), path);
    const std::optional<BundleInfo> bundle = bundleAtPath(path);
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
        app = *findRunning(pid);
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
    if (!b.quitsWhenAsked)
        return;
    if (b.quitDelayMs > 0)
        runOnMainThreadAfter(b.quitDelayMs, [this, pid] { terminateApplicationNow(pid); });
    else
        terminateApplicationNow(pid);
}

void SimulatedDesktop::forceTerminateApplication(int pid)
{
    recordService(QStringLiteral("forceTerminate"), QString::number(pid));
    RunningApplication app;
    {
        Locker locker(m_mutex);
        if (RunningApplication *found = findRunning(pid))
            app = *found;
    }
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
        postToMainThread([this, token, application] {
            std::function<void(const RunningApplication &)> callback;
            {
                Locker locker(m_mutex);
                const auto it = m_workspaceObservers.constFind(token);
                if (it == m_workspaceObservers.cend())
                    return;
                callback = it->callback;
            }
            callback(application);
        });
    }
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
    if (usesRealSystemServices() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

bool SimulatedDesktop::openFile(const QString &path)
{
    recordService(QStringLiteral("openFile"), path);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    if (usesRealSystemServices())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return true;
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
    return screenRecordingAllowed();
}

// System preference panes have no counterpart here: the request is only
// recorded.
bool SimulatedDesktop::openURL(const QString &url)
{
    recordService(QStringLiteral("openURL"), url);
    return usesRealSystemServices() && QDesktopServices::openUrl(QUrl(url));
}

void SimulatedDesktop::simulateReopen(int senderPid)
{
    QList<std::function<void()>> callbacks;
    {
        Locker locker(m_mutex);
        m_reopenSender = senderPid;
        callbacks = m_reopenObservers.values();
    }
    for (const auto &callback : callbacks)
        callback();
    Locker locker(m_mutex);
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
    const int token = m_nextToken++;
    m_reopenObservers.insert(token, callback);
    return token;
}

void SimulatedDesktop::removeReopenObserver(int token)
{
    Locker locker(m_mutex);
    m_reopenObservers.remove(token);
}
