// Any byte string run as a frame script: of the main timeline and of a
// sprite named "c" inside it, over a few ticks, then drawn. The interpreter
// either runs it or records what it lacks; it never crashes or runs away.
#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>

#include "flickmote/MovieReader.h"
#include "flickmote/Renderer.h"
#include "flickmote/Timeline.h"

namespace {

QByteArray u16(int v) {
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF));
}

QByteArray tag(int code, const QByteArray& body) {
    const uint32_t n = uint32_t(body.size());
    QByteArray t = u16((code << 6) | 0x3F);
    for (int i = 0; i < 4; ++i) t.append(char((n >> (8 * i)) & 0xFF));
    return t + body;
}

QByteArray movieRunning(const QByteArray& script) {
    const QByteArray action = tag(12, script + QByteArray(1, '\0'));
    const QByteArray show = tag(1, {});
    const QByteArray sprite = u16(1) + u16(2) + action + show + show + tag(0, {});
    // PlaceObject2: character and name, depth 1.
    const QByteArray place = QByteArray(1, char(0x22)) + u16(1) + u16(1) + QByteArray("c", 2);
    const QByteArray body = QByteArray::fromHex("5000c8000c80") + u16(12 << 8) + u16(2) +
                            tag(39, sprite) + tag(26, place) + action + show + show + tag(0, {});
    const uint32_t length = uint32_t(body.size() + 8);
    QByteArray file("FWS\x08", 4);
    for (int i = 0; i < 4; ++i) file.append(char((length >> (8 * i)) & 0xFF));
    return file + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const QByteArray script(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const flickmote::Movie movie = flickmote::readMovie(movieRunning(script));
        if (!movie.playsNatively()) return 0;
        flickmote::Stage stage(movie);
        for (int i = 0; i < 6; ++i) stage.advance();
        flickmote::Renderer renderer(movie);
        renderer.renderImage(stage.root(), QSize(16, 16));
    } catch (const flickmote::SwfError&) {
    }
    return 0;
}
