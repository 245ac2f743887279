// CommonSocket's connection timers: connecting and disconnecting, the
// keep-alive watchdog, the one-second timer, and aborts.

#include "commonsocket_p.h"

#include "kvfdispatchthread.h"
#include "kvflog.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfsql.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace CommonSocketInternals;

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
