#pragma once
// Where the sending threads, the writer and the watcher report what the
// windows show. Called on any thread; the implementation posts to the
// window thread, so reports of one thread arrive in the order made.

#include <clientcore/files/FileTransferHost.h>

#include <QString>

namespace clientcore {

class TransferSink {
public:
    virtual ~TransferSink() = default;
    virtual void progress(FileSide side, const QString& peer, qint64 value, qint64 maximum) = 0;
    virtual void status(FileSide side, const QString& peer, const QString& text) = 0;
    virtual void beep() = 0;
    // A whole file arrived and was renamed to its final path.
    virtual void received(const QString& peer, const QString& path) = 0;
    // A sending thread is about to end: its thread may be joined.
    virtual void sendEnded() = 0;
};

}  // namespace clientcore
