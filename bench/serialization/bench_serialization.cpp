// Saving and loading a large project-shaped tree through the entity files,
// beside QSettings alone writing and reading the same INI file.
#include "benchmodel.h"

#include "entityfiles.h"
#include "filetrailers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The data that all operations share: the tree in memory, its saved file, and the same content as
// plain keys and values for QSettings. The temporary directory takes both files with it when it is
// destroyed.
struct Fixture
{
    QTemporaryDir dir;
    BenchProject project;
    QString projectPath;
    QString iniPath;
    // What QSettings reads back from the saved project, so both ways of writing start from the
    // same keys and values. The trailer lines begin with a semicolon, which QSettings takes for a
    // comment, so they add no keys.
    QMap<QString, QVariant> values;

    // The order matters: the tree is filled, then saved, and only then can the file be read back
    // into values.
    Fixture()
    {
        fillBenchProject(project);
        projectPath = dir.filePath("large.qnproj");
        iniPath = dir.filePath("plain.ini");
        saveObjectToFileWithSourceHashAndChecksum(projectPath, &project);
        QSettings settings(projectPath, QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys)
            values.insert(key, settings.value(key));
    }
};

// Built at the first call and kept from then on. That call has to come after the QGuiApplication
// exists, because filling the project draws pixmaps. main makes it before any timing starts, so
// that no measured operation pays for the set-up.
Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// The four operations take no arguments and return nothing, so that the timers can take each as a
// plain function pointer. The result of the save is not looked at here.
void saveProject()
{
    saveObjectToFileWithSourceHashAndChecksum(fixture().projectPath, &fixture().project);
}

// The loaded tree is a local, so the measured time includes building it and destroying it again.
// The outcome of the checksum test does not affect the timing loop.
void loadProject()
{
    BenchProject loaded;
    QString sourceHash;
    bool valid = false;
    loadObjectFromFileWithSourceHashAndValidateChecksum(fixture().projectPath, &loaded, sourceHash, valid);
}

void writeWithQSettings()
{
    // With the old file gone, QSettings starts empty and has no earlier content to read and merge.
    QFile::remove(fixture().iniPath);
    QSettings settings(fixture().iniPath, QSettings::IniFormat);
    for (auto it = fixture().values.constBegin(); it != fixture().values.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
    // Writes the file at this point instead of leaving it to the destructor.
    settings.sync();
}

void readWithQSettings()
{
    // A copy under a new name each time, so that QSettings parses the file.
    static int round = 0;
    // The copying and the removal are part of the measured time, beside the parsing.
    const QString path = fixture().dir.filePath(QStringLiteral("copy%1.ini").arg(round++));
    QFile::copy(fixture().projectPath, path);
    QSettings settings(path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        benchmark::DoNotOptimize(settings.value(key));
    // The settings object is still alive here, but nothing was set on it, so its destructor does
    // not write the file again.
    QFile::remove(path);
}

void BM_SaveProjectWithTrailers(benchmark::State &state)
{
    for (auto _ : state)
        saveProject();
}
BENCHMARK(BM_SaveProjectWithTrailers)->Unit(benchmark::kMillisecond);

void BM_LoadProjectAndValidate(benchmark::State &state)
{
    for (auto _ : state)
        loadProject();
}
BENCHMARK(BM_LoadProjectAndValidate)->Unit(benchmark::kMillisecond);

void BM_QSettingsWriteSameIni(benchmark::State &state)
{
    for (auto _ : state)
        writeWithQSettings();
}
BENCHMARK(BM_QSettingsWriteSameIni)->Unit(benchmark::kMillisecond);

void BM_QSettingsReadSameIni(benchmark::State &state)
{
    for (auto _ : state)
        readWithQSettings();
}
BENCHMARK(BM_QSettingsReadSameIni)->Unit(benchmark::kMillisecond);

// Instructions of the calling thread in user space, where the processor
// counts them for this process (often not inside virtual machines); the
// wall-time ratios are noisy on a loaded machine.
class InstructionCounter
{
public:
    // The structure is zeroed first, since the kernel reads all of it and unused fields have to be
    // 0. The counter starts disabled and runs only inside count. Thread 0 and processor -1 mean
    // the calling thread on whichever processor it runs. The call goes through syscall because the
    // C library has no wrapper for it; where it is refused, the descriptor is negative and
    // available() is false.
    InstructionCounter()
    {
        perf_event_attr attributes;
        std::memset(&attributes, 0, sizeof attributes);
        attributes.size = sizeof attributes;
        attributes.type = PERF_TYPE_HARDWARE;
        attributes.config = PERF_COUNT_HW_INSTRUCTIONS;
        attributes.disabled = 1;
        attributes.exclude_kernel = 1;
        attributes.exclude_hv = 1;
        descriptor = int(syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0));
    }
    ~InstructionCounter()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    bool available() const { return descriptor >= 0; }
    // Needs an available counter. Returns the mean per round: 22 million instructions over 11
    // rounds give 2 million. The counter is reset first, so calls do not add up, and a failed or
    // short read gives 0.
    double count(void (*operation)(), int rounds)
    {
        ioctl(descriptor, PERF_EVENT_IOC_RESET, 0);
        ioctl(descriptor, PERF_EVENT_IOC_ENABLE, 0);
        for (int i = 0; i < rounds; ++i)
            operation();
        ioctl(descriptor, PERF_EVENT_IOC_DISABLE, 0);
        long long value = 0;
        if (read(descriptor, &value, sizeof value) != sizeof value)
            return 0;
        return double(value) / rounds;
    }

private:
    int descriptor = -1;
};

// Whether the project file holds, before its trailer lines, exactly the text
// that QSettings writes for the same keys and values.
bool sameTextAsQSettings()
{
    // Written anew, so that the comparison does not depend on which operations ran before.
    writeWithQSettings();
    QFile project(fixture().projectPath);
    QFile plain(fixture().iniPath);
    if (!project.open(QIODevice::ReadOnly) || !plain.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = project.readAll();
    // Cuts at the first place where this text occurs, which relies on no key or value before the
    // trailer containing it.
    text.truncate(text.indexOf("; sourceHash="));
    return text == plain.readAll();
}

// The mean time of one call: 30,000,000 ns over 3 rounds are 30 ms, so 10 ms is returned.
double millisecondsOf(void (*operation)(), int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        operation();
    return timer.nsecsElapsed() / 1e6 / rounds;
}

// Takes a copy, so that sorting leaves the caller's order alone. Needs at least one value. For 1,
// 2, 4, 9 the result is (2 + 4) / 2 = 3; for the eleven rounds of main it is the sixth value in
// order.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Returns false for an unknown name, which main turns into exit status 1.
bool runOnce(const QString &operation)
{
    if (operation == QLatin1String("save"))
        saveProject();
    else if (operation == QLatin1String("load"))
        loadProject();
    else if (operation == QLatin1String("write"))
        writeWithQSettings();
    else if (operation == QLatin1String("read"))
        readWithQSettings();
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object is created, which is when Qt chooses its
    // platform. A value that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // "--once=save|load|write|read" runs one operation once, for profilers
    // (valgrind --tool=callgrind --toggle-collect='*saveProject*' ... --once=save).
    // "--resave=IN,OUT" loads IN (the built tree when empty) and saves it to
    // OUT, for comparing the bytes that two builds write.
    const QStringList arguments = QCoreApplication::arguments();
    // Looked at before the benchmark library gets the arguments. The first match runs its one
    // operation and ends the program.
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--resave="))) {
            // 9 is the length of "--resave=". For "--resave=,out.qnproj" the parts are an empty
            // string and "out.qnproj", so the built tree is saved. A missing part also reads as
            // empty through value().
            const QStringList paths = argument.mid(9).split(QLatin1Char(','));
            BenchProject project;
            QString sourceHash;
            bool valid = false;
            if (paths.value(0).isEmpty())
                fillBenchProject(project);
            else
                loadObjectFromFileWithSourceHashAndValidateChecksum(paths.value(0), &project, sourceHash, valid);
            // The exit status reports the save alone.
            return saveObjectToFileWithSourceHashAndChecksum(paths.value(1), &project) == NoError ? 0 : 1;
        }
        if (argument.startsWith(QLatin1String("--once="))) {
            // Builds the shared data before the chosen operation. The constructor saves without
            // going through saveProject, so a profiler that collects only inside that function
            // leaves the set-up out.
            fixture();
            return runOnce(argument.mid(7)) ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();

    // Rounds in which each operation runs right beside its peer, so that
    // both meet the same load; the ratios' median and worst are printed.
    const int rounds = 11;
    std::vector<double> saveRatios;
    std::vector<double> loadRatios;
    double save = 0;
    double write = 0;
    double load = 0;
    double read = 0;
    for (int round = 0; round < rounds; ++round) {
        const double saveMs = millisecondsOf(saveProject, 1);
        const double writeMs = millisecondsOf(writeWithQSettings, 1);
        const double loadMs = millisecondsOf(loadProject, 1);
        const double readMs = millisecondsOf(readWithQSettings, 1);
        // Each ratio comes from two neighbouring measurements: 30 ms against 20 ms gives 1.5. Load
        // that slows both alike largely cancels out, which it would not do between averages taken
        // at different times.
        saveRatios.push_back(saveMs / writeMs);
        loadRatios.push_back(loadMs / readMs);
        // Adding an eleventh of each time gives the mean once the loop ends.
        save += saveMs / rounds;
        write += writeMs / rounds;
        load += loadMs / rounds;
        read += readMs / rounds;
    }
    std::printf("\n%d keys, %lld bytes\n", int(fixture().values.size()),
                static_cast<long long>(QFileInfo(fixture().projectPath).size()));
    std::printf("save %.1f ms vs QSettings write %.1f ms: %d interleaved rounds, ratio median %.2f, worst %.2f\n",
                save, write, rounds, medianOf(saveRatios), *std::max_element(saveRatios.begin(), saveRatios.end()));
    std::printf("load %.1f ms vs QSettings read %.1f ms: %d interleaved rounds, ratio median %.2f, worst %.2f\n",
                load, read, rounds, medianOf(loadRatios), *std::max_element(loadRatios.begin(), loadRatios.end()));
    InstructionCounter counter;
    if (counter.available()) {
        // Each operation runs its rounds in one block here, not in turns, because other programs'
        // load hardly changes a count of this thread's own instructions.
        const double saveCount = counter.count(saveProject, rounds);
        const double writeCount = counter.count(writeWithQSettings, rounds);
        const double loadCount = counter.count(loadProject, rounds);
        const double readCount = counter.count(readWithQSettings, rounds);
        std::printf("instructions: save %.0fM vs write %.0fM: ratio %.2f; load %.0fM vs read %.0fM: ratio %.2f\n",
                    saveCount / 1e6, writeCount / 1e6, saveCount / writeCount, loadCount / 1e6, readCount / 1e6,
                    loadCount / readCount);
    } else {
        std::printf("instructions: no hardware counter here; run bench/serialization/count_instructions.sh\n");
    }
    // Only printed; a difference does not change the exit status.
    std::printf("project text %s QSettings' text for the same values\n",
                sameTextAsQSettings() ? "is byte for byte" : "DIFFERS from");
    return 0;
}
