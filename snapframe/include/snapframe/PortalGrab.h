#pragma once

#include <QImage>

namespace snapframe {

// The whole desktop through the desktop portal's screenshot interface on the
// session bus, for desktops that do not let programs read the screen (Wayland).
// Waits at most `timeoutMs` for the portal's answer; null when there is no
// portal, the user or the portal refused, or the answer is not a readable
// local picture.
QImage grabThroughPortal(int timeoutMs = 30000);

}  // namespace snapframe
