/*
 * Builds the texts for the overlay's info panel and measurement box, and decides where that box is
 * placed. The functions keep no state and are called by CaptureOverlay on each update or paint.
 * Panel lines are separated by "\r\n", which the overlay strips down to '\n' before showing them.
 */
#include "snapframe/OverlayTexts.h"

#include <QStringList>

namespace snapframe {

QString pixelLine(const QColor& color) {
    // Three empty lines come first, then the colour line.
    return QStringLiteral("\r\n\r\n\r\n ·当前像素RGB (%1,%2,%3)\r\n")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

QString helpText(bool selecting, bool hasSelection) {
    if (!selecting && !hasSelection) {
        return QStringLiteral(
            "\r\n ·按下鼠标左键不放选择截取\r\n 范围\r\n\r\n ·按ESC键或鼠标右键退出");
    }
    if (selecting && hasSelection) {
        return QStringLiteral("\r\n ·松开鼠标左键确定截取范围\r\n\r\n ·按ESC键退出");
    }
    if (hasSelection) {
        return QStringLiteral(
            "\r\n ·用鼠标左键调整截取范围的\r\n 大小和位置\r\n\r\n·截取范围内双击鼠标左键保存\r\n "
            "图像，结束操作\r\n\r\n·点击鼠标右键重新选择");
    }
    // Reached while a drag is under way but has not yet made a selection.
    return {};
}

// For pointer (100,200) with w 60, h 15 and a 1920x1080 screen, the box runs from (103,107) to
// (162,196). The mirror check moves it left when p.x() + w reaches the width. The top check moves
// it below when p.y() - 90 is at or above 0.
QRect measureBoxRect(QPoint p, int w, int h, QSize screen) {
    int left = p.x() + 3;
    int right = p.x() + 3 + w;
    int bottom = p.y() - 3;
    int top = p.y() - 3 - 6 * h;
    if (p.x() + w >= screen.width()) {
        right = p.x() - 3;
        left = p.x() - 3 - w;
    }
    if (p.y() - 6 * h <= 0) {
        top = p.y() + 3;
        bottom = p.y() + 3 + 6 * h;
    }
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QStringList measureLines(const QRect& frame, QPoint pointer) {
    // Six lines in order: the frame's top-left, the frame's size, and the pointer position.
    return {QStringLiteral(" 顶点位置 "),
            QStringLiteral(" (%1,%2)").arg(frame.left()).arg(frame.top()),
            QStringLiteral(" 矩形大小 "),
            QStringLiteral(" (%1,%2)").arg(frame.width()).arg(frame.height()),
            QStringLiteral(" 光标坐标 "),
            QStringLiteral(" (%1,%2)").arg(pointer.x()).arg(pointer.y())};
}

}  // namespace snapframe
