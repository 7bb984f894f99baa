// Bitmap definitions: JPEG with shared tables, JPEG with alpha, and the
// zlib-compressed colour-mapped and true-colour bitmaps.
#pragma once

#include <memory>

#include "BitReader.h"
#include "flickmote/Movie.h"

namespace flickmote {

// Each reads the body after the character id.
std::shared_ptr<BitmapDef> readJpeg(BitReader& r, const QByteArray& tables);  // DefineBits
std::shared_ptr<BitmapDef> readJpeg2(BitReader& r);                           // DefineBitsJPEG2
std::shared_ptr<BitmapDef> readJpeg3(BitReader& r);                           // DefineBitsJPEG3
std::shared_ptr<BitmapDef> readLossless(BitReader& r, bool alpha);  // DefineBitsLossless 1/2

}  // namespace flickmote
