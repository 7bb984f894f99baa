// Writes the demo movies into a folder: for trying the player by hand and for
// the screenshot.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "DemoMovies.h"

int main(int argc, char** argv) {
    // Exactly one argument, the output folder, is accepted.
    if (argc != 2) {
        std::fprintf(stderr, "usage: flickmote_make_fixtures DIR\n");
        return 1;
    }
    // The folder is not created here; a missing folder makes the first open fail.
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const std::pair<const char*, QByteArray> movies[] = {
        {"face.swf", fixture::demoEmoticon()},
        {"face-scripted.swf", fixture::demoEmoticon(true, true)},
        {"one-frame.swf", fixture::countingMovie(1, 12)},
        {"stop-3-of-10.swf", fixture::countingMovie(10, 12, 3)},
        {"as3.swf", fixture::as3Movie()},
    };
    for (const auto& [name, data] : movies) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        // A short write counts as a failure. The program stops at the first failure, keeping the
        // files already written.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    return 0;
}
