// zevi-call-screens: pictures of a running video call for the documentation.
// Two client processes with their own windows (zevi-call-peer --windows), a
// sound server with null devices, zevi-server and its relay on loopback; A
// calls B with video, B accepts, and each side's windows are saved once the
// other side's test picture is shown.
//
// Usage: zevi-call-screens OUTPUT_FOLDER
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "RealCall.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: zevi-call-screens OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    TestPulse pulse;
    CallNet net;
    if (!TestPulse::available() ||
        !pulse.start({QStringLiteral("micA"), QStringLiteral("spkA"), QStringLiteral("micB"),
                      QStringLiteral("spkB")}) ||
        !net.start()) {
        std::fputs("zevi-call-screens: the sound server or zevi-server did not start\n", stderr);
        return 1;
    }
    CallPeer a, b;
    QStringList argsA =
        net.peerArgs(QStringLiteral("20001"), QStringLiteral("micA.in"), QStringLiteral("spkA"));
    QStringList argsB =
        net.peerArgs(QStringLiteral("20002"), QStringLiteral("micB.in"), QStringLiteral("spkB"));
    argsA.prepend(QStringLiteral("--windows"));
    argsB.prepend(QStringLiteral("--windows"));
    a.start(CallNet::peerProgram(), pulse.environment(), argsA);
    b.start(CallNet::peerProgram(), pulse.environment(), argsB);
    const bool ok =
        a.waitFor(QStringLiteral("online"), 20000) && b.waitFor(QStringLiteral("online"), 20000) &&
        (a.send(QStringLiteral("video 20002")), true) &&
        b.waitFor(QStringLiteral("asked"), 10000) && (b.send(QStringLiteral("answer yes")), true) &&
        b.waitFor(QStringLiteral("frame"), 15000) && a.waitFor(QStringLiteral("frame"), 15000);
    if (!ok) {
        std::fputs("zevi-call-screens: the video call did not start\n", stderr);
        return 1;
    }
    // A few pictures later, so the clock on the test card has moved on.
    QTest::qWait(1500);
    a.send(QStringLiteral("grab ") + out + QStringLiteral("/video-call-caller.png"));
    b.send(QStringLiteral("grab ") + out + QStringLiteral("/video-call-callee.png"));
    const bool grabbed =
        a.waitFor(QStringLiteral("grabbed"), 10000) && b.waitFor(QStringLiteral("grabbed"), 10000);
    b.send(QStringLiteral("hangup 20001"));
    a.waitFor(QStringLiteral("phase idle"), 10000);
    return grabbed ? 0 : 1;
}
