#pragma once
// The receiving side: one record per accepted offer, keyed by the sender and
// the sender's path; a queue of incoming chunks with its writer thread; a
// watcher that ends receives after a time without data. A file is written
// under its name with ".part" added and renamed only once every announced
// byte has arrived, so a cut-short receive is never taken for a whole file.

#include <clientcore/common/WorkerQueue.h>
#include <clientcore/files/FileTransferHost.h>
#include <platform/Event.h>

#include <QString>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace clientcore {

class TransferSink;

class FileReceiver {
public:
    FileReceiver(TransferSink& sink, const FileTransferOptions& options);
    // Stops the writer and the watcher; open files are closed as they are.
    ~FileReceiver();

    void start();
    // An accepted offer: creates target + ".part" and the record. False when
    // the file cannot be created (the offer is then refused).
    bool accept(const QString& peer, const std::string& senderGbk, const std::string& wirePath,
                qint64 size, const QString& target);
    // "OnFileData" (event thread): queued for the writer.
    void push(std::string sender, std::string path, std::string data);
    // The connection was lost: every receive ends, what was written stays as ".part".
    void abortAll();
    std::size_t count() const;

private:
    struct Incoming {
        QString peer;
        QString name;    // shown in the status texts
        QString target;  // the chosen path
        QString part;    // where the bytes go until the file is whole
        qint64 size = 0;
        std::mutex lock;  // the file and the counters
        std::FILE* file = nullptr;
        bool open = false;
        qint64 received = 0;
        std::atomic<uint32_t> lastData{0};
        uint32_t startTime = 0;  // 0 until the first chunk
        uint32_t lastReport = 0;
        uint32_t lastProgress = 0;
    };
    struct Chunk {
        std::string sender, path, data;
    };
    using Key = std::pair<std::string, std::string>;  // sender, sender path (GBK)

    void write(Chunk& chunk);
    void watch();
    // Closes a record's file; true when it was open.
    static bool close(Incoming& r);
    void remove(const Key& key, const std::shared_ptr<Incoming>& r);

    TransferSink& sink_;
    const FileTransferOptions options_;
    mutable std::mutex receiveMutex_;  // records_ and receivesExist_
    std::map<Key, std::shared_ptr<Incoming>> records_;
    platform::Event receivesExist_{true};
    platform::Event stop_{true};
    WorkerQueue<Chunk> chunks_;
    std::thread watcher_;
};

}  // namespace clientcore
