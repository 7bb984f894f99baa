#pragma once
// The session's side of the history index: opens it after the login on its
// own worker thread (the start-up path never waits for it), hands back the
// messages that were still waiting when the program last ended, reads the
// logs in with progress, and takes every logged message.
//
// Threads: lives on the window thread; signals are emitted there. The
// index itself may be searched from any thread.

#include <clientcore/common/ClientPaths.h>
#include <clientcore/common/WorkerQueue.h>
#include <clientcore/history/HistoryIndex.h>

#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace clientcore {

class ChatHistory : public QObject {
    Q_OBJECT
public:
    // The database file beside the logs' folder in the data folder.
    static QString databasePath(const ClientPaths& paths);

    explicit ChatHistory(const ClientPaths& paths, QObject* parent = nullptr);
    ~ChatHistory() override;

    // After the login: opens the index on the worker, reports the waiting
    // messages of the account (waitingRestored), then reads the logs.
    void start(const QString& account, const QString& ownName);
    // Reads what the logs gained outside the program; builds the index
    // again when its file was removed.
    void refresh();
    bool isReady() const { return ready_.load(); }
    QString account() const { return account_; }

    // A message just appended to the log of contact at [offset, end);
    // written to the index on the worker.
    void logged(const QString& contact, qint64 offset, qint64 end, const HistoryMessage& message);
    // Waiting messages kept over a restart (blocking; cheap single statements).
    qint64 keepWaiting(const StoredWaiting& waiting);
    void dropWaiting(qint64 id);

    HistoryIndex& index() { return index_; }

signals:
    void waitingRestored(const QList<clientcore::StoredWaiting>& waiting);
    void progress(qint64 done, qint64 total);
    // The index holds every log (again); searches see all of it.
    void ready();

private:
    using Task = std::function<void()>;
    void catchUp();

    HistoryIndex index_;
    WorkerQueue<Task> worker_;
    QString account_, ownName_;
    std::atomic_bool cancel_{false};
    std::atomic_bool ready_{false};
    std::atomic_bool catchUpQueued_{false};
    std::mutex loggedMutex_;
    std::vector<HistoryIndex::LoggedMessage> logged_;  // waiting for the worker
};

}  // namespace clientcore

Q_DECLARE_METATYPE(clientcore::StoredWaiting)
