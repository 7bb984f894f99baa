// What the player makes of its command line.
#pragma once

#include <QString>
#include <QStringList>

namespace flickmote {

struct Invocation {
    enum Mode { Play, RenderFrames, Info, Nothing, BadTool };
    Mode mode = Nothing;
    QString movie;      // file path (or URL for the fallback player)
    QString outputDir;  // for RenderFrames
    int ticks = 0;      // for RenderFrames: frames to write, 0 for up to the end
};

// The whole command line after the program name. "--render-frames DIR FILE
// [--ticks N]" (N from 1 to kMaxTicks) and "--info FILE" are tools; anything else is the movie
// location, lower-cased as a whole. A location without ".swf" plays nothing. As file names are case
// sensitive here, a lower-cased path that does not exist falls back to the path
// as given when that one exists.
constexpr int kMaxTicks = 100000;
Invocation parseCommandLine(const QStringList& args);

}  // namespace flickmote
