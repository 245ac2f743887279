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

#include <algorithm>
#include <iomanip>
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

// Round trips in a process that has not moved a large message yet, and
// the same after large messages went through it.
void BM_RoundTrip(benchmark::State &state)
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

// A comparison of the framework with its peer over rounds in which the two
// ran one after the other, so that both met the same load.
struct Comparison
{
    const char *what;
    const char *mine;
    const char *peer;
    double goal;
    // Goal for the worst round; 0 for none.
    double worstGoal;
};

// Fresh round trips come before any large message; warmed ones after.
const Comparison theComparisons[] = {
    {"round trip, fresh process / plain TCP ping-pong", "RoundTripFresh", "PlainTcpPingPong", 2.0, 3.0},
    {"16 MiB end to end / zlib level 6 compress + inflate", "FrameworkBulk", "ZlibCompressInflate", 1.25, 0},
    {"round trip, warmed / plain TCP ping-pong", "RoundTripWarmed", "PlainTcpPingPongWarmed", 2.0, 3.0},
};

int theRounds = 10;

std::string roundName(const char *aName, int aRound)
{
    return std::string(aName) + "/round:" + std::to_string(aRound);
}

void registerRounds()
{
    using Function = void (*)(benchmark::State &);
    const std::map<std::string, std::pair<Function, int>> functions{
        {"RoundTripFresh", {BM_RoundTrip, 5}},     {"PlainTcpPingPong", {BM_PlainTcpPingPong, 5}},
        {"FrameworkBulk", {BM_FrameworkBulk, 1}},  {"ZlibCompressInflate", {BM_ZlibCompressInflate, 1}},
        {"RoundTripWarmed", {BM_RoundTrip, 5}},    {"PlainTcpPingPongWarmed", {BM_PlainTcpPingPong, 5}},
    };
    for (const Comparison &comparison : theComparisons) {
        for (int round = 1; round <= theRounds; ++round) {
            for (const char *name : {comparison.mine, comparison.peer}) {
                const auto &function = functions.at(name);
                benchmark::RegisterBenchmark(roundName(name, round).c_str(), function.first)
                    ->Iterations(function.second)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    benchmark::RegisterBenchmark("PlainTcpBulk", BM_PlainTcpBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Prints each round's ratio of the framework to its peer after the usual
// table, with their median and worst.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        for (const Run &run : aRuns) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const std::string name = run.run_name.function_name;
                theSeconds[name] = run.real_accumulated_time / double(run.iterations);
                const auto cpu = run.counters.find("process_cpu_ms");
                if (cpu != run.counters.end())
                    theCpu[name] = cpu->second.value;
            }
        }
        ConsoleReporter::ReportRuns(aRuns);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Comparison &comparison : theComparisons)
            report(comparison);
    }

private:
    void report(const Comparison &aComparison)
    {
        std::vector<double> wall;
        std::vector<double> cpu;
        std::ostream &out = GetOutputStream();
        for (int round = 1; round <= theRounds; ++round) {
            const std::string mine = roundName(aComparison.mine, round);
            const std::string peer = roundName(aComparison.peer, round);
            if (!theSeconds.count(mine) || !theSeconds.count(peer))
                continue;
            wall.push_back(theSeconds[mine] / theSeconds[peer]);
            if (theCpu.count(mine) && theCpu.count(peer))
                cpu.push_back(theCpu[mine] / theCpu[peer]);
        }
        if (wall.empty())
            return;
        out << "ratio " << aComparison.what << ", " << wall.size() << " rounds: wall";
        for (double r : wall)
            out << ' ' << std::fixed << std::setprecision(2) << r;
        out << "\n  wall median " << median(wall) << "x, worst " << *std::max_element(wall.begin(), wall.end())
            << "x; process CPU median " << median(cpu) << "x (goal: median <= " << aComparison.goal << "x";
        if (aComparison.worstGoal > 0)
            out << ", worst <= " << aComparison.worstGoal << "x";
        out << ")\n";
    }

    static double median(std::vector<double> aValues)
    {
        if (aValues.empty())
            return 0;
        std::sort(aValues.begin(), aValues.end());
        const size_t n = aValues.size();
        return n % 2 ? aValues[n / 2] : (aValues[n / 2 - 1] + aValues[n / 2]) / 2;
    }

    std::map<std::string, double> theSeconds;
    std::map<std::string, double> theCpu;
};

} // namespace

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
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            theRounds = qMax(1, atoi(argv[i] + 9));
    }
    registerRounds();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
