#include "AudioDevices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

#include "EchoCanceller.h"

namespace camwave {

namespace {

constexpr int kStopWaitMs = 500;
constexpr int kReturnPollMs = 10;
constexpr qint64 kBlockUSecs = 60000;
// Decoded blocks go to the speaker in pieces of half a block (30 ms), so the
// device buffer can be a block and a half: it fills (and starts playing)
// with the second block, and no piece is ever cut by a full device.
constexpr qsizetype kPieceBytes = camcodec::kPcmBlockBytes / 2;
constexpr qsizetype kDeviceBufferBytes = 3 * kPieceBytes;
// Pieces that may wait for room at the device; beyond that the oldest is
// dropped, so a burst of arrivals does not lengthen the delay for good.
constexpr size_t kMaxWaiting = 3;

QAudioFormat callFormat() {
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

}  // namespace

QAudioDevice pickAudioDevice(const QList<QAudioDevice>& devices, const QAudioDevice& fallback,
                             const std::string& name) {
    if (name.empty()) return fallback;
    const QString wanted = QString::fromStdString(name);
    for (const QAudioDevice& d : devices) {
        if (QString::fromUtf8(d.id()) == wanted || d.description() == wanted) return d;
    }
    return fallback;
}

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

AudioCapture::AudioCapture(camcodec::CaptureBlocks::OnBlock onCoded,
                           std::shared_ptr<EchoCanceller> echo)
    : blocks_(std::move(onCoded)), echo_(std::move(echo)) {}

AudioCapture::~AudioCapture() {
    stop();
}

bool AudioCapture::start(const std::string& deviceName) {
    stop();
    const QAudioDevice device = pickAudioDevice(QMediaDevices::audioInputs(),
                                                QMediaDevices::defaultAudioInput(), deviceName);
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
            if (!echo_) {
                blocks_.feed(reinterpret_cast<const uint8_t*>(pcm.constData()),
                             static_cast<size_t>(pcm.size()));
                return;
            }
            // Whole samples only; the device hands over 16-bit samples.
            echo_->process(reinterpret_cast<const int16_t*>(pcm.constData()),
                           static_cast<size_t>(pcm.size()) / 2,
                           [this](const int16_t* clean, size_t samples) {
                               blocks_.feed(reinterpret_cast<const uint8_t*>(clean), samples * 2);
                           });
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

AudioPlayback::AudioPlayback(std::shared_ptr<EchoCanceller> echo) : echo_(std::move(echo)) {}

AudioPlayback::~AudioPlayback() {
    stop();
}

bool AudioPlayback::start(const std::string& deviceName) {
    stop();
    const QAudioDevice device = pickAudioDevice(QMediaDevices::audioOutputs(),
                                                QMediaDevices::defaultAudioOutput(), deviceName);
    if (device.isNull() || !device.isFormatSupported(callFormat())) return false;
    QObject* worker = device_.start();
    bool started = false;
    device_.run([&] {
        sink_ = new QAudioSink(device, callFormat(), worker);
        // A short device buffer keeps the delay to the ear short.
        sink_->setBufferSize(kDeviceBufferBytes);
        output_ = sink_->start();
        started = output_ != nullptr && sink_->error() == QAudio::NoError;
        if (!started) return;
        playedBlocks_ = 0;
        droppedBytes_ = 0;
        waiting_.clear();
        blocks_ = std::make_unique<camcodec::PlaybackBlocks>([this](const uint8_t* pcm,
                                                                    size_t size) {
            for (size_t at = 0; at < size; at += kPieceBytes) {
                waiting_.emplace_back(reinterpret_cast<const char*>(pcm) + at,
                                      std::min<qsizetype>(kPieceBytes, size - at));
            }
            while (waiting_.size() > kMaxWaiting) {
                waiting_.pop_front();
                droppedBytes_ += kPieceBytes;
            }
            if (echo_) {
                // What is queued now is heard after the blocks ahead of it.
                echo_->setDelayMs(static_cast<int>(blocks_->queued() * kBlockUSecs / 1000) + 20);
                echo_->farEnd(reinterpret_cast<const int16_t*>(pcm), size / 2);
            }
            feedDevice();
            return true;
        });
        // A block counts as returned once the device has played it; waiting
        // blocks go to the device as it makes room.
        returned_ = new QTimer(worker);
        QObject::connect(returned_, &QTimer::timeout, worker, [this] {
            // Dropped pieces count as played.
            const qint64 played = (sink_->processedUSecs() +
                                   droppedBytes_ * kBlockUSecs / qint64(camcodec::kPcmBlockBytes)) /
                                  kBlockUSecs;
            if (played > playedBlocks_) {
                blocks_->played(static_cast<int>(played - playedBlocks_));
                playedBlocks_ = played;
            }
            feedDevice();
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

void AudioPlayback::feedDevice() {
    // Whole pieces only: a piece cut by a full device would be heard as a click.
    while (!waiting_.empty() && sink_->bytesFree() >= waiting_.front().size()) {
        output_->write(waiting_.front());
        waiting_.pop_front();
    }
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
