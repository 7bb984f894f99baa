#pragma once
// The sending side: the offers this client made and one sending thread per
// accepted offer, which streams the file in chunks, each call waiting for the
// server's result, paced by the user's level.

#include <clientcore/files/FileTransferHost.h>
#include <platform/Event.h>

#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace clientcore {

class TransferSink;

class FileSender {
public:
    struct Offer {
        QString peer;          // account
        std::string peerGbk;   // account as sent
        QString localPath;     // the file read
        std::string wirePath;  // the path as sent (GBK)
        qint64 size = 0;
    };

    FileSender(FileTransferHost& host, TransferSink& sink, const FileTransferOptions& options);
    // Stops every transfer and waits for its thread.
    ~FileSender();

    // Remembers an offer made with "TalkSendFile".
    void offered(const Offer& offer);
    // Takes an open offer off the list (the peer answered it); none when this
    // client never made it, or it was answered already.
    std::optional<Offer> takeOffer(const std::string& peerGbk, const std::string& wirePath);
    // Starts the sending thread of an accepted offer.
    void start(const Offer& offer);
    // "*": every running send to the peer stops ("中停传输", then "中止发送").
    void stop(const QString& peer);
    // The connection was lost: every running send stops.
    void stopAll();
    // Joins the threads that have ended (window thread).
    void reap();
    std::size_t running() const;

private:
    struct Outgoing {
        Offer offer;
        std::atomic<bool> running{true};
        std::atomic<bool> ended{false};
        platform::Event wake{true};  // cuts the pacing wait short when stopped
        std::thread thread;
    };
    void run(Outgoing& o);
    // The result of one "TranseFileData": delivered, receiver gone, or no result.
    enum class Delivery { Delivered, Gone, NoResult };
    Delivery sendChunk(const Offer& offer, const char* data, std::size_t length);

    FileTransferHost& host_;
    TransferSink& sink_;
    const FileTransferOptions options_;
    mutable std::mutex fileMutex_;  // the offers and the outgoing records
    std::map<std::pair<std::string, std::string>, Offer> offers_;
    std::vector<std::shared_ptr<Outgoing>> outgoing_;
};

}  // namespace clientcore
