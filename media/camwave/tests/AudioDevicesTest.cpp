// The call's microphone and speaker streams against a sound server of the
// test's own with null devices.

#include <camcodec/SpeechCoder.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <testsupport/TestPulse.h>
#include "AudioDevices.h"

using namespace camwave;

// Holds a private sound server and a temporary directory shared by the slots; the server is
// started once in `initTestCase`.
class AudioDevicesTest : public QObject {
    Q_OBJECT
    TestPulse pulse_;
    // Gives a socket path where nothing listens, and a place for the raw tone file.
    QTemporaryDir dir_;

    // Each slot sets this before creating its devices, so they connect to the given server rather
    // than the user's.
    void useServer(const QString& address) { qputenv("PULSE_SERVER", address.toUtf8()); }

private slots:
    // An empty `picked` means the default device.
    void deviceIsPickedByNameOrDescription_data() {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("picked");
        QTest::newRow("by name") << "alsa_output.usb"
                                 << "alsa_output.usb";
        QTest::newRow("by description") << "USB 耳机"
                                        << "alsa_output.usb";
        // A device's own name wins over another device described so.
        QTest::newRow("name before description") << "alsa_output.pci"
                                                 << "alsa_output.pci";
        QTest::newRow("unknown: the default") << "gone"
                                              << "";
        QTest::newRow("none chosen: the default") << ""
                                                  << "";
    }
    // `bluez_sink.1` is described as `alsa_output.pci`, which is another device's name, so the
    // "name before description" row checks that a name match wins.
    void deviceIsPickedByNameOrDescription() {
        QFETCH(QString, wanted);
        QFETCH(QString, picked);
        const std::vector<AudioDeviceInfo> devices = {
            {"alsa_output.usb", "USB 耳机"},
            {"bluez_sink.1", "alsa_output.pci"},
            {"alsa_output.pci", "内置音频"},
        };
        QCOMPARE(QString::fromStdString(pickAudioDevice(devices, wanted.toStdString())), picked);
    }

    // QtTest runs `initTestCase` before this slot, but the server address here points into the
    // empty directory, so both `start` calls fail. `play` on a speaker that never started must
    // simply do nothing.
    void noSoundServerMeansNoDevice() {
        useServer(QStringLiteral("unix:") + dir_.filePath(QStringLiteral("nobody-here")));
        AudioPlayback speaker;
        AudioCapture microphone([](const uint8_t*, size_t) {});
        QVERIFY(!speaker.start());
        QVERIFY(!microphone.start());
        speaker.play(reinterpret_cast<const unsigned char*>("x"), 1);  // ignored, no crash
    }

    // QSKIP here skips every slot, including the device-name ones. The sink `spk1` is made the
    // default, so an empty or unknown choice plays on `spk1`.
    void initTestCase() {
        if (!TestPulse::available()) QSKIP("pulseaudio is not installed");
        QVERIFY(
            pulse_.start({QStringLiteral("spk1"), QStringLiteral("spk2"), QStringLiteral("mic1")}));
        pulse_.pactl({QStringLiteral("set-default-sink"), QStringLiteral("spk1")});
    }

    void speakerOpensTheChosenDeviceOrTheDefault_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("playsOn");
        QTest::newRow("chosen") << "spk2"
                                << "spk2";
        QTest::newRow("default") << ""
                                 << "spk1";
        QTest::newRow("chosen device missing") << "gone"
                                               << "spk1";
    }
    // Polls for up to 5 s until the server reports exactly the expected sink for this process,
    // then checks that `stop` releases it.
    void speakerOpensTheChosenDeviceOrTheDefault() {
        QFETCH(QString, chosen);
        QFETCH(QString, playsOn);
        useServer(QStringLiteral("unix:") + pulse_.socket());
        AudioPlayback speaker;
        QVERIFY(speaker.start(chosen.toStdString()));
        QTRY_COMPARE_WITH_TIMEOUT(pulse_.sinksPlayedOnBy(QCoreApplication::applicationPid()),
                                  QStringList{playsOn}, 5000);
        speaker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(
            pulse_.sinksPlayedOnBy(QCoreApplication::applicationPid()).isEmpty(), 5000);
    }

    // 16000 samples of a 400 Hz sine at amplitude 8000, so RMS is about 5657, well above the 1000
    // loudness threshold. At about 33 blocks, each block is about 60 ms.
    void lateMicrophoneReaderLosesNoSound() {
        useServer(QStringLiteral("unix:") + pulse_.socket());
        // Two seconds of tone: about 33 blocks.
        std::vector<int16_t> tone(2 * 8000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(8000 * std::sin(double(i) * 2 * M_PI * 400 / 8000));
        // Samples are written as 2 raw bytes each, in host byte order.
        const QString file = dir_.filePath(QStringLiteral("tone.raw"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(tone.data()), qint64(tone.size() * 2));
        f.close();

        // Atomics, because the test body reads them while the capture callback updates them.
        std::atomic<int> loudBlocks{0};
        std::atomic<bool> stalled{false};
        camcodec::SpeechDecoder decoder;
        // Decodes each block and computes the RMS over `kPcmBlockBytes / 2` samples, skipping
        // quiet blocks. The first loud block sleeps 700 ms exactly once, thanks to `exchange`,
        // which is about 11 blocks' worth of sound arriving meanwhile.
        AudioCapture microphone([&](const uint8_t* coded, size_t size) {
            uint8_t pcm[camcodec::kPcmBlockBytes];
            if (!decoder.decode(coded, size, pcm)) return;
            const auto* s = reinterpret_cast<const int16_t*>(pcm);
            double sum = 0;
            for (size_t i = 0; i < camcodec::kPcmBlockBytes / 2; ++i) sum += double(s[i]) * s[i];
            if (std::sqrt(sum / (camcodec::kPcmBlockBytes / 2)) < 1000) return;
            ++loudBlocks;
            // The reader falls behind by most of a second in the middle of the tone.
            if (!stalled.exchange(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
        });
        QVERIFY(microphone.start("mic1.in"));
        QVERIFY(pulse_.play(QStringLiteral("mic1"), file, 15000));
        // Reaching 30 of about 33 loud blocks requires that the blocks arriving during the 700 ms
        // stall are delivered late rather than dropped.
        QTRY_VERIFY_WITH_TIMEOUT(loudBlocks >= 30, 5000);
        microphone.stop();
        QVERIFY(stalled);
        // The upper bound catches repeated blocks; on failure, the message shows the count.
        QVERIFY2(loudBlocks <= 36, qPrintable(QString::number(loudBlocks)));
    }
};

QTEST_GUILESS_MAIN(AudioDevicesTest)
#include "AudioDevicesTest.moc"
