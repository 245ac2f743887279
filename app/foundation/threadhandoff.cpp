#include "threadhandoff.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <climits>

// Qt's queues and semaphores synchronise through atomics that ThreadSanitizer
// cannot see when Qt itself is not instrumented; these calls state the
// ordering that they give: everything before a hand-off happens before the
// handed-off work runs, and the work happens before a waiter wakes.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
static char handOffToken;
static inline void handOffRelease() { __tsan_release(&handOffToken); }
static inline void handOffAcquire() { __tsan_acquire(&handOffToken); }
#else
static inline void handOffRelease() {}
static inline void handOffAcquire() {}
#endif

FunctionEvent::FunctionEvent(const std::function<void()> &function,
                             const QSharedPointer<QSemaphore> &semaphore)
    : QEvent(EventType)
    , m_function(function)
    , m_semaphore(semaphore)
{
}

FunctionEvent::~FunctionEvent() = default;

void FunctionEvent::execute() const
{
    m_function();
    if (m_semaphore) {
        handOffRelease();
        m_semaphore->release();
    }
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
    handOffAcquire();
    if (event->type() != FunctionEvent::EventType)
        return QObject::event(event);
    static_cast<FunctionEvent *>(event)->execute();
    event->accept();
    return true;
}

QtRunnableTask::QtRunnableTask(const std::function<void()> &function)
    : m_function(function)
{
    setAutoDelete(true);
}

void QtRunnableTask::run()
{
    handOffAcquire();
    m_function();
}

void executeInSeparateThread(const std::function<void()> &function)
{
    auto *task = new QtRunnableTask(function);
    handOffRelease();
    QThreadPool::globalInstance()->start(task, 0);
}

void executeInThread(QThread *thread, const std::function<void()> &function)
{
    if (QThread::currentThread() == thread) {
        function();
        return;
    }
    // instance(nullptr) would answer the calling thread's dispatcher.
    QAbstractEventDispatcher *dispatcher = thread ? QAbstractEventDispatcher::instance(thread) : nullptr;
    if (!dispatcher) {
        qDebug() << "Error: tried to execute function in thread with no event dispatcher";
        return;
    }
    // The dispatcher lives in the target thread, so a queued call with it as
    // context runs there, in order with other queued calls. Destroying the
    // temporary emits the one signal that queues the call.
    QObject trigger;
    QObject::connect(&trigger, &QObject::destroyed, dispatcher, [function] {
        handOffAcquire();
        function();
    }, Qt::QueuedConnection);
    handOffRelease();
}

static QThread *mainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app ? app->thread() : nullptr;
}

void executeInMainThread(const std::function<void()> &function)
{
    executeInThread(mainThread(), function);
}

static void postToReceiver(const std::function<void()> &function,
                           const QSharedPointer<QSemaphore> &semaphore)
{
    auto *event = new FunctionEvent(function, semaphore);
    FunctionEventReceiver *receiver = FunctionEventReceiver::instance();
    handOffRelease();
    QCoreApplication::postEvent(receiver, event, INT_MAX);
}

void executeInMainThreadWithMaximumPriority(const std::function<void()> &function)
{
    postToReceiver(function, {});
}

bool executeInMainThreadAndWaitForCompletion(int timeoutMs, const std::function<void()> &function)
{
    if (QThread::currentThread() == mainThread()) {
        function();
        return true;
    }
    // Shared with the event, so whichever side lets go last frees it.
    QSharedPointer<QSemaphore> semaphore(new QSemaphore(1));
    semaphore->acquire();
    postToReceiver(function, semaphore);
    const bool finished = semaphore->tryAcquire(1, timeoutMs);
    if (finished)
        handOffAcquire();
    return finished;
}
