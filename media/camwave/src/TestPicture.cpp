/*
 * A thread draws a numbered test card every 1000/kFramesPerSecond ms and hands it to onFrame_
 * while wanted_ returns true. stop() clears running_ and joins the thread, so the thread has ended
 * once stop() returns.
 */
#include "TestPicture.h"

#include <camcodec/VideoFrame.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstring>

namespace camwave {

using namespace camcodec;

TestPicture::TestPicture(OnFrame onFrame, std::function<bool()> wanted)
    : onFrame_(std::move(onFrame)), wanted_(std::move(wanted)) {}

TestPicture::~TestPicture() {
    stop();
}

void TestPicture::start() {
    // exchange makes a second start() do nothing while the thread runs.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] {
        std::vector<uint8_t> frame(kFrameBytes);
        // Deadlines are absolute, so drawing time does not pile up as drift. The index counts even
        // when no frame is wanted, so the clock keeps running.
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; running_; ++i) {
            if (!wanted_ || wanted_()) {
                draw(i, frame);
                if (onFrame_) onFrame_(frame.data(), frame.size());
            }
            next += std::chrono::milliseconds(1000 / kFramesPerSecond);
            // stop() may wait up to one period for this sleep to end.
            std::this_thread::sleep_until(next);
        }
    });
}

void TestPicture::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void TestPicture::draw(int index, std::vector<uint8_t>& out) {
    static const QColor kBars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                                   Qt::magenta, Qt::red,    Qt::blue};
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGB888);
    QPainter p(&image);
    const int bars = static_cast<int>(std::size(kBars));
    for (int b = 0; b < bars; ++b) {
        // Adding 1 to the width overlaps neighbouring bars, so integer division leaves no gaps.
        // With a width of 176 and 7 bars, the bars start every 25 pixels and are 26 wide.
        p.fillRect(b * kFrameWidth / bars, 0, kFrameWidth / bars + 1, kFrameHeight * 2 / 3,
                   kBars[b]);
    }
    p.fillRect(0, kFrameHeight * 2 / 3, kFrameWidth, kFrameHeight / 3, QColor(30, 30, 40));
    // A ball crossing the bars shows that the picture moves.
    const int span = kFrameWidth - 24;
    // The ball moves back and forth. With span 152, index 160 gives 160 % 304 = 160, which is not
    // below 152, so x = 152 - 8 = 144, on its way left.
    const int x = index % (2 * span) < span ? index % span : span - index % span;
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 120, 0));
    p.setPen(Qt::black);
    p.drawEllipse(QRect(x, kFrameHeight / 3 - 12, 24, 24));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    // index 6125 gives 6125 tenths, which prints as 10:12.5.
    const int tenths = index * 10 / kFramesPerSecond;
    p.drawText(QRect(0, kFrameHeight * 2 / 3, kFrameWidth, kFrameHeight / 3), Qt::AlignCenter,
               QStringLiteral("TEST %1:%2.%3")
                   .arg(tenths / 600, 2, 10, QLatin1Char('0'))
                   .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
                   .arg(tenths % 10));
    p.end();
    // The call format is blue-green-red, bottom row first.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888).mirrored(false, true);
    out.resize(kFrameBytes);
    // Copied row by row because the scan lines of a QImage may be padded.
    for (int row = 0; row < kFrameHeight; ++row) {
        std::memcpy(&out[row * kFrameRowBytes], bgr.constScanLine(row), kFrameRowBytes);
    }
}

}  // namespace camwave
