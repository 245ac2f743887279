#pragma once

#include "apithread.h"
#include "tactrelapi.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

// One registration of a callback.
struct APICallbackEntry
{
    quint8 device = 0; // 0: every device
    unsigned long context = 0;
    unsigned long types = 0;
    NWApiEventCallback callback = nullptr;
    // Tells this registration from later ones with the same fields.
    quint64 serial = 0;
};

// The callback's address as the daemon knows it: unsigned decimal.
QString APICallbackAddress(NWApiEventCallback aCallback);

// Carries event blocks from whatever thread has them to the event thread.
class APIEventSink : public QObject
{
    Q_OBJECT

public:
    APIEventSink() = default;
    ~APIEventSink() override;

    // Queues the block and signals the sink when one exists; false when not.
    static bool Deliver(const QByteArray &aEvent);
    // The blocks queued so far, in order.
    static std::vector<QByteArray> TakePending();

    static APIEventSink *theInstance;
    // Recursive: a block delivered on the event thread itself reaches the
    // slot directly, which takes the pending blocks under it.
    static std::recursive_mutex theMutex;

signals:
    void sigReceivedEvent();

private:
    // Handed over under theMutex rather than as a signal argument, whose
    // copies Qt frees where ThreadSanitizer cannot see it.
    std::vector<QByteArray> thePending;
};

// The thread that runs every registered callback, one record at a time, and
// turns the state of the daemon's connection into configuration events.
class APIEventThread : public APIThread
{
    Q_OBJECT

public:
    APIEventThread();
    ~APIEventThread() override;

    static void RegisterEvent(quint8 aDevice, unsigned long aContext, unsigned long aTypes,
                              NWApiEventCallback aCallback);
    static void UnregisterEvent(NWApiEventCallback aCallback);
    static void UnregisterEvent(unsigned long aContext);

    // Ends the thread's loop and waits for it, at most the given time; false
    // when it still runs.
    bool Terminate(unsigned long aWaitMs);

    static std::atomic<APIEventThread *> theInstance;
    static std::vector<APICallbackEntry> theCallbacks;
    static std::mutex theMutex;
    static std::mutex theLongerMutex;

signals:
    void sigTerminate();

public slots:
    void OnConnectStateChange(bool aConnected);
    void OnQuit();
    void OnReceivedEvent();

private:
    void _Deliver(const QByteArray &aEvent);
    static bool _IsRegistered(quint64 aSerial);
    static void _Remove(bool (*aMatches)(const APICallbackEntry &, const void *), const void *aKey);

    APIEventSink *theSink = nullptr;
};

// Registers a set of callbacks with the daemon again, once, on a thread of
// its own, after the connection has come up.
class APIReconnectThread : public APIThread
{
    Q_OBJECT

public:
    explicit APIReconnectThread(const std::vector<APICallbackEntry> &anEntries);
    ~APIReconnectThread() override;

    // Waits for every reconnect thread still alive and deletes it.
    static void ReapAll(unsigned long aWaitMs);

signals:
    void workFinished();

public slots:
    void OnStarted();

private:
    std::vector<APICallbackEntry> theEntries;

    static std::mutex theLiveMutex;
    static std::set<APIReconnectThread *> theLive;
};
