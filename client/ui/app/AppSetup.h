#pragma once

class QApplication;

// Application-wide set-up shared by the program and the tools that show its
// windows: names, the window icon, Qt's own texts in Chinese, a font that
// has the Chinese texts, and
// staying alive while every window is hidden in the tray, and the message
// pump through which the libraries' waiting loops keep the windows alive. With the variable
// ZEVI_GRAB_DIR set, pictures of the visible windows are saved there every
// two seconds (for looking at the program under Xvfb).
namespace AppSetup {
void configure(QApplication& app);
}
