// Qt's own hand-offs between threads, stated for ThreadSanitizer.
#include "qthandoffs.h"

#if defined(__SANITIZE_THREAD__)
#include <private/qobject_p.h>

// The dynamic annotations merge what several threads released on one token.
extern "C" void AnnotateHappensBefore(const char *file, int line, const volatile void *address);
extern "C" void AnnotateHappensAfter(const char *file, int line, const volatile void *address);

namespace {

// Qt hands signals and events between threads through locks and atomics in
// its own library, which ThreadSanitizer does not see. These hooks state
// the order that Qt gives: what a thread did before it emitted a signal
// happens before a queued slot of that signal runs, and what a thread did
// before it posted an event to an object (releasing the object) happens
// before the event is delivered.
void releaseAtEmission(QObject *sender, int, void **)
{
    AnnotateHappensBefore(__FILE__, __LINE__, sender);
}

bool acquireAtDelivery(void **data)
{
    auto *receiver = static_cast<QObject *>(data[0]);
    auto *event = static_cast<QEvent *>(data[1]);
    AnnotateHappensAfter(__FILE__, __LINE__, receiver);
    if (event->type() == QEvent::MetaCall) {
        if (const QObject *sender = static_cast<QAbstractMetaCallEvent *>(event)->sender())
            AnnotateHappensAfter(__FILE__, __LINE__, sender);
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
