#pragma once
// The skin engine: every public header.
#include "AnchorLayout.h"
#include "HueShift.h"
#include "NinePart.h"
#include "SkinArchive.h"
#include "SkinFile.h"
#include "SkinObjects.h"
#include "SkinTheme.h"
#include "SkinTypes.h"
