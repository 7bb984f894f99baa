// bench_file_transfer: a 64 MB file sent between two clients through
// zevi-server on loopback, both at level 7 (no pacing). The server runs in
// one child process, the receiving client in another, the sending client in
// this one, so each one's processor time is read apart.
#include <benchmark/benchmark.h>
#include <clientcore/files/FileTransfers.h>
#include <clientcore/session/ClientSession.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

#include "../server/ServerProcess.h"

namespace {

using clientcore::FileSide;

// 64 MiB: 64 shifted left by 20 is 67,108,864 bytes. The receiver's Report.bytes must equal this
// exactly, or the iteration is skipped.
constexpr qint64 kFileBytes = qint64(64) << 20;
// Three minutes is the default limit for runUntil. The login wait in prepare passes its own 30 s
// instead.
constexpr int kDeadlineMs = 180000;

// Adds user and system time of this whole process. Seconds and microseconds are summed apart, e.g.
// 1 s 600000 µs user plus 0 s 500000 µs system gives 1 + 1.1 = 2.1 s.
double selfCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// What the receiving process tells the sending one after each file.
struct Report {
    qint64 bytes = 0;       // size of the received file
    double cpuSeconds = 0;  // the receiver's processor time for it
};

// Accepts every offer into one file.
struct Accept : clientcore::FileQuestions {
    // Path given to every save question; runReceiver sets it before the session can be asked
    // anything.
    QString target;
    // Processor time when the offer was accepted, so the receiver's figure leaves out its login
    // and idle time.
    double cpuAtOffer = 0;
    void chooseFileToSend(const QString&, const QString&, PathAnswer answer) override {
        answer({});
    }
    // Every send is approved without asking.
    void confirmSend(const QString&, const QString&, std::function<void(bool)> answer) override {
        answer(true);
    }
    void chooseSavePath(const QString&, const QString&, const QString&,
                        PathAnswer answer) override {
        // Sampled at acceptance; the received handler subtracts it to get the receiver's cost of
        // one file.
        cpuAtOffer = selfCpuSeconds();
        answer(target);
    }
};

// One logged-in client with file transfers.
struct Client {
    // TLS and the login delay are turned off, and the data, program and received paths all point
    // into the given folder, so each client keeps its files in its own temporary directory.
    // Questions are registered before start().
    Client(uint16_t port, const QString& account, const QString& folder) {
        clientcore::ClientSettings settings;
        settings.set("server/port", QString::number(port));
        settings.set("server/tls", "0");
        settings.set("paths/data", folder + "/data");
        settings.set("paths/program", folder);
        settings.set("paths/received", folder);
        settings.set("login/commandLinePassword", zevibench::ServerProcess::password());
        settings.set("timing/loginCompletedDelayMs", "0");
        session = std::make_unique<clientcore::ClientSession>(settings);
        session->files().setQuestions(&questions);
        session->start(account);
    }
    // Declared before session, so it is built first and destroyed after the session that holds a
    // pointer to it.
    Accept questions;
    std::unique_ptr<clientcore::ClientSession> session;
};

// Runs the event loop until done() or the deadline; false on the deadline.
template <class F>
bool runUntil(F done, int ms = kDeadlineMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Short sleeps, not a spinning loop: this process's processor time
        // is the sender's figure.
        QCoreApplication::processEvents();
        ::usleep(2000);
    }
    return true;
}

// Runs in the forked child: it makes its own application, logs in as 100001 and never returns.
// _exit skips the static destructors and atexit handlers inherited from the parent through fork.
[[noreturn]] void runReceiver(uint16_t port, int reportFd, int controlFd) {
    int argc = 1;
    char name[] = "receiver";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Client c(port, QStringLiteral("100001"), dir.path());
    c.questions.target = dir.filePath(QStringLiteral("received.bin"));
    QObject::connect(
        &c.session->files(), &clientcore::FileTransfers::received, &app,
        [&](const QString&, const QString& path) {
            // The size is read from the file on disk. The whole struct goes into the pipe raw, and
            // the parent accepts it only if it reads exactly sizeof Report bytes.
            Report r{QFileInfo(path).size(), selfCpuSeconds() - c.questions.cpuAtOffer};
            (void)!write(reportFd, &r, sizeof r);
            // Removed at once, so the temporary folder holds at most one received copy across
            // iterations.
            QFile::remove(path);
        });
    // The sending process closes the control pipe when it is done.
    QSocketNotifier control(controlFd, QSocketNotifier::Read);
    // Once the parent closes its write end, the read end becomes readable at end of file, and that
    // quits the loop.
    QObject::connect(&control, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    app.exec();
    _exit(0);
}

// State shared between main and the benchmark through g_bench; prepare fills sender and source on
// first use.
struct Bench {
    zevibench::ServerProcess* server = nullptr;
    int reportFd = -1;
    std::unique_ptr<Client> sender;
    QTemporaryDir dir;
    QString source;
    // Set once login and the source file are done, so later calls to prepare return at once.
    bool ready = false;
};
// Points at main's local Bench only while the benchmarks run, and is cleared before that Bench
// goes out of scope.
Bench* g_bench = nullptr;

bool prepare(Bench& b) {
    if (b.ready) return true;
    b.sender = std::make_unique<Client>(b.server->port(), QStringLiteral("100000"), b.dir.path());
    // Waits up to 30 s until the sender is online and its friends list shows 100001 online, so the
    // offer has a reachable peer.
    const bool online = runUntil(
        [&] {
            const auto peer = b.sender->session->friends()->findAccount(QStringLiteral("100001"));
            return b.sender->session->state() == clientcore::SessionState::Online && peer &&
                   peer->online;
        },
        30000);
    if (!online) return false;
    b.source = b.dir.filePath(QStringLiteral("source.bin"));
    QFile f(b.source);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // One 1 MiB block is filled from its index, e.g. byte 1000 is 131000 ^ 1 = 131001 cut to a
    // char. It is written 64 times, because the block size divides kFileBytes exactly.
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 9));
    for (qint64 n = 0; n < kFileBytes; n += block.size()) f.write(block);
    b.ready = true;
    return true;
}

void BM_FileTransfer64MB(benchmark::State& state) {
    Bench& b = *g_bench;
    if (!prepare(b)) {
        state.SkipWithError("the clients did not log in");
        return;
    }
    // Totals over all iterations, divided by megabytes after the loop.
    double seconds = 0, senderCpu = 0, serverCpu = 0, receiverCpu = 0;
    for (auto _ : state) {
        bool sent = false;
        // The lambda captures this iteration's local `sent`, so it is disconnected before the
        // iteration ends. Otherwise a later status would write to a dead variable.
        const auto conn = QObject::connect(
            &b.sender->session->files(), &clientcore::FileTransfers::status,
            b.sender->session.get(), [&](FileSide side, const QString&, const QString& t) {
                // Only the sending side's status ending in the completion text counts as done.
                if (side == FileSide::Send && t.endsWith(QStringLiteral("传输完毕"))) sent = true;
            });
        // Baselines are taken just before the offer, so login and file creation are left out.
        const double cpu0 = selfCpuSeconds();
        const double server0 = b.server->cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        if (!b.sender->session->files().offer(QStringLiteral("100001"), b.source)) {
            state.SkipWithError("the offer was not made");
            return;
        }
        Report report;
        bool reported = false;
        // Done only when the receiver's report has arrived and the sender has seen its own
        // completion. poll with a zero timeout keeps the check from blocking the event loop.
        const bool done = runUntil([&] {
            pollfd p{b.reportFd, POLLIN, 0};
            if (!reported && ::poll(&p, 1, 0) > 0)
                reported = read(b.reportFd, &report, sizeof report) == sizeof report;
            return reported && sent;
        });
        // Wall time from the offer until both ends are done; it becomes the manual iteration time.
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        QObject::disconnect(conn);
        // A timeout or a wrong byte count skips the benchmark instead of recording a partial
        // figure.
        if (!done || report.bytes != kFileBytes) {
            state.SkipWithError("the file did not arrive whole");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        senderCpu += selfCpuSeconds() - cpu0;
        serverCpu += b.server->cpuSeconds() - server0;
        receiverCpu += report.cpuSeconds;
    }
    // Total megabytes moved. For one iteration that is 64, so a 2 s transfer gives MB_per_s 32,
    // and 0.32 s of sender time gives 5 ms per MB.
    const double mb =
        static_cast<double>(kFileBytes) / (1 << 20) * static_cast<double>(state.iterations());
    state.counters["MB_per_s"] = mb / seconds;
    state.counters["sender_cpu_ms_per_MB"] = senderCpu * 1000 / mb;
    state.counters["server_cpu_ms_per_MB"] = serverCpu * 1000 / mb;
    state.counters["receiver_cpu_ms_per_MB"] = receiverCpu * 1000 / mb;
    state.SetBytesProcessed(static_cast<int64_t>(kFileBytes) * state.iterations());
}
// A single manually timed iteration, since each one is a whole 64 MB transfer.
BENCHMARK(BM_FileTransfer64MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Both children are forked before any thread starts.
    zevibench::ServerProcess server(2, 2, false, 7);
    if (!server.ok()) {
        std::fprintf(stderr, "bench_file_transfer: the server did not start\n");
        return 1;
    }
    // report carries Report structs from the child to the parent. control only signals shutdown,
    // by being closed.
    int report[2], control[2];
    if (pipe(report) != 0 || pipe(control) != 0) return 1;
    const pid_t receiver = fork();
    // The child closes the ends it does not use. If it kept control's write end, closing the
    // parent's copy would never give it end of file.
    if (receiver == 0) {
        close(report[0]);
        close(control[1]);
        runReceiver(server.port(), report[1], control[0]);
    }
    // For the same reason, the parent closes its copies of the child's ends.
    close(report[1]);
    close(control[0]);

    int rc = 0;
    {
        // The application exists only inside this scope, after the fork.
        QCoreApplication app(argc, argv);
        Bench bench;
        bench.server = &server;
        bench.reportFd = report[0];
        g_bench = &bench;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // The sender is destroyed while the application still exists.
        bench.sender.reset();
        g_bench = nullptr;
    }
    // Closing the control write end makes the receiver quit, and waitpid then reaps it.
    close(control[1]);
    close(report[0]);
    if (receiver > 0) waitpid(receiver, nullptr, 0);
    return rc;
}
