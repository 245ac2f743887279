// CommonSocket's sending: units handed to the kernel, commands and their
// responses, files, and the lanes taking turns on a connection.

#include "commonsocket_p.h"

#include "blowfishz.h"
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfparsedargs.h"
#include "kvfpayload.h"
#include "kvfsettings.h"
#include "kvftempfile.h"
#include "kvfutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <initializer_list>
#include <memory>

#include <sys/socket.h>
#include <sys/uio.h>

using namespace CommonSocketInternals;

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

QString errorText(const char *aText)
{
    return QCoreApplication::translate("CommonSocket", aText);
}

#define KVF_ERROR(text) \
    KVFError(errorText(text), QStringLiteral(__FILE__), __LINE__).WithCode(KVFError::CodeOfText(text))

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

} // namespace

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
