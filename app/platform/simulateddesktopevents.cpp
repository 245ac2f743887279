// The simulated desktop's hot keys, event taps and display observers.

#include "simulateddesktop.h"
#include "threadhandoff.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <future>
#include <memory>

namespace {

// Returned by registerHotKey when the combination is reserved or taken, or when the id is already
// in use.
const int eventHotKeyExistsErr = -9878;
// Returned by unregisterHotKey for an id that has no registration.
const int eventHotKeyInvalidErr = -9879;
// How long the system waits for a tap's handler before it disables the tap.
const int tapTimeoutMs = 2000;

} // namespace

void SimulatedDesktop::reserveHotKey(quint32 keyCode, quint32 modifiers)
{
    Locker locker(m_mutex);
    m_reservedHotKeys.insert({keyCode, modifiers});
}

QList<QPair<quint32, quint32>> SimulatedDesktop::registeredHotKeys() const
{
    Locker locker(m_mutex);
    return m_hotKeys.values();
}

// Acts as the user pressing the combination. The result says whether it is registered, not whether
// a handler ran.
bool SimulatedDesktop::pressHotKey(quint32 keyCode, quint32 modifiers)
{
    std::function<void(quint32)> handler;
    quint32 id = 0;
    {
        Locker locker(m_mutex);
        // A reverse lookup from combination to id, with 0 standing for "not found". Ids passed to
        // registerHotKey therefore have to be non-zero.
        id = m_hotKeys.key({keyCode, modifiers}, 0);
        handler = m_hotKeyHandler;
    }
    if (id == 0)
        return false;
    // The handler is called after the lock is released, so it can call back into the desktop, for
    // example to unregister the key.
    if (handler)
        handler(id);
    return true;
}

int SimulatedDesktop::registerHotKey(quint32 keyCode, quint32 modifiers, quint32 id)
{
    Locker locker(m_mutex);
    const QPair<quint32, quint32> combination{keyCode, modifiers};
    // The id is checked as well as the combination, because inserting under an id in use would
    // replace its earlier combination.
    if (m_reservedHotKeys.contains(combination) || m_hotKeys.key(combination, 0) != 0 || m_hotKeys.contains(id))
        return eventHotKeyExistsErr;
    m_hotKeys.insert(id, combination);
    return 0;
}

int SimulatedDesktop::unregisterHotKey(quint32 id)
{
    Locker locker(m_mutex);
    return m_hotKeys.remove(id) ? 0 : eventHotKeyInvalidErr;
}

// Looks at reservations only. A combination already in m_hotKeys still counts as available here,
// although registerHotKey would refuse it.
bool SimulatedDesktop::hotKeyIsAvailable(quint32 keyCode, quint32 modifiers)
{
    Locker locker(m_mutex);
    return !m_reservedHotKeys.contains({keyCode, modifiers});
}

void SimulatedDesktop::setHotKeyHandler(const std::function<void(quint32)> &handler)
{
    Locker locker(m_mutex);
    m_hotKeyHandler = handler;
}

// A negative value sets no limit, 0 refuses each new tap, and a positive value counts down. With
// 2, two calls to createEventTap succeed and the third returns 0.
void SimulatedDesktop::setEventTapCreationLimit(int remaining)
{
    Locker locker(m_mutex);
    m_tapCreationLimit = remaining;
}

int SimulatedDesktop::createEventTap(quint64 eventMask, bool listenOnly, const EventTapCallback &callback)
{
    Locker locker(m_mutex);
    if (m_tapCreationLimit == 0)
        return 0;
    if (m_tapCreationLimit > 0)
        --m_tapCreationLimit;
    EventTapRecord tap;
    tap.mask = eventMask;
    tap.listenOnly = listenOnly;
    tap.callback = callback;
    // runTap later hands events to this thread, so the thread that creates a tap has to keep its
    // event loop running to answer.
    tap.thread = QThread::currentThread();   // like a run-loop source
    // The counter is shared with the display, layout and element observers, so a token is not
    // reused between these kinds.
    const int token = m_nextToken++;
    m_taps.insert(token, tap);
    return token;
}

void SimulatedDesktop::setEventTapEnabled(int tap, bool enabled)
{
    Locker locker(m_mutex);
    auto it = m_taps.find(tap);
    if (it != m_taps.end())
        it->enabled = enabled;
}

bool SimulatedDesktop::eventTapEnabled(int tap) const
{
    Locker locker(m_mutex);
    // An unknown token yields a default-made EventTapRecord, so this returns that record's initial
    // flag. createEventTap leaves the flag at the same default.
    return m_taps.value(tap).enabled;
}

void SimulatedDesktop::releaseEventTap(int tap)
{
    // A delivery already under way works on its own copy of the taps, so it can still call the
    // callback of a tap released here.
    Locker locker(m_mutex);
    m_taps.remove(tap);
}

QList<int> SimulatedDesktop::eventTaps() const
{
    Locker locker(m_mutex);
    return m_taps.keys();
}

quint64 SimulatedDesktop::eventTapMask(int tap) const
{
    Locker locker(m_mutex);
    return m_taps.value(tap).mask;
}

// Returns true if the event may pass and false if the handler drops it. The callers release
// m_mutex first, since the handler may run on another thread and use the desktop itself.
bool SimulatedDesktop::runTap(const EventTapRecord &tap, const TapEvent &event, bool waitForAnswer)
{
    // A tap of the current thread is called directly: waiting here would block the very event loop
    // that has to run its handler.
    if (!tap.thread || tap.thread == QThread::currentThread())
        return tap.callback(event);
    EventTapCallback callback = tap.callback;
    // Handed off so that ThreadSanitizer sees the call made before it runs.
    if (!waitForAnswer) {
        // The handler's answer is thrown away and the event counts as passed.
        executeInThread(tap.thread, [callback, event] { callback(event); });
        return true;
    }
    // The handler runs in its thread's event loop while the stream waits.
    auto result = std::make_shared<std::promise<bool>>();
    // The promise is shared with the queued call because the handler may finish after the wait has
    // timed out and this function has returned. It then still has a live promise to set.
    std::future<bool> answer = result->get_future();
    executeInThread(tap.thread, [callback, event, result] { result->set_value(callback(event)); });
    // A handler that takes longer than tapTimeoutMs cannot drop the event. The tap stays enabled
    // here; disableEventTapByTimeout plays the system's switching off.
    if (answer.wait_for(std::chrono::milliseconds(tapTimeoutMs)) != std::future_status::ready)
        return true;
    return answer.get();
}

bool SimulatedDesktop::wantsSystemEvent(int type) const
{
    // The mask has 64 bits, and shifting by a negative count or by 64 or more is undefined. Type
    // 10, for instance, tests the mask for 1 << 10 = 1024.
    if (type < 0 || type >= 64)
        return false;
    Locker locker(m_mutex);
    for (const EventTapRecord &tap : qAsConst(m_taps))
        if (tap.enabled && (tap.mask & (quint64(1) << type)))
            return true;
    return false;
}

// A barrier for listen-only taps, whose events are handed off without waiting. It queues a marker
// on each tap thread and waits until the marker has run, which relies on executeInThread keeping
// the order of calls.
bool SimulatedDesktop::waitForEventTaps()
{
    QSet<QThread *> threads;
    {
        // The set makes a thread with several taps wait once. The current thread is left out, as
        // it could not run a marker while blocked here.
        Locker locker(m_mutex);
        for (const EventTapRecord &tap : qAsConst(m_taps))
            if (tap.thread && tap.thread != QThread::currentThread())
                threads.insert(tap.thread);
    }
    bool all = true;
    for (QThread *thread : qAsConst(threads)) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> reached = done->get_future();
        executeInThread(thread, [done] { done->set_value(); });
        // The wait stands to the left of && so that it also takes place after an earlier thread
        // has failed. Each thread gets its own timeout, so three stuck threads take about 6
        // seconds.
        all = reached.wait_for(std::chrono::milliseconds(tapTimeoutMs)) == std::future_status::ready && all;
    }
    return all;
}

bool SimulatedDesktop::deliverSystemEvent(const TapEvent &event)
{
    QList<EventTapRecord> taps;
    {
        // Matching taps are copied under the lock and run without it, so handlers may create,
        // disable or release taps during delivery.
        Locker locker(m_mutex);
        for (const EventTapRecord &tap : qAsConst(m_taps))
            if (tap.enabled && event.type >= 0 && event.type < 64 && (tap.mask & (quint64(1) << event.type)))
                taps << tap;
    }
    for (const EventTapRecord &tap : qAsConst(taps)) {
        // Only a tap that may drop the event holds up the stream.
        const bool passed = runTap(tap, event, !tap.listenOnly);
        // The first tap to drop the event ends the delivery: later taps do not see it and it is
        // not logged.
        if (!passed && !tap.listenOnly)
            return false;
    }
    Locker locker(m_mutex);
    m_deliveredEvents << event;
    // Keeps the newest entries under the limit set by setPostedEventLimit. With a limit of 3 and 4
    // entries, the range to erase is just the oldest one.
    if (m_postedEventLimit > 0 && m_deliveredEvents.size() > m_postedEventLimit)
        m_deliveredEvents.erase(m_deliveredEvents.begin(), m_deliveredEvents.end() - m_postedEventLimit);
    return true;
}

QList<TapEvent> SimulatedDesktop::deliveredSystemEvents() const
{
    Locker locker(m_mutex);
    return m_deliveredEvents;
}

void SimulatedDesktop::clearDeliveredSystemEvents()
{
    Locker locker(m_mutex);
    m_deliveredEvents.clear();
}

void SimulatedDesktop::disableEventTapByTimeout(int tap)
{
    EventTapRecord record;
    {
        Locker locker(m_mutex);
        auto it = m_taps.find(tap);
        if (it == m_taps.end())
            return;
        // Disabled before the notice goes out, so a handler that answers by enabling its tap again
        // is not overruled afterwards.
        it->enabled = false;
        record = *it;
    }
    TapEvent notice;
    notice.type = kCGEventTapDisabledByTimeout;
    // Sent straight to this one tap, without the mask check that deliverSystemEvent makes. The
    // answer is ignored, as there is nothing to drop.
    runTap(record, notice, true);
}

int SimulatedDesktop::addDisplayObserver(const std::function<void()> &callback)
{
    Locker locker(m_mutex);
    const int token = m_nextToken++;
    m_displayObservers.insert(token, callback);
    return token;
}

void SimulatedDesktop::removeDisplayObserver(int token)
{
    Locker locker(m_mutex);
    m_displayObservers.remove(token);
}

void SimulatedDesktop::notifyDisplayObservers()
{
    QList<std::function<void()>> observers;
    {
        Locker locker(m_mutex);
        // The copy lets an observer add or remove observers while the round runs. One removed
        // during the round is still called, on the caller's thread.
        observers = m_displayObservers.values();
    }
    for (const auto &observer : qAsConst(observers))
        observer();
}
