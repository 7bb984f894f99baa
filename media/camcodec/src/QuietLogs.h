#pragma once
// The codec library's own diagnostics go nowhere: the media libraries log nothing.
namespace camcodec::detail {
void quietCodecLogs();
}
