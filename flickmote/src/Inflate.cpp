/*
 * Inflates a zlib stream straight into a buffer sized to the declared length, and throws SwfError
 * if zlib cannot start, the stream is damaged, or it yields fewer bytes than declared.
 */
#include "Inflate.h"

#include <zlib.h>

#include <QString>

#include "flickmote/Movie.h"

namespace flickmote {

QByteArray inflateExactly(const char* data, size_t size, size_t expected, const char* what) {
    QByteArray out;
    // zlib writes straight into this buffer; avail_out counts the bytes still to fill.
    out.resize(qsizetype(expected));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw SwfError("zlib could not be started");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = uInt(size);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(expected);
    int rc = Z_OK;
    // The loop ends when the buffer is full, on any return other than Z_OK (including
    // Z_STREAM_END), or when the input runs out; bytes beyond the buffer are not inflated.
    while (zs.avail_out > 0) {
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK) break;
        if (zs.avail_in == 0) break;
    }
    const size_t produced = expected - zs.avail_out;
    inflateEnd(&zs);
    // Z_STREAM_END is a normal finish; any other code besides Z_OK counts as damage.
    if (rc != Z_OK && rc != Z_STREAM_END)
        throw SwfError(QStringLiteral("%1: damaged zlib stream (%2 of %3 bytes inflated)")
                           .arg(what)
                           .arg(produced)
                           .arg(expected)
                           .toStdString());
    // A stream that ends cleanly but early is still an error.
    if (produced < expected)
        throw SwfError(QStringLiteral("%1: %2 bytes inflated, %3 declared")
                           .arg(what)
                           .arg(produced)
                           .arg(expected)
                           .toStdString());
    return out;
}

}  // namespace flickmote
