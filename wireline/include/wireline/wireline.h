#pragma once
// Umbrella header of the TCP transport.
#include <wireline/Connection.h>
