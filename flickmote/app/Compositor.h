// Whether the desktop composites windows, so per-pixel alpha shows what lies
// beneath, asked of the window system rather than guessed.
#pragma once

namespace flickmote {

// X11: the compositing-manager selection of the screen has an owner.
// Wayland: always. Other platforms (offscreen): no.
bool desktopComposites();

}  // namespace flickmote
