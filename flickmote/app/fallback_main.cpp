// flickmote-fallback: plays one movie that the native renderer cannot draw,
// in the fallback player's web view, once, over the desktop. Flickmote hands
// such movies over to it; it takes the movie location as its only argument.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

#include "Compositor.h"
#include "EndCheck.h"
#include "FallbackWindow.h"

using namespace flickmote;

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    if (argc != 2) {
        std::fprintf(stderr, "usage: flickmote-fallback MOVIE\n");
        return 2;
    }
    const QString movie = QString::fromLocal8Bit(argv[1]);
    auto fail = [&](const QString& why) {
        std::fprintf(stderr, "Flickmote: %s: %s\n", qPrintable(movie), qPrintable(why));
        return 2;
    };
    // The web view shares the OpenGL contexts of the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QString error;
    if (!fallbackPlayerInstalled(fallbackPlayerDir(), &error)) return fail(error);
    const bool report = qEnvironmentVariableIsSet("FLICKMOTE_REPORT_START");
    const bool translucent = desktopComposites();
    if (report) std::fprintf(stderr, "fallback, %s\n", translucent ? "translucent" : "opaque");

    auto* w = new FallbackWindow(fallbackPlayerDir(), translucent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->onFirstFrame = [&] {
        if (report)
            std::fprintf(stderr, "first frame after %lld ms\n",
                         static_cast<long long>(started.elapsed()));
    };
    int status = 0;
    w->onFailure = [&](const QString& why) {
        status = fail(why);
        QApplication::quit();
    };
    if (!w->start(movie, &error)) return fail(error);
    EndCheck check(
        started, [w] { return w->reachedEnd(); },
        [&] {
            if (report)
                std::fprintf(stderr, "ended after %lld ms\n",
                             static_cast<long long>(started.elapsed()));
            QApplication::quit();
        });
    const int rc = app.exec();
    return status ? status : rc;
}
