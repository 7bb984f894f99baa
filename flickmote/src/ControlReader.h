// Timeline tags: placing and removing characters, and frame actions.
#pragma once

#include "BitReader.h"
#include "ShapeReader.h"
#include "flickmote/Movie.h"

namespace flickmote {

PlaceOp readPlaceObject(BitReader& r, int version);  // 1, 2 or 3
RemoveOp readRemoveObject(BitReader& r, int version);
// Appends the actions of a DoAction body; throws Unsupported for any other action.
void readActions(BitReader& r, std::vector<Action>& out);

}  // namespace flickmote
