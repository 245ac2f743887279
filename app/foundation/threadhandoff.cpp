#include "threadhandoff.h"

#include "waitinterruption.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

// Qt's event queues and thread pool synchronise through atomics that
// ThreadSanitizer cannot see when Qt itself is not instrumented; these calls
// state the ordering that each hand-off gives: what the handing thread did
// before it posted a call or started a task happens before that call or task
// runs. Each posted event and each task is its own token, so a call is not
// ordered after unrelated hand-offs.
#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateHappensBefore(const char *file, int line, const volatile void *address);
extern "C" void AnnotateHappensAfter(const char *file, int line, const volatile void *address);
static inline void handOffRelease(const void *token) { AnnotateHappensBefore(__FILE__, __LINE__, token); }
static inline void handOffAcquire(const void *token) { AnnotateHappensAfter(__FILE__, __LINE__, token); }
#else
static inline void handOffRelease(const void *) {}
static inline void handOffAcquire(const void *) {}
#endif

struct FunctionCompletion
{
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    // Run, or dropped unrun.
    bool ended = false;

    void finish()
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended = true;
        condition.notify_all();
    }
    void end()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        condition.notify_all();
    }
    // True when the call finished within the time (for ever when negative)
    // and the wait was not interrupted.
    bool wait(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return waitUnlessInterrupted(lock, condition, timeoutMs, [this] { return ended; }) && done;
    }
};

FunctionEvent::FunctionEvent(const std::function<void()> &function,
                             const std::shared_ptr<FunctionCompletion> &completion)
    : QEvent(EventType)
    , m_function(function)
    , m_completion(completion)
{
}

// Also an event never delivered (the application ending first) is taken
// over from its poster before it goes; a thread that waits for it learns
// that it will not run.
FunctionEvent::~FunctionEvent()
{
    handOffAcquire(this);
    if (m_completion)
        m_completion->end();
}

void FunctionEvent::execute()
{
    m_function();
    // What the call holds goes while the event is delivered, not after:
    // a deferred deletion (deleteLater()) made between two events of a loop
    // that another event's handler runs (a modal box's) waits for that loop
    // to end, one made inside an event's delivery does not.
    m_function = nullptr;
    if (m_completion)
        m_completion->finish();
}

class FunctionEventReceiverHolder
{
public:
    FunctionEventReceiverHolder()
    {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (receiver.thread() != app->thread())
                receiver.moveToThread(app->thread());
        }
    }
    FunctionEventReceiver receiver;
};

Q_GLOBAL_STATIC(FunctionEventReceiverHolder, functionEventReceiverHolder)

FunctionEventReceiver *FunctionEventReceiver::instance()
{
    return &functionEventReceiverHolder()->receiver;
}

bool FunctionEventReceiver::event(QEvent *event)
{
    if (event->type() != FunctionEvent::EventType)
        return QObject::event(event);
    handOffAcquire(event);
    static_cast<FunctionEvent *>(event)->execute();
    event->accept();
    return true;
}

namespace {

QThread *mainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app ? app->thread() : nullptr;
}

// Every call to the main thread goes to one receiver there, so that the
// end can drop those still queued. Calls are posted holding the mutex, so
// that none comes in after the end has closed them.
std::mutex mainThreadHandOffsMutex;
bool mainThreadHandOffsClosed = false;

void postToReceiver(const std::function<void()> &function, const std::shared_ptr<FunctionCompletion> &completion,
                    int priority = INT_MAX)
{
    auto *event = new FunctionEvent(function, completion);
    {
        std::lock_guard<std::mutex> lock(mainThreadHandOffsMutex);
        if (!mainThreadHandOffsClosed) {
            handOffRelease(event);
            QCoreApplication::postEvent(FunctionEventReceiver::instance(), event, priority);
            return;
        }
    }
    // Outside the lock: what the call owns may hand off again as it goes.
    delete event;
}

// Runs one FunctionEvent in its thread, then goes.
class OneShotFunctionReceiver : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() != FunctionEvent::EventType)
            return QObject::event(event);
        handOffAcquire(event);
        static_cast<FunctionEvent *>(event)->execute();
        deleteLater();
        return true;
    }
};

} // namespace

QtRunnableTask::QtRunnableTask(const std::function<void()> &function)
    : m_function(function)
{
    setAutoDelete(true);
}

void QtRunnableTask::run()
{
    handOffAcquire(this);
    m_function();
}

void executeInSeparateThread(const std::function<void()> &function)
{
    auto *task = new QtRunnableTask(function);
    handOffRelease(task);
    QThreadPool::globalInstance()->start(task, 0);
}

void executeInThread(QThread *thread, const std::function<void()> &function)
{
    if (QThread::currentThread() == thread) {
        function();
        return;
    }
    if (thread && thread == mainThread()) {
        postToReceiver(function, {}, Qt::NormalEventPriority);
        return;
    }
    // instance(nullptr) would answer the calling thread's dispatcher.
    QAbstractEventDispatcher *dispatcher = thread ? QAbstractEventDispatcher::instance(thread) : nullptr;
    if (!dispatcher) {
        qDebug() << "Error: tried to execute function in thread with no event dispatcher";
        return;
    }
    // A receiver of its own in the target thread takes the call there, in
    // order with other posted events. The receiver, the call and all it holds
    // are made here before the hand-off and freed there after it.
    auto *receiver = new OneShotFunctionReceiver;
    receiver->moveToThread(thread);
    auto *event = new FunctionEvent(function);
    handOffRelease(event);
    QCoreApplication::postEvent(receiver, event);
}

void executeInMainThread(const std::function<void()> &function)
{
    executeInThread(mainThread(), function);
}

void executeInMainThreadWithMaximumPriority(const std::function<void()> &function)
{
    postToReceiver(function, {});
}

void executeInMainThreadLater(const std::function<void()> &function)
{
    postToReceiver(function, {}, Qt::NormalEventPriority);
}

bool executeInMainThreadAndWaitForCompletion(int timeoutMs, const std::function<void()> &function)
{
    if (QThread::currentThread() == mainThread()) {
        function();
        return true;
    }
    // Shared with the event, so whichever side lets go last frees it.
    const auto completion = std::make_shared<FunctionCompletion>();
    postToReceiver(function, completion);
    return completion->wait(timeoutMs);
}

void closeMainThreadHandOffs()
{
    {
        std::lock_guard<std::mutex> lock(mainThreadHandOffsMutex);
        mainThreadHandOffsClosed = true;
    }
    // Qt destroys the removed events after it has let go of its queue.
    QCoreApplication::removePostedEvents(FunctionEventReceiver::instance(), FunctionEvent::EventType);
}
