/*
 * Loops a sound file on a speaker that is looked up again at every start. The QSoundEffect is made
 * on the first start, is held as a raw pointer and is deleted in the destructor; stop and playing
 * do nothing until that first start.
 */
#include "RingSound.h"

#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

FileRing::FileRing(const QString& file, std::function<QString()> speaker)
    : file_(file), speaker_(std::move(speaker)) {}

FileRing::~FileRing() {
    delete effect_;
}

QAudioDevice FileRing::outputFor(const QString& name) {
    if (!name.isEmpty()) {
        for (const QAudioDevice& d : QMediaDevices::audioOutputs()) {
            // A device matches on its id, read as UTF-8, or on its description. The first match
            // wins.
            if (QString::fromUtf8(d.id()) == name || d.description() == name) return d;
        }
    }
    return QMediaDevices::defaultAudioOutput();
}

void FileRing::start() {
    if (!effect_) {
        effect_ = new QSoundEffect();
        effect_->setSource(QUrl::fromLocalFile(file_));
        effect_->setLoopCount(QSoundEffect::Infinite);
    }
    const QAudioDevice output = outputFor(speaker_ ? speaker_() : QString());
    // The device is changed only when it differs, and the effect is stopped before the change. A
    // repeated start on the same device just calls play.
    if (output != effect_->audioDevice()) {
        effect_->stop();
        effect_->setAudioDevice(output);
    }
    effect_->play();
}

void FileRing::stop() {
    if (effect_) effect_->stop();
}

bool FileRing::playing() const {
    return effect_ && effect_->isPlaying();
}
