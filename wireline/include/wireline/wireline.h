#pragma once
// Umbrella header of the TCP transport.
#include <wireline/Certificate.h>
#include <wireline/Connection.h>
#include <wireline/PinStore.h>
#include <wireline/TlsLink.h>
#include <wireline/TlsSocket.h>
