/*
 * Maps each Sound to a WAV file and plays it through a QSoundEffect that is created on first use
 * and cached per sound.
 */
#include "SoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

#include "AssetPaths.h"

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

QString SoundPlayer::fileName(Sound sound) {
  switch (sound) {
    case Sound::Message: return QStringLiteral("msg.wav");
    case Sound::System: return QStringLiteral("system.wav");
    case Sound::Online: return QStringLiteral("global.wav");
    case Sound::Offline: return QStringLiteral("down.wav");
  }
  return {};
}

bool SoundPlayer::play(Sound sound) {
  if (quiet_) return false;
  // The hash's operator[] inserts a null slot the first time, so each sound's effect is built once
  // and reused.
  QSoundEffect*& effect = effects_[static_cast<int>(sound)];
  if (!effect) {
    effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(AssetPaths::soundFile(fileName(sound))));
  }
  effect->play();
  return true;
}
