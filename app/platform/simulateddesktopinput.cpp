// The simulated desktop's input: the pointer, held keys and modifier flags,
// the log of posted events, and the keyboard layouts.

#include "simulateddesktop.h"
#include "simulateddesktop_p.h"

#include "keyboardlayout.h"
#include "platform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>

namespace {

// A wheel's steps, after the three buttons.
constexpr int wheelButtons = 1 << 3;

// The button that an event presses or lets go: bit 0 left, 1 right, 2 other.
int buttonOf(int type, bool &down)
{
    // Set for each type, so a move or drag gives down = false together with button 0, and the
    // caller's bit operations then change nothing.
    down = type == kCGEventLeftMouseDown || type == kCGEventRightMouseDown || type == kCGEventOtherMouseDown;
    switch (type) {
    case kCGEventLeftMouseDown: case kCGEventLeftMouseUp:
        return 1;
    case kCGEventRightMouseDown: case kCGEventRightMouseUp:
        return 2;
    case kCGEventOtherMouseDown: case kCGEventOtherMouseUp:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// ---- input ----

void SimulatedDesktop::setEventSourceAvailable(bool available)
{
    Locker locker(m_mutex);
    m_eventSourceAvailable = available;
}

// An empty value makes pointerLocation report no position, unless the real services supply one.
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

// While the pointer is held, button releases are collected instead of applied. Ending the hold
// applies them all at once.
void SimulatedDesktop::holdPointer(bool held)
{
    Locker locker(m_mutex);
    m_pointerHeld = held;
    if (!held) {
        // Example: the left button goes down, so m_pressedButtons is 1. Its release during the
        // hold only sets bit 1 in m_buttonsLetGoWhileHeld. Here 1 & ~1 gives 0, and the button is
        // up.
        m_pressedButtons &= ~m_buttonsLetGoWhileHeld;
        m_buttonsLetGoWhileHeld = 0;
    }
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
    // Zero and negative limits both mean that the log grows without bound.
    m_postedEventLimit = qMax(0, limit);
    // Shortens the existing log at once: with 103 events and a limit of 100, the first 3 go. The
    // log of delivered events shares the limit but is trimmed at its next delivery.
    if (m_postedEventLimit > 0 && m_events.size() > m_postedEventLimit)
        m_events.erase(m_events.begin(), m_events.end() - m_postedEventLimit);
}

bool SimulatedDesktop::eventSourceAvailable() const
{
    Locker locker(m_mutex);
    return m_eventSourceAvailable;
}

// Logs the event and then updates the state that keyIsDown, modifierFlags, pointerLocation and
// pressedMouseButtons read, all under one lock, so that other threads do not see one without the
// other.
void SimulatedDesktop::postEvent(const PostedEvent &event)
{
    Locker locker(m_mutex);
    m_events.append(event);
    // The stored copy gets the time of posting, whatever timestamp the caller filled in.
    m_events.last().timestamp = milliseconds();
    if (m_postedEventLimit > 0 && m_events.size() > m_postedEventLimit)
        m_events.erase(m_events.begin(), m_events.end() - m_postedEventLimit);
    // The system state follows what was posted at the HID level.
    switch (event.type) {
    // Held keys form a set, so a repeated key down changes nothing and a single key up ends it.
    // The flags of key events do not reach m_modifierFlags.
    case kCGEventKeyDown:
        m_heldKeys.insert(event.keyCode);
        break;
    case kCGEventKeyUp:
        m_heldKeys.remove(event.keyCode);
        break;
    case kCGEventFlagsChanged:
        m_modifierFlags = event.flags;
        break;
    case kCGEventScrollWheel:
        // A wheel step has no release of its own. During a hold it is marked as pressed and as let
        // go together, so it shows as 8 in pressedMouseButtons until the hold ends. Without a hold
        // it leaves no trace in the button state.
        if (m_pointerHeld) {
            m_pressedButtons |= wheelButtons;
            m_buttonsLetGoWhileHeld |= wheelButtons;
        }
        break;
    case kCGEventLeftMouseDown: case kCGEventLeftMouseUp: case kCGEventRightMouseDown:
    case kCGEventRightMouseUp: case kCGEventMouseMoved: case kCGEventLeftMouseDragged:
    case kCGEventRightMouseDragged: case kCGEventOtherMouseDown: case kCGEventOtherMouseUp:
    case kCGEventOtherMouseDragged:
        // Clicks and drags move the pointer as well as plain moves do, so a click needs no move
        // posted before it.
        m_pointer = event.location;
        {
            bool down = false;
            const int button = buttonOf(event.type, down);
            // A press counts at once even during a hold; only releases are put off.
            if (down)
                m_pressedButtons |= button;
            else if (m_pointerHeld)
                m_buttonsLetGoWhileHeld |= button;
            else
                m_pressedButtons &= ~button;
        }
        // QCursor needs a QGuiApplication. The cast gives null when there is no application or
        // only a QCoreApplication, and the simulated position is then the only one that moves.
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
    // With real services the true cursor wins over m_pointer, so a position given to
    // setPointerLocation is not reported.
    if (m_realServices && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QPointF(QCursor::pos());
    return m_pointer;
}

int SimulatedDesktop::pressedMouseButtons() const
{
    // Buttons add up as bits: left is 1, right 2, other 4 and wheel 8, so left and right together
    // read 3. There is no real-service path here.
    Locker locker(m_mutex);
    return m_pressedButtons;
}

bool SimulatedDesktop::keyIsDown(int keyCode) const
{
    // Answers from setKeyDown and posted key events alone, even when real services are on.
    Locker locker(m_mutex);
    return m_heldKeys.contains(keyCode);
}

quint64 SimulatedDesktop::modifierFlags() const
{
    Locker locker(m_mutex);
    // The real keyboard's modifiers are translated to native flags and take the place of
    // m_modifierFlags.
    if (m_realServices && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return getNativeModifiers(QGuiApplication::queryKeyboardModifiers());
    return m_modifierFlags;
}

double SimulatedDesktop::doubleClickInterval() const
{
    Locker locker(m_mutex);
    // Qt gives milliseconds while this interface uses seconds, so 400 becomes 0.4. Dividing by
    // 1000.0 keeps the fraction that an integer division would lose.
    if (m_realServices && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    return m_doubleClickInterval;
}

// ---- keyboard layouts ----

void SimulatedDesktop::addKeyboardLayout(const QSharedPointer<KeyboardLayout> &layout)
{
    // The layout must not be null, since its identifier is read for the key. A second layout with
    // the same identifier replaces the first.
    Locker locker(m_mutex);
    m_layouts.insert(layout->identifier(), layout);
}

QSharedPointer<KeyboardLayout> SimulatedDesktop::keyboardLayout(const QString &identifier) const
{
    Locker locker(m_mutex);
    // An unknown identifier gives a null pointer, so callers have to check the result.
    return m_layouts.value(identifier);
}

void SimulatedDesktop::selectKeyboardLayout(const QString &identifier)
{
    {
        // The lock covers the assignment alone, because notifyKeyboardLayoutObservers takes it
        // itself. The identifier is not checked: if no such layout was added,
        // currentKeyboardLayout returns null.
        Locker locker(m_mutex);
        m_currentLayout = identifier;
    }
    notifyKeyboardLayoutObservers();
}

void SimulatedDesktop::setASCIICapableKeyboardLayout(const QString &identifier)
{
    // Unlike selectKeyboardLayout, this does not notify the layout observers.
    Locker locker(m_mutex);
    m_asciiLayout = identifier;
}

void SimulatedDesktop::setKeyboardType(qint64 type)
{
    Locker locker(m_mutex);
    m_keyboardType = type;
}

// Queues one call per observer on the main thread instead of calling them here, so it can be used
// from other threads.
void SimulatedDesktop::notifyKeyboardLayoutObservers()
{
    QList<int> tokens;
    {
        Locker locker(m_mutex);
        // Tokens are collected rather than callbacks, so that an observer removed before its
        // queued call runs is not called any more.
        tokens = m_layoutObservers.keys();
    }
    for (int token : tokens) {
        // The task captures this, so the desktop has to outlive the calls still queued.
        postToMainThread([this, token] {
            std::function<void()> callback;
            {
                Locker locker(m_mutex);
                callback = m_layoutObservers.value(token);
            }
            // A removed token looks up as an empty function, and calling that would throw. The
            // call itself is made without the lock, so an observer may remove itself.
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
