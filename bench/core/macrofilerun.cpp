// Macro files of 10,000 to 100,000 pauses of 0 ms run with -f and waited
// for, beside another build of quintaro in the same rounds: the client's wall
// time, the instance's processor time during the run and its resident memory
// once the run is over. Each run gets a fresh instance with a fresh home.
// Run by hand:
//
//     bench_macro_file_run [--baseline other/quintaro] [--rounds 5]
#include "applicationidentity.h"
#include "filetrailers.h"
#include "processortime.h"
#include "qtlocalpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

// The figures of one run, or the medians of several. main fills the medians by position as wall,
// cpu and resident, so the order of the fields matters.
struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
    double residentMb = 0;
};

// Resident memory of the process from the VmRSS line of its status file, or -1 when the file
// cannot be opened or has no such line.
double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The value is in kB: "VmRSS:  204800 kB" is cut to "204800", and divided by 1024 gives
        // 200.0.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Writes a macro file of `count` pauses and returns its path, so that the call can stand where the
// file name is needed.
QString signedPauses(const QString &path, int count)
{
    QByteArray text = "[General]\ninfo=\nname=Pauses\n\n[actions]\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray index = QByteArray::number(i);
        // Each action takes three keys under its own index, for the first one 0\failureAction,
        // 0\name and 0\options\pauseTime.
        text += index + "\\failureAction=0\n" + index + "\\name=pause\n" + index + "\\options\\pauseTime=0\n";
    }
    // The order counts: the checksum call is given the text as the source hash call left it, and
    // the text must not change between here and the write.
    appendSourceHashToData(text);
    appendChecksumToData(text);
    writeWholeFile(path, text);
    return path;
}

// Makes the runtime folders under `home` and returns the environment that points there. The
// instance and its clients must be given the same one, or they would not meet at the same socket.
QProcessEnvironment freshHome(const QString &home)
{
    const QString runtime = home + "/runtime";
    QDir().mkpath(runtime + "/quintaro");
    // mkpath leaves the permissions to the umask, while a runtime directory has to be open to its
    // owner alone, so both levels are set to 0700.
    for (const QString &folder : {runtime, runtime + "/quintaro"})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

// One run of the file with -f and -w on a fresh instance of `program`.
bool runOnce(const QString &program, const QString &file, Sample &sample)
{
    // Declared before the processes, so it is destroyed after them: on an early return the
    // QProcess destructor kills the instance before its home is removed.
    QTemporaryDir home;
    const QProcessEnvironment environment = freshHome(home.path());
    QProcess instance;
    instance.setProcessEnvironment(environment);
    instance.setStandardErrorFile(QProcess::nullDevice());
    instance.start(program, QStringList());
    if (!instance.waitForStarted(60000))
        return false;
    const QString socketPath = home.path() + "/runtime/quintaro/"
        + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    // The wait of 50 ms paces the polling and also ends the loop if the instance exits before its
    // socket appears.
    while (!QFileInfo::exists(socketPath) && !instance.waitForFinished(50)) {
    }
    // Started and answering: a first request is handed to it.
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(program, {"--list-menus"});
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0)
        return false;
    // The services that start a second after the start are not measured.
    QThread::msleep(2000);

    // Only the difference counts, which leaves out the start and the probe: 1200 ms before and
    // 1950 ms after make 750 ms.
    const double cpuBefore = processorMilliseconds(instance.processId());
    QElapsedTimer clock;
    // Started before the client is launched, so the wall time includes the client's own start.
    clock.start();
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(program, {"-f", file, "-w"});
    const bool ended = run.waitForFinished(600000);
    sample.wallMs = double(clock.nsecsElapsed()) / 1e6;
    // Read before the pause below, so work the instance does after the client has ended is not
    // counted.
    sample.cpuMs = processorMilliseconds(instance.processId()) - cpuBefore;
    // What the instance keeps once the run is over and its objects are gone.
    QThread::msleep(1000);
    sample.residentMb = residentMegabytes(instance.processId());
    // The exit code alone is not enough, as it can read 0 for a client still running at the
    // timeout.
    const bool done = ended && run.exitCode() == 0;
    if (!done)
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), run.readAllStandardError().trimmed().constData());
    instance.terminate();
    instance.waitForFinished(60000);
    return done;
}

// Takes a copy, so sorting leaves the caller's values in place. An even count gives the mean of
// the middle two: 4, 1, 3, 2 gives 2.5. No values give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QString baseline;
    int rounds = 5;
    const QStringList arguments = application.arguments();
    // An option is looked at only when a value follows it, so one at the very end is ignored, as
    // are unknown words.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == "--baseline")
            baseline = arguments.at(++i);
        else if (arguments.at(i) == "--rounds")
            rounds = arguments.at(++i).toInt();
    }
    QStringList programs{QStringLiteral(QUINTARO_PROGRAM)};
    // A bare file name would be searched for in PATH, so the path is made absolute. The baseline
    // is program 1, this build program 0.
    if (!baseline.isEmpty())
        programs << QFileInfo(baseline).absoluteFilePath();

    QTemporaryDir files;
    const int counts[] = {10000, 50000, 100000};
    std::printf("%-8s %-10s %10s %10s %10s\n", "actions", "program", "wall ms", "cpu ms", "kept MB");
    for (const int count : counts) {
        const QString file = signedPauses(files.filePath(QStringLiteral("pauses %1.qnmacro").arg(count)), count);
        std::vector<std::vector<Sample>> samples(size_t(programs.size()));
        for (int round = 0; round < rounds; ++round) {
            // Which program goes first alternates.
            for (int k = 0; k < programs.size(); ++k) {
                // With two programs, round 0 runs 0 then 1, and round 1 runs 1 then 0.
                const int p = (k + round) % programs.size();
                Sample sample;
                if (!runOnce(programs.at(p), file, sample))
                    return 1;
                samples[size_t(p)].push_back(sample);
            }
        }
        std::vector<Sample> medians;
        for (int p = 0; p < programs.size(); ++p) {
            // The median of each figure is taken on its own, so a printed row may combine
            // different runs.
            std::vector<double> wall, cpu, kept;
            for (const Sample &s : samples[size_t(p)]) {
                wall.push_back(s.wallMs);
                cpu.push_back(s.cpuMs);
                kept.push_back(s.residentMb);
            }
            medians.push_back({median(wall), median(cpu), median(kept)});
            std::printf("%-8d %-10s %10.0f %10.0f %10.1f\n", count, p == 0 ? "this" : "baseline", medians.back().wallMs,
                        medians.back().cpuMs, medians.back().residentMb);
        }
        // This build divided by the baseline, so 450 ms against 600 ms prints 0.75 and values
        // below 1 favour this build.
        if (medians.size() == 2)
            std::printf("%-8d %-10s %10.2f %10.2f %10.2f\n", count, "ratio", medians[0].wallMs / medians[1].wallMs,
                        medians[0].cpuMs / medians[1].cpuMs, medians[0].residentMb / medians[1].residentMb);
        // Output to a pipe or file is buffered, so the flush makes the rows of each count visible
        // before the next, longer one starts.
        std::fflush(stdout);
    }
    return 0;
}
