// Flickmote: plays one Flash animation once over the desktop and ends at its
// last frame. "--render-frames DIR FILE" writes the frames as PNG files and
// "--info FILE" describes the movie; neither shows a window.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "Compositor.h"
#include "EndCheck.h"
#include "NativeWindow.h"
#include "flickmote/CommandLine.h"
#include "flickmote/Inspect.h"
#include "flickmote/MovieReader.h"
#include "flickmote/Renderer.h"

using namespace flickmote;

namespace {

// Prints the movie and the reason to stderr and returns 2, the status of every failure in this
// file.
int fail(const QString& movie, const QString& why) {
    std::fprintf(stderr, "Flickmote: %s: %s\n", qPrintable(movie), qPrintable(why));
    return 2;
}

int runTool(int argc, char** argv, const Invocation& inv) {
    // The tools show no window, so unless the caller chose a platform they run on the offscreen
    // one and need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Movie movie;
    try {
        movie = readMovieFile(inv.movie);
    } catch (const SwfError& e) {
        return fail(inv.movie, QString::fromStdString(e.what()));
    }
    if (inv.mode == Invocation::Info) {
        QTextStream(stdout) << describe(movie);
        return 0;
    }
    // Frame rendering uses only the native renderer. A movie it cannot draw fails, listing the
    // reasons in movie.unsupported.
    if (!movie.playsNatively())
        return fail(inv.movie, QStringLiteral("the native renderer cannot draw this movie (%1)")
                                   .arg(movie.unsupported.join(QStringLiteral(", "))));
    try {
        // A --ticks value above zero is passed as the limit; otherwise no limit is passed.
        const int n = writeFrames(movie, inv.outputDir,
                                  inv.ticks > 0 ? std::optional<int>(inv.ticks) : std::nullopt);
        QTextStream(stdout) << n << " frames written to " << inv.outputDir << "\n";
    } catch (const SwfError& e) {
        return fail(inv.movie, QString::fromStdString(e.what()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const Invocation inv = parseCommandLine(args);
    // Invocation::Nothing ends with status 0 before any application object exists.
    if (inv.mode == Invocation::Nothing) return 0;
    if (inv.mode == Invocation::BadTool) {
        std::fprintf(stderr,
                     "Flickmote: usage: Flickmote --render-frames DIR MOVIE.swf [--ticks 1..%d]\n",
                     kMaxTicks);
        return 2;
    }
    // The info and frame-rendering modes run under a QGuiApplication; only playing creates the
    // widget application below.
    if (inv.mode != Invocation::Play) return runTool(argc, argv, inv);

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    const bool reportStart = qEnvironmentVariableIsSet("FLICKMOTE_REPORT_START");
    auto firstFrame = [&] {
        if (reportStart)
            std::fprintf(stderr, "first frame after %lld ms\n",
                         static_cast<long long>(started.elapsed()));
    };
    auto ended = [&] {
        if (reportStart)
            std::fprintf(stderr, "ended after %lld ms\n",
                         static_cast<long long>(started.elapsed()));
        QApplication::quit();
    };
    // Compositing is checked once, after the application has connected to the window system, and
    // the answer is used for the window.
    const bool translucent = desktopComposites();
    if (reportStart) std::fprintf(stderr, "%s\n", translucent ? "translucent" : "opaque");

    // Remote movies are never read here, so they always go to the fallback program.
    const bool remote = inv.movie.startsWith(QLatin1String("http:")) ||
                        inv.movie.startsWith(QLatin1String("https:"));
    Movie movie;
    bool malformed = false;  // or needing what the native player lacks
    if (!remote) {
        try {
            movie = readMovieFile(inv.movie);
        } catch (const NotAMovie& e) {
            return fail(inv.movie, QString::fromStdString(e.what()));
        } catch (const SwfError& e) {
            // Other players make something of many such files: the fallback tries.
            std::fprintf(stderr, "Flickmote: %s: %s; handing it to the fallback player\n",
                         qPrintable(inv.movie), e.what());
            malformed = true;
        }
    }
    // Scripts are played through once before anything is shown: one that
    // needs what the native player lacks sends the movie to the fallback.
    if (!remote && !malformed && movie.playsNatively() && movie.scripted) {
        const QString needs =
            scriptNeedsFallback(movie, std::min(2000, movie.frameCount() * 2 + 24));
        if (!needs.isEmpty()) {
            std::fprintf(stderr, "Flickmote: %s: %s; handing it to the fallback player\n",
                         qPrintable(inv.movie), qPrintable(needs));
            malformed = true;
        }
    }
    if (!remote && !malformed && movie.playsNatively()) {
        // The EndCheck is made after show() and lives until exec() returns, but its first check is
        // still timed from program start.
        std::unique_ptr<EndCheck> check;
        auto* w = new NativeWindow(movie, translucent);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->onFirstFrame = firstFrame;
        w->show();
        check = std::make_unique<EndCheck>(
            started, [w] { return w->reachedEnd(); }, ended);
        return app.exec();
    }
    // Everything else plays in the fallback program, which replaces this
    // process so that the messenger still sees one process per animation.
    const QByteArray fallback =
        QFile::encodeName(QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral("flickmote-fallback")));
    const QByteArray location = inv.movie.toLocal8Bit();
    char* const fallbackArgs[] = {const_cast<char*>(fallback.constData()),
                                  const_cast<char*>(location.constData()), nullptr};
    ::execv(fallback.constData(), fallbackArgs);
    // This line runs only when execv failed, for example when flickmote-fallback is not beside
    // this program.
    return fail(inv.movie, QStringLiteral("cannot start %1").arg(QString::fromLocal8Bit(fallback)));
}
