#include "commonsocket.h"

#include "blowfishz.h"
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvffileutils.h"
#include "kvfhandoff.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfpayload.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfsql.h"
#include "kvftempfile.h"
#include "kvfutil.h"
#include "qtiocompressor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <zlib.h>

int CommonSocket::theDefaultPort = 5555;
int CommonSocket::theSendBlockSize = Wire::BlockSize;
int CommonSocket::theAckTimeoutSecs = 10;
int CommonSocket::theResponseTimeoutSecs = 600;
int CommonSocket::theMaxIncomingBytes = 256 * 1024 * 1024;
QString CommonSocket::theReceiveFolder;
std::mutex CommonSocket::theMutex;
std::map<QTcpSocket *, KVFNODE> CommonSocket::theSockets;
std::atomic<int> CommonSocket::theFilesSent{0};
std::atomic<int> CommonSocket::theShortDirectWrites{0};
QString gTestFailFileLocation;
QString gTestFailFile;

quint16 SocketControl::theNextRefServer = 1;
quint16 SocketControl::theNextRefClient = 1;

namespace {

constexpr int KeepAliveMs = 10000;

std::mutex theLockedPathsMutex;
std::set<QString> theLockedPaths;

void logError(const QString &aText)
{
    KVFLog(KVFLog::Errors) << aText;
}

} // namespace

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

namespace {

using UnitPieces = std::initializer_list<CommonSocket::UnitPiece>;

qint64 unitSize(UnitPieces aPieces)
{
    qint64 total = 0;
    for (const CommonSocket::UnitPiece &piece : aPieces)
        total += piece.size;
    return total;
}

// Sends a unit's pieces on a descriptor in one call without waiting;
// answers the bytes the kernel took.
qint64 sendPieces(int aDescriptor, UnitPieces aPieces)
{
    iovec vectors[4];
    int count = 0;
    Q_ASSERT(aPieces.size() <= 4);
    for (const CommonSocket::UnitPiece &piece : aPieces) {
        if (piece.size > 0 && count < 4)
            vectors[count++] = iovec{const_cast<char *>(piece.data), size_t(piece.size)};
    }
    if (count == 0)
        return 0;
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = size_t(count);
    ssize_t result;
    do {
        result = ::sendmsg(aDescriptor, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (result < 0 && errno == EINTR);
    return qMax<qint64>(result, 0);
}

// Hands what follows the first aSent bytes of a unit to aTake, piece by
// piece; false as soon as aTake does not take all it is given.
template <typename Take>
bool takeRestOfUnit(UnitPieces aPieces, qint64 aSent, Take aTake)
{
    for (const CommonSocket::UnitPiece &piece : aPieces) {
        const qint64 skip = qBound<qint64>(0, aSent, piece.size);
        aSent -= skip;
        if (piece.size > skip && !aTake(piece.data + skip, piece.size - skip))
            return false;
    }
    return true;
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

// Keeps every other writer of the socket waiting while it lives.
std::unique_lock<std::recursive_mutex> holdWrites(QTcpSocket *aSocket)
{
    SocketWriter *writer = aSocket ? SocketWriter::Find(aSocket) : nullptr;
    return writer ? std::unique_lock<std::recursive_mutex>(writer->State().theMutex)
                  : std::unique_lock<std::recursive_mutex>();
}

} // namespace

// Hands a unit to the kernel in one call when nothing of the socket's is
// queued ahead of it, so the socket's write notifier is never switched on;
// what the kernel does not take at once, and every unit behind queued
// bytes, goes through the socket's own buffer. Answers how many bytes were
// taken: all of them, or the place where writing failed.
qint64 CommonSocket::WriteUnit(QTcpSocket *aSocket, std::initializer_list<UnitPiece> aPieces)
{
    if (!aSocket)
        return 0;
    // What a sending thread wrote directly, or left over, goes first.
    SocketWriter *writer = SocketWriter::Find(aSocket);
    std::unique_lock<std::recursive_mutex> lock;
    if (writer) {
        DirectWriteState &state = writer->State();
        lock = std::unique_lock<std::recursive_mutex>(state.theMutex);
        if (!state.theSpill.isEmpty()) {
            const QByteArray spill = std::move(state.theSpill);
            state.theSpill.clear();
            aSocket->write(spill);
            state.theQueued = true;
        }
    }
    const auto noteQueued = [&] {
        if (writer)
            writer->State().theQueued = aSocket->bytesToWrite() > 0;
    };
    const qint64 total = unitSize(aPieces);
    qint64 sent = 0;
    const qintptr descriptor = aSocket->socketDescriptor();
    if (descriptor >= 0 && aSocket->state() == QAbstractSocket::ConnectedState && aSocket->bytesToWrite() == 0) {
        // A refused write leaves the error to the socket, which meets it
        // with the bytes below.
        sent = sendPieces(int(descriptor), aPieces);
        if (sent == total) {
            noteQueued();
            return total;
        }
    }
    qint64 taken = sent;
    const bool whole = takeRestOfUnit(aPieces, sent, [&](const char *aData, qint64 aSize) {
        const qint64 written = aSocket->write(aData, aSize);
        taken += qMax<qint64>(written, 0);
        return written == aSize;
    });
    if (whole)
        aSocket->flush();
    noteQueued();
    return taken;
}

namespace {

bool writeRecord(QTcpSocket *aSocket, const Wire::Record &aRecord)
{
    return CommonSocket::WriteUnit(aSocket, {{aRecord.data(), Wire::RecordSize}}) == Wire::RecordSize;
}

// The first byte of every unit a peer may send.
bool isListedKind(char aKind)
{
    switch (aKind) {
    case Wire::KindIntro:
    case Wire::KindHeader:
    case Wire::KindPayload:
    case Wire::KindAck:
    case Wire::KindNotification:
    case Wire::KindAbort:
    case Wire::KindKeepAlive:
        return true;
    default:
        return false;
    }
}

QString errorText(const char *aText)
{
    return QCoreApplication::translate("CommonSocket", aText);
}

#define KVF_ERROR(text) \
    KVFError(errorText(text), QStringLiteral(__FILE__), __LINE__).WithCode(KVFError::CodeOfText(text))

using Lock = std::lock_guard<std::mutex>;
using UniqueLock = std::unique_lock<std::mutex>;

// Kept at the introduction, so that sender threads never touch the socket;
// the reader changes both when a peer comes and goes.
QString peerAddressOf(const SocketControl &aControl)
{
    Lock lock(CommonSocket::theMutex);
    return aControl.theConnectedSocket ? aControl.thePeerInfo.theAddress : QString();
}

void recordSentFile(DataChannel &aLane, const QString &anId)
{
    Lock lock(CommonSocket::theMutex);
    aLane.theSentFileIds.append(anId);
}

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The file name part of a target, ignoring one trailing separator.
QString fileNamePart(QString aTarget)
{
    if (aTarget.endsWith(QLatin1Char('/')) || aTarget.endsWith(QLatin1Char('\\')))
        aTarget.chop(1);
    const int cut = qMax(aTarget.lastIndexOf(QLatin1Char('/')), aTarget.lastIndexOf(QLatin1Char('\\')));
    return aTarget.mid(cut + 1);
}

QString normalisedSeparators(QString aPath)
{
    aPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    aPath.replace(QLatin1String("//"), QLatin1String("/"));
    return aPath;
}

QByteArray emptyGzipStream()
{
    z_stream zs{};
    QByteArray out(64, Qt::Uninitialized);
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Marks a control as busy sending until the scope ends.
class SendIdleGuard
{
public:
    explicit SendIdleGuard(SocketControl &aControl)
        : theControl(aControl)
    {
    }
    ~SendIdleGuard()
    {
        Lock lock(CommonSocket::theMutex);
        theControl.theSendIdle = true;
        theControl.theSendIdleCondition.notify_all();
    }

private:
    SocketControl &theControl;
};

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

} // namespace

// --- Controls and lanes -----------------------------------------------------

DataChannel::DataChannel(char aKind, SocketControl *aControl, quint8 aSequence)
    : theKind(aKind)
    , theSocketControl(aControl)
    , theSequence(aSequence)
{
}

DataChannel::~DataChannel()
{
    delete theFile;
    delete theReceiveFile;
}

qint64 DataChannel::SendSize() const
{
    return theFile ? theFile->size() : thePayload.size();
}

void DataChannel::_DropMessage()
{
    // Released inline, where ThreadSanitizer sees the shared data go.
    thePayload = QByteArray();
    if (theFile) {
        theFile->close();
        delete theFile;
        theFile = nullptr;
    }
}

void DataChannel::_FinishMessage()
{
    _DropMessage();
    theBusy = false;
    theChannelCondition.notify_all();
}

void DataChannel::_DropReceiveFile()
{
    delete theReceiveFile;
    theReceiveFile = nullptr;
}

SocketControl::SocketControl(bool anIsServer, quint16 aRef)
    : theClientChannel('C', this, 0)
    , theServerChannel('S', this, 100)
    , theIsServer(anIsServer)
    , theSocketControlRef(aRef)
{
    thePeerInfo.theSince = QDateTime::currentDateTimeUtc();
}

SocketControl::~SocketControl()
{
    // The timer belongs to the socket's thread, which deletes it first.
    Q_ASSERT(!theKeepAliveTimer);
}

CommonSocket::CommonSocket() = default;

CommonSocket::~CommonSocket()
{
    Lock lock(theMutex);
    for (auto it = theSockets.begin(); it != theSockets.end();) {
        bool mine = false;
        for (const auto &entry : _theSocketControl)
            mine = mine || entry.first == it->second;
        it = mine ? theSockets.erase(it) : std::next(it);
    }
    for (auto &entry : _theSocketControl) {
        delete entry.second->theKeepAliveTimer;
        entry.second->theKeepAliveTimer = nullptr;
    }
    _theSocketControl.clear();
    theDispatchThreads.clear();
}

bool CommonSocket::event(QEvent *anEvent)
{
    if (anEvent->type() != QEvent::Type(1000))
        return false;
    // Before the pass runs: a sender thread posted it.
    KVFHandOffAcquire(anEvent);
    // Cleared first: what is queued from now on needs a pass of its own.
    theSendPassPosted.exchange(false);
    DoNextSendEvent();
    return true;
}

void CommonSocket::_PostSendEvent(QObject *aSocket)
{
    // The reader asks for passes on the socket's own thread: one pass runs
    // when it has read what is there, without an event.
    // (The count is the socket thread's own: other threads never read it.)
    if (QThread::currentThread() == aSocket->thread() && theReading > 0) {
        theSendPassDue = true;
        return;
    }
    // A pass already queued serves every lane that is ready when it runs;
    // the flag's exchange orders what this thread did before that pass.
    if (theSendPassPosted.exchange(true))
        return;
    auto *pass = new QEvent(QEvent::Type(1000));
    KVFHandOffRelease(pass);
    QCoreApplication::postEvent(aSocket, pass);
}

KVFError CommonSocket::SendResponse(const KVFNODE &aNode, const std::vector<QString> &aReply, bool anIsError,
                                    quint8 aConversation)
{
    const int type = anIsError ? KVFMessageType::eMsgError : KVFMessageType::eMsgResultSet;
    return _Send(KVFMessageType(type), aReply, aNode, aConversation);
}

std::shared_ptr<SocketControl> CommonSocket::_FindControl(const KVFNODE &aNode) const
{
    if (!IsServer()) {
        const QString name = ServerName();
        for (const auto &entry : _theSocketControl) {
            if (entry.second->theName == name)
                return entry.second;
        }
        return nullptr;
    }
    const auto it = _theSocketControl.find(aNode);
    return it == _theSocketControl.end() ? nullptr : it->second;
}

std::shared_ptr<SocketControl> CommonSocket::ControlFor(const KVFNODE &aNode)
{
    Lock lock(theMutex);
    const auto it = _theSocketControl.find(aNode);
    return it == _theSocketControl.end() ? nullptr : it->second;
}

std::shared_ptr<SocketControl> CommonSocket::OwnControl()
{
    Lock lock(theMutex);
    return _FindControl(KVFNODE());
}

std::shared_ptr<SocketControl> CommonSocket::_ControlOf(QTcpSocket *aSocket)
{
    Lock lock(theMutex);
    const auto it = theSockets.find(aSocket);
    if (it != theSockets.end()) {
        const auto control = _theSocketControl.find(it->second);
        if (control != _theSocketControl.end())
            return control->second;
    }
    // Sockets that have not introduced themselves are read through a
    // placeholder that only takes an introduction.
    if (!thePlaceholder)
        thePlaceholder = std::make_shared<SocketControl>(IsServer(), 0);
    thePlaceholder->expectingBytes = Wire::RecordSize;
    thePlaceholder->theDataUnitDue = false;
    thePlaceholder->theConnectedSocket = nullptr;
    return thePlaceholder;
}

SocketControl *CommonSocket::GetSocketControl(QTcpSocket *aSocket)
{
    return _ControlOf(aSocket).get();
}

DataChannel &CommonSocket::_SendLane(SocketControl &aControl, int aType) const
{
    const bool response = aType == KVFMessageType::eMsgError || aType == KVFMessageType::eMsgResultSet;
    return response != IsServer() ? aControl.theServerChannel : aControl.theClientChannel;
}

DataChannel &CommonSocket::_ReceiveLane(SocketControl &aControl, int aType) const
{
    const bool response = aType == KVFMessageType::eMsgError || aType == KVFMessageType::eMsgResultSet;
    return response == IsServer() ? aControl.theServerChannel : aControl.theClientChannel;
}

DataChannel &CommonSocket::_OwnCommandLane(SocketControl &aControl) const
{
    return IsServer() ? aControl.theServerChannel : aControl.theClientChannel;
}

QString CommonSocket::_PeerPassword(const SocketControl &aControl) const
{
    return GetPwd(peerAddressOf(aControl));
}

// --- Sending ------------------------------------------------------------------

KVFError CommonSocket::_Send(const KVFMessageType &aType, const std::vector<QString> &anArgs, const KVFNODE &aNode,
                             quint8 aConversation, QFile *aFile)
{
    std::unique_ptr<QFile> file(aFile);
    std::shared_ptr<SocketControl> control;
    // A message of one payload goes from this thread when the link is up.
    std::shared_ptr<DirectWriteState> direct;
    {
        Lock lock(theMutex);
        control = _FindControl(aNode);
        if (!control)
            return KVF_ERROR("Not connected");
        control->theSendIdle = false;
        if (!file && aType.id != KVFMessageType::eMsgEmptyFileTransfer)
            direct = control->theDirectWrite;
    }
    SendIdleGuard idle(*control);
    DataChannel &lane = _SendLane(*control, aType.id);
    {
        Lock lock(control->theControlMutex);
        // A response to a command that is no longer the lane's current one,
        // or a command after a cancellation, is dropped.
        if (lane.theConversation != aConversation || (!aType.IsResponse() && control->theCancelled))
            return KVFError();
    }

    // The socket's thread takes longer to wake than a short payload takes
    // to make ready: it is woken now, and its pass mostly finds the message
    // queued. A pass that finds nothing costs little, and the message
    // queued after it posts one of its own.
    if (!file && !direct)
        PostNextSendEvent(false);
    // The message is made ready before the lane is taken, so that nothing
    // slow runs under the lane's lock.
    QByteArray payload;
    if (file) {
        const QString password = IsServer() ? _PeerPassword(*control) : QString();
        if (!password.isEmpty()) {
            if (!file->isOpen() && !file->open(QIODevice::ReadOnly))
                return KVF_ERROR("File error");
            auto enciphered = std::make_unique<KVFTempFile>();
            if (!enciphered->open(QIODevice::ReadWrite) || !BlowFishZ(true, password, file.get(), enciphered.get(), false))
                _KVFThrow(errorText("Encryption error"), __FILE__, __LINE__);
            file->close();
            file.reset(enciphered.release());
        }
        if (!file->isOpen() && !file->open(QIODevice::ReadOnly))
            return KVF_ERROR("File error");
    } else {
        const QString password = aType.id == KVFMessageType::eMsgLogin ? QString() : _PeerPassword(*control);
        payload = KVFPayload::Encode(anArgs, password);
        if (payload.isEmpty())
            _KVFThrow(errorText("Encryption error"), __FILE__, __LINE__);
    }

    // The reader and the send pass see the message, its counters and its
    // sequence only together with the busy mark.
    {
        QElapsedTimer waited;
        waited.start();
        UniqueLock lock(lane.theChannelMutex);
        while (lane.theBusy) {
            lane.theChannelCondition.wait_for(lock, std::chrono::milliseconds(100));
            if (control->theAborted || waited.elapsed() > qint64(theResponseTimeoutSecs) * 1000) {
                lane.theBusy = false;
                return KVF_ERROR("Abort");
            }
            // A dispatch thread being stopped gives up its reply; the lane
            // stays with the message that holds it.
            if (KVFDispatchThread::IsThreadAborting())
                return KVF_ERROR("Abort");
        }
        if (lane.HasMessage())
            return KVF_ERROR("Internal error");
        lane.theMessageType = aType.id;
        lane.theMessageConversation = aConversation;
        if (file)
            lane.theFile = file.release();
        else
            lane.thePayload = std::move(payload);
        lane.theLastBlockSent = -1;
        lane.theLastBlockAcked = -1;
        ++lane.theSequence;
        lane.theBusy = true;
    }
    if (!direct || !_SendDirect(*control, lane, *direct))
        PostNextSendEvent(false);
    // While the socket's thread sends, not when this thread's next message
    // is due.
    KVFPayload::PrepareNextCompress();
    return KVFError();
}

KVFError CommonSocket::_SendCommand(const KVFMessageType &aType, std::vector<QString> anArgs, KVFParsedArgs *aReply,
                                    const KVFNODE &aNode, QFile *aFile)
{
    std::unique_ptr<QFile> file(aFile);
    const bool pingOnMain = aType.id == KVFMessageType::eMsgPing
        && KVFSettings::GetApplicationBaseName() == QLatin1String("doderevar");
    if (aType.id == KVFMessageType::eMsgSetupFileTransfer
        || (file && aType.id != KVFMessageType::eMsgFileTransfer) || (isMainThread() && !pingOnMain))
        return KVF_ERROR("Internal error");

    KVFParsedArgs localReply;
    KVFParsedArgs &reply = aReply ? *aReply : localReply;
    std::shared_ptr<SocketControl> control;
    KVFNODE node;
    {
        Lock lock(theMutex);
        control = _FindControl(aNode);
        if (!control)
            return KVF_ERROR("Not connected");
        node = control->theNode;
    }
    DataChannel &lane = _OwnCommandLane(*control);

    bool outstanding;
    {
        Lock lock(control->theControlMutex);
        outstanding = control->theResponseOutstanding;
        control->theResponseOutstanding = false;
    }
    if (outstanding) {
        const KVFError collected = _CollectResponse(*control, lane, reply);
        if (collected)
            return collected;
    }
    if (aType.id == KVFMessageType::eMsgFileTransfer)
        return _SendFile(control, lane, aType, anArgs, reply, node, file.release());

    quint8 conversation;
    {
        Lock lock(control->theControlMutex);
        control->theAwaitingResponse = true;
        conversation = ++lane.theConversation;
    }
    const KVFError sent = _Send(aType, anArgs, node, conversation);
    if (sent) {
        Lock lock(control->theControlMutex);
        control->theResponseOutstanding = false;
        control->theAwaitingResponse = false;
        return sent;
    }
    if (aType.id == KVFMessageType::eMsgEmptyFileTransfer)
        recordSentFile(lane, KVFArgs::NamedArg(anArgs, QStringLiteral("file_id"), true));
    if (aType.id == KVFMessageType::eMsgAbort) {
        Lock lock(control->theControlMutex);
        control->theResponseOutstanding = false;
        control->theAwaitingResponse = false;
        return KVFError();
    }
    return _AwaitResponse(*control, lane, reply, true);
}

// Waits for the response of the lane's current command and decodes it.
KVFError CommonSocket::_AwaitResponse(SocketControl &aControl, DataChannel &aLane, KVFParsedArgs &aReply, bool aWait)
{
    // Taken before the control's lock: the peer's address is the socket
    // table's.
    const QString password = _PeerPassword(aControl);
    UniqueLock lock(aControl.theControlMutex);
    QElapsedTimer waited;
    waited.start();
    auto fail = [&](const KVFError &anError) {
        aControl.theResponseOutstanding = false;
        aControl.theAwaitingResponse = false;
        return anError;
    };
    while (aWait && aControl.theAwaitingResponse) {
        aControl.theResponseCondition.wait_for(lock, std::chrono::milliseconds(500));
        if (KVFDispatchThread::IsThreadAborting())
            aControl.theAborted = true;
        if (aControl.theAborted) {
            if (aControl.theCancelled) {
                aControl.theCancelled = false;
                return fail(KVF_ERROR("Cancelled by user"));
            }
            return fail(KVF_ERROR("Failed: connection error"));
        }
        if (aControl.theCancelled) {
            aControl.theCancelled = false;
            return fail(KVF_ERROR("Cancelled by user"));
        }
        if (aControl.theAwaitingResponse && waited.elapsed() > qint64(theResponseTimeoutSecs) * 1000)
            return fail(KVF_ERROR("Timeout waiting for response"));
    }

    QByteArray decoded;
    if (!KVFPayload::Decode(aLane.theIncoming, password, decoded)) {
        if (!password.isEmpty())
            _KVFThrow(errorText("Encryption error"), __FILE__, __LINE__);
        logError(QStringLiteral("Undecodable response"));
        return fail(KVF_ERROR("Internal error"));
    }
    aReply.FromRaw(decoded);
    if (aLane.theIncomingType != KVFMessageType::eMsgError)
        return KVFError();
    KVFError error(aReply.NamedScalar(QStringLiteral("msg")), aReply.NamedScalar(QStringLiteral("file")),
                   aReply.NamedScalar(QStringLiteral("line")).toUInt());
    if (aReply.HasNamedArg(QStringLiteral("file_id")))
        error.SetFileId(aReply.NamedScalar(QStringLiteral("file_id")));
    aControl.theAwaitingResponse = false;
    return error;
}

// Collects the response to a file sent by an earlier command.
KVFError CommonSocket::_CollectResponse(SocketControl &aControl, DataChannel &aLane, KVFParsedArgs &aReply)
{
    {
        UniqueLock lock(aControl.theControlMutex);
        // The wait is bounded by the same response time-out as any other.
        aControl.theResponseCondition.wait_for(lock, std::chrono::seconds(theResponseTimeoutSecs), [&] {
            return !aControl.theAwaitingResponse || aControl.theAborted || aControl.theCancelled;
        });
        const bool cancelled = aControl.theCancelled;
        if (aControl.theAborted || cancelled || aControl.theAwaitingResponse) {
            const bool timedOut = !aControl.theAborted && !cancelled;
            aControl.theResponseOutstanding = false;
            aControl.theAwaitingResponse = false;
            aControl.theCancelled = false;
            if (cancelled)
                return KVF_ERROR("Cancelled by user");
            return timedOut ? KVF_ERROR("Timeout waiting for response") : KVF_ERROR("Failed: connection error");
        }
    }
    const KVFError error = _AwaitResponse(aControl, aLane, aReply, false);
    if (error)
        return error;
    recordSentFile(aLane, aReply.NamedScalar(QStringLiteral("file_id")));
    ++theFilesSent;
    return KVFError();
}

KVFError CommonSocket::_SendFile(const std::shared_ptr<SocketControl> &aControl, DataChannel &aLane,
                                 const KVFMessageType &aType, std::vector<QString> &anArgs, KVFParsedArgs &aReply,
                                 const KVFNODE &aNode, QFile *aFile)
{
    std::unique_ptr<QFile> file(aFile);
    if (!file || !file->exists())
        return KVF_ERROR("File error");
    const qint64 size = file->size();
    const int announce = size == 0 ? KVFMessageType::eMsgEmptyFileTransfer : KVFMessageType::eMsgSetupFileTransfer;
    KVFArgs::MakeArg(anArgs, QStringLiteral("file_size"), QString::number(size));
    QString name = fileNamePart(KVFArgs::NamedArg(anArgs, QStringLiteral("target"), true));
    if (!IsServer() && name.contains(QLatin1Char('#')))
        name = name.left(name.lastIndexOf(QLatin1Char('#')));
    {
        // The send pass reports progress with these.
        Lock lock(aLane.theChannelMutex);
        aLane.theFileCount = KVFArgs::NamedArg(anArgs, QStringLiteral("nfiles"), true).toInt();
        aLane.theFileNumber = KVFArgs::NamedArg(anArgs, QStringLiteral("nfile"), true).toInt();
        aLane.theProgressName = name;
    }

    quint8 conversation;
    {
        Lock lock(aControl->theControlMutex);
        aControl->theAwaitingResponse = true;
        conversation = ++aLane.theConversation;
    }
    const KVFError sent = _Send(KVFMessageType(announce), anArgs, aNode, conversation);
    if (sent) {
        Lock lock(aControl->theControlMutex);
        aControl->theResponseOutstanding = false;
        aControl->theAwaitingResponse = false;
        return sent;
    }
    if (announce == KVFMessageType::eMsgEmptyFileTransfer)
        recordSentFile(aLane, KVFArgs::NamedArg(anArgs, QStringLiteral("file_id"), true));
    const KVFError answered = _AwaitResponse(*aControl, aLane, aReply, true);
    if (answered || announce == KVFMessageType::eMsgEmptyFileTransfer)
        return answered;

    const QString target = KVFArgs::NamedArg(anArgs, QStringLiteral("target"), true);
    QString plainName = fileNamePart(target);
    if (plainName.contains(QLatin1Char('#')))
        plainName = plainName.left(plainName.lastIndexOf(QLatin1Char('#')));
    if (gTestFailFileLocation == QLatin1String("CommonSocket::_SendCommand") && plainName == gTestFailFile) {
        gTestFailFileLocation.clear();
        gTestFailFile.clear();
        return KVF_ERROR("TEST ERROR _SC");
    }
    if (!file->exists() || (!file->isOpen() && !file->open(QIODevice::ReadOnly)))
        return KVF_ERROR("File error");
    {
        Lock lock(aControl->theControlMutex);
        aControl->theAwaitingResponse = true;
        // The file belongs to the announcing command's conversation.
        conversation = aLane.theConversation;
    }
    const KVFError queued = _Send(aType, std::vector<QString>(), aNode, conversation, file.release());
    Lock lock(aControl->theControlMutex);
    if (queued) {
        aControl->theResponseOutstanding = false;
        aControl->theAwaitingResponse = false;
        return queued;
    }
    aControl->theResponseOutstanding = true;
    return KVFError();
}

DataChannel *CommonSocket::NextDataChannelToSend()
{
    Lock lock(theMutex);
    if (_theSocketControl.empty())
        return nullptr;
    std::vector<SocketControl *> controls;
    for (const auto &entry : _theSocketControl)
        controls.push_back(entry.second.get());
    const size_t count = controls.size();

    size_t index = 0;
    quint32 channel = theLastServedChannel;
    if (!IsServer()) {
        const QString name = ServerName();
        for (size_t i = 0; i < count; ++i) {
            if (controls[i]->theName == name)
                index = i;
        }
    } else {
        const auto it = _theSocketControl.find(theLastServedNode);
        if (it == _theSocketControl.end()) {
            index = 0;
        } else {
            index = size_t(std::distance(_theSocketControl.begin(), it));
            if (channel == 1)
                index = (index + 1) % count;
        }
        channel = channel == 0 ? 1 : 0;
    }

    for (size_t step = 0; step < 2 * count; ++step) {
        SocketControl *control = controls[index];
        DataChannel &lane = channel == 0 ? control->theClientChannel : control->theServerChannel;
        theLastServedNode = control->theNode;
        theLastServedChannel = channel;
        if (control->theConnectedSocket) {
            if (control->theNotifyPrimary || control->theNotifySecondary || control->theAbortPending)
                return &lane;
            bool ready;
            {
                Lock channelLock(lane.theChannelMutex);
                ready = lane.theBusy && lane.HasMessage() && lane.theLastBlockSent == lane.theLastBlockAcked;
            }
            if (ready)
                return &lane;
        }
        if (channel == 0) {
            channel = 1;
        } else {
            channel = 0;
            index = (index + 1) % count;
        }
    }
    return nullptr;
}

void CommonSocket::DoNextSendEvent()
{
    if (theSpillPending.exchange(false))
        _FlushSpills();
    // Every lane ready now is served by this pass; a lane has at most one
    // block in flight, so the pass ends.
    for (int served = 0; served < 256 && _SendNextUnit(); ++served) {
    }
}

HeaderMessage CommonSocket::_TakeNextBlock(DataChannel &aLane)
{
    const qint32 n = aLane.theLastBlockAcked + 1;
    const qint64 size = aLane.SendSize();
    aLane.theLastBlockSent = n;
    aLane.theLastSendTime = QDateTime::currentDateTimeUtc();
    HeaderMessage header;
    header.theChannel = aLane.theKind == 'S' ? 1 : 0;
    header.theConversation = aLane.theMessageConversation;
    header.theSequence = aLane.theSequence;
    header.theMessageType = qint16(aLane.theMessageType);
    header.theBlockNumber = n;
    header.theBlockCount = qint32(Wire::BlockCount(size));
    header.thePayloadSize = qint32(Wire::BlockPayloadSize(size, n));
    return header;
}

bool CommonSocket::_SendDirect(SocketControl &aControl, DataChannel &aLane, DirectWriteState &aWriter)
{
    // Held throughout: nothing of the socket's thread may be written
    // between the check and the block, and the descriptor stays open. A
    // writer that holds it is mostly the socket's thread, awake: its pass
    // sends the block sooner than this thread could sleep and wake for the
    // lock.
    std::unique_lock<std::recursive_mutex> writeLock(aWriter.theMutex, std::try_to_lock);
    if (!writeLock.owns_lock() || aWriter.theDescriptor < 0 || aWriter.theQueued || !aWriter.theSpill.isEmpty())
        return false;
    HeaderMessage header;
    QByteArray payload;
    {
        Lock lock(aLane.theChannelMutex);
        if (aControl.theAborted)
            return false;
        // Taken by a pass of the socket's thread already, or dropped.
        if (!aLane.theBusy || !aLane.HasMessage() || aLane.theFile
            || aLane.theLastBlockSent != aLane.theLastBlockAcked)
            return true;
        header = _TakeNextBlock(aLane);
        payload = aLane.thePayload;
    }
    const Wire::Record record = header.ToRecord();
    const char kind = Wire::KindPayload;
    const char *block = payload.constData() + qint64(header.theBlockNumber) * Wire::BlockSize;
    const UnitPieces unit{{record.data(), Wire::RecordSize}, {&kind, 1}, {block, header.thePayloadSize}};
    const qint64 sent = sendPieces(aWriter.theDescriptor, unit);
    if (sent == unitSize(unit))
        return true;
    // The rest goes through the socket, which also meets any error.
    takeRestOfUnit(unit, sent, [&aWriter](const char *aData, qint64 aSize) {
        aWriter.theSpill.append(aData, int(aSize));
        return true;
    });
    ++theShortDirectWrites;
    theSpillPending = true;
    PostNextSendEvent(false);
    return true;
}

void CommonSocket::_FlushSpills()
{
    // Written outside the table's lock: a writer's lock comes first.
    std::vector<QTcpSocket *> sockets;
    {
        Lock lock(theMutex);
        for (const auto &entry : _theSocketControl) {
            if (entry.second->theDirectWrite && entry.second->theConnectedSocket)
                sockets.push_back(entry.second->theConnectedSocket);
        }
    }
    for (QTcpSocket *socket : sockets)
        WriteUnit(socket, {});
}

bool CommonSocket::_SendNextUnit()
{
    DataChannel *lane = NextDataChannelToSend();
    if (!lane)
        return false;
    SocketControl *control = lane->theSocketControl;
    QTcpSocket *socket = control->theConnectedSocket;

    bool notify = false;
    NotificationMessage note;
    bool abort = false;
    {
        Lock lock(theMutex);
        if (control->theNotifyPrimary || control->theNotifySecondary) {
            notify = true;
            note.theNotifyPrimary = control->theNotifyPrimary;
            note.theNotifySecondary = control->theNotifySecondary;
            note.theNotificationKind = control->theNotificationKind;
            control->theNotifyPrimary = control->theNotifySecondary = false;
            control->theNotificationKind = ' ';
        } else if (control->theAbortPending) {
            abort = true;
            control->theAbortPending = false;
        }
    }
    if (notify || abort) {
        const bool written = writeRecord(socket, notify ? note.ToRecord() : AbortMessage().ToRecord());
        if (!written) {
            logError(notify ? QStringLiteral("Failed to write NotifificationMessage")
                            : QStringLiteral("Failed to write AbortMessage"));
            _DoAbort(control, true);
            return false;
        }
        return true;
    }

    // The block is taken under the lane's lock: a sender may queue the next
    // message and an abort may drop this one at any moment. A payload block
    // is a share of the payload, a file block is read; either is written
    // after the header and the payload's kind.
    HeaderMessage header;
    QByteArray block;
    const char *blockData = nullptr;
    bool readFailed = false;
    bool fromFile = false;
    QString fileName;
    qint64 filePos = 0;
    qint64 size = 0;
    int type = 0;
    QString progressName;
    int fileNumber = 0;
    int fileCount = 0;
    {
        Lock lock(lane->theChannelMutex);
        // Dropped since it was chosen, or its block already on its way.
        if (!lane->theBusy || !lane->HasMessage() || lane->theLastBlockSent != lane->theLastBlockAcked)
            return true;
        header = _TakeNextBlock(*lane);
        const qint32 n = header.theBlockNumber;
        size = lane->SendSize();
        type = lane->theMessageType;
        progressName = lane->theProgressName;
        fileNumber = lane->theFileNumber;
        fileCount = lane->theFileCount;
        const qint64 offset = qint64(n) * Wire::BlockSize;
        if (lane->theFile) {
            fromFile = true;
            fileName = lane->theFile->fileName();
            block = QByteArray(header.thePayloadSize, Qt::Uninitialized);
            const qint64 read =
                lane->theFile->seek(offset) ? lane->theFile->read(block.data(), header.thePayloadSize) : -1;
            readFailed = read != header.thePayloadSize;
            filePos = lane->theFile->pos();
            blockData = block.constData();
        } else {
            block = lane->thePayload;
            blockData = block.constData() + offset;
        }
    }
    // A file block that cannot be read is given up before anything of its
    // unit is written, so the peer's framing stays in step.
    if (readFailed) {
        logError(QStringLiteral("Error reading ") + fileName + QStringLiteral(" payload size"));
        _DoAbort(control, false);
        return false;
    }
    if (type == KVFMessageType::eMsgEmptyFileTransfer)
        DoSigFileProgress(progressName, 0, 0, fileNumber, fileCount);
    const Wire::Record record = header.ToRecord();
    const char kind = Wire::KindPayload;
    const qint64 written = WriteUnit(socket, {{record.data(), Wire::RecordSize}, {&kind, 1},
                                              {blockData, header.thePayloadSize}});
    if (written < Wire::RecordSize + 1) {
        logError(written < Wire::RecordSize ? QStringLiteral("Failed to write to socket !sizeof(hm)")
                                            : QStringLiteral("Failed to write payload header"));
        _DoAbort(control, true);
        return false;
    }
    if (written < Wire::RecordSize + 1 + header.thePayloadSize) {
        if (fromFile) {
            logError(QStringLiteral("Failed to write to socket !hm.thePayloadSize 1"));
            _DoAbort(control, false);
        } else {
            logError(QStringLiteral("Failed to write to socket !hm.thePayloadSize 2"));
            _DoAbort(control, true);
        }
        return false;
    }
    if (fromFile)
        DoSigFileProgress(progressName, filePos, size, fileNumber, fileCount);
    return true;
}

void CommonSocket::OnNextSendEventTimed()
{
    DoNextSendEvent();
    theTimedSendPending = false;
}

// --- Receiving ----------------------------------------------------------------

void CommonSocket::DoCommonReadyRead(QTcpSocket *aSocket)
{
    ++theReading;
    _ReadUnits(aSocket);
    if (--theReading == 0 && theSendPassDue) {
        theSendPassDue = false;
        DoNextSendEvent();
    }
}

void CommonSocket::_ReadUnits(QTcpSocket *aSocket)
{
    DirectReader *reader = DirectReader::Of(aSocket, *this);
    reader->Watch();
    reader->TakeSocketBuffer();
    for (;;) {
        const std::shared_ptr<SocketControl> control = _ControlOf(aSocket);
        const bool introduced = control != thePlaceholder;
        const qint64 available = reader->Size();
        if (available <= 0)
            return;
        const char first = reader->Data()[0];
        // A unit of no listed kind ends the link as soon as its first byte
        // is here.
        if (!isListedKind(first)) {
            _ProtocolError(aSocket, introduced ? control.get() : nullptr,
                           QStringLiteral("Unknown unit ") + QString::number(quint8(first)));
            return;
        }
        const bool recordDue = !control->theDataUnitDue;
        qint64 unit = control->expectingBytes;
        if (first == Wire::KindKeepAlive && recordDue)
            unit = 1;
        if ((first == Wire::KindPayload) == recordDue) {
            _ProtocolError(aSocket, introduced ? control.get() : nullptr,
                           QStringLiteral("Unexpected unit ") + QString::number(quint8(first)));
            return;
        }
        if (available < unit)
            return;
        // The unit is taken before it is handled: a handler may read on.
        Wire::Record record{};
        QByteArray block;
        if (first == Wire::KindPayload)
            block = QByteArray(reader->Data() + 1, int(unit - 1));
        else if (unit == Wire::RecordSize)
            std::memcpy(record.data(), reader->Data(), Wire::RecordSize);
        reader->Take(unit);

        if (!introduced && first != Wire::KindIntro && first != Wire::KindKeepAlive) {
            _ProtocolError(aSocket, nullptr, QStringLiteral("Unit before introduction"));
            return;
        }
        bool go = true;
        switch (first) {
        case Wire::KindIntro:
            if (introduced) {
                _ProtocolError(aSocket, control.get(), QStringLiteral("Second introduction"));
                return;
            }
            go = _HandleIntro(aSocket, record);
            break;
        case Wire::KindHeader:
            go = _HandleHeader(*control, record);
            break;
        case Wire::KindPayload:
            go = _HandlePayload(control, block);
            break;
        case Wire::KindAck:
            go = _HandleAck(*control, record);
            break;
        case Wire::KindNotification:
            _HandleNotification(record);
            break;
        case Wire::KindAbort:
            if (IsServer()) {
                {
                    Lock lock(theMutex);
                    control->theAbortPending = true;
                }
                PostNextSendEvent(false);
            }
            _DoAbort(control.get(), false);
            break;
        case Wire::KindKeepAlive:
            _NoteHeard(*control);
            break;
        default:
            _ProtocolError(aSocket, control.get(), QStringLiteral("Unknown unit ") + QString::number(quint8(first)));
            return;
        }
        if (!go)
            return;
    }
}

bool CommonSocket::_HandleIntro(QTcpSocket *aSocket, const Wire::Record &aRecord)
{
    const IntroMessage intro = IntroMessage::FromRecord(aRecord);
    const KVFNODE node(intro.theNodeId, intro.theComputerKey);
    std::shared_ptr<SocketControl> control;
    {
        Lock lock(theMutex);
        const auto it = _theSocketControl.find(node);
        if (it != _theSocketControl.end() && it->second->thePartnerRef == intro.theSocketControlRef) {
            control = it->second;
            control->theConnectedSocket = aSocket;
            control->thePeerInfo.theAddress = aSocket->peerAddress().toString();
            control->theClientChannel.theFreshConnection = true;
            control->theServerChannel.theFreshConnection = true;
            theSockets[aSocket] = node;
            ++control->thePeerInfo.theDropouts;
            DataChannel &own = _OwnCommandLane(*control);
            bool inFlight;
            {
                Lock channelLock(own.theChannelMutex);
                inFlight = own.theBusy && own.BlockInFlight();
            }
            if (inFlight)
                own.theResendCountdown = 5;
        }
    }
    if (control) {
        PostNextSendEvent(false);
    } else {
        std::shared_ptr<SocketControl> stale;
        {
            Lock lock(theMutex);
            const auto it = _theSocketControl.find(node);
            if (it != _theSocketControl.end())
                stale = it->second;
        }
        if (stale) {
            logError(QStringLiteral("iter->second->thePartnerRef != im->theSocketControlRef"));
            _DoAbort(stale.get(), true);
        } else {
            // Controls left behind by an earlier process on that computer.
            for (;;) {
                std::shared_ptr<SocketControl> leftover;
                {
                    Lock lock(theMutex);
                    for (const auto &entry : _theSocketControl) {
                        if (entry.first.second == node.second && !entry.second->theConnectedSocket) {
                            leftover = entry.second;
                            break;
                        }
                    }
                }
                if (!leftover)
                    break;
                _DoAbort(leftover.get(), true);
            }
        }

        const bool server = IsServer();
        control = std::make_shared<SocketControl>(server, server ? SocketControl::theNextRefServer++
                                                                 : SocketControl::theNextRefClient);
        control->theConnectedSocket = aSocket;
        control->thePartnerRef = intro.theSocketControlRef;
        control->thePeerInfo.theAddress = aSocket->peerAddress().toString();
        auto *timer = new QTimer;
        timer->setInterval(KeepAliveMs);
        timer->setProperty("kvfnode.first", node.first);
        timer->setProperty("kvfnode.second", node.second);
        QObject::connect(timer, &QTimer::timeout, [this, node] { _OnKeepAliveTimer(node); });
        control->theKeepAliveTimer = timer;
        const QString address = aSocket->peerAddress().toString();
        const QString password = GetPwd(address);
        {
            Lock lock(theMutex);
            theSockets[aSocket] = node;
            control->theNode = node;
            control->theName = server ? QString() : ServerName();
            _theSocketControl[node] = control;
            _NoteHeard(*control);
            KVFDispatchThread *&thread = theDispatchThreads[node];
            if (!thread) {
                thread = new KVFDispatchThread(server, node, address, password);
                thread->SetSocket(this);
                thread->start(QThread::InheritPriority);
            } else if (!thread->isRunning()) {
                thread->start(QThread::InheritPriority);
            }
        }
    }

    if (IsServer()) {
        IntroMessage answer;
        answer.theNodeId = QCoreApplication::applicationPid() + 1;
        answer.theSocketControlRef = control->theSocketControlRef;
        answer.theComputerKey = GetComputerKeyV2();
        if (!writeRecord(aSocket, answer.ToRecord())) {
            logError(QStringLiteral("Failed to write IntroMessage"));
            _DoAbort(control.get(), true);
            return false;
        }
    }
    // Senders may write on the link themselves once both introductions are
    // on it.
    const std::shared_ptr<DirectWriteState> direct = SocketWriter::Open(aSocket);
    {
        Lock lock(theMutex);
        if (control->theConnectedSocket == aSocket)
            control->theDirectWrite = direct;
    }
    OnConnectionAcked();
    return true;
}

bool CommonSocket::_HandleHeader(SocketControl &aControl, const Wire::Record &aRecord)
{
    const HeaderMessage header = HeaderMessage::FromRecord(aRecord);
    if (!header.IsWellFormed()) {
        _ProtocolError(aControl.theConnectedSocket, &aControl, QStringLiteral("Malformed header"));
        return false;
    }
    aControl.expectingBytes = header.thePayloadSize + 1;
    aControl.theDataUnitDue = true;
    aControl.theLastHeader = header;
    DataChannel &lane = _ReceiveLane(aControl, header.theMessageType);
    if (!KVFMessageType(header.theMessageType).IsResponse()) {
        Lock lock(aControl.theControlMutex);
        lane.theConversation = header.theConversation;
        aControl.theCancelled = false;
    }
    // A response to an earlier conversation is still read and acknowledged.
    return true;
}

bool CommonSocket::_WriteAck(SocketControl &aControl, const HeaderMessage &aHeader, const char *aFailure,
                             std::unique_lock<std::recursive_mutex> *aHeldWrites)
{
    if (!aControl.theConnectedSocket)
        return false;
    AckMessage ack;
    ack.theSequence = aHeader.theSequence;
    ack.theBlockNumber = aHeader.theBlockNumber;
    ack.theChannel = aHeader.theChannel;
    const bool written = writeRecord(aControl.theConnectedSocket, ack.ToRecord());
    if (aHeldWrites && aHeldWrites->owns_lock())
        aHeldWrites->unlock();
    if (!written) {
        logError(QString::fromLatin1(aFailure));
        _DoAbort(&aControl, true);
        return false;
    }
    return true;
}

bool CommonSocket::_HandlePayload(const std::shared_ptr<SocketControl> &aControl, const QByteArray &aBlock)
{
    SocketControl &control = *aControl;
    const HeaderMessage header = control.theLastHeader;
    _NoteHeard(control);
    const KVFMessageType type(header.theMessageType);
    DataChannel &lane = _ReceiveLane(control, type.id);

    if (header.theBlockNumber == lane.theLastBlockReceived && header.theSequence == lane.theLastSequenceReceived) {
        control.expectingBytes = Wire::RecordSize;
        control.theDataUnitDue = false;
        return _WriteAck(control, header, "Failed to write to socket !sizeof(am) 1");
    }

    if (lane.theFreshConnection) {
        // The peer sends on this lane again: our block in flight arrived.
        lane.theFreshConnection = false;
        lane.theResendCountdown = 0;
        bool counted = false;
        {
            Lock channelLock(lane.theChannelMutex);
            if (lane.theLastBlockSent >= 0 && lane.theLastBlockSent != lane.theLastBlockAcked) {
                const bool last = lane.theLastBlockSent + 1 == Wire::BlockCount(lane.SendSize());
                lane.theLastBlockAcked = lane.theLastBlockSent;
                if (last)
                    lane._FinishMessage();
                counted = true;
            }
        }
        if (counted)
            PostNextSendEvent(false);
    }

    if (header.theSequence != lane.theLastSequenceReceived || lane.theLastBlockReceived < 0) {
        Lock lock(control.theControlMutex);
        lane.theLastBlockReceived = -1;
        lane.theIncoming.clear();
        lane.theLastSequenceReceived = header.theSequence;
        lane.theReceiveBlockCount = header.theBlockCount;
        lane._DropReceiveFile();
    }
    if (header.theBlockNumber != lane.theLastBlockReceived + 1 || header.theBlockCount != lane.theReceiveBlockCount) {
        logError(QStringLiteral("Block received out of sequence"));
        _DropConnection(control.theConnectedSocket, &control);
        return false;
    }

    if (type.id == KVFMessageType::eMsgFileTransfer) {
        if (!_StoreFileBlock(control, lane, header, aBlock))
            return false;
    } else {
        if (type.id == KVFMessageType::eMsgEmptyFileTransfer) {
            if (KVFDispatchThread *thread = _DispatchThreadOf(control.theNode)) {
                lane.theReceivePath = thread->GetDispatchFilePath();
                lane.theReceiveSize = 0;
                lane.theReceiveFileNumber = thread->GetFileNumber();
                lane.theReceiveFileCount = thread->GetFileCount();
                DoSigFileProgress(fileNamePart(lane.theReceivePath), 0, 0, lane.theReceiveFileNumber,
                                  lane.theReceiveFileCount);
            }
        }
        UniqueLock lock(control.theControlMutex);
        if (lane.theIncoming.size() + aBlock.size() > theMaxIncomingBytes) {
            lock.unlock();
            logError(QStringLiteral("Message larger than the incoming limit"));
            _DropConnection(control.theConnectedSocket, &control);
            return false;
        }
        lane.theIncoming.append(aBlock);
    }

    lane.theLastBlockReceived = header.theBlockNumber;
    control.expectingBytes = Wire::RecordSize;
    control.theDataUnitDue = false;
    // A complete message is handed on before its last block is
    // acknowledged: on loopback the acknowledgement's write runs the peer's
    // receiving too, and the thread that waits for the message need not
    // wait for that. A file is put in place after it.
    const bool handOnFirst = header.IsLastBlock() && type.id != KVFMessageType::eMsgFileTransfer;
    if (!handOnFirst) {
        if (!_WriteAck(control, header, "Failed to write to socket !sizeof(am) 2"))
            return false;
        if (!header.IsLastBlock())
            return true;
    }
    // A reply written by the thread the message wakes waits for the
    // acknowledgement, which stays ahead of it on the link.
    std::unique_lock<std::recursive_mutex> heldWrites;
    if (handOnFirst)
        heldWrites = holdWrites(control.theConnectedSocket);
    if (!_HandOnMessage(control, lane, header))
        return false;
    return !handOnFirst || _WriteAck(control, header, "Failed to write to socket !sizeof(am) 2", &heldWrites);
}

// Wakes the sender of a command with its response, or gives a command to
// the peer's dispatch thread.
bool CommonSocket::_HandOnMessage(SocketControl &aControl, DataChannel &aLane, const HeaderMessage &aHeader)
{
    const KVFMessageType type(aHeader.theMessageType);
    if (type.IsResponse()) {
        bool current;
        {
            Lock lock(aControl.theControlMutex);
            // Only the response of the lane's current command wakes its
            // sender.
            current = aHeader.theConversation == aLane.theConversation;
            if (current) {
                aLane.theIncomingType = type.id;
                aControl.theAwaitingResponse = false;
                if (type.id == KVFMessageType::eMsgError)
                    --aLane.theConversation;
            }
        }
        if (current)
            aControl.theResponseCondition.notify_all();
        return true;
    }
    if (type.id == KVFMessageType::eMsgFileTransfer && aLane.theReceiveFile) {
        aLane.theReceiveFile->close();
        aLane._DropReceiveFile();
        try {
            LockFile(aLane.theReceivePath);
        } catch (const KVFError &) {
            _DoAbort(&aControl, false);
            return false;
        }
    }
    if (KVFDispatchThread *thread = _DispatchThreadOf(aControl.theNode)) {
        {
            Lock lock(aControl.theControlMutex);
            thread->SetDispatchData(type, aLane.theIncoming, aLane.theConversation);
        }
        // Woken after the control's lock is let go: the command's response
        // takes that lock, and waking a thread takes long enough for a
        // short command to get there first.
        thread->Wake();
    }
    return true;
}

KVFDispatchThread *CommonSocket::_DispatchThreadOf(const KVFNODE &aNode)
{
    Lock lock(theMutex);
    const auto it = theDispatchThreads.find(aNode);
    return it == theDispatchThreads.end() ? nullptr : it->second;
}

bool CommonSocket::_StoreFileBlock(SocketControl &aControl, DataChannel &aLane, const HeaderMessage &aHeader,
                                   const QByteArray &aBlock)
{
    if (aHeader.theBlockNumber == 0) {
        KVFDispatchThread *thread = _DispatchThreadOf(aControl.theNode);
        const QString target = thread ? thread->GetDispatchFilePath() : QString();
        aLane.theReceivePath = target;
        aLane.theReceiveSize = thread ? thread->GetFileSize() : 0;
        aLane.theReceiveFileNumber = thread ? thread->GetFileNumber() : 0;
        aLane.theReceiveFileCount = thread ? thread->GetFileCount() : 0;
        const QString name = normalisedSeparators(target) + QStringLiteral("~~~");
        const QString path = ConfinedReceivePath(name);
        aLane._DropReceiveFile();
        if (!path.isEmpty()) {
            aLane.theReceiveFile = new QFile(path);
            QDir().mkpath(QFileInfo(path).absolutePath());
        }
        if (!aLane.theReceiveFile || !aLane.theReceiveFile->open(QIODevice::WriteOnly)) {
            logError(QStringLiteral("Failed to open ") + name);
            aLane._DropReceiveFile();
            _DoAbort(&aControl, false);
            return false;
        }
    }
    if (!aLane.theReceiveFile) {
        // The transfer's first block failed or never came.
        logError(QStringLiteral("Failed to write ") + aLane.theReceivePath);
        _DoAbort(&aControl, false);
        return false;
    }
    DoSigFileProgress(fileNamePart(aLane.theReceivePath), qint64(aHeader.theBlockNumber) * Wire::BlockSize
                          + aHeader.thePayloadSize, aLane.theReceiveSize, aLane.theReceiveFileNumber,
                      aLane.theReceiveFileCount);
    if (aLane.theReceiveFile->write(aBlock) != aBlock.size()) {
        logError(QStringLiteral("Failed to write ") + aLane.theReceiveFile->fileName());
        aLane._DropReceiveFile();
        _DoAbort(&aControl, false);
        return false;
    }
    return true;
}

QString CommonSocket::ConfinedReceivePath(const QString &aPath)
{
    if (aPath.isEmpty() || QDir::isAbsolutePath(aPath) || !KVFIsUsableFilePath(aPath))
        return QString();
    const QStringList parts = aPath.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return QString();
    const QString folder = theReceiveFolder.isEmpty() ? KVFGetDataPath() : theReceiveFolder;
    return KVFAppendPath(folder, aPath);
}

bool CommonSocket::_HandleAck(SocketControl &aControl, const Wire::Record &aRecord)
{
    const AckMessage ack = AckMessage::FromRecord(aRecord);
    DataChannel &lane = ack.theChannel ? aControl.theServerChannel : aControl.theClientChannel;
    {
        // A sender may be queueing the lane's next message right now.
        Lock lock(lane.theChannelMutex);
        if (ack.theBlockNumber == lane.theLastBlockAcked || ack.theSequence != lane.theSequence)
            return true;
        // Only the block in flight can be acknowledged.
        if (lane.theLastBlockSent < 0 || ack.theBlockNumber != lane.theLastBlockSent || !lane.HasMessage()) {
            if (lane.theLastBlockSent < 0)
                logError(QStringLiteral("Acknowledgement of a block not sent"));
            return true;
        }
        const bool last = ack.theBlockNumber + 1 == Wire::BlockCount(lane.SendSize());
        lane.theLastBlockAcked = ack.theBlockNumber;
        if (last)
            lane._FinishMessage();
    }
    PostNextSendEvent(false);
    return true;
}

void CommonSocket::_HandleNotification(const Wire::Record &aRecord)
{
    const NotificationMessage note = NotificationMessage::FromRecord(aRecord);
    const auto post = [&note](QObject *aTarget) {
        if (!aTarget)
            return;
        auto *event = new KVFNotificationEvent(note.theNotificationKind);
        KVFHandOffRelease(event);
        QCoreApplication::postEvent(aTarget, event);
    };
    if (note.theNotifyPrimary)
        post(KVFGetMainObject1());
    if (note.theNotifySecondary)
        post(KVFGetMainObject2());
}

void CommonSocket::_ProtocolError(QTcpSocket *aSocket, SocketControl *aControl, const QString &aWhat)
{
    logError(QStringLiteral("Protocol error: ") + aWhat);
    _DropConnection(aSocket, aControl);
}

void CommonSocket::_DropConnection(QTcpSocket *aSocket, SocketControl *aControl)
{
    if (aControl)
        _DoAbort(aControl, true);
    else if (aSocket)
        aSocket->abort();
}

// --- Connection timers, keep-alive and abort -------------------------------

void CommonSocket::DoCommonConnect(QTcpSocket *aSocket, bool aServerSide)
{
    aSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    DirectReader *reader = DirectReader::Of(aSocket, *this);
    reader->Clear();
    reader->Watch();
    if (aServerSide)
        return;
    quint16 ref;
    {
        Lock lock(theMutex);
        const std::shared_ptr<SocketControl> existing = _FindControl(KVFNODE());
        ref = existing ? existing->theSocketControlRef : ++SocketControl::theNextRefClient;
    }
    IntroMessage intro;
    intro.theNodeId = QCoreApplication::applicationPid();
    intro.theSocketControlRef = ref;
    intro.theComputerKey = GetComputerKeyV2();
    writeRecord(aSocket, intro.ToRecord());
}

void CommonSocket::DoCommonDisconnect(QTcpSocket *aSocket)
{
    // A unit cut off by the end of the link is dropped with it.
    DirectReader::Of(aSocket, *this)->Clear();
    const std::shared_ptr<SocketControl> control = _ControlOf(aSocket);
    Lock lock(theMutex);
    control->theConnectedSocket = nullptr;
    control->theDirectWrite.reset();
    control->theClientChannel.theResendCountdown = 0;
    control->theServerChannel.theResendCountdown = 0;
    control->expectingBytes = Wire::RecordSize;
    control->theDataUnitDue = false;
    theSockets.erase(aSocket);
    control->theDisconnectionTime = QDateTime::currentDateTimeUtc();
}

void CommonSocket::DoKeepAlive(QTcpSocket *aSocket)
{
    _NoteHeard(*_ControlOf(aSocket));
}

// The watchdog of a peer runs out when nothing came from it for KeepAliveMs.
// It is not restarted for every unit, which costs more than the unit's
// reading: a unit only notes the time, and a watchdog that fires early
// waits for the rest.
void CommonSocket::_NoteHeard(SocketControl &aControl)
{
    if (!aControl.theKeepAliveTimer)
        return;
    aControl.theLastHeard.start();
    if (!aControl.theKeepAliveTimer->isActive())
        aControl.theKeepAliveTimer->start(KeepAliveMs);
}

void CommonSocket::_OnKeepAliveTimer(const KVFNODE &aNode)
{
    const std::shared_ptr<SocketControl> control = ControlFor(aNode);
    if (control && control->theKeepAliveTimer) {
        const qint64 quiet = control->theLastHeard.isValid() ? control->theLastHeard.elapsed() : KeepAliveMs;
        if (quiet < KeepAliveMs) {
            control->theKeepAliveTimer->start(int(KeepAliveMs - quiet));
            return;
        }
        // Silent for the whole time: the watchdog fires again after as long.
        control->theKeepAliveTimer->start(KeepAliveMs);
    }
    OnKeptAliveTimeout(aNode);
}

void CommonSocket::Do1SecTimer()
{
    const int timeout = KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("connectiontimeoutseconds"),
                                                KVFGetIniName() == QLatin1String("tactrel") ? 3 : 30);
    std::vector<std::shared_ptr<SocketControl>> expired;
    bool resend = false;
    {
        Lock lock(theMutex);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto &entry : _theSocketControl) {
            SocketControl &control = *entry.second;
            for (DataChannel *lane : {&control.theClientChannel, &control.theServerChannel}) {
                if (lane->theResendCountdown == 0 || --lane->theResendCountdown != 0)
                    continue;
                Lock channelLock(lane->theChannelMutex);
                if (lane->theBusy && lane->BlockInFlight()) {
                    lane->theLastBlockSent = lane->theLastBlockAcked;
                    resend = true;
                }
            }
            if (!control.theConnectedSocket && control.theDisconnectionTime.isValid()
                && control.theDisconnectionTime.secsTo(now) > timeout)
                expired.push_back(entry.second);
        }
    }
    if (resend)
        PostNextSendEvent(false);
    for (const auto &control : expired) {
        KVFLog(KVFLog::Debug) << ">connectiontimeoutseconds";
        _DoAbort(control.get(), true);
    }
}

void CommonSocket::_StopDispatchThread(const KVFNODE &aNode)
{
    KVFDispatchThread *thread = nullptr;
    {
        Lock lock(theMutex);
        const auto it = theDispatchThreads.find(aNode);
        if (it == theDispatchThreads.end())
            return;
        thread = it->second;
        theDispatchThreads.erase(it);
    }
    thread->TerminateThread();
}

void CommonSocket::_DoAbort(SocketControl *aControl, bool aWithConnection)
{
    // Keeps the control alive while this runs, whoever removes it.
    std::shared_ptr<SocketControl> control;
    KVFDispatchThread *thread = nullptr;
    {
        Lock lock(theMutex);
        const auto found = _theSocketControl.find(aControl->theNode);
        if (found != _theSocketControl.end() && found->second.get() == aControl)
            control = found->second;
        const auto it = theDispatchThreads.find(aControl->theNode);
        if (it != theDispatchThreads.end())
            thread = it->second;
    }
    if (!control || !thread)
        return;
    const KVFNODE node = control->theNode;

    if (!aWithConnection) {
        DataChannel &lane = _OwnCommandLane(*control);
        // The lane is freed before the waiting sender is woken: its next
        // command must not find the lane still busy, nor be freed unsent.
        {
            Lock lock(lane.theChannelMutex);
            lane._DropMessage();
            lane.theBusy = false;
            lane.theChannelCondition.notify_all();
        }
        {
            Lock lock(control->theControlMutex);
            if (control->theAwaitingResponse)
                control->theCancelled = true;
            control->theResponseOutstanding = false;
            control->theResponseCondition.notify_all();
        }
        {
            UniqueLock lock(theMutex);
            control->theSendIdleCondition.wait_for(lock, std::chrono::seconds(1),
                                                   [&] { return control->theSendIdle; });
        }
        thread->TerminateCurrentCommand();
        KVFSql::SQLAbort(node);
        return;
    }

    // Release every sender of the control before its dispatch thread is
    // stopped: that thread may itself wait on one of its lanes.
    {
        Lock lock(control->theControlMutex);
        control->theAborted = true;
        control->theResponseCondition.notify_all();
    }
    for (DataChannel *lane : {&control->theClientChannel, &control->theServerChannel}) {
        Lock lock(lane->theChannelMutex);
        lane->theChannelCondition.notify_all();
    }
    _StopDispatchThread(node);
    KVFSql::SQLAbort(node);
    if (QTcpSocket *socket = control->theConnectedSocket)
        socket->abort();
    {
        UniqueLock lock(control->theControlMutex);
        for (int i = 0; i < 100 && control->theAwaitingResponse; ++i) {
            control->theResponseCondition.notify_all();
            control->theResponseCondition.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    UniqueLock lock(theMutex);
    control->theSendIdleCondition.wait_for(lock, std::chrono::milliseconds(990),
                                           [&] { return control->theSendIdle; });
    for (auto it = theSockets.begin(); it != theSockets.end();)
        it = it->second == node ? theSockets.erase(it) : std::next(it);
    delete control->theKeepAliveTimer;
    control->theKeepAliveTimer = nullptr;
    _theSocketControl.erase(node);
    // Senders still holding the control keep it until they let go.
}

void CommonSocket::DeleteTimers()
{
    std::vector<KVFDispatchThread *> threads;
    {
        Lock lock(theMutex);
        for (auto &entry : _theSocketControl) {
            delete entry.second->theKeepAliveTimer;
            entry.second->theKeepAliveTimer = nullptr;
        }
        for (auto &entry : theDispatchThreads)
            threads.push_back(entry.second);
        theDispatchThreads.clear();
    }
    for (KVFDispatchThread *thread : threads)
        thread->TerminateThread();
}

// --- Files ------------------------------------------------------------------

void CommonSocket::_PopAckedSentFiles(const KVFNODE &aNode, QStringList &anIds, bool aServerLane)
{
    Lock lock(theMutex);
    const std::shared_ptr<SocketControl> control = _FindControl(aNode);
    if (!control)
        return;
    DataChannel &lane = aServerLane ? control->theServerChannel : control->theClientChannel;
    anIds.append(lane.theSentFileIds);
    lane.theSentFileIds.clear();
}

void CommonSocket::LockFile(const QString &aPath)
{
    Lock lock(theLockedPathsMutex);
    if (theLockedPaths.count(aPath.toLower()))
        _KVFThrow(QCoreApplication::translate("CommonSocket",
                                              "One or more files have been locked, please close and reopen the dialog"),
                  __FILE__, __LINE__);
}

bool CommonSocket::Compress(QIODevice &anIn, QIODevice &anOut, const std::function<bool(qint64, qint64)> &aProgress)
{
    Q_ASSERT(anIn.isOpen() && !anOut.isOpen());
    const qint64 total = anIn.size();
    std::function<bool(qint64)> progress;
    if (aProgress)
        progress = [&](qint64 aDone) { return aProgress(aDone, total); };
    const bool empty = anIn.atEnd();
    if (!gzipCopy(&anIn, &anOut, progress))
        return false;
    // The compressor writes no stream at all for no input.
    if (empty && anOut.open(QIODevice::WriteOnly)) {
        const QByteArray stream = emptyGzipStream();
        const bool written = anOut.write(stream) == stream.size();
        anOut.close();
        return written;
    }
    return true;
}

bool CommonSocket::Uncompress(QIODevice &anIn, QIODevice &anOut)
{
    Q_ASSERT(!anIn.isOpen() && anOut.isOpen());
    return gunzipCopy(&anIn, &anOut);
}
