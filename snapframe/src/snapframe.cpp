/*
 * Grabs the screens, shows a frameless on-top CaptureOverlay over the virtual desktop, and blocks
 * in a local event loop until the overlay emits finished. The overlay lives on this stack frame,
 * so its captured signal reaches done before this function returns.
 */
#include "snapframe/snapframe.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QWidget>

#include "snapframe/CaptureOverlay.h"
#include "snapframe/ScreenGrab.h"

namespace snapframe {

void StartCatch(QWidget* notify, std::function<void(const QImage&)> done) {
    const ScreenGrab grab = grabScreens();
    if (grab.image.isNull()) {
        QMessageBox::warning(notify, QStringLiteral("截屏"),
                             QStringLiteral("无法截取屏幕图像：当前桌面不允许读取屏幕内容。"));
        return;
    }
    CaptureOverlay overlay(grab.image, grab.devicePixelRatio);
    overlay.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    overlay.setGeometry(grab.geometry);
    QEventLoop loop;
    QObject::connect(&overlay, &CaptureOverlay::captured, &overlay, [&done](const QImage& image) {
        // done may be an empty function, in which case a taken image only goes to the clipboard.
        if (done) done(image);
    });
    // capture emits captured before end emits finished, so done runs before the loop quits.
    QObject::connect(&overlay, &CaptureOverlay::finished, &loop, &QEventLoop::quit);
    overlay.show();
    overlay.raise();
    overlay.activateWindow();
    overlay.setFocus();
    loop.exec();
}

}  // namespace snapframe
