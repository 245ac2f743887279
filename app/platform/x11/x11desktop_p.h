#pragma once

#include "x11desktop.h"

#include "atspiconnection.h"
#include "keyboardlayout.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class QWidget;
struct xkb_context;
struct PlatformElement;

// The 32-bit values of a window's property of that type (at most `limit`),
// as Xlib hands them over; none when it has no such property.
std::vector<unsigned long> x11PropertyValues(Display *display, unsigned long window, unsigned long property,
                                             unsigned long type, long limit = 1024);

// Whether the XInput headers had the 2.4 gesture events.
bool x11PinchGesturesCompiled();

// Whether the server is XWayland.
bool x11ServerIsXWayland(Display *display);

// Whether a window shows on screen: viewable, and no InputOnly window; its
// attributes in `attributes`.
bool x11ShowsOnScreen(Display *display, unsigned long window, XWindowAttributes &attributes);

// The top-level window (a child of the root: the window manager's frame, or
// the window itself) that holds a window; 0 when there is none.
unsigned long x11TopLevelOf(Display *display, unsigned long window);

// Where the last check for a keystroke found the keyboard.
struct X11Desktop::KeyboardHolder
{
    unsigned long focus = 0;       // the window that the server gives it
    unsigned long client = 0;      // the client window that holds that one
    unsigned long ownDialog = 0;   // that client, where it is a dialog of this program
};

// Notes on the main thread when a window of this program that has the
// keyboard closes (from the next turn of the main loop).
void x11WatchKeyboardWindowCloses(X11Desktop::Private &d);

// Runs `function` on the main thread, later, unless `context` is gone.
void x11RunOnMainThread(QObject *context, std::function<void()> function);

// Collects the X errors raised on this thread between its construction and
// sync(); X reports them asynchronously.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display *display);
    ~X11ErrorTrap();
    // Waits for the server to process what was sent; the first error code.
    int sync();

private:
    Display *m_display;
    int m_previous;
};

struct X11Desktop::Private
{
    Display *requests = nullptr;     // guarded by requestMutex
    mutable std::mutex requestMutex;
    Display *events = nullptr;       // guarded by eventMutex
    mutable std::mutex eventMutex;
    std::thread eventThread;
    std::atomic<bool> stopping{false};
    int wakeFd = -1;
    int xiOpcode = -1;
    int xkbEventType = -1;
    // The server is XWayland, the X server of a Wayland session.
    bool xwayland = false;

    // Modifier masks of the Alt and Super keys, Num Lock and the level-three
    // key (AltGr; 0 when the layout has none), and the X key codes of the
    // level-three keys (0 for none), the one pressed to type first. Written
    // under requestMutex on the event thread (or before it starts).
    unsigned altMask = Mod1Mask;
    unsigned superMask = Mod4Mask;
    unsigned numLockMask = Mod2Mask;
    unsigned levelThreeMask = 0;
    std::array<int, 2> levelThreeKeys{};
    void readModifierMapping();

    xkb_context *xkb = nullptr;
    mutable std::mutex layoutMutex;
    mutable QSharedPointer<KeyboardLayout> layout;   // null when it must be read again
    std::atomic<bool> layoutNotificationPending{false};
    std::mutex observerMutex;
    QMap<int, std::function<void()>> layoutObservers;
    QMap<int, std::function<void(const PointerEvent &)>> pointerObservers;
    std::atomic<int> nextToken{1};

    struct HotKey
    {
        int x11KeyCode = 0;
        unsigned modifiers = 0;
        std::function<void()> callback;
    };
    QMap<int, HotKey> hotKeys;         // guarded by eventMutex
    // Hot keys pressed and not let go yet: X key code -> hot key id
    // (guarded by eventMutex).
    QHash<int, int> pressedHotKeys;
    // Carbon-style registrations: caller's id -> grab id, and their handler
    // (main thread).
    QHash<quint32, int> carbonHotKeys;
    std::function<void(quint32)> hotKeyHandler;
    KeystrokeCallback grabCallback;    // guarded by eventMutex
    bool grabbed = false;
    // Combinations taken by keystroke interception, and where their presses
    // and releases go; guarded by eventMutex.
    struct InterceptedKey
    {
        int x11KeyCode = 0;
        unsigned modifiers = 0;
        bool grabbed = false;   // false: a hot key of ours holds it already
    };
    QList<InterceptedKey> interceptedKeys;
    KeystrokeCallback interceptionCallback;
    // Raw presses of intercepted keys not yet matched by a press through
    // the grabs (x11grabs.cpp); guarded by eventMutex.
    struct RawPress
    {
        int x11KeyCode = 0;
        unsigned long time = 0;
    };
    std::vector<RawPress> rawPresses;
    // A press through the grabs: its raw event needs nothing more.
    void matchRawKeyPress(int x11KeyCode, unsigned long time);
    // Told the names of keys without a macOS key code pressed while the
    // keyboard is grabbed; guarded by eventMutex.
    std::function<void(const QString &)> unrecordableKeyHandler;

    // Queued calls into the main thread die with it.
    std::unique_ptr<QObject> context;

    // When a window of this program that had the keyboard last closed
    // (milliseconds(); below 0 for never), and what notes it on the main
    // thread.
    std::atomic<double> keyboardWindowClosedAt{-1};
    std::unique_ptr<QObject> keyboardWindowWatch;

    // Workspace changes: the client list and the active window on the root,
    // and the class and pid of each client window (event thread).
    unsigned long activeWindowAtom = 0;
    unsigned long clientListAtom = 0;
    unsigned long wmClassAtom = 0;
    unsigned long wmPidAtom = 0;
    std::set<unsigned long> watchedClients;
    std::vector<unsigned long> destroyedWindows;   // seen gone, not told yet
    bool workspaceChanged = false;   // in the events read last
    QMap<int, QPair<WorkspaceNotification, std::function<void(const RunningApplication &)>>>
        workspaceObservers;   // guarded by observerMutex
    // The named applications and the front one as the observers were last
    // told, read when the server says they changed; guarded by
    // workspaceMutex.
    std::mutex workspaceMutex;
    QHash<int, RunningApplication> workspaceApplications;
    int workspaceActivePid = 0;
    bool workspaceKnown = false;
    // This program as an application; guarded by workspaceMutex.
    RunningApplication ownApplication;
    // Each process's name once a window of it had a class: a window still
    // being set up, or one going, cannot be read. Guarded by requestMutex.
    QHash<int, RunningApplication> identities;
    // Modal dialogs found to take the input of every window of their
    // program, or of their own window's alone, while they show (shown
    // again, one may have another modality).
    std::mutex modalDialogMutex;
    QHash<unsigned long, bool> applicationModalDialogs;   // guarded by modalDialogMutex
    void forgetModalDialog(unsigned long window)
    {
        std::lock_guard<std::mutex> lock(modalDialogMutex);
        applicationModalDialogs.remove(window);
    }
    // What a client window's states (_NET_WM_STATE) tell of its modality
    // over its showings. A window manager deletes the states of a window
    // that is withdrawn; one that comes to the withdrawal only after the
    // program gave the window its states for the next showing (a dialog
    // shown again at once while the window manager is late) deletes those,
    // and the window shows without them. Only a modal mark among them tells
    // something: window managers write states of their own into a dialog's
    // (focused, kept off the task bar), also after its withdrawal, and the
    // program keeps what it finds there. Whether the states held the mark
    // is read as they are given; where they changed again before the read
    // could tell, they are taken to hold it as the window's last showing
    // did (a window manager's own states, and a program's that merges its
    // own into them, keep it). Guarded by eventMutex; each event is noted
    // once, in the order the server sent it.
    struct Showing
    {
        bool withdrawn = false;
        bool statesGiven = false;   // since the withdrawal, and not deleted
        bool modalMarked = false;   // the states, as last known
        bool modalLost = false;     // given since the withdrawal with the mark, then deleted
        bool modalBefore = false;   // in the last showing: marked, or its mark lost
    };
    QHash<unsigned long, Showing> showings;
    unsigned long wmStateAtom = 0;
    unsigned long modalStateAtom = 0;
    // Events at the head of the queue that were noted ahead of the event
    // thread (X11Desktop::noteEventsAhead), which does not note them again.
    int eventsNotedAhead = 0;
    // Notes an event of a window being withdrawn, shown, given states or
    // destroyed; `queuedBefore` events of the queue are the event and those
    // before it (x11modaldialogs.cpp).
    void noteShowing(const XEvent &event, int queuedBefore);
    // Reads whether the window's states hold the modal mark; none where a
    // later change of them (after the first `queuedBefore` queued events)
    // makes the answer one of another moment (-1: none is later).
    std::optional<bool> readModalMark(unsigned long window, int queuedBefore);

    // Panels: the top struts (height from the root's top, x range) and the
    // work area, read on demand while stale (x11workspaces.cpp).
    struct TopStrut
    {
        int height = 0;
        int startX = 0;
        int endX = 0;   // inclusive
    };
    std::set<unsigned long> panelAtoms;
    std::atomic<bool> panelsStale{true};
    mutable std::mutex panelMutex;
    QList<TopStrut> topStruts;   // guarded by panelMutex
    QRect workArea;              // guarded by panelMutex

    // The scale of the pinch under way (event thread).
    double pinchScale = 1.0;
    // What the root's XInput mask holds besides the raw pointer events;
    // guarded by eventMutex.
    bool rootPinches = false;
    bool rawKeyPresses = false;

    // A keyboard program started and not yet shown (main thread).
    bool keyboardProgramStarting = false;

    mutable std::mutex logMutex;
    QList<PostedEvent> log;

    // Modifier keys of synthesised input (x11input.cpp), guarded by
    // requestMutex: those pressed for a keystroke; the user's, let go for
    // one; and the user's pressed again after it through XTest, because
    // their keyboard still holds them, until it lets them go. X key codes.
    QSet<int> ownModifierKeys;
    QSet<int> liftedUserKeys;
    QSet<int> restoredUserKeys;
    std::atomic<bool> userKeysRestored{false};
    // The keyboards that people type on, opened; found again once the
    // server's devices change (guarded by requestMutex).
    std::vector<XDevice *> handKeyboards;
    std::atomic<bool> handKeyboardsStale{true};

    // Windows and applications (x11windows.cpp), guarded by elementMutex.
    // Elements of windows and applications stay while their window or
    // process does; those of AT-SPI objects go with their last reference.
    // An element whose object has gone is invalid and leaves the id table,
    // so that a window id or pid taken again makes a new element; it is
    // deleted with its last reference.
    mutable std::recursive_mutex elementMutex;
    std::set<PlatformElement *> elements;          // every element this backend made
    QHash<QString, PlatformElement *> elementsById;
    // Observers of destroyed elements, each told once (the element retained
    // while observed).
    struct DestroyedObserver
    {
        PlatformElement *element = nullptr;
        std::function<void()> callback;
    };
    QMap<int, DestroyedObserver> destroyedObservers;
    // Per AT-SPI connection (unique bus name): whether the application
    // answers positions relative to its window only (main thread).
    QHash<QString, bool> windowRelativeServices;
    QHash<QString, QElapsedTimer> windowRelativeUndecided;   // since last looked at
    // Where a window's own coordinates begin within its client area, as
    // found from its top-level object for the process and client size
    // (main thread).
    struct ContentOffset
    {
        int pid = 0;
        QSize client;
        QPoint offset;
    };
    QHash<unsigned long, ContentOffset> contentOffsets;
    // The object that each pop-up window showed last, null when it showed
    // none (x11popupmenus.cpp; main thread).
    struct PopupObject
    {
        AtspiReference object;
        QElapsedTimer since;
    };
    QHash<unsigned long, PopupObject> popupObjects;

    // Whether the Composite extension is there and the server was asked to
    // keep the windows' contents (the magnifier's grabs; main thread).
    int compositeChecked = 0;   // 0 unknown, 1 usable, -1 not

    // The AT-SPI client, made on first use (main thread).
    mutable std::unique_ptr<AtspiConnection> atspi;

    // The X modifier mask of Qt modifiers and back.
    unsigned x11Modifiers(Qt::KeyboardModifiers modifiers) const;
    // A passive grab of the key with the modifiers, whatever the lock keys;
    // the first X error, with every variant given back after one. Under
    // eventMutex.
    int grabKey(int x11KeyCode, unsigned mask);
    void ungrabKey(int x11KeyCode, unsigned mask);
    bool holdsHotKey(int x11KeyCode, unsigned mask) const;
    quint64 quartzFlags(unsigned state) const;
    void wake() const;

    // Synthesised modifiers, under requestMutex (x11input.cpp). A keystroke
    // first has exactly the modifiers it wants, the user's held ones let go
    // for it; afterwards the user gets back those their keyboard still holds
    // and nothing else, so that a modifier let go meanwhile stays up.
    void applyModifiers(quint64 flags);
    // The X key codes of a modifier flag's keys, left and right (0 for
    // none), and whether a key code is one of them.
    std::array<int, 2> modifierKeyCodes(quint64 flag) const;
    bool isModifierKey(int x11KeyCode) const;
    void giveBackUserModifiers();
    // Lets go of what was given back once the user's keyboard has.
    void releaseLetGoUserKeys();
    void fakeKey(int x11KeyCode, bool down);
    // The keys held on the keyboards that people type on: every keyboard of
    // the core keyboard but the XTest ones, through which input is
    // synthesised.
    void readHandsKeymap(char keys[32]);
    void findHandKeyboards();
};
