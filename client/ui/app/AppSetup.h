#pragma once

class QApplication;

// Application-wide set-up shared by the program and the tools that show its
// windows: names, the window icon, a font that has the Chinese texts, and
// staying alive while every window is hidden in the tray.
namespace AppSetup {
void configure(QApplication& app);
}
