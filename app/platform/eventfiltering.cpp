#include "eventfiltering.h"

#include "mainthreadobject.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace {

const int startTimeoutMs = 2000;

const quint64 keyMask = (quint64(1) << kCGEventKeyDown) | (quint64(1) << kCGEventKeyUp);
const quint64 modifierMask = quint64(1) << kCGEventFlagsChanged;

// Guards the taps, the flags, the receiver and its proxy, the key set and
// the window system's grab.
std::recursive_mutex interceptionMutex;
bool interceptionActive = false;
QPointer<EventFilteringProxy> receiverProxy;
const QObject *currentReceiver = nullptr;
QSet<QString> interceptedKeystrokes;
// The backend whose own grab serves the interception; null when the tap does.
PlatformBackend *grabbingBackend = nullptr;
int keyboardTap = 0;
int modifierTap = 0;
const bool modifierTapEnabled = false;

EventFilteringProxy *keystrokeProxy()
{
    static EventFilteringProxy *proxy = movedToMainThread(new EventFilteringProxy);
    return proxy;
}

// Hands one intercepted key press to the receiver, queued; from any thread.
void deliverKeystroke(long keyCode, Qt::KeyboardModifiers modifiers)
{
    QMetaObject::invokeMethod(keystrokeProxy(), "keystrokeEvent", Qt::QueuedConnection, Q_ARG(long, keyCode),
                              Q_ARG(Qt::KeyboardModifiers, modifiers));
}

// Tells the receiver of every key of a key that has no key code; from any
// thread.
void deliverUnrecordableKey(const QString &keyName)
{
    QMetaObject::invokeMethod(keystrokeProxy(), "unrecordableKeyEvent", Qt::QueuedConnection,
                              Q_ARG(QString, keyName));
}

// The name of a key of this program's own windows as Qt gives it ("Print",
// "ScrollLock"); empty for a key Qt does not know.
QString keyNameOfEvent(const QKeyEvent *event)
{
    const int key = event->key();
    if (key == 0 || key == Qt::Key_unknown)
        return QString();
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

bool isIntercepted(const QSet<QString> &wanted, int keyCode, Qt::KeyboardModifiers modifiers)
{
    return wanted.isEmpty()
        || (keyCode >= 0 && wanted.contains(nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(keyCode), modifiers)));
}

// Key events of this program's own windows are part of the system-wide
// stream: while interception runs they are taken like any other (a
// backend without a grab of its own sees them only here).
class OwnKeyEventInterceptor : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched)
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const int keyCode = nativeKeyCodeForKeyEvent(key);
        const Qt::KeyboardModifiers modifiers = key->modifiers()
            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier);
        QSet<QString> wanted;
        {
            std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
            if (!interceptionActive)
                return false;
            wanted = interceptedKeystrokes;
        }
        if (!isIntercepted(wanted, keyCode, modifiers))
            return false;
        // Taken here, the key is no shortcut of any window.
        event->accept();
        if (type == QEvent::KeyPress && keyCode >= 0 && !isModifierKeyCode(keyCode))
            deliverKeystroke(keyCode, modifiers);
        else if (type == QEvent::KeyPress && keyCode < 0 && wanted.isEmpty())
            deliverUnrecordableKey(keyNameOfEvent(key));
        return true;
    }
};

OwnKeyEventInterceptor *ownKeyEventInterceptor()
{
    static OwnKeyEventInterceptor *interceptor = movedToMainThread(new OwnKeyEventInterceptor);
    return interceptor;
}

// Watches the application's key events while interception runs; main thread.
void watchOwnKeyEvents(bool watch)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return;
    if (watch)
        application->installEventFilter(ownKeyEventInterceptor());
    else
        application->removeEventFilter(ownKeyEventInterceptor());
}

// The key codes and modifiers of canonical keystroke texts; false when one
// names no key.
bool nativeKeystrokes(const QSet<QString> &texts, QList<QPair<int, Qt::KeyboardModifiers>> &keystrokes)
{
    for (const QString &text : texts) {
        Qt::KeyboardModifiers modifiers;
        const QList<int> keyCodes = nativeKeyCodesForCanonicalRepresentation(text, modifiers);
        if (keyCodes.isEmpty())
            return false;
        for (int keyCode : keyCodes)
            keystrokes.append({keyCode, modifiers});
    }
    return true;
}

// Starts or ends the window system's own grab and the tap; under the mutex.
void updateKeystrokeTaking(QObject *receiver)
{
    PlatformBackend *backend = platformBackend();
    if (grabbingBackend == backend) {
        backend->releaseKeystrokeGrab();
        backend->setUnrecordableKeyHandler(nullptr);
    }
    grabbingBackend = nullptr;
    if (interceptionActive) {
        QList<QPair<int, Qt::KeyboardModifiers>> keystrokes;
        QWidget *window = receiver && receiver->isWidgetType() ? static_cast<QWidget *>(receiver)->window() : nullptr;
        const auto grabbed = [](int keyCode, quint64 flags, bool pressed) {
            if (pressed && keyCode >= 0 && !isModifierKeyCode(keyCode))
                deliverKeystroke(keyCode, getQtModifiers(flags));
        };
        // A set that names no key of this layout takes nothing, not everything.
        if (nativeKeystrokes(interceptedKeystrokes, keystrokes)
            && (interceptedKeystrokes.isEmpty() || !keystrokes.isEmpty())
            && backend->grabKeystrokes(keystrokes, window, grabbed))
            grabbingBackend = backend;
        if (grabbingBackend && interceptedKeystrokes.isEmpty())
            backend->setUnrecordableKeyHandler(&deliverUnrecordableKey);
    }
    if (keyboardTap)
        backend->setEventTapEnabled(keyboardTap, interceptionActive && !grabbingBackend);
    watchOwnKeyEvents(interceptionActive);
}

EventFilteringProxy *modifierProxy()
{
    static EventFilteringProxy *proxy = movedToMainThread(new EventFilteringProxy);
    return proxy;
}

bool keystrokeTapFunction(const TapEvent &event)
{
    if (event.type == kCGEventTapDisabledByUserInput)
        return true;
    QSet<QString> wanted;
    {
        std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
        if (event.type == kCGEventTapDisabledByTimeout) {
            if (keyboardTap)
                platformBackend()->setEventTapEnabled(keyboardTap, true);
            return true;
        }
        // A copy, so that a beginning on another thread cannot change it
        // under the comparison.
        wanted = interceptedKeystrokes;
    }
    const Qt::KeyboardModifiers modifiers = getQtModifiers(event.flags);
    if (!isIntercepted(wanted, event.keyCode, modifiers))
        return true;
    if (event.type == kCGEventKeyDown)
        deliverKeystroke(event.keyCode, modifiers);
    return false;
}

bool modifierTapFunction(const TapEvent &event)
{
    if (event.type == kCGEventTapDisabledByTimeout) {
        std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
        if (modifierTap)
            platformBackend()->setEventTapEnabled(modifierTap, modifierTapEnabled);
        return true;
    }
    if (event.type == kCGEventFlagsChanged)
        QMetaObject::invokeMethod(modifierProxy(), "modifierEvent", Qt::QueuedConnection,
                                  Q_ARG(Qt::KeyboardModifiers, getQtModifiers(event.flags)));
    return true;
}

class EventTapThread : public QThread
{
public:
    std::promise<bool> started;
    std::atomic<bool> succeeded{false};

protected:
    void run() override
    {
        PlatformBackend *backend = platformBackend();
        // Taps that see no key of the system are no news for the log.
        const bool told = backend->keyEventTapsAreSystemWide();
        bool ok = true;
        {
            std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
            if (!keyboardTap) {
                keyboardTap = backend->createEventTap(keyMask, false, &keystrokeTapFunction);
                if (keyboardTap) {
                    backend->setEventTapEnabled(keyboardTap, interceptionActive && !grabbingBackend);
                    if (told)
                        qDebug() << "Created keyboard event tap";
                } else {
                    qWarning() << "Error: failed to create the keyboard event tap.";
                    ok = false;
                }
            }
        }
        if (ok) {
            std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
            if (!modifierTap) {
                modifierTap = backend->createEventTap(modifierMask, true, &modifierTapFunction);
                if (modifierTap) {
                    backend->setEventTapEnabled(modifierTap, modifierTapEnabled);
                    if (told)
                        qDebug() << "Created modifier event tap";
                } else {
                    qWarning() << "Error: failed to create the modifier event tap.";
                    ok = false;
                }
            }
        }
        succeeded = ok && keyboardTap && modifierTap;
        started.set_value(succeeded);
        // The loop runs until the process ends.
        exec();
    }
};

EventTapThread *eventTapThread = nullptr;

// Whether the proxy still serves the interception running now: keys taken
// before an ending but handed over after it are dropped.
bool servesInterception(const EventFilteringProxy *proxy)
{
    std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
    return receiverProxy == proxy;
}

} // namespace

bool initializeEventFiltering()
{
    return osxInitializeEventFiltering();
}

bool osxInitializeEventFiltering()
{
    qRegisterMetaType<Qt::KeyboardModifier>("Qt::KeyboardModifier");
    qRegisterMetaType<Qt::KeyboardModifiers>("Qt::KeyboardModifiers");
    keystrokeProxy();
    modifierProxy();
    if (eventTapThread) {
        qWarning() << "Tried to create event filtering thread when it already exists!";
        return false;
    }
    eventTapThread = new EventTapThread;
    std::future<bool> result = eventTapThread->started.get_future();
    eventTapThread->start();
    if (result.wait_for(std::chrono::milliseconds(startTimeoutMs)) == std::future_status::ready)
        return result.get();
    qWarning() << "Error: event filtering thread failed to indicate success or failure";
    return false;
}

void beginInterceptingKeystrokes(QObject *receiver, const char *slot, const QSet<QString> &keystrokes)
{
    osxBeginInterceptingKeystrokes(receiver, slot, keystrokes);
}

void endInterceptingKeystrokes()
{
    osxEndInterceptingKeystrokes();
}

void osxBeginInterceptingKeystrokes(QObject *receiver, const char *slot, const QSet<QString> &keystrokes)
{
    qRegisterMetaType<Qt::KeyboardModifiers>("Qt::KeyboardModifiers");
    std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
    if (receiverProxy)
        receiverProxy->deleteLater();
    auto *proxy = new EventFilteringProxy;
    proxy->moveToThread(receiver->thread());
    receiverProxy = proxy;
    currentReceiver = receiver;
    QObject::connect(keystrokeProxy(), &EventFilteringProxy::keystrokeEvent, proxy,
                     [proxy](long keyCode, Qt::KeyboardModifiers modifiers) {
                         if (servesInterception(proxy))
                             emit proxy->keystrokeEvent(keyCode, modifiers);
                     });
    QObject::connect(proxy, SIGNAL(keystrokeEvent(long,Qt::KeyboardModifiers)), receiver, slot);
    if (keystrokes.isEmpty() && receiver->metaObject()->indexOfSlot("unrecordableKeyPressed(QString)") >= 0) {
        QObject::connect(keystrokeProxy(), &EventFilteringProxy::unrecordableKeyEvent, proxy,
                         [proxy](const QString &keyName) {
                             if (servesInterception(proxy))
                                 emit proxy->unrecordableKeyEvent(keyName);
                         });
        QObject::connect(proxy, SIGNAL(unrecordableKeyEvent(QString)), receiver, SLOT(unrecordableKeyPressed(QString)));
    }
    // Ends with the proxy: a receiver replaced earlier ends nothing when it goes.
    QObject::connect(receiver, &QObject::destroyed, proxy, [receiver] {
        std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
        if (currentReceiver == receiver)
            osxEndInterceptingKeystrokes();
    });
    interceptedKeystrokes = keystrokes;
    interceptionActive = true;
    updateKeystrokeTaking(receiver);
}

void osxEndInterceptingKeystrokes()
{
    std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
    interceptionActive = false;
    if (receiverProxy)
        receiverProxy->deleteLater();
    receiverProxy = nullptr;
    currentReceiver = nullptr;
    updateKeystrokeTaking(nullptr);
}

bool eventFilteringIsRunning()
{
    return eventTapThread && eventTapThread->succeeded;
}

bool keystrokeInterceptionIsActive()
{
    std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
    return interceptionActive;
}

const QObject *keystrokeInterceptionReceiver()
{
    std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
    return interceptionActive ? currentReceiver : nullptr;
}
