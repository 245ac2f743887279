/*
 * Runs each client connection on a thread of its own and plugs the request machinery into the
 * framework's start-up. Creating a ClientCommsThread registers it under its server name, starts it
 * and gives it a socket whose events run on that thread. Termination goes the other way: the
 * thread deletes its socket, leaves its loop and is then deleted by the caller. The empty server
 * name stands for the default connection, the one for which start-up waits. Requests must be
 * closed before the connections go, an order that the installed termination service keeps.
 */
#include "kvfclientcomms.h"

#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfautologin.h"
#include "kvfhandoff.h"
#include "kvfinit.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfmainwindow.h"
#include "kvfprogram.h"
#include "msgbox.h"
#include "request.h"
#include "serversocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

std::map<QString, ClientCommsThread *> ClientCommsThread::theInstances;
int ClientCommsThread::theReadyWaitMs = 30000;
int ClientCommsThread::theTerminateWaitMs = 30000;

namespace {

// 0xFFFFF is 1048575, a multiple of 3, so a full block encodes to exactly 1398100 base64
// characters without padding.
constexpr qint64 Base64BlockBytes = 0xFFFFF;

} // namespace

ClientCommsThread::ClientCommsThread(const QString &aServer)
    : theServer(aServer)
{
    theInstances[aServer] = this;
    // The thread object still belongs to its creator, so OnStarted() is queued to the creating
    // thread and runs there, not in the new one.
    connect(this, SIGNAL(started()), this, SLOT(OnStarted()));
    connect(this, SIGNAL(sigTerminate()), this, SLOT(OnTerminate()));
    start(QThread::TimeCriticalPriority);
    if (!aServer.isEmpty())
        return;
    QElapsedTimer waited;
    waited.start();
    // Processing events here is what lets the queued OnStarted() run; a plain sleep would wait out
    // the whole limit. On a timeout the constructor returns anyway with theReady still false.
    // Threads for named servers do not wait at all.
    while (!theReady) {
        if (waited.elapsed() > theReadyWaitMs) {
            KVFLog(KVFLog::Errors | KVFLog::Always) << "ClientCommsInit - the communications thread did not start";
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

ClientCommsThread::~ClientCommsThread()
{
    const auto it = theInstances.find(theServer);
    // The entry may be gone already or belong to a newer thread for the same server, which must
    // stay registered.
    if (it != theInstances.end() && it->second == this)
        theInstances.erase(it);
}

void ClientCommsThread::run()
{
    QThread::run();
    // Whoever waited for the thread sees all that it did.
    KVFHandOffRelease(this);
}

void ClientCommsThread::OnStarted()
{
    // From here on, slots such as OnTerminate() run on the new thread. This has to happen in the
    // creating thread, since Qt lets an object be moved only from the thread it belongs to; the
    // socket is built here and moved for the same reason.
    moveToThread(this);
    theSocket = new ClientSocket(theServer);
    theSocket->moveToThread(this);
    connect(this, SIGNAL(sigReady()), theSocket, SLOT(OnOwningThreadReady()));
    emit sigReady();
    // Set last, so that the constructor's wait ends only when theSocket exists and its start
    // signal has been queued.
    theReady = true;
}

void ClientCommsThread::_DeleteSocket()
{
    if (!theSocket)
        return;
    theSocket->DeleteTimers();
    delete theSocket;
    theSocket = nullptr;
}

void ClientCommsThread::OnTerminate()
{
    _DeleteSocket();
    // The ended dispatch threads asked this loop to delete them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    quit();
}

void ClientCommsThread::OnQuit()
{
    quit();
}

ClientCommsThread *ClientCommsThread::Instance(const QString &aServer)
{
    const auto it = theInstances.find(aServer);
    return it == theInstances.end() ? nullptr : it->second;
}

void ClientCommsThread::TerminateAll()
{
    while (!theInstances.empty()) {
        ClientCommsThread *thread = theInstances.begin()->second;
        // The thread deletes its socket and then ends its own loop.
        emit thread->sigTerminate();
        // Waits twice at most, so one stuck thread can hold up termination for about 60 seconds
        // with the default limit.
        if (!thread->wait(theTerminateWaitMs)) {
            thread->quit();
            thread->wait(theTerminateWaitMs);
        }
        // What the thread did comes before what follows here.
        KVFHandOffAcquire(thread);
        if (thread->isRunning()) {
            KVFLog(KVFLog::Errors | KVFLog::Always) << "ClientCommsTerminate - a communications thread did not end";
            // Deleting a QThread that still runs is fatal, so the object is left behind. The entry
            // must be removed by hand, or the loop would never end; in the normal case the
            // destructor removes it.
            theInstances.erase(theInstances.begin());
            continue;
        }
        // A loop that ended before it saw the request leaves the socket.
        thread->_DeleteSocket();
        delete thread;
    }
}

bool ClientCommsInit(unsigned int, const QString &aServer)
{
    KVFLog(KVFLog::Trace) << "ClientCommsInit()";
    if (ClientCommsThread::Instance(aServer)) {
        KVFLog(KVFLog::Always) << "CommsInit - failed, already called for" << aServer;
        return false;
    }
    // An earlier termination leaves the queue closed, and requests dispatched to the new
    // connection would be aborted at once.
    KVFRequest::Reopen();
    new ClientCommsThread(aServer);
    return true;
}

void ClientCommsTerminate()
{
    ClientCommsThread::TerminateAll();
}

KVFError LegacyTransmitClientFileRequest(unsigned long aMessageType, const std::vector<QString> &anArgs,
                                         const QString &aFileName, KVFParsedArgs &aReply)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return KVFError(QStringLiteral("file error"), QStringLiteral(__FILE__), __LINE__);
    // A file of 2500000 bytes is sent as blocks 0, 1 and 2 of 1048575, 1048575 and 402850 bytes,
    // followed by the closing command with blocks=3. An empty file sends only the closing command,
    // with blocks=0.
    for (qint64 block = 0;; ++block) {
        if (file.atEnd()) {
            // The closing command uses the caller's arguments as they are, so they must already
            // hold the standard ones that each block gets here. Its reply is the one left in
            // aReply on success.
            std::vector<QString> closing = anArgs;
            KVFArgs::MakeArg(closing, QStringLiteral("blocks"), QString::number(block));
            return ClientSocket::SendCommand(QString(), aMessageType, closing, &aReply, QString(), nullptr);
        }
        const QByteArray bytes = file.read(Base64BlockBytes);
        // A read that yields nothing before the end is a read error.
        if (bytes.isEmpty())
            return KVFError(QStringLiteral("file error"), QStringLiteral(__FILE__), __LINE__);
        std::vector<QString> args;
        KVFArgs::MakeArg(args, QStringLiteral("cmd"), QStringLiteral("sendfileasbase64block"));
        KVFArgs::MakeArg(args, QStringLiteral("nblock"), QString::number(block));
        KVFArgs::MakeArg(args, QStringLiteral("encoded"), QString::fromLatin1(bytes.toBase64()));
        args = KVFRequest::StdArgs(KVFGetMainObject1(), args);
        const KVFError error = ClientSocket::SendCommand(QString(), KVFMessageType::eMsgSendFileAsBase64Block, args,
                                                         &aReply, QString(), nullptr);
        if (error)
            return error;
    }
}

namespace {

int defaultPort()
{
    return CommonSocket::theDefaultPort;
}

QTcpServer *createServerSocket()
{
    return new ServerSocket;
}

QString cancelTextOf(const KVFRequest *aRequest)
{
    return aRequest->theCancelText;
}

QObject *createMainWindow()
{
    return new KVFMainWindow;
}

} // namespace

void KVFInstallClientStartupServices()
{
    KVFStartupServices &services = KVFGetStartupServices();
    services.defaultPort = &defaultPort;
    services.createServerSocket = &createServerSocket;
    services.requestStart = &KVFRequest::Start;
    services.requestStarted = &KVFRequest::Started;
    services.requestStop = &KVFRequest::Stop;
    services.clientCommsInit = &ClientCommsInit;
    // The program ends its framework and its main objects go: a request
    // still waiting, or dispatched from another thread after this, would
    // wait for ever, or run for a main object that is gone.
    services.clientCommsTerminate = [] {
        KVFRequest::Terminate();
        ClientCommsTerminate();
    };
    services.createMainWindow = &createMainWindow;
    services.mainObjectInit = &KVFMainObjectInit;
    services.warningBox = [](QWidget *parent, const QString &text) { MsgBox::warning(parent, text, QString(), 0); };
    ClientSocket::theRequestHooks.setStatusConnected = &KVFSetStatusConnected;
    ClientSocket::theRequestHooks.cancelText = &cancelTextOf;
    ClientSocket::theRequestHooks.login = &KVFClientConnected;
}

namespace {

// Any program that carries this library starts its messaging through it.
const bool theServicesInstalled = [] {
    // Runs while the library's static objects are initialised, so no explicit call is needed.
    // Calling the function again only stores the same pointers.
    KVFInstallClientStartupServices();
    return true;
}();

} // namespace
