// Synthesised keyboard, mouse and scroll events and the live modifier state.

#include "platform.h"

#include "keyboardlayout.h"
#include "waitinterruption.h"

#include <QDebug>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// One row ties together the three encodings of a modifier. The converters below all walk the same
// table, so a row added there reaches each of them.
struct ModifierBits
{
    Qt::KeyboardModifier qt;
    unsigned long long native;
    // Zero marks a modifier without a Carbon bit; or-ing it in leaves the result unchanged.
    int carbon;
};

// Command and Control never reach the key translation, so they have no
// Carbon counterpart. AltGr selects the layout's third level in it.
const ModifierBits modifierTable[] = {
    {Qt::ShiftModifier, kCGEventFlagMaskShift, 0x0200},
    {Qt::ControlModifier, kCGEventFlagMaskCommand, 0},
    {Qt::AltModifier, kCGEventFlagMaskAlternate, 0x0800},
    {Qt::MetaModifier, kCGEventFlagMaskControl, 0},
    {Qt::KeypadModifier, kCGEventFlagMaskNumericPad, 0},
    {Qt::GroupSwitchModifier, kEventFlagMaskLevelThree, KeyboardLayout::LevelThreeState << 8},
};

// Bits outside this mask are dropped from the live state before postKeyboardEvent() compares it
// with the wanted flags, as they would otherwise count as a difference in modifiers.
constexpr unsigned long long physicalModifierMask = 0x3f0000 | kEventFlagMaskLevelThree;

// Left button events and plain moves both fall to 0.
int buttonForEventType(int type)
{
    switch (type) {
    case kCGEventRightMouseDown: case kCGEventRightMouseUp: case kCGEventRightMouseDragged:
        return 1;
    case kCGEventOtherMouseDown: case kCGEventOtherMouseUp: case kCGEventOtherMouseDragged:
        return 2;
    default:
        return 0;
    }
}

bool isMovementType(int type)
{
    return type == kCGEventMouseMoved || type == kCGEventLeftMouseDragged
        || type == kCGEventRightMouseDragged || type == kCGEventOtherMouseDragged;
}

// A fresh event of the HID system state carries the pointer's position.
PostedEvent createEvent(PlatformBackend *backend)
{
    // When the pointer's position can't be read, the event starts at (0, 0).
    PostedEvent event;
    event.location = backend->pointerLocation().value_or(QPointF());
    return event;
}

} // namespace

// Shift with Control, for example, gives the Shift and Command flags, since Qt's Control stands
// for Command here and its Meta for Control. Modifiers without a row are dropped.
unsigned long long getNativeModifiers(Qt::KeyboardModifiers modifiers)
{
    unsigned long long flags = 0;
    for (const ModifierBits &m : modifierTable) {
        if (modifiers & m.qt)
            flags |= m.native;
    }
    return flags;
}

Qt::KeyboardModifiers getQtModifiers(unsigned long long flags)
{
    Qt::KeyboardModifiers modifiers;
    for (const ModifierBits &m : modifierTable) {
        if (flags & m.native)
            modifiers |= m.qt;
    }
    return modifiers;
}

// Shift with Alt gives 0x0200 | 0x0800 = 0x0a00, while Control adds nothing.
int getCarbonModifiers(Qt::KeyboardModifiers modifiers)
{
    int carbon = 0;
    for (const ModifierBits &m : modifierTable) {
        if (modifiers & m.qt)
            carbon |= m.carbon;
    }
    return carbon;
}

void postKeyboardEvent(int keyCode, Qt::KeyboardModifiers modifiers)
{
    PlatformBackend *backend = platformBackend();
    // Read before anything is posted, so that the trailing event can return to the state the user
    // really held.
    const unsigned long long currentFlags = backend->modifierFlags() & physicalModifierMask;
    // The keypad flag follows from the key code alone, whatever the caller passed.
    unsigned long long wantedFlags = getNativeModifiers(modifiers & ~Qt::KeypadModifier);
    if (isNumpadKey(keyCode))
        wantedFlags |= kCGEventFlagMaskNumericPad;

    // Checked before the first post, so that no partial key sequence goes out.
    if (!backend->eventSourceAvailable()) {
        qCritical() << "Error: failed to create keyboard events";
        return;
    }
    PostedEvent leading = createEvent(backend);
    PostedEvent keyDown = leading;
    PostedEvent keyUp = leading;
    PostedEvent trailing = leading;
    leading.type = trailing.type = kCGEventFlagsChanged;
    keyDown.type = kCGEventKeyDown;
    keyUp.type = kCGEventKeyUp;
    const qint64 keyboardType = getCurrentKeyboardType();
    // The loop goes over pointers because it must change the two events themselves, not copies.
    for (PostedEvent *e : {&keyDown, &keyUp}) {
        e->keyCode = keyCode;
        e->keyboardType = keyboardType;
    }
    leading.flags = keyDown.flags = keyUp.flags = wantedFlags;
    trailing.flags = currentFlags;
    trailing.restoresUserModifiers = true;

    // With nothing held and a plain key wanted, only the key down and up are posted. If the user
    // holds Command, the flags differ, and the key is wrapped in two flag changes. A keypad key's
    // own flag can make that difference too.
    const bool modifiersDiffer = wantedFlags != currentFlags;
    if (modifiersDiffer)
        backend->postEvent(leading);
    backend->postEvent(keyDown);
    backend->postEvent(keyUp);
    // The trailing event gives the user's own modifiers back.
    if (modifiersDiffer)
        backend->postEvent(trailing);
}

// Takes native flags, not Qt ones; the button is derived from the event type.
void postMouseEventCGEventInterface(int type, double x, double y, int clickCount,
                                    unsigned long long flags)
{
    PlatformBackend *backend = platformBackend();
    if (!backend->eventSourceAvailable()) {
        qWarning() << "Error: failed to create a mouse event: no event source";
        return;
    }
    const int button = buttonForEventType(type);
    PostedEvent event = createEvent(backend);
    event.type = type;
    event.button = button;
    event.location = QPointF(x, y);
    event.flags = flags;
    if (isMovementType(type)) {
        // The deltas are measured from where the pointer stands before the event is posted: from
        // (100, 50) to (110, 45) they are 10 and -5.
        const QPoint current = currentMouseLocation();
        event.deltaX = int(x - current.x());
        event.deltaY = int(y - current.y());
    }
    // Drags keep the click count of their press; plain moves have none.
    if (type != kCGEventMouseMoved)
        event.clickCount = clickCount;
    backend->postEvent(event);
}

void postMouseMove(QPoint point)
{
    postMouseEventCGEventInterface(kCGEventMouseMoved, point.x(), point.y(), 0, 0);
}

// Button 1 is the right one; any other value posts a left button event, here and in the two
// functions below.
void postMouseDown(QPoint point, int button, int clickCount, Qt::KeyboardModifiers modifiers)
{
    postMouseEventCGEventInterface(button == 1 ? kCGEventRightMouseDown : kCGEventLeftMouseDown,
                                   point.x(), point.y(), clickCount, getNativeModifiers(modifiers));
}

void postMouseUp(QPoint point, int button, int clickCount, Qt::KeyboardModifiers modifiers)
{
    postMouseEventCGEventInterface(button == 1 ? kCGEventRightMouseUp : kCGEventLeftMouseUp,
                                   point.x(), point.y(), clickCount, getNativeModifiers(modifiers));
}

void postMouseDragged(QPoint point, int button, int clickCount, Qt::KeyboardModifiers modifiers)
{
    postMouseEventCGEventInterface(button == 1 ? kCGEventRightMouseDragged : kCGEventLeftMouseDragged,
                                   point.x(), point.y(), clickCount, getNativeModifiers(modifiers));
}

void postScrollEvent(QPoint point, int horizontal, int vertical, Qt::KeyboardModifiers modifiers)
{
    PlatformBackend *backend = platformBackend();
    if (!backend->eventSourceAvailable()) {
        qWarning() << "Error: failed to create scroll wheel event";
        return;
    }
    PostedEvent event = createEvent(backend);
    event.type = kCGEventScrollWheel;
    event.scrollUnit = 0;
    event.wheelCount = 2;
    // The vertical amount goes into the first wheel, although the parameters name the horizontal
    // one first.
    event.wheel1 = vertical;
    event.wheel2 = horizontal;
    event.location = QPointF(point);
    event.flags = getNativeModifiers(modifiers);
    backend->postEvent(event);
}

// A failure returns (0, 0), which a caller can't tell from a real position there.
QPoint currentMouseLocation()
{
    PlatformBackend *backend = platformBackend();
    if (!backend->eventSourceAvailable()) {
        qWarning() << "Error: currentMouseLocation: could not create event source";
        return {};
    }
    const std::optional<QPointF> location = backend->pointerLocation();
    if (!location) {
        qWarning() << "Error: currentMouseLocation: could not create event";
        return {};
    }
    // Truncation goes toward zero: 10.9 becomes 10 and -3.7 becomes -3.
    return QPoint(int(std::trunc(location->x())), int(std::trunc(location->y())));
}

int pressedMouseButtons()
{
    return platformBackend()->pressedMouseButtons();
}

// Waits until no button is down beyond those in the bit mask heldBefore. With heldBefore 1 and a
// state of 3, bit 2 remains and the wait goes on; a state of 1 ends it with true. The state is
// tested before the deadline, so even a timeout of 0 succeeds if the buttons are already up.
bool waitForPostedMouseButtonsToBeTaken(int heldBefore, int timeoutMs)
{
    const double deadline = milliseconds() + timeoutMs;
    while (pressedMouseButtons() & ~heldBefore) {
        // A timeout and an interruption both return false.
        if (milliseconds() >= deadline || waitIsInterrupted())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QString keystrokeTargetUnreachable()
{
    return platformBackend()->keystrokeTargetUnreachable();
}

QString pointerTargetUnreachable(QPoint point)
{
    return platformBackend()->pointerTargetUnreachable(point);
}

bool escapeKeyIsDown()
{
    return platformBackend()->keyIsDown(53);
}

Qt::KeyboardModifiers getCurrentModifiers()
{
    return getQtModifiers(platformBackend()->modifierFlags());
}

// The backend's interval is in seconds: 0.5 gives 500, and 3 is capped at 1000.
int getDoubleClickTimeInMS()
{
    const int ms = int(platformBackend()->doubleClickInterval() * 1000);
    return qBound(0, ms, 1000);
}

// A steady clock doesn't jump when the system time is set. Its starting point is arbitrary, so
// only differences between two readings mean anything.
double milliseconds()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return double(ns.count()) / 1000000.0;
}
