// One 200 x 200 frame of a typical emoticon (gradient head, sprites, a morph
// shape, an alpha colour transform), drawn into a transparent image; one tick
// of a scripted movie; and, printed before the benchmarks, the share of the
// project's own emoticons and of the test movies that play natively.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "DemoMovies.h"
#include "SwfWriter.h"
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

// Twelve frames, each running a script that counts to 50 in a loop, adds up
// a string and moves and fades a named clip.
static QByteArray scriptedMovie() {
    fixture::SwfWriter w(QSize(200, 200));
    fixture::Tags inner;
    inner.showFrame();
    w.sprite(2, 1, inner);
    w.placeNamed(1, 2, "clip");
    for (int f = 0; f < 12; ++f) {
        fixture::Script s;
        s.pool({"i", "s", "clip"});
        s.constant(0).integer(0).op(0x1D).constant(1).str("").op(0x1D);
        const size_t top = s.here();
        s.constant(0).op(0x1C).integer(50).op(0x48).op(0x12);
        const size_t done = s.branch(0x9D);
        s.constant(1).constant(1).op(0x1C).constant(0).op(0x1C).op(0x47).op(0x1D);
        s.constant(0).constant(0).op(0x1C).op(0x50).op(0x1D);
        s.branchBack(0x99, top);
        s.land(done);
        s.constant(2).op(0x1C).str("_x").integer(f * 10).op(0x4F);
        s.constant(2).op(0x1C).str("_alpha").integer(100 - f * 5).op(0x4F);
        w.action(s.bytes());
        w.showFrame();
    }
    return w.finish();
}

static void RunScriptedTick(benchmark::State& state) {
    const flickmote::Movie movie = flickmote::readMovie(scriptedMovie());
    auto stage = std::make_unique<flickmote::Stage>(movie);
    for (auto _ : state) {
        if (stage->finished()) {
            state.PauseTiming();
            stage = std::make_unique<flickmote::Stage>(movie);
            state.ResumeTiming();
        }
        stage->advance();
    }
    if (!stage->unsupported().isEmpty()) state.SkipWithError("the script needs the fallback");
}
BENCHMARK(RunScriptedTick)->Unit(benchmark::kMicrosecond);

// Movies of `dir` (and their count) that the native player plays.
static void printNativeShare(const char* what, const QStringList& files) {
    int native = 0;
    for (const QString& f : files) {
        try {
            const flickmote::Movie m = flickmote::readMovieFile(f);
            if (m.playsNatively() && flickmote::scriptNeedsFallback(m, 100).isEmpty()) ++native;
        } catch (const flickmote::SwfError&) {
        }
    }
    std::printf("native share, %s: %d of %d\n", what, native, int(files.size()));
}

static QStringList moviesIn(const QString& dir) {
    QStringList out;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.swf")}, QDir::Files))
        out << QDir(dir).filePath(name);
    return out;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString source = QStringLiteral(ZEVI_SOURCE_DIR);
    printNativeShare("the project's emoticons", moviesIn(source + "/server/web/MF"));
    // The test movies: the fuzz seeds and the writer's demo movies.
    QDir().mkpath(QDir::temp().filePath("flickmote-bench"));
    QStringList tests = moviesIn(source + "/fuzz/corpus/flickmote_swf");
    const std::pair<const char*, QByteArray> demos[] = {
        {"demo", fixture::demoEmoticon()},
        {"demo-scripted", fixture::demoEmoticon(true, true)},
        {"as3", fixture::as3Movie()},
        {"scripts", scriptedMovie()},
    };
    for (const auto& [name, data] : demos) {
        QFile f(QDir::temp().filePath(QStringLiteral("flickmote-bench/%1.swf").arg(name)));
        if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size()) tests << f.fileName();
    }
    printNativeShare("the test movies", tests);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
