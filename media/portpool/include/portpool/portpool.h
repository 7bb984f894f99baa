#pragma once
#include <portpool/PortletICOP.h>
