// The desktop's standard texts (this machine's gettext and Qt catalogues):
// reading them into the index, what the index keeps, and the first look-up
// of a text right after start (the index is built on the asking thread, as
// when a search comes before the background read) beside the first one once
// the index is prepared, and one answered from the cache.

#include "standardtexts.h"

#include "../benchhelpers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Texts of several domains, each asked once of a fresh index.
const char *const texts[] = {"Cancel", "push button", "Abbrechen", "Close", "Druckknopf", "_Open", "&Yes"};
constexpr int textCount = int(std::size(texts));

} // namespace

static void BM_ReadCatalogues(benchmark::State &state)
{
    // What a built index keeps, once the first build has brought in
    // everything else: the heap it holds, and the resident memory it adds
    // (with whatever files it keeps mapped; pages that the first build
    // freed and this one takes again are not counted).
    StandardTexts::readDesktopCatalogues().reset();
    const double before = residentMegabytes();
    const double heapBefore = heapBytesInUse();
    auto kept = StandardTexts::readDesktopCatalogues();
    state.counters["kept_rss_MB"] = residentMegabytes() - before;
    state.counters["kept_heap_MB"] = (heapBytesInUse() - heapBefore) / (1024.0 * 1024.0);
    state.counters["catalogues"] = kept->catalogueCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(StandardTexts::readDesktopCatalogues());
}
BENCHMARK(BM_ReadCatalogues)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_FirstLookUpRightAfterStart(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        auto standardTexts = StandardTexts::readDesktopCatalogues();
        benchmark::DoNotOptimize(standardTexts->translationsOf(QString::fromUtf8(texts[i++ % textCount])));
    }
}
BENCHMARK(BM_FirstLookUpRightAfterStart)->Unit(benchmark::kMillisecond)->Iterations(textCount * 2);

static void BM_FirstLookUpWhenPrepared(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto standardTexts = StandardTexts::readDesktopCatalogues();
        state.ResumeTiming();
        benchmark::DoNotOptimize(standardTexts->translationsOf(QString::fromUtf8(texts[i++ % textCount])));
        state.PauseTiming();
        standardTexts.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLookUpWhenPrepared)->Unit(benchmark::kMillisecond)->Iterations(textCount * 2);

static void BM_CachedLookUp(benchmark::State &state)
{
    auto standardTexts = StandardTexts::readDesktopCatalogues();
    standardTexts->translationsOf(QStringLiteral("Cancel"));
    for (auto _ : state)
        benchmark::DoNotOptimize(standardTexts->translationsOf(QStringLiteral("Cancel")));
}
BENCHMARK(BM_CachedLookUp);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
