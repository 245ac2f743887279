// Key map building and keystroke-text look-ups under the U.S. layout.

#include "keyboardlayout.h"
#include "platform.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

static void BM_ConstructKeycodeMap(benchmark::State &state)
{
    // Held for the whole loop, since only its raw pointer is passed on; creating the layout isn't
    // timed.
    const auto layout = KeyboardLayout::usLayout();
    for (auto _ : state)
        benchmark::DoNotOptimize(constructKeycodeMap(layout.data()));
}
BENCHMARK(BM_ConstructKeycodeMap);

static void BM_ReverseLookup(benchmark::State &state)
{
    // Plain, shifted, named, keypad and accented texts take turns, so the result is a mean over
    // the seven.
    const QStringList texts{"a", "A", "Return", "numpad1", "@", "å", "F5"};
    int i = 0;
    for (auto _ : state) {
        int keyCode = -1;
        Qt::KeyboardModifiers modifiers;
        stringRepresentationToNativeKeyCode(keyCode, modifiers, texts.at(i++ % texts.size()));
        benchmark::DoNotOptimize(keyCode);
    }
}
BENCHMARK(BM_ReverseLookup);

static void BM_CanonicalText(benchmark::State &state)
{
    // Unsigned, so that running over is harmless; the remainder keeps the key codes within 0 to
    // 127.
    unsigned keyCode = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(nativeKeyCodeAndModifiersToCanonicalRepresentation(
            keyCode++ % 128, Qt::ControlModifier | Qt::ShiftModifier));
}
BENCHMARK(BM_CanonicalText);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Done once before the benchmarks, so that its cost is in none of them.
    initializeKeycodeTranslation();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
