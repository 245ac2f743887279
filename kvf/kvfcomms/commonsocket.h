#pragma once

#include "kvferror.h"
#include "kvfexport.h"
#include "kvfmessagetype.h"
#include "kvfwakeup.h"
#include "wirerecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class KVFDispatchThread;
class KVFParsedArgs;
struct DirectWriteState;
class QFile;
class QIODevice;
class QTcpSocket;
class QTimer;
class SocketControl;

// One-shot fault injection of file transfers: a location and a file name.
extern KVF_EXPORT QString gTestFailFileLocation;
extern KVF_EXPORT QString gTestFailFile;

// A peer node: its node id and computer key.
using KVFNODE = std::pair<qint64, QString>;

// Posted to a client's main objects when the server sends a notification.
class KVFNotificationEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(1001);
    explicit KVFNotificationEvent(char aKind)
        : QEvent(EventType)
        , theNotificationKind(aKind)
    {
    }
    char theNotificationKind;
};

// One of the two lanes of a peer: "C" carries the commands a client starts
// and their responses, "S" those a server starts.
class DataChannel
{
public:
    DataChannel(char aKind, SocketControl *aControl, quint8 aSequence);
    ~DataChannel();
    DataChannel(const DataChannel &) = delete;
    DataChannel &operator=(const DataChannel &) = delete;

    // The message being sent and its block counters belong to
    // theChannelMutex: these four are called with it held.
    qint64 SendSize() const;
    bool HasMessage() const { return !thePayload.isEmpty() || theFile; }
    bool BlockInFlight() const { return theLastBlockSent >= 0 && theLastBlockSent == theLastBlockAcked + 1; }
    // Forgets the message being sent and frees the lane for the next one.
    void _FinishMessage();
    void _DropMessage();
    void _DropReceiveFile();

    char theKind;
    SocketControl *theSocketControl;
    QByteArray thePayload;
    QFile *theFile = nullptr;
    qint32 theLastBlockSent = -1;
    qint32 theLastBlockAcked = -1;
    qint32 theResendCountdown = 0;
    std::mutex theChannelMutex;
    std::condition_variable theChannelCondition;
    bool theBusy = false;
    qint32 theMessageType = 0;
    // The conversation the queued message belongs to.
    quint8 theMessageConversation = 0;
    QDateTime theLastSendTime;
    quint8 theSequence;
    qint32 theFileNumber = 0;
    qint32 theFileCount = 0;
    QString theProgressName;
    QStringList theSentFileIds;
    qint32 theLastBlockReceived = -1;
    quint8 theLastSequenceReceived = 0;
    qint32 theReceiveBlockCount = 0;
    qint32 theIncomingType = 0;
    QString theReceivePath;
    qint64 theReceiveSize = 0;
    qint32 theReceiveFileNumber = 0;
    qint32 theReceiveFileCount = 0;
    bool theFreshConnection = true;
    QByteArray theIncoming;
    QFile *theReceiveFile = nullptr;
    quint8 theConversation = 0;
};

// What the server's connections report shows of a peer.
struct KVFPeerInfo
{
    QDateTime theSince;
    QString theAddress;
    int theDropouts = 0;
    // What a logged-in peer told about itself.
    QString theComputerName;
    QString theComputerKey;
    QString theUserName;
    QString theProgramName;
    QString theBuildNumber;
};

// The state kept for one peer node; it outlives its TCP connection.
class SocketControl
{
public:
    SocketControl(bool anIsServer, quint16 aRef);
    ~SocketControl();
    SocketControl(const SocketControl &) = delete;
    SocketControl &operator=(const SocketControl &) = delete;

    QTcpSocket *theConnectedSocket = nullptr;
    QDateTime theDisconnectionTime;
    QString theName;
    DataChannel theClientChannel;
    DataChannel theServerChannel;
    // Read by waiting senders under their lane's mutex.
    std::atomic<bool> theAborted{false};
    bool theCancelled = false;
    bool theSendIdle = true;
    std::condition_variable theSendIdleCondition;
    KVFNODE theNode;
    bool theIsServer;
    bool theNotifyPrimary = false;
    bool theNotifySecondary = false;
    char theNotificationKind = ' ';
    qint32 expectingBytes = Wire::RecordSize;
    // A header was read and its data unit is due; a block of 63 bytes makes a
    // data unit as long as a record.
    bool theDataUnitDue = false;
    HeaderMessage theLastHeader;
    std::mutex theControlMutex;
    // A sender's response often comes back sooner than a sleeping thread
    // can be woken.
    KVFWakeup theResponseCondition{KVFWakeup::SpinFirst};
    bool theAbortPending = false;
    quint16 theSocketControlRef;
    quint32 thePartnerRef = 0xFFFFFFFFu;
    bool theResponseOutstanding = false;
    bool theAwaitingResponse = false;
    QTimer *theKeepAliveTimer = nullptr;
    // Lets a sending thread write its block on the connection itself;
    // null until the introductions are through. Guarded by
    // CommonSocket::theMutex.
    std::shared_ptr<DirectWriteState> theDirectWrite;
    // When the peer was last heard from; the socket's thread's.
    QElapsedTimer theLastHeard;
    KVFPeerInfo thePeerInfo;

    static quint16 theNextRefServer;
    static quint16 theNextRefClient;
};

// The framing core shared by the client and the server socket: per-peer
// controls, the send engine, the reader, the connection timers and aborts.
class CommonSocket
{
public:
    CommonSocket();
    virtual ~CommonSocket();
    CommonSocket(const CommonSocket &) = delete;
    CommonSocket &operator=(const CommonSocket &) = delete;

    virtual bool event(QEvent *anEvent);
    virtual void PostNextSendEvent(bool aTimed) = 0;
    virtual QString ClassName() const = 0;
    virtual void DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal,
                                   int aFileNumber, int aFileCount) = 0;
    virtual void OnConnectionAcked() {}
    virtual QString GetPwd(const QString &aPeerAddress) const = 0;

    // The name of the server a client talks to; empty on a server.
    virtual QString ServerName() const { return QString(); }
    // Sends a dispatch thread's reply: an error or a result set.
    virtual KVFError SendResponse(const KVFNODE &aNode, const std::vector<QString> &aReply,
                                  bool anIsError, quint8 aConversation);
    // The watchdog of a peer found it silent.
    virtual void OnKeptAliveTimeout(const KVFNODE &aNode) {}

    // Bytes of a unit, written in order.
    struct UnitPiece
    {
        const char *data;
        qint64 size;
    };
    // Writes one unit of at most four pieces; answers how many of its bytes
    // the socket took.
    static qint64 WriteUnit(QTcpSocket *aSocket, std::initializer_list<UnitPiece> aPieces);

    bool IsServer() const { return ClassName() == QLatin1String("ServerSocket"); }
    // Posts a send pass to the socket object (its QObject side), from any
    // thread.
    void _PostSendEvent(QObject *aSocket);

    SocketControl *GetSocketControl(QTcpSocket *aSocket);
    KVFError _Send(const KVFMessageType &aType, const std::vector<QString> &anArgs, const KVFNODE &aNode,
                   quint8 aConversation, QFile *aFile = nullptr);
    KVFError _SendCommand(const KVFMessageType &aType, std::vector<QString> anArgs, KVFParsedArgs *aReply,
                          const KVFNODE &aNode, QFile *aFile = nullptr);
    DataChannel *NextDataChannelToSend();
    void DoNextSendEvent();
    void OnNextSendEventTimed();

    void DoCommonReadyRead(QTcpSocket *aSocket);
    void DoCommonConnect(QTcpSocket *aSocket, bool aServerSide);
    void DoCommonDisconnect(QTcpSocket *aSocket);
    void DoKeepAlive(QTcpSocket *aSocket);
    void Do1SecTimer();
    void _DoAbort(SocketControl *aControl, bool aWithConnection);
    void DeleteTimers();

    void _PopAckedSentFiles(const KVFNODE &aNode, QStringList &anIds, bool aServerLane);
    static void LockFile(const QString &aPath);
    // Where a received file's target lands: inside the receive folder, or
    // empty for absolute targets and targets that climb out of it.
    static QString ConfinedReceivePath(const QString &aTarget);
    static bool Compress(QIODevice &anIn, QIODevice &anOut,
                         const std::function<bool(qint64, qint64)> &aProgress = {});
    static bool Uncompress(QIODevice &anIn, QIODevice &anOut);

    // The peer controls, for the socket's own thread and for inspection.
    std::shared_ptr<SocketControl> ControlFor(const KVFNODE &aNode);
    std::shared_ptr<SocketControl> OwnControl();

    static int theDefaultPort;
    static int theSendBlockSize;
    static int theAckTimeoutSecs;
    // Longest wait for a response, or for a busy lane, on a live link.
    static int theResponseTimeoutSecs;
    // Largest message kept in memory while it is received.
    static int theMaxIncomingBytes;
    // Folder that received files stay inside.
    static QString theReceiveFolder;
    static std::mutex theMutex;
    static std::map<QTcpSocket *, KVFNODE> theSockets;
    static std::atomic<int> theFilesSent;
    // Blocks a sending thread wrote that the kernel took only in part.
    static std::atomic<int> theShortDirectWrites;

    std::map<KVFNODE, std::shared_ptr<SocketControl>> _theSocketControl;
    KVFNODE theLastServedNode;
    quint32 theLastServedChannel = 0;
    bool theTimedSendPending = false;
    // A send pass is queued on the socket's thread and has not started.
    std::atomic<bool> theSendPassPosted{false};
    // A sending thread left bytes for the socket's thread to write.
    std::atomic<bool> theSpillPending{false};
    // The socket's thread is reading, and a send pass is due when it ends.
    int theReading = 0;
    bool theSendPassDue = false;
    std::map<KVFNODE, KVFDispatchThread *> theDispatchThreads;

private:
    std::shared_ptr<SocketControl> _FindControl(const KVFNODE &aNode) const;
    std::shared_ptr<SocketControl> _ControlOf(QTcpSocket *aSocket);
    DataChannel &_SendLane(SocketControl &aControl, int aType) const;
    DataChannel &_ReceiveLane(SocketControl &aControl, int aType) const;
    DataChannel &_OwnCommandLane(SocketControl &aControl) const;
    QString _PeerPassword(const SocketControl &aControl) const;

    // Writes the next notification, abort or block of a ready lane; false
    // when there is none or the link failed.
    bool _SendNextUnit();
    // Marks the lane's next block as sent and answers its header; the lane's
    // lock is held.
    static HeaderMessage _TakeNextBlock(DataChannel &aLane);
    // Writes the first block of a lane's new message from the sending
    // thread; false when the socket's thread must send it.
    bool _SendDirect(SocketControl &aControl, DataChannel &aLane, DirectWriteState &aWriter);
    void _FlushSpills();
    void _ReadUnits(QTcpSocket *aSocket);
    bool _HandleIntro(QTcpSocket *aSocket, const Wire::Record &aRecord);
    void _NoteHeard(SocketControl &aControl);
    void _OnKeepAliveTimer(const KVFNODE &aNode);
    bool _HandleHeader(SocketControl &aControl, const Wire::Record &aRecord);
    bool _HandlePayload(const std::shared_ptr<SocketControl> &aControl, const QByteArray &aBlock);
    bool _HandOnMessage(SocketControl &aControl, DataChannel &aLane, const HeaderMessage &aHeader);
    bool _HandleAck(SocketControl &aControl, const Wire::Record &aRecord);
    void _HandleNotification(const Wire::Record &aRecord);
    bool _StoreFileBlock(SocketControl &aControl, DataChannel &aLane, const HeaderMessage &aHeader,
                         const QByteArray &aBlock);
    // Lets go of aHeldWrites once the acknowledgement is written.
    bool _WriteAck(SocketControl &aControl, const HeaderMessage &aHeader, const char *aFailure,
                   std::unique_lock<std::recursive_mutex> *aHeldWrites = nullptr);
    void _ProtocolError(QTcpSocket *aSocket, SocketControl *aControl, const QString &aWhat);
    void _DropConnection(QTcpSocket *aSocket, SocketControl *aControl);
    void _StopDispatchThread(const KVFNODE &aNode);
    KVFDispatchThread *_DispatchThreadOf(const KVFNODE &aNode);
    KVFError _CollectResponse(SocketControl &aControl, DataChannel &aLane, KVFParsedArgs &aReply);
    KVFError _AwaitResponse(SocketControl &aControl, DataChannel &aLane, KVFParsedArgs &aReply,
                            bool aWait);
    KVFError _SendFile(const std::shared_ptr<SocketControl> &aControl, DataChannel &aLane,
                       const KVFMessageType &aType, std::vector<QString> &anArgs, KVFParsedArgs &aReply,
                       const KVFNODE &aNode, QFile *aFile);

    std::shared_ptr<SocketControl> thePlaceholder;
};
