// Starts Flickmote on a demo emoticon several times and reports the time from
// starting the process to its first frame on screen (as the program reports
// it, and as seen from outside), and the memory of the program and its
// children (resident set, peak) at the first frame.
// usage: flickmote_start_bench [--fallback] [RUNS]
// Runs on the current display (DISPLAY), offscreen when there is none.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include "DemoMovies.h"

namespace {

// Resident kilobytes of a process and of all its descendants.
long treeRssKb(qint64 root) {
    long total = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    std::vector<qint64> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString& pid : pids) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray s = stat.readAll();
            const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
            if (f.size() < 2) continue;
            const qint64 ppid = f[1].toLongLong(), self = pid.toLongLong();
            if (std::count(tree.begin(), tree.end(), ppid) &&
                !std::count(tree.begin(), tree.end(), self)) {
                tree.push_back(self);
                grew = true;
            }
        }
    }
    for (qint64 pid : tree) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) continue;
        const auto m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)"))
                           .match(QString::fromLatin1(status.readAll()));
        if (m.hasMatch()) total += m.captured(1).toLong();
    }
    return total;
}

// CPU time (user and system) a process has used so far, in milliseconds.
double cpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return 0;
    return (f[11].toDouble() + f[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool fallback = app.arguments().contains(QStringLiteral("--fallback"));
    int runs = fallback ? 3 : 10;
    for (const QString& a : app.arguments().mid(1))
        if (a.toInt() > 0) runs = std::min(a.toInt(), 50);
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("face.swf"));
    QFile f(movie);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(fixture::demoEmoticon(true, fallback));
    f.close();

    std::vector<double> inside, outside, rss, cpu;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FLICKMOTE_REPORT_START"), QStringLiteral("1"));
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral(FLICKMOTE_BIN), {movie});
        QByteArray err;
        bool seen = false;
        while (clock.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(20);
            err += p.readAllStandardError();
            const auto m = QRegularExpression(QStringLiteral("first frame after (\\d+) ms"))
                               .match(QString::fromUtf8(err));
            if (m.hasMatch() && !seen) {
                seen = true;
                outside.push_back(double(clock.elapsed()));
                inside.push_back(m.captured(1).toDouble());
                rss.push_back(treeRssKb(p.processId()) / 1024.0);
                cpu.push_back(cpuMs(p.processId()));
            }
        }
        p.waitForFinished(60000);
        if (!seen) {
            std::fprintf(stderr, "run %d: no first frame\n%s\n", i, err.constData());
            return 1;
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf(
        "%s player, %d runs (medians): first frame %.0f ms after start as the program measures it, "
        "%.0f ms from process start, %.0f ms of CPU time used by then; resident memory %.1f MB at "
        "the "
        "first frame (program and children)\n",
        fallback ? "fallback" : "native", runs, median(inside), median(outside), median(cpu),
        median(rss));
    return 0;
}
