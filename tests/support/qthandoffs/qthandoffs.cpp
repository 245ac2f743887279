// Qt's own hand-offs between threads, stated for ThreadSanitizer.
#include "qthandoffs.h"

#include "kvfhandoff.h"

#if defined(KVF_THREAD_SANITIZER)
#include <private/qobject_p.h>

namespace {

// Qt hands signals and events between threads through locks and atomics in
// its own library, which ThreadSanitizer does not see. These hooks state
// the order that Qt gives: what a thread did before it emitted a signal
// happens before a queued slot of that signal runs, and what a thread did
// before it posted an event to an object (releasing the object) happens
// before the event is delivered.
void releaseAtEmission(QObject *sender, int, void **)
{
    KVFHandOffRelease(sender);
}

bool acquireAtDelivery(void **data)
{
    auto *receiver = static_cast<QObject *>(data[0]);
    auto *event = static_cast<QEvent *>(data[1]);
    KVFHandOffAcquire(receiver);
    if (event->type() == QEvent::MetaCall) {
        if (const QObject *sender = static_cast<QAbstractMetaCallEvent *>(event)->sender())
            KVFHandOffAcquire(sender);
    }
    return false;
}

} // namespace

void stateQtHandOffs()
{
    static bool stated = false;
    if (stated)
        return;
    stated = true;
    static QSignalSpyCallbackSet callbacks = {&releaseAtEmission, nullptr, nullptr, nullptr};
    qt_register_signal_spy_callbacks(&callbacks);
    QInternal::registerCallback(QInternal::EventNotifyCallback, &acquireAtDelivery);
}

namespace {
// For programs without the test harness, such as the clients that tests
// start as processes of their own.
[[maybe_unused]] const bool statedAtStart = (stateQtHandOffs(), true);
} // namespace
#else
void stateQtHandOffs()
{
}
#endif
