// Shape and morph shape definitions: styles and edge records.
#pragma once

#include <memory>

#include "BitReader.h"
#include "flickmote/Movie.h"

namespace flickmote {

// A feature the native renderer does not draw: the tag is skipped and the
// movie goes to the fallback player.
struct Unsupported {
    QString what;
};

// Reads a DefineShape body after the character id; version is 1..4.
std::shared_ptr<ShapeDef> readShape(BitReader& r, int version);
// Reads a DefineMorphShape body after the character id; version is 1 or 2.
std::shared_ptr<MorphDef> readMorphShape(BitReader& r, int version);

}  // namespace flickmote
