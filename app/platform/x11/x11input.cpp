// Input under X11: events posted through XTest, the pointer and the held
// keys and modifiers as the server has them, and the keyboard layouts that
// xkbcommon reads.

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <QThread>
#include <qpa/qplatformnativeinterface.h>

#include "keyboardlayout.h"
#include "platform.h"
#include "threadhandoff.h"
#include "x11desktop_p.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// Modifier keys: Quartz flag, left and right macOS key codes. The
// level-three keys are the layout's.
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
    {kEventFlagMaskLevelThree, -1, -1},
};

bool keyDownIn(const char keys[32], int x11KeyCode)
{
    return x11KeyCode > 0 && x11KeyCode < 256 && (keys[x11KeyCode / 8] & (1 << (x11KeyCode % 8)));
}

// XTest keyboards carry the server's "XTEST Device" property (and its name
// says so where the property is unknown).
bool isXTestDevice(Display *display, const XIDeviceInfo &device, Atom xtestProperty)
{
    if (xtestProperty == None)
        return std::strstr(device.name, "XTEST") != nullptr;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    bool xtest = false;
    if (XIGetProperty(display, device.deviceid, xtestProperty, 0, 1, False, AnyPropertyType, &type, &format,
                      &items, &after, &data) == Success && data) {
        xtest = items > 0 && format == 8 && data[0];
        XFree(data);
    }
    return xtest;
}

// One wheel step per this many pixels of a scroll event.
constexpr int scrollStepPixels = 20;
constexpr int maximumScrollSteps = 100;

int wheelSteps(int pixels)
{
    return qBound(1, (std::abs(pixels) + scrollStepPixels - 1) / scrollStepPixels, maximumScrollSteps);
}

// Where the pointer is and the buttons and modifiers held, as the server
// has them once it has taken what was posted before on that connection.
bool queryPointer(Display *display, QPoint &at, unsigned &state)
{
    Window root, child;
    int winX, winY;
    state = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &at.rx(), &at.ry(), &winX, &winY,
                         &state);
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

// XWayland names its input devices "xwayland-..."; newer ones also have an
// extension of that name.
bool x11ServerIsXWayland(Display *display)
{
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error))
        return true;
    X11ErrorTrap trap(display);
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    bool xwayland = false;
    for (int i = 0; i < count && !xwayland; ++i)
        xwayland = std::strncmp(devices[i].name, "xwayland-", 9) == 0;
    if (devices)
        XIFreeDeviceInfo(devices);
    trap.sync();
    return xwayland;
}

// ---- input ----

namespace {

Atom atomNamed(Display *display, const char *name)
{
    // Xlib keeps the atoms it has asked for: one round trip each, once.
    return XInternAtom(display, name, False);
}

// The client window (one with _NET_WM_PID) that holds `window`, and its
// pid; 0 where none does (the root, a window manager's frame).
Window clientHolding(Display *display, Window window, int &pid)
{
    const Atom wmPid = atomNamed(display, "_NET_WM_PID");
    for (int depth = 0; depth < 16 && window != None && window != PointerRoot; ++depth) {
        const std::vector<unsigned long> pids = x11PropertyValues(display, window, wmPid, XA_CARDINAL, 1);
        if (!pids.empty()) {
            pid = int(pids.front());
            return window;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return 0;
        window = parent;
    }
    return 0;
}

bool isDialog(Display *display, Window window)
{
    const std::vector<unsigned long> types =
        x11PropertyValues(display, window, atomNamed(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 16);
    return std::find(types.begin(), types.end(), atomNamed(display, "_NET_WM_WINDOW_TYPE_DIALOG")) != types.end();
}

// Whether a window manager runs: its check window names itself (a window
// manager that ended leaves the root's properties behind).
bool windowManagerRuns(Display *display)
{
    const Atom check = atomNamed(display, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<unsigned long> named =
        x11PropertyValues(display, DefaultRootWindow(display), check, XA_WINDOW, 1);
    if (named.empty() || named.front() == None)
        return false;
    const std::vector<unsigned long> itself = x11PropertyValues(display, Window(named.front()), check, XA_WINDOW, 1);
    return !itself.empty() && itself.front() == named.front();
}

QString noWindowHasTheKeyboard()
{
    return QCoreApplication::translate("X11Desktop", "No window has the keyboard: the window that had it has gone, "
                                                     "and the window manager has not given it to another yet.");
}

// A window of this program that had the keyboard closed this long ago or
// less: the window manager has not yet given it to the next window, and a
// keystroke would go to none. Past it, the desktop may have no window to give
// it to.
constexpr double keyboardHandOverMs = 1500;

class KeyboardWindowCloseWatch : public QObject
{
public:
    explicit KeyboardWindowCloseWatch(std::atomic<double> &closedAt) : m_closedAt(closedAt) {}

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && object->isWindowType()
            && static_cast<QWindow *>(object) == QGuiApplication::focusWindow())
            m_closedAt = milliseconds();
        return false;
    }

private:
    std::atomic<double> &m_closedAt;
};

// What a window of this program's own that a focus read found is now.
enum class OwnWindow {
    MessageBox,   // one of its message boxes: a keystroke would go into it
    Other,        // another dialog (a file dialog, a name to enter) takes typing
    Gone          // the focus has left it since the read (a box that closed)
};

// Asks the main thread, which closes the program's windows. The server may
// not have done what the program asked of it before `focus` was read (a box
// hidden and deleted meanwhile): the focus is read again after a round trip
// on the program's own connection, which all its requests precede.
OwnWindow ownWindowNow(Window window, Window focus)
{
    const auto answer = std::make_shared<std::atomic<OwnWindow>>(OwnWindow::MessageBox);
    const bool answered = executeInMainThreadAndWaitForCompletion(1000, [window, focus, answer] {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        auto *connection = native ? static_cast<xcb_connection_t *>(native->nativeResourceForIntegration(
                                        QByteArrayLiteral("connection")))
                                  : nullptr;
        if (connection) {
            xcb_get_input_focus_reply_t *reply =
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
            const bool moved = !reply || reply->focus != focus;
            free(reply);
            if (moved) {
                *answer = OwnWindow::Gone;
                return;
            }
        }
        const bool box = qobject_cast<QMessageBox *>(QWidget::find(WId(window))) != nullptr;
        *answer = box ? OwnWindow::MessageBox : OwnWindow::Other;
    });
    // Where the main thread does not answer in time, the box counts as one.
    return answered ? answer->load() : OwnWindow::MessageBox;
}

} // namespace

void x11WatchKeyboardWindowCloses(X11Desktop::Private &d)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    d.keyboardWindowWatch.reset(new KeyboardWindowCloseWatch(d.keyboardWindowClosedAt));
    d.keyboardWindowWatch->moveToThread(application->thread());
    QObject *watch = d.keyboardWindowWatch.get();
    if (QThread::currentThread() == application->thread())
        application->installEventFilter(watch);
    else
        x11RunOnMainThread(watch, [watch] { QCoreApplication::instance()->installEventFilter(watch); });
}

QString X11Desktop::keystrokeTargetUnreachable() const
{
    if (!isValid())
        return {};
    KeyboardHolder holder;
    const QString why = keystrokeTargetUnreachable(holder);
    if (!holder.client && why.isEmpty()) {
        // A window of this program that the main thread is closing is
        // noted once it has closed.
        executeInMainThreadAndWaitForCompletion(1000, [] {});
        const double closedAt = d->keyboardWindowClosedAt;
        if (closedAt >= 0 && milliseconds() - closedAt < keyboardHandOverMs)
            return noWindowHasTheKeyboard();
    }
    if (!holder.ownDialog)
        return why;
    switch (ownWindowNow(holder.ownDialog, holder.focus)) {
    case OwnWindow::MessageBox:
        return QCoreApplication::translate("X11Desktop", "A box of Quintaro's own has the keyboard: the keystroke "
                                                         "would go into it.");
    case OwnWindow::Gone:
        return noWindowHasTheKeyboard();
    case OwnWindow::Other:
        break;
    }
    return why;
}

QString X11Desktop::keystrokeTargetUnreachable(KeyboardHolder &holder) const
{
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Display *display = d->requests;
    X11ErrorTrap trap(display);
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    holder.focus = focus;
    const bool onWindow = focus != None && focus != PointerRoot && focus != DefaultRootWindow(display);
    // While a Wayland window has the keyboard, the compositor gives the X
    // focus to none, or to an InputOnly window of its own.
    XWindowAttributes attributes;
    if (d->xwayland && !(onWindow && x11ShowsOnScreen(display, x11TopLevelOf(display, focus), attributes))) {
        trap.sync();
        return QCoreApplication::translate("X11Desktop", "The focused window is not an X11 window; under Wayland, "
                                                         "keystrokes and clicks reach X11 programs only.");
    }
    int pid = 0;
    const Window client = onWindow ? clientHolding(display, focus, pid) : 0;
    holder.client = client;
    if (client && pid == int(QCoreApplication::applicationPid()) && isDialog(display, client))
        holder.ownDialog = client;
    // The focus window went while it was read (a box of this program that
    // closed).
    const bool focusWent = onWindow && !client && trap.sync() != 0;
    // When the window that had the keyboard goes (a box of this program
    // that closes), the window manager names it as active until it has
    // given the keyboard to the next window; meanwhile no client window has
    // the focus.
    bool betweenWindows = false;
    if (!client && windowManagerRuns(display)) {
        const std::vector<unsigned long> active = x11PropertyValues(
            display, DefaultRootWindow(display), atomNamed(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 1);
        betweenWindows = !active.empty() && active.front() != None
            && !x11ShowsOnScreen(display, Window(active.front()), attributes);
    }
    trap.sync();   // a window that went meanwhile is no error
    if (betweenWindows || focusWent)
        return noWindowHasTheKeyboard();
    return {};
}

QString X11Desktop::pointerTargetUnreachable(const QPoint &point) const
{
    if (!isValid() || !d->xwayland)
        return {};
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Display *display = d->requests;
    X11ErrorTrap trap(display);
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool reachable = false;
    // Wayland windows are not among the root's children: where none of
    // these shows, the point is on one of them (or on the compositor's
    // own).
    if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !reachable; ++i) {
            XWindowAttributes a;
            reachable = x11ShowsOnScreen(display, children[i], a)
                && QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width).contains(point);
        }
        if (children)
            XFree(children);
    }
    trap.sync();
    if (reachable)
        return {};
    return QCoreApplication::translate("X11Desktop", "The point %1, %2 is not on an X11 window; under Wayland, "
                                                     "keystrokes and clicks reach X11 programs only.")
        .arg(point.x())
        .arg(point.y());
}

bool X11Desktop::eventSourceAvailable() const
{
    return isValid();
}

QList<PostedEvent> X11Desktop::postedEvents() const
{
    std::lock_guard<std::mutex> lock(d->logMutex);
    return d->log;
}

void X11Desktop::Private::fakeKey(int x11KeyCode, bool down)
{
    XTestFakeKeyEvent(requests, unsigned(x11KeyCode), down, CurrentTime);
}

void X11Desktop::Private::findHandKeyboards()
{
    // A keyboard may have gone, or go between the list and the questions.
    X11ErrorTrap trap(requests);
    for (XDevice *device : handKeyboards)
        XCloseDevice(requests, device);
    handKeyboards.clear();
    handKeyboardsStale = false;
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(requests, XIAllDevices, &count);
    if (!devices) {
        trap.sync();
        return;
    }
    // The keyboard paired with this client's pointer; the first one where
    // the client has none of its own.
    int pointer = 0;
    XIGetClientPointer(requests, None, &pointer);
    int coreKeyboard = -1;
    for (int i = 0; i < count; ++i) {
        if (pointer ? devices[i].deviceid == pointer : devices[i].use == XIMasterPointer) {
            coreKeyboard = devices[i].attachment;
            break;
        }
    }
    const Atom xtestProperty = XInternAtom(requests, "XTEST Device", True);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo &device = devices[i];
        if (device.use != XISlaveKeyboard || device.attachment != coreKeyboard
            || isXTestDevice(requests, device, xtestProperty))
            continue;
        if (XDevice *opened = XOpenDevice(requests, XID(device.deviceid)))
            handKeyboards.push_back(opened);
    }
    trap.sync();
    XIFreeDeviceInfo(devices);
}

void X11Desktop::Private::readHandsKeymap(char keys[32])
{
    std::memset(keys, 0, 32);
    if (handKeyboardsStale)
        findHandKeyboards();
    X11ErrorTrap trap(requests);
    for (XDevice *device : handKeyboards) {
        XDeviceState *state = XQueryDeviceState(requests, device);
        if (!state)
            continue;
        auto *item = reinterpret_cast<XInputClass *>(state->data);
        for (int c = 0; c < state->num_classes; ++c) {
            if (item->c_class == KeyClass) {
                const auto *keyState = reinterpret_cast<const XKeyState *>(item);
                for (int b = 0; b < 32; ++b)
                    keys[b] |= keyState->keys[b];
            }
            item = reinterpret_cast<XInputClass *>(reinterpret_cast<char *>(item) + item->length);
        }
        XFreeDeviceState(state);
    }
    trap.sync();
}

std::array<int, 2> X11Desktop::Private::modifierKeyCodes(quint64 flag) const
{
    if (flag == kEventFlagMaskLevelThree)
        return levelThreeKeys;
    for (const ModifierKey &m : modifierKeys) {
        if (m.flag != flag)
            continue;
        std::array<int, 2> codes = {x11KeyCodeForNativeKeyCode(m.left), x11KeyCodeForNativeKeyCode(m.right)};
        // Where the right Alt key is AltGr, it is no Alt key.
        for (int &code : codes) {
            if (std::find(levelThreeKeys.cbegin(), levelThreeKeys.cend(), code) != levelThreeKeys.cend())
                code = 0;
        }
        return codes;
    }
    return {};
}

bool X11Desktop::Private::isModifierKey(int x11KeyCode) const
{
    for (const ModifierKey &m : modifierKeys) {
        const std::array<int, 2> codes = modifierKeyCodes(m.flag);
        if (x11KeyCode && std::find(codes.cbegin(), codes.cend(), x11KeyCode) != codes.cend())
            return true;
    }
    return false;
}

void X11Desktop::Private::applyModifiers(quint64 flags)
{
    char keys[32];
    XQueryKeymap(requests, keys);
    for (const ModifierKey &m : modifierKeys) {
        const auto [left, right] = modifierKeyCodes(m.flag);
        const bool held = keyDownIn(keys, left) || keyDownIn(keys, right);
        const bool wanted = flags & m.flag;
        if (wanted && !left) {
            // A layout without a level-three key.
            qWarning() << "Error: the keyboard layout has no key for the modifier" << Qt::hex << m.flag;
        } else if (wanted && !held) {
            // Given back and let go since: XTest still has it down and would
            // take a press for a repeat.
            if (restoredUserKeys.remove(left))
                fakeKey(left, false);
            fakeKey(left, true);
            ownModifierKeys.insert(left);
        } else if (!wanted && held) {
            for (int code : {left, right}) {
                if (!keyDownIn(keys, code))
                    continue;
                fakeKey(code, false);
                if (!ownModifierKeys.remove(code)) {
                    restoredUserKeys.remove(code);
                    liftedUserKeys.insert(code);
                }
            }
        }
    }
    userKeysRestored = !restoredUserKeys.isEmpty();
}

void X11Desktop::Private::giveBackUserModifiers()
{
    for (int code : qAsConst(ownModifierKeys))
        fakeKey(code, false);
    ownModifierKeys.clear();
    if (liftedUserKeys.isEmpty())
        return;
    char hands[32];
    readHandsKeymap(hands);
    for (int code : qAsConst(liftedUserKeys)) {
        if (keyDownIn(hands, code)) {
            fakeKey(code, true);
            restoredUserKeys.insert(code);
        }
    }
    liftedUserKeys.clear();
    // A key let go just before the press above is let go again here; one let
    // go later is told by the server (a raw key release).
    releaseLetGoUserKeys();
}

void X11Desktop::Private::releaseLetGoUserKeys()
{
    if (!restoredUserKeys.isEmpty()) {
        char hands[32];
        readHandsKeymap(hands);
        for (auto it = restoredUserKeys.begin(); it != restoredUserKeys.end();) {
            if (keyDownIn(hands, *it)) {
                ++it;
                continue;
            }
            fakeKey(*it, false);
            it = restoredUserKeys.erase(it);
        }
    }
    userKeysRestored = !restoredUserKeys.isEmpty();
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
        if (event.restoresUserModifiers)
            d->giveBackUserModifiers();
        else
            d->applyModifiers(event.flags);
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
        QPoint at;
        unsigned state = 0;
        queryPointer(display, at, state);
        const quint64 userFlags = d->quartzFlags(state) & ~quint64(kCGEventFlagMaskAlphaShift);
        const quint64 wanted = event.flags & ~quint64(kCGEventFlagMaskNumericPad);
        if (wanted != userFlags)
            d->applyModifiers(wanted);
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
            d->giveBackUserModifiers();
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
    QPoint at;
    unsigned state = 0;
    if (!queryPointer(d->requests, at, state))
        return std::nullopt;
    return QPointF(at);
}

int X11Desktop::pressedMouseButtons() const
{
    if (!isValid())
        return 0;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    // Asked on the connection that posts: the server has taken what was
    // posted before, but for what a grab holds back.
    QPoint at;
    unsigned state = 0;
    if (!queryPointer(d->requests, at, state))
        return 0;
    // Left, right, middle, then the wheel's two steps.
    const unsigned masks[] = {Button1Mask, Button3Mask, Button2Mask, Button4Mask, Button5Mask};
    int buttons = 0;
    for (int bit = 0; bit < int(std::size(masks)); ++bit) {
        if (state & masks[bit])
            buttons |= 1 << bit;
    }
    return buttons;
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
    QPoint at;
    unsigned state = 0;
    queryPointer(d->requests, at, state);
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
    // X's modifier bits are xkbcommon's real modifiers, in the same order.
    const xkb_mod_mask_t levelThree = d->levelThreeMask;
    xkb_state *state = xkb_state_new(keymap);
    for (int keyCode = 0; keyCode < 128; ++keyCode) {
        const int code = x11KeyCodeForNativeKeyCode(keyCode);
        if (!code)
            continue;
        const xkb_mod_mask_t locked = isNumpadKey(keyCode) ? numLock : 0;
        QString texts[6];
        const xkb_mod_mask_t sets[6] = {0, shift, alt, shift | alt, levelThree, shift | levelThree};
        for (int i = 0; i < (levelThree ? 6 : 4); ++i) {
            xkb_state_update_mask(state, sets[i], 0, locked, 0, 0, group);
            texts[i] = keyText(state, xkb_keycode_t(code));
        }
        layout->setKey(keyCode, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]);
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
