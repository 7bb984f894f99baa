#pragma once
// Umbrella header of the wire codec.
#include <varpack/CBasePack.h>
#include <varpack/XVarArray.h>
