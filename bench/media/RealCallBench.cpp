// Calls between two client processes with real devices (a PulseAudio server
// of the benchmark's own with null devices, zevi-server and its relay on
// loopback), measured from outside the way a person would notice them:
//
//  - mouth-to-ear: B's speaker is A's microphone sink, so a click played into
//    A's microphone comes back into the same recording after one trip through
//    A's capture, coder, relay, B's decoder and playback; the gap is the delay.
//  - CPU of A's process during a voice call with speech playing, in per cent
//    of one core.
//  - video: from B accepting (and from A pressing the button) to B showing
//    the first decoded picture.
//
// Usage: bench_real_call [rounds]   (prints one line per figure)
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "RealCall.h"

namespace {

double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QString text = QString::fromLatin1(f.readAll());
    // Fields after the command name in parentheses; utime and stime are 14 and 15.
    const QStringList fields =
        text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Starting sample of every click: the level rises far above the floor after
// at least `quiet` samples of quiet. A click keeps coming round (A's
// microphone hears B's speaker), so the gap between two onsets is one trip.
std::vector<size_t> clicks(const std::vector<int16_t>& s, int threshold, size_t quiet) {
    std::vector<size_t> at;
    size_t still = quiet;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(int(s[i])) >= threshold) {
            if (still >= quiet) at.push_back(i);
            still = 0;
        } else {
            ++still;
        }
    }
    return at;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!TestPulse::available()) {
        std::puts("bench_real_call: pulseaudio is not installed");
        return 1;
    }
    TestPulse pulse;
    CallNet net;
    if (!pulse.start({QStringLiteral("micA"), QStringLiteral("spkA"), QStringLiteral("micB")}) ||
        !net.start()) {
        std::puts("bench_real_call: the sound server or zevi-server did not start");
        return 1;
    }
    CallPeer a, b;
    a.start(
        CallNet::peerProgram(), pulse.environment(),
        net.peerArgs(QStringLiteral("20001"), QStringLiteral("micA.in"), QStringLiteral("spkA")));
    b.start(
        CallNet::peerProgram(), pulse.environment(),
        net.peerArgs(QStringLiteral("20002"), QStringLiteral("micB.in"), QStringLiteral("micA")));
    if (!a.waitFor(QStringLiteral("online"), 20000) ||
        !b.waitFor(QStringLiteral("online"), 20000)) {
        std::puts("bench_real_call: the clients did not log in");
        return 1;
    }
    QTemporaryDir dir;
    auto call = [&](const QString& kind, double* fromAnswerMs, double* fromPressMs) {
        QElapsedTimer pressed;
        pressed.start();
        a.send(kind + QStringLiteral(" 20002"));
        if (!b.waitFor(QStringLiteral("asked"), 10000)) return false;
        QElapsedTimer answered;
        answered.start();
        b.send(QStringLiteral("answer yes"));
        if (!b.waitFor(QStringLiteral("phase talking"), 10000)) return false;
        if (kind == QLatin1String("video")) {
            if (!b.waitFor(QStringLiteral("frame"), 10000)) return false;
            *fromAnswerMs = double(answered.nsecsElapsed()) / 1e6;
            *fromPressMs = double(pressed.nsecsElapsed()) / 1e6;
        }
        return a.waitFor(QStringLiteral("phase talking"), 10000);
    };
    auto hangUp = [&] {
        b.send(QStringLiteral("hangup 20001"));
        a.waitFor(QStringLiteral("phase idle"), 10000);
        b.waitFor(QStringLiteral("phase idle"), 10000);
    };

    // Mouth-to-ear, and the caller's CPU while speech flows.
    double unused = 0;
    if (!call(QStringLiteral("voice"), &unused, &unused)) {
        std::puts("bench_real_call: the voice call did not start");
        return 1;
    }
    std::vector<int16_t> clickTrack(8000 * 2 * rounds, 0);
    for (int r = 0; r < rounds; ++r) {
        // A 20 ms burst of voiced sound every two seconds, after one quiet second.
        for (size_t i = 0; i < 160; ++i) {
            clickTrack[size_t(r) * 16000 + 8000 + i] =
                int16_t(12000 * std::sin(i * 2 * M_PI * 400 / 8000.0));
        }
    }
    const QString played = dir.filePath(QStringLiteral("clicks.raw"));
    const QString heard = dir.filePath(QStringLiteral("heard.raw"));
    writeRaw(played, clickTrack);
    QProcess recorder;
    // The player and the recorder ask for a long latency, so the null device
    // runs at the pace the two clients ask for, as a sound card would; with a
    // short one they would pace A's microphone at 5 ms pieces (about 200
    // wake-ups a second that are not the call's).
    const int toolLatencyMs = 300;
    pulse.record(recorder, QStringLiteral("micA.monitor"), heard, toolLatencyMs);
    recorder.waitForStarted(5000);
    QTest::qWait(2000);  // the relay pairs the two sides just after the answer
    const double cpuBefore = cpuSeconds(a.pid());
    QElapsedTimer wall;
    wall.start();
    pulse.play(QStringLiteral("micA"), played, 60000, toolLatencyMs);
    const double cpuShare = (cpuSeconds(a.pid()) - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    QTest::qWait(1000);
    recorder.terminate();
    recorder.waitForFinished(5000);
    const auto recording = readRaw(heard);
    const auto onsets = clicks(recording, 2000, 800);
    std::vector<double> delays;
    for (size_t i = 0; i + 1 < onsets.size(); ++i) {
        const double gap = double(onsets[i + 1] - onsets[i]) / 8.0;
        // Trips are shorter than the track's two-second spacing.
        if (gap > 20 && gap < 1500) delays.push_back(gap);
    }
    std::printf("mouth-to-ear: median %.0f ms over %zu trips of %d bursts\n", median(delays),
                delays.size(), rounds);
    std::printf("caller CPU during a voice call with speech: %.1f %% of one core\n",
                cpuShare * 100);
    hangUp();

    // First video picture.
    std::vector<double> fromAnswer, fromPress;
    for (int r = 0; r < rounds; ++r) {
        double answerMs = 0, pressMs = 0;
        if (!call(QStringLiteral("video"), &answerMs, &pressMs)) {
            std::puts("bench_real_call: a video call did not show a picture");
            for (const QString& l : b.lines()) std::fprintf(stderr, "B: %s\n", qPrintable(l));
            return 1;
        }
        fromAnswer.push_back(answerMs);
        fromPress.push_back(pressMs);
        hangUp();
    }
    std::printf(
        "video first frame on B: median %.0f ms after the answer, %.0f ms after pressing the "
        "button (%d calls)\n",
        median(fromAnswer), median(fromPress), rounds);
    a.stop();
    b.stop();
    return 0;
}
