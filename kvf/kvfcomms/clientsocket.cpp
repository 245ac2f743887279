/*
 * Keeps client connections to named servers alive and sends callers' commands over them.
 * OnOwningThreadReady starts the timers and the first connection attempt, and each return to the
 * unconnected state schedules the next. A command goes from the static SendCommand through a
 * Handle, which holds off the socket's destruction, to the member SendCommand, which packs a file
 * into a temporary one and passes all on to _SendCommand. The registry, the watchers and the
 * handle counts share theInstancesMutex, while the peer controls are listed under theMutex of
 * CommonSocket.
 */
#include "clientsocket.h"

#include "blowfishz.h"
#include "cblowfish.h"
#include "kvfargs.h"
#include "kvflog.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvftempfile.h"
#include "kvfutil.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

std::map<QString, ClientSocket *> ClientSocket::theInstances;
// Sockets come and go on their communications threads; callers look them up
// from any thread.
static std::mutex theInstancesMutex;
// Handles that found a socket by name and still hold it; its destructor
// waits for them. Guarded by theInstancesMutex.
static std::map<const ClientSocket *, int> theActiveSenders;
// Signalled when the last handle to a socket goes; the destructor waits on it with
// theInstancesMutex.
static std::condition_variable theSendersDone;
// Looked up once, while a socket is constructed: a watcher set later is not connected to a socket
// that exists already.
std::map<QString, QObject *> ClientSocket::theConnectionWatchers;
QString ClientSocket::theAutoLoginAs;
QString ClientSocket::theTestHost;
// Any value but 0 makes the next connection attempt use theTestHost and this port.
std::atomic<int> ClientSocket::theTestPort{0};
ClientSocket::RequestHooks ClientSocket::theRequestHooks;

namespace {

// Two Blowfish blocks of 8 bytes each.
constexpr int PasswordBytes = 16;

// A macro, so that __LINE__ is the line that reports the error.
#define CLIENT_ERROR(text) KVFError(text, QStringLiteral(__FILE__), __LINE__)

// The file name part of a target (ignoring one trailing separator), cut
// before its last "#".
QString progressName(QString aTarget)
{
    if (aTarget.endsWith(QLatin1Char('/')) || aTarget.endsWith(QLatin1Char('\\')))
        aTarget.chop(1);
    // The later separator of either kind wins. Without one both searches give -1, and mid(0) keeps
    // the whole name.
    const int cut = qMax(aTarget.lastIndexOf(QLatin1Char('/')), aTarget.lastIndexOf(QLatin1Char('\\')));
    QString name = aTarget.mid(cut + 1);
    // Only the last "#" cuts: "in/a#1.txt#7" gives "a#1.txt".
    const int hash = name.lastIndexOf(QLatin1Char('#'));
    return hash >= 0 ? name.left(hash) : name;
}

} // namespace

ClientSocket::ClientSocket(const QString &aServer, QObject *aParent)
    : QTcpSocket(aParent)
    , theServer(aServer)
{
    {
        std::lock_guard<std::mutex> lock(theInstancesMutex);
        // A second socket of a name leaves theRegistered false, so that its destructor neither
        // erases the first one's entry nor reports its connection as ended.
        if (!theInstances.count(aServer)) {
            theInstances[aServer] = this;
            theRegistered = true;
        }
    }
    // The first socket of a name keeps serving it.
    if (!theRegistered)
        KVFLog(KVFLog::Errors | KVFLog::Always) << "ClientSocket: a socket for server '" << aServer
                                                << "' exists already";
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    connect(this, &QAbstractSocket::stateChanged, this, &ClientSocket::OnStateChanged);
    connect(this, &QIODevice::readyRead, this, &ClientSocket::OnReadyRead);
    thePassword = DecodeConnectionPassword(
        KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("encryption_control"), QString()));
    QObject *watcher = nullptr;
    {
        // The pointer is copied under the lock and connected after it is released.
        std::lock_guard<std::mutex> lock(theInstancesMutex);
        const auto it = theConnectionWatchers.find(aServer);
        if (it != theConnectionWatchers.end())
            watcher = it->second;
    }
    // Connected by signature because the watcher is known only as a QObject; its class must
    // declare the slot OnConnectStateChange(bool), which is checked only at run time.
    if (watcher)
        connect(this, SIGNAL(ConnectStateChange(bool)), watcher, SLOT(OnConnectStateChange(bool)));
}

ClientSocket::~ClientSocket()
{
    // Comes first, so that the state change caused by abort() below no longer reaches
    // OnStateChanged, which would schedule a reconnect and emit signals from a dying socket.
    disconnect(this, nullptr, this, nullptr);
    if (theRegistered) {
        std::unique_lock<std::mutex> lock(theInstancesMutex);
        theInstances.erase(theServer);
        if (theActiveSenders.count(this)) {
            // A command that ends gives up its Handle, which needs this mutex, so it is not held
            // while the controls are aborted.
            lock.unlock();
            // Commands still running on this socket end as on a lost link
            // before it goes.
            std::vector<std::shared_ptr<SocketControl>> controls;
            {
                // The shared pointers are copied so that theMutex is free again before any
                // control's own mutex is taken.
                std::lock_guard<std::mutex> controlsLock(theMutex);
                for (const auto &entry : _theSocketControl)
                    controls.push_back(entry.second);
            }
            for (const auto &control : controls) {
                std::lock_guard<std::mutex> controlLock(control->theControlMutex);
                control->theAborted = true;
                control->theResponseCondition.notify_all();
            }
            lock.lock();
            // No new handle finds the socket now; the ones inside may not
            // outlive it.
            while (!theSendersDone.wait_for(lock, std::chrono::seconds(10),
                                            [this] { return !theActiveSenders.count(this); }))
                KVFLog(KVFLog::Errors | KVFLog::Always)
                    << "ClientSocket: still waiting for commands on server '" << theServer << "'";
        }
    }
    abort();
    // Called directly, since OnStateChanged is already disconnected.
    if (theRegistered) {
        // The connection ends with the socket.
        _SetStatusConnected(false);
    }
    // The timers have no parent, so they are deleted here; both are still null if
    // OnOwningThreadReady never ran.
    delete theOneSecTimer;
    delete theKeepAliveSendTimer;
}

// Takes Base64 text, decrypts up to 16 bytes of it as two blocks and reads the result as UTF-8 up
// to its first zero byte.
QString ClientSocket::DecodeConnectionPassword(const QString &aSetting)
{
    if (aSetting.isEmpty())
        return QString();
    const QByteArray decoded = QByteArray::fromBase64(aSetting.toLatin1());
    // The extra byte stays zero, so the text ends inside the buffer even when all 16 bytes are
    // used.
    unsigned char buffer[PasswordBytes + 1] = {};
    int length = decoded.indexOf('\0');
    if (length < 0)
        length = decoded.size();
    if (length > PasswordBytes) {
        KVFLog(KVFLog::Errors) << "encryption_control holds more than " << PasswordBytes << " bytes; the rest is ignored";
        length = PasswordBytes;
    }
    std::memcpy(buffer, decoded.constData(), size_t(length));
    const QByteArray key =
        KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("encryption_control_key"), QStringLiteral("Kq8!wZ"))
            .toLatin1();
    // Without a key the password is empty, as for an empty setting, and SendCommand then
    // compresses files instead of passing them to BlowFishZ.
    if (key.isEmpty())
        return QString();
    const CBlowFish cipher(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
    cipher.Decrypt(buffer, 8, CBlowFish::ECB);
    cipher.Decrypt(buffer + 8, 8, CBlowFish::ECB);
    return QString::fromUtf8(reinterpret_cast<const char *>(buffer));
}

bool ClientSocket::event(QEvent *anEvent)
{
    // CommonSocket takes only its own send event and answers false for others, which then go to
    // QTcpSocket.
    return CommonSocket::event(anEvent) || QTcpSocket::event(anEvent);
}

void ClientSocket::PostNextSendEvent(bool aTimed)
{
    // The untimed form posts an event and so works from any thread.
    if (!aTimed) {
        _PostSendEvent(this);
        return;
    }
    theTimedSendPending = true;
    // Half the acknowledgement timeout in milliseconds: 10 s gives 10 * 500 = 5000 ms.
    QTimer::singleShot(theAckTimeoutSecs * 500, this, &ClientSocket::OnNextSendEventTimed);
}

void ClientSocket::OnNextSendEventTimed()
{
    CommonSocket::OnNextSendEventTimed();
}

void ClientSocket::DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal, int aFileNumber,
                                     int aFileCount)
{
    emit kvfSigFileProgress(aName, aDone, aTotal, aFileNumber, aFileCount);
}

void ClientSocket::DoSigCompressProgress(qint64 aDone, qint64 aTotal)
{
    emit kvfSigCompressProgress(aDone, aTotal);
}

// Must run on the socket's own thread, because the timers belong to the thread that creates them.
void ClientSocket::OnOwningThreadReady()
{
    theOneSecTimer = new QTimer;
    theKeepAliveSendTimer = new QTimer;
    connect(theOneSecTimer, &QTimer::timeout, this, &ClientSocket::On1SecTimer);
    theOneSecTimer->start(1000);
    OnTryConnection();
}

void ClientSocket::On1SecTimer()
{
    Do1SecTimer();
}

void ClientSocket::OnTryConnection()
{
    // The settings are read at each attempt, so a changed host or port counts from the next retry.
    // A server name overrides the host setting, and the test values override both.
    int port = KVFSettings::GetSetting(QStringLiteral("server"), QStringLiteral("port"), theDefaultPort);
    QString host = KVFSettings::GetSetting(QStringLiteral("server"), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    if (!theServer.isEmpty())
        host = theServer;
    if (theTestPort != 0) {
        host = theTestHost;
        port = theTestPort;
    }
    KVFLog(KVFLog::Debug) << "ClientSocket::OnTryConnection host" << host << " port" << port;
    // Returns at once; success or failure arrives through OnStateChanged.
    connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void ClientSocket::OnStateChanged(QAbstractSocket::SocketState aState)
{
    KVFLog(KVFLog::Debug) << "ClientSocket::OnStateChanged" << FormatSocketState(aState);
    if (aState == QAbstractSocket::UnconnectedState) {
        // Only the first failure since the last connection is announced; later retries stay
        // silent.
        if (theRetryCount == 0)
            emit ConnectStateChange(false);
        // The count before the increment picks the delay: values 0 to 60, the first 61 failures,
        // wait 1 s, later ones 10 s.
        const int tries = theRetryCount++;
        QTimer::singleShot(tries <= 60 ? 1000 : 10000, this, &ClientSocket::OnTryConnection);
        DoCommonDisconnect(this);
        _SetStatusConnected(false);
    } else if (aState == QAbstractSocket::ConnectedState) {
        // A TCP connection resets the retry delay, but watchers hear of success only from
        // OnConnectionAcked.
        theRetryCount = 0;
        DoCommonConnect(this, false);
        DoKeepAlive(this);
    }
}

void ClientSocket::_SetStatusConnected(bool aConnected)
{
    if (!theRequestHooks.setStatusConnected)
        return;
    for (QObject *mainObject : {KVFGetMainObject1(), KVFGetMainObject2()}) {
        if (mainObject)
            theRequestHooks.setStatusConnected(mainObject, aConnected);
    }
}

void ClientSocket::OnConnectionAcked()
{
    // Status and automatic login come before the signal, so watchers are told last.
    DoClientConnected();
    emit ConnectStateChange(true);
}

void ClientSocket::DoClientConnected()
{
    _SetStatusConnected(true);
    // The name only switches the login on; the hook is given the socket, not the name.
    if (theAutoLoginAs.isEmpty())
        return;
    if (theRequestHooks.login)
        theRequestHooks.login(*this);
}

void ClientSocket::SetAutologinAs(const QString &aName)
{
    theAutoLoginAs = aName;
}

void ClientSocket::OnReadyRead()
{
    DoCommonReadyRead(this);
}

void ClientSocket::OnKeptAliveTimeout(const KVFNODE &)
{
    // Closing leads to the unconnected state, from which OnStateChanged reconnects.
    if (state() == QAbstractSocket::ConnectedState)
        disconnectFromHost();
}

QString ClientSocket::_CancelText(const KVFRequest *aRequest) const
{
    // A null request or an unset hook gives an empty text, which callers take as not cancelled.
    return aRequest && theRequestHooks.cancelText ? theRequestHooks.cancelText(aRequest) : QString();
}

KVFError ClientSocket::SendCommand(const QString &aServer, unsigned long aMessageType, const std::vector<QString> &anArgs,
                                   KVFParsedArgs *aReply, const QString &aFileName, const KVFRequest *aRequest)
{
    // Lives until the command has returned, which keeps the socket's destructor waiting for that
    // long.
    const Handle socket(aServer);
    if (!socket)
        return CLIENT_ERROR(tr("Internal error"));
    return socket->SendCommand(aMessageType, anArgs, aReply, aFileName, aRequest);
}

KVFError ClientSocket::SendCommand(unsigned long aMessageType, const std::vector<QString> &anArgs,
                                   KVFParsedArgs *aReply, const QString &aFileName, const KVFRequest *aRequest)
{
    if (aMessageType == unsigned(KVFMessageType::eMsgFileTransfer)) {
        const QString target = KVFArgs::NamedArg(anArgs, QStringLiteral("target"));
        const int files = KVFArgs::NamedArg(anArgs, QStringLiteral("nfiles")).toInt();
        const int file = KVFArgs::NamedArg(anArgs, QStringLiteral("nfile")).toInt();
        // Announces the file at 0 of 100 before it is packed, which may take a while.
        DoSigFileProgress(progressName(target), 0, 100, file, files);
        // Lets the calling thread handle waiting events for about 1 ms, so that the progress can
        // show.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // Owns the temporary file, so that each early return below deletes it.
    std::unique_ptr<KVFTempFile> sent;
    if (!aFileName.isEmpty()) {
        QFile source(aFileName);
        if (!source.exists())
            return CLIENT_ERROR(tr("File error"));
        if (!source.open(QIODevice::ReadOnly))
            return CLIENT_ERROR(tr("Unable to open %1").arg(aFileName));
        sent = std::make_unique<KVFTempFile>();
        const QString password = GetPwd(QString());
        if (!password.isEmpty()) {
            if (!sent->open(QIODevice::WriteOnly) || !BlowFishZ(true, password, &source, sent.get(), true))
                _KVFThrow(tr("Encryption error"), __FILE__, __LINE__);
            sent->close();
        } else {
            // The progress callback is also the cancel check: it answers false once the request
            // has a cancel text.
            const bool compressed = Compress(source, *sent, [this, aRequest](qint64 aDone, qint64 aTotal) {
                DoSigCompressProgress(aDone, aTotal);
                return _CancelText(aRequest).isEmpty();
            });
            if (!compressed) {
                // Tells a cancelled compression from a failed one.
                if (!_CancelText(aRequest).isEmpty())
                    return CLIENT_ERROR(tr("Operation cancelled"));
                return CLIENT_ERROR(tr("Failed to compress %1").arg(aFileName));
            }
        }
        source.close();
    }
    // The last check before sending, and the only one after an encryption, which has no progress
    // callback.
    if (!_CancelText(aRequest).isEmpty())
        return CLIENT_ERROR(tr("Operation cancelled"));
    // The node is left blank because a client finds its control by server name. release() gives up
    // the temporary file, or passes null when there is none.
    return _SendCommand(KVFMessageType(int(aMessageType)), anArgs, aReply, KVFNODE(0, QString()), sent.release());
}

ClientSocket *ClientSocket::PrimaryInstance()
{
    std::lock_guard<std::mutex> lock(theInstancesMutex);
    const auto it = theInstances.find(QString());
    return it == theInstances.end() ? nullptr : it->second;
}

ClientSocket::Handle::Handle(const QString &aServer)
{
    // Lookup and count happen under one lock, so the destructor cannot erase the socket between
    // them.
    std::lock_guard<std::mutex> lock(theInstancesMutex);
    const auto it = theInstances.find(aServer);
    if (it != theInstances.end()) {
        theSocket = it->second;
        ++theActiveSenders[theSocket];
    }
}

ClientSocket::Handle::~Handle()
{
    if (!theSocket)
        return;
    std::lock_guard<std::mutex> lock(theInstancesMutex);
    if (--theActiveSenders[theSocket] == 0) {
        // The entry must go at zero, since the destructor tests whether it is present, not its
        // value.
        theActiveSenders.erase(theSocket);
        theSendersDone.notify_all();
    }
}

void ClientSocket::AbortPrimaryCommand()
{
    if (const Handle socket{QString()})
        socket->AbortCommand();
}

void ClientSocket::SetConnectionWatcher(const QString &aServer, QObject *aWatcher)
{
    // The map holds a bare pointer, so a watcher has to be removed with null before it is
    // destroyed.
    std::lock_guard<std::mutex> lock(theInstancesMutex);
    if (aWatcher)
        theConnectionWatchers[aServer] = aWatcher;
    else
        theConnectionWatchers.erase(aServer);
}

// Only marks the matching controls; the send pass posted afterwards acts on the marks on the
// socket's own thread.
void ClientSocket::AbortCommand()
{
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        for (const auto &entry : _theSocketControl) {
            SocketControl &control = *entry.second;
            if (control.theName != theServer)
                continue;
            control.theAbortPending = true;
            pending = true;
        }
    }
    // Without a connection there is no command to abort.
    if (pending)
        PostNextSendEvent(false);
}

QString FormatSocketState(QAbstractSocket::SocketState aState)
{
    // In the order of Qt's SocketState values, which start at 0: value 3 gives "ConnectedState".
    static const char *const names[] = {"UnconnectedState", "HostLookupState", "ConnectingState", "ConnectedState",
                                        "BoundState",       "ListeningState",  "ClosingState"};
    const int index = int(aState);
    return index >= 0 && index < 7 ? QLatin1String(names[index]) : QStringLiteral("???");
}
