// The X11 backend: its connections and event thread, the screens and own
// windows that Qt knows, and the desktop's services; input, grabs, other
// applications' windows and their accessibility live in the x11*.cpp beside it.

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include "displayloss.h"
#include "macrotimings.h"
#include "platform.h"
#include "startenvironment.h"
#include "threadhandoff.h"
#include "x11desktop_p.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

namespace {

// The state of the error traps is kept for each thread: Xlib calls the error handler in the thread
// that reads the error, so a trap catches what its own thread meets and leaves the others' errors
// alone. The depth counts nested traps; the error is that of the innermost one, with 0 for none.
thread_local int t_trapDepth = 0;
thread_local int t_trappedError = 0;
XErrorHandler previousErrorHandler = nullptr;
std::once_flag errorHandlerOnce;

int trapErrors(Display *display, XErrorEvent *error)
{
    if (t_trapDepth > 0) {
        // Only the first error is kept, since later ones often just follow from it.
        if (!t_trappedError)
            t_trappedError = error->error_code;
        return 0;
    }
    // Outside a trap the error goes to the handler that was installed before this one, so errors
    // that nobody here expects are treated as they were.
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

// Xlib's own handler of a lost connection prints its lines and ends the
// process from whichever thread met it, while the others run on: the loss is
// told to the main thread, which ends the process in order, and the calls
// of every thread return meanwhile.
int quietIOError(Display *)
{
    // Returning does not carry on as usual: Xlib goes on to the exit handler of the display
    // concerned, which would end the process by default. The constructor sets displayGone in its
    // place for both connections.
    return 0;
}

void displayGone(Display *display, void *)
{
    // Xlib keeps the display locked for the thread that met the loss; the
    // others' calls must return as well.
    XUnlockDisplay(display);
    // The display's name comes from Xlib's own structure and needs no answer from the server, so
    // it can still be read after the loss.
    reportDisplayLost(DisplayString(display));
}

// Where something ends the process with exit() (Qt's X11 connection, when
// the server has gone and nothing said so first), the loss is found and the
// process ended in order before exit() destroys what the other threads use.
std::atomic<Display *> theProbedDisplay{nullptr};
// Points to the mutex of the connection in theProbedDisplay. The constructor sets it before the
// display, so whoever finds a display there finds the mutex too.
std::mutex *theProbeMutex = nullptr;

// Runs from exit(), registered by the constructor. It acts only in the application's own thread
// and while the application object exists; in other cases exit() goes on undisturbed.
void endAtExitIfDisplayLost()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return;
    if (Display *display = theProbedDisplay.load()) {
        std::lock_guard<std::mutex> lock(*theProbeMutex);
        // A round trip to the server: if the connection is gone, Xlib notices it here and
        // displayGone reports it, which the call below then acts on. The events already queued are
        // kept.
        XSync(display, False);
    }
    endIfDisplayLost();
}

} // namespace

void x11RunOnMainThread(QObject *context, std::function<void()> function)
{
    // A handed-off call, whose order ThreadSanitizer is told; nothing runs
    // once the context has gone.
    QPointer<QObject> guard(context);
    executeInMainThreadLater([guard, function = std::move(function)] {
        if (guard)
            function();
    });
}

// Opens a trap for the calling thread. The error of an enclosing trap is put aside in m_previous
// before it is set to 0, so traps can be nested: the inner one starts without an error, and the
// outer one gets its own back in the destructor.
X11ErrorTrap::X11ErrorTrap(Display *display) : m_display(display), m_previous(t_trappedError)
{
    // The handler belongs to the whole process, so it is installed once. A second installation
    // would store trapErrors as its own predecessor, and an error outside a trap would then call
    // it without end.
    std::call_once(errorHandlerOnce, [] { previousErrorHandler = XSetErrorHandler(trapErrors); });
    ++t_trapDepth;
    t_trappedError = 0;
}

// Does not wait for the server. Errors of requests that are still under way arrive after the trap
// has closed and go to the previous handler, so sync() must be called first where the last
// requests may fail. The trap must end in the thread that opened it.
X11ErrorTrap::~X11ErrorTrap()
{
    --t_trapDepth;
    t_trappedError = m_previous;
}

// X requests are answered late, and an error shows only when the server has handled them all.
// Returns the first error code since the trap was opened, or 0; it is not cleared, so a second
// call returns the same one.
int X11ErrorTrap::sync()
{
    XSync(m_display, False);
    return t_trappedError;
}

// The places of Alt, Super and the level-three key are not fixed in X11 but read from the server
// by readModifierMapping. A modifier that no key has there has a mask of 0 and adds nothing.
unsigned X11Desktop::Private::x11Modifiers(Qt::KeyboardModifiers modifiers) const
{
    unsigned mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= ControlMask;
    if (modifiers & Qt::AltModifier)
        mask |= altMask;
    if (modifiers & Qt::MetaModifier)
        mask |= superMask;
    if (modifiers & Qt::GroupSwitchModifier)
        mask |= levelThreeMask;
    return mask;
}

// The platform's flags for an X11 state, with two roles exchanged: Control becomes Command and
// Super becomes Control. A state of ShiftMask and ControlMask thus gives Shift and Command. Caps
// Lock is passed on; Num Lock has no flag and is dropped.
quint64 X11Desktop::Private::quartzFlags(unsigned state) const
{
    quint64 flags = 0;
    if (state & LockMask)
        flags |= kCGEventFlagMaskAlphaShift;
    if (state & ShiftMask)
        flags |= kCGEventFlagMaskShift;
    if (state & ControlMask)
        flags |= kCGEventFlagMaskCommand;
    if (state & altMask)
        flags |= kCGEventFlagMaskAlternate;
    if (state & superMask)
        flags |= kCGEventFlagMaskControl;
    if (state & levelThreeMask)
        flags |= kEventFlagMaskLevelThree;
    return flags;
}

// Adds one to the event descriptor's counter, which ends the poll in runEventThread. The result of
// the write can be left aside: it fails for a full counter, and then the descriptor is readable
// already.
void X11Desktop::Private::wake() const
{
    if (wakeFd >= 0) {
        const quint64 one = 1;
        ssize_t written = ::write(wakeFd, &one, sizeof one);
        Q_UNUSED(written)
    }
}

// Works on the requests connection, so callers hold requestMutex once the event thread runs. The
// constructor calls it without, before that thread exists.
void X11Desktop::Private::readModifierMapping()
{
    // The server's mapping as it is now: Xlib's copy follows a new layout
    // only when its connection reads the notice.
    int minimum = 0, maximum = 0, perKey = 0;
    XDisplayKeycodes(requests, &minimum, &maximum);
    KeySym *symbols = XGetKeyboardMapping(requests, KeyCode(minimum), maximum - minimum + 1, &perKey);
    const auto symbolOf = [&](int code) {
        // The symbols lie in rows of perKey for each key code, starting at the lowest code. With a
        // minimum of 8 and 7 symbols a key, code 66 starts at (66 - 8) * 7 = 406. Only the first
        // symbol is looked at, the one without Shift. If the server gave no table, each code has
        // no symbol.
        return symbols && perKey > 0 && code >= minimum && code <= maximum ? symbols[(code - minimum) * perKey] : NoSymbol;
    };
    // The level-three keys; first one that a keyboard has in its place.
    std::vector<int> levelThree;
    for (int code = minimum; code <= maximum; ++code) {
        // Codes with a native key code go to the front, the others to the end. Of several with a
        // native code the highest comes first, as each is put before the last.
        if (symbolOf(code) == XK_ISO_Level3_Shift)
            levelThree.insert(nativeKeyCodeForX11KeyCode(code) >= 0 ? levelThree.begin() : levelThree.end(), code);
    }
    // The array has a fixed size: surplus keys are left out, and unused places become 0, which is
    // no key code.
    for (size_t i = 0; i < levelThreeKeys.size(); ++i)
        levelThreeKeys[i] = i < levelThree.size() ? levelThree[i] : 0;
    // Set to 0 first because a new layout may have no such key. The other masks keep their last
    // value when the map names no key for them.
    levelThreeMask = 0;
    if (XModifierKeymap *map = XGetModifierMapping(requests)) {
        // The rows before these are Shift, Lock and Control, whose masks are fixed. The mask is
        // the bit of the row's number: row 3 gives 8, which is Mod1Mask, and row 6 gives 64, which
        // is Mod4Mask.
        for (int mod = 3; mod < 8; ++mod) {   // Mod1 to Mod5
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                // A row has room for max_keypermod keys, and its unused places hold 0.
                if (!code)
                    continue;
                const KeySym sym = symbolOf(code);
                if (sym == XK_Alt_L || sym == XK_Alt_R)
                    altMask = 1u << mod;
                else if (sym == XK_Super_L || sym == XK_Super_R)
                    superMask = 1u << mod;
                else if (sym == XK_Num_Lock)
                    numLockMask = 1u << mod;
                else if (sym == XK_ISO_Level3_Shift)
                    levelThreeMask = 1u << mod;
            }
        }
        XFreeModifiermap(map);
    }
    if (symbols)
        XFree(symbols);
}

X11Desktop::X11Desktop() : d(new Private)
{
    // The server's pointer reaches the taps through the simulated desktop,
    // which keeps only the recent ones.
    m_simulated.setPostedEventLimit(postedEventLimit);
    // The context lives in the main thread, so slots and queued calls bound to it run there, and
    // they end with it.
    d->context.reset(new QObject);
    if (QCoreApplication *app = QCoreApplication::instance())
        d->context->moveToThread(app->thread());
    followScreens();
    x11WatchKeyboardWindowCloses(*d);
    // Two connections, so that the event thread's reading and the other threads' requests do not
    // wait for each other: events is used under eventMutex, requests under requestMutex.
    d->requests = XOpenDisplay(nullptr);
    d->events = XOpenDisplay(nullptr);
    // The object stays usable for what the simulated desktop answers, but isValid() is false and
    // there is no event thread. The destructor copes with either connection missing.
    if (!d->requests || !d->events) {
        qWarning() << "Error: could not open the X display" << qgetenv("DISPLAY");
        return;
    }
    XSetIOErrorHandler(&quietIOError);
    XSetIOErrorExitHandler(d->requests, &displayGone, nullptr);
    XSetIOErrorExitHandler(d->events, &displayGone, nullptr);
    theProbeMutex = &d->requestMutex;
    theProbedDisplay = d->requests;
    // A static, so the function is registered once for the process, even if another desktop object
    // is made later.
    static const bool theExitProbe = std::atexit(&endAtExitIfDisplayLost) == 0;
    Q_UNUSED(theExitProbe)
    int event, error, major, minor;
    if (!XTestQueryExtension(d->requests, &event, &error, &major, &minor))
        qWarning() << "Error: the X server has no XTest extension; synthesised input is not available";
    // 2.1 at least: raw events reach the root while another client holds a
    // grab.
    major = 2;
    minor = x11PinchGesturesCompiled() ? 4 : 2;
    if (XQueryExtension(d->events, "XInputExtension", &d->xiOpcode, &event, &error)
        && XIQueryVersion(d->events, &major, &minor) == Success) {
        // The server has put the version it will speak into both variables, so the call gets that
        // and not the wish: 2.4 arrives as 204, 2.2 as 202.
        selectRawEvents(major * 100 + minor);
    } else {
        // No extension has this number, so takeEvent passes over generic events instead of taking
        // another extension's for pointer events.
        d->xiOpcode = -1;
        qWarning() << "Error: the X server has no XInput2 extension; pointer events are not monitored";
    }
    int xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion, xkbError = 0, xkbOpcode = 0;
    if (XkbQueryExtension(d->events, &xkbOpcode, &d->xkbEventType, &xkbError, &xkbMajor, &xkbMinor)) {
        // A held key's repeats come as presses alone, so that a hot key's
        // release is its key let go.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(d->events, True, &detectable);
        if (!detectable)
            qWarning() << "Warning: the X server cannot tell repeated keys; a held hot key fires again";
        XkbSelectEvents(d->events, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        // Only a change of the layout group is asked for. Without this limit each press of Shift
        // would arrive as a state change and have the layout read anew in keyboardLayoutChanged.
        XkbSelectEventDetails(d->events, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                              XkbGroupStateMask);
    }
    // The connection belongs to the display and is closed with it; it is not to be disconnected by
    // itself.
    xcb_connection_t *connection = XGetXCBConnection(d->requests);
    d->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                     nullptr, nullptr, nullptr, nullptr))
        qWarning() << "Error: the X server has no XKB extension; keyboard layouts are not read";
    d->readModifierMapping();
    d->xwayland = x11ServerIsXWayland(d->requests);
    // False has the server create a name that it does not know yet, so the atoms are valid even
    // before a window manager runs. They are the same on both connections.
    d->activeWindowAtom = XInternAtom(d->events, "_NET_ACTIVE_WINDOW", False);
    d->clientListAtom = XInternAtom(d->events, "_NET_CLIENT_LIST", False);
    d->wmClassAtom = XInternAtom(d->events, "WM_CLASS", False);
    d->wmPidAtom = XInternAtom(d->events, "_NET_WM_PID", False);
    d->wmStateAtom = XInternAtom(d->events, "_NET_WM_STATE", False);
    d->modalStateAtom = XInternAtom(d->events, "_NET_WM_STATE_MODAL", False);
    d->ownApplication = m_simulated.currentApplication();
    watchPanels();
    // The root's changes are selected before its list is read in the next step: a window that
    // appears in between sends a notice and is not missed. The first reading has to be asked for
    // by hand, as no notice comes for a list that is there already.
    XSelectInput(d->events, DefaultRootWindow(d->events), PropertyChangeMask);
    windowPropertyChanged(DefaultRootWindow(d->events), d->clientListAtom);
    XFlush(d->events);

    // The descriptor must exist before the thread that polls it, and the thread comes last of all
    // because it uses the connections, atoms and extension numbers set above without waiting for
    // them.
    d->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d->eventThread = std::thread([this] { runEventThread(); });
}

X11Desktop::~X11Desktop()
{
    // The thread goes first, since it uses both connections. The flag is set before the wake, so
    // the loop sees it as soon as the poll returns; without the wake it could sleep for up to a
    // second.
    if (d->eventThread.joinable()) {
        d->stopping = true;
        d->wake();
        d->eventThread.join();
    }
    // The exit handler must find no closed display. Only this object's own is taken out, so that
    // of another desktop object stays in place.
    if (theProbedDisplay == d->requests) {
        std::lock_guard<std::mutex> lock(d->requestMutex);
        theProbedDisplay = nullptr;
    }
    // A lost connection is not closed, since the ungrabbing and closing would send requests to a
    // server that has gone.
    if (d->events && !displayLost()) {
        {
            std::lock_guard<std::mutex> lock(d->eventMutex);
            if (d->grabbed)
                XUngrabKeyboard(d->events, CurrentTime);
            for (const Private::HotKey &key : qAsConst(d->hotKeys))
                d->ungrabKey(key.x11KeyCode, key.modifiers);
            for (const Private::InterceptedKey &key : qAsConst(d->interceptedKeys)) {
                if (key.grabbed)
                    d->ungrabKey(key.x11KeyCode, key.modifiers);
            }
            // Waits until the server has handled the ungrabbing before the connection is closed.
            XSync(d->events, False);
        }
        XCloseDisplay(d->events);
    }
    releaseWindowElements();
    if (d->requests && !displayLost()) {
        // Nothing that synthesised input pressed stays down.
        for (int code : d->ownModifierKeys + d->restoredUserKeys)
            d->fakeKey(code, false);
        for (XDevice *device : d->handKeyboards)
            XCloseDevice(d->requests, device);
        XCloseDisplay(d->requests);
    }
    if (d->xkb)
        xkb_context_unref(d->xkb);
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
    // The server may have gone while the program ended: found by the last
    // requests above at the latest.
    endIfDisplayLost();
}

// Tells whether both connections were opened. It does not change when one is lost later;
// displayLost() tells that.
bool X11Desktop::isValid() const
{
    return d->requests && d->events;
}

// Notes each subject once for the whole process, however many functions share it. The subjects are
// compared as text, and the mutex lets any thread call this.
void X11Desktop::delegated(const char *subject) const
{
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> lock(mutex);
    if (said.insert(subject).second)
        qDebug() << "Note: X11 has no" << subject << "- the simulated desktop answers";
}

// ---- the event thread ----

void X11Desktop::runEventThread()
{
    const int fd = ConnectionNumber(d->events);
    while (!d->stopping && !displayLost()) {
        // The poll waits for the server or for wake(). The limit of 1000 ms has the loop look at
        // its two conditions at least once a second when nothing happens, so a loss that another
        // thread met is noticed as well.
        pollfd fds[2] = {{fd, POLLIN, 0}, {d->wakeFd, POLLIN, 0}};
        ::poll(fds, 2, 1000);
        if (fds[1].revents & POLLIN) {
            quint64 count;
            // Reading sets the counter back to 0, however many wakes came in. Left unread, it
            // would make each later poll return at once.
            ssize_t got = ::read(d->wakeFd, &count, sizeof count);
            Q_UNUSED(got)
        }
        // What the events ask for runs after the connection's lock is let go.
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(d->eventMutex);
            // Empties the queue and does not stop at one event: Xlib may have read several at
            // once, and poll reports nothing for those that have left the socket.
            while (XPending(d->events)) {
                XEvent event;
                XNextEvent(d->events, &event);
                takeEvent(event, work);
            }
            takeUnmatchedRawKeyPresses(work);
        }
        // The applications are read once for a burst of changes.
        if (d->workspaceChanged) {
            // Cleared before the applications are read, so a change that arrives during the
            // reading starts another one in the next round.
            d->workspaceChanged = false;
            work.emplace_back([this] { refreshWorkspace(); });
        }
        // Runs in the order of the events, in this thread and without eventMutex, so a callback
        // may use functions that take the lock.
        for (const auto &w : work)
            w();
    }
}

void X11Desktop::takeEvent(XEvent &event, std::vector<std::function<void()>> &work)
{
    // Noted already where it was looked at ahead.
    const bool noted = d->eventsNotedAhead > 0;
    if (noted)
        --d->eventsNotedAhead;
    const auto noteShowing = [&] {
        if (!noted)
            d->noteShowing(event, 0);
    };
    switch (event.type) {
    case KeyPress:
    case KeyRelease: {
        const XKeyEvent &key = event.xkey;
        const int keyCode = int(key.keycode);
        // Caps Lock and Num Lock are taken out, so a key with Control matches its hot key whether
        // or not they are on.
        const unsigned state = key.state & ~(LockMask | d->numLockMask);
        const bool pressed = event.type == KeyPress;
        // Looked up by the key alone and removed at once, even if a grab takes the release below,
        // so no entry is left over. 0 means that no hot key was pressed, and so cannot be the
        // token of one.
        const int releasedHotKey = pressed ? 0 : d->pressedHotKeys.take(keyCode);
        KeystrokeCallback taker;
        // A full keyboard grab goes before single intercepted keys: while it lasts, its callback
        // gets each key.
        if (d->grabbed && d->grabCallback) {
            taker = d->grabCallback;
        } else if (d->interceptionCallback) {
            // A release counts whatever modifiers are still held.
            for (const Private::InterceptedKey &intercepted : qAsConst(d->interceptedKeys)) {
                if (intercepted.x11KeyCode == keyCode && (!pressed || intercepted.modifiers == state)) {
                    taker = d->interceptionCallback;
                    break;
                }
            }
        }
        if (taker) {
            if (pressed)
                d->matchRawKeyPress(keyCode, key.time);
            const int code = nativeKeyCodeForX11KeyCode(keyCode);
            const quint64 flags = d->quartzFlags(key.state);
            // The callback is copied, since it may have been replaced or cleared by the time the
            // work runs. The code is negative for a key without a native one, and the callback has
            // to expect that.
            work.emplace_back([taker, code, flags, pressed] { taker(code, flags, pressed); });
            if (code < 0 && pressed && d->grabbed && d->unrecordableKeyHandler) {
                // A modifier without a key code (a level-three key of some
                // layouts) is held for the next key, not a key of its own.
                const KeySym symbol = XLookupKeysym(&event.xkey, 0);
                if (!IsModifierKey(symbol)) {
                    const std::function<void(const QString &)> handler = d->unrecordableKeyHandler;
                    const QString name = keyNameOfKeySym(symbol);
                    work.emplace_back([handler, name] { handler(name); });
                }
            }
            return;
        }
        if (pressed) {
            // A press only remembers which hot key it was; the callback follows at the release.
            // Repeats of a held key store the same entry again, so the hot key still fires once.
            for (auto it = d->hotKeys.cbegin(); it != d->hotKeys.cend(); ++it) {
                if (it->x11KeyCode == keyCode && it->modifiers == state) {
                    d->pressedHotKeys.insert(keyCode, it.key());
                    break;
                }
            }
            return;
        }
        // The grab ends with the release: what the hot key types now reaches
        // the focused window.
        const auto hotKey = d->hotKeys.constFind(releasedHotKey);
        // The hot key may have been removed while its key was down, and then nothing is called.
        // The modifiers may be let go before the key, as the release is not compared with them.
        if (releasedHotKey && hotKey != d->hotKeys.cend())
            x11RunOnMainThread(d->context.get(), hotKey->callback);
        return;
    }
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    case PropertyNotify:
        noteShowing();
        if (isPanelProperty(event.xproperty.atom))
            d->panelsStale = true;
        // Only a flag is set: a burst of changes is answered by one reading, after the queue is
        // empty.
        if (windowPropertyChanged(event.xproperty.window, event.xproperty.atom))
            d->workspaceChanged = true;
        tellDestroyedWindows(work);
        return;
    case UnmapNotify:
    case MapNotify:
        noteShowing();
        return;
    case DestroyNotify:
        noteShowing();
        d->destroyedWindows.push_back(event.xdestroywindow.window);
        tellDestroyedWindows(work);
        return;
    case GenericEvent:
        if (event.xcookie.extension == d->xiOpcode && event.xcookie.evtype == XI_HierarchyChanged) {
            d->handKeyboardsStale = true;
            return;
        }
        if (event.xcookie.extension == d->xiOpcode && event.xcookie.evtype == XI_RawKeyRelease) {
            // A keyboard let go of a modifier: the one given back to the
            // user goes with it.
            if (d->userKeysRestored && XGetEventData(d->events, &event.xcookie)) {
                // The key code is copied out first, since the event's data must be freed after
                // each successful XGetEventData.
                const int code = static_cast<XIRawEvent *>(event.xcookie.data)->detail;
                XFreeEventData(d->events, &event.xcookie);
                if (d->isModifierKey(code)) {
                    work.emplace_back([this] {
                        std::lock_guard<std::mutex> lock(d->requestMutex);
                        d->releaseLetGoUserKeys();
                        XFlush(d->requests);
                    });
                }
            }
            return;
        }
        if (event.xcookie.extension == d->xiOpcode && XGetEventData(d->events, &event.xcookie)) {
            // Pinch gestures are asked first. The work runs after the event's data has been freed,
            // so it has to hold copies of what it needs.
            if (std::function<void()> pinch = pinchGestureWork(event.xcookie.evtype, event.xcookie.data)) {
                XFreeEventData(d->events, &event.xcookie);
                work.push_back(std::move(pinch));
                return;
            }
            if (event.xcookie.evtype == XI_RawKeyPress) {
                const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
                const int keyCode = raw->detail;
                const unsigned long time = raw->time;
                XFreeEventData(d->events, &event.xcookie);
                takeRawKeyPress(keyCode, time);
                return;
            }
            PointerEvent pointer;
            // Only a button press is marked here; other raw pointer events keep the kind that a
            // new PointerEvent has.
            if (event.xcookie.evtype == XI_RawButtonPress) {
                pointer.kind = PointerEvent::Pressed;
                pointer.button = int(static_cast<XIRawEvent *>(event.xcookie.data)->detail);
            }
            XFreeEventData(d->events, &event.xcookie);
            Window root, child;
            int rootX = 0, rootY = 0, x, y;
            unsigned mask;
            // Raw events carry no place on the screen, so the server is asked. The answer is where
            // the pointer is now, which can be a little further on than at the event itself.
            XQueryPointer(d->events, DefaultRootWindow(d->events), &root, &child, &rootX, &rootY,
                          &x, &y, &mask);
            pointer.position = QPointF(rootX, rootY);
            std::lock_guard<std::mutex> lock(d->observerMutex);
            // Each observer is copied into the work and called after the locks are let go. One
            // that is removed in between may still hear this event.
            for (const auto &observer : qAsConst(d->pointerObservers)) {
                const auto callback = observer;
                work.emplace_back([callback, pointer] { callback(pointer); });
            }
        }
        return;
    default:
        if (event.type == d->xkbEventType)
            keyboardLayoutChanged();
        return;
    }
}

void X11Desktop::tellDestroyedWindows(std::vector<std::function<void()>> &work)
{
    for (unsigned long window : d->destroyedWindows)
        work.emplace_back([this, window] { windowDestroyed(window); });
    d->destroyedWindows.clear();
}

void X11Desktop::keyboardLayoutChanged()
{
    // The layout read next takes the new level-three modifier.
    {
        // Called from takeEvent, this takes requestMutex while eventMutex is held. No thread may
        // therefore ask for eventMutex while it holds requestMutex, or the two could wait for each
        // other.
        std::lock_guard<std::mutex> lock(d->requestMutex);
        d->readModifierMapping();
    }
    {
        std::lock_guard<std::mutex> lock(d->layoutMutex);
        d->layout.reset();
    }
    // Several notifications arrive for one change; the observers hear once.
    if (d->layoutNotificationPending.exchange(true))
        return;
    x11RunOnMainThread(d->context.get(), [this] {
        // Cleared before the observers are called, so a change that comes while they run is told
        // once more and not lost.
        d->layoutNotificationPending = false;
        QMap<int, std::function<void()>> observers;
        {
            std::lock_guard<std::mutex> lock(d->observerMutex);
            // Copied, so that an observer may add or remove observers without waiting for a lock
            // that this thread holds.
            observers = d->layoutObservers;
        }
        for (const auto &observer : qAsConst(observers))
            observer();
    });
}

void X11Desktop::followScreens()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    QObject *context = d->context.get();
    // Queued: after the copy of the screens that the screen functions read
    // has followed the change.
    const auto changed = [this] { m_simulated.notifyDisplayObservers(); };
    // The context and the function are captured by value, because the connection to screenAdded
    // keeps this lambda after followScreens has returned. All connections are bound to the context
    // and end with it.
    const auto follow = [context, changed](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, changed, Qt::QueuedConnection);
    };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(application, &QGuiApplication::screenAdded, context, [follow, changed, context](QScreen *screen) {
        follow(screen);
        QMetaObject::invokeMethod(context, changed, Qt::QueuedConnection);
    });
    QObject::connect(application, &QGuiApplication::screenRemoved, context, changed, Qt::QueuedConnection);
}

// The list and its tokens belong to the simulated desktop, whose notifyDisplayObservers is what
// followScreens calls; a token must be given back to removeDisplayObserver here.
int X11Desktop::addDisplayObserver(const std::function<void()> &callback)
{
    return m_simulated.addDisplayObserver(callback);
}

void X11Desktop::removeDisplayObserver(int token)
{
    m_simulated.removeDisplayObserver(token);
}

// ---- screens and own windows: Qt knows them ----

QList<PlatformScreen> X11Desktop::screens() const { return m_simulated.screens(); }
PlatformScreen X11Desktop::mainScreen() const { return m_simulated.mainScreen(); }
bool X11Desktop::activeDisplayBounds(QList<QRectF> &bounds, int &error) const
{
    return m_simulated.activeDisplayBounds(bounds, error);
}

NativeWindowState X11Desktop::windowState(QWidget *widget) const
{
    return m_simulated.windowState(widget);
}
void X11Desktop::setWindowState(QWidget *widget, const NativeWindowState &state)
{
    constexpr quint64 canJoinAllSpaces = 1;
    // Read before the new state is stored, which would overwrite it. A behaviour that goes from 0
    // to 1 asks for all workspaces, one from 1 to 0 takes that back, and storing the same state
    // again leaves the workspaces alone.
    const bool wasOnAll = m_simulated.windowState(widget).collectionBehavior & canJoinAllSpaces;
    m_simulated.setWindowState(widget, state);
    const bool onAll = state.collectionBehavior & canJoinAllSpaces;
    if (widget && onAll != wasOnAll)
        placeOnAllWorkspaces(widget, onAll);
}
bool X11Desktop::windowSupportsPreventsActivation(QWidget *widget) const
{
    return m_simulated.windowSupportsPreventsActivation(widget);
}
bool X11Desktop::windowSupportsAnimationBehavior(QWidget *widget) const
{
    return m_simulated.windowSupportsAnimationBehavior(widget);
}
void X11Desktop::orderWindowFront(QWidget *widget) { m_simulated.orderWindowFront(widget); }
void X11Desktop::addChildWindow(QWidget *parent, QWidget *child) { m_simulated.addChildWindow(parent, child); }
std::optional<PlatformScreen> X11Desktop::screenOfWindow(QWidget *widget) const
{
    return m_simulated.screenOfWindow(widget);
}
// ---- services ----

void X11Desktop::beep()
{
    if (isValid()) {
        std::lock_guard<std::mutex> lock(d->requestMutex);
        // A volume of 0 is the user's own setting, neither louder nor softer. The flush sends the
        // request at once, as it would otherwise wait in Xlib's buffer for a later one.
        XBell(d->requests, 0);
        XFlush(d->requests);
    }
}
// Files, folders and addresses open for real through the desktop's handler
// (xdg-open); the request is also recorded as on the simulated desktop.
void X11Desktop::openFile(const QString &path, const OpeningVerdict &verdict)
{
    // The simulated desktop looks for the file first, and only one that it found is handed to the
    // opener, which then gives the verdict. A missing file gets its verdict here, so it is given
    // by one side only.
    m_simulated.openFile(path, [path, verdict](bool found, const QString &failure) {
        if (found)
            openInStartEnvironment(QUrl::fromLocalFile(path), macroTimings().openerLimit, verdict);
        else
            verdict(false, failure);
    });
}
// X11 is no version of the other system: nothing that depends on its
// versions (per-process permissions, its keyboards, its widget styles)
// applies here.
int X11Desktop::osMinorVersion() const { return 0; }
bool X11Desktop::accessibilityTrusted() const
{
    delegated("accessibility permission");
    return m_simulated.accessibilityTrusted();
}
bool X11Desktop::screenRecordingAllowed() const
{
    delegated("screen-recording permission");
    return m_simulated.screenRecordingAllowed();
}
bool X11Desktop::accessibilityAPIEnabled() const { return m_simulated.accessibilityAPIEnabled(); }
bool X11Desktop::requestScreenRecordingAccess() { return m_simulated.requestScreenRecordingAccess(); }
// The system's own preference panes have no counterpart: only recorded.
void X11Desktop::openURL(const QString &url, const OpeningVerdict &verdict)
{
    // The recording gets an empty verdict, because the caller's is given below; passing it here as
    // well would answer the caller twice.
    m_simulated.openURL(url, [](bool, const QString &) {});
    const QUrl address(url);
    if (address.scheme() == QLatin1String("x-apple.systempreferences"))
        verdict(false, QCoreApplication::translate("OpeningFiles", "this system has no such preferences"));
    else
        openInStartEnvironment(address, macroTimings().openerLimit, verdict);
}
int X11Desktop::currentReopenSenderPid() const { return m_simulated.currentReopenSenderPid(); }
int X11Desktop::addReopenObserver(const std::function<void()> &callback)
{
    return m_simulated.addReopenObserver(callback);
}
void X11Desktop::removeReopenObserver(int token) { m_simulated.removeReopenObserver(token); }

// Zooming maximises a window here, and the script and workflow actions run
// their file.
std::optional<QString> X11Desktop::desktopActionKindName(const QString &kind) const
{
    static const struct
    {
        const char *kind;
        const char *name;
    } names[] = {
        {"zoomWindow", QT_TRANSLATE_NOOP("MenuActionManager", "Maximize Window")},
        {"runAppleScript", QT_TRANSLATE_NOOP("MenuActionManager", "Run Script File")},
        {"runAutomatorWorkflow", QT_TRANSLATE_NOOP("MenuActionManager", "Run Workflow File")},
    };
    for (const auto &entry : names) {
        if (kind == QLatin1String(entry.kind))
            return QCoreApplication::translate("MenuActionManager", entry.name);
    }
    return std::nullopt;
}

// The script and workflow files run themselves (or through the program of a
// setting): any file may be one.
std::optional<PlatformBackend::ActionFileTexts> X11Desktop::desktopActionFileTexts(const QString &kind) const
{
    static const struct
    {
        const char *kind;
        const char *toolTip;
        const char *caption;
        const char *filter;
        const char *editUndoText;
        const char *waitUndoText;
    } texts[] = {
        {"runAppleScript",
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Enter the path of a script file: a program, or a script whose "
                                                  "first line (#!) names the program that runs it"),
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Select a script file"),
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Scripts and programs (*)"),
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Edit Script File"),
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Edit Wait For Script File")},
        {"runAutomatorWorkflow",
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Enter the path of a workflow file: a program, or a script whose "
                                                  "first line (#!) names the program that runs it"),
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Select a workflow file"),
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Workflows, scripts and programs (*)"),
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Edit Workflow File"),
         QT_TRANSLATE_NOOP("QtMacroEditorWindow", "Edit Wait For Workflow File")},
    };
    const auto translated = [](const char *text) { return QCoreApplication::translate("QtMacroEditorWindow", text); };
    for (const auto &entry : texts) {
        // The texts are given in the order in which ActionFileTexts has its members, so a text
        // added to the table must take the same place in both. A kind without a row has no texts
        // of its own here.
        if (kind == QLatin1String(entry.kind))
            return ActionFileTexts{translated(entry.toolTip), translated(entry.caption), translated(entry.filter),
                                   translated(entry.editUndoText), translated(entry.waitUndoText)};
    }
    return std::nullopt;
}

// ---- what X11 has no counterpart for: the simulated desktop's ----

std::optional<bool> X11Desktop::inputSourceEnabled(const QString &identifier) const
{
    // Shares its subject with enableInputSource, so the log notes it once for both.
    delegated("text input sources");
    return m_simulated.inputSourceEnabled(identifier);
}
int X11Desktop::enableInputSource(const QString &identifier)
{
    delegated("text input sources");
    return m_simulated.enableInputSource(identifier);
}
QVariant X11Desktop::systemPreference(const QString &domain, const QString &key) const
{
    delegated("system preference domains");
    return m_simulated.systemPreference(domain, key);
}
void X11Desktop::setSystemPreference(const QString &domain, const QString &key, const QVariant &value)
{
    delegated("system preference domains");
    m_simulated.setSystemPreference(domain, key, value);
}
int X11Desktop::accessibilityKeyboardFunctions() const
{
    delegated("Accessibility Keyboard");
    return m_simulated.accessibilityKeyboardFunctions();
}
bool X11Desktop::accessibilityKeyboardEnabled() const { return m_simulated.accessibilityKeyboardEnabled(); }
int X11Desktop::setAccessibilityKeyboardEnabled(bool enabled)
{
    delegated("Accessibility Keyboard");
    return m_simulated.setAccessibilityKeyboardEnabled(enabled);
}
int X11Desktop::startStopAccessibilityKeyboardProcesses()
{
    return m_simulated.startStopAccessibilityKeyboardProcesses();
}
