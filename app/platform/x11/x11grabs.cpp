// What X11 lets the program take of other applications' input: hot keys
// (XGrabKey), keyboard grabs, the pointer monitor (XInput2) and the event
// taps that it feeds.

#include <QApplication>
#include <QDebug>
#include <QWidget>

#include <algorithm>

#include "x11desktop_p.h"

#include <X11/XKBlib.h>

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
        // The owner of the hot key tells the user which key it could not have.
        qDebug() << "The X server refused the hot key grab, error" << error;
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
    // While another client holds the keyboard, the passive grabs take
    // nothing: the keys' raw events still come.
    selectRawKeyPresses(true);
    d->wake();
    return true;
}

void X11Desktop::Private::matchRawKeyPress(int x11KeyCode, unsigned long time)
{
    rawPresses.erase(std::remove_if(rawPresses.begin(), rawPresses.end(),
                                    [&](const RawPress &p) { return p.x11KeyCode == x11KeyCode && p.time == time; }),
                     rawPresses.end());
}

void X11Desktop::takeRawKeyPress(int x11KeyCode, unsigned long time)
{
    if (!d->interceptionCallback)
        return;
    for (const Private::InterceptedKey &key : qAsConst(d->interceptedKeys)) {
        if (key.x11KeyCode == x11KeyCode) {
            d->rawPresses.push_back({x11KeyCode, time});
            return;
        }
    }
}

void X11Desktop::takeUnmatchedRawKeyPresses(std::vector<std::function<void()>> &work)
{
    if (d->rawPresses.empty())
        return;
    // The server sends a press through a passive grab right after its raw
    // event: once it has answered, every such press is in the queue.
    XSync(d->events, False);
    while (XPending(d->events)) {
        XEvent event;
        XNextEvent(d->events, &event);
        takeEvent(event, work);
    }
    const std::vector<Private::RawPress> unmatched = std::move(d->rawPresses);
    d->rawPresses.clear();
    if (unmatched.empty() || !d->interceptionCallback)
        return;
    // Raw events carry no modifiers: those held now are the press's.
    XkbStateRec state;
    if (XkbGetState(d->events, XkbUseCoreKbd, &state) != Success)
        return;
    const unsigned modifiers = state.mods & ~(LockMask | d->numLockMask);
    const quint64 flags = d->quartzFlags(state.mods);
    const KeystrokeCallback taker = d->interceptionCallback;
    for (const Private::RawPress &press : unmatched) {
        const auto intercepted = [&](const Private::InterceptedKey &key) {
            return key.x11KeyCode == press.x11KeyCode && key.modifiers == modifiers;
        };
        if (std::none_of(d->interceptedKeys.cbegin(), d->interceptedKeys.cend(), intercepted))
            continue;
        const int code = nativeKeyCodeForX11KeyCode(press.x11KeyCode);
        // A pop-up of this program's own holds the keyboard: its key events
        // are taken from the program's own windows.
        work.emplace_back([this, taker, code, flags] {
            x11RunOnMainThread(d->context.get(), [taker, code, flags] {
                if (!QApplication::activePopupWidget())
                    taker(code, flags, true);
            });
        });
    }
}

void X11Desktop::setUnrecordableKeyHandler(const std::function<void(const QString &)> &handler)
{
    std::lock_guard<std::mutex> lock(d->eventMutex);
    d->unrecordableKeyHandler = handler;
}

QString X11Desktop::keyNameOfKeySym(unsigned long keySym)
{
    const char *symbol = keySym == NoSymbol ? nullptr : XKeysymToString(KeySym(keySym));
    if (!symbol)
        return QString();
    // As Qt names such keys: "Scroll_Lock" is "ScrollLock", a vendor key
    // "XF86AudioMute" is "AudioMute".
    QString name = QString::fromLatin1(symbol);
    if (name.startsWith(QLatin1String("XF86")))
        name.remove(0, 4);
    return name.remove(QLatin1Char('_'));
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
    d->rawPresses.clear();
    selectRawKeyPresses(false);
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
    // A hot key's grab ends as well: its release goes elsewhere.
    d->pressedHotKeys.clear();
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
