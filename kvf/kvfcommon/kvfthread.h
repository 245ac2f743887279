#pragma once

#include <QThread>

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

signals:
    void sigTerminate();
    void sigReady();

public slots:
    void OnStarted();
    void OnReady();
    void OnQuit();

protected:
    virtual void DoReady();
    virtual void DoAsynchronousReady() {}
    virtual void DoQuit() {}

    bool theStarted = false;
    bool theTerminateWhenReady = true;
    bool theDeleteOnQuit;
};

// Suspends the calling thread.
void KVFSleep(int milliseconds);
