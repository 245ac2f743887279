/*
 * Sends one fuzz input over a real loopback TCP connection to a server running in the same
 * process, so the framing code reads it as it would read a network peer. The server is built on
 * first use and serves later inputs too, while each input gets its own socket and node number.
 * Both ends live on the calling thread, so nothing moves unless serve() or the direct calls to
 * processEvents() run the event loop. After each input the peer's connection state is torn down,
 * which keeps one input from affecting the next.
 */
#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfmessagetype.h"
#include "kvfpayload.h"
#include "wirerecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// The framing core as a server on a loopback port.
class FuzzServer : public QTcpServer, public CommonSocket
{
public:
    FuzzServer() { listen(QHostAddress::LocalHost, 0); }
    ~FuzzServer() override { DeleteTimers(); }

    bool event(QEvent *anEvent) override { return CommonSocket::event(anEvent) || QTcpServer::event(anEvent); }
    void PostNextSendEvent(bool) override { _PostSendEvent(this); }
    QString ClassName() const override { return QStringLiteral("ServerSocket"); }
    void DoSigFileProgress(const QString &, qint64, qint64, int, int) override {}
    QString GetPwd(const QString &) const override { return QString(); }

protected:
    void incomingConnection(qintptr aDescriptor) override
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
};

KVFError answer(KVFDispatchThread &, const KVFMessageType &, const KVFParsedArgs &, std::vector<QString> &aReply)
{
    KVFArgs::MakeArg(aReply, QStringLiteral("answered"), QStringLiteral("y"));
    return KVFError();
}

FuzzServer &server()
{
    static FuzzServer *instance = [] {
        // The program set-up, command runner and size limits must be in place before the listener
        // accepts its first bytes. Each limit is 1 << 20, or 1048576 bytes.
        useFrameworkProgram();
        KVFDispatchThread::theCommandRunner = &answer;
        CommonSocket::theMaxIncomingBytes = 1 << 20;
        KVFPayload::theMaxDecodedBytes = 1 << 20;
        return new FuzzServer;
    }();
    return *instance;
}

QByteArray introRecord(qint64 aNode)
{
    IntroMessage intro;
    intro.theNodeId = aNode;
    intro.theSocketControlRef = 1;
    intro.theComputerKey = QStringLiteral("fuzz-peer");
    const Wire::Record record = intro.ToRecord();
    return QByteArray(record.data(), Wire::RecordSize);
}

// Serves events until the server has read everything and nothing more
// happens for a moment, or the peer is dropped.
void serve(QTcpSocket &aPeer)
{
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer guard;
    guard.start();
    while (quiet.elapsed() < 20 && guard.elapsed() < 2000 && aPeer.state() == QAbstractSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (aPeer.bytesToWrite() > 0 || aPeer.bytesAvailable() > 0) {
            aPeer.readAll();
            quiet.restart();
        }
        QThread::usleep(100);
    }
}

} // namespace

int fuzzWireReader(const uint8_t *data, size_t size)
{
    // Raised before use, so the first input runs as node 770001 and no two inputs of a process
    // share a node.
    static qint64 node = 770000;
    FuzzServer &listener = server();
    const KVFNODE peerNode(++node, QStringLiteral("fuzz-peer"));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!peer.waitForConnected(2000))
        return 0;
    // The lowest bit of the first byte chooses the start: 0x02 or an empty input is preceded by a
    // valid intro record, 0x03 meets the server raw. The byte is still sent as part of the input.
    if (size == 0 || !(data[0] & 1))
        peer.write(introRecord(peerNode.first));
    peer.write(reinterpret_cast<const char *>(data), qint64(size));
    serve(peer);
    peer.abort();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Drops what the peer left, its dispatch thread with it.
    if (const auto control = listener.ControlFor(peerNode))
        listener._DoAbort(control.get(), true);
    // Carries out the deleteLater() of the server-side socket, which processEvents() alone may
    // leave queued, so sockets do not pile up over many inputs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
