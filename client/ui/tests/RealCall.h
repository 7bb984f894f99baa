/*
 * Test support for real calls. CallNet starts an embedded messaging server and its media relay on
 * free loopback ports and creates two accounts that are friends of each other. peerArgs builds the
 * command line for each peer process. CallPeer runs one peer, collects its stdout lines and lets a
 * test send commands and wait for replies in order. The free functions turn raw 16-bit audio files
 * into 10 ms level envelopes and find where one envelope best matches inside another, so recorded
 * and played sound can be compared.
 */
#pragma once
// The real parts of a call for tests and benchmarks: a PulseAudio server of
// their own with null devices, a messaging server with its media relay on
// loopback, and client processes (zevi-call-peer) driven line by line.

#include <mediarelay/MediaRelay.h>
#include <testsupport/TestPulse.h>
#include <zeviserver/EmbeddedServer.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <vector>

// One client process and the lines it has printed.
class CallPeer {
public:
    void start(const QString& program, const QProcessEnvironment& env, const QStringList& args) {
        process_.setProcessEnvironment(env);
        // The peer's stderr goes straight to the test's stderr, and only stdout is read as reply
        // lines.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            // canReadLine is true only for a complete line, so a partial line stays buffered until
            // its newline arrives; this runs only while an event loop spins, as in waitFor.
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start(program, args);
    }
    ~CallPeer() { stop(); }
    void stop() {
        // Asks the peer to quit, waits up to 5 s, then kills it and waits up to 2 s more for it to
        // end.
        if (process_.state() == QProcess::NotRunning) return;
        send(QStringLiteral("quit"));
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
    void send(const QString& line) { process_.write((line + QLatin1Char('\n')).toUtf8()); }
    // Waits for a line starting with `prefix` printed after the last one taken.
    bool waitFor(const QString& prefix, int timeoutMs, QString* line = nullptr) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // taken_ is a cursor, so every line is consumed once, and lines that don't match are
            // skipped for good: waiting for "phase talking" passes over an earlier "phase asked".
            while (taken_ < lines_.size()) {
                const QString l = lines_[taken_++];
                if (l.startsWith(prefix)) {
                    if (line) *line = l;
                    return true;
                }
            }
            // Fails early once the process has ended rather than waiting out the deadline.
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return false;
            // qWait runs the event loop, which is what delivers new stdout lines into lines_.
            QTest::qWait(10);
        }
    }
    const QStringList& lines() const { return lines_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QStringList lines_;
    qsizetype taken_ = 0;
};

// The messaging server and its relay on loopback, with two friends.
class CallNet {
public:
    bool start() {
        zeviserver::ServerOptions options;
        // Port 0 lets the system choose a free port, read back later through port(); the relay
        // below does the same.
        options.port = 0;
        options.fastPasswordHashing = true;
        server_ = std::make_unique<zeviserver::EmbeddedServer>(options);
        if (!server_->start()) return false;
        relay_ = std::make_unique<mediarelay::MediaRelay>(server_->callAuthority(), "127.0.0.1", 0);
        if (!relay_->start()) return false;
        // Two accounts with password "pw", made friends in both directions; the && chain stops at
        // the first failure.
        return server_->createAccount("20001", "pw", "xiaoming") &&
               server_->createAccount("20002", "pw", "xiaohong") &&
               server_->addFriend("20001", "20002", "") && server_->addFriend("20002", "20001", "");
    }
    // The peer program's arguments for an account with its two devices.
    QStringList peerArgs(const QString& account, const QString& microphone,
                         const QString& speaker) const {
        // Each setting is its own "--set key=value" pair, with the account as the last positional
        // argument. Data and temp folders are per account inside the temporary folder, so two
        // peers never share them. This needs a successful start(), since it reads server_ and
        // relay_.
        return {QStringLiteral("--set"),
                QStringLiteral("server/port=%1").arg(server_->port()),
                QStringLiteral("--set"),
                QStringLiteral("server/tls=0"),
                QStringLiteral("--set"),
                QStringLiteral("media/port=%1").arg(relay_->port()),
                QStringLiteral("--set"),
                QStringLiteral("media/microphone=") + microphone,
                QStringLiteral("--set"),
                QStringLiteral("media/speaker=") + speaker,
                QStringLiteral("--set"),
                QStringLiteral("paths/data=") + data_.filePath(account),
                QStringLiteral("--set"),
                QStringLiteral("paths/temp=") + data_.filePath(account + QStringLiteral("-tmp")),
                QStringLiteral("--set"),
                QStringLiteral("paths/program=") + QCoreApplication::applicationDirPath(),
                QStringLiteral("--set"),
                QStringLiteral("login/commandLinePassword=pw"),
                account};
    }
    static QString peerProgram() {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/zevi-call-peer");
    }

private:
    // Members are destroyed in reverse order: the relay goes before the server whose
    // callAuthority() it was given, and the temporary folder goes last.
    QTemporaryDir data_;
    std::unique_ptr<zeviserver::EmbeddedServer> server_;
    std::unique_ptr<mediarelay::MediaRelay> relay_;
};

// Short-time level (RMS of 10 ms pieces) of 8 kHz samples.
inline std::vector<double> envelope(const std::vector<int16_t>& s) {
    std::vector<double> e;
    // 80 samples are 10 ms at 8 kHz, and a trailing partial piece is dropped: 8000 or 8050 samples
    // both give 100 values.
    for (size_t at = 0; at + 80 <= s.size(); at += 80) {
        double sum = 0;
        for (size_t i = at; i < at + 80; ++i) sum += double(s[i]) * s[i];
        e.push_back(std::sqrt(sum / 80));
    }
    return e;
}

// The best correlation of `a` with any stretch of `b` at least as long,
// and the offset (in elements) where it is found.
inline double bestCorrelation(const std::vector<double>& a, const std::vector<double>& b,
                              size_t* offset = nullptr) {
    // Returns -1 without touching offset when a is empty or b is shorter than a.
    double best = -1;
    if (a.empty() || b.size() < a.size()) return best;
    double meanA = 0;
    for (double v : a) meanA += v;
    meanA /= double(a.size());
    // Computes the Pearson correlation of a against every window of b of the same length: a of 3
    // and b of 5 try lags 0, 1 and 2. This costs about a.size() times the number of lags.
    for (size_t lag = 0; lag + a.size() <= b.size(); ++lag) {
        double meanB = 0;
        for (size_t i = 0; i < a.size(); ++i) meanB += b[lag + i];
        meanB /= double(a.size());
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const double x = a[i] - meanA, y = b[lag + i] - meanB;
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        // A flat stretch on either side has no variance and counts as 0.
        const double r = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        // offset is written only when a lag beats the best so far, so ties keep the earliest lag.
        if (r > best) {
            best = r;
            if (offset) *offset = lag;
        }
    }
    return best;
}

inline std::vector<int16_t> readRaw(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    // Samples are read in host byte order, and an odd trailing byte is dropped: 161 bytes give 80
    // samples. A file that can't be opened gives an empty vector.
    std::vector<int16_t> s(static_cast<size_t>(bytes.size() / 2));
    std::memcpy(s.data(), bytes.constData(), s.size() * 2);
    return s;
}

inline bool writeRaw(const QString& path, const std::vector<int16_t>& s) {
    QFile f(path);
    // True only when the file opened and every byte was written; an empty vector writes nothing
    // and still counts as success.
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(s.data()), static_cast<qint64>(s.size() * 2)) ==
               static_cast<qint64>(s.size() * 2);
}
