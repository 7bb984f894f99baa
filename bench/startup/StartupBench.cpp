// Start-up of the client as a person meets it: the program zevi launched on
// the offscreen platform against a zevi-server on loopback.
//   - launch to the login dialog shown (no account on the command line);
//   - the own login confirmed ("logged in") to the main window shown, with
//     the login-completed delay set to 0 so only the program's own work counts;
//   - resident memory (VmRSS) once the main window is shown;
//   - with the start page pane shown and hidden: login to main window, main
//     window to the pane created and to the start page loaded, and the
//     proportional memory (PSS) of the client and every process it started.
// The times come from the client's own diagnostic log lines (--verbose),
// read from its standard error as they appear.
//
// Usage: bench_startup [RUNS]   (zevi is looked for beside this program)
#include <testsupport/ProcessTree.h>
#include <zeviserver/EmbeddedServer.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Run {
    double toDialogMs = -1;
    double dialogCpuMs = -1;  // processor time zevi used until its login dialog
    double loginToMainMs = -1;
    long rssKb = -1;
    // The pane runs.
    double mainToPaneMs = -1;
    double mainToPageMs = -1;
    long treePssKb = -1;
};

long residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Processor time (user and system) of a process so far, from /proc.
double cpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces) start at ") ".
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return -1;
    return static_cast<double>(f[11].toLongLong() + f[12].toLongLong()) * 1000.0 /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Starts zevi and returns the times at which each wanted log line appeared.
// pane: -1 leaves the pane setting alone (the default); 0 hides it, 1 shows
// the start page at homePage.
Run runOnce(const QString& zevi, quint16 port, const QString& data, bool login, int pane = -1,
            const QString& homePage = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--verbose"),
                     QStringLiteral("--config"),
                     data + QStringLiteral("/none.ini"),
                     QStringLiteral("--set"),
                     QStringLiteral("server/port=%1").arg(port),
                     QStringLiteral("--set"),
                     QStringLiteral("server/tls=0"),
                     QStringLiteral("--set"),
                     QStringLiteral("paths/data=") + data,
                     QStringLiteral("--set"),
                     QStringLiteral("timing/loginCompletedDelayMs=0"),
                     QStringLiteral("--set"),
                     QStringLiteral("login/commandLinePassword=bench-pw")};
    if (pane >= 0)
        args << QStringLiteral("--set") << QStringLiteral("web/showBrowserPane=%1").arg(pane)
             << QStringLiteral("--set") << QStringLiteral("web/homePage=") + homePage;
    if (login) args << QStringLiteral("30001");
    QElapsedTimer clock;
    clock.start();
    p.setReadChannel(QProcess::StandardError);
    p.start(zevi, args);
    Run run;
    double loggedInAt = -1;
    double mainAt = -1;
    QByteArray pending;
    while (clock.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        pending += p.readAllStandardError();
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (!login && line.contains("login dialog shown")) {
                run.toDialogMs = now;
                run.dialogCpuMs = cpuMs(p.processId());
            }
            if (login && line.contains("logged in at level")) loggedInAt = now;
            if (login && line.contains("main window shown") && loggedInAt >= 0) {
                run.loginToMainMs = now - loggedInAt;
                mainAt = now;
                if (pane <= 0) {
                    QElapsedTimer settle;
                    settle.start();
                    while (settle.elapsed() < 300) p.waitForFinished(50);  // the first paint
                    run.rssKb = residentKb(p.processId());
                    run.treePssKb = testsupport::treePssKb(static_cast<pid_t>(p.processId()));
                }
            }
            if (pane == 1 && mainAt >= 0 && line.contains("browser pane created"))
                run.mainToPaneMs = now - mainAt;
            if (pane == 1 && mainAt >= 0 && line.contains("start page loaded")) {
                run.mainToPageMs = now - mainAt;
                QElapsedTimer settle;
                settle.start();
                while (settle.elapsed() < 300) p.waitForFinished(50);  // the page's first paint
                run.rssKb = residentKb(p.processId());
                run.treePssKb = testsupport::treePssKb(static_cast<pid_t>(p.processId()));
            }
        }
        if ((!login && run.toDialogMs >= 0) || (login && run.rssKb >= 0)) break;
    }
    p.kill();
    p.waitForFinished(5000);
    return run;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString zevi = QCoreApplication::applicationDirPath() + QStringLiteral("/zevi");
    zeviserver::ServerOptions options;
    options.port = 0;
    options.fastPasswordHashing = true;
    // The start page for the pane runs.
    options.httpPort = 0;
    options.webRoot =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/web")).toStdString();
    zeviserver::EmbeddedServer server(options);
    if (!server.start() || !server.createAccount("30001", "bench-pw", "bench")) {
        std::fprintf(stderr, "bench_startup: the server did not start\n");
        return 1;
    }
    std::vector<double> dialog, dialogCpu, toMain;
    std::vector<double> rss;
    for (int k = 0; k < runs; ++k) {
        QTemporaryDir data;
        const Run first = runOnce(zevi, server.port(), data.path(), false);
        const Run second = runOnce(zevi, server.port(), data.path(), true);
        if (first.toDialogMs >= 0) dialog.push_back(first.toDialogMs);
        if (first.dialogCpuMs >= 0) dialogCpu.push_back(first.dialogCpuMs);
        if (second.loginToMainMs >= 0) toMain.push_back(second.loginToMainMs);
        if (second.rssKb >= 0) rss.push_back(static_cast<double>(second.rssKb) / 1024.0);
        std::printf(
            "run %d: launch to login dialog %.1f ms (%.0f ms of CPU), login to main window "
            "%.1f ms, RSS %.1f MB\n",
            k + 1, first.toDialogMs, first.dialogCpuMs, second.loginToMainMs,
            second.rssKb >= 0 ? static_cast<double>(second.rssKb) / 1024.0 : -1.0);
    }
    std::printf(
        "median of %d: launch to login dialog %.1f ms (goal <= 150; %.0f ms of CPU), login to main "
        "window %.1f ms, RSS after login %.1f MB (goal <= 60)\n",
        runs, median(dialog), median(dialogCpu), median(toMain), median(rss));
    if (dialog.empty() || toMain.empty()) return 1;

    // The start page pane: shown, and hidden by its setting.
    const QString home = QStringLiteral("http://127.0.0.1:%1/default.aspx").arg(server.httpPort());
    for (int pane : {1, 0}) {
        std::vector<double> login, toPane, toPage, pss, rssMb;
        for (int k = 0; k < runs; ++k) {
            QTemporaryDir data;
            const Run r = runOnce(zevi, server.port(), data.path(), true, pane, home);
            if (r.loginToMainMs >= 0) login.push_back(r.loginToMainMs);
            if (r.mainToPaneMs >= 0) toPane.push_back(r.mainToPaneMs);
            if (r.mainToPageMs >= 0) toPage.push_back(r.mainToPageMs);
            if (r.treePssKb >= 0) pss.push_back(static_cast<double>(r.treePssKb) / 1024.0);
            if (r.rssKb >= 0) rssMb.push_back(static_cast<double>(r.rssKb) / 1024.0);
        }
        if (pane == 1)
            std::printf(
                "pane shown, median of %d: login to main window %.1f ms, main window to pane "
                "created %.1f ms, to start page loaded %.1f ms, PSS of all processes %.1f MB\n",
                runs, median(login), median(toPane), median(toPage), median(pss));
        else
            std::printf(
                "pane hidden, median of %d: login to main window %.1f ms, PSS of all processes "
                "%.1f MB, RSS of the client %.1f MB\n",
                runs, median(login), median(pss), median(rssMb));
    }
    return 0;
}
