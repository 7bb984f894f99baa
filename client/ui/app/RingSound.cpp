#include "RingSound.h"

#include <QSoundEffect>
#include <QUrl>

FileRing::FileRing(const QString& file) : file_(file) {}

FileRing::~FileRing() {
    delete effect_;
}

void FileRing::start() {
    if (!effect_) {
        effect_ = new QSoundEffect();
        effect_->setSource(QUrl::fromLocalFile(file_));
        effect_->setLoopCount(QSoundEffect::Infinite);
    }
    effect_->play();
}

void FileRing::stop() {
    if (effect_) effect_->stop();
}

bool FileRing::playing() const {
    return effect_ && effect_->isPlaying();
}
