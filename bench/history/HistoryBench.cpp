// bench_history: the history index over logs of 1,000,000 messages (400
// conversations, Chinese and English text with faces and pictures):
// building it from the logs, substring searches for the first 50 results,
// and what indexing adds to logging one message.
#include <benchmark/benchmark.h>
#include <clientcore/history/ChatHistory.h>
#include <clientcore/history/ConversationLog.h>
#include <clientcore/history/HistoryIndex.h>
#include <platform/Gbk.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>

namespace {

using namespace clientcore;

// One million messages spread at random over 400 contact log files.
constexpr int kMessages = 1000000;
constexpr int kContacts = 400;
// Account whose folder holds every log; catchUp and all queries use it.
const QString kAccount = QStringLiteral("10001");

// Log files are written as GBK bytes, so headers and bodies go through this conversion.
QByteArray gbk(const QString& text) {
    return QByteArray::fromStdString(platform::gbk::fromUtf8(text.toStdString()));
}

// Processor time of the whole process (every thread), in seconds.
double processSeconds() {
    timespec t{};
    // CLOCK_PROCESS_CPUTIME_ID counts every thread, so work done by the index's own threads is
    // included in the CPU figures.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Logs and a built index shared by the benchmarks, made once.
struct Corpus {
    QTemporaryDir dir;
    QString logs() const { return dir.filePath("VEVodur"); }
    QString db() const { return dir.filePath("history.db"); }
    std::unique_ptr<HistoryIndex> index;
    // Set by build() and read by the BuildFromLogs counters.
    double buildSeconds = 0, buildCpuSeconds = 0, tidySeconds = 0, tidyCpuSeconds = 0;

    // The fixed seed 7 makes the same logs on every run.
    Corpus() {
        const QStringList words = {
            QStringLiteral("你好"),     QStringLiteral("明天"),     QStringLiteral("开会"),
            QStringLiteral("项目进度"), QStringLiteral("吃饭了吗"), QStringLiteral("周末"),
            QStringLiteral("文件"),     QStringLiteral("收到"),     QStringLiteral("谢谢"),
            QStringLiteral("hello"),    QStringLiteral("report"),   QStringLiteral("meeting"),
            QStringLiteral("ok"),       QStringLiteral("\\12"),     QStringLiteral("\\05"),
            QStringLiteral("好的"),     QStringLiteral("电话"),     QStringLiteral("下午三点")};
        std::mt19937 random(7);
        QDir().mkpath(logs() + "/10001");
        std::vector<QByteArray> files(kContacts);
        for (int i = 0; i < kMessages; ++i) {
            QString body;
            // Each body has 2 to 9 words: 2 + random % 8.
            const int n = 2 + int(random() % 8);
            for (int w = 0; w < n; ++w) body += words[int(random() % words.size())] + ' ';
            // Every 97th message gets a picture path in braces. Every 50021st gets a rare word
            // with its index, so only i = 0, 50021, …, 950399 carry it: 20 messages.
            if (i % 97 == 0) body += QStringLiteral("{/home/u/RecvPic/%1.jpg}").arg(i);
            if (i % 50021 == 0) body += QStringLiteral("罕见的词zq%1").arg(i);
            // Hour is i/1000 mod 24, minute is i/10 mod 60, second is i mod 60; e.g. i = 123456
            // gives 03:45:36. Odd i use the same name that catchUp is given.
            const int h = (i / 1000) % 24;
            const QString header = QStringLiteral("%1  %2:%3:%4 \r\n")
                                       .arg(i % 2 ? QStringLiteral("我") : QStringLiteral("朋友"))
                                       .arg(h, 2, 10, QLatin1Char('0'))
                                       .arg((i / 10) % 60, 2, 10, QLatin1Char('0'))
                                       .arg(i % 60, 2, 10, QLatin1Char('0'));
            // Each message is appended to a randomly chosen contact's buffer, and the files are
            // written after the loop.
            files[std::size_t(random() % kContacts)] += gbk(header + body + "\r\n");
        }
        for (int c = 0; c < kContacts; ++c) {
            // Contacts are numbered 20000 to 20399, so the 20007 used in one_contact is among
            // them.
            QFile f(QStringLiteral("%1/10001/%2.txt").arg(logs()).arg(20000 + c));
            f.open(QIODevice::WriteOnly);
            f.write(files[std::size_t(c)]);
        }
    }
    // Deleting the old database makes each call build from nothing. buildSeconds covers catchUp
    // alone, and tidy is timed separately.
    void build() {
        QFile::remove(db());
        index = std::make_unique<HistoryIndex>(db(), logs());
        index->open();
        const double cpuStart = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        index->catchUp(kAccount, QStringLiteral("我"));
        buildSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        buildCpuSeconds = processSeconds() - cpuStart;
        // Merging the text index afterwards (searches run before it too).
        const double tidyCpu = processSeconds();
        const auto tidyStart = std::chrono::steady_clock::now();
        index->tidy();
        tidySeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tidyStart).count();
        tidyCpuSeconds = processSeconds() - tidyCpu;
    }
};

// A function-local static, so the logs are generated only when some benchmark first needs them.
Corpus& corpus() {
    static Corpus c;
    return c;
}

void BuildFromLogs(benchmark::State& state) {
    for (auto _ : state) {
        corpus().build();
        state.SetIterationTime(corpus().buildSeconds);
    }
    // Counters use the last build; with Iterations(1) there is only one.
    const qint64 count = corpus().index->messageCount();
    state.counters["messages"] = double(count);
    state.counters["messages_per_s"] = double(count) / corpus().buildSeconds;
    state.counters["cpu_s"] = corpus().buildCpuSeconds;
    state.counters["messages_per_cpu_s"] = double(count) / corpus().buildCpuSeconds;
    state.counters["tidy_s"] = corpus().tidySeconds;
    state.counters["tidy_cpu_s"] = corpus().tidyCpuSeconds;
}
BENCHMARK(BuildFromLogs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void Search(benchmark::State& state, QString text, bool oneContact) {
    // Builds the index here when BuildFromLogs was filtered out of the run.
    if (!corpus().index) corpus().build();
    HistoryQuery q;
    q.account = kAccount;
    q.text = text;
    q.limit = 50;
    if (oneContact) q.contact = QStringLiteral("20007");
    std::size_t found = 0;
    // found keeps the size from the last iteration; the limit caps it at 50.
    for (auto _ : state) found = corpus().index->search(q).size();
    state.counters["results"] = double(found);
}
// Cases cover a common Chinese phrase, an English word, the 20 rare messages, a word never
// written, two characters, and one contact's log only.
BENCHMARK_CAPTURE(Search, common_chinese, QStringLiteral("项目进度"), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, common_english, QStringLiteral("meeting"), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, rare, QStringLiteral("罕见的词"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, absent, QStringLiteral("nowhere"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, two_chars, QStringLiteral("周末"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, one_contact, QStringLiteral("下午三点"), true)
    ->Unit(benchmark::kMillisecond);

// Logging one message on the window thread: the log append alone, and
// with the history (which queues the message for its worker).
void LogMessage(benchmark::State& state) {
    // Arg 0 times the log append alone; Arg 1 adds handing the message to the history.
    const bool indexed = state.range(0) != 0;
    QTemporaryDir dir;
    ClientSettings settings;
    settings.set(QStringLiteral("paths/data"), dir.path());
    const ClientPaths paths(settings);
    paths.ensureDataFolders();
    ConversationLog log(paths.logFolder());
    ChatHistory history(paths);
    history.start(kAccount, QStringLiteral("我"));
    HistoryMessage m;
    m.name = QStringLiteral("我");
    m.time = QDateTime::currentDateTime();
    m.body = QStringLiteral("明天下午三点开会, see you at the meeting \\12");
    const QByteArray entry = gbk(QStringLiteral("我  15:00:00 \r\n") + m.body + "\r\n");
    for (auto _ : state) {
        // append reports where the entry starts. logged receives that start and the end, start
        // plus the entry size.
        qint64 offset = 0;
        log.append(kAccount, QStringLiteral("20002"), entry, &offset);
        if (indexed) history.logged(QStringLiteral("20002"), offset, offset + entry.size(), m);
    }
    // What the worker wrote meanwhile, and everything once it is done.
    state.counters["indexed_at_end"] = double(history.index().messageCount());
    HistoryQuery all;
    all.account = kAccount;
    all.contact = QStringLiteral("20002");
    all.limit = 1;
    // Waits up to 3000 × 10 ms = 30 s for the worker to index one message per iteration.
    for (int i = 0;
         indexed && i < 3000 && history.index().messageCount() < qint64(state.iterations()); ++i)
        QThread::msleep(10);
    if (indexed && history.index().messageCount() != qint64(state.iterations()))
        state.SkipWithError("the worker did not index every logged message");
}
// Fixed iterations give the wait above a known target of 20000 messages.
BENCHMARK(LogMessage)->Arg(0)->Arg(1)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The worker's side: messages written to the index in batches of 50.
void IndexLoggedBatch(benchmark::State& state) {
    QTemporaryDir dir;
    // The index is opened without writing any logs; the offsets below are made up.
    HistoryIndex index(dir.filePath("history.db"), dir.filePath("VEVodur"));
    index.open();
    HistoryMessage m;
    m.name = QStringLiteral("我");
    m.time = QDateTime::currentDateTime();
    m.body = QStringLiteral("明天下午三点开会, see you at the meeting \\12");
    qint64 offset = 0;
    for (auto _ : state) {
        std::vector<HistoryIndex::LoggedMessage> batch;
        // Each batch covers 50 adjacent 80-byte ranges and carries on from the previous batch,
        // e.g. the second batch starts at offset 4000.
        for (int i = 0; i < 50; ++i, offset += 80)
            batch.push_back({"20002", offset, offset + 80, m});
        if (index.addLogged(kAccount, batch) != 0) state.SkipWithError("out of step");
    }
    // 400 batches of 50 give 20000 items.
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(IndexLoggedBatch)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
