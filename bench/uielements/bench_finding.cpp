// Finding a recorded element in a large simulated application that answers
// every accessibility request after 0.1 ms: a chain of 8 levels below the
// window, each level among 200 look-alike siblings, in a tree of about
// 10,000 elements. Reports the requests a search makes and the requests per
// element that received any.

#include "simulateddesktop.h"
#include "uielement.h"
#include "uielement_p.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int applicationPid = 500;
constexpr int levels = 8;
constexpr int siblings = 200;
constexpr int pathIndex = 137;          // where the chain goes on at each level
constexpr int fillerPerSibling = 40;    // leaves below the first level's other siblings
constexpr double latencyMs = 0.1;

QJsonObject group(const QString &id, const QJsonArray &children = {})
{
    QJsonObject element{{"id", id}, {"role", "AXGroup"}, {"frame", QJsonArray{0, 0, 10, 10}}};
    if (!children.isEmpty())
        element.insert("children", children);
    return element;
}

// The siblings of `level`; the one at pathIndex holds the next level.
QJsonArray levelChildren(int level, int &count)
{
    QJsonArray children;
    for (int i = 0; i < siblings; ++i) {
        const QString id = QString("l%1_%2").arg(level).arg(i);
        QJsonArray below;
        if (i == pathIndex && level < levels) {
            below = levelChildren(level + 1, count);
        } else if (level == 1) {
            for (int f = 0; f < fillerPerSibling; ++f)
                below << group(QString("%1_f%2").arg(id).arg(f));
            count += fillerPerSibling;
        }
        children << group(id, below);
        ++count;
    }
    return children;
}

struct BenchDesktop
{
    SimulatedDesktop desktop;
    std::unique_ptr<UIElement> target;
    int elements = 0;

    BenchDesktop()
    {
        setPlatformBackend(&desktop);
        const QJsonArray chain = levelChildren(1, elements);
        const QJsonObject window{{"id", "window"}, {"role", "AXWindow"}, {"title", "Bench"},
                                 {"frame", QJsonArray{0, 0, 1000, 1000}}, {"children", chain}};
        const QJsonObject application{{"pid", applicationPid}, {"bundleIdentifier", "com.example.Bench"},
                                      {"name", "Bench"}, {"elements", QJsonObject{{"id", "bench"},
                                                                                 {"children", QJsonArray{window}}}}};
        desktop.loadJson(QJsonObject{{"applications", QJsonArray{application}}});
        elements += 2;

        NativeUIElement element;
        element.setOSSpecificElementReference(
            UIElementRef::retain(desktop.element(QString("l%1_%2").arg(levels).arg(pathIndex))).take());
        target = std::make_unique<UIElement>(element);
        desktop.setAccessibilityLatency(applicationPid, latencyMs);
    }
    ~BenchDesktop()
    {
        target.reset();
        setPlatformBackend(nullptr);
    }
};

void runSearches(benchmark::State &state, BenchDesktop &bench, const char *expected)
{
    int requests = 0;
    int visited = 0;
    for (auto _ : state) {
        bench.desktop.resetAccessibilityRequests();
        NativeUIElement found;
        const int code = bench.target->findUIElementAndCreateOSSpecificRepresentation(found, {}, QVariant(), nullptr);
        requests = bench.desktop.accessibilityRequests(applicationPid);
        visited = bench.desktop.visitedElements();
        if ((code == UIElementFound) != (expected != nullptr)) {
            state.SkipWithError("unexpected result");
            break;
        }
    }
    state.counters["elements"] = bench.elements;
    state.counters["requests"] = requests;
    state.counters["visited"] = visited;
    state.counters["requests/visited"] = visited ? double(requests) / visited : 0;
}

// The recorded positions hold: each level's first try leads on.
void BM_FindWithTies(benchmark::State &state)
{
    BenchDesktop bench;
    runSearches(state, bench, "found");
}
BENCHMARK(BM_FindWithTies)->Unit(benchmark::kMillisecond)->Iterations(5);

// A sibling inserted first on every level: the recorded positions point at
// the wrong siblings, whose descents fail before the right one is tried.
void BM_FindAfterInsertions(benchmark::State &state)
{
    BenchDesktop bench;
    for (int level = 1; level <= levels; ++level) {
        const QString parent = level == 1 ? QString("window") : QString("l%1_%2").arg(level - 1).arg(pathIndex);
        bench.desktop.insertElement(parent, 0, group(QString("inserted%1").arg(level)));
    }
    runSearches(state, bench, "found");
}
BENCHMARK(BM_FindAfterInsertions)->Unit(benchmark::kMillisecond)->Iterations(5);

// The chain is broken above the target: every tied path is tried once.
void BM_NotFound(benchmark::State &state)
{
    BenchDesktop bench;
    bench.desktop.removeElement(QString("l%1_%2").arg(levels - 1).arg(pathIndex));
    runSearches(state, bench, nullptr);
}
BENCHMARK(BM_NotFound)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
