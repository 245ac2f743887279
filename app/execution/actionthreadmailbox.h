#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class QThread;

// Calls handed to a worker thread from any other thread, in order. The calls
// wait under a standard mutex, so every hand-off is visible to thread
// checkers; the thread is only woken through its event loop.
class ActionThreadMailbox : public QObject
{
    Q_OBJECT
public:
    // Gives `thread` a mailbox; call before starting it.
    static void attachTo(QThread *thread);
    // Removes it; call once the thread has ended.
    static void detachFrom(QThread *thread);
    // The mailbox of the thread, or null.
    static ActionThreadMailbox *of(QThread *thread);

    void post(const std::function<void()> &call);

private slots:
    void runWaitingCalls();

private:
    ActionThreadMailbox() = default;

    std::mutex mutex;
    std::deque<std::function<void()>> calls;
};
