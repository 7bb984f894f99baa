#pragma once
// Conversion between the wire's variant arrays and decoded argument lists.

#include <varpack/XVarArray.h>

#include "Args.h"

namespace zeviserver {

// Decodes every element; false when the array holds bytes that are no element.
bool toArgs(XVarArray& array, Args& out);
XVarArray toVarArray(const Args& args);

}  // namespace zeviserver
