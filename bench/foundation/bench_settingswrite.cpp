// The cost of one settings change written whole through the save file
// (KVFSettingsFile, as the framework's SetSetting writes, and the program's
// setAppPreference) beside QSettings' setValue + sync on the same file: a
// store of preferences' size and one of 1 MB.

#include "apppreferences.h"
#include "kvfsettingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Store
{
    const char *name;
    int keys;
    int valueSize;
};
// About 2 KB, as a user's preferences; and 1 MB.
const Store stores[] = {{"preferences", 40, 40}, {"1 MB", 2000, 500}};

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString fileOf(const Store &store)
{
    return scratch().filePath(QString::fromLatin1(store.name).remove(' ') + QStringLiteral(".conf"));
}

void fill(const Store &store, const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.clear();
    for (int i = 0; i < store.keys; ++i) {
        // Keys in a few groups, as the stores have them.
        const QString key = i % 4 == 0 ? QStringLiteral("key%1").arg(i)
                                       : QStringLiteral("group%1/key%2").arg(i % 4).arg(i);
        settings.setValue(key, QString(store.valueSize, QLatin1Char('a' + i % 26)));
    }
}

int changes = 0;

// The value of the next change: another one each time.
QString nextValue()
{
    return QStringLiteral("value %1").arg(++changes);
}

void changeThroughTheSaveFile(const QString &path)
{
    KVFSettingsFile::SetValue(path, QStringLiteral("group1/changed"), nextValue());
}

void changeThroughQSettings(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("group1/changed"), nextValue());
    settings.sync();
}

QString preferencesFile()
{
    return QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).fileName();
}

void changeAPreference(const QString &)
{
    setAppPreference(QStringLiteral("defaultMIDIDevice"), nextValue());
}

void BM_Change(benchmark::State &state, void (*change)(const QString &))
{
    const Store &store = stores[state.range(0)];
    const QString path = fileOf(store);
    fill(store, path);
    for (auto _ : state)
        change(path);
    state.SetLabel(store.name);
}
BENCHMARK_CAPTURE(BM_Change, KVFSettingsFile, changeThroughTheSaveFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Change, QSettings, changeThroughQSettings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

double millisecondsOf(void (*operation)(const QString &), const QString &path, int times)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < times; ++i)
        operation(path);
    return timer.nsecsElapsed() / 1e6 / times;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Rounds in which each writer changes the file right after the other, so
// that both meet the same load; each round is a run of changes, so that a
// writer reads the other's file once and then its own.
void compare(const char *what, void (*ours)(const QString &), const QString &path)
{
    const int rounds = 15;
    const int times = 20;
    std::vector<double> ratios;
    double oursMs = 0;
    double theirsMs = 0;
    for (int round = 0; round < rounds; ++round) {
        const double mine = millisecondsOf(ours, path, times);
        const double theirs = millisecondsOf(changeThroughQSettings, path, times);
        ratios.push_back(mine / theirs);
        oursMs += mine / rounds;
        theirsMs += theirs / rounds;
    }
    std::printf("%-34s %8.3f ms, QSettings %8.3f ms: ratio median %.2f, worst %.2f\n", what, oursMs, theirsMs,
                medianOf(ratios), *std::max_element(ratios.begin(), ratios.end()));
}

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch().filePath(QStringLiteral("config"))));
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nOne change, beside QSettings' setValue + sync of the same file (folder %s):\n",
                qPrintable(scratch().path()));
    for (const Store &store : stores) {
        const QString path = fileOf(store);
        fill(store, path);
        compare(qPrintable(QStringLiteral("KVFSettingsFile, %1").arg(QLatin1String(store.name))),
                changeThroughTheSaveFile, path);
    }
    const QString preferences = preferencesFile();
    QDir().mkpath(QFileInfo(preferences).path());
    fill(stores[0], preferences);
    compare("setAppPreference, preferences", changeAPreference, preferences);
    return 0;
}
