#pragma once

#include "apithread.h"

#include <QString>

#include <map>
#include <mutex>
#include <vector>

// Holds the requests queued for one server connection and sends them in one
// "posted" batch. One thread per connection name; the empty name is the
// daemon's.
class APIPostThread : public APIThread
{
    Q_OBJECT

public:
    ~APIPostThread() override;

    // The thread of that name, created and started on first use.
    static APIPostThread *Instance(const QString &aName);
    // Queues one request written out as its entries. Without aSignal the
    // calling thread drains the queue itself, so it returns once a batch
    // holding its text was answered or failed.
    static void Post(APIPostThread *aThread, const std::vector<QString> &anEntries, bool aSignal);
    // Ends every post thread, waiting at most aWaitMs for each.
    static void TerminateAll(unsigned long aWaitMs = 5000);

    static std::map<QString, APIPostThread *> theInstances;
    static std::mutex theMutex;

signals:
    void sigTerminate();
    void sigPosted();

public slots:
    void OnQuit();
    void OnPosted();

private:
    explicit APIPostThread(const QString &aName);

    std::vector<QString> theQueue;
    bool theTerminationPending = false;
    QString theName;
};
