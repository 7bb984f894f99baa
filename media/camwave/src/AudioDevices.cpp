#include "AudioDevices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

namespace camwave {

namespace {

constexpr int kStopWaitMs = 500;
constexpr int kReturnPollMs = 20;
constexpr qint64 kBlockUSecs = 60000;

QAudioFormat callFormat() {
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

}  // namespace

QObject* DeviceThread::start() {
    thread_.start();
    worker_ = std::make_unique<QObject>();
    worker_->moveToThread(&thread_);
    return worker_.get();
}

void DeviceThread::run(const std::function<void()>& fn) {
    if (worker_->thread() == QThread::currentThread()) {
        fn();
    } else {
        QMetaObject::invokeMethod(worker_.get(), fn, Qt::BlockingQueuedConnection);
    }
}

void DeviceThread::stop() {
    if (worker_) {
        // The object belongs to the thread; delete it there.
        QObject* w = worker_.release();
        QMetaObject::invokeMethod(
            w, [w] { delete w; }, Qt::BlockingQueuedConnection);
    }
    thread_.quit();
    thread_.wait(kStopWaitMs);
}

AudioCapture::AudioCapture(camcodec::CaptureBlocks::OnBlock onCoded)
    : blocks_(std::move(onCoded)) {}

AudioCapture::~AudioCapture() {
    stop();
}

bool AudioCapture::start() {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || !device.isFormatSupported(callFormat())) return false;
    QObject* worker = device_.start();
    bool started = false;
    device_.run([&] {
        source_ = new QAudioSource(device, callFormat(), worker);
        QIODevice* input = source_->start();
        started = input != nullptr && source_->error() == QAudio::NoError;
        if (!started) return;
        QObject::connect(input, &QIODevice::readyRead, worker, [this, input] {
            const QByteArray pcm = input->readAll();
            blocks_.feed(reinterpret_cast<const uint8_t*>(pcm.constData()),
                         static_cast<size_t>(pcm.size()));
        });
    });
    if (!started) stop();
    return started;
}

void AudioCapture::stop() {
    if (device_.worker()) {
        device_.run([this] {
            if (source_) source_->stop();
            delete source_;
            source_ = nullptr;
        });
    }
    device_.stop();
}

AudioPlayback::AudioPlayback() = default;

AudioPlayback::~AudioPlayback() {
    stop();
}

bool AudioPlayback::start() {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(callFormat())) return false;
    QObject* worker = device_.start();
    bool started = false;
    device_.run([&] {
        sink_ = new QAudioSink(device, callFormat(), worker);
        // Room for every block that may be queued, so a write is never cut short.
        sink_->setBufferSize(static_cast<qsizetype>((camcodec::PlaybackBlocks::kMaxQueued + 1) *
                                                    camcodec::kPcmBlockBytes));
        output_ = sink_->start();
        started = output_ != nullptr && sink_->error() == QAudio::NoError;
        if (!started) return;
        playedBlocks_ = 0;
        blocks_ =
            std::make_unique<camcodec::PlaybackBlocks>([this](const uint8_t* pcm, size_t size) {
                return output_->write(reinterpret_cast<const char*>(pcm),
                                      static_cast<qint64>(size)) == static_cast<qint64>(size);
            });
        // A block counts as returned once the device has played it.
        returned_ = new QTimer(worker);
        QObject::connect(returned_, &QTimer::timeout, worker, [this] {
            const qint64 played = sink_->processedUSecs() / kBlockUSecs;
            if (played > playedBlocks_) {
                blocks_->played(static_cast<int>(played - playedBlocks_));
                playedBlocks_ = played;
            }
        });
        returned_->start(kReturnPollMs);
    });
    if (!started) {
        stop();
        return false;
    }
    std::lock_guard lock(postLock_);
    running_ = true;
    return true;
}

void AudioPlayback::stop() {
    {
        std::lock_guard lock(postLock_);
        running_ = false;
    }
    if (device_.worker()) {
        device_.run([this] {
            if (sink_) sink_->stop();
            delete returned_;
            returned_ = nullptr;
            delete sink_;
            sink_ = nullptr;
            output_ = nullptr;
        });
    }
    device_.stop();
    blocks_.reset();
}

void AudioPlayback::play(const unsigned char* data, unsigned length) {
    std::lock_guard lock(postLock_);
    if (!running_ || !device_.worker() || data == nullptr) return;
    QByteArray copy(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    QMetaObject::invokeMethod(
        device_.worker(),
        [this, copy] {
            if (blocks_ && output_)
                blocks_->play(reinterpret_cast<const uint8_t*>(copy.constData()), copy.size());
        },
        Qt::QueuedConnection);
}

}  // namespace camwave
