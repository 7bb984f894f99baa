// Timeline tags: placing and removing characters, and frame actions.
#pragma once

#include "BitReader.h"
#include "ShapeReader.h"
#include "flickmote/Movie.h"

namespace flickmote {

// `version` 1, 2 or 3; `swfVersion` the movie's (the width of event flags).
PlaceOp readPlaceObject(BitReader& r, int version, int swfVersion);
RemoveOp readRemoveObject(BitReader& r, int version);
// Appends the actions of a DoAction body; throws Unsupported for any other action.
void readActions(BitReader& r, std::vector<Action>& out);

}  // namespace flickmote
