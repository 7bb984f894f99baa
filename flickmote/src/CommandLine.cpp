/*
 * Turns the program's arguments into an Invocation: a frame-rendering run with an output
 * directory, a movie and an optional tick count; an info run on one movie; or playing a movie
 * named anywhere in the joined arguments. Arguments matching none of these leave the
 * default-constructed Invocation.
 */
#include "flickmote/CommandLine.h"

#include <QFileInfo>
#include <QUrl>

namespace flickmote {

namespace {

QString localPath(const QString& location) {
    // Only "file:" URLs are converted to local paths through QUrl; any other text is returned as
    // it stands.
    if (location.startsWith(QLatin1String("file:"))) return QUrl(location).toLocalFile();
    return location;
}

}  // namespace

Invocation parseCommandLine(const QStringList& args) {
    Invocation inv;
    // Three arguments mean "--render-frames dir movie"; five add "--ticks n" after the movie.
    if ((args.size() == 3 || args.size() == 5) && args[0] == QLatin1String("--render-frames")) {
        if (args.size() == 5) {
            bool ok = false;
            inv.ticks = args[4].toInt(&ok);
            // A wrong flag name, a non-number, or a count outside 1..kMaxTicks gives BadTool
            // instead of a render run.
            if (args[3] != QLatin1String("--ticks") || !ok || inv.ticks < 1 ||
                inv.ticks > kMaxTicks) {
                inv.mode = Invocation::BadTool;
                return inv;
            }
        }
        inv.mode = Invocation::RenderFrames;
        inv.outputDir = args[1];
        inv.movie = args[2];
        return inv;
    }
    if (args.size() == 2 && args[0] == QLatin1String("--info")) {
        inv.mode = Invocation::Info;
        inv.movie = args[1];
        return inv;
    }
    // The arguments are joined with spaces, so a path split at its spaces comes back whole, and
    // ".swf" is matched in any case.
    const QString given = args.join(QLatin1Char(' '));
    const QString lowered = given.toLower();
    if (!lowered.contains(QLatin1String(".swf"))) return inv;
    inv.mode = Invocation::Play;
    inv.movie = localPath(lowered);
    const QString original = localPath(given);
    // The lowered path is tried first; if no file exists there but the path as given does, the
    // given spelling is kept.
    if (!QFileInfo::exists(inv.movie) && QFileInfo::exists(original)) inv.movie = original;
    // Web addresses stay as URLs in lowered form and are not taken as local files.
    if (lowered.startsWith(QLatin1String("http:")) || lowered.startsWith(QLatin1String("https:")))
        inv.movie = lowered;
    return inv;
}

}  // namespace flickmote
