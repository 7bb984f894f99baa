// The player's top-level window: frameless, above other windows, without a
// taskbar entry, at the player's fixed size; translucent where the desktop
// composites, otherwise opaque over a copy of what lay beneath. The left
// button drags it; the right button does nothing.
#pragma once

#include <QImage>
#include <QWidget>

namespace flickmote {

class FloatingWindow : public QWidget {
public:
    // 148 x 155 dialog units with 6 x 13 dialog base units, plus a caption
    // and dialog frame: the size of the hidden dialog the window covers.
    static constexpr int kWidth = 228;
    static constexpr int kHeight = 277;

    explicit FloatingWindow(bool translucent);

    bool translucent() const { return translucent_; }
    // Handles a mouse event of this window or of a child that shows its
    // content; true when the event was used (drag) or swallowed (right button).
    bool handleMouse(QEvent* e);

protected:
    // Paints the copy of the desktop beneath (opaque mode) or clears to
    // transparent; the content is drawn over it by the subclass.
    void paintBackdrop(QPainter& p);
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool translucent_;
    QImage desktop_;  // the screen as it was before the window appeared
    bool dragging_ = false;
    QPoint grabOffset_;
};

}  // namespace flickmote
