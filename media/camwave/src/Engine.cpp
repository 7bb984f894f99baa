#include "Engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <future>

#include "AudioDevices.h"
#include "CameraCapture.h"
#include "EchoCanceller.h"
#include "TestPicture.h"
#include "VideoPane.h"
#include "VideoWindow.h"

namespace camwave {

using namespace camcodec;

namespace {
constexpr int kDrawWaitMs = 1000;
constexpr size_t kEncodedBufferSize = 6164;
}  // namespace

Engine::Engine() : encoded_(kEncodedBufferSize), decoded_(kFrameBytes), remoteFrame_(kFrameBytes) {}

Engine::~Engine() = default;

void Engine::registerCallback(CamwaveCaptureCallback callback, void* context) {
    // The first registration stays for the life of the process.
    if (callback_.load() != nullptr) return;
    context_ = context;
    callback_ = callback;
}

bool Engine::initNetAV(int mode, CamwaveCaptureCallback callback, void* context) {
    if (mode == 0) {
        if (audioReady_) return true;
        registerCallback(callback, context);
        return setUpAudio();
    }
    if (mode != 1) return true;
    if (window_) {
        window_->show();
        return true;
    }
    registerCallback(callback, context);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No widget application in this process: no window, audio only.
        if (!audioReady_) setUpAudio();
        return false;
    }
    // Codecs first, so a datagram that arrives as soon as the window is
    // published finds its decoder.
    encoder_ = std::make_unique<H264Encoder>();
    decoder_ = std::make_unique<H264Decoder>();
    window_ = new VideoWindow();
    windowPtr_ = window_.data();
    // Devices, threads and the window go while the application still exists.
    qAddPostRoutine([] { engine().shutDown(); });
    if (!audioReady_) setUpAudio();
    camera_ = std::make_unique<CameraCapture>(
        [this](const uint8_t* f, size_t n) { onCameraFrame(f, n); });
    std::string cameraName;
    {
        std::lock_guard lock(namesLock_);
        cameraName = camera_name_;
    }
    const bool cameraStarted = camera_->start(cameraName);
    if (!cameraStarted && testPictureAllowed_) {
        // No camera: a generated picture goes out instead, and the local
        // pane's caption says so.
        window_->setLocalCaption(QStringLiteral("本地视频(测试图像,无摄像头)"));
        testPicture_ = std::make_unique<TestPicture>(
            [this](const uint8_t* f, size_t n) { onCameraFrame(f, n); },
            [this] { return videoSend_.load(); });
        testPicture_->start();
    }
    return cameraStarted;
}

void Engine::setDevices(const std::string& microphone, const std::string& speaker,
                        const std::string& camera) {
    bool reopenIn = false, reopenOut = false;
    {
        std::lock_guard lock(namesLock_);
        reopenIn = microphone_ != microphone;
        reopenOut = speaker_ != speaker;
        microphone_ = microphone;
        speaker_ = speaker;
        camera_name_ = camera;
    }
    // Open devices switch at once; the camera is chosen when it is opened.
    if (reopenIn && audioIn_) audioIn_->start(microphone);
    if (reopenOut && audioOut_) audioOut_->start(speaker);
}

void Engine::setEchoCancellation(bool on) {
    echoOn_ = on;
    if (echo_) echo_->setEnabled(on);
}

bool Engine::setUpAudio() {
    audioReady_ = true;
    // The audio devices and their threads need an application object.
    if (QCoreApplication::instance() == nullptr) return false;
    std::string microphone, speaker;
    {
        std::lock_guard lock(namesLock_);
        microphone = microphone_;
        speaker = speaker_;
    }
    echo_ = std::make_shared<EchoCanceller>();
    echo_->setEnabled(echoOn_);
    audioOut_ = std::make_unique<AudioPlayback>(echo_);
    audioOut_->start(speaker);
    audioIn_ = std::make_unique<AudioCapture>(
        [this](const uint8_t* coded, size_t size) { deliver(0, coded, size); }, echo_);
    return audioIn_->start(microphone);
}

void Engine::shutDown() {
    videoSend_ = false;
    testPicture_.reset();
    camera_.reset();
    audioIn_.reset();
    audioOut_.reset();
    windowPtr_ = nullptr;
    if (window_) {
        window_->hide();
        delete window_.data();
    }
}

bool Engine::startAV() {
    videoSend_ = true;
    audioSend_ = true;
    return true;
}

void Engine::startSound() {
    audioSend_ = true;
}

bool Engine::stopAV() {
    videoSend_ = false;
    audioSend_ = false;
    return false;
}

void Engine::deliver(int kind, const uint8_t* data, size_t size) {
    const auto cb = callback_.load();
    if (cb != nullptr) cb(kind, data, static_cast<int>(size), context_.load());
}

void Engine::onCameraFrame(const uint8_t* frame, size_t size) {
    if (!videoSend_ || !encoder_) return;
    size_t encoded = 0;
    if (encoder_->encode(frame, size, encoded_.data(), kEncodedCopyLimit, encoded) &&
        encoded <= kMaxSentFrameBytes) {
        deliver(1, encoded_.data(), encoded);
    }
    VideoWindow* w = windowPtr_.load();
    if (w != nullptr && videoSend_ && size == kFrameBytes) drawOnPane(w->localPane(), frame);
}

int Engine::playVideo(const unsigned char* data, int length) {
    VideoWindow* w = windowPtr_.load();
    if (w == nullptr) return 0;
    if (data != nullptr && length > 0 && decoder_ &&
        decoder_->decode(data, static_cast<size_t>(length), decoded_.data())) {
        std::lock_guard lock(remoteLock_);
        remoteFrame_ = decoded_;
    }
    std::vector<uint8_t> frame;
    {
        std::lock_guard lock(remoteLock_);
        frame = remoteFrame_;
    }
    return drawOnPane(w->remotePane(), frame.data()) ? 1 : 0;
}

bool Engine::drawOnPane(VideoPane* pane, const uint8_t* frame) {
    if (pane == nullptr) return false;
    if (pane->thread() == QThread::currentThread()) {
        pane->drawFrame(frame);
        return true;
    }
    // The window's thread draws a copy; the wait is bounded so a thread that
    // no longer runs its event loop cannot hold the caller forever.
    auto copy = std::make_shared<std::vector<uint8_t>>(frame, frame + kFrameBytes);
    auto done = std::make_shared<std::promise<void>>();
    auto drawn = done->get_future();
    QPointer<VideoPane> target(pane);
    const bool posted = QMetaObject::invokeMethod(
        pane,
        [target, copy, done] {
            if (target) target->drawFrame(copy->data());
            done->set_value();
        },
        Qt::QueuedConnection);
    return posted &&
           drawn.wait_for(std::chrono::milliseconds(kDrawWaitMs)) == std::future_status::ready;
}

void Engine::playAudio(const unsigned char* data, unsigned length) {
    if (audioOut_) audioOut_->play(data, length);
}

template <typename Fn>
bool Engine::onWindowThread(Fn fn) {
    VideoWindow* w = windowPtr_.load();
    if (w == nullptr) return false;
    if (w->thread() == QThread::currentThread()) return fn(w);
    // From another thread (the datagram receive thread) the window is
    // handled on its own thread, with a bounded wait for the answer.
    auto result = std::make_shared<std::promise<bool>>();
    auto future = result->get_future();
    QPointer<VideoWindow> target(w);
    QMetaObject::invokeMethod(
        w, [target, result, fn] { result->set_value(target && fn(target.data())); },
        Qt::QueuedConnection);
    return future.wait_for(std::chrono::milliseconds(kDrawWaitMs)) == std::future_status::ready &&
           future.get();
}

bool Engine::showVideo() {
    return onWindowThread([](VideoWindow* w) {
        const bool wasVisible = w->isVisible();
        w->show();
        return wasVisible;
    });
}

bool Engine::hideVideo() {
    {
        // A redraw of the last remote picture must not bring back the
        // ended call's picture.
        std::lock_guard lock(remoteLock_);
        std::fill(remoteFrame_.begin(), remoteFrame_.end(), uint8_t{0});
    }
    return onWindowThread([](VideoWindow* w) {
        const bool wasVisible = w->isVisible();
        w->hide();
        w->remotePane()->clear();
        w->localPane()->clear();
        return wasVisible;
    });
}

bool Engine::centerVideo() {
    VideoWindow* w = windowPtr_.load();
    if (w == nullptr) return false;
    if (w->isVisible()) return true;
    const QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->geometry();
        const QSize size = w->frameGeometry().size();
        w->move(static_cast<int>((area.width() - size.width()) * 0.5),
                static_cast<int>((area.height() - size.height()) * 0.5));
    }
    w->show();
    return true;
}

Engine& engine() {
    // Never destroyed: other libraries' threads may still call in while the
    // process exits; the devices and the window are closed by shutDown().
    static Engine* instance = new Engine();
    return *instance;
}

}  // namespace camwave
