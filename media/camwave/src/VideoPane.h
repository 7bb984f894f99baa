#pragma once
// One picture area of the video window. It keeps an off-screen image of its
// own size, black until a frame is drawn, and paints from it.

#include <QImage>
#include <QWidget>

namespace camwave {

class VideoPane : public QWidget {
public:
    explicit VideoPane(QWidget* parent);

    // Stretches one call picture (24-bit, bottom row first) over the pane and
    // shows the pane if it is hidden.
    void drawFrame(const uint8_t* frame);
    // Back to black, as when the pane was created.
    void clear();
    const QImage& offscreen() const { return offscreen_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage offscreen_;
};

}  // namespace camwave
