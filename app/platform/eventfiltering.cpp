#include "eventfiltering.h"

#include "mainthreadobject.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace {

const int startTimeoutMs = 2000;

const quint64 keyMask = (quint64(1) << kCGEventKeyDown) | (quint64(1) << kCGEventKeyUp);
const quint64 modifierMask = quint64(1) << kCGEventFlagsChanged;

// Guards the taps, the flags, the receiver's proxy and the key set.
std::recursive_mutex interceptionMutex;
bool interceptionActive = false;
QPointer<EventFilteringProxy> receiverProxy;
QSet<QString> interceptedKeystrokes;
int keyboardTap = 0;
int modifierTap = 0;
const bool modifierTapEnabled = false;

EventFilteringProxy *keystrokeProxy()
{
    static EventFilteringProxy *proxy = movedToMainThread(new EventFilteringProxy);
    return proxy;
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
    const long keyCode = event.keyCode;
    const Qt::KeyboardModifiers modifiers = getQtModifiers(event.flags);
    if (!wanted.isEmpty()
        && !wanted.contains(nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(keyCode), modifiers)))
        return true;
    if (event.type == kCGEventKeyDown)
        QMetaObject::invokeMethod(keystrokeProxy(), "keystrokeEvent", Qt::QueuedConnection, Q_ARG(long, keyCode),
                                  Q_ARG(Qt::KeyboardModifiers, modifiers));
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
        bool ok = true;
        {
            std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
            if (!keyboardTap) {
                keyboardTap = backend->createEventTap(keyMask, false, &keystrokeTapFunction);
                if (keyboardTap) {
                    backend->setEventTapEnabled(keyboardTap, interceptionActive);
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
    std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
    if (receiverProxy)
        receiverProxy->deleteLater();
    auto *proxy = new EventFilteringProxy;
    proxy->moveToThread(receiver->thread());
    receiverProxy = proxy;
    QObject::connect(keystrokeProxy(), &EventFilteringProxy::keystrokeEvent, proxy,
                     &EventFilteringProxy::keystrokeEvent);
    QObject::connect(proxy, SIGNAL(keystrokeEvent(long,Qt::KeyboardModifiers)), receiver, slot);
    QObject::connect(receiver, &QObject::destroyed, keystrokeProxy(), [] { osxEndInterceptingKeystrokes(); });
    interceptedKeystrokes = keystrokes;
    interceptionActive = true;
    if (keyboardTap)
        platformBackend()->setEventTapEnabled(keyboardTap, true);
}

void osxEndInterceptingKeystrokes()
{
    std::lock_guard<std::recursive_mutex> locker(interceptionMutex);
    interceptionActive = false;
    if (receiverProxy)
        receiverProxy->deleteLater();
    receiverProxy = nullptr;
    if (keyboardTap)
        platformBackend()->setEventTapEnabled(keyboardTap, false);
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
