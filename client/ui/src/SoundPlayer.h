#pragma once

#include <QHash>
#include <QObject>

class QSoundEffect;

// Plays the four notification sounds from sound/ beside the program, and
// none while "免打扰" (do not disturb) is on.
class SoundPlayer : public QObject {
  Q_OBJECT
 public:
  enum class Sound { Message, System, Online, Offline };

  explicit SoundPlayer(QObject* parent = nullptr);
  void setQuiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }
  // Plays asynchronously; false when it was kept silent.
  bool play(Sound sound);
  static QString fileName(Sound sound);

 private:
  QHash<int, QSoundEffect*> effects_;
  bool quiet_ = false;
};
