// CommonSocket's receiving: units read from a connection, introductions,
// commands, responses and file blocks handed on, and acknowledgements.

#include "commonsocket_p.h"

#include "kvfdispatchthread.h"
#include "kvffileutils.h"
#include "kvfhandoff.h"
#include "kvfplatform.h"
#include "kvfprogram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <memory>

using namespace CommonSocketInternals;

namespace {

// Keeps every other writer of the socket waiting while it lives.
std::unique_lock<std::recursive_mutex> holdWrites(QTcpSocket *aSocket)
{
    // A null socket, or one without a SocketWriter, gives a lock that owns nothing, so a caller
    // must ask owns_lock() before unlocking it. The mutex is recursive, so the holding thread can
    // still write on the socket itself.
    SocketWriter *writer = aSocket ? SocketWriter::Find(aSocket) : nullptr;
    return writer ? std::unique_lock<std::recursive_mutex>(writer->State().theMutex)
                  : std::unique_lock<std::recursive_mutex>();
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

QString normalisedSeparators(QString aPath)
{
    // Backslashes go first so that doubled ones collapse too: two backslashes between dir and sub
    // become dir//sub, then dir/sub.
    aPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    aPath.replace(QLatin1String("//"), QLatin1String("/"));
    return aPath;
}

} // namespace

// Reading can nest, as a handler may read on. theReading counts the depth, and a send pass that
// fell due meanwhile is run once, by the outermost call, after its units are handled.
void CommonSocket::DoCommonReadyRead(QTcpSocket *aSocket)
{
    ++theReading;
    _ReadUnits(aSocket);
    if (--theReading == 0 && theSendPassDue) {
        theSendPassDue = false;
        DoNextSendEvent();
    }
}

// Cuts the reader's bytes into units and handles them one by one until less than a whole unit is
// left. The control says what is due: a record of expectingBytes, or, after a header, a data unit
// of the size that header gave. An incomplete unit stays in the reader for the next call.
void CommonSocket::_ReadUnits(QTcpSocket *aSocket)
{
    DirectReader *reader = DirectReader::Of(aSocket, *this);
    reader->Watch();
    reader->TakeSocketBuffer();
    for (;;) {
        // Looked up again in each round, because an introduction replaces thePlaceholder with a
        // control of the connection's own and a handler may abort one. The shared pointer keeps
        // the control alive while its unit is handled.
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
        // A keep-alive is a single byte, not a whole record. It may stand only where a record is
        // due; between a header and its data the next check refuses it.
        if (first == Wire::KindKeepAlive && recordDue)
            unit = 1;
        // Refuses both mismatches at once: a payload while a record is due, and a record while a
        // payload is due. After a header recordDue is false, so only KindPayload passes.
        if ((first == Wire::KindPayload) == recordDue) {
            _ProtocolError(aSocket, introduced ? control.get() : nullptr,
                           QStringLiteral("Unexpected unit ") + QString::number(quint8(first)));
            return;
        }
        // A header announcing 1000 bytes makes the unit 1001; with 600 here nothing is taken and
        // the loop waits for more.
        if (available < unit)
            return;
        // The unit is taken before it is handled: a handler may read on.
        Wire::Record record{};
        QByteArray block;
        // Skips the kind byte, which expectingBytes counts. The bytes are copied because the
        // reader reuses its buffer once they are taken.
        if (first == Wire::KindPayload)
            block = QByteArray(reader->Data() + 1, int(unit - 1));
        else if (unit == Wire::RecordSize)
            std::memcpy(record.data(), reader->Data(), Wire::RecordSize);
        reader->Take(unit);

        // Until the introduction there is no node to act for, so only the introduction itself and
        // keep-alives go further.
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
            // The server marks the control and posts a send event before it aborts; a client
            // aborts at once. The lock's block ends before either call is made.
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
        // A handler that gave up the link or its control returns false, and the bytes still in the
        // reader must not be read as further units.
        if (!go)
            return;
    }
}

// Ties a connection to a control. A known node with the same partner ref has reconnected, so its
// control and lanes carry on. With another ref the old control is aborted and a new one made; for
// an unknown node, unconnected controls of the same computer are aborted first. The server then
// answers with its own introduction, and direct writing is opened last.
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
            // The acknowledgement of a block in flight may have been lost with the old link. This
            // flag lets _HandlePayload take new data from the peer on the lane as proof that the
            // block arrived.
            control->theClientChannel.theFreshConnection = true;
            control->theServerChannel.theFreshConnection = true;
            theSockets[aSocket] = node;
            ++control->thePeerInfo.theDropouts;
            DataChannel &own = _OwnCommandLane(*control);
            bool inFlight;
            {
                // The channel's mutex is taken inside theMutex here. Code that holds a channel's
                // mutex must therefore not ask for theMutex, or two threads could wait for each
                // other.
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
        // The same node with another ref means that the peer has made a new control, so the
        // sequence numbers kept here no longer fit. The shared pointer keeps the old control alive
        // through the abort, which runs without theMutex.
        if (stale) {
            logError(QStringLiteral("iter->second->thePartnerRef != im->theSocketControlRef"));
            _DoAbort(stale.get(), true);
        } else {
            // Controls left behind by an earlier process on that computer.
            for (;;) {
                // Finds one control under the lock and aborts it outside, then searches from the
                // start, since an abort may change the map being walked. The loop ends only when
                // no match is left, so it relies on _DoAbort to remove the entry.
                std::shared_ptr<SocketControl> leftover;
                {
                    Lock lock(theMutex);
                    for (const auto &entry : _theSocketControl) {
                        // Compares the computer key alone, as another process there has another
                        // node id. A control that still has a socket belongs to a live link and is
                        // left alone.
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
        // The server gives each new control the next number, while the client uses its number
        // without advancing it here. The peer stores the ref as thePartnerRef and compares it when
        // the link is made again.
        control = std::make_shared<SocketControl>(server, server ? SocketControl::theNextRefServer++
                                                                 : SocketControl::theNextRefClient);
        control->theConnectedSocket = aSocket;
        control->thePartnerRef = intro.theSocketControlRef;
        control->thePeerInfo.theAddress = aSocket->peerAddress().toString();
        auto *timer = new QTimer;
        timer->setInterval(KeepAliveMs);
        timer->setProperty("kvfnode.first", node.first);
        timer->setProperty("kvfnode.second", node.second);
        // Captures the node and not the control, so the timer does not keep the control alive.
        QObject::connect(timer, &QTimer::timeout, [this, node] { _OnKeepAliveTimer(node); });
        control->theKeepAliveTimer = timer;
        const QString address = aSocket->peerAddress().toString();
        const QString password = GetPwd(address);
        {
            // The socket's node, the control and the dispatch thread are entered under one lock,
            // so another thread that looks under theMutex does not find one without the others.
            Lock lock(theMutex);
            theSockets[aSocket] = node;
            control->theNode = node;
            control->theName = server ? QString() : ServerName();
            _theSocketControl[node] = control;
            _NoteHeard(*control);
            // A reference to the map's slot: a new node gets a null entry that is filled below. A
            // thread left from an earlier control of this node is used again, and started again if
            // it has stopped.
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

    // Sent for a resumed control as well as a new one. The client runs the answer through this
    // same method and keeps the ref to recognise the control next time.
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
        // Stored only if the control still uses this socket, so that senders are not given the
        // descriptor of a link it has left. Open may also return null, and then there is no direct
        // writing.
        if (control->theConnectedSocket == aSocket)
            control->theDirectWrite = direct;
    }
    OnConnectionAcked();
    return true;
}

// Prepares the control for the data unit that must follow the header. The data carries no position
// or type of its own, so theLastHeader is kept to describe it.
bool CommonSocket::_HandleHeader(SocketControl &aControl, const Wire::Record &aRecord)
{
    const HeaderMessage header = HeaderMessage::FromRecord(aRecord);
    if (!header.IsWellFormed()) {
        _ProtocolError(aControl.theConnectedSocket, &aControl, QStringLiteral("Malformed header"));
        return false;
    }
    // One more than the payload, for the kind byte: 500 bytes of payload make a unit of 501.
    aControl.expectingBytes = header.thePayloadSize + 1;
    aControl.theDataUnitDue = true;
    aControl.theLastHeader = header;
    DataChannel &lane = _ReceiveLane(aControl, header.theMessageType);
    // A command sets the lane's conversation number, which is later given to the dispatch thread
    // with it. A response leaves the number alone, because _HandOnMessage compares the two to tell
    // whether someone still waits for it.
    if (!KVFMessageType(header.theMessageType).IsResponse()) {
        Lock lock(aControl.theControlMutex);
        lane.theConversation = header.theConversation;
        aControl.theCancelled = false;
    }
    // A response to an earlier conversation is still read and acknowledged.
    return true;
}

// Acknowledges the block the header describes by echoing its sequence, block number and channel.
// aFailure is only the text to log. Returns false without an abort if there is no connection, and
// after an abort if the write failed.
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
    // Let go as soon as the record is written, so a reply that waits for the lock goes out behind
    // it, and before a failed write leads to an abort.
    if (aHeldWrites && aHeldWrites->owns_lock())
        aHeldWrites->unlock();
    if (!written) {
        logError(QString::fromLatin1(aFailure));
        _DoAbort(&aControl, true);
        return false;
    }
    return true;
}

// Takes one block of a message. A repeated block is only acknowledged again; a new sequence number
// resets the lane; the block must then be the next one, and goes to the receive file or to
// theIncoming. Last come the acknowledgement and, for a complete message, the handing on, in an
// order that depends on the type.
bool CommonSocket::_HandlePayload(const std::shared_ptr<SocketControl> &aControl, const QByteArray &aBlock)
{
    SocketControl &control = *aControl;
    // A copy, because a header read while this block is still being handled replaces
    // theLastHeader, and the acknowledgement needs the old values.
    const HeaderMessage header = control.theLastHeader;
    _NoteHeard(control);
    const KVFMessageType type(header.theMessageType);
    DataChannel &lane = _ReceiveLane(control, type.id);

    // The peer sends a block again when its acknowledgement was lost. If block 3 comes twice, it
    // is acknowledged twice but stored once, and block 4 is still the next. This stands before the
    // fresh-connection step, so a mere repeat does not count as proof that our own block arrived.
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
                // Block numbers start at 0: with a count of 3, block 2 is the last, and its
                // arrival finishes the message.
                const bool last = lane.theLastBlockSent + 1 == Wire::BlockCount(lane.SendSize());
                lane.theLastBlockAcked = lane.theLastBlockSent;
                if (last)
                    lane._FinishMessage();
                counted = true;
            }
        }
        // Posted after the channel's mutex is released, as in _HandleAck.
        if (counted)
            PostNextSendEvent(false);
    }

    // Starts a new message. With -1 as the last block only block 0 passes the next check, so a
    // message that begins with block 2 drops the link. The block count of this first header is
    // kept, and later headers must agree with it.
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
        // An empty file has no data to store, so the lane's file details are filled in here and
        // progress is reported as 0 of 0 bytes.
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
        // Checked before the append, so theIncoming never grows past the limit here; a message of
        // exactly the limit is still accepted. The mutex is released before the connection is
        // dropped.
        if (lane.theIncoming.size() + aBlock.size() > theMaxIncomingBytes) {
            lock.unlock();
            logError(QStringLiteral("Message larger than the incoming limit"));
            _DropConnection(control.theConnectedSocket, &control);
            return false;
        }
        lane.theIncoming.append(aBlock);
    }

    // The block is recorded and a record made due again before the acknowledgement is written.
    // That write can set off further reading, and a reset made after it would wipe out what a new
    // header had just set.
    lane.theLastBlockReceived = header.theBlockNumber;
    control.expectingBytes = Wire::RecordSize;
    control.theDataUnitDue = false;
    // A complete message is handed on before its last block is
    // acknowledged: on loopback the acknowledgement's write runs the peer's
    // receiving too, and the thread that waits for the message need not
    // wait for that. A file is put in place after it.
    const bool handOnFirst = header.IsLastBlock() && type.id != KVFMessageType::eMsgFileTransfer;
    // Blocks before the last and all file blocks are acknowledged first; only a last file block
    // then goes on to be handed on.
    if (!handOnFirst) {
        if (!_WriteAck(control, header, "Failed to write to socket !sizeof(am) 2"))
            return false;
        if (!header.IsLastBlock())
            return true;
    }
    // A reply written by the thread the message wakes waits for the
    // acknowledgement, which stays ahead of it on the link.
    std::unique_lock<std::recursive_mutex> heldWrites;
    // This thread keeps the lock through the handing on and writes the acknowledgement under it.
    // If the handing on fails, leaving the method releases it.
    if (handOnFirst)
        heldWrites = holdWrites(control.theConnectedSocket);
    if (!_HandOnMessage(control, lane, header))
        return false;
    // A last file block was acknowledged above, so it returns true without a second one.
    return !handOnFirst || _WriteAck(control, header, "Failed to write to socket !sizeof(am) 2", &heldWrites);
}

// Wakes the sender of a command with its response, or gives a command to
// the peer's dispatch thread.
bool CommonSocket::_HandOnMessage(SocketControl &aControl, DataChannel &aLane, const HeaderMessage &aHeader)
{
    const KVFMessageType type(aHeader.theMessageType);
    if (type.IsResponse()) {
        // Decided under the control's mutex. A response to an earlier conversation wakes nobody,
        // yet true is returned so that it is still acknowledged.
        bool current;
        {
            Lock lock(aControl.theControlMutex);
            // Only the response of the lane's current command wakes its
            // sender.
            current = aHeader.theConversation == aLane.theConversation;
            if (current) {
                aLane.theIncomingType = type.id;
                aControl.theAwaitingResponse = false;
                // Stepping the number back makes any further response to the same command fail the
                // comparison: after an error in conversation 7 the lane holds 6, and another
                // response numbered 7 is ignored.
                if (type.id == KVFMessageType::eMsgError)
                    --aLane.theConversation;
            }
        }
        if (current)
            aControl.theResponseCondition.notify_all();
        return true;
    }
    if (type.id == KVFMessageType::eMsgFileTransfer && aLane.theReceiveFile) {
        // Closing writes out what the file still buffers, before the dispatch thread hears of it.
        aLane.theReceiveFile->close();
        aLane._DropReceiveFile();
        try {
            LockFile(aLane.theReceivePath);
        } catch (const KVFError &) {
            // The error must not escape into the read loop, so it becomes an abort and the message
            // is not dispatched.
            _DoAbort(&aControl, false);
            return false;
        }
    }
    if (KVFDispatchThread *thread = _DispatchThreadOf(aControl.theNode)) {
        {
            // theIncoming and the conversation number are read under the mutex that guards them.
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
    // Uses find, because indexing the map would add a null entry for an unknown node. Callers must
    // check for null.
    const auto it = theDispatchThreads.find(aNode);
    return it == theDispatchThreads.end() ? nullptr : it->second;
}

// Writes one block of a file. Block 0 asks the dispatch thread for the target and opens a file of
// that name with ~~~ added, under the receive folder; later blocks go on in the same open file. A
// failure aborts the transfer and returns false, so the block is not acknowledged.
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
        // The suffix is added before the path is checked, so the name that is checked is the one
        // that is opened.
        const QString name = normalisedSeparators(target) + QStringLiteral("~~~");
        const QString path = ConfinedReceivePath(name);
        aLane._DropReceiveFile();
        if (!path.isEmpty()) {
            aLane.theReceiveFile = new QFile(path);
            QDir().mkpath(QFileInfo(path).absolutePath());
        }
        // A refused path leaves theReceiveFile null, so it ends here just as a failed open does.
        if (!aLane.theReceiveFile || !aLane.theReceiveFile->open(QIODevice::WriteOnly)) {
            logError(QStringLiteral("Failed to open ") + name);
            aLane._DropReceiveFile();
            // Passes false, as for an abort the peer sent; _DropConnection passes true.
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
    // Counts the bytes up to the end of this block: block 2 with 100 bytes gives 2 times BlockSize
    // plus 100. The cast comes before the multiplication so that large files do not overflow an
    // int.
    DoSigFileProgress(fileNamePart(aLane.theReceivePath), qint64(aHeader.theBlockNumber) * Wire::BlockSize
                          + aHeader.thePayloadSize, aLane.theReceiveSize, aLane.theReceiveFileNumber,
                      aLane.theReceiveFileCount);
    // A short write, as on a full disk, counts as a failure too.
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
    // With no receive folder set, the program's data path is used.
    const QString folder = theReceiveFolder.isEmpty() ? KVFGetDataPath() : theReceiveFolder;
    return KVFAppendPath(folder, aPath);
}

// Moves a lane on when its block in flight is acknowledged. The channel in the record picks the
// lane, since both share the link. Acknowledgements that do not fit are ignored and true is
// returned, so the link stays up.
bool CommonSocket::_HandleAck(SocketControl &aControl, const Wire::Record &aRecord)
{
    const AckMessage ack = AckMessage::FromRecord(aRecord);
    DataChannel &lane = ack.theChannel ? aControl.theServerChannel : aControl.theClientChannel;
    {
        // A sender may be queueing the lane's next message right now.
        Lock lock(lane.theChannelMutex);
        // Repeats and answers to an earlier message are normal after a reconnection and change
        // nothing.
        if (ack.theBlockNumber == lane.theLastBlockAcked || ack.theSequence != lane.theSequence)
            return true;
        // Only the block in flight can be acknowledged.
        if (lane.theLastBlockSent < 0 || ack.theBlockNumber != lane.theLastBlockSent || !lane.HasMessage()) {
            if (lane.theLastBlockSent < 0)
                logError(QStringLiteral("Acknowledgement of a block not sent"));
            return true;
        }
        // With 4 blocks, the acknowledgement of block 3 finishes the message; that of block 2 only
        // marks it, and the send event posted below lets the next block go.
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
    // Makes a new event for each target, because postEvent takes ownership and the event queue
    // deletes it after delivery.
    const auto post = [&note](QObject *aTarget) {
        if (!aTarget)
            return;
        auto *event = new KVFNotificationEvent(note.theNotificationKind);
        // Must come before the post: from then on the target's thread may handle and delete the
        // event at any moment.
        KVFHandOffRelease(event);
        QCoreApplication::postEvent(aTarget, event);
    };
    if (note.theNotifyPrimary)
        post(KVFGetMainObject1());
    if (note.theNotifySecondary)
        post(KVFGetMainObject2());
}

// Logs what was wrong and gives up the link. aControl is null for a connection that has not
// introduced itself.
void CommonSocket::_ProtocolError(QTcpSocket *aSocket, SocketControl *aControl, const QString &aWhat)
{
    logError(QStringLiteral("Protocol error: ") + aWhat);
    _DropConnection(aSocket, aControl);
}

void CommonSocket::_DropConnection(QTcpSocket *aSocket, SocketControl *aControl)
{
    // With a control the whole control is aborted. Without one only the socket is, because
    // thePlaceholder stands in for every connection not yet introduced and must outlast this one.
    if (aControl)
        _DoAbort(aControl, true);
    else if (aSocket)
        aSocket->abort();
}
