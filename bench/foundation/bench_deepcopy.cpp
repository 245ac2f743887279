/*
 * Times copying and comparing object trees whose leaf count is the benchmark argument. The source
 * trees are built before the timed loop, so a pass measures the copy or the comparison, and when
 * copying also the destruction of the result. Where items are reported they count leaves, which
 * gives a rate that can be compared across tree sizes.
 */
#include "deepcopy.h"
#include "testentities.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

// Each leaf stands for one action: a name, a count and an option map that
// holds a nested map, a nested list and a target object.

static void DeepCopyTree(benchmark::State &state)
{
    std::unique_ptr<TestNode> source(makeTestTree(int(state.range(0))));
    for (auto _ : state) {
        // A new target for each pass, so that no pass copies into a tree that already has leaves;
        // making and destroying it is timed too.
        TestNode copy;
        deepCopyObject(source.get(), &copy, true);
        benchmark::DoNotOptimize(copy.leaves().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DeepCopyTree)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

static void DuplicateTree(benchmark::State &state)
{
    std::unique_ptr<TestNode> source(makeTestTree(int(state.range(0))));
    for (auto _ : state) {
        // The unique_ptr owns the duplicate and deletes it inside the timed pass, so copies do not
        // pile up in memory.
        std::unique_ptr<QObject> copy(duplicateObject(source.get(), true));
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DuplicateTree)->Arg(1000)->Unit(benchmark::kMillisecond);

static void CompareEqualTrees(benchmark::State &state)
{
    std::unique_ptr<TestNode> a(makeTestTree(int(state.range(0))));
    // Built separately from the first, so equality has to come from contents and not from the same
    // pointer.
    std::unique_ptr<TestNode> b(makeTestTree(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(objectsAreEqual(a.get(), b.get()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CompareEqualTrees)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The last leaf differs: the comparison still walks the whole tree.
static void CompareTreesDifferingAtTheEnd(benchmark::State &state)
{
    const int leaves = int(state.range(0));
    std::unique_ptr<TestNode> a(makeTestTree(leaves));
    std::unique_ptr<TestNode> b(makeTestTree(leaves));
    b->leaves().last()->setCount(-1);
    for (auto _ : state)
        benchmark::DoNotOptimize(objectsAreEqual(a.get(), b.get()));
}
BENCHMARK(CompareTreesDifferingAtTheEnd)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
