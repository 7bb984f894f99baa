#pragma once
// The ring of an incoming call: a sound that loops until stopped. The
// program's plays a sound file; tests hand in one they can watch.

#include <QString>

class QSoundEffect;

class RingSound {
public:
    virtual ~RingSound() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
};

// A sound file looped on the system's default output. The sound is loaded at
// the first ring: loading it starts the process's sound system, which nothing
// before the first call needs.
class FileRing : public RingSound {
public:
    explicit FileRing(const QString& file);
    ~FileRing() override;

    void start() override;
    void stop() override;
    bool playing() const override;

private:
    QString file_;
    QSoundEffect* effect_ = nullptr;
};
