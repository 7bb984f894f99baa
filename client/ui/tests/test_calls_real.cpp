// Calls between two client processes with real devices: a PulseAudio server
// of the test's own with null devices, zevi-server and its relay on loopback.
// Speech played into A's microphone must come out of B's speaker.
#include <QtTest>

#include <testsupport/TestSignals.h>
#include <unistd.h>

#include "AssetPaths.h"
#include "RealCall.h"
#include "RingSound.h"

namespace {

// Speech-like test signal: voiced sound cut into syllables of uneven length
// by a fixed pseudo-random gate, so that its level pattern never repeats.
std::vector<int16_t> syllables(size_t samples) {
    std::vector<int16_t> s = camcodec::test::samplesOf(camcodec::test::voicedSpeech(samples));
    // At a talking level: about -20 dBFS while voiced.
    for (int16_t& v : s) v = int16_t(std::clamp(v * 40, -32000, 32000));
    uint32_t seed = 12345;
    size_t at = 0;
    bool on = true;
    while (at < s.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = 800 + (seed >> 16) % 2400;  // 100 to 400 ms
        for (size_t i = at; i < std::min(s.size(), at + length); ++i) {
            if (!on) s[i] = 0;
        }
        at += length;
        on = !on;
    }
    return s;
}

}  // namespace

class RealCallTest : public QObject {
    Q_OBJECT
    TestPulse pulse_;
    CallNet net_;
    CallPeer a_, b_;
    QTemporaryDir dir_;

    void hangUpFromB() {
        b_.send(QStringLiteral("hangup 20001"));
        QVERIFY(a_.waitFor(QStringLiteral("notice xiaohong(20002) 断开"), 10000));
        QVERIFY(a_.waitFor(QStringLiteral("phase idle"), 10000));
        QVERIFY(b_.waitFor(QStringLiteral("phase idle"), 10000));
    }
    void connect(const QString& command) {
        a_.send(command);
        QVERIFY(b_.waitFor(QStringLiteral("asked xiaoming(20001) 请求"), 10000));
        b_.send(QStringLiteral("answer yes"));
        QVERIFY(a_.waitFor(QStringLiteral("phase talking"), 10000));
        QVERIFY(b_.waitFor(QStringLiteral("phase talking"), 10000));
    }

private slots:
    void initTestCase() {
        if (!TestPulse::available()) QSKIP("pulseaudio is not installed");
        QVERIFY(pulse_.start({QStringLiteral("micA"), QStringLiteral("spkA"),
                              QStringLiteral("micB"), QStringLiteral("spkB"),
                              QStringLiteral("ringA"), QStringLiteral("ringB")}));
        QVERIFY(net_.start());
        a_.start(CallNet::peerProgram(), pulse_.environment(),
                 net_.peerArgs(QStringLiteral("20001"), QStringLiteral("micA.in"),
                               QStringLiteral("spkA")));
        b_.start(CallNet::peerProgram(), pulse_.environment(),
                 net_.peerArgs(QStringLiteral("20002"), QStringLiteral("micB.in"),
                               QStringLiteral("spkB")));
        QVERIFY(a_.waitFor(QStringLiteral("online"), 20000));
        QVERIFY(b_.waitFor(QStringLiteral("online"), 20000));
    }

    void voiceCallCarriesSpeechAndEndsFromTheCallee() {
        connect(QStringLiteral("voice 20002"));
        const std::vector<int16_t> speech = syllables(4 * 8000);
        const QString said = dir_.filePath(QStringLiteral("said.raw"));
        const QString heard = dir_.filePath(QStringLiteral("heard.raw"));
        QVERIFY(writeRaw(said, speech));
        QProcess recorder;
        pulse_.record(recorder, QStringLiteral("spkB.monitor"), heard);
        QVERIFY(recorder.waitForStarted(5000));
        // The relay pairs the two sides within a moment of the answer; the
        // speech is played twice so the second time is surely carried.
        QVERIFY(pulse_.play(QStringLiteral("micA"), said, 15000));
        QVERIFY(pulse_.play(QStringLiteral("micA"), said, 15000));
        // The recording holds the playing time and the path's delay.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo(heard).size() >= qint64(speech.size() * 2 * 2 + 8000 * 2), 15000);
        recorder.terminate();
        QVERIFY(recorder.waitForFinished(5000));

        const std::vector<int16_t> got = readRaw(heard);
        size_t offset = 0;
        const double r = bestCorrelation(envelope(speech), envelope(got), &offset);
        // Speech coding keeps the level pattern of speech closely; 0.8 leaves
        // room for the codec and the echo canceller's noise suppression.
        double sum = 0;
        for (int16_t v : got) sum += double(v) * v;
        qInfo("heard %zu samples, RMS %.1f; level pattern correlation %.3f at %zu ms", got.size(),
              std::sqrt(sum / double(std::max<size_t>(1, got.size()))), r, offset * 10);
        QVERIFY2(r >= 0.8, qPrintable(QStringLiteral("correlation %1").arg(r)));
        hangUpFromB();
    }

    void videoCallDeliversTheTestPicture() {
        connect(QStringLiteral("video 20002"));
        // No camera here: each side sends the generated test picture.
        QVERIFY(b_.waitFor(QStringLiteral("frame"), 15000));
        QVERIFY(a_.waitFor(QStringLiteral("frame"), 15000));
        hangUpFromB();
        // The video window closes on both sides: hung up here, and told so there.
        QVERIFY(b_.waitFor(QStringLiteral("video hidden"), 5000));
        QVERIFY(a_.waitFor(QStringLiteral("video hidden"), 5000));
    }

    void ringPlaysOnTheChosenSpeaker_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("heardOn");
        QTest::newRow("chosen by name") << "ringB"
                                        << "ringB";
        QTest::newRow("system default") << ""
                                        << "ringA";
        QTest::newRow("chosen speaker missing") << "gone"
                                                << "ringA";
    }
    void ringPlaysOnTheChosenSpeaker() {
        QFETCH(QString, chosen);
        QFETCH(QString, heardOn);
        // This process plays through the test's own sound server, whose
        // default output is ringA.
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + pulse_.socket()).toUtf8());
        pulse_.pactl({QStringLiteral("set-default-sink"), QStringLiteral("ringA")});
        AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());
        QString speaker = QStringLiteral("spkA");
        FileRing ring(AssetPaths::soundFile(QStringLiteral("ring.wav")), [&] { return speaker; });
        // The choice asked at the ring counts, not the one when it was made.
        speaker = chosen;
        ring.start();
        QTRY_COMPARE_WITH_TIMEOUT(pulse_.sinksPlayedOnBy(getpid()), QStringList{heardOn}, 10000);
        QVERIFY(ring.playing());
        ring.stop();
    }

    void cleanupTestCase() {
        a_.stop();
        b_.stop();
    }
};

QTEST_GUILESS_MAIN(RealCallTest)
#include "test_calls_real.moc"
