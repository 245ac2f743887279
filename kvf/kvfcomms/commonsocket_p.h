#pragma once

// What the files of CommonSocket share: the types of its locks, its error
// log, the records written beside the lanes, and the direct writing and
// reading of a connection's descriptor.

#include "commonsocket.h"

#include "kvflog.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// What a sending thread needs to write on a connection without its
// socket's thread. Recursive: the socket may report bytes written or a
// change of state while its thread writes under the lock.
struct DirectWriteState
{
    std::recursive_mutex theMutex;
    // A duplicate of the socket's descriptor, ours to close, so that it
    // never names another file while a sender writes on it; -1 when the
    // link is not up.
    int theDescriptor = -1;
    // The socket's own buffer holds bytes, which must go first.
    bool theQueued = false;
    // What the kernel did not take of a direct write; the socket's thread
    // writes it ahead of anything else.
    QByteArray theSpill;
};

namespace CommonSocketInternals {

constexpr int KeepAliveMs = 10000;

inline void logError(const QString &aText)
{
    KVFLog(KVFLog::Errors) << aText;
}

// Keeps a connection's direct-write state in step with its socket: the
// duplicate descriptor is closed as soon as the socket leaves the connected
// state, so the peer sees the link end as before.
class SocketWriter : public QObject
{
public:
    explicit SocketWriter(QTcpSocket *aSocket)
        : QObject(aSocket)
        , theSocket(aSocket)
        , theState(std::make_shared<DirectWriteState>())
    {
        connect(aSocket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState aState) {
            if (aState != QAbstractSocket::ConnectedState)
                Close();
        });
        connect(aSocket, &QIODevice::bytesWritten, this, [this] {
            std::lock_guard<std::recursive_mutex> lock(theState->theMutex);
            theState->theQueued = theSocket->bytesToWrite() > 0;
        });
    }
    ~SocketWriter() override { Close(); }

    static SocketWriter *Find(QTcpSocket *aSocket)
    {
        for (QObject *child : aSocket->children()) {
            if (auto *writer = dynamic_cast<SocketWriter *>(child))
                return writer;
        }
        return nullptr;
    }

    // Opens direct writing on the socket's current descriptor.
    static std::shared_ptr<DirectWriteState> Open(QTcpSocket *aSocket)
    {
        SocketWriter *writer = Find(aSocket);
        if (!writer)
            writer = new SocketWriter(aSocket);
        const qintptr descriptor = aSocket->socketDescriptor();
        if (descriptor < 0 || aSocket->state() != QAbstractSocket::ConnectedState)
            return nullptr;
        DirectWriteState &state = *writer->theState;
        std::lock_guard<std::recursive_mutex> lock(state.theMutex);
        if (state.theDescriptor < 0)
            state.theDescriptor = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
        state.theQueued = aSocket->bytesToWrite() > 0;
        return state.theDescriptor >= 0 ? writer->theState : nullptr;
    }

    void Close()
    {
        std::lock_guard<std::recursive_mutex> lock(theState->theMutex);
        if (theState->theDescriptor >= 0)
            ::close(theState->theDescriptor);
        theState->theDescriptor = -1;
        theState->theSpill.clear();
    }

    DirectWriteState &State() { return *theState; }

private:
    QTcpSocket *theSocket;
    std::shared_ptr<DirectWriteState> theState;
};

inline bool writeRecord(QTcpSocket *aSocket, const Wire::Record &aRecord)
{
    return CommonSocket::WriteUnit(aSocket, {{aRecord.data(), Wire::RecordSize}}) == Wire::RecordSize;
}

using Lock = std::lock_guard<std::mutex>;
using UniqueLock = std::unique_lock<std::mutex>;

// The file name part of a target, ignoring one trailing separator.
inline QString fileNamePart(QString aTarget)
{
    if (aTarget.endsWith(QLatin1Char('/')) || aTarget.endsWith(QLatin1Char('\\')))
        aTarget.chop(1);
    const int cut = qMax(aTarget.lastIndexOf(QLatin1Char('/')), aTarget.lastIndexOf(QLatin1Char('\\')));
    return aTarget.mid(cut + 1);
}

// Reads a connection's descriptor itself when its read notifier fires. The
// socket would ask the kernel how much is there, copy it into its own
// buffer and signal readyRead before the units could be taken from it. The
// end of the stream and errors are left to the socket, which meets them as
// before; whatever the socket buffered itself is taken first.
class DirectReader : public QObject
{
public:
    DirectReader(CommonSocket &anOwner, QTcpSocket *aSocket)
        : QObject(aSocket)
        , theOwner(anOwner)
        , theSocket(aSocket)
    {
    }

    static DirectReader *Of(QTcpSocket *aSocket, CommonSocket &anOwner)
    {
        for (QObject *child : aSocket->children()) {
            if (auto *reader = dynamic_cast<DirectReader *>(child))
                return reader;
        }
        return new DirectReader(anOwner, aSocket);
    }

    // Watches the read notifier of the socket's current descriptor, once
    // the socket has made it.
    void Watch()
    {
        const qintptr descriptor = theSocket->socketDescriptor();
        if (theNotifier && theNotifier->socket() == descriptor)
            return;
        for (QSocketNotifier *notifier : theSocket->findChildren<QSocketNotifier *>()) {
            if (notifier->type() == QSocketNotifier::Read && notifier->socket() == descriptor) {
                notifier->installEventFilter(this);
                theNotifier = notifier;
                return;
            }
        }
    }

    void Clear() { theBegin = theEnd = 0; }

    // Moves what the socket itself buffered behind what was read here.
    void TakeSocketBuffer()
    {
        const qint64 buffered = theSocket->bytesAvailable();
        if (buffered <= 0)
            return;
        _MakeRoom(size_t(buffered));
        const qint64 got = theSocket->read(theBuffer.get() + theEnd, buffered);
        theEnd += size_t(qMax<qint64>(got, 0));
    }

    // The bytes read and not yet taken.
    const char *Data() const { return theBuffer.get() + theBegin; }
    qint64 Size() const { return qint64(theEnd - theBegin); }
    void Take(qint64 aCount)
    {
        theBegin += size_t(aCount);
        if (theBegin == theEnd)
            Clear();
    }

    bool eventFilter(QObject *aWatched, QEvent *anEvent) override
    {
        if (anEvent->type() != QEvent::SockAct || aWatched != theNotifier)
            return false;
        _MakeRoom(ReadBytes);
        ssize_t got;
        do {
            got = ::recv(int(theNotifier->socket()), theBuffer.get() + theEnd, theCapacity - theEnd, MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            theEnd += size_t(got);
            theOwner.DoCommonReadyRead(theSocket);
            return true;
        }
        // Nothing there after all: the next notification comes.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }

private:
    // Room for a whole data unit at least.
    static constexpr size_t ReadBytes = 128 * 1024;

    void _MakeRoom(size_t aBytes)
    {
        if (theCapacity - theEnd >= aBytes)
            return;
        const size_t kept = theEnd - theBegin;
        if (theCapacity - kept >= aBytes) {
            std::memmove(theBuffer.get(), theBuffer.get() + theBegin, kept);
        } else {
            const size_t capacity = qMax(theCapacity * 2, kept + aBytes);
            std::unique_ptr<char[]> bigger(new char[capacity]);
            if (kept)
                std::memcpy(bigger.get(), theBuffer.get() + theBegin, kept);
            theBuffer = std::move(bigger);
            theCapacity = capacity;
        }
        theBegin = 0;
        theEnd = kept;
    }

    CommonSocket &theOwner;
    QTcpSocket *theSocket;
    QPointer<QSocketNotifier> theNotifier;
    std::unique_ptr<char[]> theBuffer;
    size_t theCapacity = 0;
    size_t theBegin = 0;
    size_t theEnd = 0;
};

} // namespace CommonSocketInternals
