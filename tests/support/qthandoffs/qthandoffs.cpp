// Qt's own hand-offs between threads, stated for ThreadSanitizer.
#include "qthandoffs.h"

#include "kvfhandoff.h"

#if defined(KVF_THREAD_SANITIZER)
#include <private/qobject_p.h>

#include <cstdint>

namespace {

// Qt hands signals and events between threads through locks and atomics in
// its own library, which ThreadSanitizer does not see. These hooks state the
// order that Qt gives, and nothing more:
// - a queued signal: what a thread did before it emitted a signal of an
//   object happens before a slot that this signal of that object queued
//   runs;
// - a posted event: what a thread did before it released the event itself
//   (KVFHandOffRelease(event), then postEvent) happens before its delivery.
// Other events (timers, input, events posted within a thread) state
// nothing, and no hand-off is ordered after another one of the same object.

// One token per sender and signal, in a table of its own so that no token
// is another object's address; senders that share a slot only order a
// little more than Qt does.
constexpr std::uintptr_t signalTokenCount = 1 << 20;
char signalTokens[signalTokenCount];

const char *signalToken(const QObject *sender, int signal)
{
    std::uintptr_t key = reinterpret_cast<std::uintptr_t>(sender) ^ (std::uintptr_t(unsigned(signal)) << 48);
    key ^= key >> 29;
    key *= 0xbf58476d1ce4e5b9ULL;
    key ^= key >> 32;
    return signalTokens + key % signalTokenCount;
}

void releaseAtEmission(QObject *sender, int signal, void **)
{
    KVFHandOffRelease(signalToken(sender, signal));
}

bool acquireAtDelivery(void **data)
{
    auto *event = static_cast<QEvent *>(data[1]);
    KVFHandOffAcquire(event);
    if (event->type() == QEvent::MetaCall) {
        const auto *call = static_cast<QAbstractMetaCallEvent *>(event);
        if (call->sender())
            KVFHandOffAcquire(signalToken(call->sender(), call->signalId()));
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
