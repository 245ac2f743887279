/*
 * Times setting reads through the NWApi calls beside the same getsetting request made directly
 * with SynchronousObj, and times how long pushed event records take to reach a callback. Each side
 * talks to its own StandInDaemon in this process, which answers from its own settings map. main()
 * opens the API side, then the bare side, and runs the benchmarks through RatioReporter, which
 * collects the read rates and prints their ratio before both sides are closed.
 */
#include "clientsocket.h"
#include "kvfclientcomms.h"
#include "kvfinit.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "request.h"
#include "standindaemon.h"
#include "synchronousobj.h"
#include "tactrelapiqt.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>

namespace {

constexpr int Reads = 200;
constexpr int EventsPerBlock = 64;
constexpr int Blocks = 16;

std::map<QString, QString> theApiSettings{{"0/language", "fr"}};
std::map<QString, QString> theBareSettings{{"0/language", "fr"}};
StandInDaemon *theApiDaemon = nullptr;
StandInDaemon *theBareDaemon = nullptr;
// Atomic, so that countEvent() may add to it from another thread than the one that polls it in
// BM_EventsToCallback.
std::atomic<int> theEvents{0};

void countEvent(unsigned long, _PointerEvent *)
{
    ++theEvents;
}

// The library, opened against its daemon.
void openApi(const QString &aRoot)
{
    theApiDaemon = new StandInDaemon;
    theApiDaemon->Start();
    theApiDaemon->SetReplier([](const DaemonMessage &c) { return StandInDaemon::DriverReply(c, theApiSettings); });
    QDir().mkpath(aRoot + QStringLiteral("/tactrel"));
    QSettings ini(aRoot + QStringLiteral("/tactrel/tactrel.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("server/port"), theApiDaemon->Port());
    // Without the sync the port might reach the disk only when ini is destroyed at the end of this
    // function, after NWApiOpen() has run.
    ini.sync();
    qputenv("KVF_ALLUSERS_DATAROOT", aRoot.toLocal8Bit());
    NWApiOpen();
    // Waits for the connection here, so that the timed reads don't include the time to connect.
    StandInDaemon::WaitFor([] { return NWApiIsDriverConnected() == 1; });
    NWApiRegisterEvent(0, 0, 0x10, &countEvent);
}

// The framework linked into this program, as a plain client of its daemon.
void openBare()
{
    theBareDaemon = new StandInDaemon;
    theBareDaemon->Start();
    theBareDaemon->SetReplier([](const DaemonMessage &c) { return StandInDaemon::DriverReply(c, theBareSettings); });
    KVFSetUseAllUsers2(false);
    // As inside the library: the request thread runs the foreground steps.
    KVFSetProgramName(QStringLiteral("tactrelapi"));
    KVFSetIniName(QStringLiteral("apibench"));
    KVFSetDataFolder(QStringLiteral("apibench"), QString());
    KVFInit(QStringLiteral("1"), QStringLiteral("01_00"));
    theKVFMainObject = new QObject;
    // Host and port are set before KVFRequest::Start() and ClientCommsInit(), as the port is known
    // only once the daemon has started.
    ClientSocket::theTestHost = QStringLiteral("127.0.0.1");
    ClientSocket::theTestPort = theBareDaemon->Port();
    KVFRequest::Start(theKVFMainObject);
    ClientCommsInit(0, QString());
    StandInDaemon::WaitFor([] { return KVFRequest::theConnected.load(); });
}

void BM_ApiSettingRead(benchmark::State &state)
{
    char value[16];
    for (auto _ : state) {
        for (int i = 0; i < Reads; ++i)
            benchmark::DoNotOptimize(NWApiGetSetting(0, "Language", value, sizeof value));
    }
    state.SetItemsProcessed(state.iterations() * Reads);
}

void BM_FrameworkSettingRead(benchmark::State &state)
{
    for (auto _ : state) {
        for (int i = 0; i < Reads; ++i) {
            // The call object and its arguments are made anew for each read, so their cost is part
            // of the measured time.
            SynchronousObj call;
            call.theArgs = KVFRequest::StdArgs(KVFGetMainObject1(),
                                               {QStringLiteral("mode=getsetting"), QStringLiteral("name=language"),
                                                QStringLiteral("is_device=n"), QStringLiteral("id=0")});
            call.theMsgType = KVFMessageType(6145);
            benchmark::DoNotOptimize(call.Exec());
        }
    }
    state.SetItemsProcessed(state.iterations() * Reads);
}

void BM_EventsToCallback(benchmark::State &state)
{
    QByteArray record(172, '\0');
    // The same value that openApi() passes to NWApiRegisterEvent(); the rest of the record stays
    // zero.
    record[2] = 0x10;
    // A block is 64 records of 172 bytes, 11008 bytes; the 16 blocks of one round carry 1024
    // events.
    const QByteArray block = record.repeated(EventsPerBlock);
    QList<QByteArray> blocks;
    for (int i = 0; i < Blocks; ++i)
        blocks << block;
    for (auto _ : state) {
        // The reset must come before the push: a callback counted before a later reset would be
        // lost, and the wait for 1024 would not be met.
        theEvents = 0;
        theApiDaemon->PushEvents(blocks);
        StandInDaemon::WaitFor([] { return theEvents.load() >= EventsPerBlock * Blocks; });
    }
    state.SetItemsProcessed(state.iterations() * EventsPerBlock * Blocks);
}

// Prints the runs and then the ratio of the API's reads to the bare ones.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run &run : aRuns) {
            // The counter exists only for benchmarks that call SetItemsProcessed().
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                theRates[run.benchmark_name()] = it->second;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double api = rate("BM_ApiSettingRead");
        const double bare = rate("BM_FrameworkSettingRead");
        // With 5000 API reads and 10000 bare reads a second this prints 0.50. A benchmark left out
        // by a filter has rate 0, and then no ratio is printed.
        if (api > 0 && bare > 0)
            std::printf("API setting reads / bare framework requests: %.2f\n", api / bare);
    }

private:
    double rate(const std::string &aPrefix) const
    {
        for (const auto &entry : theRates) {
            // Matches by prefix because the library appends to the name, as in
            // "BM_ApiSettingRead/real_time" for UseRealTime().
            if (entry.first.rfind(aPrefix, 0) == 0)
                return entry.second;
        }
        return 0;
    }
    std::map<std::string, double> theRates;
};

} // namespace

// Wall-clock time counts the time the calling thread spends waiting for a reply, which its CPU
// time would leave out.
BENCHMARK(BM_ApiSettingRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameworkSettingRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EventsToCallback)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Declared first, so the folder is removed only after the application object and the reporter
    // are gone.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    openApi(home.path());
    openBare();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    NWApiUnregisterEvent(&countEvent);
    NWApiClose();
    ClientCommsTerminate();
    KVFRequest::Stop(theKVFMainObject);
    return 0;
}
