/*
 * Keeps one queue of calls for each attached thread in a process-wide table. A post from any
 * thread appends to the queue and wakes the owner, whose event loop then empties it. The table and
 * each queue have their own mutex, so posting to one thread does not hold up look-ups in the
 * table.
 */
#include "actionthreadmailbox.h"

#include <QHash>
#include <QThread>

namespace {

std::mutex registryMutex;
// Kept to the end of the process: a thread still running then keeps its
// mailbox.
QHash<QThread *, ActionThreadMailbox *> &mailboxes = *new QHash<QThread *, ActionThreadMailbox *>;

} // namespace

void ActionThreadMailbox::attachTo(QThread *thread)
{
    auto *mailbox = new ActionThreadMailbox;
    mailbox->moveToThread(thread);
    std::lock_guard<std::mutex> lock(registryMutex);
    mailboxes.insert(thread, mailbox);
}

void ActionThreadMailbox::detachFrom(QThread *thread)
{
    ActionThreadMailbox *mailbox = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        mailbox = mailboxes.take(thread);
    }
    if (!mailbox)
        return;
    {
        // Whatever the thread did with the mailbox comes before its end.
        std::lock_guard<std::mutex> lock(mailbox->mutex);
        mailbox->calls.clear();
    }
    delete mailbox;
}

ActionThreadMailbox *ActionThreadMailbox::of(QThread *thread)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    return mailboxes.value(thread);
}

void ActionThreadMailbox::post(const std::function<void()> &call)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Only a call that finds the queue empty wakes the thread: three posts before it runs cause
    // one wake, and the loop takes all three.
    const bool wake = calls.empty();
    calls.push_back(call);
    if (wake)
        QMetaObject::invokeMethod(this, "runWaitingCalls", Qt::QueuedConnection);
}

void ActionThreadMailbox::runWaitingCalls()
{
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (calls.empty())
                return;
            call = std::move(calls.front());
            calls.pop_front();
        }
        // Runs without the lock, so the call itself may post here without a deadlock.
        call();
    }
}
