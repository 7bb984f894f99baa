/*
 * Runs the device-choice dialog. load() lists the devices present now and selects the saved
 * choice; OK emits chosen() with choice() before accepting, and Cancel only rejects. While the
 * dialog is visible, an audio source on the selected microphone feeds the level meter: showEvent
 * starts it, hideEvent and the destructor stop it, and a change of microphone restarts it. At most
 * one source exists at a time, because startMeter() calls stopMeter() first.
 */
#include "MediaSettingsDialog.h"

#include <QAudioSource>
#include <QCameraDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kDefault = QStringLiteral("系统默认");

// Each list starts with the default entry. Every other entry carries its name as data, and
// choice() returns that data. A saved name the system no longer offers is appended so the choice
// is not lost. When findData finds nothing, max with 0 selects the first entry.
void fill(QComboBox* box, const QStringList& names, const QString& current) {
    box->clear();
    box->addItem(kDefault, QString());
    for (const QString& n : names) box->addItem(n, n);
    if (!current.isEmpty() && box->findData(current) < 0) box->addItem(current, current);
    box->setCurrentIndex(std::max(0, box->findData(current)));
}

QAudioFormat meterFormat() {
    QAudioFormat f;
    // 8 kHz mono 16-bit, matching levelOf(), which reads the bytes as int16 samples.
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

}  // namespace

MediaSettingsDialog::MediaSettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("音视频设置"));
    setObjectName(QStringLiteral("mediaSettings"));
    microphones_ = new QComboBox(this);
    speakers_ = new QComboBox(this);
    cameras_ = new QComboBox(this);
    echo_ = new QCheckBox(QStringLiteral("回声消除和降噪"), this);
    meter_ = new QProgressBar(this);
    meter_->setRange(0, 100);
    meter_->setTextVisible(false);
    meter_->setMaximumHeight(12);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("麦克风:"), microphones_);
    form->addRow(QStringLiteral("音量:"), meter_);
    form->addRow(QStringLiteral("扬声器:"), speakers_);
    form->addRow(QStringLiteral("摄像头:"), cameras_);
    form->addRow(QString(), echo_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        emit chosen(choice());
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The meter follows the microphone being chosen.
    connect(microphones_, &QComboBox::currentIndexChanged, this, [this] {
        // load() fills the list while the dialog is still hidden; this check keeps that from
        // opening a device before showEvent does.
        if (isVisible()) startMeter();
    });
    resize(360, sizeHint().height());
}

MediaSettingsDialog::~MediaSettingsDialog() {
    stopMeter();
}

void MediaSettingsDialog::load(const Choice& current) {
    QStringList inputs, outputs, cameras;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) inputs << d.description();
    for (const QAudioDevice& d : QMediaDevices::audioOutputs()) outputs << d.description();
    for (const QCameraDevice& d : QMediaDevices::videoInputs()) cameras << d.description();
    fill(microphones_, inputs, current.microphone);
    fill(speakers_, outputs, current.speaker);
    fill(cameras_, cameras, current.camera);
    echo_->setChecked(current.echoCancellation);
}

MediaSettingsDialog::Choice MediaSettingsDialog::choice() const {
    return {microphones_->currentData().toString(), speakers_->currentData().toString(),
            cameras_->currentData().toString(), echo_->isChecked()};
}

int MediaSettingsDialog::levelOf(const QByteArray& pcm) {
    int peak = 0;
    const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
    // Halving the byte count drops an odd trailing byte.
    for (qsizetype i = 0; i < pcm.size() / 2; ++i) peak = std::max(peak, std::abs(int(s[i])));
    // A peak of 0 or 1 reads 0; this also keeps log10 away from zero.
    if (peak <= 1) return 0;
    // 60 dB of range: -60 dBFS and below is 0, full scale is 100.
    const double db = 20 * std::log10(peak / 32768.0);
    // Maps -60..0 dBFS onto 0..100. A peak of 328 is -40 dB, giving 20 * 100 / 60, which rounds to
    // 33; a peak of 32767 is about 0 dB, giving 100; anything below -60 dB rounds or clamps to 0.
    return std::clamp(static_cast<int>(std::lround((db + 60) * 100 / 60)), 0, 100);
}

void MediaSettingsDialog::startMeter() {
    stopMeter();
    QAudioDevice device = QMediaDevices::defaultAudioInput();
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        // Matched by description against the selected entry's data; when nothing matches, the
        // system's default input is kept.
        if (d.description() == microphones_->currentData().toString()) device = d;
    }
    if (device.isNull()) return;
    source_ = new QAudioSource(device, meterFormat(), this);
    input_ = source_->start();
    // After a failed start the source stays set, and the next stopMeter() deletes it.
    if (input_ == nullptr) return;
    connect(input_, &QIODevice::readyRead, this, [this] {
        // All pending bytes are read at once, so each update shows the loudest sample since the
        // previous one.
        if (input_) meter_->setValue(levelOf(input_->readAll()));
    });
}

void MediaSettingsDialog::stopMeter() {
    if (source_) source_->stop();
    delete source_;
    source_ = nullptr;
    // The device pointer came from the source and is cleared with it.
    input_ = nullptr;
    meter_->setValue(0);
}

void MediaSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    startMeter();
}

void MediaSettingsDialog::hideEvent(QHideEvent* event) {
    stopMeter();
    QDialog::hideEvent(event);
}
