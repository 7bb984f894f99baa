/*
 * Keeps the offers this client made and runs one thread per accepted offer. offered stores an
 * offer keyed by peer and wire path, takeOffer removes it once the peer answers, and start
 * launches run on a new Outgoing record held in outgoing_. run reads the file in chunks of
 * options_.chunkBytes and sends each with a blocking server call. It reports through the sink and
 * sets ended before sendEnded, so the window thread's reap can join it. stop and stopAll clear
 * running and set wake so a paced wait ends early, and fileMutex_ guards both the offers and the
 * records.
 */
#include "FileSender.h"

#include <clientcore/common/LevelRules.h>
#include <clientcore/files/FileNames.h>
#include <platform/Tick.h>
#include <protocol/Calls.h>

#include <QFile>
#include <algorithm>
#include <cstdio>

#include "TransferSink.h"

namespace clientcore {

namespace {

// Every data and end call begins with the peer and the path exactly as the offer announced them,
// so the receiver can find its record by that pair.
XVarArray dataArgs(const FileSender::Offer& offer) {
    XVarArray a;
    a.WriteStr(offer.peerGbk);
    a.WriteStr(offer.wirePath);
    return a;
}

// Deleter for the unique_ptr in run, so the file is closed on every way out of the reading block.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FileSender::FileSender(FileTransferHost& host, TransferSink& sink,
                       const FileTransferOptions& options)
    : host_(host), sink_(sink), options_(options) {}

// Stops every send first so each pacing wait ends at once, then swaps the records out under the
// lock and joins them after releasing it, so fileMutex_ is not held while a thread finishes its
// last pause.
FileSender::~FileSender() {
    stopAll();
    std::vector<std::shared_ptr<Outgoing>> all;
    {
        std::lock_guard lock(fileMutex_);
        all.swap(outgoing_);
    }
    for (auto& o : all) {
        if (o->thread.joinable()) o->thread.join();
    }
}

// A second offer of the same path to the same peer replaces the first.
void FileSender::offered(const Offer& offer) {
    std::lock_guard lock(fileMutex_);
    offers_[{offer.peerGbk, offer.wirePath}] = offer;
}

// The offer is copied out and erased, so a repeated answer for the same pair finds nothing and
// starts no second send.
std::optional<FileSender::Offer> FileSender::takeOffer(const std::string& peerGbk,
                                                       const std::string& wirePath) {
    std::lock_guard lock(fileMutex_);
    auto it = offers_.find({peerGbk, wirePath});
    if (it == offers_.end()) return std::nullopt;
    Offer offer = it->second;
    offers_.erase(it);
    return offer;
}

// Reaps ended records first so outgoing_ does not grow with every send. The thread gets a raw
// pointer, and the shared_ptr in outgoing_ keeps the record alive until reap or the destructor
// joins it. The thread is assigned while the lock is held, so reap and the destructor, which read
// records under the same lock, never see it half set.
void FileSender::start(const Offer& offer) {
    reap();
    auto o = std::make_shared<Outgoing>();
    o->offer = offer;
    std::lock_guard lock(fileMutex_);
    outgoing_.push_back(o);
    o->thread = std::thread([this, raw = o.get()] { run(*raw); });
}

// Only sends still running get this status text. Each thread then ends with its own "中止发送" text at
// its next check of running.
void FileSender::stop(const QString& peer) {
    std::lock_guard lock(fileMutex_);
    for (auto& o : outgoing_) {
        if (o->offer.peer != peer || !o->running.load()) continue;
        sink_.status(FileSide::Send, peer,
                     filenames::baseName(o->offer.localPath) + QStringLiteral("\r\n中停传输"));
        o->running = false;
        o->wake.set();
    }
}

void FileSender::stopAll() {
    std::lock_guard lock(fileMutex_);
    for (auto& o : outgoing_) {
        o->running = false;
        o->wake.set();
    }
}

// stable_partition keeps the running records in order at the front. The ended tail is moved out
// and joined after the lock is released, and since ended is set near the end of run, the join
// waits only for the thread's last call.
void FileSender::reap() {
    std::vector<std::shared_ptr<Outgoing>> ended;
    {
        std::lock_guard lock(fileMutex_);
        auto split = std::stable_partition(outgoing_.begin(), outgoing_.end(),
                                           [](const auto& o) { return !o->ended.load(); });
        ended.assign(split, outgoing_.end());
        outgoing_.erase(split, outgoing_.end());
    }
    for (auto& o : ended) {
        if (o->thread.joinable()) o->thread.join();
    }
}

std::size_t FileSender::running() const {
    std::lock_guard lock(fileMutex_);
    return static_cast<std::size_t>(std::count_if(outgoing_.begin(), outgoing_.end(),
                                                  [](const auto& o) { return !o->ended.load(); }));
}

// No result from the call gives NoResult. A result whose first integer is missing or zero gives
// Gone.
FileSender::Delivery FileSender::sendChunk(const Offer& offer, const char* data,
                                           std::size_t length) {
    XVarArray args = dataArgs(offer);
    args.WriteBytes(data, static_cast<int>(length));
    XVarArray result;
    if (!host_.callServerNow(protocol::call::kFileData, args, &result)) return Delivery::NoResult;
    int32_t first = 0;
    result.SetRealPosBegin();
    if (!result.ReadInt(first) || first == 0) return Delivery::Gone;
    return Delivery::Delivered;
}

// When the file cannot be opened, no chunk, status or progress is reported. The record is still
// marked ended and sendEnded is still called.
void FileSender::run(Outgoing& o) {
    const Offer& offer = o.offer;
    const QString name = filenames::baseName(offer.localPath);
    std::unique_ptr<std::FILE, FileCloser> file(
        std::fopen(QFile::encodeName(offer.localPath).constData(), "rb"));
    QString ending;
    if (file) {
        std::vector<char> buffer(static_cast<std::size_t>(options_.chunkBytes));
        const uint32_t start = platform::tickCount();
        uint32_t lastReport = start;
        uint32_t lastProgress = start;
        qint64 sent = 0;
        for (;;) {
            if (!o.running.load()) {
                ending = name + QStringLiteral("\r\n中止发送");
                break;
            }
            // Never more than the announced size: the receiver drops what lies beyond it.
            const std::size_t want =
                static_cast<std::size_t>(std::min<qint64>(options_.chunkBytes, offer.size - sent));
            // When want is 0 (the announced size is reached, or the size is 0), nothing is read
            // and got 0 ends the loop below as a finished send. Example: size 10000 and chunkBytes
            // 4096 read 4096, then 4096, then want 1808 gives got 1808 < 4096, so that chunk is
            // sent and the end call follows.
            const std::size_t got = want > 0 ? std::fread(buffer.data(), 1, want, file.get()) : 0;
            sent += static_cast<qint64>(got);
            // Progress is reported on the interval or on the last, short read, so the bar always
            // shows the final count.
            if (platform::ticksSince(lastProgress) >=
                    static_cast<uint32_t>(options_.progressIntervalMs) ||
                got < buffer.size()) {
                sink_.progress(FileSide::Send, offer.peer, sent, offer.size);
                lastProgress = platform::tickCount();
            }
            if (got > 0) {
                const Delivery d = sendChunk(offer, buffer.data(), got);
                if (d == Delivery::Gone) {
                    ending = name + QStringLiteral("\r\n对方断线而中止");
                    break;
                }
                if (d == Delivery::NoResult) {
                    ending = name + QStringLiteral("\r\n中止发送");
                    break;
                }
            }
            // A short read ends the send. After a pause the end call goes out with the flag 1, and
            // its result is not checked.
            if (got < buffer.size()) {
                platform::sleepMs(options_.endPauseMs);
                XVarArray over = dataArgs(offer);
                over.WriteInt(1);
                XVarArray ignored;
                host_.callServerNow(protocol::call::kFileOver, over, &ignored);
                ending = name + QStringLiteral("\r\n传输完毕");
                break;
            }
            // The status text with speed and count appears at most once per reportIntervalMs.
            if (platform::ticksSince(lastReport) >
                static_cast<uint32_t>(options_.reportIntervalMs)) {
                sink_.status(
                    FileSide::Send, offer.peer,
                    filenames::progressText(name, sent, offer.size, platform::ticksSince(start)));
                lastReport = platform::tickCount();
            }
            // The pause between chunks comes from the user's level. A stop sets wake, which ends
            // this wait early.
            const int pace = levels::filePauseMs(host_.level(), options_.paceUnitMs);
            if (pace > 0) o.wake.wait(pace);
        }
        // The file is closed before the final reports. The progress bar is set back to 0 only
        // after the end pause.
        file.reset();
        sink_.status(FileSide::Send, offer.peer, ending);
        sink_.beep();
        platform::sleepMs(options_.endPauseMs);
        sink_.progress(FileSide::Send, offer.peer, 0, offer.size);
    }
    // running and ended are set before sendEnded, so the reap it posts finds this record ended and
    // joins it.
    o.running = false;
    o.ended = true;
    sink_.sendEnded();
}

}  // namespace clientcore
