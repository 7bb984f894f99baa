#include "Lzma.h"

#include <lzma.h>

#include <QString>
#include <cstring>

#include "flickmote/Movie.h"

namespace flickmote {

namespace {
// The decoder's dictionary is bounded: a movie declares its own and could
// otherwise ask for gigabytes.
constexpr uint64_t kMemoryLimit = 128u * 1024 * 1024;
}  // namespace

QByteArray lzmaExactly(const char* props, const char* data, size_t size, size_t expected) {
    // The movie keeps the properties but not the ".lzma" header's size field:
    // the stream is fed as one of unknown size and cut at the declared length.
    QByteArray header(props, 5);
    header.append(QByteArray(8, char(0xFF)));
    lzma_stream zs = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&zs, kMemoryLimit) != LZMA_OK)
        throw SwfError("the LZMA decoder could not be started");
    QByteArray out;
    out.resize(qsizetype(expected));
    zs.next_out = reinterpret_cast<uint8_t*>(out.data());
    zs.avail_out = expected;
    lzma_ret rc = LZMA_OK;
    for (const auto& [bytes, length] :
         {std::pair{header.constData(), size_t(header.size())}, std::pair{data, size}}) {
        zs.next_in = reinterpret_cast<const uint8_t*>(bytes);
        zs.avail_in = length;
        while (rc == LZMA_OK && zs.avail_in > 0 && zs.avail_out > 0) rc = lzma_code(&zs, LZMA_RUN);
        if (rc != LZMA_OK) break;
    }
    const size_t produced = expected - zs.avail_out;
    lzma_end(&zs);
    if (rc != LZMA_OK && rc != LZMA_STREAM_END)
        throw SwfError(QStringLiteral("compressed body: damaged LZMA stream (%1 of %2 bytes)")
                           .arg(produced)
                           .arg(expected)
                           .toStdString());
    if (produced < expected)
        throw SwfError(QStringLiteral("compressed body: %1 bytes decoded, %2 declared")
                           .arg(produced)
                           .arg(expected)
                           .toStdString());
    return out;
}

}  // namespace flickmote
