#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include "keyboardlayout.h"
#include "platform.h"
#include "threadhandoff.h"
#include "x11desktop_p.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <set>

namespace {

thread_local int t_trapDepth = 0;
thread_local int t_trappedError = 0;
XErrorHandler previousErrorHandler = nullptr;
std::once_flag errorHandlerOnce;

int trapErrors(Display *display, XErrorEvent *error)
{
    if (t_trapDepth > 0) {
        if (!t_trappedError)
            t_trappedError = error->error_code;
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

// Modifier keys: Quartz flag, left and right macOS key codes.
struct ModifierKey
{
    quint64 flag;
    int left;
    int right;
};
const ModifierKey modifierKeys[] = {
    {kCGEventFlagMaskShift, 56, 60},
    {kCGEventFlagMaskCommand, 55, 54},
    {kCGEventFlagMaskAlternate, 58, 61},
    {kCGEventFlagMaskControl, 59, 62},
};

bool keyDownIn(const char keys[32], int x11KeyCode)
{
    return x11KeyCode > 0 && x11KeyCode < 256 && (keys[x11KeyCode / 8] & (1 << (x11KeyCode % 8)));
}

// One wheel step per this many pixels of a scroll event.
constexpr int scrollStepPixels = 20;
constexpr int maximumScrollSteps = 100;

int wheelSteps(int pixels)
{
    return qBound(1, (std::abs(pixels) + scrollStepPixels - 1) / scrollStepPixels, maximumScrollSteps);
}

bool isButtonEvent(int type)
{
    switch (type) {
    case kCGEventLeftMouseDown: case kCGEventLeftMouseUp: case kCGEventRightMouseDown:
    case kCGEventRightMouseUp: case kCGEventOtherMouseDown: case kCGEventOtherMouseUp:
        return true;
    default:
        return false;
    }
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

X11ErrorTrap::X11ErrorTrap(Display *display) : m_display(display), m_previous(t_trappedError)
{
    std::call_once(errorHandlerOnce, [] { previousErrorHandler = XSetErrorHandler(trapErrors); });
    ++t_trapDepth;
    t_trappedError = 0;
}

X11ErrorTrap::~X11ErrorTrap()
{
    --t_trapDepth;
    t_trappedError = m_previous;
}

int X11ErrorTrap::sync()
{
    XSync(m_display, False);
    return t_trappedError;
}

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
    return mask;
}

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
    return flags;
}

void X11Desktop::Private::wake() const
{
    if (wakeFd >= 0) {
        const quint64 one = 1;
        ssize_t written = ::write(wakeFd, &one, sizeof one);
        Q_UNUSED(written)
    }
}

namespace {

// The masks that hold Alt, Super and Num Lock in the modifier mapping.
void readModifierMasks(Display *display, unsigned &alt, unsigned &super, unsigned &numLock)
{
    XModifierKeymap *map = XGetModifierMapping(display);
    if (!map)
        return;
    for (int mod = 3; mod < 8; ++mod) {   // Mod1 to Mod5
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
            if (!code)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
            if (sym == XK_Alt_L || sym == XK_Alt_R)
                alt = 1u << mod;
            else if (sym == XK_Super_L || sym == XK_Super_R)
                super = 1u << mod;
            else if (sym == XK_Num_Lock)
                numLock = 1u << mod;
        }
    }
    XFreeModifiermap(map);
}

} // namespace

X11Desktop::X11Desktop() : d(new Private)
{
    // The server's pointer reaches the taps through the simulated desktop,
    // which keeps only the recent ones.
    m_simulated.setPostedEventLimit(postedEventLimit);
    d->context.reset(new QObject);
    if (QCoreApplication *app = QCoreApplication::instance())
        d->context->moveToThread(app->thread());
    followScreens();
    d->requests = XOpenDisplay(nullptr);
    d->events = XOpenDisplay(nullptr);
    if (!d->requests || !d->events) {
        qWarning() << "Error: could not open the X display" << qgetenv("DISPLAY");
        return;
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(d->requests, &event, &error, &major, &minor))
        qWarning() << "Error: the X server has no XTest extension; synthesised input is not available";
    major = 2;
    minor = x11PinchGesturesCompiled() ? 4 : 0;
    if (XQueryExtension(d->events, "XInputExtension", &d->xiOpcode, &event, &error)
        && XIQueryVersion(d->events, &major, &minor) == Success) {
        selectPointerEvents(major * 100 + minor);
    } else {
        d->xiOpcode = -1;
        qWarning() << "Error: the X server has no XInput2 extension; pointer events are not monitored";
    }
    int xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion, xkbError = 0, xkbOpcode = 0;
    if (XkbQueryExtension(d->events, &xkbOpcode, &d->xkbEventType, &xkbError, &xkbMajor, &xkbMinor)) {
        XkbSelectEvents(d->events, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        XkbSelectEventDetails(d->events, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                              XkbGroupStateMask);
    }
    xcb_connection_t *connection = XGetXCBConnection(d->requests);
    d->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                     nullptr, nullptr, nullptr, nullptr))
        qWarning() << "Error: the X server has no XKB extension; keyboard layouts are not read";
    readModifierMasks(d->requests, d->altMask, d->superMask, d->numLockMask);
    d->activeWindowAtom = XInternAtom(d->events, "_NET_ACTIVE_WINDOW", False);
    d->clientListAtom = XInternAtom(d->events, "_NET_CLIENT_LIST", False);
    d->wmClassAtom = XInternAtom(d->events, "WM_CLASS", False);
    d->wmPidAtom = XInternAtom(d->events, "_NET_WM_PID", False);
    d->ownApplication = m_simulated.currentApplication();
    watchPanels();
    XSelectInput(d->events, DefaultRootWindow(d->events), PropertyChangeMask);
    windowPropertyChanged(DefaultRootWindow(d->events), d->clientListAtom);
    XFlush(d->events);

    d->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d->eventThread = std::thread([this] { runEventThread(); });
}

X11Desktop::~X11Desktop()
{
    if (d->eventThread.joinable()) {
        d->stopping = true;
        d->wake();
        d->eventThread.join();
    }
    if (d->events) {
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
            XSync(d->events, False);
        }
        XCloseDisplay(d->events);
    }
    releaseWindowElements();
    if (d->requests)
        XCloseDisplay(d->requests);
    if (d->xkb)
        xkb_context_unref(d->xkb);
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
}

bool X11Desktop::isValid() const
{
    return d->requests && d->events;
}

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
    while (!d->stopping) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {d->wakeFd, POLLIN, 0}};
        ::poll(fds, 2, 1000);
        if (fds[1].revents & POLLIN) {
            quint64 count;
            ssize_t got = ::read(d->wakeFd, &count, sizeof count);
            Q_UNUSED(got)
        }
        // What the events ask for runs after the connection's lock is let go.
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(d->eventMutex);
            while (XPending(d->events)) {
                XEvent event;
                XNextEvent(d->events, &event);
                takeEvent(event, work);
            }
        }
        // The applications are read once for a burst of changes.
        if (d->workspaceChanged) {
            d->workspaceChanged = false;
            work.emplace_back([this] { refreshWorkspace(); });
        }
        for (const auto &w : work)
            w();
    }
}

void X11Desktop::takeEvent(XEvent &event, std::vector<std::function<void()>> &work)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease: {
        const XKeyEvent &key = event.xkey;
        const unsigned state = key.state & ~(LockMask | d->numLockMask);
        KeystrokeCallback taker;
        if (d->grabbed && d->grabCallback) {
            taker = d->grabCallback;
        } else if (d->interceptionCallback) {
            // A release counts whatever modifiers are still held.
            const bool pressed = event.type == KeyPress;
            for (const Private::InterceptedKey &intercepted : qAsConst(d->interceptedKeys)) {
                if (intercepted.x11KeyCode == int(key.keycode) && (!pressed || intercepted.modifiers == state)) {
                    taker = d->interceptionCallback;
                    break;
                }
            }
        }
        if (taker) {
            const int code = nativeKeyCodeForX11KeyCode(int(key.keycode));
            const quint64 flags = d->quartzFlags(key.state);
            const bool pressed = event.type == KeyPress;
            work.emplace_back([taker, code, flags, pressed] { taker(code, flags, pressed); });
            return;
        }
        if (event.type != KeyPress)
            return;
        for (const Private::HotKey &hotKey : qAsConst(d->hotKeys)) {
            if (hotKey.x11KeyCode == int(key.keycode) && hotKey.modifiers == state) {
                x11RunOnMainThread(d->context.get(), hotKey.callback);
                break;
            }
        }
        return;
    }
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    case PropertyNotify:
        if (isPanelProperty(event.xproperty.atom))
            d->panelsStale = true;
        if (windowPropertyChanged(event.xproperty.window, event.xproperty.atom))
            d->workspaceChanged = true;
        tellDestroyedWindows(work);
        return;
    case DestroyNotify:
        d->destroyedWindows.push_back(event.xdestroywindow.window);
        tellDestroyedWindows(work);
        return;
    case GenericEvent:
        if (event.xcookie.extension == d->xiOpcode && XGetEventData(d->events, &event.xcookie)) {
            if (std::function<void()> pinch = pinchGestureWork(event.xcookie.evtype, event.xcookie.data)) {
                XFreeEventData(d->events, &event.xcookie);
                work.push_back(std::move(pinch));
                return;
            }
            PointerEvent pointer;
            if (event.xcookie.evtype == XI_RawButtonPress) {
                pointer.kind = PointerEvent::Pressed;
                pointer.button = int(static_cast<XIRawEvent *>(event.xcookie.data)->detail);
            }
            XFreeEventData(d->events, &event.xcookie);
            Window root, child;
            int rootX = 0, rootY = 0, x, y;
            unsigned mask;
            XQueryPointer(d->events, DefaultRootWindow(d->events), &root, &child, &rootX, &rootY,
                          &x, &y, &mask);
            pointer.position = QPointF(rootX, rootY);
            std::lock_guard<std::mutex> lock(d->observerMutex);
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
    {
        std::lock_guard<std::mutex> lock(d->layoutMutex);
        d->layout.reset();
    }
    {
        std::lock_guard<std::mutex> lock(d->requestMutex);
        readModifierMasks(d->requests, d->altMask, d->superMask, d->numLockMask);
    }
    // Several notifications arrive for one change; the observers hear once.
    if (d->layoutNotificationPending.exchange(true))
        return;
    x11RunOnMainThread(d->context.get(), [this] {
        d->layoutNotificationPending = false;
        QMap<int, std::function<void()>> observers;
        {
            std::lock_guard<std::mutex> lock(d->observerMutex);
            observers = d->layoutObservers;
        }
        for (const auto &observer : qAsConst(observers))
            observer();
    });
}

// ---- hot keys, grabs and the pointer monitor ----

namespace {

Qt::KeyboardModifiers qtModifiersOfCarbon(quint32 modifiers)
{
    const struct { quint32 carbon; Qt::KeyboardModifier qt; } table[] = {
        {0x0100, Qt::ControlModifier}, {0x0200, Qt::ShiftModifier},
        {0x0800, Qt::AltModifier}, {0x1000, Qt::MetaModifier},
    };
    Qt::KeyboardModifiers qtModifiers;
    for (const auto &m : table) {
        if (modifiers & m.carbon)
            qtModifiers |= m.qt;
    }
    return qtModifiers;
}

} // namespace

int X11Desktop::Private::grabKey(int x11KeyCode, unsigned mask)
{
    const Window root = DefaultRootWindow(events);
    const unsigned variants[] = {0u, unsigned(LockMask), numLockMask, LockMask | numLockMask};
    X11ErrorTrap trap(events);
    for (unsigned extra : variants)
        XGrabKey(events, x11KeyCode, mask | extra, root, False, GrabModeAsync, GrabModeAsync);
    const int error = trap.sync();
    // Another client holds some variant: give back the ones we took.
    if (error)
        ungrabKey(x11KeyCode, mask);
    return error;
}

void X11Desktop::Private::ungrabKey(int x11KeyCode, unsigned mask)
{
    const Window root = DefaultRootWindow(events);
    X11ErrorTrap trap(events);
    for (unsigned extra : {0u, unsigned(LockMask), numLockMask, LockMask | numLockMask})
        XUngrabKey(events, x11KeyCode, mask | extra, root);
    trap.sync();
}

bool X11Desktop::Private::holdsHotKey(int x11KeyCode, unsigned mask) const
{
    for (const HotKey &key : hotKeys) {
        if (key.x11KeyCode == x11KeyCode && key.modifiers == mask)
            return true;
    }
    return false;
}

int X11Desktop::grabHotKey(int keyCode, Qt::KeyboardModifiers modifiers,
                           const std::function<void()> &callback)
{
    const int x11KeyCode = x11KeyCodeForNativeKeyCode(keyCode);
    if (!isValid() || !x11KeyCode)
        return 0;
    std::lock_guard<std::mutex> lock(d->eventMutex);
    const unsigned mask = d->x11Modifiers(modifiers);
    if (const int error = d->grabKey(x11KeyCode, mask)) {
        qWarning() << "Error: the X server refused the hot key grab, error" << error;
        return 0;
    }
    const int id = d->nextToken++;
    d->hotKeys.insert(id, {x11KeyCode, mask, callback});
    d->wake();
    return id;
}

bool X11Desktop::ungrabHotKey(int id)
{
    std::lock_guard<std::mutex> lock(d->eventMutex);
    const auto it = d->hotKeys.find(id);
    if (it == d->hotKeys.end())
        return false;
    const Private::HotKey key = *it;
    d->hotKeys.erase(it);
    if (d->holdsHotKey(key.x11KeyCode, key.modifiers))
        return true;
    // Interception of the same combination keeps the grab, and now owns it.
    for (Private::InterceptedKey &intercepted : d->interceptedKeys) {
        if (intercepted.x11KeyCode == key.x11KeyCode && intercepted.modifiers == key.modifiers) {
            intercepted.grabbed = true;
            return true;
        }
    }
    const Window root = DefaultRootWindow(d->events);
    X11ErrorTrap trap(d->events);
    for (unsigned extra : {0u, unsigned(LockMask), d->numLockMask, LockMask | d->numLockMask})
        XUngrabKey(d->events, key.x11KeyCode, key.modifiers | extra, root);
    return trap.sync() == 0;
}

bool X11Desktop::hotKeyIsAvailable(quint32 keyCode, quint32 modifiers)
{
    const int x11KeyCode = x11KeyCodeForNativeKeyCode(int(keyCode));
    if (!isValid() || !x11KeyCode)
        return false;
    std::lock_guard<std::mutex> lock(d->eventMutex);
    const unsigned mask = d->x11Modifiers(qtModifiersOfCarbon(modifiers));
    // A grab of ours would be replaced by the probe and then given back.
    if (d->holdsHotKey(x11KeyCode, mask))
        return true;
    for (const Private::InterceptedKey &intercepted : qAsConst(d->interceptedKeys)) {
        if (intercepted.x11KeyCode == x11KeyCode && intercepted.modifiers == mask)
            return true;
    }
    if (d->grabKey(x11KeyCode, mask) != 0)
        return false;
    d->ungrabKey(x11KeyCode, mask);
    return true;
}

bool X11Desktop::grabKeystrokes(const QList<QPair<int, Qt::KeyboardModifiers>> &keystrokes, QWidget *window,
                                const KeystrokeGrabCallback &callback)
{
    releaseKeystrokeGrab();
    if (!isValid())
        return false;
    if (keystrokes.isEmpty()) {
        unsigned long target = 0;
        if (window && window->isVisible())
            target = window->winId();
        return grabKeyboard(callback, target);
    }
    std::lock_guard<std::mutex> lock(d->eventMutex);
    for (const auto &keystroke : keystrokes) {
        Private::InterceptedKey key;
        key.x11KeyCode = x11KeyCodeForNativeKeyCode(keystroke.first);
        key.modifiers = d->x11Modifiers(keystroke.second);
        if (!key.x11KeyCode)
            continue;
        if (d->holdsHotKey(key.x11KeyCode, key.modifiers)) {
            // Ours already: its presses come here, and interception goes first.
        } else if (const int error = d->grabKey(key.x11KeyCode, key.modifiers)) {
            qWarning() << "Error: the X server refused to intercept the key" << keystroke.first
                       << "with" << keystroke.second << ", error" << error;
            continue;
        } else {
            key.grabbed = true;
        }
        d->interceptedKeys.append(key);
    }
    if (d->interceptedKeys.isEmpty())
        return false;
    d->interceptionCallback = callback;
    d->wake();
    return true;
}

void X11Desktop::releaseKeystrokeGrab()
{
    ungrabKeyboard();
    std::lock_guard<std::mutex> lock(d->eventMutex);
    for (const Private::InterceptedKey &key : qAsConst(d->interceptedKeys)) {
        if (key.grabbed && !d->holdsHotKey(key.x11KeyCode, key.modifiers))
            d->ungrabKey(key.x11KeyCode, key.modifiers);
    }
    d->interceptedKeys.clear();
    d->interceptionCallback = nullptr;
}

int X11Desktop::registerHotKey(quint32 keyCode, quint32 modifiers, quint32 id)
{
    const Qt::KeyboardModifiers qtModifiers = qtModifiersOfCarbon(modifiers);
    const int grab = grabHotKey(int(keyCode), qtModifiers, [this, id] {
        if (d->hotKeyHandler)
            d->hotKeyHandler(id);
    });
    if (!grab)
        return -9878;   // eventHotKeyExistsErr
    d->carbonHotKeys.insert(id, grab);
    return 0;
}

int X11Desktop::unregisterHotKey(quint32 id)
{
    const auto it = d->carbonHotKeys.find(id);
    if (it == d->carbonHotKeys.end())
        return -9879;   // eventHotKeyInvalidErr
    const int grab = *it;
    d->carbonHotKeys.erase(it);
    return ungrabHotKey(grab) ? 0 : -9879;
}

void X11Desktop::setHotKeyHandler(const std::function<void(quint32)> &handler)
{
    d->hotKeyHandler = handler;
}

bool X11Desktop::grabKeyboard(const KeystrokeCallback &callback, unsigned long window)
{
    if (!isValid())
        return false;
    std::lock_guard<std::mutex> lock(d->eventMutex);
    if (!d->grabbed) {
        const Window root = DefaultRootWindow(d->events);
        int result = XGrabKeyboard(d->events, window ? Window(window) : root, False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
        // A window not mapped yet cannot take the grab; the root can.
        if (result == GrabNotViewable && window)
            result = XGrabKeyboard(d->events, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (result != GrabSuccess) {
            qWarning() << "Error: the X server refused the keyboard grab, status" << result;
            return false;
        }
    }
    d->grabbed = true;
    d->grabCallback = callback;
    d->wake();
    return true;
}

void X11Desktop::ungrabKeyboard()
{
    std::lock_guard<std::mutex> lock(d->eventMutex);
    if (!d->grabbed)
        return;
    XUngrabKeyboard(d->events, CurrentTime);
    // Released before this returns, so that input sent next is not taken.
    XSync(d->events, False);
    d->grabbed = false;
    d->grabCallback = nullptr;
}

bool X11Desktop::keyboardGrabbed() const
{
    std::lock_guard<std::mutex> lock(d->eventMutex);
    return d->grabbed;
}

int X11Desktop::addPointerObserver(const std::function<void(const PointerEvent &)> &callback)
{
    std::lock_guard<std::mutex> lock(d->observerMutex);
    const int token = d->nextToken++;
    d->pointerObservers.insert(token, callback);
    return token;
}

void X11Desktop::removePointerObserver(int token)
{
    std::lock_guard<std::mutex> lock(d->observerMutex);
    d->pointerObservers.remove(token);
}

// ---- event taps ----

namespace {

// The tap event of a raw pointer event; kCGEventNull for wheel buttons.
TapEvent tapEventOf(const X11Desktop::PointerEvent &event)
{
    TapEvent tap;
    tap.location = event.position;
    if (event.kind == X11Desktop::PointerEvent::Moved)
        tap.type = kCGEventMouseMoved;
    else if (event.button == 1)
        tap.type = kCGEventLeftMouseDown;
    else if (event.button == 3)
        tap.type = kCGEventRightMouseDown;
    else if (event.button == 2 || event.button > 7)
        tap.type = kCGEventOtherMouseDown;
    return tap;
}

} // namespace

int X11Desktop::createEventTap(quint64 eventMask, bool listenOnly, const EventTapCallback &callback)
{
    std::call_once(m_tapFeed, [this] {
        addPointerObserver([this](const PointerEvent &event) {
            // The real event has reached its window already; only a tap that
            // wants it needs it.
            const TapEvent tap = tapEventOf(event);
            if (tap.type != kCGEventNull && m_simulated.wantsSystemEvent(tap.type))
                m_simulated.deliverSystemEvent(tap);
        });
    });
    return m_simulated.createEventTap(eventMask, listenOnly, callback);
}

void X11Desktop::setEventTapEnabled(int tap, bool enabled)
{
    m_simulated.setEventTapEnabled(tap, enabled);
}

bool X11Desktop::eventTapEnabled(int tap) const
{
    return m_simulated.eventTapEnabled(tap);
}

void X11Desktop::releaseEventTap(int tap)
{
    m_simulated.releaseEventTap(tap);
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

int X11Desktop::addDisplayObserver(const std::function<void()> &callback)
{
    return m_simulated.addDisplayObserver(callback);
}

void X11Desktop::removeDisplayObserver(int token)
{
    m_simulated.removeDisplayObserver(token);
}

// ---- input ----

bool X11Desktop::eventSourceAvailable() const
{
    return isValid();
}

QList<PostedEvent> X11Desktop::postedEvents() const
{
    std::lock_guard<std::mutex> lock(d->logMutex);
    return d->log;
}

void X11Desktop::syncModifierKeys(quint64 flags)
{
    char keys[32];
    XQueryKeymap(d->requests, keys);
    for (const ModifierKey &m : modifierKeys) {
        const int left = x11KeyCodeForNativeKeyCode(m.left);
        const int right = x11KeyCodeForNativeKeyCode(m.right);
        const bool held = keyDownIn(keys, left) || keyDownIn(keys, right);
        const bool wanted = flags & m.flag;
        if (wanted && !held) {
            XTestFakeKeyEvent(d->requests, unsigned(left), True, CurrentTime);
        } else if (!wanted && held) {
            for (int code : {left, right}) {
                if (keyDownIn(keys, code))
                    XTestFakeKeyEvent(d->requests, unsigned(code), False, CurrentTime);
            }
        }
    }
}

void X11Desktop::postEvent(const PostedEvent &event)
{
    {
        std::lock_guard<std::mutex> lock(d->logMutex);
        d->log.append(event);
        d->log.last().timestamp = milliseconds();
        while (d->log.size() > postedEventLimit)
            d->log.removeFirst();
    }
    if (!isValid())
        return;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Display *display = d->requests;
    const int x = int(std::lround(event.location.x()));
    const int y = int(std::lround(event.location.y()));
    switch (event.type) {
    case kCGEventKeyDown:
    case kCGEventKeyUp:
        if (const int code = x11KeyCodeForNativeKeyCode(event.keyCode))
            XTestFakeKeyEvent(display, unsigned(code), event.type == kCGEventKeyDown, CurrentTime);
        else
            qWarning() << "Error: no X key for the key code" << event.keyCode;
        break;
    case kCGEventFlagsChanged:
        syncModifierKeys(event.flags);
        break;
    case kCGEventMouseMoved:
    case kCGEventLeftMouseDragged:
    case kCGEventRightMouseDragged:
    case kCGEventOtherMouseDragged:
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        break;
    case kCGEventScrollWheel:
    default: {
        if (event.type != kCGEventScrollWheel && !isButtonEvent(event.type))
            break;
        // The event's modifiers are held for it alone.
        Window root, child;
        int rootX, rootY, winX, winY;
        unsigned state = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX,
                      &winY, &state);
        const quint64 userFlags = d->quartzFlags(state) & ~quint64(kCGEventFlagMaskAlphaShift);
        const quint64 wanted = event.flags & ~quint64(kCGEventFlagMaskNumericPad);
        if (wanted != userFlags)
            syncModifierKeys(wanted);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        if (event.type == kCGEventScrollWheel) {
            const struct { int amount; unsigned positive; unsigned negative; } wheels[] = {
                {event.wheel1, 4, 5}, {event.wheel2, 6, 7}};
            for (const auto &wheel : wheels) {
                if (!wheel.amount)
                    continue;
                const unsigned button = wheel.amount > 0 ? wheel.positive : wheel.negative;
                for (int i = wheelSteps(wheel.amount); i > 0; --i) {
                    XTestFakeButtonEvent(display, button, True, CurrentTime);
                    XTestFakeButtonEvent(display, button, False, CurrentTime);
                }
            }
        } else {
            const int b = event.button == 1 ? 3 : event.button == 2 ? 2 : 1;
            const bool down = event.type == kCGEventLeftMouseDown || event.type == kCGEventRightMouseDown
                || event.type == kCGEventOtherMouseDown;
            XTestFakeButtonEvent(display, unsigned(b), down, CurrentTime);
        }
        if (wanted != userFlags)
            syncModifierKeys(userFlags);
        break;
    }
    }
    XFlush(display);
}

std::optional<QPointF> X11Desktop::pointerLocation() const
{
    if (!isValid())
        return std::nullopt;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned state;
    if (!XQueryPointer(d->requests, DefaultRootWindow(d->requests), &root, &child, &rootX, &rootY,
                       &winX, &winY, &state))
        return std::nullopt;
    return QPointF(rootX, rootY);
}

bool X11Desktop::keyIsDown(int keyCode) const
{
    const int code = x11KeyCodeForNativeKeyCode(keyCode);
    if (!isValid() || !code)
        return false;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    char keys[32];
    XQueryKeymap(d->requests, keys);
    return keyDownIn(keys, code);
}

quint64 X11Desktop::modifierFlags() const
{
    if (!isValid())
        return 0;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned state = 0;
    XQueryPointer(d->requests, DefaultRootWindow(d->requests), &root, &child, &rootX, &rootY,
                  &winX, &winY, &state);
    return d->quartzFlags(state);
}

double X11Desktop::doubleClickInterval() const
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    return m_simulated.doubleClickInterval();
}

// ---- keyboard layouts ----

namespace {

QString keyText(xkb_state *state, xkb_keycode_t code)
{
    char buffer[16] = {};
    xkb_state_key_get_utf8(state, code, buffer, sizeof buffer);
    const QString text = QString::fromUtf8(buffer);
    // Control characters are not text (named keys have their own).
    if (text.size() == 1 && (text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f))
        return QString();
    return text;
}

} // namespace

QSharedPointer<KeyboardLayout> X11Desktop::readKeyboardLayout() const
{
    std::lock_guard<std::mutex> lock(d->requestMutex);
    xcb_connection_t *connection = XGetXCBConnection(d->requests);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    xkb_keymap *keymap = device < 0 ? nullptr
        : xkb_x11_keymap_new_from_device(d->xkb, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return {};
    xkb_state *live = xkb_x11_state_new_from_device(keymap, connection, device);
    const xkb_layout_index_t group = live ? xkb_state_serialize_layout(live, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    const char *name = xkb_keymap_layout_get_name(keymap, group);
    auto layout = QSharedPointer<KeyboardLayout>::create(
        name && *name ? QString::fromUtf8(name) : QStringLiteral("none"), true);
    const xkb_mod_mask_t shift = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_index_t altIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT);
    const xkb_mod_mask_t alt = altIndex == XKB_MOD_INVALID ? 0 : 1u << altIndex;
    const xkb_mod_index_t numIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
    // Keypad keys are read as they type with Num Lock on.
    const xkb_mod_mask_t numLock = numIndex == XKB_MOD_INVALID ? 0 : 1u << numIndex;
    xkb_state *state = xkb_state_new(keymap);
    for (int keyCode = 0; keyCode < 128; ++keyCode) {
        const int code = x11KeyCodeForNativeKeyCode(keyCode);
        if (!code)
            continue;
        const xkb_mod_mask_t locked = isNumpadKey(keyCode) ? numLock : 0;
        QString texts[4];
        const xkb_mod_mask_t sets[4] = {0, shift, alt, shift | alt};
        for (int i = 0; i < 4; ++i) {
            xkb_state_update_mask(state, sets[i], 0, locked, 0, 0, group);
            texts[i] = keyText(state, xkb_keycode_t(code));
        }
        layout->setKey(keyCode, texts[0], texts[1], texts[2], texts[3]);
    }
    xkb_state_unref(state);
    if (live)
        xkb_state_unref(live);
    xkb_keymap_unref(keymap);
    return layout;
}

QSharedPointer<const KeyboardLayout> X11Desktop::currentKeyboardLayout() const
{
    if (!isValid()) {
        delegated("keyboard layout without a display");
        return m_simulated.currentKeyboardLayout();
    }
    std::lock_guard<std::mutex> lock(d->layoutMutex);
    if (!d->layout)
        d->layout = readKeyboardLayout();
    return d->layout;
}

QSharedPointer<const KeyboardLayout> X11Desktop::currentASCIICapableKeyboardLayout() const
{
    return currentKeyboardLayout();
}

qint64 X11Desktop::keyboardType() const
{
    return m_simulated.keyboardType();
}

int X11Desktop::addKeyboardLayoutObserver(const std::function<void()> &callback)
{
    std::lock_guard<std::mutex> lock(d->observerMutex);
    const int token = d->nextToken++;
    d->layoutObservers.insert(token, callback);
    return token;
}

void X11Desktop::removeKeyboardLayoutObserver(int token)
{
    std::lock_guard<std::mutex> lock(d->observerMutex);
    d->layoutObservers.remove(token);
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
        XBell(d->requests, 0);
        XFlush(d->requests);
    }
}
// Files, folders and addresses open for real through the desktop's handler
// (xdg-open); the request is also recorded as on the simulated desktop.
bool X11Desktop::openFile(const QString &path)
{
    return m_simulated.openFile(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
int X11Desktop::osMinorVersion() const { return m_simulated.osMinorVersion(); }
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
bool X11Desktop::openURL(const QString &url)
{
    m_simulated.openURL(url);
    const QUrl address(url);
    if (!address.isValid() || address.scheme() == QLatin1String("x-apple.systempreferences"))
        return false;
    return QDesktopServices::openUrl(address);
}
int X11Desktop::currentReopenSenderPid() const { return m_simulated.currentReopenSenderPid(); }
int X11Desktop::addReopenObserver(const std::function<void()> &callback)
{
    return m_simulated.addReopenObserver(callback);
}
void X11Desktop::removeReopenObserver(int token) { m_simulated.removeReopenObserver(token); }

// ---- what X11 has no counterpart for: the simulated desktop's ----

std::optional<bool> X11Desktop::inputSourceEnabled(const QString &identifier) const
{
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

