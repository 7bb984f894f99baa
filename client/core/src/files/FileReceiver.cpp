/*
 * Receives offered files into a .part file and renames it to the chosen target once exactly the
 * announced size has arrived. Records are keyed by sender and wire path: accept() opens the file,
 * push() hands chunks to a queue whose thread runs write(), and a watcher thread ends receives
 * that get no data within the time-out. receiveMutex_ guards the map and each record's lock guards
 * its file; when both are held, the map lock is always taken first. Results reach the sink as
 * progress, status text, beeps and the received path.
 */
#include "FileReceiver.h"

#include <clientcore/files/FileNames.h>
#include <platform/Tick.h>

#include <QFile>
#include <vector>

#include "TransferSink.h"

namespace clientcore {

namespace {

// What a receive that ended early adds to its status text: the file
// is not whole and keeps its ".part" name.
QString unfinished() {
    return QStringLiteral("\r\n未收完,保留为.part文件");
}

uint32_t nonZeroTick() {
    const uint32_t t = platform::tickCount();
    // startTime of zero means not started, so a tick count of 0 is moved to 1.
    return t == 0 ? 1 : t;
}

}  // namespace

FileReceiver::FileReceiver(TransferSink& sink, const FileTransferOptions& options)
    : sink_(sink), options_(options), chunks_([this](Chunk& c) { write(c); }) {}

FileReceiver::~FileReceiver() {
    // Setting stop_ wakes the watcher from either of its waits, and the watcher is joined before
    // any record is closed.
    stop_.set();
    chunks_.stop();
    if (watcher_.joinable()) watcher_.join();
    std::lock_guard lock(receiveMutex_);
    for (auto& [key, r] : records_) {
        std::lock_guard recordLock(r->lock);
        close(*r);
    }
}

void FileReceiver::start() {
    chunks_.start();
    // The watcher thread is created only once, and a second start() leaves it running.
    if (!watcher_.joinable()) watcher_ = std::thread([this] { watch(); });
}

bool FileReceiver::accept(const QString& peer, const std::string& senderGbk,
                          const std::string& wirePath, qint64 size, const QString& target) {
    auto r = std::make_shared<Incoming>();
    r->peer = peer;
    r->target = target;
    r->part = filenames::partPath(target);
    r->name = filenames::baseName(target);
    r->size = size;
    // Progress 0 is reported before the file is opened, even when opening then fails.
    sink_.progress(FileSide::Receive, peer, 0, size);
    r->file = std::fopen(QFile::encodeName(r->part).constData(), "wb");
    // A file that cannot be created adds no record.
    if (!r->file) return false;
    r->open = true;
    // lastData starts now, so a receive that never gets data times out after receiveTimeoutMs.
    r->lastData = platform::tickCount();
    std::shared_ptr<Incoming> replaced;
    {
        std::lock_guard lock(receiveMutex_);
        auto& slot = records_[{senderGbk, wirePath}];
        replaced = std::exchange(slot, r);
        // Wakes the watcher, which sleeps while no receive exists.
        receivesExist_.set();
    }
    // The same sender offered the same path again: the older receive ends here.
    if (replaced) {
        std::lock_guard recordLock(replaced->lock);
        // The replaced record is closed after the map lock is released; chunks still in flight for
        // it then find it closed.
        close(*replaced);
    }
    return true;
}

void FileReceiver::push(std::string sender, std::string path, std::string data) {
    chunks_.push({std::move(sender), std::move(path), std::move(data)});
}

bool FileReceiver::close(Incoming& r) {
    // Returns whether this call did the closing, so write, the watcher and abortAll each report an
    // ending only when they close it.
    if (!r.open) return false;
    std::fclose(r.file);
    r.file = nullptr;
    r.open = false;
    return true;
}

void FileReceiver::remove(const Key& key, const std::shared_ptr<Incoming>& r) {
    std::lock_guard lock(receiveMutex_);
    auto it = records_.find(key);
    // The entry is erased only if the key still maps to this record, so a newer accept for the
    // same key is kept.
    if (it != records_.end() && it->second == r) records_.erase(it);
    if (records_.empty()) receivesExist_.reset();
}

void FileReceiver::write(Chunk& chunk) {
    const Key key{chunk.sender, chunk.path};
    std::shared_ptr<Incoming> r;
    {
        std::lock_guard lock(receiveMutex_);
        auto it = records_.find(key);
        // Data for a path never accepted, or from another sender, touches nothing.
        if (it == records_.end()) return;
        r = it->second;
    }
    // Any chunk for a known key refreshes lastData, including chunks that are dropped below.
    r->lastData = platform::tickCount();
    QString text;
    bool complete = false;
    bool failed = false;
    {
        std::lock_guard recordLock(r->lock);
        if (!r->open) return;
        const auto n = static_cast<qint64>(chunk.data.size());
        // Bytes beyond the announced size are dropped: the file never grows
        // past it, and such a receive ends by time-out, never as complete.
        if (n == 0 || r->received + n > r->size) return;
        if (r->startTime == 0) r->startTime = r->lastReport = nonZeroTick();
        // Flushed with every chunk: what arrived is on disk, whatever ends the receive.
        if (std::fwrite(chunk.data.data(), 1, chunk.data.size(), r->file) != chunk.data.size() ||
            std::fflush(r->file) != 0) {
            close(*r);
            failed = true;
            text = r->name + QStringLiteral("\r\n写入文件失败,接收中止") + unfinished();
        } else {
            r->received += n;
            complete = r->received == r->size;
            // Progress is reported at most once per progressIntervalMs, and always on the final
            // chunk.
            if (complete || platform::ticksSince(r->lastProgress) >=
                                static_cast<uint32_t>(options_.progressIntervalMs)) {
                sink_.progress(FileSide::Receive, r->peer, r->received, r->size);
                r->lastProgress = platform::tickCount();
            }
            // Status text is skipped on the final chunk, which gets its own completion text.
            if (!complete && platform::ticksSince(r->lastReport) >
                                 static_cast<uint32_t>(options_.reportIntervalMs)) {
                sink_.status(FileSide::Receive, r->peer,
                             filenames::progressText(r->name, r->received, r->size,
                                                     platform::ticksSince(r->startTime)));
                r->lastReport = platform::tickCount();
            }
            if (complete) {
                close(*r);
                // The user agreed to replace a file of the chosen name.
                QFile::remove(r->target);
                if (!QFile::rename(r->part, r->target)) {
                    failed = true;
                    // When the rename fails the data stays under the .part name, and the text
                    // gives that path.
                    text = r->name + QStringLiteral("\r\n接收完毕,但不能改名\r\n文件在") + r->part;
                }
            }
        }
    }
    if (failed) {
        // A write failure beeps; a rename failure after a complete receive does not.
        if (!complete) sink_.beep();
        sink_.status(FileSide::Receive, r->peer, text);
        // remove() runs after the record lock is released, which keeps the map-then-record lock
        // order.
        remove(key, r);
        return;
    }
    if (!complete) return;
    sink_.status(FileSide::Receive, r->peer, r->name + QStringLiteral("\r\n接收完毕"));
    sink_.beep();
    sink_.received(r->peer, r->target);
    remove(key, r);
}

void FileReceiver::abortAll() {
    std::map<Key, std::shared_ptr<Incoming>> all;
    {
        std::lock_guard lock(receiveMutex_);
        // Swapping empties the map under its lock, so write() and the watcher find no record
        // afterwards.
        all.swap(records_);
        receivesExist_.reset();
    }
    chunks_.clear();
    for (auto& [key, r] : all) {
        std::lock_guard recordLock(r->lock);
        // Only receives this call actually closes get the disconnect text.
        if (close(*r))
            sink_.status(FileSide::Receive, r->peer,
                         r->name + QStringLiteral("\r\n连接断开,接收中止") + unfinished());
    }
}

std::size_t FileReceiver::count() const {
    std::lock_guard lock(receiveMutex_);
    return records_.size();
}

void FileReceiver::watch() {
    for (;;) {
        // Waits without polling while no receive exists; a return of 0 ends the thread.
        if (platform::waitAny({&stop_, &receivesExist_}, platform::kInfinite) == 0) return;
        for (;;) {
            // Checks every watchIntervalMs, and a true return from the stop wait ends the thread.
            if (stop_.wait(options_.watchIntervalMs)) return;
            std::vector<std::shared_ptr<Incoming>> ended;
            bool empty = false;
            {
                std::lock_guard lock(receiveMutex_);
                for (auto it = records_.begin(); it != records_.end();) {
                    // A receive is stale once it has had no data for longer than receiveTimeoutMs,
                    // for example 31 s against 30000.
                    const bool stale = platform::ticksSince(it->second->lastData.load()) >
                                       static_cast<uint32_t>(options_.receiveTimeoutMs);
                    bool open;
                    {
                        std::lock_guard recordLock(it->second->lock);
                        open = it->second->open;
                    }
                    // Records that are already closed are also erased here, and the loop below
                    // does not report them.
                    if (stale || !open) {
                        ended.push_back(it->second);
                        it = records_.erase(it);
                    } else {
                        ++it;
                    }
                }
                empty = records_.empty();
                if (empty) receivesExist_.reset();
            }
            for (auto& r : ended) {
                std::lock_guard recordLock(r->lock);
                // A record closed elsewhere in the meantime is not reported twice.
                if (!close(*r)) continue;
                sink_.status(FileSide::Receive, r->peer,
                             r->name + QStringLiteral("\r\n超时接收完毕") + unfinished());
                sink_.beep();
            }
            // With no receives left, the watcher goes back to the outer wait on receivesExist_.
            if (empty) break;
        }
    }
}

}  // namespace clientcore
