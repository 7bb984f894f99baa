// Any byte string read as a movie file: it is either refused with SwfError or
// read, and then its frames are played and drawn.
#include <QImage>
#include <cstddef>
#include <cstdint>

#include "flickmote/Inspect.h"
#include "flickmote/MovieReader.h"
#include "flickmote/Renderer.h"
#include "flickmote/Timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const flickmote::Movie movie = flickmote::readMovie(file);
        flickmote::describe(movie);
        if (!movie.playsNatively()) return 0;
        flickmote::Stage stage(movie);
        flickmote::Renderer renderer(movie);
        for (int i = 0; i < 4 && !stage.finished(); ++i) {
            renderer.renderImage(stage.root(), QSize(32, 32));
            stage.advance();
        }
    } catch (const flickmote::SwfError&) {
    }
    return 0;
}
