#include <clientcore/common/Diagnostics.h>
#include <clientcore/history/ChatHistory.h>

#include <QDir>
#include <QMetaObject>

namespace clientcore {

QString ChatHistory::databasePath(const ClientPaths& paths) {
    return QDir(paths.dataFolder()).filePath(QStringLiteral("history.db"));
}

ChatHistory::ChatHistory(const ClientPaths& paths, QObject* parent)
    : QObject(parent),
      index_(databasePath(paths), paths.logFolder()),
      worker_([](Task& task) { task(); }) {
    qRegisterMetaType<QList<clientcore::StoredWaiting>>();
}

ChatHistory::~ChatHistory() {
    cancel_ = true;
    worker_.stop();
}

void ChatHistory::start(const QString& account, const QString& ownName) {
    account_ = account;
    ownName_ = ownName;
    worker_.start();
    worker_.push([this, account] {
        if (!index_.open()) {
            qCWarning(lcChats) << "the history index cannot be opened:" << index_.path();
            return;
        }
        QList<StoredWaiting> waiting;
        for (StoredWaiting& w : index_.waiting(account)) waiting.append(std::move(w));
        QMetaObject::invokeMethod(
            this, [this, waiting] { emit waitingRestored(waiting); }, Qt::QueuedConnection);
    });
    catchUp();
}

void ChatHistory::refresh() {
    if (account_.isEmpty()) return;
    worker_.push([this] {
        if (index_.reopenIfRemoved()) {
            ready_ = false;
            qCDebug(lcChats) << "the history index was removed; building it again";
        }
    });
    catchUp();
}

void ChatHistory::catchUp() {
    // One catch-up in the queue is enough: it reads whatever is new then.
    if (catchUpQueued_.exchange(true)) return;
    worker_.push([this] {
        catchUpQueued_ = false;
        const auto report = [this](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
        };
        const qint64 added = index_.catchUp(account_, ownName_, report, &cancel_);
        if (added > 0) qCDebug(lcChats) << "history index read" << added << "messages";
        if (cancel_.load() || !index_.isOpen()) return;
        if (!ready_.exchange(true) || added > 0)
            QMetaObject::invokeMethod(
                this, [this] { emit ready(); }, Qt::QueuedConnection);
        index_.tidy(&cancel_);
    });
}

void ChatHistory::logged(const QString& contact, qint64 offset, qint64 end,
                         const HistoryMessage& message) {
    if (account_.isEmpty()) return;
    // The logging thread only queues the message; the worker writes what
    // has gathered in one transaction.
    {
        std::lock_guard lock(loggedMutex_);
        logged_.push_back({contact, offset, end, message});
        if (logged_.size() > 1) return;
    }
    worker_.push([this] {
        std::vector<HistoryIndex::LoggedMessage> batch;
        {
            std::lock_guard lock(loggedMutex_);
            batch.swap(logged_);
        }
        // The database removed while the program runs (writes to an
        // unlinked file would succeed unseen): made again and rebuilt.
        if (index_.reopenIfRemoved()) {
            ready_ = false;
            qCDebug(lcChats) << "the history index was removed; building it again";
        }
        // Out of step with the file (changed outside the program) or not
        // stored: the file is read on from where the index stands, which
        // includes these.
        if (index_.addLogged(account_, batch) > 0) refresh();
    });
}

qint64 ChatHistory::keepWaiting(const StoredWaiting& waiting) {
    return index_.addWaiting(waiting);
}

void ChatHistory::dropWaiting(qint64 id) {
    if (id > 0) index_.removeWaiting(id);
}

}  // namespace clientcore
