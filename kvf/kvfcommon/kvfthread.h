#pragma once

#include <QThread>

#include <atomic>
#include <climits>

// A thread whose end ThreadSanitizer sees: QThread waits on a condition
// inside the uninstrumented Qt library, so everything the thread did is
// stated, as it finishes, to happen before a wait() that saw it end and
// before whatever its end starts on other threads.
class KVFHandOffThread : public QThread
{
    Q_OBJECT

public:
    explicit KVFHandOffThread(QObject *aParent = nullptr);

    bool wait(unsigned long aTime = ULONG_MAX);

private slots:
    void _OnThreadFinished();
};

// A thread whose object moves into itself once started: StartAndWait()
// returns when it runs there, DoReady() then runs in the thread, and a thread
// that keeps terminate-when-ready set ends right after it.
class KVFThread : public KVFHandOffThread
{
    Q_OBJECT

public:
    KVFThread(QObject *unused, bool deleteOnQuit);

    virtual void StartAndWait(int unused = 0);
    bool IsStarted() const { return theStarted; }

signals:
    void sigTerminate();
    void sigReady();

public slots:
    void OnStarted();
    void OnReady();
    void OnQuit();

protected:
    bool event(QEvent *anEvent) override;
    virtual void DoReady();
    virtual void DoAsynchronousReady() {}
    virtual void DoQuit() {}

    std::atomic<bool> theStarted{false};
    bool theTerminateWhenReady = true;
    bool theDeleteOnQuit;

private slots:
    void _OnFinished();
};

// Suspends the calling thread.
void KVFSleep(int milliseconds);
