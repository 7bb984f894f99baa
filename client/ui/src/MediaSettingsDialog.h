#pragma once
// "音视频设置": the microphone, speaker and camera for calls, chosen by name
// among the devices the system offers ("系统默认" follows the system's
// default), the echo-cancellation switch, and a level meter of the chosen
// microphone while the dialog is open.

#include <QAudioDevice>
#include <QDialog>
#include <QString>

class QAudioSource;
class QCheckBox;
class QComboBox;
class QIODevice;
class QProgressBar;

class MediaSettingsDialog : public QDialog {
    Q_OBJECT
public:
    struct Choice {
        QString microphone;  // device description; empty: the system's default
        QString speaker;
        QString camera;
        bool echoCancellation = true;
    };

    explicit MediaSettingsDialog(QWidget* parent = nullptr);
    ~MediaSettingsDialog() override;

    // Fills the lists from the devices present now and selects `current`
    // (a name that is not present is kept as an entry of its own).
    void load(const Choice& current);
    Choice choice() const;

    QComboBox* microphones() const { return microphones_; }
    QComboBox* speakers() const { return speakers_; }
    QComboBox* cameras() const { return cameras_; }
    QProgressBar* meter() const { return meter_; }

    // The level (0..100) of 16-bit samples: the loudest, on a logarithmic scale.
    static int levelOf(const QByteArray& pcm);

signals:
    void chosen(const MediaSettingsDialog::Choice& choice);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startMeter();
    void stopMeter();

    QComboBox* microphones_;
    QComboBox* speakers_;
    QComboBox* cameras_;
    QCheckBox* echo_;
    QProgressBar* meter_;
    QAudioSource* source_ = nullptr;
    QIODevice* input_ = nullptr;
};
