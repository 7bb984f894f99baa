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
constexpr qint64 kBlockUSecs = 60000;
constexpr qint64 kBytesPerSecond = 8000 * 2;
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
        // The capture buffer is left at its default size: a smaller one
        // (20 to 50 ms) brought the delay to the ear down by 20 to 40 ms but
        // lost recorded sound when this thread ran late on a loaded machine.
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
        writtenBytes_ = 0;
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
        // Pieces that found no room go to the device once it should have
        // played enough for the first of them: one wake-up per piece at most,
        // none while nothing waits.
        retry_ = new QTimer(worker);
        retry_->setSingleShot(true);
        retry_->setTimerType(Qt::PreciseTimer);
        QObject::connect(retry_, &QTimer::timeout, worker, [this] { feedDevice(); });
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
            delete retry_;
            retry_ = nullptr;
            delete sink_;
            sink_ = nullptr;
            output_ = nullptr;
        });
    }
    device_.stop();
    blocks_.reset();
}

void AudioPlayback::countPlayed() {
    // What the device holds is not played yet; dropped pieces count as played.
    const qint64 held = sink_->bufferSize() - sink_->bytesFree();
    const qint64 played =
        (writtenBytes_ - std::max<qint64>(0, held) + droppedBytes_) / camcodec::kPcmBlockBytes;
    if (played > playedBlocks_) {
        blocks_->played(static_cast<int>(played - playedBlocks_));
        playedBlocks_ = played;
    }
}

void AudioPlayback::feedDevice() {
    // Whole pieces only: a piece cut by a full device would be heard as a click.
    // The pieces that fit go in one write: each write wakes the sound
    // system's thread.
    qint64 free = sink_->bytesFree();
    while (!waiting_.empty() && free >= waiting_.front().size()) {
        QByteArray chunk = std::move(waiting_.front());
        waiting_.pop_front();
        while (!waiting_.empty() && free >= chunk.size() + waiting_.front().size()) {
            chunk += waiting_.front();
            waiting_.pop_front();
        }
        writtenBytes_ += output_->write(chunk);
        free = sink_->bytesFree();
    }
    if (!waiting_.empty() && !retry_->isActive()) {
        const qint64 missing = waiting_.front().size() - free;
        retry_->start(static_cast<int>(missing * 1000 / kBytesPerSecond) + 1);
    }
}

void AudioPlayback::play(const unsigned char* data, unsigned length) {
    std::lock_guard lock(postLock_);
    if (!running_ || !device_.worker() || data == nullptr) return;
    QByteArray copy(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    QMetaObject::invokeMethod(
        device_.worker(),
        [this, copy] {
            if (!blocks_ || !output_) return;
            countPlayed();
            blocks_->play(reinterpret_cast<const uint8_t*>(copy.constData()), copy.size());
        },
        Qt::QueuedConnection);
}

}  // namespace camwave
