// The LZMA stream of a "ZWS" movie body.
#pragma once

#include <QByteArray>
#include <cstddef>

namespace flickmote {

// Decodes the raw LZMA stream `data` with its 5 property bytes `props` into
// exactly `expected` bytes; throws SwfError when the stream is damaged or
// yields fewer bytes.
QByteArray lzmaExactly(const char* props, const char* data, size_t size, size_t expected);

}  // namespace flickmote
