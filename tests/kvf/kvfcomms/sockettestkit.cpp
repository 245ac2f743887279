/*
 * Two loopback peers run the socket protocol inside one test process: a listening server that
 * wraps each accepted connection, and a client that is itself the socket. Both pass Qt's connect,
 * read and disconnect signals on to the shared CommonSocket code. Waiting means serving the event
 * queue until a condition holds.
 */
#include "sockettestkit.h"

#include "kvflog.h"
#include "kvfplatform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

TestServerSocket::TestServerSocket()
{
    listen(QHostAddress::LocalHost, 0);
}

TestServerSocket::~TestServerSocket()
{
    // The accepted sockets are children and outlive the CommonSocket part, so their signals are
    // cut before a late disconnect can call into it.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->disconnect(this);
    DeleteTimers();
}

bool TestServerSocket::event(QEvent *anEvent)
{
    return CommonSocket::event(anEvent) || QTcpServer::event(anEvent);
}

void TestServerSocket::PostNextSendEvent(bool)
{
    _PostSendEvent(this);
}

void TestServerSocket::DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal, int, int)
{
    theProgress << QStringLiteral("%1 %2/%3").arg(aName).arg(aDone).arg(aTotal);
}

void TestServerSocket::incomingConnection(qintptr aDescriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(aDescriptor);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { DoCommonReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        DoCommonDisconnect(socket);
        socket->deleteLater();
    });
    DoCommonConnect(socket, true);
    DoKeepAlive(socket);
}

TestClientSocket::TestClientSocket()
{
    connect(this, &QTcpSocket::connected, this, [this] {
        DoCommonConnect(this, false);
        DoKeepAlive(this);
    });
    connect(this, &QTcpSocket::readyRead, this, [this] { DoCommonReadyRead(this); });
    connect(this, &QTcpSocket::disconnected, this, [this] { DoCommonDisconnect(this); });
}

TestClientSocket::~TestClientSocket()
{
    // The QTcpSocket base is destroyed last and may still emit disconnected while closing; the
    // handler would then reach a CommonSocket that is gone.
    disconnect(this, nullptr, this, nullptr);
    DeleteTimers();
}

bool TestClientSocket::event(QEvent *anEvent)
{
    return CommonSocket::event(anEvent) || QTcpSocket::event(anEvent);
}

void TestClientSocket::PostNextSendEvent(bool)
{
    _PostSendEvent(this);
}

void TestClientSocket::DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal, int, int)
{
    theProgress << QStringLiteral("%1 %2/%3").arg(aName).arg(aDone).arg(aTotal);
}

bool serveUntil(const std::function<bool()> &aCondition, int aGuardMs)
{
    QElapsedTimer guard;
    guard.start();
    while (!aCondition()) {
        if (guard.elapsed() > aGuardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void captureErrorLog(const QString &aFolder)
{
    KVFLog::Reset();
    KVFLog::Init();
    KVFLog::SetLogPath(aFolder);
    KVFLog::SetOptions(KVFLog::Errors);
}

QString readErrorLog()
{
    KVFLog::Flush();
    QFile f(KVFLog::GetLogFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool errorLogHolds(const QString &aLine)
{
    const QString log = readErrorLog();
    // Each search starts behind the previous match, so the pieces must appear in order: a
    // 10-character piece found at 40 moves the next search to 50.
    int from = 0;
    // The log cuts the line with the mark of its kind in front.
    for (const QString &piece : KVFLog::SplitLine(QStringLiteral("ERR: ") + aLine)) {
        from = log.indexOf(piece, from);
        if (from < 0)
            return false;
        from += piece.size();
    }
    return true;
}

SocketPair::SocketPair() = default;

SocketPair::~SocketPair()
{
    theClient.abort();
    // The condition never holds, so this just serves events for about 20 ms, in which the server
    // can notice the aborted connection.
    serveUntil([] { return false; }, 20);
}

bool SocketPair::Connect()
{
    theClient.connectToHost(QHostAddress::LocalHost, theServer.serverPort());
    // An open TCP connection is not enough: the client must have its own control and the server
    // one for the client's node.
    return serveUntil([this] { return theClient.OwnControl() && theServer.ControlFor(ClientNode()); });
}

KVFNODE SocketPair::ClientNode() const
{
    return KVFNODE(QCoreApplication::applicationPid(), GetComputerKeyV2());
}

KVFNODE SocketPair::ServerNode() const
{
    // Both peers share one process id, so the server's is raised by one to keep the nodes
    // distinct.
    return KVFNODE(QCoreApplication::applicationPid() + 1, GetComputerKeyV2());
}
