/*
 * Runs the registered callbacks for incoming event records on one dedicated thread, and registers
 * them with the daemon again when the connection comes up. A block of records enters through the
 * sink, which queues it and signals the event thread; that thread empties the queue, cuts each
 * block into records and calls the matching entries of a shared list. Changes of the connection
 * take the same path as records built here, and a "connected" record can start a short-lived
 * reconnect thread with a copy of the list. Where both list locks are needed, theLongerMutex is
 * taken before theMutex.
 */
#include "apieventthread.h"

#include "apirequest.h"
#include "clientsocket.h"
#include "kvfhandoff.h"
#include "kvflog.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

APIEventSink *APIEventSink::theInstance = nullptr;
std::recursive_mutex APIEventSink::theMutex;

std::atomic<APIEventThread *> APIEventThread::theInstance{nullptr};
// In order of registration, which is also the order in which callbacks are called; guarded by
// theMutex.
std::vector<APICallbackEntry> APIEventThread::theCallbacks;
std::mutex APIEventThread::theMutex;
// Held for a whole delivery, callbacks included, while theMutex is held only for single accesses
// to the list.
std::mutex APIEventThread::theLongerMutex;

std::mutex APIReconnectThread::theLiveMutex;
std::set<APIReconnectThread *> APIReconnectThread::theLive;

namespace {

constexpr int RecordSize = int(sizeof(_PointerEvent));
constexpr quint16 CodeConnected = NWApiConfigurationConnected;
constexpr quint16 CodeDisconnected = NWApiConfigurationDisconnected;

// The serial of the last registration; guarded by APIEventThread::theMutex.
quint64 theLastSerial = 0;

// Low byte first, the reverse of what OnConnectStateChange writes: bytes 0x34, 0x12 give 0x1234.
quint16 configurationCode(const _PointerEvent &aRecord)
{
    return quint16(aRecord.data[0] | (aRecord.data[1] << 8));
}

} // namespace

QString APICallbackAddress(NWApiEventCallback aCallback)
{
    return QString::number(quint64(reinterpret_cast<quintptr>(aCallback)));
}

APIEventSink::~APIEventSink()
{
    std::lock_guard<std::recursive_mutex> lock(theMutex);
    if (theInstance == this)
        theInstance = nullptr;
}

bool APIEventSink::Deliver(const QByteArray &aEvent)
{
    // Held across the signal as well, so the sink cannot be destroyed in the middle of it; its
    // destructor takes the same lock.
    std::lock_guard<std::recursive_mutex> lock(theMutex);
    if (!theInstance)
        return false;
    theInstance->thePending.push_back(aEvent);
    emit theInstance->sigReceivedEvent();
    return true;
}

std::vector<QByteArray> APIEventSink::TakePending()
{
    std::vector<QByteArray> taken;
    std::lock_guard<std::recursive_mutex> lock(theMutex);
    // Takes the whole queue at once: one signal may bring several blocks, and the signals that
    // follow then find it empty.
    if (theInstance)
        taken.swap(theInstance->thePending);
    return taken;
}

APIEventThread::APIEventThread()
{
    theInstance = this;
    // Has no parent, so the destructor deletes it.
    theSink = new APIEventSink;
    {
        std::lock_guard<std::recursive_mutex> lock(APIEventSink::theMutex);
        APIEventSink::theInstance = theSink;
    }
    ClientSocket::SetConnectionWatcher(QString(), this);
    // The object belongs to its own thread from the start, so that its slots
    // run there even in a host whose thread never turns an event loop.
    moveToThread(this);
    connect(this, &APIEventThread::sigTerminate, this, &APIEventThread::OnQuit);
    connect(theSink, &APIEventSink::sigReceivedEvent, this, &APIEventThread::OnReceivedEvent);
    start(QThread::TimeCriticalPriority);
}

APIEventThread::~APIEventThread()
{
    APIEventThread *self = this;
    // Clears the pointer only if it still names this object, not a successor.
    theInstance.compare_exchange_strong(self, nullptr);
    delete theSink;
}

bool APIEventThread::Terminate(unsigned long aWaitMs)
{
    // The posted signal stays queued until the thread's loop runs, so the request also reaches a
    // thread that has not entered its loop yet.
    emit sigTerminate();
    quit();
    return wait(aWaitMs);
}

void APIEventThread::OnQuit()
{
    quit();
}

void APIEventThread::OnConnectStateChange(bool aConnected)
{
    _PointerEvent record;
    // Zeroing leaves the device at 0, so these records reach only entries registered for device 0,
    // not those for a particular device.
    std::memset(&record, 0, sizeof record);
    record.type = _EventConfiguration;
    const quint16 code = aConnected ? CodeConnected : CodeDisconnected;
    record.data[0] = quint8(code & 0xFF);
    record.data[1] = quint8(code >> 8);
    APIEventSink::Deliver(QByteArray(reinterpret_cast<const char *>(&record), RecordSize));
}

void APIEventThread::OnReceivedEvent()
{
    for (const QByteArray &event : APIEventSink::TakePending())
        _Deliver(event);
}

void APIEventThread::_Deliver(const QByteArray &aEvent)
{
    // Makes an unregistering thread wait until the running callbacks are done. A callback must
    // therefore not wait for another thread that is unregistering.
    std::lock_guard<std::mutex> longer(theLongerMutex);
    bool renewable = false;
    // Only whole records are read: a block of two records and one spare byte gives two, and the
    // spare byte is ignored.
    for (int at = 0; at + RecordSize <= aEvent.size(); at += RecordSize) {
        _PointerEvent record;
        std::vector<APICallbackEntry> all;
        {
            std::lock_guard<std::mutex> lock(theMutex);
            std::memcpy(&record, aEvent.constData() + at, size_t(RecordSize));
            // Copied so that the callbacks run without theMutex and can register or unregister
            // themselves.
            all = theCallbacks;
        }
        std::vector<APICallbackEntry> calls;
        for (const APICallbackEntry &entry : all) {
            // Types are bits: an entry with types 6 takes a record of type 2 but not one of type
            // 8.
            if ((entry.types & record.type) && (entry.device == 0 || entry.device == record.device))
                calls.push_back(entry);
            if (entry.types & 0xFFFFFFFFul)
                renewable = true;
        }
        // Gets all entries, not just those matching this record. The object starts, tracks and
        // deletes itself, so no pointer is kept.
        if (record.type == _EventConfiguration && configurationCode(record) == CodeConnected && renewable)
            new APIReconnectThread(all);
        for (const APICallbackEntry &entry : calls) {
            // An earlier callback of this record may have removed it.
            if (!_IsRegistered(entry.serial))
                continue;
            // An exception must not leave the slot, and the remaining callbacks still get their
            // turn.
            try {
                entry.callback(entry.context, &record);
            } catch (...) {
                KVFLog(KVFLog::Errors) << "Error: an event callback raised an exception";
            }
        }
    }
}

void APIEventThread::RegisterEvent(quint8 aDevice, unsigned long aContext, unsigned long aTypes,
                                   NWApiEventCallback aCallback)
{
    std::lock_guard<std::mutex> lock(theMutex);
    // Duplicates are kept: a callback registered twice is called twice for a matching record.
    theCallbacks.push_back({aDevice, aContext, aTypes, aCallback, ++theLastSerial});
}

bool APIEventThread::_IsRegistered(quint64 aSerial)
{
    std::lock_guard<std::mutex> lock(theMutex);
    return std::any_of(theCallbacks.begin(), theCallbacks.end(),
                       [aSerial](const APICallbackEntry &e) { return e.serial == aSerial; });
}

// aMatches is a plain function pointer and cannot capture, so the value to compare with travels
// through aKey, which points at the caller's parameter.
void APIEventThread::_Remove(bool (*aMatches)(const APICallbackEntry &, const void *), const void *aKey)
{
    auto removeEntries = [&] {
        std::lock_guard<std::mutex> lock(theMutex);
        theCallbacks.erase(std::remove_if(theCallbacks.begin(), theCallbacks.end(),
                                          [&](const APICallbackEntry &e) { return aMatches(e, aKey); }),
                           theCallbacks.end());
    };
    // A callback that unregisters would wait for its own delivery to end;
    // on the event thread the entries go without that wait.
    if (QThread::currentThread() == theInstance.load()) {
        removeEntries();
        return;
    }
    // Once this lock is held no delivery is running, so after the return no removed entry's
    // callback is still at work. Taking the locks in the other order could deadlock with _Deliver.
    std::lock_guard<std::mutex> longer(theLongerMutex);
    removeEntries();
}

void APIEventThread::UnregisterEvent(NWApiEventCallback aCallback)
{
    _Remove([](const APICallbackEntry &e, const void *key) {
        return e.callback == *static_cast<const NWApiEventCallback *>(key);
    }, &aCallback);
}

void APIEventThread::UnregisterEvent(unsigned long aContext)
{
    _Remove([](const APICallbackEntry &e, const void *key) {
        return e.context == *static_cast<const unsigned long *>(key);
    }, &aContext);
}

// Create with new only, since the object deletes itself after its thread has finished.
APIReconnectThread::APIReconnectThread(const std::vector<APICallbackEntry> &anEntries)
    : theEntries(anEntries)
{
    {
        std::lock_guard<std::mutex> lock(theLiveMutex);
        theLive.insert(this);
    }
    moveToThread(this);
    connect(this, &QThread::started, this, &APIReconnectThread::OnStarted);
    // Direct: the object has moved back to the main thread by then, whose
    // loop may never turn in a host without one.
    connect(this, &APIReconnectThread::workFinished, this, &QThread::quit, Qt::DirectConnection);
    // Direct, so that the ending thread only posts the deletion; what it read
    // of the connection comes before a wait() that saw it end.
    connect(this, &QThread::finished, this, [this] {
        APIReconnectThread *self = this;
        KVFHandOffRelease(self);
        self->deleteLater();
    }, Qt::DirectConnection);
    start(QThread::InheritPriority);
}

APIReconnectThread::~APIReconnectThread()
{
    // What the ended thread did (released as it finished) comes before this.
    KVFHandOffAcquire(this);
    std::lock_guard<std::mutex> lock(theLiveMutex);
    theLive.erase(this);
}

void APIReconnectThread::OnStarted()
{
    for (const APICallbackEntry &entry : theEntries) {
        ApiRequest request;
        request.Mode(QStringLiteral("registerevent"))
            .Unsigned(QStringLiteral("types"), entry.types)
            .Arg(QStringLiteral("context"), QStringLiteral("0"))
            .Arg(QStringLiteral("handle"), APICallbackAddress(entry.callback));
        // A failure is only logged; the entry stays and the walk goes on.
        try {
            request.Send(false);
        } catch (...) {
        }
    }
    // An object can only be pushed to another thread from the one it lives in, so this happens
    // before the thread ends; the main loop can then carry out the posted deletion.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    emit workFinished();
}

void APIReconnectThread::ReapAll(unsigned long aWaitMs)
{
    // The set is copied because the destructor takes theLiveMutex too; deleting under that lock
    // would deadlock.
    std::vector<APIReconnectThread *> live;
    {
        std::lock_guard<std::mutex> lock(theLiveMutex);
        live.assign(theLive.begin(), theLive.end());
    }
    for (APIReconnectThread *thread : live) {
        // The limit holds for each thread, not in total: three stuck threads at 5000 ms take 15
        // seconds. A thread still running is not deleted, which Qt forbids, and stays in theLive
        // for a later call.
        if (thread->wait(aWaitMs))
            delete thread;
        else
            KVFLog(KVFLog::Errors | KVFLog::Always) << "Error: a reconnect thread did not end";
    }
}
