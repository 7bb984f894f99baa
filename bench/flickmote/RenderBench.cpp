// One 200 x 200 frame of a typical emoticon (gradient head, sprites, a morph
// shape, an alpha colour transform), drawn into a transparent image.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "DemoMovies.h"
#include "flickmote/MovieReader.h"
#include "flickmote/Renderer.h"
#include "flickmote/Timeline.h"

static void RenderEmoticonFrame(benchmark::State& state) {
    const flickmote::Movie movie = flickmote::readMovie(fixture::demoEmoticon());
    flickmote::Renderer renderer(movie);
    auto stage = std::make_unique<flickmote::Stage>(movie);
    for (auto _ : state) {
        QImage img = renderer.renderImage(stage->root(), QSize(200, 200));
        benchmark::DoNotOptimize(img.constBits());
        state.PauseTiming();
        if (stage->finished())
            stage = std::make_unique<flickmote::Stage>(movie);
        else
            stage->advance();
        state.ResumeTiming();
    }
}
BENCHMARK(RenderEmoticonFrame)->Unit(benchmark::kMillisecond);

static void ReadEmoticon(benchmark::State& state) {
    const QByteArray file = fixture::demoEmoticon();
    for (auto _ : state) benchmark::DoNotOptimize(flickmote::readMovie(file).frameCount());
}
BENCHMARK(ReadEmoticon)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
