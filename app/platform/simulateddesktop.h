#pragma once

#include "platformbackend.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class KeyboardLayout;
class QThread;

// The Linux backend: a simulated desktop. Screens come from Qt unless a
// layout is set; everything else is state that the running program keeps
// and that tests script, directly or from small JSON fixtures:
//
//   "screens": [{"geometry": [x, y, w, h], "available": [x, y, w, h]}],
//   "mainScreen": 0, "menuBarHeight": 22,
//   "pointer": [x, y], "heldKeys": [53], "modifierFlags": 65536,
//   "doubleClickInterval": 0.5, "keyboardType": 40,
//   "keyboardLayouts": [{"id": "...", "unicode": true, "keys": {"0": ["a", "A", "å", "Å"]}}],
//   "keyboardLayout": "com.apple.keylayout.US", "asciiCapableKeyboardLayout": "...",
//   "bundleRoot": "folder under which absolute bundle paths are found",
//   "applicationFolders": ["/Applications"],
//   "applications": [{"pid": 201, "bundlePath": "/Applications/X.app", "name": "...",
//                     "bundleIdentifier": "...", "active": true, "hidden": false,
//                     "executable": "path or file name (default: the bundle's
//                                    Contents/MacOS/<bundle name>, else the name)",
//                     "hitTestFails": false, "hitTestStopsAtWindow": false,
//                     "latencyMs": 0.1, "accessibilityError": -25204,
//                     "elements": {element tree}}],
//   "behaviours": {"bundle id": {"failsToLaunch", "activatesOnLaunch", "refusesActivation",
//                                "quitsWhenAsked", "activationDelayMs", "quitDelayMs",
//                                "survivesForceQuit"}},
//   "windowOrder": ["window id", ...],
//   "permissions": {"accessibility": true, "screenRecording": true, "accessibilityAPI": true},
//   "osMinorVersion": 16,
//   "inputSources": {"com.apple.KeyboardViewer": true (enabled) or false (installed only)},
//   "systemPreferences": {"domain": {"key": value}},
//   "universalAccess": {"functions": ["isEnabled", "setEnabled", "startStop"],
//                       "keyboardEnabled": false, "setEnabledStatus": 0, "startStopStatus": 0}
//
// A behaviour may also hold "elements": the element tree that the
// application gets when it is launched.
//
// An element: {"id", "role", "subrole", "title", "value", "description", "roleDescription",
// "frame": [x, y, w, h], "attributes": {name: value}, "unreadable": ["AXName" or "*"],
// "actions": ["AXPress" or {"name", "description", "set": {name: value}, "closes": "id"}],
// "children": [...]}. Attribute values are JSON values or typed objects:
// {"float": 2}, {"element": "id"}, {"elements": ["id"]}, {"url": "..."},
// {"point": [x, y]}, {"size": [w, h]}; whole numbers are integers.
class SimulatedDesktop : public PlatformBackend
{
public:
    // One entry of the log of services asked of the system.
    struct ServiceRecord
    {
        QString service;   // "alertSound", "openFile", "launch", ...
        QString argument;
    };

    // An application the desktop knows how to run, found by its bundle.
    struct ApplicationBehaviour
    {
        bool failsToLaunch = false;
        bool activatesOnLaunch = true;
        bool refusesActivation = false;
        bool quitsWhenAsked = true;
        int activationDelayMs = 0;
        int quitDelayMs = 0;
        // Does not end even when forced (a process stuck in the kernel).
        bool survivesForceQuit = false;
        // The element tree of a launched instance (the JSON element form).
        QJsonObject elements;
    };

    SimulatedDesktop();
    ~SimulatedDesktop() override;

    // Loads a JSON fixture; relative paths in it are taken from its folder.
    bool loadFixture(const QString &path, QString *error = nullptr);
    void loadJson(const QJsonObject &object, const QString &baseFolder = QString());

    // When set (the running program), the pointer, the held modifiers and the
    // double-click interval are the real ones, posted mouse events move the
    // real pointer, and services (alert sound, opening files) reach the real
    // system as well as the log; when not (tests), all of it is simulated.
    void setUsesRealSystemServices(bool on);
    bool usesRealSystemServices() const;

    // ---- scripting ----
    void setEventSourceAvailable(bool available);
    void setPointerLocation(const std::optional<QPointF> &location);
    void setKeyDown(int keyCode, bool down);
    void setModifierFlags(quint64 flags);
    void setDoubleClickInterval(double seconds);
    // Another program holds the pointer still (a window manager that has not
    // passed a click on yet): buttons posted up, and a wheel's steps, stay
    // down in the system's state until it lets go.
    void holdPointer(bool held);
    QList<PostedEvent> postedEvents() const;
    void clearPostedEvents();
    // Keeps only the most recent `limit` posted (and delivered system)
    // events; 0 keeps all.
    void setPostedEventLimit(int limit);

    void addKeyboardLayout(const QSharedPointer<KeyboardLayout> &layout);
    QSharedPointer<KeyboardLayout> keyboardLayout(const QString &identifier) const;
    // Makes a layout current and tells the observers (on the main thread).
    void selectKeyboardLayout(const QString &identifier);
    void setASCIICapableKeyboardLayout(const QString &identifier);
    void setKeyboardType(qint64 type);

    // Screen layout in Qt's global coordinates (y downwards), primary
    // first; an empty list goes back to the screens Qt reports.
    void setScreenLayout(const QList<QRect> &geometries, const QList<QRect> &available = {},
                         int mainScreen = 0);
    void setMenuBarHeight(int height);
    void setSystemTrayAvailable(bool available) { m_systemTrayAvailable = available; }
    // Whether the standard texts are the desktop's catalogues, as on Linux,
    // rather than the system bundle of the fixture.
    void setStandardTextsInDesktopCatalogues(bool on) { m_standardTextsInDesktopCatalogues = on; }
    // A desktop without a Dock, whose tray icon is the program's icon in its
    // panel (Linux).
    void setTrayIconIsPanelIcon(bool panelIcon) { m_trayIconIsPanelIcon = panelIcon; }
    void setActiveDisplayListError(int error);
    // Tells the display observers that the screens changed (also the real
    // ones behind Qt's screens).
    void notifyDisplayObservers();

    void setBundleRoot(const QString &folder);
    void addApplicationFolder(const QString &folder);
    void setApplicationBehaviour(const QString &bundleIdentifier, const ApplicationBehaviour &b);
    int addRunningApplication(const RunningApplication &application);
    void setApplicationActive(int pid);
    void terminateApplicationNow(int pid);

    void setOsMinorVersion(int version);
    void setAccessibilityTrusted(bool trusted);
    void setScreenRecordingAllowed(bool allowed);
    void setAccessibilityAPIEnabled(bool enabled);
    void setWindowSupportsPreventsActivation(bool supported);
    // Delivers a reopen request sent by the given process.
    void simulateReopen(int senderPid);

    QList<ServiceRecord> serviceLog() const;
    void clearServiceLog();

    // Hot keys: a combination another application holds, the combinations
    // this program holds, and pressing one (true when a hot key took it;
    // otherwise it reaches the focused application).
    void reserveHotKey(quint32 keyCode, quint32 modifiers);
    QList<QPair<quint32, quint32>> registeredHotKeys() const;
    bool pressHotKey(quint32 keyCode, quint32 modifiers);

    // Event taps: how many more may be created (-1: any number); an event
    // of the system-wide stream goes through the enabled taps in creation
    // order and answers whether it reached the applications, which then log
    // it; a listen-only tap in another thread gets its event without the
    // stream waiting for it. A tap that the system disables for its slowness
    // gets the notice.
    void setEventTapCreationLimit(int remaining);
    bool deliverSystemEvent(const TapEvent &event);
    // Whether an enabled tap takes events of the type.
    bool wantsSystemEvent(int type) const;
    // Until every tap's thread has run what was handed to it so far (false
    // on a time-out).
    bool waitForEventTaps();
    QList<TapEvent> deliveredSystemEvents() const;
    void clearDeliveredSystemEvents();
    void disableEventTapByTimeout(int tap);
    QList<int> eventTaps() const;
    quint64 eventTapMask(int tap) const;

    // Accessibility trees, loaded with the applications of a fixture.
    PlatformElement *element(const QString &id) const;   // not retained
    int liveElementReferences() const;
    int overReleasedElements() const;
    int offMainThreadAccessibilityCalls() const;
    QStringList performedActions() const;                // "id:action"
    void setHitTestFails(int pid, bool fails);
    // The hit test over the application's windows gives the window itself.
    void setHitTestStopsAtWindow(int pid, bool stops);
    // Every accessibility request to the application's elements takes this
    // long (it answers on the calling thread), or fails with `error` (0: none).
    void setAccessibilityLatency(int pid, double milliseconds);
    void setAccessibilityError(int pid, int error);
    // Accessibility requests since the last reset: of one application, or of
    // all (pid -1); and the number of elements that received any.
    int accessibilityRequests(int pid = -1) const;
    int visitedElements() const;
    void resetAccessibilityRequests();
    // Called with the application's pid at each request, on the requesting
    // thread, before it is answered.
    void setAccessibilityRequestObserver(const std::function<void(int pid)> &observer);

    // Changes to the trees after loading. `element` has the JSON form above;
    // index -1 appends. Element attribute values take the typed forms too.
    PlatformElement *insertElement(const QString &parentId, int index, const QJsonObject &element);
    bool removeElement(const QString &id);
    bool setElementAttribute(const QString &id, const QString &attribute, const QJsonValue &value);
    // Moves an element's frame and every frame below it.
    bool moveElement(const QString &id, const QPointF &delta);

    // ---- PlatformBackend ----
    bool eventSourceAvailable() const override;
    void postEvent(const PostedEvent &event) override;
    std::optional<QPointF> pointerLocation() const override;
    int pressedMouseButtons() const override;
    bool keyIsDown(int keyCode) const override;
    quint64 modifierFlags() const override;
    double doubleClickInterval() const override;

    QSharedPointer<const KeyboardLayout> currentKeyboardLayout() const override;
    QSharedPointer<const KeyboardLayout> currentASCIICapableKeyboardLayout() const override;
    qint64 keyboardType() const override;
    int addKeyboardLayoutObserver(const std::function<void()> &callback) override;
    void removeKeyboardLayoutObserver(int token) override;

    QList<PlatformScreen> screens() const override;
    PlatformScreen mainScreen() const override;
    bool activeDisplayBounds(QList<QRectF> &bounds, int &error) const override;
    int menuBarHeight() const override;
    bool systemTrayAvailable() const override { return m_systemTrayAvailable; }
    // The running program is on Linux, whatever it simulates.
    bool standardTextsInDesktopCatalogues() const override
    {
        return m_standardTextsInDesktopCatalogues || usesRealSystemServices();
    }
    bool trayIconIsPanelIcon() const override { return m_trayIconIsPanelIcon; }

    quint64 windowNumber(QWidget *widget) override;
    NativeWindowState windowState(QWidget *widget) const override;
    void setWindowState(QWidget *widget, const NativeWindowState &state) override;
    bool windowSupportsPreventsActivation(QWidget *widget) const override;
    bool windowSupportsAnimationBehavior(QWidget *widget) const override;
    void orderWindowFront(QWidget *widget) override;
    void addChildWindow(QWidget *parent, QWidget *child) override;
    std::optional<PlatformScreen> screenOfWindow(QWidget *widget) const override;
    QPixmap grabScreenBelowWindow(const QRectF &rect, QWidget *widget) override;

    QList<RunningApplication> runningApplications() const override;
    RunningApplication currentApplication() const override;
    bool activateApplication(int pid, int options) override;
    bool launchApplication(const QString &path) override;
    void terminateApplication(int pid) override;
    void forceTerminateApplication(int pid) override;
    QString fullPathForApplication(const QString &name) const override;
    QString absolutePathForAppBundleWithIdentifier(const QString &identifier) const override;
    std::optional<BundleInfo> bundleAtPath(const QString &path) const override;
    QString resolveBundlePath(const QString &path) const override;
    int activationPolicy() const override;
    void setActivationPolicy(int policy) override;
    int menuBarOwningApplicationPid() const override;
    int addWorkspaceObserver(WorkspaceNotification kind,
                             const std::function<void(const RunningApplication &)> &callback) override;
    void removeWorkspaceObserver(int token) override;

    void beep() override;
    void openFile(const QString &path, const OpeningVerdict &verdict) override;
    int osMinorVersion() const override;
    bool accessibilityTrusted() const override;
    bool screenRecordingAllowed() const override;
    bool accessibilityAPIEnabled() const override;
    bool requestScreenRecordingAccess() override;
    void openURL(const QString &url, const OpeningVerdict &verdict) override;
    int currentReopenSenderPid() const override;
    int addReopenObserver(const std::function<void()> &callback) override;
    void removeReopenObserver(int token) override;

    PlatformElement *createApplicationElement(int pid) override;
    PlatformElement *createSystemWideElement() override;
    void retainElement(PlatformElement *element) override;
    void releaseElement(PlatformElement *element) override;
    bool elementsEqual(const PlatformElement *a, const PlatformElement *b) const override;
    uint elementHash(const PlatformElement *element) const override;
    int elementPid(const PlatformElement *element, int &pid) const override;
    int copyAttributeNames(const PlatformElement *element, QStringList &names) override;
    int copyAttributeValue(const PlatformElement *element, const QString &attribute,
                           QVariant &value) override;
    int copyMultipleAttributeValues(const PlatformElement *element, const QStringList &attributes,
                                    QList<QVariant> &values) override;
    int attributeValueCount(const PlatformElement *element, const QString &attribute,
                            int &count) override;
    int setAttributeValue(PlatformElement *element, const QString &attribute,
                          const QVariant &value) override;
    int copyActionNames(const PlatformElement *element, QStringList &names) override;
    int copyActionDescription(const PlatformElement *element, const QString &action,
                              QString &description) override;
    int performAction(PlatformElement *element, const QString &action) override;
    int copyElementAtPosition(const PlatformElement *root, const QPointF &point,
                              PlatformElement *&element) override;
    QList<PlatformWindowInfo> windowList() const override;
    int addElementDestroyedObserver(PlatformElement *element, const std::function<void()> &callback,
                                    int &token) override;
    void removeElementDestroyedObserver(int token) override;
    quint64 unansweredAccessibilityRequests() const override;

    std::optional<bool> inputSourceEnabled(const QString &identifier) const override;
    int enableInputSource(const QString &identifier) override;
    QVariant systemPreference(const QString &domain, const QString &key) const override;
    void setSystemPreference(const QString &domain, const QString &key, const QVariant &value) override;
    int accessibilityKeyboardFunctions() const override;
    bool accessibilityKeyboardEnabled() const override;
    int setAccessibilityKeyboardEnabled(bool enabled) override;
    int startStopAccessibilityKeyboardProcesses() override;

    // ---- scripting of the keyboards' services ----
    // Installs a text input source (nullopt removes it).
    void setInputSource(const QString &identifier, std::optional<bool> enabled);
    struct UniversalAccess
    {
        int functions = 0;   // AccessibilityKeyboardFunction bits
        bool keyboardEnabled = false;
        int setEnabledStatus = 0;
        int startStopStatus = 0;
    };
    void setUniversalAccess(const UniversalAccess &access);
    UniversalAccess universalAccess() const;
    int elementDestroyedObservers() const;

    int registerHotKey(quint32 keyCode, quint32 modifiers, quint32 id) override;
    int unregisterHotKey(quint32 id) override;
    void setHotKeyHandler(const std::function<void(quint32 id)> &handler) override;
    bool hotKeyIsAvailable(quint32 keyCode, quint32 modifiers) override;
    int createEventTap(quint64 eventMask, bool listenOnly, const EventTapCallback &callback) override;
    void setEventTapEnabled(int tap, bool enabled) override;
    bool eventTapEnabled(int tap) const override;
    void releaseEventTap(int tap) override;
    int addDisplayObserver(const std::function<void()> &callback) override;
    void removeDisplayObserver(int token) override;

private:
    void loadKeyboardServices(const QJsonObject &object);
    // Tells the observers of elements that are no longer valid; on the main
    // thread, after the current event.
    void notifyDestroyedElements();
    struct EventTapRecord
    {
        quint64 mask = 0;
        bool listenOnly = false;
        bool enabled = false;
        EventTapCallback callback;
        QThread *thread = nullptr;   // the creating thread, whose loop runs the callback
    };
    bool runTap(const EventTapRecord &tap, const TapEvent &event, bool waitForAnswer);

    struct WorkspaceObserver
    {
        WorkspaceNotification kind;
        std::function<void(const RunningApplication &)> callback;
    };

    void recordService(const QString &service, const QString &argument);
    void notifyWorkspace(WorkspaceNotification kind, const RunningApplication &application);
    void notifyKeyboardLayoutObservers();
    void makeActive(int pid);
    RunningApplication *findRunning(int pid);
    ApplicationBehaviour behaviourFor(const QString &bundleIdentifier) const;
    QList<QString> applicationFolders() const;
    int primaryHeight() const;
    QList<QRect> screenGeometries(QList<QRect> *available = nullptr) const;
    void applyWindowState(QWidget *widget, const NativeWindowState &state);

    // A standard mutex, so that ThreadSanitizer sees it.
    using Locker = std::lock_guard<std::recursive_mutex>;
    mutable std::recursive_mutex m_mutex;
    bool m_realServices = false;

    bool m_eventSourceAvailable = true;
    std::optional<QPointF> m_pointer = QPointF(0, 0);
    QSet<int> m_heldKeys;
    int m_pressedButtons = 0;
    bool m_pointerHeld = false;
    int m_buttonsLetGoWhileHeld = 0;
    quint64 m_modifierFlags = 0;
    double m_doubleClickInterval = 0.5;
    QList<PostedEvent> m_events;
    int m_postedEventLimit = 0;

    QMap<QString, QSharedPointer<KeyboardLayout>> m_layouts;
    QString m_currentLayout;
    QString m_asciiLayout;
    qint64 m_keyboardType = 40;
    QMap<int, std::function<void()>> m_layoutObservers;

    QList<QRect> m_screenAvailable;
    int m_mainScreen = 0;
    int m_menuBarHeight = -1;
    bool m_systemTrayAvailable = true;
    bool m_standardTextsInDesktopCatalogues = false;
    bool m_trayIconIsPanelIcon = false;
    int m_displayListError = 0;

    QString m_bundleRoot;
    QStringList m_applicationFolders;
    QHash<QString, ApplicationBehaviour> m_behaviours;
    QList<RunningApplication> m_running;
    int m_nextPid = 1000;
    int m_activationPolicy = 0;
    QMap<int, WorkspaceObserver> m_workspaceObservers;

    QList<ServiceRecord> m_services;
    int m_osMinorVersion = 16;
    bool m_accessibilityTrusted = true;
    bool m_screenRecordingAllowed = true;
    bool m_accessibilityAPIEnabled = true;
    bool m_supportsPreventsActivation = true;
    int m_reopenSender = 0;
    QMap<int, std::function<void()>> m_reopenObservers;

    int m_nextToken = 1;

    QMap<quint32, QPair<quint32, quint32>> m_hotKeys;   // id -> (key, modifiers)
    QSet<QPair<quint32, quint32>> m_reservedHotKeys;
    std::function<void(quint32)> m_hotKeyHandler;
    QMap<int, EventTapRecord> m_taps;
    int m_tapCreationLimit = -1;
    QList<TapEvent> m_deliveredEvents;
    QMap<int, std::function<void()>> m_displayObservers;

    // ---- accessibility ----
    PlatformElement *newElement(int pid, const QString &id);
    PlatformElement *loadElement(const QJsonObject &object, int pid, PlatformElement *parent);
    PlatformElement *applicationElement(int pid);
    void invalidateApplication(int pid);
    void invalidateTree(PlatformElement *element);
    // Whether a call on the element may go on; a request (as opposed to a
    // local query) also counts, waits the application's latency and meets its
    // injected error.
    int checkAccess(const PlatformElement *element, const QString &attribute = QString(),
                    bool request = true) const;
    int applicationRequest(int pid) const;
    bool readAttribute(const PlatformElement *element, const QString &attribute, QVariant &value) const;
    QVariant resolved(const QVariant &stored, bool retain);
    PlatformElement *windowOf(const PlatformElement *element) const;
    void raiseWindow(PlatformElement *window);
    void moveTree(PlatformElement *element, const QPointF &delta);
    PlatformElement *deepestAt(PlatformElement *element, const QPointF &point) const;
    bool ownWindowAt(const QPointF &point) const;

    std::vector<std::unique_ptr<PlatformElement>> m_elements;
    QHash<QString, PlatformElement *> m_elementsById;
    QHash<int, PlatformElement *> m_applicationElements;
    PlatformElement *m_systemWide = nullptr;
    QList<PlatformElement *> m_windowOrder;   // front to back
    QSet<int> m_hitTestFails;
    QSet<int> m_hitTestStopsAtWindow;
    QHash<int, double> m_latencyMs;
    QHash<int, int> m_injectedErrors;
    mutable std::atomic<quint64> m_unanswered{0};
    mutable QHash<int, int> m_requests;
    std::function<void(int)> m_requestObserver;
    QStringList m_performedActions;
    std::atomic<int> m_liveReferences{0};
    std::atomic<int> m_overReleases{0};
    mutable std::atomic<int> m_offThreadCalls{0};
    quint64 m_nextWindowNumber = 1000;

    // ---- keyboards' services ----
    struct DestroyedObserver
    {
        PlatformElement *element;
        std::function<void()> callback;
    };
    QMap<int, DestroyedObserver> m_destroyedObservers;
    QMap<QString, bool> m_inputSources;
    QHash<QString, QVariant> m_systemPreferences;
    UniversalAccess m_universalAccess;
};
