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

#include <map>
#include <string>
#include <thread>

#include <time.h>

#include <zlib.h>

namespace {

// CPU time of all the process's threads: on a loaded machine it says more
// than the wall clock.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts the process's CPU time per iteration of the running benchmark.
class ProcessCpu
{
public:
    explicit ProcessCpu(benchmark::State &aState)
        : theState(aState)
        , theStart(processCpuSeconds())
    {
    }
    ~ProcessCpu()
    {
        if (theState.iterations() > 0)
            theState.counters["process_cpu_ms"] = (processCpuSeconds() - theStart) * 1000 / double(theState.iterations());
    }

private:
    benchmark::State &theState;
    double theStart;
};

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
constexpr int BulkBytes = 16 << 20;

const std::vector<QString> &smallArgs()
{
    static const std::vector<QString> args{QStringLiteral("mode=get"), QStringLiteral("name=x")};
    return args;
}

const std::vector<QString> &bulkArgs()
{
    static const std::vector<QString> args{QStringLiteral("blob=") + randomText(BulkBytes)};
    return args;
}

// Round trips in a process that has not moved a large message yet.
void BM_RoundTripFresh(benchmark::State &state)
{
    ProcessCpu cpu(state);
    for (auto _ : state)
        framework(RoundTrips, smallArgs());
    state.SetItemsProcessed(state.iterations() * RoundTrips);
}

void BM_PlainTcpPingPong(benchmark::State &state)
{
    ProcessCpu cpu(state);
    for (auto _ : state)
        plain(RoundTrips, 64, 64);
    state.SetItemsProcessed(state.iterations() * RoundTrips);
}

// A 16 MiB argument from the client's sender to the server's command runner
// and its short answer back.
void BM_FrameworkBulk(benchmark::State &state)
{
    ProcessCpu cpu(state);
    for (auto _ : state)
        framework(1, bulkArgs());
    state.SetBytesProcessed(state.iterations() * BulkBytes);
}

// What the messaging must do at least with the same bytes: compress them at
// zlib's level 6 and inflate them again.
void BM_ZlibCompressInflate(benchmark::State &state)
{
    ProcessCpu cpu(state);
    const QByteArray bytes = KVFArgs::AsByteArray(bulkArgs());
    QByteArray packed(int(compressBound(uLong(bytes.size()))), Qt::Uninitialized);
    QByteArray unpacked(bytes.size(), Qt::Uninitialized);
    for (auto _ : state) {
        uLongf packedSize = uLongf(packed.size());
        compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()), 6);
        uLongf unpackedSize = uLongf(unpacked.size());
        uncompress(reinterpret_cast<Bytef *>(unpacked.data()), &unpackedSize,
                   reinterpret_cast<const Bytef *>(packed.constData()), packedSize);
        benchmark::DoNotOptimize(unpacked.data());
    }
    state.SetBytesProcessed(state.iterations() * BulkBytes);
}

void BM_PlainTcpBulk(benchmark::State &state)
{
    ProcessCpu cpu(state);
    for (auto _ : state)
        plain(1, BulkBytes, 1);
    state.SetBytesProcessed(state.iterations() * BulkBytes);
}

// The same round trips after large messages went through the process.
void BM_RoundTripWarmed(benchmark::State &state)
{
    BM_RoundTripFresh(state);
}

// Prints the ratios of the framework to its peers after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        for (const Run &run : aRuns) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            {
                theSeconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
                const auto cpu = run.counters.find("process_cpu_ms");
                if (cpu != run.counters.end())
                    theCpu[run.run_name.function_name] = cpu->second.value;
            }
        }
        ConsoleReporter::ReportRuns(aRuns);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("round trip, fresh process / plain TCP ping-pong", "BM_RoundTripFresh", "BM_PlainTcpPingPong", 3.0);
        ratio("round trip, warmed / plain TCP ping-pong", "BM_RoundTripWarmed", "BM_PlainTcpPingPong", 3.0);
        ratio("16 MiB end to end / zlib level 6 compress + inflate", "BM_FrameworkBulk", "BM_ZlibCompressInflate",
              1.25);
    }

private:
    void ratio(const char *aWhat, const std::string &aMine, const std::string &aPeer, double aGoal)
    {
        if (!theSeconds.count(aMine) || !theSeconds.count(aPeer))
            return;
        const double r = theSeconds[aMine] / theSeconds[aPeer];
        GetOutputStream() << "ratio " << aWhat << ": " << r << "x wall";
        if (theCpu.count(aMine) && theCpu.count(aPeer))
            GetOutputStream() << ", " << theCpu[aMine] / theCpu[aPeer] << "x process CPU";
        GetOutputStream() << " (goal <= " << aGoal << "x)\n";
    }

    std::map<std::string, double> theSeconds;
    std::map<std::string, double> theCpu;
};

} // namespace

// In this order: the fresh round trips come before any large message.
BENCHMARK(BM_RoundTripFresh)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpPingPong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameworkBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCompressInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTripWarmed)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    pair();
    bulkArgs();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
