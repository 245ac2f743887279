#pragma once

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "elementactionreply.h"
#include "startenvironment.h"

#include <functional>
#include <memory>
#include <optional>

class KeyboardLayout;
class QWidget;

// A live accessibility element of another application; defined by the
// backend. References are counted: every function that hands one out as a
// copy retains it, and the receiver releases it.
struct PlatformElement;

// An element inside an attribute value (a QVariant), or a list of them.
struct PlatformElementRef
{
    PlatformElement *element = nullptr;
};
using PlatformElementRefList = QList<PlatformElementRef>;

// Accessibility error codes.
enum : int {
    kAXErrorSuccess = 0,
    kAXErrorFailure = -25200,
    kAXErrorIllegalArgument = -25201,
    kAXErrorInvalidUIElement = -25202,
    kAXErrorCannotComplete = -25204,
    kAXErrorAttributeUnsupported = -25205,
    kAXErrorActionUnsupported = -25206,
    kAXErrorNotImplemented = -25208,
    kAXErrorAPIDisabled = -25211,
    kAXErrorNoValue = -25212,
};

// One on-screen window as the window server lists it, front to back.
struct PlatformWindowInfo
{
    quint64 windowNumber = 0;
    int ownerPid = 0;
    QRectF frame;   // Qt's global coordinates
    QString name;
};

// Quartz event type numbers, as they appear in the posted-event log.
enum PlatformEventType : int {
    kCGEventNull = 0,
    kCGEventLeftMouseDown = 1,
    kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3,
    kCGEventRightMouseUp = 4,
    kCGEventMouseMoved = 5,
    kCGEventLeftMouseDragged = 6,
    kCGEventRightMouseDragged = 7,
    kCGEventKeyDown = 10,
    kCGEventKeyUp = 11,
    kCGEventFlagsChanged = 12,
    kCGEventScrollWheel = 22,
    kCGEventOtherMouseDown = 25,
    kCGEventOtherMouseUp = 26,
    kCGEventOtherMouseDragged = 27,
};

// Quartz event flags.
enum : quint64 {
    kCGEventFlagMaskAlphaShift = 0x10000,
    kCGEventFlagMaskShift = 0x20000,
    kCGEventFlagMaskControl = 0x40000,
    kCGEventFlagMaskAlternate = 0x80000,
    kCGEventFlagMaskCommand = 0x100000,
    kCGEventFlagMaskNumericPad = 0x200000,
    // No Quartz flag: the layout's level-three key (AltGr), which X11
    // keyboards have and Qt calls the group switch modifier.
    kEventFlagMaskLevelThree = 0x1000000,
};

// One synthesised event as posted at the HID event tap.
struct PostedEvent
{
    int type = kCGEventNull;
    int keyCode = -1;          // key events only
    qint64 keyboardType = 0;   // key events only
    quint64 flags = 0;
    QPointF location;
    int button = 0;
    int clickCount = 0;
    int deltaX = 0;
    int deltaY = 0;
    int scrollUnit = 0;        // 0 pixel, 1 line
    int wheelCount = 0;
    int wheel1 = 0;            // vertical
    int wheel2 = 0;            // horizontal
    double timestamp = 0;      // milliseconds() when the system took it
    // A flags-changed event that gives the user's own modifiers back after
    // a keystroke: `flags` are those the user held when it began.
    bool restoresUserModifiers = false;
};

// A screen in the system's own bottom-left-origin coordinates.
struct PlatformScreen
{
    int index = -1;
    QRectF frame;
    QRectF visibleFrame;
    bool isNull() const { return index < 0; }
};

// Window-system settings of one of the program's own windows.
struct NativeWindowState
{
    int level = 0;
    quint64 collectionBehavior = 0;
    quint64 styleMask = 0;
    bool hidesOnDeactivate = false;
    bool ignoresMouseEvents = false;
    int animationBehavior = 0;
    bool preventsActivation = false;
    bool unconstrained = false;
};

struct RunningApplication
{
    int pid = 0;
    QString localizedName;
    QString bundleIdentifier;
    QString bundlePath;
    bool active = false;
    bool hidden = false;
    bool terminated = false;
    // The process's executable file; empty when unknown.
    QString executablePath;
};

// What the system knows of a bundle folder.
struct BundleInfo
{
    QString path;
    QString identifier;       // null without one
    QString name;
    QString resourcePath;
    QString privateFrameworksPath;
    QString sharedFrameworksPath;
    QString builtInPlugInsPath;
    QStringList localizations;
};

// One event of the system-wide input stream as an event tap sees it.
struct TapEvent
{
    int type = kCGEventNull;   // a Quartz event type, 29 gesture, or a tap notice
    QPointF location;          // Qt's global coordinates
    int keyCode = -1;          // key events
    quint64 flags = 0;
    bool autorepeat = false;
    int gestureType = 0;       // gesture events: 30 magnify
    int gesturePhase = 0;      // 1 began, 2 stationary, 4 changed, 8 ended
    double magnification = 0;
};

// Event tap notices and the gesture event type.
enum : int {
    kCGEventGesture = 29,
    kNSEventTypeMagnify = 30,
    kCGEventTapDisabledByTimeout = -2,
    kCGEventTapDisabledByUserInput = -1,
};

// A tap's handler: false drops the event (ignored for listen-only taps).
using EventTapCallback = std::function<bool(const TapEvent &)>;

// What would take a click on an element instead of it.
enum class ClickTaker {
    Nobody,
    // An open menu or popover of the element's application, outside which
    // the click lies: it holds the pointer, and would only close.
    PopupOfItsApplication,
    // Another application holds the pointer (its menu is open).
    AnotherApplication,
};

enum class WorkspaceNotification {
    DidActivateApplication,
    DidDeactivateApplication,
    DidLaunchApplication,
    DidTerminateApplication,
};

// The operating-system primitives beneath the platform operations. The Linux
// implementation is SimulatedDesktop; everything above it is portable.
class PlatformBackend
{
public:
    virtual ~PlatformBackend() = default;

    // Input events and the live state of keyboard and pointer.
    virtual bool eventSourceAvailable() const = 0;
    virtual void postEvent(const PostedEvent &event) = 0;
    virtual std::optional<QPointF> pointerLocation() const = 0;
    // The mouse buttons down in the system's state, which takes a posted
    // button event only once nothing holds the pointer still: bit 0 the
    // left, 1 the right, 2 the middle button, then the further buttons (a
    // wheel's steps).
    virtual int pressedMouseButtons() const = 0;
    virtual bool keyIsDown(int keyCode) const = 0;
    virtual quint64 modifierFlags() const = 0;
    virtual double doubleClickInterval() const = 0;
    // Why posted keystrokes would reach no program now (the keyboard focus
    // is on a window that the system's synthesised input cannot reach, on a
    // box of this program's own, or on its way to the next window), or
    // posted pointer events at the point; empty when they would.
    virtual QString keystrokeTargetUnreachable() const { return {}; }
    virtual QString pointerTargetUnreachable(const QPoint &point) const
    {
        Q_UNUSED(point)
        return {};
    }

    // Keyboard layouts.
    virtual QSharedPointer<const KeyboardLayout> currentKeyboardLayout() const = 0;
    virtual QSharedPointer<const KeyboardLayout> currentASCIICapableKeyboardLayout() const = 0;
    virtual qint64 keyboardType() const = 0;
    virtual int addKeyboardLayoutObserver(const std::function<void()> &callback) = 0;
    virtual void removeKeyboardLayoutObserver(int token) = 0;

    // Screens (primary first) and displays.
    virtual QList<PlatformScreen> screens() const = 0;
    virtual PlatformScreen mainScreen() const = 0;
    virtual bool activeDisplayBounds(QList<QRectF> &bounds, int &error) const = 0;
    virtual int menuBarHeight() const = 0;
    // Whether the desktop shows the program's menu-bar (tray) icon: a tray
    // host on Linux.
    virtual bool systemTrayAvailable() const { return true; }
    // Whether the desktop has no Dock, so that the program's icon in its
    // panel is the tray icon.
    virtual bool trayIconIsPanelIcon() const { return false; }
    // The room kept along the top of one display (global coordinates), where
    // the system's panels may differ from display to display.
    virtual int menuBarHeightOfDisplay(const QRect &display) const
    {
        Q_UNUSED(display)
        return menuBarHeight();
    }

    // The program's own windows.
    virtual quint64 windowNumber(QWidget *widget) = 0;
    virtual NativeWindowState windowState(QWidget *widget) const = 0;
    virtual void setWindowState(QWidget *widget, const NativeWindowState &state) = 0;
    virtual bool windowSupportsPreventsActivation(QWidget *widget) const = 0;
    virtual bool windowSupportsAnimationBehavior(QWidget *widget) const = 0;
    virtual void orderWindowFront(QWidget *widget) = 0;
    virtual void addChildWindow(QWidget *parent, QWidget *child) = 0;
    virtual std::optional<PlatformScreen> screenOfWindow(QWidget *widget) const = 0;
    virtual QPixmap grabScreenBelowWindow(const QRectF &rect, QWidget *widget) = 0;
    // Whether the screen composes its windows, so that a translucent window
    // shows what lies below it; without that its clear parts are opaque.
    virtual bool windowsAreComposited() const { return true; }

    // Applications and bundles.
    virtual QList<RunningApplication> runningApplications() const = 0;
    virtual RunningApplication currentApplication() const = 0;
    virtual bool activateApplication(int pid, int options) = 0;
    virtual bool launchApplication(const QString &path) = 0;
    virtual void terminateApplication(int pid) = 0;
    virtual void forceTerminateApplication(int pid) = 0;
    virtual QString fullPathForApplication(const QString &name) const = 0;
    virtual QString absolutePathForAppBundleWithIdentifier(const QString &identifier) const = 0;
    virtual std::optional<BundleInfo> bundleAtPath(const QString &path) const = 0;
    // Where a bundle path is found on disk.
    virtual QString resolveBundlePath(const QString &path) const = 0;
    virtual int activationPolicy() const = 0;
    virtual void setActivationPolicy(int policy) = 0;
    virtual int menuBarOwningApplicationPid() const = 0;
    // Where the system's standard interface texts (role descriptions,
    // standard button labels) are translated: in the desktop's own
    // catalogues of AT-SPI, GTK and Qt (Linux), else in the system's
    // accessibility bundle.
    virtual bool standardTextsInDesktopCatalogues() const { return false; }
    virtual int addWorkspaceObserver(WorkspaceNotification kind,
                                     const std::function<void(const RunningApplication &)> &callback) = 0;
    virtual void removeWorkspaceObserver(int token) = 0;

    // Services of the system.
    virtual void beep() = 0;
    // `verdict` hears once whether the file opens and, when not, why: at
    // once, or later on the main thread.
    virtual void openFile(const QString &path, const OpeningVerdict &verdict) = 0;
    virtual int osMinorVersion() const = 0;
    virtual bool accessibilityTrusted() const = 0;
    virtual bool screenRecordingAllowed() const = 0;
    // The system-wide accessibility setting of systems before the per-process
    // permission.
    virtual bool accessibilityAPIEnabled() const { return accessibilityTrusted(); }
    // Asks the system to prompt for screen recording; the permission as now.
    virtual bool requestScreenRecordingAccess() { return screenRecordingAllowed(); }
    // As openFile, for an address.
    virtual void openURL(const QString &url, const OpeningVerdict &verdict)
    {
        Q_UNUSED(url)
        verdict(false, QString());
    }
    // Whether the system's colour panel is the one with the pencil picker
    // whose keys the program adjusts.
    virtual bool colorPanelHasPencilPicker() const { return true; }
    // Process id of the application that sent the reopen request being
    // handled now; 0 when none.
    virtual int currentReopenSenderPid() const = 0;
    virtual int addReopenObserver(const std::function<void()> &callback) = 0;
    virtual void removeReopenObserver(int token) = 0;

    // Accessibility. Retaining and releasing work on any thread; every other
    // call belongs to the main thread. Calls return an accessibility error
    // code. Element values inside a copied attribute value are retained.
    virtual PlatformElement *createApplicationElement(int pid) = 0;
    virtual PlatformElement *createSystemWideElement() = 0;
    virtual void retainElement(PlatformElement *element) = 0;
    virtual void releaseElement(PlatformElement *element) = 0;
    virtual bool elementsEqual(const PlatformElement *a, const PlatformElement *b) const = 0;
    // Equal elements have equal hashes.
    virtual uint elementHash(const PlatformElement *element) const = 0;
    virtual int elementPid(const PlatformElement *element, int &pid) const = 0;
    virtual int copyAttributeNames(const PlatformElement *element, QStringList &names) = 0;
    virtual int copyAttributeValue(const PlatformElement *element, const QString &attribute,
                                   QVariant &value) = 0;
    // Several attributes in one request; an attribute without value gives an
    // invalid variant in its place.
    virtual int copyMultipleAttributeValues(const PlatformElement *element, const QStringList &attributes,
                                            QList<QVariant> &values) = 0;
    virtual int attributeValueCount(const PlatformElement *element, const QString &attribute,
                                    int &count) = 0;
    virtual int setAttributeValue(PlatformElement *element, const QString &attribute,
                                  const QVariant &value) = 0;
    virtual int copyActionNames(const PlatformElement *element, QStringList &names) = 0;
    virtual int copyActionDescription(const PlatformElement *element, const QString &action,
                                      QString &description) = 0;
    virtual int performAction(PlatformElement *element, const QString &action) = 0;
    // Sends the action and returns at once; its answer may come later
    // (`performAction` waits for it).
    virtual std::shared_ptr<ElementActionReply> sendAction(PlatformElement *element, const QString &action)
    {
        return ElementActionReply::answered(performAction(element, action));
    }
    // Whether a modal window of the window's application blocks it: one
    // other than the window itself and the windows that belong to it.
    virtual bool windowIsBlockedByModalWindow(const PlatformElement *window)
    {
        Q_UNUSED(window)
        return false;
    }
    // What would take a click at the point on the element instead of it:
    // an open pop-up of its application (a menu, a popover) that holds the
    // pointer, the point outside every such pop-up, or another client that
    // holds the pointer.
    virtual ClickTaker clickTakerAt(const PlatformElement *element, const QPoint &point)
    {
        Q_UNUSED(element) Q_UNUSED(point)
        return ClickTaker::Nobody;
    }
    // How long requests to the element's application may take from now on
    // (seconds; 0 the system's own); applications that answer at once need
    // none.
    virtual int setMessagingTimeout(PlatformElement *element, double seconds)
    {
        Q_UNUSED(element) Q_UNUSED(seconds)
        return kAXErrorSuccess;
    }
    virtual int copyElementAtPosition(const PlatformElement *root, const QPointF &point,
                                      PlatformElement *&element) = 0;
    // The number of the window that the pointer at the point reaches, the
    // topmost there that takes it, for telling whether it is still the same
    // one; 0 where none does or it cannot be told.
    virtual quint64 windowNumberAtPoint(const QPoint &point)
    {
        for (const PlatformWindowInfo &window : windowList()) {
            if (window.frame.contains(point))
                return window.windowNumber;
        }
        return 0;
    }
    // The on-screen windows of every application, this one's included but
    // for those that the pointer passes through.
    virtual QList<PlatformWindowInfo> windowList() const = 0;
    // The children of `parent` that may have the role `role`, in child
    // order: every child of that role is among them. For backends whose
    // applications can filter their children in one request;
    // kAXErrorNotImplemented where they cannot.
    virtual int copyChildrenPossiblyWithRole(const PlatformElement *parent, const QString &role,
                                             PlatformElementRefList &children)
    {
        Q_UNUSED(parent) Q_UNUSED(role) Q_UNUSED(children)
        return kAXErrorNotImplemented;
    }
    // Calls `callback` on the main thread once the element is destroyed (its
    // window closed, its application gone); an accessibility error code,
    // with `token` set on success.
    virtual int addElementDestroyedObserver(PlatformElement *element, const std::function<void()> &callback,
                                            int &token)
    {
        Q_UNUSED(element) Q_UNUSED(callback) Q_UNUSED(token)
        return kAXErrorNotImplemented;
    }
    virtual void removeElementDestroyedObserver(int token) { Q_UNUSED(token) }
    // How many requests to other applications have gone unanswered so far
    // (an application too busy to answer in time, or paused as such).
    virtual quint64 unansweredAccessibilityRequests() const { return 0; }

    // The on-screen keyboards of a desktop that has keyboards of its own
    // (Linux): the one standing for the keyboard type (0 the system's, 1 a
    // separate program such as KeyUp, 2 the Accessibility Keyboard) is
    // toggled, and `done` is told once what failed (empty: nothing). False,
    // with `done` untold, when the backend has none.
    virtual bool toggleDesktopOnScreenKeyboard(int type, const std::function<void(const QString &failure)> &done)
    {
        Q_UNUSED(type) Q_UNUSED(done)
        return false;
    }
    // Whether the keyboard program that stands for KeyUp is there; nullopt
    // when the backend has none.
    virtual std::optional<bool> desktopKeyboardProgramInstalled() const { return std::nullopt; }
    // The name a user knows that keyboard program by; nullopt when the
    // backend has none.
    virtual std::optional<QString> desktopKeyboardProgramName() const { return std::nullopt; }
    // The name of the system's own screen keyboard, which the other two
    // keyboard types toggle there; nullopt when the backend has none.
    virtual std::optional<QString> desktopScreenKeyboardName() const { return std::nullopt; }
    // The name of an action kind where the desktop does something else than
    // its usual name says (a window maximised, a script file run by itself);
    // nullopt where the usual name stands.
    virtual std::optional<QString> desktopActionKindName(const QString &kind) const
    {
        Q_UNUSED(kind)
        return std::nullopt;
    }
    // What the editor's page of such an action says of its file: the path
    // field's tool tip, the file dialog's caption and filter, and
    // the usual texts stand; the undo texts of editing its path and its
    // wait check box.
    struct ActionFileTexts
    {
        QString toolTip;
        QString caption;
        QString filter;
        QString editUndoText;
        QString waitUndoText;
    };
    virtual std::optional<ActionFileTexts> desktopActionFileTexts(const QString &kind) const
    {
        Q_UNUSED(kind)
        return std::nullopt;
    }

    // On-screen keyboards. A text input source: nullopt when it is not
    // installed, else whether it is enabled; enabling one gives a status
    // (0 success).
    virtual std::optional<bool> inputSourceEnabled(const QString &identifier) const
    {
        Q_UNUSED(identifier)
        return std::nullopt;
    }
    virtual int enableInputSource(const QString &identifier)
    {
        Q_UNUSED(identifier)
        return -50;
    }
    // Values of the system's own preference domains.
    virtual QVariant systemPreference(const QString &domain, const QString &key) const
    {
        Q_UNUSED(domain) Q_UNUSED(key)
        return {};
    }
    virtual void setSystemPreference(const QString &domain, const QString &key, const QVariant &value)
    {
        Q_UNUSED(domain) Q_UNUSED(key) Q_UNUSED(value)
    }
    // The universal-access functions of the Accessibility Keyboard, which a
    // system may lack: whether the keyboard shows, showing or hiding it, and
    // starting or stopping its processes after a change (statuses, 0
    // success).
    enum AccessibilityKeyboardFunction {
        KeyboardIsEnabledFunction = 1,
        KeyboardSetEnabledFunction = 2,
        KeyboardStartStopFunction = 4,
    };
    virtual int accessibilityKeyboardFunctions() const { return 0; }
    virtual bool accessibilityKeyboardEnabled() const { return false; }
    virtual int setAccessibilityKeyboardEnabled(bool enabled)
    {
        Q_UNUSED(enabled)
        return -1;
    }
    virtual int startStopAccessibilityKeyboardProcesses() { return -1; }

    // System-wide hot keys, by Carbon key code and modifiers; 0 or an error
    // status. The handler gets the id of a pressed hot key on the main thread.
    virtual int registerHotKey(quint32 keyCode, quint32 modifiers, quint32 id)
    {
        Q_UNUSED(keyCode) Q_UNUSED(modifiers) Q_UNUSED(id) return -1;
    }
    virtual int unregisterHotKey(quint32 id) { Q_UNUSED(id) return -1; }
    virtual void setHotKeyHandler(const std::function<void(quint32 id)> &handler) { Q_UNUSED(handler) }
    // Whether this program can use the combination as a hot key now: its
    // own hot keys are; another program's are not. Nothing is kept and a
    // refusal is not logged.
    virtual bool hotKeyIsAvailable(quint32 keyCode, quint32 modifiers)
    {
        const quint32 probeId = 0xFFFFFFFFu;
        if (registerHotKey(keyCode, modifiers, probeId) != 0)
            return false;
        unregisterHotKey(probeId);
        return true;
    }

    // Keystroke interception by the window system itself: key presses and
    // releases of the listed combinations (macOS key code, Qt modifiers), or
    // of every key when the list is empty, go to `callback` (key code,
    // Quartz flags, pressed) on any thread and reach no application. An
    // empty list takes the keyboard for `window` (the receiver's window, or
    // null). False when the backend has no such grab or the system refused
    // it; then the event taps are the only way.
    using KeystrokeGrabCallback = std::function<void(int keyCode, quint64 flags, bool pressed)>;
    virtual bool grabKeystrokes(const QList<QPair<int, Qt::KeyboardModifiers>> &keystrokes, QWidget *window,
                                const KeystrokeGrabCallback &callback)
    {
        Q_UNUSED(keystrokes) Q_UNUSED(window) Q_UNUSED(callback) return false;
    }
    virtual void releaseKeystrokeGrab() {}
    // While the whole keyboard is taken (an empty list above), `handler` is
    // told on any thread of each press of a key that has no macOS key code
    // (Print, Pause, Scroll Lock...) by the key's name; null stops it.
    virtual void setUnrecordableKeyHandler(const std::function<void(const QString &keyName)> &handler)
    {
        Q_UNUSED(handler)
    }

    // Event taps on the system-wide input stream, for events whose type bit
    // is in `eventMask`. The handler runs on the thread that created the tap,
    // in that thread's event loop. A new tap is disabled; 0 when it cannot
    // be created.
    // Whether key event taps see the system's keys; false where the
    // backend takes keys through grabs of its own and its taps see none.
    virtual bool keyEventTapsAreSystemWide() const { return true; }
    virtual int createEventTap(quint64 eventMask, bool listenOnly, const EventTapCallback &callback)
    {
        Q_UNUSED(eventMask) Q_UNUSED(listenOnly) Q_UNUSED(callback) return 0;
    }
    virtual void setEventTapEnabled(int tap, bool enabled) { Q_UNUSED(tap) Q_UNUSED(enabled) }
    virtual bool eventTapEnabled(int tap) const { Q_UNUSED(tap) return false; }
    virtual void releaseEventTap(int tap) { Q_UNUSED(tap) }

    // Called, on any thread, once a change of the display layout has ended.
    virtual int addDisplayObserver(const std::function<void()> &callback) { Q_UNUSED(callback) return 0; }
    virtual void removeDisplayObserver(int token) { Q_UNUSED(token) }
};

Q_DECLARE_METATYPE(PlatformElementRef)
Q_DECLARE_METATYPE(PlatformElementRefList)

// The backend every platform operation uses. Created on first use (the
// simulated desktop) unless one was installed.
PlatformBackend *platformBackend();
// Installs a backend (not owned); null restores the default one.
void setPlatformBackend(PlatformBackend *backend);
