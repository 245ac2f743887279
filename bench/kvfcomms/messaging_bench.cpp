#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfparsedargs.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "sockettestkit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

KVFError ackRunner(KVFDispatchThread &, const KVFMessageType &, const KVFParsedArgs &, std::vector<QString> &aReply)
{
    aReply.push_back(QStringLiteral("ok=y"));
    return KVFError();
}

QString randomText(int aBytes)
{
    QString text(aBytes, Qt::Uninitialized);
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < aBytes; ++i)
        text[i] = QChar(ushort('!' + rng->bounded(90)));
    return text;
}

SocketPair &pair()
{
    static SocketPair *thePair = [] {
        KVFDispatchThread::theCommandRunner = &ackRunner;
        auto *p = new SocketPair;
        p->Connect();
        return p;
    }();
    return *thePair;
}

// Runs aCount commands from a sender thread while this thread runs the
// sockets' event loop.
void framework(int aCount, const std::vector<QString> &anArgs)
{
    SocketPair &p = pair();
    QEventLoop loop;
    std::thread sender([&] {
        for (int i = 0; i < aCount; ++i) {
            KVFParsedArgs reply;
            p.theClient._SendCommand(KVFMessageType(6145), anArgs, &reply, KVFNODE());
        }
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    sender.join();
}

// A plain echo peer on its own thread, with blocking sockets.
void plain(int aCount, qint64 aRequest, qint64 anAnswer)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    std::thread client([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected();
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const QByteArray request(int(aRequest), 'r');
        for (int i = 0; i < aCount; ++i) {
            socket.write(request);
            socket.waitForBytesWritten();
            qint64 got = 0;
            while (got < anAnswer && socket.waitForReadyRead(10000))
                got += socket.readAll().size();
        }
    });
    server.waitForNewConnection(10000);
    QTcpSocket *peer = server.nextPendingConnection();
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray answer(int(anAnswer), 'a');
    for (int i = 0; i < aCount; ++i) {
        qint64 got = 0;
        while (got < aRequest && peer->waitForReadyRead(10000))
            got += peer->readAll().size();
        peer->write(answer);
        peer->waitForBytesWritten();
    }
    client.join();
    delete peer;
}

constexpr int RoundTrips = 200;

void BM_FrameworkRoundTrip(benchmark::State &state)
{
    const std::vector<QString> args{QStringLiteral("mode=get"), QStringLiteral("name=x")};
    for (auto _ : state)
        framework(RoundTrips, args);
    state.SetItemsProcessed(state.iterations() * RoundTrips);
}

void BM_PlainTcpPingPong(benchmark::State &state)
{
    for (auto _ : state)
        plain(RoundTrips, 64, 64);
    state.SetItemsProcessed(state.iterations() * RoundTrips);
}

void BM_FrameworkBulk(benchmark::State &state)
{
    const std::vector<QString> args{QStringLiteral("blob=") + randomText(int(state.range(0)))};
    for (auto _ : state)
        framework(1, args);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Text that compresses to a few blocks: the cost of the argument list and
// compression path without the block transfer.
void BM_FrameworkBulkCompressible(benchmark::State &state)
{
    const std::vector<QString> args{QStringLiteral("blob=") + QString(int(state.range(0)), QLatin1Char('a'))};
    for (auto _ : state)
        framework(1, args);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PlainTcpBulk(benchmark::State &state)
{
    for (auto _ : state)
        plain(1, state.range(0), 1);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_FrameworkRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpPingPong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameworkBulk)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameworkBulkCompressible)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpBulk)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    KVFSetUseAllUsers2(false);
    KVFSetProgramName(QStringLiteral("kvfcommsbench"));
    KVFSetIniName(QStringLiteral("kvfcommsbench"));
    KVFSetDataFolder(QStringLiteral("kvfcommsbench"), QString());
    KVFSettings::Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
