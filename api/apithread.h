#pragma once

#include "kvfhandoff.h"

#include <QThread>

#include <climits>

// A thread whose end ThreadSanitizer sees: QThread waits on a condition
// inside the uninstrumented Qt library, so everything the thread did is
// stated to happen before a wait() that saw it end.
class APIThread : public QThread
{
public:
    using QThread::QThread;

    bool wait(unsigned long aTime = ULONG_MAX)
    {
        const bool ended = QThread::wait(aTime);
        if (ended)
            KVFHandOffAcquire(this);
        return ended;
    }

protected:
    void run() override
    {
        QThread::run();
        KVFHandOffRelease(this);
    }
};
