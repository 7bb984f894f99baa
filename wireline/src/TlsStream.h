#pragma once
#include <wireline/TlsLink.h>

#include <memory>

#include "Stream.h"

namespace wireline {

// A connected, checked TLS stream, or null with the outcome saying why.
std::unique_ptr<Stream> connectTls(const char* address, int port, const TlsPolicy& policy,
                                   TlsOutcome& outcome);

}  // namespace wireline
