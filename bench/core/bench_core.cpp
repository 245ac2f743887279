// The command line's round trip against the program's plainest start, opening
// and saving a project of 50 menus, and reading preferences.
#include "apppreferences.h"
#include "coreapplicationmanager.h"
#include "nwmenu.h"
#include "nwproject.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// A private home for this process and the programs it starts.
struct Home
{
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it.
    QString runtime = dir.filePath("runtime");

    Home()
    {
        QDir().mkpath(runtime + "/quintaro");
        // Both folders get owner-only access (0700), which the XDG rules demand of a runtime
        // directory.
        for (const QString &folder : {runtime, runtime + "/quintaro"})
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set in this process's own environment, which the programs started by runProgram() and
        // FirstInstance inherit; that way they share one home and runtime folder.
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath(".config").toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

Home &home()
{
    // Made at the first call and destroyed at exit. The static FirstInstance in
    // BM_ToggleFromCommandLine is made later and so destroyed earlier, which stops its program
    // before the folder goes away.
    static Home instance;
    return instance;
}

QString projectWithMenus(int count)
{
    // The file is made once for each count and reused by later callers, also after
    // BM_SaveProjectOf50Menus has saved over it.
    const QString path = home().dir.filePath(QStringLiteral("menus%1.qnproj").arg(count));
    if (QFile::exists(path))
        return path;
    NWProject project(path);
    NWMenuMap menus;
    for (int i = 0; i < count; ++i) {
        // A count of 50 gives "Main" and "Menu 1" to "Menu 49"; "Main" is the menu that the toggle
        // runs name.
        const QString name = i == 0 ? QStringLiteral("Main") : QStringLiteral("Menu %1").arg(i);
        menus.insert(name, new NWMenu(name, &project));
    }
    project.setMenus(menus);
    project.save();
    return path;
}

int runProgram(const QStringList &arguments)
{
    QProcess process;
    process.start(QUINTARO_PROGRAM, arguments);
    // Blocks until the program ends, for at most 60 seconds, so a timed call covers the start and
    // the exit of the process.
    process.waitForFinished(60000);
    return process.exitCode();
}

// The running first instance, with the 50-menu project open.
struct FirstInstance
{
    QProcess process;

    FirstInstance()
    {
        {
            // The inner block destroys settings, which writes the file, before the program is
            // started and can read it.
            QSettings settings(home().dir.filePath(".config/nordwell/quintaro.conf"), QSettings::IniFormat);
            settings.setValue("firstTimeLaunch", false);
            settings.setValue("lastOpenedProjects", QStringList{projectWithMenus(50)});
        }
        process.start(QUINTARO_PROGRAM, QStringList());
        process.waitForStarted();
        // Ready once it answers; it holds commands until its projects are open.
        while (runProgram({"--list-menus"}) != 0)
            QThread::msleep(20);
    }
    ~FirstInstance()
    {
        process.terminate();
        process.waitForFinished();
    }
};

void BM_ToggleFromCommandLine(benchmark::State &state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the calls then share one running instance.
    static FirstInstance first;
    for (auto _ : state)
        benchmark::DoNotOptimize(runProgram({"-t", "Main"}));
}
BENCHMARK(BM_ToggleFromCommandLine)->Unit(benchmark::kMillisecond);

// The baseline for the toggle: the same process round trip with an argument that names no menu.
void BM_VersionOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(runProgram({"--version"}));
}
BENCHMARK(BM_VersionOnly)->Unit(benchmark::kMillisecond);

void BM_OpenProjectOf50Menus(benchmark::State &state)
{
    const QString path = projectWithMenus(50);
    CoreApplicationManager manager;
    for (auto _ : state) {
        // Each round opens and closes the project, so the time is that of both together.
        const NWProjectSharedPtr project = manager.openProject(path, true);
        manager.closeProject(project, {});
    }
    // No event loop runs here, so objects released with deleteLater() would otherwise wait on;
    // this deletes them outside the timed loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_OpenProjectOf50Menus)->Unit(benchmark::kMillisecond);

void BM_SaveProjectOf50Menus(benchmark::State &state)
{
    CoreApplicationManager manager;
    const NWProjectSharedPtr project = manager.openProject(projectWithMenus(50), true);
    for (auto _ : state)
        manager.saveActiveProject();
    manager.closeProject(project, {});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_SaveProjectOf50Menus)->Unit(benchmark::kMillisecond);

constexpr int PreferenceReads = 10000;

void BM_TenThousandPreferenceReads(benchmark::State &state)
{
    const QString key = QStringLiteral("reopenLastProjectsAtLaunch");
    for (auto _ : state) {
        for (int i = 0; i < PreferenceReads; ++i)
            benchmark::DoNotOptimize(getAppPreference(key));
    }
    // As a rate the counter is reads per second, and kInvert turns that into seconds per read: 100
    // rounds are 1,000,000 reads, and in 0.5 s they give 0.0000005.
    state.counters["seconds_per_read"] = benchmark::Counter(double(state.iterations()) * PreferenceReads,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TenThousandPreferenceReads)->Unit(benchmark::kMillisecond);

// The peer of a preference read: a look-up in a QHash of the same size.
void BM_TenThousandQHashLookUps(benchmark::State &state)
{
    QHash<QString, QVariant> table;
    // These 28 entries and the key looked up below make 29, so each look-up is a hit.
    for (int i = 0; i < 28; ++i)
        table.insert(QStringLiteral("preferenceKey%1").arg(i), i);
    table.insert(QStringLiteral("reopenLastProjectsAtLaunch"), true);
    const QString key = QStringLiteral("reopenLastProjectsAtLaunch");
    for (auto _ : state) {
        for (int i = 0; i < PreferenceReads; ++i)
            benchmark::DoNotOptimize(table.value(key));
    }
    state.counters["seconds_per_read"] = benchmark::Counter(double(state.iterations()) * PreferenceReads,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TenThousandQHashLookUps)->Unit(benchmark::kMillisecond);

double millisecondsPerRun(const QStringList &arguments, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        runProgram(arguments);
    // Nanoseconds to milliseconds, then the mean: 2,000,000,000 ns over 20 rounds is 100 ms.
    return timer.nsecsElapsed() / 1e6 / rounds;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which reads QT_QPA_PLATFORM when it is constructed.
    home();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    FirstInstance first;
    const int rounds = 20;
    const double toggle = millisecondsPerRun({"-t", "Main"}, rounds);
    const double version = millisecondsPerRun({"--version"}, rounds);
    std::printf("\nquintaro -t Main %.1f ms vs quintaro --version %.1f ms: ratio %.2f\n", toggle, version,
                toggle / version);
    return 0;
}
