/*
 * Collects requests in a queue for each connection name and sends what is waiting as one request.
 * Post() appends a text and then either signals the post thread or drains the queue on the calling
 * thread. One static mutex guards the instance map, the queues and the termination flags, and it
 * is released before a batch is sent. TerminateAll() takes the threads out of the map one by one,
 * signals them and waits for their end.
 */
#include "apipostthread.h"

#include "apirequest.h"
#include "kvfargs.h"
#include "kvflog.h"
#include "tactrelapiqt.h"

std::map<QString, APIPostThread *> APIPostThread::theInstances;
std::mutex APIPostThread::theMutex;

namespace {

// A queued request becomes a single entry of the batch, so its inner entries need a separator
// other than the batch's 0x04.
const QChar EntrySeparator(0x05);
const QChar RequestSeparator(0x04);
constexpr int LoggedErrorBytes = 1024;

} // namespace

APIPostThread::APIPostThread(const QString &aName)
    : theName(aName)
{
    // Instance() already holds theMutex here; locking it again would deadlock, as std::mutex is
    // not recursive.
    theInstances[aName] = this;
    // The object belongs to its own thread before it starts, so a caller
    // without an event loop needs no turn of one to bring it up.
    moveToThread(this);
    connect(this, &APIPostThread::sigTerminate, this, &APIPostThread::OnQuit);
    connect(this, &APIPostThread::sigPosted, this, &APIPostThread::OnPosted);
    start(QThread::TimeCriticalPriority);
}

APIPostThread::~APIPostThread()
{
    std::lock_guard<std::mutex> lock(theMutex);
    // TerminateAll() has removed the entry before it deletes, and Instance() may have stored a new
    // thread under the same name since; that one has to stay.
    const auto it = theInstances.find(theName);
    if (it != theInstances.end() && it->second == this)
        theInstances.erase(it);
}

APIPostThread *APIPostThread::Instance(const QString &aName)
{
    std::lock_guard<std::mutex> lock(theMutex);
    const auto it = theInstances.find(aName);
    if (it != theInstances.end())
        return it->second;
    return new APIPostThread(aName);
}

void APIPostThread::Post(APIPostThread *aThread, const std::vector<QString> &anEntries, bool aSignal)
{
    const QString text = KVFArgs::AsString(anEntries, EntrySeparator);
    {
        std::lock_guard<std::mutex> lock(theMutex);
        aThread->theQueue.push_back(text);
    }
    if (aSignal)
        emit aThread->sigPosted();
    else
        aThread->OnPosted();
}

void APIPostThread::OnPosted()
{
    std::vector<QString> taken;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        taken.swap(theQueue);
    }
    std::vector<QString> batch;
    KVFArgs::MakeArg(batch, QStringLiteral("mode"), QStringLiteral("posted"));
    // Indexes follow the queue order and restart with each batch: two waiting touches become args
    // 0 and 1.
    for (size_t i = 0; i < taken.size(); ++i)
        KVFArgs::MakeIndexedArg(batch, QStringLiteral("args"), i, taken[i]);
    const QByteArray text = KVFArgs::AsString(batch, RequestSeparator).toLatin1();
    QByteArray reply;
    if (!InternalApiGenericWithTarget(theName, text.constData(), reply))
        KVFLog(KVFLog::Debug) << "Server reports error:"
                              << QString::fromLatin1(ApiLastError().toLatin1().left(LoggedErrorBytes));
    bool terminate = false;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        terminate = theTerminationPending;
    }
    // Emitted with the mutex released: on the post thread itself OnQuit() runs directly and locks
    // it again.
    if (terminate)
        emit sigTerminate();
}

void APIPostThread::OnQuit()
{
    std::unique_lock<std::mutex> lock(theMutex);
    if (theQueue.empty()) {
        lock.unlock();
        quit();
        return;
    }
    // The drain that takes the queued texts ends the thread after its send.
    theTerminationPending = true;
}

void APIPostThread::TerminateAll(unsigned long aWaitMs)
{
    for (;;) {
        APIPostThread *thread = nullptr;
        {
            std::lock_guard<std::mutex> lock(theMutex);
            if (theInstances.empty())
                return;
            thread = theInstances.begin()->second;
            theInstances.erase(theInstances.begin());
        }
        emit thread->sigTerminate();
        // A thread that is still sending is left running rather than deleted.
        if (thread->wait(aWaitMs))
            delete thread;
        else
            KVFLog(KVFLog::Errors | KVFLog::Always) << "Error: a post thread did not end";
    }
}
