#pragma once
// A PulseAudio server of a test's own with null devices, for the tests and
// benchmarks of call audio.

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A PulseAudio server for this test alone: its own runtime folder, a unix
// socket, and one null sink per named device (what is played into a sink
// comes out of its ".in" source, and its ".monitor" records it).
class TestPulse {
public:
    static bool available() {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
    }

    bool start(const QStringList& sinks) {
        const QString script = dir_.filePath(QStringLiteral("zevi-test.pa"));
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(
            QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n")
                .arg(socket())
                .toUtf8());
        for (const QString& s : sinks) {
            f.write(QStringLiteral("load-module module-null-sink sink_name=%1 rate=8000 channels=1 "
                                   "sink_properties=device.description=%1\n")
                        .arg(s)
                        .toUtf8());
            // Programs do not offer monitors as microphones: each sink's
            // monitor is also a plain source named "<sink>.in".
            f.write(QStringLiteral(
                        "load-module module-remap-source master=%1.monitor source_name=%1.in "
                        "source_properties=device.description=%1.in\n")
                        .arg(s)
                        .toUtf8());
        }
        f.close();
        server_.setProcessEnvironment(environment());
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("-n"), QStringLiteral("-F"), script,
                       QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                       QStringLiteral("--log-level=error")});
        if (!server_.waitForStarted(5000)) return false;
        // Ready when a client can talk to it.
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            QProcess info;
            info.setProcessEnvironment(environment());
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(3000) && info.exitCode() == 0) return true;
            if (server_.state() != QProcess::Running) return false;
            QTest::qWait(100);
        }
        return false;
    }

    ~TestPulse() {
        server_.terminate();
        if (!server_.waitForFinished(3000)) server_.kill();
    }

    QString socket() const { return dir_.filePath(QStringLiteral("native")); }

    // The environment of every program that uses this server.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Plays raw 8 kHz mono 16-bit samples into a sink (the microphone of whoever records its
    // monitor). The latency asked for is also the longest the sink may run
    // between wake-ups, so a short one paces the clients' devices on it too.
    bool play(const QString& sink, const QString& rawFile, int timeoutMs, int latencyMs = 20) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("pacat"),
                {QStringLiteral("--playback"), QStringLiteral("-d"), sink,
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
                 QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=%1").arg(latencyMs),
                 rawFile});
        return p.waitForFinished(timeoutMs) && p.exitCode() == 0;
    }

    // Records a source into a file until stopped.
    void record(QProcess& p, const QString& source, const QString& rawFile, int latencyMs = 20) {
        p.setProcessEnvironment(environment());
        p.setStandardOutputFile(rawFile);
        p.start(QStringLiteral("parec"),
                {QStringLiteral("-d"), source, QStringLiteral("--format=s16le"),
                 QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                 QStringLiteral("--latency-msec=%1").arg(latencyMs)});
    }

    // Runs pactl on this server and gives what it printed.
    QString pactl(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("pactl"), args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The sinks that process `pid` plays on now, by name.
    QStringList sinksPlayedOnBy(qint64 pid) const {
        QMap<QString, QString> names;  // index -> name
        for (const QString& line :
             pactl({QStringLiteral("list"), QStringLiteral("sinks"), QStringLiteral("short")})
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() > 1) names[f[0]] = f[1];
        }
        QStringList sinks;
        QString sink;
        const QString ownPid = QStringLiteral("application.process.id = \"%1\"").arg(pid);
        for (const QString& raw : pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                                      .split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1String("Sink:"))) sink = line.mid(5).trimmed();
            if (line == ownPid) sinks << names.value(sink, sink);
        }
        return sinks;
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
};
