// Time from a screen-shot request to the frozen overlay being shown: grab every
// screen, build the overlay and wait until the window system has exposed it.
// Run under a real X server, e.g. `xvfb-run -a -s "-screen 0 1920x1080x24"`.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include "snapframe/CaptureOverlay.h"
#include "snapframe/ScreenGrab.h"

static void OverlayShown(benchmark::State& state) {
    for (auto _ : state) {
        const snapframe::ScreenGrab grab = snapframe::grabScreens();
        if (grab.image.isNull()) {
            state.SkipWithError("the screen cannot be grabbed on this platform");
            return;
        }
        snapframe::CaptureOverlay overlay(grab.image, grab.devicePixelRatio);
        overlay.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        overlay.setGeometry(grab.geometry);
        overlay.show();
        if (!QTest::qWaitForWindowExposed(&overlay, 5000)) {
            state.SkipWithError("the overlay was not shown within 5 s");
            return;
        }
        state.PauseTiming();
        overlay.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["width"] = QGuiApplication::primaryScreen()->geometry().width();
    state.counters["height"] = QGuiApplication::primaryScreen()->geometry().height();
}
BENCHMARK(OverlayShown)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
