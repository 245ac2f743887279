#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfparsedargs.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfwakeup.h"
#include "sockettestkit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <future>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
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

// One exchange of the plain peers over blocking sockets: the asking end
// writes its request and reads the answer, the answering end the reverse.
void ask(QTcpSocket &aSocket, const QByteArray &aRequest, qint64 anAnswer)
{
    aSocket.write(aRequest);
    aSocket.waitForBytesWritten();
    qint64 got = 0;
    while (got < anAnswer && aSocket.waitForReadyRead(10000))
        got += aSocket.readAll().size();
}

// A peer that stays for the whole run waits for requests without a limit.
bool answer(QTcpSocket &aSocket, qint64 aRequest, const QByteArray &anAnswer, int aWaitMs = 10000)
{
    qint64 got = 0;
    while (got < aRequest && aSocket.waitForReadyRead(aWaitMs))
        got += aSocket.readAll().size();
    if (got < aRequest)
        return false;
    aSocket.write(anAnswer);
    aSocket.waitForBytesWritten();
    return true;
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
        for (int i = 0; i < aCount; ++i)
            ask(socket, request, anAnswer);
    });
    server.waitForNewConnection(10000);
    QTcpSocket *peer = server.nextPendingConnection();
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray reply(int(anAnswer), 'a');
    for (int i = 0; i < aCount; ++i)
        answer(*peer, aRequest, reply);
    client.join();
    delete peer;
}

constexpr qint64 PingBytes = 64;

const std::vector<QString> &smallArgs()
{
    static const std::vector<QString> args{QStringLiteral("mode=get"), QStringLiteral("name=x")};
    return args;
}

// Wall and process CPU seconds.
struct Cost
{
    double wall = 0;
    double cpu = 0;
    Cost &operator+=(const Cost &anOther)
    {
        wall += anOther.wall;
        cpu += anOther.cpu;
        return *this;
    }
};

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum class Side { Framework, Plain };

// The thread that makes the round trips of both sides, the framework's
// commands and the asking end of one plain connection, for the whole run,
// so that no batch pays for a thread or a connection of its own. The plain
// connection's answering end has a thread of its own.
class Sender
{
public:
    Sender()
    {
        theEcho = std::thread([this] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            theEchoPort.set_value(server.serverPort());
            if (!server.waitForNewConnection(10000))
                return;
            std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
            peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            const QByteArray reply(int(PingBytes), 'a');
            while (answer(*peer, PingBytes, reply, -1)) {
            }
        });
        theThread = std::thread([this, port = theEchoPort.get_future().get()] { _Run(port); });
    }

    ~Sender()
    {
        {
            std::lock_guard<std::mutex> lock(theMutex);
            theJob = Job::Stop;
        }
        theCondition.notify_all();
        theThread.join();
        theEcho.join();
    }

    // Runs aCount round trips of one side while this thread serves the
    // framework's sockets; answers what they cost, hand-overs excluded.
    Cost Run(Side aSide, int aCount)
    {
        QEventLoop loop;
        {
            std::lock_guard<std::mutex> lock(theMutex);
            theJob = aSide == Side::Framework ? Job::Framework : Job::Plain;
            theCount = aCount;
            theLoop = &loop;
        }
        theCondition.notify_all();
        loop.exec();
        std::lock_guard<std::mutex> lock(theMutex);
        return theCost;
    }

private:
    enum class Job { None, Framework, Plain, Stop };

    void _Run(quint16 aPort)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, aPort);
        socket.waitForConnected();
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const QByteArray request(int(PingBytes), 'r');
        SocketPair &p = pair();
        for (;;) {
            Job job;
            int count;
            {
                std::unique_lock<std::mutex> lock(theMutex);
                theCondition.wait(lock, [this] { return theJob != Job::None; });
                job = theJob;
                count = theCount;
                theJob = Job::None;
            }
            if (job == Job::Stop)
                return;
            const double wall = wallSeconds();
            const double cpu = processCpuSeconds();
            for (int i = 0; i < count; ++i) {
                if (job == Job::Plain) {
                    ask(socket, request, PingBytes);
                } else {
                    KVFParsedArgs reply;
                    p.theClient._SendCommand(KVFMessageType(6145), smallArgs(), &reply, KVFNODE());
                }
            }
            const Cost cost{wallSeconds() - wall, processCpuSeconds() - cpu};
            std::lock_guard<std::mutex> lock(theMutex);
            theCost = cost;
            QMetaObject::invokeMethod(theLoop, "quit", Qt::QueuedConnection);
        }
    }

    std::mutex theMutex;
    std::condition_variable theCondition;
    Job theJob = Job::None;
    int theCount = 0;
    Cost theCost;
    QEventLoop *theLoop = nullptr;
    std::promise<quint16> theEchoPort;
    std::thread theThread;
    std::thread theEcho;
};

// Made by main, so that its threads end while the application lives.
Sender *theSender = nullptr;

Sender &sender()
{
    return *theSender;
}

constexpr int BulkBytes = 16 << 20;

const std::vector<QString> &bulkArgs()
{
    static const std::vector<QString> args{QStringLiteral("blob=") + randomText(BulkBytes)};
    return args;
}

// Round trips of each side per batch, and batches of each side per round.
constexpr int Batch = 20;
constexpr int BatchesPerRound = 50;

// Round trips of the framework and of plain TCP in alternating batches, so
// that both meet the same load; in a process that has not moved a large
// message yet, and the same after large messages went through it.
void BM_RoundTrips(benchmark::State &state)
{
    Cost framework;
    Cost plain;
    for (auto _ : state) {
        for (int i = 0; i < BatchesPerRound; ++i) {
            // Each side goes first in every other pair of batches.
            if (i % 2 == 0)
                framework += sender().Run(Side::Framework, Batch);
            plain += sender().Run(Side::Plain, Batch);
            if (i % 2 == 1)
                framework += sender().Run(Side::Framework, Batch);
        }
    }
    const double trips = double(state.iterations()) * BatchesPerRound * Batch;
    state.counters["framework_us"] = framework.wall / trips * 1e6;
    state.counters["framework_cpu_us"] = framework.cpu / trips * 1e6;
    state.counters["plain_us"] = plain.wall / trips * 1e6;
    state.counters["plain_cpu_us"] = plain.cpu / trips * 1e6;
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
    // Null when the rounds of mine hold both sides.
    const char *peer;
    double goal;
    // Goal for the worst round; 0 for none.
    double worstGoal;
};

// Fresh round trips come before any large message; warmed ones after.
const Comparison theComparisons[] = {
    {"round trip, fresh process / plain TCP ping-pong", "RoundTripFresh", nullptr, 2.0, 3.0},
    {"16 MiB end to end / zlib level 6 compress + inflate", "FrameworkBulk", "ZlibCompressInflate", 1.25, 0},
    {"round trip, warmed / plain TCP ping-pong", "RoundTripWarmed", nullptr, 2.0, 3.0},
};

int theRounds = 10;

std::string roundName(const char *aName, int aRound)
{
    return std::string(aName) + "/round:" + std::to_string(aRound);
}

// The two sides of an interleaved round, as the reporter keeps them.
std::string sideName(const std::string &aRound, const char *aSide)
{
    return aRound + "|" + aSide;
}

void registerRounds()
{
    using Function = void (*)(benchmark::State &);
    const std::map<std::string, Function> functions{
        {"RoundTripFresh", BM_RoundTrips},
        {"FrameworkBulk", BM_FrameworkBulk},
        {"ZlibCompressInflate", BM_ZlibCompressInflate},
        {"RoundTripWarmed", BM_RoundTrips},
    };
    for (const Comparison &comparison : theComparisons) {
        for (int round = 1; round <= theRounds; ++round) {
            for (const char *name : {comparison.mine, comparison.peer}) {
                if (!name)
                    continue;
                benchmark::RegisterBenchmark(roundName(name, round).c_str(), functions.at(name))
                    ->Iterations(1)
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
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const std::string name = run.run_name.function_name;
            const auto counter = [&run](const std::string &aName) {
                const auto found = run.counters.find(aName);
                return found == run.counters.end() ? -1.0 : double(found->second.value);
            };
            if (counter("framework_us") >= 0) {
                for (const char *side : {"framework", "plain"}) {
                    theSeconds[sideName(name, side)] = counter(std::string(side) + "_us");
                    theCpu[sideName(name, side)] = counter(std::string(side) + "_cpu_us");
                }
                continue;
            }
            theSeconds[name] = run.real_accumulated_time / double(run.iterations);
            if (counter("process_cpu_ms") >= 0)
                theCpu[name] = counter("process_cpu_ms");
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
        std::vector<double> mineTimes;
        std::vector<double> peerTimes;
        std::ostream &out = GetOutputStream();
        for (int round = 1; round <= theRounds; ++round) {
            std::string mine = roundName(aComparison.mine, round);
            std::string peer;
            if (aComparison.peer) {
                peer = roundName(aComparison.peer, round);
            } else {
                peer = sideName(mine, "plain");
                mine = sideName(mine, "framework");
            }
            if (!theSeconds.count(mine) || !theSeconds.count(peer))
                continue;
            mineTimes.push_back(theSeconds[mine]);
            peerTimes.push_back(theSeconds[peer]);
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
        if (!aComparison.peer)
            out << "  median per round trip: framework " << std::setprecision(1) << median(mineTimes)
                << " us, plain TCP " << median(peerTimes) << " us\n";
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
    Sender roundTrips;
    theSender = &roundTrips;
    const char *only = nullptr;
    int count = 10000;
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            theRounds = qMax(1, atoi(argv[i] + 9));
        else if (qstrncmp(argv[i], "--only=", 7) == 0)
            only = argv[i] + 7;
        else if (qstrncmp(argv[i], "--round-trips=", 14) == 0)
            count = qMax(0, atoi(argv[i] + 14));
        else if (qstrcmp(argv[i], "--no-spin") == 0)
            KVFWakeup::theSpinMinCpus = INT_MAX;
    }
    // Only round trips of one side, for counting what they cost from the
    // outside (count_syscalls.sh).
    if (only) {
        const Side side = qstrcmp(only, "plain") == 0 ? Side::Plain : Side::Framework;
        const Cost cost = roundTrips.Run(side, count);
        std::cout << count << ' ' << (side == Side::Plain ? "plain" : "framework") << " round trips: "
                  << cost.wall / qMax(count, 1) * 1e6 << " us wall, " << cost.cpu / qMax(count, 1) * 1e6
                  << " us process CPU each" << std::endl;
        return 0;
    }
    bulkArgs();
    registerRounds();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
