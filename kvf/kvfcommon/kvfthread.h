#pragma once

#include <QThread>

#include <atomic>
#include <climits>

// A thread whose object moves into itself once started: StartAndWait()
// returns when it runs there, DoReady() then runs in the thread, and a thread
// that keeps terminate-when-ready set ends right after it.
class KVFThread : public QThread
{
    Q_OBJECT

public:
    KVFThread(QObject *unused, bool deleteOnQuit);

    virtual void StartAndWait(int unused = 0);
    bool IsStarted() const { return theStarted; }
    // QThread::wait(), after which everything the thread did is seen to
    // have happened.
    bool wait(unsigned long time = ULONG_MAX);

signals:
    void sigTerminate();
    void sigReady();

public slots:
    void OnStarted();
    void OnReady();
    void OnQuit();

protected:
    void run() override;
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
