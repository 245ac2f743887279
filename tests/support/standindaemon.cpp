/*
 * Plays the daemon's side of a block protocol on a local TCP port, so that client code can be
 * tested against it. All socket work runs on the object's own thread; calls from other threads
 * reach it through _Run, which waits until they are done, while logs, faults and settings shared
 * between threads are guarded by theMutex. Incoming bytes are cut into records and blocks,
 * acknowledged, joined into messages and handed to a replier, whose answer is queued on the
 * command's channel. Outgoing messages leave one block at a time, the next only after an
 * acknowledgement. The link state outlives a broken connection, so a client that introduces itself
 * again with the same identity carries on where it stopped.
 */
#include "standindaemon.h"

#include "kvfhandoff.h"
#include "standincontroller.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <condition_variable>
#include <cstring>
#include <deque>

namespace {

// Introductions, headers, acknowledgements and aborts are padded with zeros to this size; only
// data blocks and the one-byte keep-alive differ.
constexpr int RecordSize = 64;
// The most payload one block carries. The leading 'P' comes on top, so a full block takes 65536
// bytes on the wire.
constexpr int BlockSize = 65535;
constexpr int PointerEventType = 5120;
constexpr int FileTransferType = 13;
// The event's data starts at offset 88 and has 84 bytes of room, which makes 172.
constexpr int EventRecordSize = 172;
const char *const ComputerKey = "standin-daemon";

// Writes the lowest byte first and expects the array to be long enough already: 5120 (0x1400) in
// two bytes becomes 00 14.
void putLE(QByteArray &aBytes, int anOffset, quint64 aValue, int aSize)
{
    for (int i = 0; i < aSize; ++i)
        aBytes[anOffset + i] = char((aValue >> (8 * i)) & 0xFF);
}

quint64 getLE(const QByteArray &aBytes, int anOffset, int aSize)
{
    quint64 value = 0;
    // The step through quint8 matters: where char is signed, a byte such as 0xFF would otherwise
    // widen to all ones and spoil the higher bytes.
    for (int i = 0; i < aSize; ++i)
        value |= quint64(quint8(aBytes[anOffset + i])) << (8 * i);
    return value;
}

QByteArray record(char aKind)
{
    QByteArray bytes(RecordSize, '\0');
    bytes[0] = aKind;
    return bytes;
}

// Layout: kind at 0, channel at 1, conversation at 2, sequence at 3, type at 4, block index at 6,
// block count at 10, data size at 14. The size leaves out the 'P' that precedes the data.
// _HandleBlock reads the same offsets, so both must change together.
QByteArray header(int aChannel, quint8 aConversation, quint8 aSequence, int aType, qint32 aBlock, qint32 aCount,
                  qint32 aSize)
{
    QByteArray bytes = record('H');
    bytes[1] = char(aChannel);
    bytes[2] = char(aConversation);
    bytes[3] = char(aSequence);
    putLE(bytes, 4, quint16(aType), 2);
    putLE(bytes, 6, quint32(aBlock), 4);
    putLE(bytes, 10, quint32(aCount), 4);
    putLE(bytes, 14, quint32(aSize), 4);
    return bytes;
}

// Rounds up: 65535 bytes give 1 block and 65536 give 2. An empty payload would give 0, but _Queue
// compresses at least the two count bytes, so its payloads are not empty.
qint32 blockCount(qint64 aSize)
{
    return qint32((aSize + BlockSize - 1) / BlockSize);
}

} // namespace

QString DaemonMessage::Arg(const QString &aName) const
{
    // The '=' belongs to the prefix, so that asking for "id" does not match "idx=3". The first
    // match wins; an absent argument and one with an empty value both come back empty, and HasArg
    // tells them apart.
    const QString prefix = aName + QLatin1Char('=');
    for (const QString &entry : args) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return QString();
}

bool DaemonMessage::HasArg(const QString &aName) const
{
    const QString prefix = aName + QLatin1Char('=');
    for (const QString &entry : args) {
        if (entry.startsWith(prefix))
            return true;
    }
    return false;
}

DaemonReply DaemonReply::Fail(const QString &aMessage, const QString &aFile, int aLine)
{
    return {Error,
            {QStringLiteral("msg=") + aMessage, QStringLiteral("file=") + aFile,
             QStringLiteral("line=") + QString::number(aLine)}};
}

// A message being written, one acknowledged block at a time.
struct StandInDaemon::Outgoing
{
    int type = 0;
    quint8 conversation = 0;
    quint8 sequence = 0;
    QByteArray payload;
    // The block to send next, or the one in flight. Only its acknowledgement moves this on, so a
    // block cut off by a broken connection is sent again.
    qint32 nextBlock = 0;
    bool awaitingAck = false;
};

// One direction-independent channel of the link: a queue of messages to send, whose front is the
// one in transit, and the message being received. Sending and receiving count their sequences
// separately.
struct StandInDaemon::Lane
{
    explicit Lane(quint8 aSequence)
        : sequence(aSequence)
    {
    }
    std::deque<Outgoing> queue;
    // Raised before use, so the first message of a lane started at 100 carries 101. It wraps after
    // 255.
    quint8 sequence;
    // Numbers only the commands the daemon starts itself; a reply reuses the conversation of its
    // command.
    quint8 conversation = 0;
    quint8 lastSequenceReceived = 0;
    // -1 while no block of the current message has arrived, which makes block 0 the next one
    // expected.
    qint32 lastBlockReceived = -1;
    QByteArray incoming;
};

// What the daemon knows of its client; kept while the client may resume.
struct StandInDaemon::Link
{
    qint64 clientNode = 0;
    quint32 partnerRef = 0;
    Lane lanes[2] = {Lane(0), Lane(100)};
    // Size of the next unit to read: a whole record, or after a header the announced data plus its
    // 'P'.
    qint32 expecting = RecordSize;
    QByteArray lastHeader;
};

StandInDaemon::StandInDaemon()
    : theNodeId(QCoreApplication::applicationPid() + 500000)
{
    // Set before the thread starts, so it needs no lock here. It runs on the daemon's thread.
    theReplier = [this](const DaemonMessage &aCommand) {
        return IsMacroRequest(aCommand) ? ControllerReply(aCommand) : DriverReply(aCommand, theSettings);
    };
    moveToThread(&theThread);
    theThread.setObjectName(QStringLiteral("StandInDaemon"));
    theThread.start();
}

StandInDaemon::~StandInDaemon()
{
    QThread *home = QThread::currentThread();
    // An object can only be moved away by the thread it lives in, and the timers and sockets must
    // end there too. So this runs on the daemon's thread and before quit, while its event loop can
    // still take the call.
    _Run([this, home] {
        _Close();
        theLink.reset();
        moveToThread(home);
    });
    theThread.quit();
    theThread.wait();
}

namespace {

// A call handed to the daemon's thread, and the end of it for the caller.
// Qt's queue orders the hand-off in a way that ThreadSanitizer does not see,
// so the event states it; the end is a standard condition.
class CallEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 77);
    explicit CallEvent(const std::function<void()> &aCall)
        : QEvent(EventType)
        , theCall(aCall)
    {
    }
    // An event destroyed undelivered (its object or thread ending) ends the
    // call too.
    ~CallEvent() override { _Finish(); }
    void Run()
    {
        theCall();
        _Finish();
    }

    struct Done
    {
        std::mutex mutex;
        std::condition_variable condition;
        bool finished = false;
    };
    std::function<void()> theCall;
    // Shared with the waiting caller, because Qt deletes the event after delivery, perhaps before
    // the caller has woken and looked at the flag.
    std::shared_ptr<Done> theDone = std::make_shared<Done>();

private:
    // Runs twice for a delivered event, after the call and again in the destructor; the second
    // time changes nothing.
    void _Finish()
    {
        std::lock_guard<std::mutex> lock(theDone->mutex);
        theDone->finished = true;
        theDone->condition.notify_all();
    }
};

} // namespace

// Returns only when the call has ended, so callers may capture their locals by reference. Do not
// call it from another thread while holding theMutex: many of the calls take that mutex on the
// daemon's thread, and both sides would wait for ever.
void StandInDaemon::_Run(const std::function<void()> &aCall) const
{
    // Already on the daemon's thread, a posted call could not run until this function returned, so
    // waiting for it would deadlock.
    if (QThread::currentThread() == &theThread) {
        aCall();
        return;
    }
    auto *event = new CallEvent(aCall);
    // Taken before posting, since afterwards the event belongs to Qt and may already be gone.
    const std::shared_ptr<CallEvent::Done> done = event->theDone;
    KVFHandOffRelease(event);
    QCoreApplication::postEvent(const_cast<StandInDaemon *>(this), event);
    std::unique_lock<std::mutex> lock(done->mutex);
    done->condition.wait(lock, [&] { return done->finished; });
}

bool StandInDaemon::event(QEvent *anEvent)
{
    if (anEvent->type() != CallEvent::EventType)
        return QObject::event(anEvent);
    // Before the call is read: another thread made it.
    KVFHandOffAcquire(anEvent);
    static_cast<CallEvent *>(anEvent)->Run();
    return true;
}

bool StandInDaemon::Start(quint16 aPort)
{
    bool ok = false;
    _Run([&] { _Listen(aPort, &ok); });
    return ok;
}

// Creates the server and timer on the daemon's thread, so that their signals are handled there. A
// server that already listens keeps its port, whatever aPort says.
void StandInDaemon::_Listen(quint16 aPort, bool *anOk)
{
    if (!theServer) {
        theServer = new QTcpServer;
        connect(theServer, &QTcpServer::newConnection, this, &StandInDaemon::_OnConnection);
    }
    if (!theKeepAlive) {
        theKeepAlive = new QTimer;
        connect(theKeepAlive, &QTimer::timeout, this, &StandInDaemon::_OnKeepAlive);
    }
    *anOk = theServer->isListening() || theServer->listen(QHostAddress::LocalHost, aPort);
    // With port 0 the system picks a free one, so the real number is read back for Port and
    // Restart.
    std::lock_guard<std::mutex> lock(theMutex);
    thePort = theServer->serverPort();
    if (theKeepAliveMs > 0)
        theKeepAlive->start(theKeepAliveMs);
}

quint16 StandInDaemon::Port() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return thePort;
}

void StandInDaemon::_Close()
{
    if (theKeepAlive)
        theKeepAlive->stop();
    if (theSocket) {
        QTcpSocket *socket = theSocket;
        theSocket = nullptr;
        // Aborting emits disconnected at once; without this, _OnDisconnected would run in the
        // middle of the clean-up. The link is left alone, so that the client can resume after a
        // later Start.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    delete theServer;
    theServer = nullptr;
    delete theKeepAlive;
    theKeepAlive = nullptr;
}

void StandInDaemon::Stop()
{
    _Run([this] { _Close(); });
}

// Comes back on the same port. As a new node it forgets the link, with its queued messages, and
// changes its identity; otherwise a returning client resumes the old link.
bool StandInDaemon::Restart(bool anAsNewNode)
{
    const quint16 port = Port();
    _Run([this, anAsNewNode] {
        _Close();
        if (anAsNewNode) {
            theLink.reset();
            std::lock_guard<std::mutex> lock(theMutex);
            theNodeId += 1000;
            ++theRef;
        }
    });
    return Start(port);
}

// Unlike Stop, this keeps the server listening, so the client can reconnect at once.
void StandInDaemon::DropConnection()
{
    _Run([this] {
        if (theSocket) {
            QTcpSocket *socket = theSocket;
            theSocket = nullptr;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    });
}

void StandInDaemon::SetReplier(const Replier &aReplier)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theReplier = aReplier;
}

void StandInDaemon::SetKeepAliveMs(int aMs)
{
    _Run([this, aMs] {
        {
            std::lock_guard<std::mutex> lock(theMutex);
            theKeepAliveMs = aMs;
        }
        // Before Start there is no timer yet; _Listen picks up the stored interval.
        if (!theKeepAlive)
            return;
        if (aMs > 0)
            theKeepAlive->start(aMs);
        else
            theKeepAlive->stop();
    });
}

void StandInDaemon::SetSilent(bool aSilent)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theSilent = aSilent;
}

// The first two kinds are written at once. The others wait in theFaults, and each entry is used up
// by the first block that it fits.
void StandInDaemon::InjectFault(Fault aFault)
{
    _Run([this, aFault] {
        if (aFault == BadFirstByte) {
            _Write(record('Z'));
            return;
        }
        if (aFault == OversizeHeader) {
            _Write(header(0, 1, 200, 1, 0, 1, 0x7FFFFFFF));
            return;
        }
        std::lock_guard<std::mutex> lock(theMutex);
        theFaults.append(aFault);
    });
}

void StandInDaemon::PushCommand(int aType, const QStringList &anArgs)
{
    _Run([this, aType, anArgs] {
        // Without a link there is no lane to queue on and the command is dropped. With a link but
        // no connection it stays queued until the client introduces itself again.
        if (!theLink)
            return;
        Lane &lane = theLink->lanes[1];
        _Queue(1, aType, ++lane.conversation, anArgs);
    });
}

// Each block becomes one argument, "encoded:0=...", "encoded:1=..." and so on, in base64 because
// arguments travel as UTF-8 text.
void StandInDaemon::PushEvents(const QList<QByteArray> &aBlocks)
{
    QStringList args;
    for (int i = 0; i < aBlocks.size(); ++i)
        args << QStringLiteral("encoded:%1=%2").arg(i).arg(QString::fromLatin1(aBlocks[i].toBase64()));
    PushCommand(PointerEventType, args);
}

void StandInDaemon::AttachController(quint8 aDevice, const std::shared_ptr<StandInController> &aController)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theControllers[aDevice] = aController;
}

bool StandInDaemon::IsMacroRequest(const DaemonMessage &aCommand)
{
    const QString mode = aCommand.Arg(QStringLiteral("mode"));
    return mode == QLatin1String("sendlegacymacrosynchronous") || mode == QLatin1String("sendmacrosynchronous");
}

// Runs the macro on the device's controller and turns its answer into a reply plus, where there
// are any, events. The events are queued before the reply.
DaemonReply StandInDaemon::ControllerReply(const DaemonMessage &aCommand)
{
    const quint8 device = quint8(aCommand.Arg(QStringLiteral("id")).toUInt());
    std::shared_ptr<StandInController> controller;
    {
        // Only the lookup is locked. PushEvents ends in _SendNext, which takes theMutex itself and
        // would deadlock if it were still held.
        std::lock_guard<std::mutex> lock(theMutex);
        const auto it = theControllers.find(device);
        if (it != theControllers.end())
            controller = it->second;
    }
    if (!controller)
        return DaemonReply::Fail(QStringLiteral("No controller on device %1").arg(device));
    const StandInController::Answer answer = controller->Execute(aCommand.Arg(QStringLiteral("macro")));
    const DaemonReply reply =
        DaemonReply::Ok({QStringLiteral("response_data=") + QString::fromLatin1(answer.reply.toBase64())});
    if (answer.events.isEmpty())
        return reply;
    // A block per byte, spare bytes joining the block of the last byte; or
    // one block for an answer in one piece.
    QList<QByteArray> blocks;
    // With 7 events of which 2 are spare, events 0 to 4 open five blocks, and events 5 and 6 (from
    // 7 - 2 = 5 on) join the fifth, which then holds three records.
    for (int i = 0; i < answer.events.size(); ++i) {
        const QByteArray record = RawDataEvent(device, answer.events[i]);
        if ((answer.whole || i >= answer.events.size() - answer.spare) && !blocks.isEmpty())
            blocks.last() += record;
        else
            blocks << record;
    }
    PushEvents(blocks);
    if (!answer.whole)
        return reply;
    const int bytes = answer.events.size();
    // The condition gets its own copy of the function, since it is polled after this answer has
    // gone out of scope.
    _AnswerWhen(aCommand, reply, [whole = answer.whole, bytes] { return whole(bytes); });
    return DaemonReply::Hold();
}

// Sends the reply once the condition holds, or after ten seconds regardless, so that a client
// which stops reading cannot hold it back for ever. Waiting in place would not work: the
// acknowledgements that let further events go out are read on this same thread.
void StandInDaemon::_AnswerWhen(const DaemonMessage &aCommand, const DaemonReply &aReply,
                                const std::function<bool()> &aCondition)
{
    // On the daemon's thread, which goes on serving the link meanwhile.
    auto *poll = new QTimer(this);
    const QDeadlineTimer deadline(10000);
    connect(poll, &QTimer::timeout, this, [=] {
        if (!aCondition() && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        _Reply(aCommand, aReply);
    });
    poll->start(2);
}

QByteArray StandInDaemon::RawDataEvent(quint8 aDevice, const QByteArray &aData)
{
    QByteArray event(EventRecordSize, '\0');
    event[0] = char(aDevice);
    putLE(event, 2, 0x08, 8);
    putLE(event, 10, quint64(aData.size()), 8);
    // The copy is limited to the room after offset 88, so longer data cannot run past the record.
    std::memcpy(event.data() + 88, aData.constData(), size_t(qMin(aData.size(), 84)));
    return event;
}

QByteArray StandInDaemon::ConfigurationEvent(quint16 aCode, quint8 aDevice)
{
    QByteArray event(EventRecordSize, '\0');
    event[0] = char(aDevice);
    putLE(event, 2, 0x20, 8);
    putLE(event, 88, aCode, 2);
    return event;
}

QList<DaemonMessage> StandInDaemon::Commands() const
{
    // This and the similar getters return copies made under the lock, so a test can look through
    // them while the daemon's thread goes on logging.
    std::lock_guard<std::mutex> lock(theMutex);
    return theCommands;
}

QList<DaemonMessage> StandInDaemon::Responses() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theResponses;
}

int StandInDaemon::Introductions() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theIntroductions;
}

int StandInDaemon::AbortsReceived() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theAborts;
}

int StandInDaemon::Connections() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theConnections;
}

bool StandInDaemon::IsConnected() const
{
    bool connected = false;
    // The socket belongs to the daemon's thread, so its state is asked for there.
    _Run([&] { connected = theSocket && theSocket->state() == QAbstractSocket::ConnectedState; });
    return connected;
}

qint64 StandInDaemon::NodeId() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theNodeId;
}

// The connection count is not part of this and goes on rising.
void StandInDaemon::ClearLog()
{
    std::lock_guard<std::mutex> lock(theMutex);
    theCommands.clear();
    theResponses.clear();
    theIntroductions = 0;
    theAborts = 0;
}

// The condition is tested before the time, so one that already holds succeeds even with a guard of
// 0. Events of the calling thread are processed between tests, which lets objects living there
// make progress.
bool StandInDaemon::WaitFor(const std::function<bool()> &aCondition, int aGuardMs)
{
    QElapsedTimer guard;
    guard.start();
    while (!aCondition()) {
        if (guard.elapsed() > aGuardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// A two-byte count, then each entry as a four-byte length and its UTF-8 bytes. The list {"a=1"}
// becomes 01 00 03 00 00 00 61 3D 31. The length counts bytes, not characters.
QByteArray StandInDaemon::EncodeArgs(const QStringList &anArgs)
{
    QByteArray bytes(2, '\0');
    putLE(bytes, 0, quint16(anArgs.size()), 2);
    for (const QString &entry : anArgs) {
        const QByteArray text = entry.toUtf8();
        QByteArray length(4, '\0');
        putLE(length, 0, quint32(text.size()), 4);
        bytes += length + text;
    }
    return bytes;
}

QStringList StandInDaemon::DecodeArgs(const QByteArray &aBytes)
{
    QStringList args;
    // Skips the count; the entries are read until the data ends. Empty input, as from a failed
    // decompression, gives an empty list.
    int at = 2;
    while (at + 4 <= aBytes.size()) {
        // Held in 64 bits so that adding a huge length to the position cannot overflow. A negative
        // length, or one reaching past the end, stops the reading and keeps the entries found so
        // far.
        const qint64 length = qint32(getLE(aBytes, at, 4));
        at += 4;
        if (length < 0 || at + length > aBytes.size())
            break;
        args << QString::fromUtf8(aBytes.mid(at, int(length)));
        at += int(length);
    }
    return args;
}

// --- Connection ---------------------------------------------------------------

void StandInDaemon::_OnConnection()
{
    while (QTcpSocket *socket = theServer->nextPendingConnection()) {
        // The newest connection replaces the current one, whose signals are cut first so that
        // aborting it does not call back here.
        if (theSocket) {
            theSocket->disconnect(this);
            theSocket->abort();
            theSocket->deleteLater();
        }
        theSocket = socket;
        connect(socket, &QTcpSocket::readyRead, this, &StandInDaemon::_OnReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { _OnDisconnected(socket); });
        // The old connection may have ended between a header and its block; a new one starts with
        // a whole record.
        if (theLink)
            theLink->expecting = RecordSize;
        std::lock_guard<std::mutex> lock(theMutex);
        ++theConnections;
    }
}

void StandInDaemon::_OnDisconnected(QTcpSocket *aSocket)
{
    // By now another socket may have taken the place, and that one must stay.
    if (theSocket == aSocket)
        theSocket = nullptr;
    aSocket->deleteLater();
}

void StandInDaemon::_OnKeepAlive()
{
    {
        std::lock_guard<std::mutex> lock(theMutex);
        if (theSilent)
            return;
    }
    // A single byte outside the record format. It cannot split a unit, because each unit is handed
    // to the socket in one write on this thread.
    if (theLink && theSocket)
        _Write(QByteArray(1, 'K'));
}

bool StandInDaemon::_Write(const QByteArray &aBytes)
{
    return theSocket && theSocket->write(aBytes) == aBytes.size();
}

void StandInDaemon::_OnReadyRead()
{
    // The socket is checked on each round because a handler may drop the connection and clear it.
    while (theSocket && theSocket->bytesAvailable() > 0) {
        {
            std::lock_guard<std::mutex> lock(theMutex);
            if (theSilent) {
                theSocket->readAll();
                return;
            }
        }
        const qint32 expecting = theLink ? theLink->expecting : RecordSize;
        // An incomplete unit stays in the socket's buffer until more arrives. After a header
        // announcing 10 bytes, this waits for 11.
        if (theSocket->bytesAvailable() < expecting)
            return;
        const QByteArray unit = theSocket->read(expecting);
        switch (unit[0]) {
        case 'I':
            _HandleIntro(unit);
            break;
        case 'H':
            _HandleHeader(unit);
            break;
        case 'P':
            _HandleBlock(unit.mid(1));
            break;
        case 'A':
            _HandleAck(unit);
            break;
        case 'B': {
            std::unique_lock<std::mutex> lock(theMutex);
            ++theAborts;
            lock.unlock();
            _Write(record('B'));
            break;
        }
        default:
            // The client sends nothing else; anything else ends the link.
            theSocket->abort();
            return;
        }
    }
}

void StandInDaemon::_HandleIntro(const QByteArray &aRecord)
{
    const qint64 node = qint64(getLE(aRecord, 2, 8));
    const quint32 ref = quint32(getLE(aRecord, 10, 2));
    // Both node and reference must match. A resumed link keeps its lanes, so repeated blocks are
    // recognised and unsent messages go out; any other client starts with empty ones.
    const bool resumed = theLink && theLink->clientNode == node && theLink->partnerRef == ref;
    if (!resumed) {
        theLink = std::make_unique<Link>();
        theLink->clientNode = node;
        theLink->partnerRef = ref;
    }
    theLink->expecting = RecordSize;
    QByteArray answer = record('I');
    {
        std::lock_guard<std::mutex> lock(theMutex);
        ++theIntroductions;
        answer[1] = 2;
        putLE(answer, 2, quint64(theNodeId), 8);
        putLE(answer, 10, theRef, 2);
    }
    // Copied without its terminator; the zeros that already fill the record end the text.
    std::memcpy(answer.data() + 12, ComputerKey, std::strlen(ComputerKey));
    _Write(answer);
    // A block that was in flight when the link broke is written again.
    for (int channel = 0; channel < 2; ++channel) {
        Lane &lane = theLink->lanes[channel];
        // Otherwise _SendNext would go on waiting for an acknowledgement that was lost with the
        // old connection. The block index is kept, so finished blocks are not sent again.
        if (!lane.queue.empty())
            lane.queue.front().awaitingAck = false;
        _SendNext(channel);
    }
}

void StandInDaemon::_HandleHeader(const QByteArray &aRecord)
{
    if (!theLink)
        return;
    const qint32 size = qint32(getLE(aRecord, 14, 4));
    // Checked before the size is used, as it sets how many bytes to wait for. Read as signed, so
    // sizes from 0x80000000 up show as negative.
    if (size < 0 || size > BlockSize) {
        theSocket->abort();
        return;
    }
    theLink->lastHeader = aRecord;
    theLink->expecting = size + 1;
}

void StandInDaemon::_HandleBlock(const QByteArray &aBlock)
{
    const QByteArray &h = theLink->lastHeader;
    theLink->expecting = RecordSize;
    const int channel = quint8(h[1]) ? 1 : 0;
    const quint8 conversation = quint8(h[2]);
    const quint8 sequence = quint8(h[3]);
    const int type = qint16(getLE(h, 4, 2));
    const qint32 block = qint32(getLE(h, 6, 4));
    const qint32 count = qint32(getLE(h, 10, 4));
    Lane &lane = theLink->lanes[channel];

    bool withhold = false;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        // Uses up one such fault. The block is still taken in; only its acknowledgement is
        // missing, which is what the client must cope with.
        withhold = theFaults.removeOne(WithholdAck);
    }
    QByteArray ack = record('A');
    ack[1] = char(sequence);
    putLE(ack, 2, quint32(block), 4);
    ack[6] = char(channel);

    // A block sent again because its acknowledgement got lost is acknowledged but not appended.
    // This also holds for the last block of a finished message, so a command is not carried out
    // twice.
    if (block == lane.lastBlockReceived && sequence == lane.lastSequenceReceived) {
        if (!withhold)
            _Write(ack);
        return;
    }
    // A new sequence number starts a new message and discards an unfinished one. The second test
    // covers the very first message, whose number may equal the initial 0.
    if (sequence != lane.lastSequenceReceived || lane.lastBlockReceived < 0) {
        lane.lastSequenceReceived = sequence;
        lane.lastBlockReceived = -1;
        lane.incoming.clear();
    }
    // Blocks must come without gaps: after block 0 only block 1 is taken, and anything else ends
    // the connection.
    if (block != lane.lastBlockReceived + 1) {
        theSocket->abort();
        return;
    }
    lane.incoming += aBlock;
    lane.lastBlockReceived = block;
    if (!withhold)
        _Write(ack);
    // Indexes start at 0, so of 3 blocks the one numbered 2 completes the message.
    if (block + 1 == count)
        _Complete(channel, type, conversation, lane.incoming);
}

void StandInDaemon::_Complete(int aChannel, int aType, quint8 aConversation, const QByteArray &aPayload)
{
    DaemonMessage message;
    message.type = aType;
    message.channel = aChannel;
    message.conversation = aConversation;
    if (aType == FileTransferType)
        message.file = aPayload;
    else
        message.args = DecodeArgs(qUncompress(aPayload));
    // The types _Reply itself uses: 0 for an error, 1 for success. They are only logged, since
    // answering an answer would keep both sides talking without end.
    const bool response = aType == 0 || aType == 1;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        (response ? theResponses : theCommands).append(message);
    }
    if (!response)
        _Answer(message);
}

void StandInDaemon::_Answer(const DaemonMessage &aCommand)
{
    // The client does not wait for an answer to its abort command.
    if (aCommand.type == 11)
        return;
    // Copied out so that it runs unlocked: ControllerReply takes theMutex, and so may a test's own
    // replier through the public methods.
    Replier replier;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        replier = theReplier;
    }
    _Reply(aCommand, replier ? replier(aCommand) : DaemonReply::Ok());
}

void StandInDaemon::_Reply(const DaemonMessage &aCommand, const DaemonReply &aReply)
{
    // The link is checked again because a delayed answer may come after it was reset.
    if (aReply.kind == DaemonReply::NoAnswer || !theLink)
        return;
    // Channel and conversation are those of the command, which lets the client match the answer to
    // its request.
    _Queue(aCommand.channel, aReply.kind == DaemonReply::Error ? 0 : 1, aCommand.conversation, aReply.args);
}

void StandInDaemon::_Queue(int aChannel, int aType, quint8 aConversation, const QStringList &anArgs)
{
    Lane &lane = theLink->lanes[aChannel];
    Outgoing message;
    message.type = aType;
    message.conversation = aConversation;
    message.sequence = ++lane.sequence;
    message.payload = qCompress(EncodeArgs(anArgs));
    lane.queue.push_back(message);
    _SendNext(aChannel);
}

// Writes the block at the front of the lane, unless one is still unacknowledged. It is called
// after every change that may free the lane: a queued message, an acknowledgement or an
// introduction.
void StandInDaemon::_SendNext(int aChannel)
{
    if (!theLink || !theSocket)
        return;
    Lane &lane = theLink->lanes[aChannel];
    if (lane.queue.empty() || lane.queue.front().awaitingAck)
        return;
    Outgoing &message = lane.queue.front();
    const qint32 count = blockCount(message.payload.size());
    qint32 block = message.nextBlock;
    const qint32 offset = block * BlockSize;
    // A payload of 70000 bytes has two blocks: 65535 bytes from offset 0, then 4465 from offset
    // 65535.
    const qint32 size = qMin(message.payload.size(), offset + BlockSize) - offset;
    const QByteArray data = message.payload.mid(offset, size);

    bool drop = false;
    bool repeat = false;
    bool skip = false;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        drop = theFaults.removeOne(DropMidMessage);
        // A drop takes precedence and leaves the repeat fault for a later block.
        repeat = !drop && theFaults.removeOne(RepeatBlock);
        // Applies to the second block of a message with at least three, so that the number it is
        // raised to, 2, still lies within the count.
        if (block == 1 && count > 2)
            skip = theFaults.removeOne(SkipBlock);
    }
    if (skip)
        ++block;
    const QByteArray unit = header(aChannel, message.conversation, message.sequence, message.type, block, count, size)
        + QByteArray(1, 'P') + data;
    message.awaitingAck = true;
    if (drop) {
        // Ends in the middle of the data. The flush must come before the drop, because aborting
        // throws away whatever is still in the socket's write buffer.
        _Write(unit.left(RecordSize + 1 + size / 2));
        theSocket->flush();
        DropConnection();
        return;
    }
    _Write(unit);
    if (repeat)
        _Write(unit);
}

void StandInDaemon::_HandleAck(const QByteArray &aRecord)
{
    if (!theLink)
        return;
    const quint8 sequence = quint8(aRecord[1]);
    const qint32 block = qint32(getLE(aRecord, 2, 4));
    const int channel = aRecord[6] ? 1 : 0;
    Lane &lane = theLink->lanes[channel];
    if (lane.queue.empty())
        return;
    Outgoing &message = lane.queue.front();
    // Only the acknowledgement of the block in flight counts. A second one, as after a repeated
    // block, is ignored; otherwise it would move the message on past a block that was not
    // confirmed.
    if (message.sequence != sequence || message.nextBlock != block || !message.awaitingAck)
        return;
    message.awaitingAck = false;
    ++message.nextBlock;
    // After the last block the message is removed, and the reference to it must not be used any
    // more.
    if (message.nextBlock == blockCount(message.payload.size()))
        lane.queue.pop_front();
    _SendNext(channel);
}

// --- The driver's answers -----------------------------------------------------

DaemonReply StandInDaemon::DriverReply(const DaemonMessage &aCommand, std::map<QString, QString> &aSettings)
{
    constexpr int Devices = 2;
    const QString mode = aCommand.Arg(QStringLiteral("mode"));
    const QString key = aCommand.Arg(QStringLiteral("id")) + QLatin1Char('/') + aCommand.Arg(QStringLiteral("name"));
    if (mode == QLatin1String("getsetting") || mode == QLatin1String("getcontrollersetting")) {
        const auto it = aSettings.find(key);
        // An unknown setting is a success without a value, which differs from a setting whose
        // value is empty.
        return DaemonReply::Ok(it == aSettings.end() ? QStringList() : QStringList{QStringLiteral("value:0=") + it->second});
    }
    if (mode == QLatin1String("setsetting")) {
        const QString value = aCommand.Arg(QStringLiteral("value"));
        if (value == QLatin1String("<NULL-VALUE>"))
            aSettings.erase(key);
        else
            aSettings[key] = value;
        return DaemonReply::Ok();
    }
    if (mode == QLatin1String("getdriverversion"))
        return DaemonReply::Ok({QStringLiteral("version=06.00.0042")});
    if (mode == QLatin1String("getrelativedevice")) {
        const int index = aCommand.Arg(QStringLiteral("index")).toInt();
        // Index 0 gives handle 1 and index 1 gives handle 2; any other index gives 0, meaning no
        // device.
        return DaemonReply::Ok({QStringLiteral("handle=%1").arg(index >= 0 && index < Devices ? index + 1 : 0)});
    }
    if (mode == QLatin1String("isdeviceconnected")) {
        const int handle = aCommand.Arg(QStringLiteral("id")).toInt();
        return DaemonReply::Ok({QStringLiteral("connected=") + (handle >= 1 && handle <= Devices ? "y" : "n")});
    }
    if (mode == QLatin1String("getrelativedevicefromhandle"))
        return DaemonReply::Ok({QStringLiteral("index=%1").arg(aCommand.Arg(QStringLiteral("handle")).toInt() - 1)});
    if (mode == QLatin1String("registerevent") || mode == QLatin1String("unregisterevent")
        || mode == QLatin1String("postpointerevent"))
        return DaemonReply::Ok();
    if (mode == QLatin1String("tactrelutilsget")) {
        // Every setting of the device whose name matches, "*" matching all.
        const QString prefix = aCommand.Arg(QStringLiteral("id")) + QLatin1Char('/');
        const QString name = aCommand.Arg(QStringLiteral("name"));
        QStringList entries;
        // Counts matches rather than settings, so the name and value pairs are numbered from 0
        // without gaps, in the sorted order of the map.
        int index = 0;
        for (const auto &setting : aSettings) {
            if (!setting.first.startsWith(prefix))
                continue;
            const QString settingName = setting.first.mid(prefix.size());
            if (name != QLatin1String("*") && settingName != name)
                continue;
            entries << QStringLiteral("name:%1=%2").arg(index).arg(settingName)
                    << QStringLiteral("value:%1=%2").arg(index).arg(setting.second);
            ++index;
        }
        return DaemonReply::Ok(entries);
    }
    if (mode == QLatin1String("adddevice")) {
        // The counter is kept among the settings under a key without a slash, which no "id/name"
        // key can equal and no listing shows. The first handle is 10, the next 11.
        QString &next = aSettings[QStringLiteral("#nexthandle")];
        const int handle = next.isEmpty() ? 10 : next.toInt();
        next = QString::number(handle + 1);
        return DaemonReply::Ok({QStringLiteral("newhandle=%1").arg(handle)});
    }
    // The maintenance verbs, raw recording and file debugging only change
    // the daemon's own state.
    static const QStringList verbs{"display_change", "device_change", "kill_driver", "api_uninstall",
                                   "restart_daemon", "reload_kext", "resumefromsleep", "usbattach", "notify",
                                   "dumpsettings", "loadsettings", "filedebug", "recordraw", "recordrawend"};
    if (verbs.contains(mode))
        return DaemonReply::Ok();
    if (mode == QLatin1String("gethistory"))
        return DaemonReply::Ok({QStringLiteral("history:0=<b>Installed</b>&nbsp;7.0.1<br><b>Devices</b>2<br>")});
    if (mode == QLatin1String("wait4install"))
        return DaemonReply::Ok({QStringLiteral("running=n")});
    if (mode == QLatin1String("usbdevices"))
        return DaemonReply::Ok({QStringLiteral("device:0=0AFA:03E8 Panel"), QStringLiteral("device:1=05AC:8242 Pad")});
    if (mode == QLatin1String("diagnostics") && aCommand.Arg(QStringLiteral("test")) == QLatin1String("dumphid"))
        return DaemonReply::Ok({QStringLiteral("vid=0AFA"), QStringLiteral("pid=03E8"), QStringLiteral("report:0=05 0D"),
                                QStringLiteral("report:1=09 04")});
    // An unknown mode is an error rather than an empty success, so a test notices a command that
    // has no answer here.
    return DaemonReply::Fail(QStringLiteral("Unknown mode ") + mode);
}
