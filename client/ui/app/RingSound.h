#pragma once
// The ring of an incoming call: a sound that loops until stopped. The
// program's plays a sound file; tests hand in one they can watch.

#include <QAudioDevice>
#include <QString>
#include <functional>

class QSoundEffect;

class RingSound {
public:
    virtual ~RingSound() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
};

// A sound file looped on the chosen speaker. The sound is loaded at the first
// ring: loading it starts the process's sound system, which nothing before
// the first call needs.
class FileRing : public RingSound {
public:
    // `speaker` names the chosen speaker (id or description; empty: the
    // system's default) and is asked at every ring, so a new choice holds
    // from the next ring on.
    explicit FileRing(const QString& file, std::function<QString()> speaker = {});
    ~FileRing() override;

    void start() override;
    void stop() override;
    bool playing() const override;

    // The output of that id or description, else the system's default
    // output (the chosen speaker may be unplugged since it was chosen).
    static QAudioDevice outputFor(const QString& name);

private:
    QString file_;
    std::function<QString()> speaker_;
    QSoundEffect* effect_ = nullptr;
};
