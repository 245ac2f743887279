#pragma once

#include "platformbackend.h"
#include "simulateddesktop.h"

#include <QHash>
#include <QMargins>
#include <QMap>
#include <QRect>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

union _XEvent;
class AtspiConnection;
struct AtspiReference;
struct AtspiAction;

// The backend of a real X11 display: synthesised input through XTest, held
// keys and modifiers from the server, keyboard layouts through
// xkbcommon-x11, hot keys and keyboard grabs, raw pointer events through
// XInput2, other applications and their windows through EWMH/ICCCM, and the
// elements inside those windows through AT-SPI where the application
// publishes them (a window's element is its X11 window; below it come the
// AT-SPI objects, their roles mapped to the platform's). A window's element
// lasts as long as the window: the server may give a new window the id of
// one destroyed, and that is a new element. The focused element and the
// observers of destroyed elements follow the server's and AT-SPI's events.
// What X11 has no counterpart for (bundles, permissions, the program's own
// window settings beyond workspaces, the macOS keyboards' input sources and
// preferences) the simulated desktop answers; each such delegation is
// logged once.
//
// Two connections: one for requests, usable from any thread under its own
// lock, and one whose events (hot keys, grabs, raw pointer events, layout
// and window-list changes) an event thread reads. Callbacks said to run on
// the main thread are queued there; none blocks the main thread beyond one
// round trip to the server.
class X11Desktop : public PlatformBackend
{
public:
    // Opens the display named by DISPLAY; check isValid().
    X11Desktop();
    ~X11Desktop() override;

    bool isValid() const;
    // The simulated desktop behind the delegated calls.
    SimulatedDesktop &simulated() { return m_simulated; }
    // How long an application that let an accessibility request time out
    // is not asked again, unless it answers meanwhile.
    void setUnresponsivePause(int ms);

    // The macOS virtual key code of an X key code and back; -1 or 0 when none.
    static int nativeKeyCodeForX11KeyCode(int x11KeyCode);
    static int x11KeyCodeForNativeKeyCode(int keyCode);

    // ---- hot keys, keyboard grabs and the pointer monitor ----

    // A system-wide hot key: a passive grab on the root window for the key
    // with exactly these modifiers (Caps Lock and Num Lock ignored). The
    // callback runs on the main thread once per press, when the key is let
    // go: the server gives the keyboard to the grab until then, so input
    // typed for the hot key would reach no window (the key's auto-repeats
    // go to the grab and fire nothing). Returns an id, or 0 when the server
    // refused a grab (another client holds the combination).
    int grabHotKey(int keyCode, Qt::KeyboardModifiers modifiers, const std::function<void()> &callback);
    bool ungrabHotKey(int id);

    // The same by Carbon key code and modifiers, with one handler told the
    // caller's id: 0, or the Carbon status of a refused (-9878) or unknown
    // (-9879) hot key.
    int registerHotKey(quint32 keyCode, quint32 modifiers, quint32 id) override;
    int unregisterHotKey(quint32 id) override;
    void setHotKeyHandler(const std::function<void(quint32 id)> &handler) override;
    // A probe grab, given back at once; the program's own hot keys are
    // available.
    bool hotKeyIsAvailable(quint32 keyCode, quint32 modifiers) override;

    // Keystroke interception: a passive grab on the root for each listed
    // combination, or the whole keyboard (grabKeyboard) for an empty list,
    // for the window when it is shown.
    bool grabKeystrokes(const QList<QPair<int, Qt::KeyboardModifiers>> &keystrokes, QWidget *window,
                        const KeystrokeGrabCallback &callback) override;
    void releaseKeystrokeGrab() override;
    void setUnrecordableKeyHandler(const std::function<void(const QString &keyName)> &handler) override;
    // The name a user knows a key by, from its X key symbol ("Print",
    // "ScrollLock"); empty for a key without one.
    static QString keyNameOfKeySym(unsigned long keySym);

    // Takes the whole keyboard: every key press and release goes to the
    // callback (macOS key code, Quartz flags, pressed), on the event thread,
    // and reaches no other client. The grab is made for `window` (0: the
    // root); one of this program's focused windows keeps its focus, where a
    // grab for the root would take it away. False when the server refused
    // the grab.
    using KeystrokeCallback = std::function<void(int keyCode, quint64 flags, bool pressed)>;
    bool grabKeyboard(const KeystrokeCallback &callback, unsigned long window = 0);
    void ungrabKeyboard();
    bool keyboardGrabbed() const;

    // A pinch of the XInput 2.4 gesture events (`event` an XIGesturePinchEvent
    // of type XI_GesturePinchBegin, Update or End) goes to the gesture taps
    // as a magnification: the step since the pinch's previous event. False
    // for other events, and where the headers had no gestures.
    bool takePinchGesture(int xiEventType, const void *event);

    // Raw pointer events of the whole desktop (XInput2), on the event thread:
    // moves with the new position, and button presses (1 left, 2 middle,
    // 3 right) with the position.
    struct PointerEvent
    {
        enum Kind { Moved, Pressed } kind = Moved;
        int button = 0;
        QPointF position;
    };
    int addPointerObserver(const std::function<void(const PointerEvent &)> &callback);
    void removePointerObserver(int token);

    // ---- PlatformBackend ----
    bool eventSourceAvailable() const override;
    void postEvent(const PostedEvent &event) override;
    std::optional<QPointF> pointerLocation() const override;
    int pressedMouseButtons() const override;
    bool keyIsDown(int keyCode) const override;
    quint64 modifierFlags() const override;
    double doubleClickInterval() const override;
    // On XWayland, synthesised input reaches the X11 windows alone: not the
    // Wayland windows beside them, which the X server cannot see. Keystrokes
    // never go into a box of this program, nor to no window while the one
    // that had the keyboard has gone and the window manager has not yet
    // given it to the next.
    QString keystrokeTargetUnreachable() const override;
    QString pointerTargetUnreachable(const QPoint &point) const override;

    QSharedPointer<const KeyboardLayout> currentKeyboardLayout() const override;
    QSharedPointer<const KeyboardLayout> currentASCIICapableKeyboardLayout() const override;
    qint64 keyboardType() const override;
    int addKeyboardLayoutObserver(const std::function<void()> &callback) override;
    void removeKeyboardLayoutObserver(int token) override;

    QList<PlatformScreen> screens() const override;
    PlatformScreen mainScreen() const override;
    bool activeDisplayBounds(QList<QRectF> &bounds, int &error) const override;
    // The room that panels keep along the top (their struts; the work area
    // where no panel says), read again once they or the work area change.
    int menuBarHeight() const override;
    bool systemTrayAvailable() const override;
    bool trayIconIsPanelIcon() const override { return true; }
    int menuBarHeightOfDisplay(const QRect &display) const override;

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
    bool standardTextsInDesktopCatalogues() const override;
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
    bool colorPanelHasPencilPicker() const override { return false; }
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
    std::shared_ptr<ElementActionReply> sendAction(PlatformElement *element, const QString &action) override;
    bool windowIsBlockedByModalWindow(const PlatformElement *window) override;
    ClickTaker clickTakerAt(const PlatformElement *element, const QPoint &point) override;
    int setMessagingTimeout(PlatformElement *element, double seconds) override;
    int copyElementAtPosition(const PlatformElement *root, const QPointF &point,
                              PlatformElement *&element) override;
    QList<PlatformWindowInfo> windowList() const override;
    quint64 windowNumberAtPoint(const QPoint &point) override;
    // One request where the application offers AT-SPI's Collection.
    int copyChildrenPossiblyWithRole(const PlatformElement *parent, const QString &role,
                                     PlatformElementRefList &children) override;
    // Whether a compositing manager owns the screen's _NET_WM_CM_S<n>.
    bool windowsAreComposited() const override;

    // Event taps are kept by the simulated desktop; the server's raw pointer
    // moves and presses, and its pinches, go through them. Keys never reach
    // a tap.
    bool keyEventTapsAreSystemWide() const override { return false; }
    int createEventTap(quint64 eventMask, bool listenOnly, const EventTapCallback &callback) override;
    void setEventTapEnabled(int tap, bool enabled) override;
    bool eventTapEnabled(int tap) const override;
    void releaseEventTap(int tap) override;
    int addDisplayObserver(const std::function<void()> &callback) override;
    void removeDisplayObserver(int token) override;

    // The keyboard program for KeyUp; the desktop's screen keyboard, where
    // it has one, else the program, for the system's keyboards
    // (x11screenkeyboards.cpp).
    bool toggleDesktopOnScreenKeyboard(int type, const std::function<void(const QString &)> &done) override;
    std::optional<bool> desktopKeyboardProgramInstalled() const override;
    std::optional<QString> desktopKeyboardProgramName() const override;
    std::optional<QString> desktopScreenKeyboardName() const override;
    std::optional<QString> desktopActionKindName(const QString &kind) const override;
    std::optional<ActionFileTexts> desktopActionFileTexts(const QString &kind) const override;
    std::optional<bool> inputSourceEnabled(const QString &identifier) const override;
    int enableInputSource(const QString &identifier) override;
    QVariant systemPreference(const QString &domain, const QString &key) const override;
    void setSystemPreference(const QString &domain, const QString &key, const QVariant &value) override;
    int accessibilityKeyboardFunctions() const override;
    bool accessibilityKeyboardEnabled() const override;
    int setAccessibilityKeyboardEnabled(bool enabled) override;
    int startStopAccessibilityKeyboardProcesses() override;
    int addElementDestroyedObserver(PlatformElement *element, const std::function<void()> &callback,
                                    int &token) override;
    void removeElementDestroyedObserver(int token) override;
    quint64 unansweredAccessibilityRequests() const override;

    // Connects to the AT-SPI bus once the main thread's event loop runs
    // (and the program's log takes the news), rather than on first use, so
    // that the applications publish their trees in time.
    void connectAccessibilitySoon();
    // Requests sent to other applications over AT-SPI so far.
    int accessibilityRequests() const;

    // A client window of another application, as the server has it.
    struct ClientWindow
    {
        unsigned long window = 0;
        int pid = 0;
        QRect client;   // without the window manager's frame
        QString title;
        QMargins shadow;   // drawn by the window itself, inside the client area
    };

    // The posted-event log: the most recent events only.
    QList<PostedEvent> postedEvents() const;
    static constexpr int postedEventLimit = 256;

    struct Private;
    struct Windows;
    struct KeyboardHolder;

private:
    // The reason without the look at the windows of this program's own;
    // `holder` is set to where the keyboard is.
    QString keystrokeTargetUnreachable(KeyboardHolder &holder) const;
    std::unique_ptr<Private> d;
    SimulatedDesktop m_simulated;
    std::once_flag m_tapFeed;

    // The Composite extension, with the top-level windows' contents kept
    // by the server from the first use on.
    bool compositeUsable();
    // A window of this program on screen, where the server has it; nullopt
    // while it is not shown.
    std::optional<QRect> viewableFrame(QWidget *widget) const;
    // Raw pointer moves and presses and raw key releases on the root, the
    // keyboards that come and go, and pinches where the server speaks
    // XInput 2.4 (`version` 204) and lets this client have them
    // (x11gestures.cpp).
    void selectRawEvents(int version);
    // Raw key presses on the root as well, while keystrokes are intercepted.
    void selectRawKeyPresses(bool select);
    // Selects the root's XInput events; false when the server refused them.
    bool selectRootInputEvents();
    // Raw key presses (event thread, under the event lock): intercepted
    // keystrokes that another client's keyboard grab kept from the passive
    // grabs reach the interception all the same (x11grabs.cpp).
    void takeRawKeyPress(int x11KeyCode, unsigned long time);
    void takeUnmatchedRawKeyPresses(std::vector<std::function<void()>> &work);
    // The work that an XInput event of a pinch asks for; empty for others.
    std::function<void()> pinchGestureWork(int xiEventType, const void *data);
    // Starts the application of a .desktop file, or an executable, on its
    // own; its process id in `pid` (x11applications.cpp).
    bool startApplication(const QString &path, qint64 *pid);
    // The on-screen keyboard program (x11screenkeyboards.cpp).
    struct KeyboardProgram;
    KeyboardProgram keyboardProgram() const;
    QList<unsigned long> keyboardWindows(const KeyboardProgram &program, bool &visible) const;
    void toggleKeyboardProgram(const std::function<void(const QString &)> &done);
    // Workspaces and panels (x11workspaces.cpp): the atoms whose change
    // makes the panels be read again, and puts one of this program's windows
    // on every workspace or back on the current one.
    void watchPanels();
    bool isPanelProperty(unsigned long atom) const;
    void placeOnAllWorkspaces(QWidget *widget, bool all);
    // Logs once per subject that the simulated desktop answers it.
    void delegated(const char *subject) const;
    void runEventThread();
    void takeEvent(_XEvent &event, std::vector<std::function<void()>> &work);
    void keyboardLayoutChanged();
    // The windows seen destroyed become work for after the event lock.
    void tellDestroyedWindows(std::vector<std::function<void()>> &work);
    // Display observers hear Qt's screens come, go and change geometry.
    void followScreens();
    QSharedPointer<KeyboardLayout> readKeyboardLayout() const;
    // Windows and applications (x11windows.cpp).
    // A property changed on the root or on a client window: true when the
    // applications or the front one may have changed.
    bool windowPropertyChanged(unsigned long window, unsigned long atom);
    void releaseWindowElements();
    // Reads the applications and the front one from the server and queues
    // what changed since last read for the workspace observers, in order.
    void refreshWorkspace();
    // The named applications and the front one's pid (0 when none is).
    QHash<int, RunningApplication> namedApplications(const RunningApplication &own, int &activePid) const;
    bool ownsElement(const PlatformElement *element) const;
    // The element of a window, title-bar button, application or the
    // system-wide element, by id (x11windows.cpp).
    PlatformElement *x11Element(const QString &id, int pid, quint64 window);
    // Makes the elements that `gone` picks invalid, and tells their
    // observers on the main thread.
    void forgetElements(const std::function<bool(const PlatformElement *)> &gone);
    // A client window was destroyed (event thread): its elements go, unless
    // the same process already has a window of that id again.
    void windowDestroyed(unsigned long window);
    // Lets go of one reference to an element of this backend.
    void dropReference(PlatformElement *element);
    // The process of the active window; 0 when none is active.
    int activePid();
    PlatformElement *retainedSystemWideElement();
    int copySystemWideAttribute(const QString &attribute, QVariant &value);

    // ---- AT-SPI (x11accessibility.cpp) ----
    // The client windows of a process, top first (x11windows.cpp).
    QList<ClientWindow> clientWindowsOf(int pid) const;
    // The windows of a process that bypass the window manager and show (its
    // pop-up menus, popovers, tool tips), top first.
    QList<ClientWindow> popupWindowsOf(int pid) const;
    // The topmost window at a point that takes the pointer there (of one
    // process, or of any for pid 0, also one whose program cannot be told:
    // its pid is then 0), passing over this program's windows that let
    // input through; `own` when one of this program's other windows is
    // there (x11windowelements.cpp). `numberOnly` leaves out all but the
    // window and its owner.
    std::optional<ClientWindow> clientWindowAt(const QPointF &point, int pid, bool &own,
                                               bool numberOnly = false) const;
    PlatformElement *retainedWindowElement(unsigned long window, int pid);
    PlatformElement *retainedApplicationElement(int pid);

    AtspiConnection &atspi() const;
    // Releases the elements held in an attribute value.
    void releaseElementsIn(const QVariant &value);
    static bool isAtspiElement(const PlatformElement *element);
    // `window`: the X11 window the object was found in, when known.
    PlatformElement *retainedAtspiElement(const AtspiReference &reference, int pid, unsigned long window = 0);
    // An AT-SPI event: focus, an object or application gone.
    void atspiObjectGone(const AtspiReference &object);
    void atspiServiceGone(const QString &service);
    // Whether the application answers positions relative to its window
    // (GTK 4), which is found once for each of its connections.
    bool positionsAreWindowRelative(const AtspiReference &reference, int pid);
    // Where the element's window lies on screen, for window-relative
    // positions; (0, 0) when unknown.
    QPoint windowOriginOf(const PlatformElement *element);
    // Where the window's own coordinates begin on screen: past the shadow
    // that a window drawing its own decorations keeps around them, which
    // the window tells where the window manager asks for it and which is
    // otherwise what its client area has beyond the size of its top-level
    // object (`topLevel`, asked only when needed), as wide on each side.
    QPoint windowContentOrigin(const ClientWindow &window, const std::function<AtspiReference()> &topLevel);
    // The same for a pop-up window whose object has the frame given, in the
    // application's coordinates, wherever these begin.
    QPoint popupContentOrigin(const ClientWindow &popup, const QRect &objectFrame);
    // The object's frame on screen; none when it does not show (its states,
    // which lack "showing", are `states`).
    int atspiExtents(const PlatformElement *element, quint64 states, QRect &frame);
    // Whether an object without the state "showing" does not show.
    bool atspiHidden(const AtspiReference &object);
    // The focused object of the active application, as AT-SPI told it.
    int atspiFocusedElement(PlatformElement *&element);
    // An object's element: the application's, a window's when it is one of
    // the application's windows (only looked for when `mayBeTopLevel`), else
    // its own.
    PlatformElement *retainedElementFor(const AtspiReference &reference, int pid, bool mayBeTopLevel,
                                        unsigned long window = 0);
    // The AT-SPI object of a window of a process; null when there is none.
    AtspiReference atspiObjectOfWindow(unsigned long window, int pid);
    // The object that a pop-up window of a process shows, a menu or a
    // popover: the toolkit publishes it below the widget that opened it,
    // not as a window (x11popupmenus.cpp). Null when nothing open of the
    // process lies in the window.
    AtspiReference atspiObjectOfPopup(const ClientWindow &window);
    // Which of the pop-up windows an object shows in and fills, for an
    // application that places its objects relative to their window; -1 for
    // none. Its frame, in the application's coordinates, in `frame`.
    int atspiPopupFilledBy(const AtspiReference &object, const QList<ClientWindow> &popups, QRect &frame);
    bool bypassesWindowManager(unsigned long window) const;
    // Whether a window tells that it is a tool tip (or a notification),
    // which shows a text and takes no input of the pointer away.
    bool isTooltipWindow(unsigned long window) const;
    // Whether the pointer is held by another client's active grab: a grab
    // of this connection's own, tried and given back at once, is refused.
    bool pointerIsGrabbedElsewhere();
    // The program whose pop-up holds the pointer while it shows, as told by
    // the pop-ups on screen: that of the topmost menu, combo box list or
    // drag icon (which toolkits show while they hold it), else that of the
    // topmost pop-up but a tool tip. 0 when none shows or its program cannot
    // be told.
    int ownerOfPopupHoldingPointer() const;
    // Where a modal object of a process shows inside one of its windows (a
    // GTK 3 popover, which takes the window's input within the toolkit,
    // without holding the pointer): whether one shows, and whether the
    // point lies inside one.
    bool modalObjectShows(int pid, const QPoint &point, bool &pointInside);
    // Whether a modal dialog of a process, transient for another of its
    // windows than `other`, takes the input of `other` as well: found once
    // for each dialog (x11modaldialogs.cpp).
    bool dialogBlocksEveryWindow(unsigned long dialog, unsigned long other, int pid);
    // Notes what the server has sent about windows being shown and the
    // event thread has not read yet (it does not note it again). With
    // eventMutex held.
    void noteEventsAhead();
    // Activates `other` and tells whether the activation comes back to the
    // dialog, then activates again what was active; nullopt where neither
    // showed in time.
    std::optional<bool> activationComesBackToDialog(unsigned long dialog, unsigned long other, int pid);
    // The application's windows and other top-level objects; an error when
    // it publishes no tree.
    int atspiTopLevelElements(int pid, PlatformElementRefList &elements);
    int atspiWindowChildren(unsigned long window, int pid, PlatformElementRefList &children);
    int elementAtScreenPoint(const QPointF &point, int pid, PlatformElement *&element);
    int atspiCopyAttributeNames(const PlatformElement *element, QStringList &names);
    int atspiCopyAttributeValues(const PlatformElement *element, const QStringList &attributes,
                                 QList<QVariant> &values);
    int atspiAttributeValueCount(const PlatformElement *element, const QString &attribute, int &count);
    int atspiSetAttributeValue(const PlatformElement *element, const QString &attribute, const QVariant &value);
    // The actions of an object under their unlocalised names.
    int atspiActions(const AtspiReference &reference, QList<AtspiAction> &actions);
    int atspiCopyActionNames(const PlatformElement *element, QStringList &names);
    int atspiCopyActionDescription(const PlatformElement *element, const QString &action, QString &description);
    int atspiPerformAction(const PlatformElement *element, const QString &action);
    std::shared_ptr<ElementActionReply> atspiSendAction(const PlatformElement *element, const QString &action);
    friend struct Windows;
};
