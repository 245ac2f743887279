#pragma once

#include <QEvent>
#include <QObject>
#include <QRunnable>

#include <functional>
#include <memory>

class QThread;

// Work handed from any thread to the main thread or to the global thread pool.
// Every function copies the callable before it returns.

// Runs `function` on the global thread pool.
void executeInSeparateThread(const std::function<void()> &function);

// Runs `function` at once when called on `thread`, otherwise queues it to the
// thread's event loop at normal priority without waiting.
void executeInThread(QThread *thread, const std::function<void()> &function);

// executeInThread() with the application object's thread.
void executeInMainThread(const std::function<void()> &function);

// Posts `function` to the main thread ahead of every pending event of lower
// priority. Never runs inline, not even on the main thread.
void executeInMainThreadWithMaximumPriority(const std::function<void()> &function);

// Posts `function` to the main thread at normal priority, in order with the
// other posted events. Never runs inline, not even on the main thread.
void executeInMainThreadLater(const std::function<void()> &function);

// Runs `function` on the main thread and waits up to `timeoutMs` milliseconds
// (forever when negative) for it to finish; true when it finished in time. An
// interruption of the calling thread's waits (waitinterruption.h) ends the
// wait early, as a time-out, and so does a call that is dropped unrun. On
// the main thread itself the function runs inline, since a posted call could
// not run before the wait ends. After a time-out the function still runs
// later: it must own (capture by value) whatever it touches.
bool executeInMainThreadAndWaitForCompletion(int timeoutMs, const std::function<void()> &function);

// At the program's end, on the main thread, once it runs no more events:
// the calls still queued to it are dropped, and later ones as they come,
// unrun. Qt would otherwise destroy them with the application object while
// it holds the lock of its event queue, where whatever they own that posts
// an event as it goes (a deleteLater()) blocks the end for ever.
void closeMainThreadHandOffs();

// The end of a handed-off call, for a thread that waits for it.
struct FunctionCompletion;

class FunctionEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(2000);

    explicit FunctionEvent(const std::function<void()> &function,
                           const std::shared_ptr<FunctionCompletion> &completion = {});
    ~FunctionEvent() override;

    // Runs the call, then lets go of what it holds.
    void execute();

private:
    std::function<void()> m_function;
    std::shared_ptr<FunctionCompletion> m_completion;
};

// Executes FunctionEvents on the main thread.
class FunctionEventReceiver : public QObject
{
    Q_OBJECT
public:
    static FunctionEventReceiver *instance();

    bool event(QEvent *event) override;

private:
    FunctionEventReceiver() = default;
    friend class FunctionEventReceiverHolder;
};

class QtRunnableTask : public QRunnable
{
public:
    explicit QtRunnableTask(const std::function<void()> &function);
    void run() override;

private:
    std::function<void()> m_function;
};
