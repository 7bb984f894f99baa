#include "RingSound.h"

#include <QSoundEffect>
#include <QUrl>

FileRing::FileRing(const QString& file) : effect_(new QSoundEffect()) {
    effect_->setSource(QUrl::fromLocalFile(file));
    effect_->setLoopCount(QSoundEffect::Infinite);
}

FileRing::~FileRing() {
    delete effect_;
}

void FileRing::start() {
    effect_->play();
}

void FileRing::stop() {
    effect_->stop();
}

bool FileRing::playing() const {
    return effect_->isPlaying();
}
