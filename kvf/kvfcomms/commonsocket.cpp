// CommonSocket: its controls and lanes; sending, receiving, the connection
// timers and files live in the commonsocket*.cpp beside it.

#include "commonsocket.h"
#include "commonsocket_p.h"

#include "kvfhandoff.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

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

using namespace CommonSocketInternals;

namespace {

// Kept at the introduction, so that sender threads never touch the socket;
// the reader changes both when a peer comes and goes.
QString peerAddressOf(const SocketControl &aControl)
{
    Lock lock(CommonSocket::theMutex);
    return aControl.theConnectedSocket ? aControl.thePeerInfo.theAddress : QString();
}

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
