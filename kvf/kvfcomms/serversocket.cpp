/*
 * Accepts peer connections, passes their socket signals to the shared code in CommonSocket, and
 * distributes notifications to the peers. PushNotification queues a record and signals;
 * OnNotificationTimer then copies it for each matching node and target, and _Notify marks that
 * peer's control so that the next send announces it. The stored arguments stay behind until
 * GetNotification fetches them. theMutex guards the socket and control tables and
 * theNotificationMutex the two record queues; the code here takes them one after the other, not
 * nested, and emits its signals with neither held.
 */
#include "serversocket.h"

#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfprogram.h"
#include "kvfsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <mutex>
#include <set>

// Set by the constructor and cleared by the destructor. The static functions test it, since they
// can be called while no server exists.
ServerSocket *ServerSocket::theInstance = nullptr;
std::atomic<bool> gNotificationPending{false};

namespace {

std::mutex thePasswordMutex;
std::map<QString, QString> thePasswords;

std::mutex theNotificationMutex;
// Records as pushed, not yet matched to peers. OnNotificationTimer moves them on to
// theWaitingNotifications, which holds one copy per receiving node and target until it is fetched.
std::vector<NotificationRecord> theIncomingNotifications;
std::vector<NotificationRecord> theWaitingNotifications;

KVFError internalError()
{
    return KVFError(QCoreApplication::translate("ServerSocket", "Internal error"), QStringLiteral(__FILE__),
                    __LINE__);
}

// Targets are numbered from 0, so a second main object adds target 1.
int targetCount()
{
    return KVFGetMainObject2() ? 2 : 1;
}

} // namespace

// The timers get no parent, so the destructor deletes them itself.
ServerSocket::ServerSocket()
{
    theInstance = this;
    theOneSecTimer = new QTimer;
    theKeepAliveSendTimer = new QTimer;
    theNotificationTimer = new QTimer;
    connect(this, &QTcpServer::newConnection, this, &ServerSocket::OnConnect);

    connect(theOneSecTimer, &QTimer::timeout, this, &ServerSocket::On1SecTimer);
    theOneSecTimer->start(1000);

    connect(theKeepAliveSendTimer, &QTimer::timeout, this, &ServerSocket::OnKeepAlive);
    // The setting is in seconds and the timer takes milliseconds: the default of 5 gives 5000.
    theKeepAliveSendTimer->start(1000 * KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("keepalivesecs"), 5));

    connect(theNotificationTimer, &QTimer::timeout, this, &ServerSocket::OnNotificationTimer);
    // Single shot, because each run of OnNotificationTimer decides whether another one is needed.
    theNotificationTimer->setSingleShot(true);
    theNotificationTimer->setInterval(
        KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("notificationtimeoutmsecs"), 1));
    // A push may come from another thread. Qt's automatic connection then queues the call, so the
    // slot runs on the thread this object lives in.
    connect(this, &ServerSocket::kvfSigNotify, this, &ServerSocket::OnNotificationTimer);
}

ServerSocket::~ServerSocket()
{
    delete theOneSecTimer;
    delete theKeepAliveSendTimer;
    delete theNotificationTimer;
    // The peers' dispatch threads answer through this object: they end first.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->disconnect(this);
    DeleteTimers();
    // Leaves the pointer alone if another instance has taken it over in the meantime.
    if (theInstance == this)
        theInstance = nullptr;
}

// Both bases handle events. QTcpServer sees only those for which CommonSocket returns false.
bool ServerSocket::event(QEvent *anEvent)
{
    return CommonSocket::event(anEvent) || QTcpServer::event(anEvent);
}

void ServerSocket::PostNextSendEvent(bool aTimed)
{
    if (!aTimed) {
        _PostSendEvent(this);
        return;
    }
    theTimedSendPending = true;
    // Seconds times 500 is half the acknowledgement timeout in milliseconds: a timeout of 10
    // seconds fires after 5000.
    QTimer::singleShot(theAckTimeoutSecs * 500, this, &ServerSocket::OnNextSendEventTimed);
}

void ServerSocket::OnNextSendEventTimed()
{
    CommonSocket::OnNextSendEventTimed();
}

void ServerSocket::DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal, int aFileNumber,
                                     int aFileCount)
{
    emit kvfSigFileProgress(aName, aDone, aTotal, aFileNumber, aFileCount);
}

void ServerSocket::SetPassword(const QString &aPeerAddress, const QString &aPassword)
{
    std::lock_guard<std::mutex> lock(thePasswordMutex);
    thePasswords[aPeerAddress] = aPassword;
}

QString ServerSocket::GetPwd(const QString &aPeerAddress) const
{
    std::lock_guard<std::mutex> lock(thePasswordMutex);
    // The lookup adds an empty entry for an unknown address, so even this read changes the map and
    // needs the lock.
    return thePasswords[aPeerAddress];
}

// Takes every pending connection in one call; a later signal for one already taken finds none and
// does nothing. The sockets are children of this server, which is how the destructor finds them.
// The first keep-alive goes out at once instead of waiting for the timer.
void ServerSocket::OnConnect()
{
    while (QTcpSocket *connection = nextPendingConnection()) {
        connect(connection, &QTcpSocket::disconnected, this, &ServerSocket::OnDisconnect);
        connect(connection, &QTcpSocket::readyRead, this, &ServerSocket::OnReadyRead);
        connect(connection, &QAbstractSocket::errorOccurred, this,
                &ServerSocket::OnError);
        DoCommonConnect(connection, true);
        DoKeepAlive(connection);
    }
}

void ServerSocket::OnReadyRead()
{
    if (auto *connection = qobject_cast<QTcpSocket *>(sender()))
        DoCommonReadyRead(connection);
}

// A socket is in theSockets only once its node is known. One that closes before that is just
// deleted, without a kvfSigDisconnect. The node is copied under the lock and the signal emitted
// after it, so that a directly connected receiver may take theMutex itself.
void ServerSocket::OnDisconnect()
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection)
        return;
    KVFNODE node;
    bool introduced = false;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        const auto it = theSockets.find(connection);
        if (it != theSockets.end()) {
            node = it->second;
            introduced = true;
        }
    }
    if (introduced) {
        emit kvfSigDisconnect(node);
        if (ControlFor(node))
            DoCommonDisconnect(connection);
    }
    // Deleted later because this slot runs inside a signal of that same socket.
    connection->deleteLater();
}

void ServerSocket::On1SecTimer()
{
    Do1SecTimer();
}

void ServerSocket::OnKeepAlive()
{
    // Written outside the table's lock: a writer's lock comes first.
    std::vector<QTcpSocket *> sockets;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        for (const auto &entry : _theSocketControl)
            sockets.push_back(entry.second->theConnectedSocket);
    }
    for (QTcpSocket *socket : sockets)
        WriteUnit(socket, {{&Wire::KindKeepAlive, 1}});
}

KVFError ServerSocket::SendCommand(const KVFMessageType &aType, const std::vector<QString> &anArgs,
                                   KVFParsedArgs *aReply, const KVFNODE &aNode, const QString &aFileName)
{
    if (!theInstance)
        return internalError();
    // A null file means the command carries none. The QFile is neither opened nor deleted here;
    // _SendCommand gets the raw pointer.
    QFile *file = aFileName.isEmpty() ? nullptr : new QFile(aFileName);
    return theInstance->_SendCommand(aType, anArgs, aReply, aNode, file);
}

// Appends to anIds without clearing it, and leaves it unchanged when there is no server.
void ServerSocket::PopAckedSentFiles(const KVFNODE &aNode, std::vector<QString> &anIds)
{
    if (!theInstance)
        return;
    QStringList ids;
    theInstance->_PopAckedSentFiles(aNode, ids, true);
    for (const QString &id : qAsConst(ids))
        anIds.push_back(id);
}

// --- Notifications ------------------------------------------------------------

void ServerSocket::PushNotification(const KVFNODE &aNode, int aTarget, const std::vector<QString> &anArgs,
                                    const QString &aData, bool aBroadcast, const QString &, int)
{
    {
        std::lock_guard<std::mutex> lock(theNotificationMutex);
        // The data and the broadcast flag travel as named arguments in the record's own copy of
        // the list. OnNotificationTimer reads them back under the same names, so both places must
        // agree.
        NotificationRecord record{aNode, aTarget, anArgs};
        KVFArgs::MakeArg(record.theArgs, QStringLiteral("notificationdata"), aData);
        KVFArgs::MakeBoolArg(record.theArgs, QStringLiteral("broadcast"), aBroadcast);
        theIncomingNotifications.push_back(record);
        // "A" records are announced to peers but not kept for fetching, so they must not raise the
        // flag.
        if (aData != QLatin1String("A"))
            gNotificationPending = true;
    }
    // Emitted after the lock is released: on the server's own thread the slot runs at once and
    // locks theNotificationMutex again. Without a server the record stays queued.
    if (theInstance)
        emit theInstance->kvfSigNotify();
}

// Runs both for the signal and for the timer, so it must cope with nothing new having been pushed.
void ServerSocket::OnNotificationTimer()
{
    std::vector<NotificationRecord> taken;
    {
        std::lock_guard<std::mutex> lock(theNotificationMutex);
        // Swapping empties the shared queue in one step, so pushing threads are not held up while
        // the peers are walked below.
        taken.swap(theIncomingNotifications);
    }
    std::vector<NotificationRecord> batch;
    std::set<KVFNODE> disconnected;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        for (const auto &entry : theSockets) {
            const KVFNODE &node = entry.second;
            const auto control = _theSocketControl.find(node);
            if (control == _theSocketControl.end())
                continue;
            if (!control->second->theConnectedSocket)
                disconnected.insert(node);
            if (!control->second->theIsServer)
                continue;
            for (int target = 0; target < targetCount(); ++target) {
                for (const NotificationRecord &record : taken) {
                    const QString data = KVFArgs::NamedArg(record.theArgs, QStringLiteral("notificationdata"));
                    const bool broadcast = KVFArgs::NamedBoolArg(record.theArgs, QStringLiteral("broadcast"));
                    // Take a record for node X, target 0. Without broadcast, X/0 compares true
                    // with false and is kept, while X/1 compares false with false and is skipped.
                    // With broadcast the outcome is reversed: X/0 is skipped and X/1 and the other
                    // nodes are kept.
                    const bool addressed = record.theNode == node && record.theTarget == target;
                    // A record goes to its own node and target, a broadcast to all others.
                    if (addressed == broadcast)
                        continue;
                    if (data != QLatin1String("A"))
                        batch.push_back({node, target, record.theArgs});
                    // The peer is told only the first character of the data, so "Sync" is
                    // announced as 'S'. Empty data gives kind 0, which differs from the ' ' that
                    // stands for nothing pending.
                    const char kind = data.isEmpty() ? char(0) : data.toLatin1().at(0);
                    theNotifyList.push_back({node, target, kind});
                }
            }
        }
    }
    auto firstConnected = batch.begin();
    while (firstConnected != batch.end() && disconnected.count(firstConnected->theNode))
        ++firstConnected;
    batch.erase(batch.begin(), firstConnected);

    // Also counts records left from earlier runs, so the timer is started again as long as any
    // record is unfetched.
    bool waiting;
    {
        std::lock_guard<std::mutex> lock(theNotificationMutex);
        theWaitingNotifications.insert(theWaitingNotifications.end(), batch.begin(), batch.end());
        waiting = !theWaitingNotifications.empty();
    }
    // At most one entry goes out per run. A refused entry stays at the front, which keeps the
    // order.
    if (!theNotifyList.empty() && _Notify(theNotifyList.front()))
        theNotifyList.erase(theNotifyList.begin());
    // Entries left behind go out on later runs.
    if (waiting || !theNotifyList.empty())
        theNotificationTimer->start();
}

// Tries at once and, if refused, puts the entry ahead of those already queued.
void ServerSocket::Notify(const KVFNODE &aNode, int aTarget, char aKind)
{
    if (!_Notify({aNode, aTarget, aKind})) {
        theNotifyList.insert(theNotifyList.begin(), NotifyEntry{aNode, aTarget, aKind});
        theNotificationTimer->start();
    }
}

bool ServerSocket::_Notify(const NotifyEntry &anEntry)
{
    {
        std::lock_guard<std::mutex> lock(theMutex);
        const auto it = _theSocketControl.find(anEntry.theNode);
        // A node without a control counts as done; returning false would keep its entry at the
        // front and block those behind it.
        if (it == _theSocketControl.end())
            return true;
        SocketControl &control = *it->second;
        // One record carries one kind: another kind waits for the next run.
        if (control.theNotificationKind != ' ' && control.theNotificationKind != anEntry.theKind)
            return false;
        // The flags add up: entries of the same kind for targets 0 and 1 can share one record.
        // Without a second main object, target 1 is announced as primary.
        if (anEntry.theTarget != 0 && KVFGetMainObject2())
            control.theNotifySecondary = true;
        else
            control.theNotifyPrimary = true;
        control.theNotificationKind = anEntry.theKind;
    }
    PostNextSendEvent(false);
    return true;
}

// Hands out the oldest record for this node and target and removes it, so each call yields one at
// most. When there is none, anOut keeps its old content.
void ServerSocket::GetNotification(const KVFNODE &aNode, int aTarget, std::vector<QString> &anOut)
{
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(theNotificationMutex);
        auto it = theWaitingNotifications.begin();
        while (it != theWaitingNotifications.end() && !(it->theNode == aNode && it->theTarget == aTarget))
            ++it;
        if (it == theWaitingNotifications.end())
            return;
        anOut = it->theArgs;
        theWaitingNotifications.erase(it);
        // Cleared only when no record is left for any peer, not just for the one asking.
        if (theWaitingNotifications.empty())
            gNotificationPending = false;
        else
            more = true;
    }
    // Signalled after the lock is released, so a call on the server's own
    // thread cannot wait for itself.
    if (more && theInstance)
        emit theInstance->kvfSigNotify();
}

void ServerSocket::RecordConnection(const KVFNODE &aNode, const QString &aUserName, const QString &aComputerName,
                                    const QString &aProgramName, const QString &aBuildNumber,
                                    const QString &aComputerKey)
{
    if (!theInstance)
        return;
    std::lock_guard<std::mutex> lock(theMutex);
    const auto it = theInstance->_theSocketControl.find(aNode);
    if (it == theInstance->_theSocketControl.end())
        return;
    // The start time and the dropout count in the same structure are left as they are.
    KVFPeerInfo &info = it->second->thePeerInfo;
    info.theUserName = aUserName;
    info.theComputerName = aComputerName;
    info.theProgramName = aProgramName;
    info.theBuildNumber = aBuildNumber;
    info.theComputerKey = aComputerKey;
}

// Lists each control, including those without a socket, which show "N" as active. All fields of
// one peer share an index, counted from 0. The lock is held throughout because control and info
// refer into the table.
void ServerSocket::ConnectionsReport(std::vector<QString> &anOut)
{
    if (!theInstance)
        return;
    std::lock_guard<std::mutex> lock(theMutex);
    quint64 index = 0;
    for (const auto &entry : theInstance->_theSocketControl) {
        const SocketControl &control = *entry.second;
        const KVFPeerInfo &info = control.thePeerInfo;
        const std::pair<const char *, QString> fields[] = {
            {"connectedat", info.theSince.toLocalTime().toString(Qt::TextDate)},
            {"buildnumber", info.theBuildNumber},
            {"computername", info.theComputerName},
            {"computer_key", info.theComputerKey},
            {"program_name", info.theProgramName},
            {"username", info.theUserName},
            {"dropouts", QString::number(info.theDropouts)},
            {"active", control.theConnectedSocket ? QStringLiteral("Y") : QStringLiteral("N")},
            {"pid", QString::number(control.theNode.first)},
        };
        for (const auto &field : fields)
            KVFArgs::MakeIndexedArg(anOut, QLatin1String(field.first), index, field.second);
        ++index;
    }
}
