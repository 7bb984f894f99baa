/*
 * Opens a camera through Qt Multimedia and sends its frames through a video sink to a receiver
 * object that lives on thread_. There each frame is turned into the fixed call picture and passed
 * to onFrame_. start() begins with stop(), so calling it again reopens cleanly. stop() tears
 * things down in a set order: the camera stops, the sink is disconnected, the receiver is deleted,
 * the thread ends, and only then are the session, sink and camera freed. picture_ is one buffer
 * reused for every frame, so the next frame overwrites what the callback was given.
 */
#include "CameraCapture.h"

#include <camcodec/VideoFrame.h>

#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstring>

namespace camwave {

using namespace camcodec;

namespace {

// The smallest format that still covers the call picture, else the first.
QCameraFormat pickFormat(const QCameraDevice& device) {
    // best starts null, so the first format large enough is taken, and a later one replaces it
    // only with a smaller pixel count. For example, 320x240 (76,800 pixels) beats 640x480
    // (307,200). If no format covers the picture, the result is null and start() keeps the
    // camera's own format.
    QCameraFormat best;
    for (const QCameraFormat& f : device.videoFormats()) {
        const QSize r = f.resolution();
        if (r.width() < kFrameWidth || r.height() < kFrameHeight) continue;
        if (best.isNull() ||
            r.width() * r.height() < best.resolution().width() * best.resolution().height())
            best = f;
    }
    return best;
}

}  // namespace

CameraCapture::CameraCapture(OnFrame onFrame)
    : onFrame_(std::move(onFrame)), picture_(kFrameBytes) {}

CameraCapture::~CameraCapture() {
    stop();
}

bool CameraCapture::start(const std::string& deviceName) {
    stop();
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    const QString wanted = QString::fromStdString(deviceName);
    // Every device is compared, so when several match, the last one wins. An empty name matches
    // none, and the default stays.
    for (const QCameraDevice& d : QMediaDevices::videoInputs()) {
        if (!wanted.isEmpty() && (QString::fromUtf8(d.id()) == wanted || d.description() == wanted))
            device = d;
    }
    // Reached when there is no default camera and no match.
    if (device.isNull()) return false;
    camera_ = std::make_unique<QCamera>(device);
    const QCameraFormat format = pickFormat(device);
    if (!format.isNull()) camera_->setCameraFormat(format);
    session_ = std::make_unique<QMediaCaptureSession>();
    sink_ = std::make_unique<QVideoSink>();
    session_->setCamera(camera_.get());
    session_->setVideoSink(sink_.get());
    thread_.start();
    receiver_ = std::make_unique<QObject>();
    // The thread runs before the receiver moves to it. The queued connection below then calls
    // handle() on that thread, not on the sink's.
    receiver_->moveToThread(&thread_);
    // Frames are handled on the capture thread; one that arrives while the
    // previous one is still being coded simply waits its turn.
    QObject::connect(
        sink_.get(), &QVideoSink::videoFrameChanged, receiver_.get(),
        [this](const QVideoFrame& frame) { handle(frame); }, Qt::QueuedConnection);
    camera_->start();
    // Start failures show up only after start(), as unavailability or an error code.
    if (!camera_->isAvailable() || camera_->error() != QCamera::NoError) {
        stop();
        return false;
    }
    return true;
}

void CameraCapture::stop() {
    if (camera_) camera_->stop();
    // Disconnecting first means no new frames are queued for a receiver that is about to go.
    if (sink_ && receiver_) QObject::disconnect(sink_.get(), nullptr, receiver_.get(), nullptr);
    if (receiver_) {
        QObject* r = receiver_.release();
        // The receiver is deleted on its own thread and the caller waits. Frames queued before
        // this call are handled first, so handle() is not running when stop() goes on.
        QMetaObject::invokeMethod(
            r, [r] { delete r; }, Qt::BlockingQueuedConnection);
    }
    thread_.quit();
    // The wait is bounded at 500 ms.
    thread_.wait(500);
    session_.reset();
    sink_.reset();
    camera_.reset();
}

void CameraCapture::handle(const QVideoFrame& frame) {
    const QImage image = frame.toImage();
    if (image.isNull()) return;
    // Stretched to the call size, 24-bit blue-green-red, bottom row first.
    const QImage picture =
        image.scaled(kFrameWidth, kFrameHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_BGR888)
            .mirrored(false, true);
    // Rows are copied one by one because QImage scan lines may be padded, while picture_ rows sit
    // exactly kFrameRowBytes apart.
    for (int row = 0; row < kFrameHeight; ++row) {
        std::memcpy(&picture_[row * kFrameRowBytes], picture.constScanLine(row), kFrameRowBytes);
    }
    if (onFrame_) onFrame_(picture_.data(), picture_.size());
}

}  // namespace camwave
