// zlib streams inside a movie: the body of a "CWS" file and bitmap data.
#pragma once

#include <QByteArray>
#include <cstddef>

namespace flickmote {

// Inflates `data` into exactly `expected` bytes; throws SwfError (naming
// `what`) when the stream is damaged or yields fewer bytes.
QByteArray inflateExactly(const char* data, size_t size, size_t expected, const char* what);

}  // namespace flickmote
