#pragma once
#include "pagepane/XPagepane.h"
