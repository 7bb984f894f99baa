#pragma once

#include <QImage>
#include <functional>

class QWidget;

namespace snapframe {

// Freezes every screen into a full-screen overlay and lets the user cut a
// rectangle out of it. Returns when the capture ends, taken or not. A taken
// image is copied to the clipboard and handed to `done` before this returns;
// its pixels are the screen's own pixels. When the screens cannot be grabbed
// a message box (parented to `notify`, which may be null) says so and nothing
// is delivered.
void StartCatch(QWidget* notify, std::function<void(const QImage&)> done);

}  // namespace snapframe
