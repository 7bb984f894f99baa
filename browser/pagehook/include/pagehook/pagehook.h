#pragma once
#include "pagehook/Pagehook.h"
