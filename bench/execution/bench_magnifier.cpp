// One magnifier frame (grab around the pointer, rescale, move, repaint) at
// the window sizes and factors that the actions use.

#include "platform.h"
#include "qmagnifierwindow.h"
#include "simulateddesktop.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_MagnifierFrame(benchmark::State &state)
{
    SimulatedDesktop desktop;
    setPlatformBackend(&desktop);
    QMagnifierWindow window;
    window.setSize(int(state.range(0)), int(state.range(1)));
    window.setMagnification(double(state.range(2)));
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // The pointer moves every other frame, so both paths are measured.
        desktop.setPointerLocation(QPointF(400 + (step++ / 2 % 2) * 3, 300));
        window.captureScreen();
    }
    window.setMagnification(1);
    setPlatformBackend(nullptr);
}
BENCHMARK(BM_MagnifierFrame)
    ->Args({300, 200, 2})
    ->Args({300, 200, 20})
    ->Args({1000, 800, 2})
    ->Args({1000, 800, 20})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
